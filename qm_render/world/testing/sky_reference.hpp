#pragma once

// The post pass's sky worked out on the CPU from a packed post block, for comparing a frame's
// pixels with the formulas. Stars are left out; tests of the stars look at where they are.

#include <array>
#include <cstdint>
#include <vector>

#include "qm_render/camera/projection.hpp"

namespace qm::world::testing {

// The post block as its 97 rows.
struct PostRows {
    std::array<Vec4, 97> rows{};
    const Vec4& at(std::size_t row) const { return rows.at(row); }
};

PostRows read_post(const std::vector<std::uint8_t>& block);

// Row numbers of the post block's fields.
namespace post_row {
inline constexpr std::size_t size = 0, lens = 1, fog = 2, sky = 3, forward = 4, right = 5, up = 6, sun = 9,
                             display_sun = 10, moons = 11, moon_colours = 14, stars = 17, precip = 20, clouds = 22,
                             orbit = 26;
}

using Rgb = std::array<float, 3>;

// The unit view ray of output pixel (x, y)'s centre.
Vec3 pixel_ray(const PostRows& post, std::uint32_t x, std::uint32_t y);

// The sky along a unit direction, in linear light, as the post pass shades it without stars.
Rgb sky_along(const PostRows& post, const Vec3& d);

// The cloud layer along d: (colour, opacity).
std::array<float, 4> cloud_along(const PostRows& post, const Vec3& d);

// sRGB bytes of a linear colour, as an sRGB target stores it.
std::array<std::uint8_t, 3> srgb_bytes(const Rgb& linear);

}  // namespace qm::world::testing
