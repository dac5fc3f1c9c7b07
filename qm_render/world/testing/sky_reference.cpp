/*
 * Works out on the CPU what colour the sky has at a pixel, from the same block of bytes that holds
 * the post pass's values. read_post turns the bytes into rows, pixel_ray turns a pixel into a unit
 * direction, sky_along gives the linear colour there, and srgb_bytes makes it comparable with
 * stored pixels. sky_along lays the clouds from cloud_along over the gradient, sun and moons.
 * Nothing is kept between calls.
 */
#include "qm_render/world/testing/sky_reference.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace qm::world::testing {

namespace {

float dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 xyz(const Vec4& v) { return {v[0], v[1], v[2]}; }
float mixf(float a, float b, float t) { return a + (b - a) * t; }
Rgb mix3(const Rgb& a, const Rgb& b, float t) { return {mixf(a[0], b[0], t), mixf(a[1], b[1], t), mixf(a[2], b[2], t)}; }
Rgb scale(const Rgb& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
// Smoothstep: 0 up to a, 1 from b on, with level ends. a and b must differ.
float smooth(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Hashes a grid point to a value in [0, 1]. The point is first wrapped into [0, cells), so -1 with
// 8 cells becomes 7; this makes the pattern repeat and keeps negative floats away from the
// unsigned cast. The multiplications rely on 32-bit wraparound.
float lattice(float cx, float cy, float cells) {
    const float wx = cx - std::floor(cx / cells) * cells;
    const float wy = cy - std::floor(cy / cells) * cells;
    std::uint32_t x = static_cast<std::uint32_t>(wx), y = static_cast<std::uint32_t>(wy);
    x *= 1664525u;
    y *= 1013904223u;
    x += y * 2654435761u;
    y ^= x >> 15u;
    x = x * 2246822519u + y;
    // The top 24 bits fit a float exactly, and dividing by 2^24 - 1 lets the result reach 1.
    return static_cast<float>(x >> 8u) / 16777215.0f;
}

float noise(float px, float py, float size) {
    // The sizes used, 64, 256 and 1024, give 128, 32 and 8 cells, all whole, so every octave
    // repeats seamlessly after 8192 units.
    const float cells = 8192.0f / size;
    const float gx = px / size, gy = py / size;
    const float ix = std::floor(gx), iy = std::floor(gy);
    const float fx = gx - ix, fy = gy - iy;
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = lattice(ix, iy, cells), b = lattice(ix + 1, iy, cells), c = lattice(ix, iy + 1, cells),
                d = lattice(ix + 1, iy + 1, cells);
    return mixf(mixf(a, b, sx), mixf(c, d, sx), sy);
}

float density(float x, float z, const Vec4& clouds, float detail) {
    if (clouds[3] <= 0.0f) return 0.0f;
    const float px = x + clouds[0], pz = z + clouds[2];
    // As detail falls to 0 the finest octave becomes its midpoint 0.5, which removes the grain
    // without shifting the overall level.
    const float fine = mixf(0.5f, noise(px, pz, 64.0f), detail);
    const float pattern = 0.55f * noise(px, pz, 1024.0f) + 0.3f * noise(px, pz, 256.0f) + 0.15f * fine;
    // More cover lowers the threshold: cover 0.5 gives 0.49, so the density rises from 0 to 1
    // between pattern values 0.48 and 0.51, a narrow edge.
    const float threshold = mixf(0.78f, 0.2f, clouds[3]);
    return smooth(threshold - 0.01f, threshold + 0.02f, pattern);
}

}  // namespace

PostRows read_post(const std::vector<std::uint8_t>& block) {
    PostRows out;
    for (std::size_t r = 0; r < out.rows.size(); ++r)
        for (std::size_t i = 0; i < 4; ++i) {
            std::uint32_t bits = 0;
            // Assembles each float from little-endian bytes, whatever the host's order: row 2,
            // component 3 starts at byte 44. A block that is too short throws from at().
            for (std::size_t b = 0; b < 4; ++b) bits |= std::uint32_t{block.at(16 * r + 4 * i + b)} << (8 * b);
            out.rows[r][i] = std::bit_cast<float>(bits);
        }
    return out;
}

Vec3 pixel_ray(const PostRows& post, std::uint32_t x, std::uint32_t y) {
    const Vec4& size = post.at(post_row::size);
    // Through the pixel's centre: at width 4, x = 0 gives u = 0.125 and nx = -0.75. Rows count
    // downwards, so ny is flipped.
    const float u = (static_cast<float>(x) + 0.5f) / size[2];
    const float v = (static_cast<float>(y) + 0.5f) / size[3];
    const float nx = 2.0f * u - 1.0f, ny = 1.0f - 2.0f * v;
    const Vec4& lens = post.at(post_row::lens);
    Vec3 r{};
    for (int i = 0; i < 3; ++i)
        r[i] = post.at(post_row::forward)[i] + post.at(post_row::right)[i] * nx * lens[0] +
               post.at(post_row::up)[i] * ny * lens[1];
    const float length = std::sqrt(dot3(r, r));
    return {r[0] / length, r[1] / length, r[2] / length};
}

std::array<float, 4> cloud_along(const PostRows& post, const Vec3& d) {
    const Vec4& clouds = post.at(post_row::clouds);
    const float cover = clouds[3];
    // Near or below the horizon the division by d[1] would blow up or turn negative, so there is
    // no cloud there.
    if (cover <= 0.0f || d[1] <= 0.002f) return {0, 0, 0, 0};
    // Distance along the ray to a flat layer clouds[1] above the eye: height 1000 and d[1] = 0.5
    // give 2000.
    const float t = clouds[1] / d[1];
    const float x = d[0] * t, z = d[2] * t;
    const float far = smooth(15000.0f, 60000.0f, t);
    const float detail = 1.0f - smooth(2500.0f, 8000.0f, t);
    // Far off, the pattern gives way to the plain cover value, wholly so from 60000 on.
    const float dens = mixf(density(x, z, clouds, detail), cover, far);
    if (dens <= 0.0f) return {0, 0, 0, 0};
    const Vec3 sun = xyz(post.at(post_row::sun));
    // Once the sun is well below the horizon the first moon lights the clouds.
    const Vec3 light = sun[1] > -0.1f ? sun : xyz(post.at(post_row::moons));
    // The small offset keeps the length above 0 when the light stands straight overhead.
    float tx = light[0] + 1e-4f, tz = light[2];
    const float tl = std::sqrt(tx * tx + tz * tz);
    tx = tx / tl * 140.0f;
    tz = tz / tl * 140.0f;
    // A second sample 140 units towards the light tells how much cloud stands in its way; it picks
    // one of three flat tones below.
    const float behind = density(x + tx, z + tz, clouds, detail);
    const Vec4& precip = post.at(post_row::precip);
    const Rgb fog = {post.at(post_row::fog)[0], post.at(post_row::fog)[1], post.at(post_row::fog)[2]};
    const float day = smooth(-0.05f, 0.25f, sun[1]);
    const float storm = 0.35f * smooth(0.6f, 1.0f, cover) + 0.2f * (precip[0] + precip[1]);
    Rgb lit = mix3({1.6f * fog[0] + 0.02f, 1.6f * fog[1] + 0.02f, 1.6f * fog[2] + 0.02f}, {0.97f, 0.97f, 0.95f}, day);
    // Peaks at 1 with the sun on the horizon and is 0 from 0.3 above and from 0.2 below.
    const float twilight = (1.0f - smooth(0.0f, 0.3f, std::abs(sun[1]))) * smooth(-0.2f, 0.0f, sun[1]);
    lit = scale(mix3(lit, {1.0f, 0.64f, 0.46f}, 0.6f * twilight), 1.0f - storm);
    const Rgb shade = mix3(scale(lit, 0.62f), fog, 0.3f);
    Rgb colour = lit;
    if (behind > 0.5f) colour = (dens > 0.5f && behind > 0.9f) ? shade : scale(lit, 0.82f);
    colour = mix3(colour, mix3(lit, shade, 0.5f), far);
    const float opacity = 0.6f + 0.4f * smooth(0.4f, 0.9f, cover);
    return {colour[0], colour[1], colour[2], dens * opacity};
}

Rgb sky_along(const PostRows& post, const Vec3& d) {
    const Vec4& fog = post.at(post_row::fog);
    const Vec4& overhead = post.at(post_row::sky);
    // The root makes the colour change fastest near the horizon: d[1] = 0.25 is already half way.
    // Directions below it take the fog colour.
    const float up = std::sqrt(std::clamp(d[1], 0.0f, 1.0f));
    Rgb sky = mix3({fog[0], fog[1], fog[2]}, {overhead[0], overhead[1], overhead[2]}, up);
    const Vec4& display = post.at(post_row::display_sun);
    // Rounding can push the dot product of unit vectors past 1, where acos gives NaN.
    const float a = std::acos(std::clamp(dot3(d, xyz(display)), -1.0f, 1.0f));
    if (a < 2.0f * display[3]) sky = mix3(sky, {1.0f, 0.95f, 0.8f}, 0.25f);
    // Must follow the halo test, since the disc lies inside the halo and replaces it.
    if (a < display[3]) sky = {1.0f, 0.97f, 0.88f};
    const Vec3 sun = xyz(post.at(post_row::sun));
    for (std::size_t i = 0; i < 3; ++i) {
        const Vec4& m = post.at(post_row::moons + i);
        const float c = dot3(d, xyz(m));
        if (m[3] <= 0.0f || std::acos(std::clamp(c, -1.0f, 1.0f)) > m[3]) continue;
        const float s = std::sin(m[3]);
        // The part of d across the moon's direction, in disc radii: length 0 at the centre, 1 at
        // the rim. With k it gives the normal n of a sphere facing the viewer.
        Vec3 o{(d[0] - m[0] * c) / s, (d[1] - m[1] * c) / s, (d[2] - m[2] * c) / s};
        const float k = std::sqrt(std::max(1.0f - dot3(o, o), 0.0f));
        const Vec3 n{o[0] - m[0] * k, o[1] - m[1] * k, o[2] - m[2] * k};
        const Vec4& tint = post.at(post_row::moon_colours + i);
        const Rgb t{tint[0], tint[1], tint[2]};
        // The phase comes from the sun row, not the displayed sun. The unlit side is the sky with
        // 12% of the tint.
        sky = dot3(n, sun) > 0.0f ? t : mix3(sky, t, 0.12f);
    }
    const auto cloud = cloud_along(post, d);
    // Clouds go on last, so they cover the sun and moons.
    return mix3(sky, {cloud[0], cloud[1], cloud[2]}, cloud[3]);
}

std::array<std::uint8_t, 3> srgb_bytes(const Rgb& linear) {
    std::array<std::uint8_t, 3> out{};
    for (int i = 0; i < 3; ++i) {
        // Clamped first, so brighter values end at 255 instead of wrapping; 0.5 becomes 188.
        const double c = std::clamp<double>(linear[i], 0.0, 1.0);
        const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        out[i] = static_cast<std::uint8_t>(std::lround(s * 255.0));
    }
    return out;
}

}  // namespace qm::world::testing
