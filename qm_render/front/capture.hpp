#pragma once

// The arithmetic of frame captures: padded read-back rows, the read-back size limit and
// the byte order of the result.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_render/gpu/types.hpp"

namespace qm::front {

inline constexpr std::string_view kCaptureTooLarge = "front capture exceeds the device readback-buffer limit";

// Tightly packed RGBA rows, top to bottom, as stored in the renderer's format.
struct FrontCapture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// 4 x width rounded up to the 256-byte row alignment of texture-to-buffer copies.
std::uint64_t padded_row_bytes(std::uint32_t width);

// Whether a capture's read-back buffer fits the device's largest buffer.
bool capture_fits(std::uint32_t width, std::uint32_t height, std::uint64_t max_buffer_size);

// The first 4 x width bytes of each whole padded row.
std::vector<std::uint8_t> unpad_rows(std::span<const std::uint8_t> padded, std::uint64_t row_bytes,
                                     std::uint32_t width);

// Swaps blue and red back for a BGRA format; other formats are left as they are.
void to_rgba_order(gpu::TextureFormat format, std::span<std::uint8_t> pixels);

}  // namespace qm::front
