#pragma once
// Pictures the program's window and capture tests read back: window dumps taken with xwd and
// the PNG captures the program writes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace qm::desktop_testing {

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;  // RGB, rows from the top
    std::array<std::uint8_t, 3> at(float x, float y) const {
        return pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    }
};

// A 32-bit true-colour window dump; none for any other or a cut one.
std::optional<Picture> read_xwd(const std::vector<std::uint8_t>& bytes);

// An 8-bit PNG, read as RGB.
std::optional<Picture> read_png(const std::filesystem::path& path);

// The mean colour of row y, channel by channel.
std::array<double, 3> row_mean(const Picture& p, std::uint32_t y);

}  // namespace qm::desktop_testing
