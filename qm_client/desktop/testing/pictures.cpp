/*
 * Decodes an xwd window dump held in memory, or a PNG file on disk, into the same Picture: three
 * bytes a pixel, row after row from the top. Both readers give none for input they refuse, so a
 * caller tests the result before it touches the pixels. row_mean then averages one row of either's
 * Picture.
 */
#include "qm_client/desktop/testing/pictures.hpp"

#include <png.h>

namespace qm::desktop_testing {

namespace {

std::uint32_t big_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

}  // namespace

std::optional<Picture> read_xwd(const std::vector<std::uint8_t>& b) {
    if (b.size() < 100) return std::nullopt;
    const std::uint32_t header = big_u32(b, 0), format = big_u32(b, 8), width = big_u32(b, 16),
                        height = big_u32(b, 20), byte_order = big_u32(b, 28), bits = big_u32(b, 44),
                        line = big_u32(b, 48), red = big_u32(b, 56), green = big_u32(b, 60), blue = big_u32(b, 64),
                        colours = big_u32(b, 76);
    if (format != 2 || bits != 32 || width == 0 || height == 0) return std::nullopt;
    // The pixels follow the header, whose size is its own first word, and 12 bytes for each colour
    // entry: a 107-byte header with 256 entries puts them at 107 + 3072 = 3179.
    const std::size_t start = std::size_t{header} + std::size_t{colours} * 12;
    if (b.size() < start + std::size_t{line} * height || line < width * 4) return std::nullopt;
    // Shifts the mask down until its lowest bit is set: mask 0x00ff00 gives shift 8 and mask 0xff,
    // so pixel 0x123456 yields 0x34.
    const auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
        return static_cast<std::uint8_t>((pixel >> shift) & mask);
    };
    Picture picture{width, height, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows lie `line` bytes apart, which may be more than width * 4.
            const std::size_t at = start + std::size_t{y} * line + std::size_t{x} * 4;
            const std::uint32_t pixel = byte_order == 1 ? big_u32(b, at)
                                                        : std::uint32_t{b[at + 3]} << 24 | std::uint32_t{b[at + 2]} << 16 |
                                                              std::uint32_t{b[at + 1]} << 8 | b[at];
            picture.pixels.push_back({channel(pixel, red), channel(pixel, green), channel(pixel, blue)});
        }
    }
    return picture;
}

std::optional<Picture> read_png(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
    // Set before the buffer is sized, as PNG_IMAGE_SIZE and the finishing read both go by it.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return std::nullopt;
    Picture picture{image.width, image.height, {}};
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) picture.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    return picture;
}

// The row must lie inside the picture, and the width must not be zero.
std::array<double, 3> row_mean(const Picture& p, std::uint32_t y) {
    std::array<double, 3> sum{};
    for (std::uint32_t x = 0; x < p.width; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += p.pixels[std::size_t{y} * p.width + x][c];
    for (double& s : sum) s /= p.width;
    return sum;
}

}  // namespace qm::desktop_testing
