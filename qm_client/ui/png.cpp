#include "qm_client/ui/png.hpp"

#include <png.h>

namespace qm::ui {

std::expected<std::string, std::string> encode_png(const front::FrontCapture& capture) {
    if (capture.pixels.size() != std::size_t{4} * capture.width * capture.height) {
        return std::unexpected("capture pixels do not match its size");
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = capture.width;
    image.height = capture.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, capture.pixels.data(), 0, nullptr)) {
        return std::unexpected(std::string(image.message));
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, capture.pixels.data(), 0, nullptr)) {
        return std::unexpected(std::string(image.message));
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace qm::ui
