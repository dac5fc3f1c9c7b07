/*
 * Turns spans of numbers into little-endian byte vectors and hands them to the device queue. Data
 * for a small mesh goes through small_vertex_bytes and pad_index_bytes, then twice through
 * buffer_with_contents, which creates a buffer of exactly that size and writes it from offset 0.
 * Failures to create a buffer travel up as the error string, while a colour list that is too short
 * trips a check. No state is kept between calls.
 */
#include "qm_render/lib/upload.hpp"

#include <bit>

#include "qm_core/result.hpp"

namespace qm::gpu {

namespace {

// Shifting out the low byte first fixes the layout whatever the host's byte order: 0x00010714
// becomes 14 07 01 00.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> pad_index_bytes(std::span<const std::uint16_t> indices) {
    std::vector<std::uint8_t> bytes;
    // Room for one index more than given, so the padding below never reallocates.
    bytes.reserve((indices.size() + 1) * 2);
    for (const std::uint16_t i : indices) {
        bytes.push_back(static_cast<std::uint8_t>(i));
        bytes.push_back(static_cast<std::uint8_t>(i >> 8));
    }
    // Three indices make 6 bytes and gain 2, giving 8; an even or zero count already fills whole
    // words.
    if (indices.size() % 2 != 0) bytes.insert(bytes.end(), 2, 0);
    return bytes;
}

std::expected<Buffer, std::string> buffer_with_contents(const Device& device, std::string label, BufferUsage usage,
                                                        std::span<const std::uint8_t> bytes) {
    // The copy_dst usage is added because the contents arrive through a queue write, so callers
    // name only their own usage.
    auto buffer = device.create_buffer({std::move(label), bytes.size(), usage | BufferUsage::copy_dst});
    if (!buffer) return std::unexpected(std::move(buffer.error()));
    device.queue().write_buffer(*buffer, 0, std::as_bytes(bytes));
    return std::move(*buffer);
}

void write_texture_rows(const Queue& queue, const Texture& texture, std::uint32_t mip, std::uint32_t bytes_per_row,
                        std::uint32_t rows, std::span<const std::uint8_t> data) {
    // Gives the region's width: 64 bytes a row at 4 bytes a texel is 16 texels. The division drops
    // a remainder, so bytes_per_row has to be a whole number of texels.
    const std::uint32_t texel_bytes = format_info(texture.format()).block_bytes;
    queue.write_texture({.texture = texture, .mip_level = mip, .origin = {0, 0, 0}}, std::as_bytes(data),
                        {.offset = 0, .bytes_per_row = bytes_per_row, .rows_per_image = rows},
                        {bytes_per_row / texel_bytes, rows, 1});
}

std::vector<std::uint8_t> small_vertex_bytes(std::span<const Vec3> positions, std::span<const std::uint8_t> colours,
                                             std::span<const std::uint8_t> bends) {
    // Colours are read without a bound in the loop, whereas missing bends fall back to 0.
    check(colours.size() >= positions.size(), "a small mesh has a colour index for every position");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(positions.size() * kSmallVertexBytes);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        for (const float v : positions[i]) append_u32(bytes, std::bit_cast<std::uint32_t>(v));
        const std::uint32_t bend = i < bends.size() ? bends[i] : 0;
        // Shifts bind tighter than |, so colour 20 with bend 7 gives 20 + 7 * 256 + 65,536 =
        // 0x10714.
        append_u32(bytes, std::uint32_t{colours[i]} | bend << 8 | kSmallMeshPalettePage << 16);
    }
    return bytes;
}

std::expected<SmallMesh, std::string> upload_small_mesh(const Device& device, std::span<const Vec3> positions,
                                                        std::span<const std::uint8_t> colours,
                                                        std::optional<std::span<const std::uint8_t>> bends,
                                                        std::span<const std::uint16_t> indices) {
    const auto vertex_bytes = small_vertex_bytes(positions, colours, bends.value_or(std::span<const std::uint8_t>{}));
    auto vertices = buffer_with_contents(device, "small mesh", BufferUsage::vertex, vertex_bytes);
    if (!vertices) return std::unexpected(std::move(vertices.error()));
    auto index_buffer = buffer_with_contents(device, "small mesh", BufferUsage::index, pad_index_bytes(indices));
    if (!index_buffer) return std::unexpected(std::move(index_buffer.error()));
    // The count is the one before padding, so a draw using it leaves out the appended zero index.
    return SmallMesh{std::move(*vertices), std::move(*index_buffer), static_cast<std::uint32_t>(indices.size())};
}

}  // namespace qm::gpu
