#pragma once

// Test support for worldshot's pictures: a written PNG read back as RGBA, and one shot of a
// pack taken by the worldshot program under the validation layer.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::worldshot {

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Empty when the file cannot be read.
Png read_png(const std::filesystem::path& path);

// A 320 x 180 shot of the pack with the given camera and sky options; its pixels.
Png sample_shot(const std::filesystem::path& pack, const std::filesystem::path& out,
                std::vector<std::string> camera);

// Red, green and blue of one pixel; zero outside the picture.
std::array<int, 3> at(const Png& png, std::uint32_t x, std::uint32_t y);

}  // namespace qm::worldshot
