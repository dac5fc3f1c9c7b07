/*
 * Times the front pass on the GPU and puts the result in the renderer's status as milliseconds.
 * After a timed submit, arm_gpu_time leaves a receiver that hears when the work is done;
 * collect_gpu_time then copies the timestamps to a mappable buffer, asks for the mapping and, once
 * that is ready, hands the values to take_readback. The timer's two optional receivers hold the
 * stage between calls, so collecting never blocks. measure_offscreen goes through the same stages
 * for one picture but waits between them.
 */
#include "qm_render/front/timer.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_render/front/front_renderer.hpp"

namespace qm::front {

namespace {

// A software driver on a machine that is also building can take tens of seconds for one
// picture; only a device that has stopped takes a minute.
constexpr auto kWaitLimit = std::chrono::seconds(60);

// The shortest text that reads back as the same float, or an empty string if the conversion fails.
std::string float_text(float value) {
    if (std::isnan(value)) return "NaN";
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

gpu::WorkDoneCallback FrontGpuTimer::work_done_signal(channel::OneshotSender<std::monostate> sender) {
    // Sending moves the captured sender out, hence the mutable lambda.
    return [sender = std::move(sender)]() mutable { std::move(sender).send(std::monostate{}); };
}

gpu::BufferMapCallback FrontGpuTimer::readback_mapped(channel::OneshotSender<gpu::MapAsyncStatus> sender) {
    return [sender = std::move(sender)](gpu::MapAsyncStatus status) mutable { std::move(sender).send(status); };
}

bool readback_is_valid(std::span<const std::uint64_t> t, std::uint32_t count, float period_ns) {
    if (!std::isfinite(period_ns) || !(period_ns > 0.0f)) return false;
    // Comes before any indexing: it makes t[0] and t[count - 1] valid for the checks below.
    if (t.size() != count || count < 2) return false;
    // A last value past the first also keeps the unsigned subtraction in take_readback from
    // wrapping.
    if (t[0] == 0 || t[count - 1] <= t[0]) return false;
    if (count == 3 && !(t[0] < t[1] && t[1] <= t[2])) return false;
    return true;
}

std::string invalid_readback_line(std::span<const std::uint64_t> values, float period_ns) {
    std::string line = "GPU timestamp readback invalid: raw=[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) line += ", ";
        line += std::to_string(values[i]);
    }
    line += "]; period_ns=" + float_text(period_ns);
    return line;
}

void take_readback(FrontRendererStatus& status, bool& invalid_reported, std::span<const std::uint64_t> t,
                   std::uint32_t count, float period_ns, bool backdrop_only, std::FILE* err) {
    if (!readback_is_valid(t, count, period_ns)) {
        if (!invalid_reported) {
            std::fprintf(err, "%s\n", invalid_readback_line(t, period_ns).c_str());
            invalid_reported = true;
        }
        // Cleared so that an older timing does not pass for this frame's.
        status.gpu_ms.reset();
        status.backdrop_gpu_ms.reset();
        return;
    }
    const double period = period_ns;
    // Ticks times nanoseconds per tick, over 1e6. With a period of 1, the values 1000, 501000 and
    // 2001000 give 2.0 ms for the pass and 0.5 ms for the backdrop.
    status.gpu_ms = static_cast<double>(t[count - 1] - t[0]) * period / 1e6;
    ++status.gpu_samples;
    // With two queries t[1] is the end of the pass, which is the backdrop's time only if nothing
    // else was drawn.
    if (count == 3 || backdrop_only) status.backdrop_gpu_ms = static_cast<double>(t[1] - t[0]) * period / 1e6;
    else status.backdrop_gpu_ms.reset();
}

void FrontRenderer::arm_gpu_time(bool wrote_timestamps, bool backdrop_only) {
    if (!wrote_timestamps || !timer_) return;
    auto [sender, receiver] = channel::oneshot<std::monostate>();
    // Must follow the submit of the timed work, since the signal covers what has been submitted so
    // far.
    queue_.on_submitted_work_done(FrontGpuTimer::work_done_signal(std::move(sender)));
    timer_->work_done = std::move(receiver);
    // Kept with the timer because the values are read in a later call, when the frame is gone.
    timer_->backdrop_only = backdrop_only;
}

void FrontRenderer::collect_gpu_time() {
    (void)device_.poll(gpu::PollType::poll());
    if (!timer_) return;
    FrontGpuTimer& timer = *timer_;

    bool arrived = false;
    if (timer.work_done) {
        auto signal = timer.work_done->try_receive();
        arrived = signal.has_value();
        // A signal that can never come (its device is shutting down) no longer holds the timer.
        if (arrived || signal.error() == channel::ReceiveError::closed) timer.work_done.reset();
    }
    if (arrived) {
        const gpu::CommandEncoder encoder = device_.create_command_encoder({"Completed front GPU timestamp resolve"});
        encoder.resolve_query_set(timer.queries, 0, timer.count(), timer.resolve, 0);
        // 8 bytes per query: 16 for two, 24 for three.
        encoder.copy_buffer_to_buffer(timer.resolve, 0, timer.readback, 0, 8u * timer.count());
        queue_.submit(encoder.finish());
        auto [sender, receiver] = channel::oneshot<gpu::MapAsyncStatus>();
        timer.readback.map_async(gpu::MapMode::read, 0, timer.readback.size(),
                                 FrontGpuTimer::readback_mapped(std::move(sender)));
        timer.mapping = std::move(receiver);
    }

    if (!timer.mapping) return;
    auto result = timer.mapping->try_receive();
    // Still pending: the receiver stays in place for the next call.
    if (!result && result.error() == channel::ReceiveError::empty) return;
    timer.mapping.reset();
    // A completion dropped without a result counts as a failed mapping.
    if (!result || *result != gpu::MapAsyncStatus::success) {
        // Unmapped on failure too, as a mapped buffer cannot take the next copy.
        if (timer.readback.map_state() == gpu::MapState::mapped) timer.readback.unmap();
        status_.gpu_ms.reset();
        status_.backdrop_gpu_ms.reset();
        return;
    }
    const std::span<const std::byte> bytes = timer.readback.mapped_range();
    std::vector<std::uint64_t> values(bytes.size() / 8);
    // Copied out first, because the mapped range ends with the unmap.
    std::memcpy(values.data(), bytes.data(), values.size() * 8);
    timer.readback.unmap();
    take_readback(status_, timer.invalid_reported, values, timer.count(), timer.period_ns, timer.backdrop_only);
}

std::expected<void, std::string> FrontRenderer::measure_offscreen(const FrontFrame& frame) {
    if (!offscreen_) return std::unexpected(std::string(kMeasureNeedsHeadless));
    if (!timer_) return std::unexpected(std::string(kMeasureNeedsTimestamps));
    status_.gpu_ms.reset();
    status_.backdrop_gpu_ms.reset();
    // Takes in a finished earlier measurement before the sample count is noted, so it is not
    // mistaken for this one.
    collect_gpu_time();
    const std::uint64_t samples_before = status_.gpu_samples;

    const auto t0 = std::chrono::steady_clock::now();
    const gpu::CommandEncoder encoder = device_.create_command_encoder({"Offscreen front GPU measurement"});
    QM_TRY_BIND(const bool timed, draw_frame(frame, offscreen_->view, encoder, true));
    if (!timed) return std::unexpected(std::string(kMeasureNotTimed));
    const gpu::SubmissionIndex submission = queue_.submit(encoder.finish());
    arm_gpu_time(true, frame.backdrop_only);
    const auto t1 = std::chrono::steady_clock::now();
    finish_frame_timing(t1 < t0 ? 0.0 : std::chrono::duration<double, std::milli>(t1 - t0).count());

    if (auto done = device_.poll(gpu::PollType::wait_for(submission, kWaitLimit)); !done)
        return std::unexpected("offscreen GPU completion: " + std::string(gpu::poll_error_text(done.error())));
    // The timed work is done, so this call submits the copy and asks for the mapping; the wait
    // below completes both, and the second collect reads the values.
    collect_gpu_time();
    if (auto done = device_.poll(gpu::PollType::wait_all(kWaitLimit)); !done)
        return std::unexpected("offscreen GPU timestamp completion: " + std::string(gpu::poll_error_text(done.error())));
    collect_gpu_time();

    // An invalid read-back or a failed mapping adds no sample and ends here as an error.
    if (status_.gpu_samples != samples_before + 1) return std::unexpected(std::string(kMeasureNoSample));
    status_.surface_status = "offscreen";
    return {};
}

}  // namespace qm::front
