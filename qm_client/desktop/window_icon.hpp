#pragma once

// The program's icon for the window and the task bar: a PNG embedded in the program,
// decoded to straight-alpha RGBA rows.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm::desktop {

struct IconPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // 4 x width bytes a row
};

// The embedded icon; none when it cannot be decoded (the window is then made without it).
std::optional<IconPicture> window_icon();

// Any PNG in memory, as the icon is read.
std::optional<IconPicture> decode_png(std::string_view bytes);

namespace internal {
std::string_view window_icon_png();
}  // namespace internal

}  // namespace qm::desktop
