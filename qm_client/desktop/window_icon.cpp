/*
 * Decodes PNG bytes in memory to RGBA through libpng's simplified API: the header is read first,
 * so the size is checked before pixels are allocated. Failure gives nullopt.
 */
#include "qm_client/desktop/window_icon.hpp"

#include <png.h>

namespace qm::desktop {

std::optional<IconPicture> decode_png(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    // A window icon is small; anything larger is not one of ours.
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
        png_image_free(&image);
        return std::nullopt;
    }
    // PNG_IMAGE_SIZE depends on the format set above: four bytes a pixel, so 1024 by 1024 takes 4
    // MiB at most.
    IconPicture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

std::optional<IconPicture> window_icon() { return decode_png(internal::window_icon_png()); }

}  // namespace qm::desktop
