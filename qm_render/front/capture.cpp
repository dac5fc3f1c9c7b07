/*
 * Draws into an off-screen texture and returns its pixels as tightly packed rows in RGBA order.
 * capture_rgba wraps each frame as a layer and leaves the rest to capture_layers. That submits the
 * layers one by one, copies the texture into a mappable buffer, waits for the mapping, and then
 * strips the row padding and puts the channels in order. The copy has to be submitted after every
 * layer, and the mapped bytes have to be copied out before the buffer is unmapped.
 */
#include "qm_render/front/capture.hpp"

#include <chrono>
#include <cstring>
#include <utility>

#include "qm_core/result.hpp"
#include "qm_render/front/front_renderer.hpp"

namespace qm::front {

namespace {

// A software driver on a machine that is also building can take tens of seconds for one
// picture; only a device that has stopped takes a minute.
constexpr auto kWaitLimit = std::chrono::seconds(60);

}  // namespace

// Texture-to-buffer copies need rows that are a multiple of 256 bytes. A width of 100 takes 400
// bytes and is padded to 512, while a width of 64 takes exactly 256 and gets no padding.
std::uint64_t padded_row_bytes(std::uint32_t width) {
    // Widened before multiplying, so a large width cannot wrap in 32 bits.
    const std::uint64_t row = std::uint64_t{width} * 4;
    return (row + 255) / 256 * 256;
}

bool capture_fits(std::uint32_t width, std::uint32_t height, std::uint64_t max_buffer_size) {
    return padded_row_bytes(width) * height <= max_buffer_size;
}

std::vector<std::uint8_t> unpad_rows(std::span<const std::uint8_t> padded, std::uint64_t row_bytes,
                                     std::uint32_t width) {
    std::vector<std::uint8_t> out;
    const std::uint64_t tight = std::uint64_t{width} * 4;
    // A zero row length would divide by zero below, and a row shorter than its pixels would make
    // the subspan run past the data; both give an empty result.
    if (row_bytes == 0 || tight > row_bytes) return out;
    // Rounds down, so an incomplete last row is left out.
    const std::uint64_t rows = padded.size() / row_bytes;
    out.reserve(rows * tight);
    for (std::uint64_t y = 0; y < rows; ++y) {
        const auto row = padded.subspan(y * row_bytes, tight);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void to_rgba_order(gpu::TextureFormat format, std::span<std::uint8_t> pixels) {
    if (format != gpu::TextureFormat::bgra8unorm && format != gpu::TextureFormat::bgra8unorm_srgb) return;
    // Swaps blue and red and leaves green and alpha in place. The bound skips a tail of fewer than
    // four bytes.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

std::expected<FrontCapture, std::string> FrontRenderer::capture_rgba(
    const std::vector<std::reference_wrapper<const FrontFrame>>& frames) {
    std::vector<CaptureLayer> layers;
    layers.reserve(frames.size());
    for (const FrontFrame& frame : frames) {
        // Holds a reference to the caller's frame, which is enough because the layers are run and
        // discarded before this method returns.
        layers.push_back([this, &frame](const gpu::TextureView& target,
                                        const gpu::CommandEncoder& encoder) -> std::expected<void, std::string> {
            QM_TRY_VOID(draw_frame(frame, target, encoder, false));
            return {};
        });
    }
    return capture_layers(layers);
}

std::expected<FrontCapture, std::string> FrontRenderer::capture_layers(std::span<const CaptureLayer> layers) {
    collect_gpu_time();
    const std::uint32_t width = config_.width;
    const std::uint32_t height = config_.height;
    const std::uint64_t row_bytes = padded_row_bytes(width);
    // Checked before anything is created, with the same product that sizes the readback buffer
    // below.
    if (!capture_fits(width, height, device_.limits().max_buffer_size))
        return std::unexpected(std::string(kCaptureTooLarge));

    QM_TRY_BIND(const gpu::Texture texture,
                device_.create_texture({.label = "Front visual capture",
                                        .size = {width, height, 1},
                                        .format = config_.format,
                                        .usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src}));
    const gpu::TextureView view = texture.create_view();
    QM_TRY_BIND(const gpu::Buffer readback,
                device_.create_buffer({"Front capture readback", row_bytes * height,
                                       gpu::BufferUsage::map_read | gpu::BufferUsage::copy_dst}));
    const gpu::CommandEncoder copy = device_.create_command_encoder({"Front capture"});

    for (const CaptureLayer& layer : layers) {
        // One encoder and one submission a layer, all into the same view, so the layers reach the
        // queue in the order given.
        const gpu::CommandEncoder encoder = device_.create_command_encoder({"Front capture layer"});
        // A failing layer ends the capture here; the layers before it have already been submitted.
        QM_TRY_VOID(layer(view, encoder));
        queue_.submit(encoder.finish());
    }

    copy.copy_texture_to_buffer(
        {.texture = texture},
        {readback, {.offset = 0, .bytes_per_row = static_cast<std::uint32_t>(row_bytes), .rows_per_image = height}},
        {width, height, 1});
    // The copy's encoder was made before the layers, but it is the order of submission that
    // counts, so the copy sees all of them.
    const gpu::SubmissionIndex submission = queue_.submit(copy.finish());
    auto [sender, receiver] = channel::oneshot<gpu::MapAsyncStatus>();
    // Asked for after the submit, since a buffer with a mapping pending may not be used by
    // submitted work. The callback owns the sender and reports the status through the channel.
    readback.map_async(gpu::MapMode::read, 0, readback.size(), FrontGpuTimer::readback_mapped(std::move(sender)));

    if (auto done = device_.poll(gpu::PollType::wait_for(submission, kWaitLimit)); !done)
        return std::unexpected(std::string(gpu::poll_error_text(done.error())));
    // The mapping gets a time limit of its own, counted from the end of the wait for the copy.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    std::optional<gpu::MapAsyncStatus> mapped;
    // Each round looks for the status without blocking, then polls the device for the time that is
    // left. A failed poll ends the wait just when no status is queued; one that did arrive is
    // picked up in the next round.
    while (!mapped) {
        auto result = receiver.try_receive();
        if (result) {
            mapped = *result;
            break;
        }
        // The sender went away without a status, so waiting longer could not help.
        if (result.error() == channel::ReceiveError::closed) return std::unexpected(std::string(kChannelClosed));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::unexpected(std::string(kChannelTimedOut));
        // Mapping completions arrive from within the device's polling.
        if (!device_.poll(gpu::PollType::wait_all(deadline - now)))
            if (!receiver.queued()) return std::unexpected(std::string(kChannelTimedOut));
    }
    if (*mapped != gpu::MapAsyncStatus::success) return std::unexpected(std::string(kMapFailed));

    // This view is valid until the unmap, which is why the rows are copied into the capture first.
    const std::span<const std::byte> bytes = readback.mapped_range();
    FrontCapture capture{width, height,
                         unpad_rows({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, row_bytes,
                                    width)};
    readback.unmap();
    to_rgba_order(config_.format, capture.pixels);
    return capture;
}

}  // namespace qm::front
