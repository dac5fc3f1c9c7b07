#include "qm_client/ui/png.hpp"

#include <png.h>

namespace qm::ui {

namespace {

png_image image_of(const front::FrontCapture& capture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = capture.width;
    image.height = capture.height;
    image.format = PNG_FORMAT_RGBA;
    return image;
}

}  // namespace

std::expected<std::string, std::string> encode_png(const front::FrontCapture& capture) {
    if (capture.pixels.size() != std::size_t{4} * capture.width * capture.height) {
        return std::unexpected("capture pixels do not match its size");
    }
    // One pass into a buffer of the largest size the picture can take: asking for the size
    // first compresses the whole picture twice.
    png_image image = image_of(capture);
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::string bytes(size, '\0');
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, capture.pixels.data(), 0, nullptr)) {
        bytes.resize(size);
        return bytes;
    }
    // The bound can overflow on a huge picture; the failed write tells the size it needs.
    if (size <= bytes.size()) return std::unexpected(std::string(image.message));
    bytes.assign(size, '\0');
    image = image_of(capture);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, capture.pixels.data(), 0, nullptr)) {
        return std::unexpected(std::string(image.message));
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace qm::ui
