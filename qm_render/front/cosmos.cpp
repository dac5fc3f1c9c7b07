/*
 * Works out where the sun, planet and moons stand for a frame and turns the ground of the backdrop
 * into vector instances. layout() is the root: globe_anchor() and uniforms() read its cached
 * result when the draw state holds one, while scene_of() computes it anew. backdrop() builds one
 * Scene, lets push_ground() append paper, border and stars, and hands the bright stars collected
 * on the way to push_figures(), so that order is fixed. Everything comes in through the frame and
 * draw state, except the system clock, read in live sky when the frame has no clock.
 */
#include "qm_render/front/cosmos.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "qm_core/sky.hpp"
#include "qm_render/front/cosmos_figures.hpp"
#include "qm_render/front/palette.hpp"

namespace qm::front::cosmos {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::array<double, 3> kDefaultLocation{45.0, 0.0, 100000.0};

float size_class(float height) { return std::clamp(height / 1080.0f, 0.75f, 2.0f); }

float smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

// Star hash: wrapping u32 throughout.
std::uint32_t mix(std::uint32_t v) {
    // Both xor-shifts and the odd multiplier are reversible, so different inputs never collide; 0
    // stays 0.
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// The u32 goes to f32 first, so a value near the top rounds to 1.0.
float channel(std::uint32_t h) { return static_cast<float>(mix(h)) / 4294967296.0f; }

// Pixels with y down become -1 to 1 with y up: (480, 270) on 1920 by 1080 gives (-0.5, 0.5).
Point ndc(Point p, float width, float height) { return {2.0f * p[0] / width - 1.0f, 1.0f - 2.0f * p[1] / height}; }

// The cached layout and its viewport, else a fresh one for the frame's.
CachedLayout layout_source(const FrontFrame& frame, const DrawState& state) {
    // Cached pixels must be divided by the viewport they were laid out for. After a resize the
    // frame's own viewport would shift every body, so the two travel together.
    if (state.layout_cache) return *state.layout_cache;
    return {layout(frame, state), frame.viewport};
}

}  // namespace

CosmosLayout layout(const FrontFrame& frame, const DrawState& state) {
    const float w = frame.viewport[0];
    const float h = frame.viewport[1];
    const float k = size_class(h);
    const bool still = frame.still || frame.hold;
    CosmosLayout out;
    // A NaN operand of a min yields the other.
    out.size = frame.scene == 1 && 1.35f * h > w ? std::fmin(0.72f * w, 0.45f * h) : 0.88f * std::fmin(w, h);
    // 1920 by 1080 gives 950.4 (0.88 of the height). In scene 1 an upright 1080 by 1920 takes the
    // other branch: the smaller of 777.6 and 864.
    const float s = out.size;
    Point base{w * state.focus[2], h * state.focus[3]};
    // Still frames leave out the drift but still follow the focus, which is a fraction of the
    // viewport.
    if (!still) {
        base[0] += 0.55f * state.drift[0];
        base[1] += 0.55f * state.drift[1];
    }
    out.orbit = 0.31f * s;
    // The floor of 11 pixels takes over once the size falls below about 393. The moon orbits are
    // multiples of the floored radius, so they keep clear of the planet on small screens.
    out.planet_radius = std::max(0.028f * s, 11.0f);
    const float rp = out.planet_radius;
    out.moon_orbits = {2.3f * rp, 3.6f * rp, 5.6f * rp};
    // With a planet radius of 26.6 and k of 1 the radii come to 6, 8.5 and 6.5: the first and
    // third sit on their floors.
    out.moon_radii = {std::max(6.0f * k, 0.14f * rp), std::max(7.5f * k, 0.32f * rp), std::max(6.5f * k, 0.22f * rp)};

    float phi = 0.0f;
    std::array<float, 3> moon_angle{};
    if (frame.live_sky) {
        const double when = frame.clock ? *frame.clock : system_wall_clock();
        const std::array<double, 3> place = frame.location.value_or(kDefaultLocation);
        const SkyPositions sky = sky::sun_and_moons(frame.sky, when, {place[0], place[1], place[2]});
        // The angle is 0 with the sun straight up, which puts the planet directly to the right of
        // the sun.
        phi = static_cast<float>(std::atan2(sky.sun_east, sky.sun_up));
        for (std::size_t i = 0; i < 3; ++i)
            moon_angle[i] = static_cast<float>(std::atan2(sky.moons[i].north, sky.moons[i].east));
    } else {
        // The divisors are periods in units of the backdrop clock: the planet turns once in 95,
        // the moons in 14, 34 and 75. At clock 0 the planet stands right of and above the sun, as
        // y grows downwards.
        const float a = 2.0f * kPi * state.clock;
        phi = a / 95.0f - 0.75f;
        moon_angle = {a / 14.0f + 0.9f, a / 34.0f + 3.0f, a / 75.0f + 4.5f};
    }
    const Point offset{out.orbit * std::cos(phi), out.orbit * std::sin(phi)};
    // Scene 2 pins the planet to the base point and other scenes pin the sun. The vector from sun
    // to planet is the same either way.
    if (frame.scene == 2) {
        out.planet = base;
        out.sun = {base[0] - offset[0], base[1] - offset[1]};
    } else {
        out.sun = base;
        out.planet = {base[0] + offset[0], base[1] + offset[1]};
    }
    for (std::size_t i = 0; i < 3; ++i)
        out.moons[i] = {out.planet[0] + out.moon_orbits[i] * std::cos(moon_angle[i]),
                        out.planet[1] + out.moon_orbits[i] * std::sin(moon_angle[i])};
    return out;
}

// Only the position is in device coordinates; the radius is a plain fraction of the height, so
// 26.6 pixels at 1080 gives 0.025.
std::array<float, 3> globe_anchor(const FrontFrame& frame, const DrawState& state) {
    const CachedLayout source = layout_source(frame, state);
    const float w = source.viewport[0];
    const float h = source.viewport[1];
    const Point p = ndc(source.layout.planet, w, h);
    return {p[0], p[1], source.layout.planet_radius / h};
}

std::array<float, 12> uniforms(const FrontFrame& frame, const DrawState& state) {
    const CachedLayout source = layout_source(frame, state);
    const float w = source.viewport[0];
    const float h = source.viewport[1];
    const CosmosLayout& l = source.layout;
    std::array<float, 12> out{};
    const Point sun = ndc(l.sun, w, h);
    out[0] = sun[0];
    out[1] = sun[1];
    // The glow never shrinks below 14 pixels, a floor reached when the size is under about 341.
    out[2] = std::max(0.041f * l.size, 14.0f) / h;
    for (std::size_t i = 0; i < 3; ++i) {
        const Point m = ndc(l.moons[i], w, h);
        out[3 + 3 * i] = m[0];
        out[4 + 3 * i] = m[1];
        out[5 + 3 * i] = l.moon_radii[i] / h;
    }
    return out;
}

// Gathers what the groups share, so that they agree on pointer, hue and layout within one frame.
Scene scene_of(const FrontFrame& frame, const DrawState& state, bool reduced) {
    Scene s;
    s.width = frame.viewport[0];
    s.height = frame.viewport[1];
    s.k = size_class(s.height);
    s.still = frame.still || frame.hold;
    s.reduced = reduced;
    s.live_sky = frame.live_sky;
    // False in live sky even by day. Code that needs the real day there, such as the paper colour
    // in push_ground(), reads frame.day.
    s.day = frame.day && !frame.live_sky;
    s.t = state.clock;
    s.drift = {state.drift[0], state.drift[1]};
    s.layout = layout(frame, state);
    const Point eased{state.focus[0], state.focus[1]};
    // A still frame takes its fixed pointer, or the raw one if none is given, instead of the eased
    // one. The hue below follows the eased pointer in both cases.
    const Point pointer = s.still ? frame.still_pointer.value_or(frame.pointer) : eased;
    s.pointer = {pointer[0] * s.width, pointer[1] * s.height};
    s.glow_radius = 0.28f * std::min(s.width, s.height);
    s.hue = 0.024f * s.t + 0.28f * eased[0] + 0.14f * eased[1];
    s.chart = s.day ? rgb255(10, 26, 42) : rgb255(223, 180, 104);
    return s;
}

// 1 at the pointer, 0.5 at half the scaled glow radius, 0 from the full radius outwards.
float glow(const Scene& scene, float distance, float factor) {
    return smoothstep(std::clamp(1.0f - distance / (factor * scene.glow_radius), 0.0f, 1.0f));
}

Colour palette(const Scene& scene, float q) {
    static constexpr std::array<Colour, 3> kDay{rgb255(0, 123, 167), rgb255(91, 63, 140), rgb255(184, 131, 47)};
    static constexpr std::array<Colour, 3> kNight{rgb255(92, 225, 230), rgb255(168, 130, 245),
                                                  rgb255(223, 180, 104)};
    const auto& stops = scene.day ? kDay : kNight;
    float f = std::fmod(q, 1.0f);
    // fmod keeps the sign of q, so negative phases are lifted by one turn: -0.25 becomes 0.75,
    // then 2.25, a quarter of the way from the third stop back to the first.
    if (f < 0.0f) f += 1.0f;
    f *= 3.0f;
    // A tiny negative phase can round up to exactly 1 after the lift. The cap keeps the index at 2
    // with a weight of 1, which lands on the first stop without a jump.
    const int i = std::min(static_cast<int>(std::floor(f)), 2);
    const float w = f - static_cast<float>(i);
    return mix_towards(stops[i], stops[(i + 1) % 3], w, 1.0f);
}

// f is not clamped here, so callers must keep it within 0 to 1. The alphas of a and b are ignored.
Colour mix_towards(const Colour& a, const Colour& b, float f, float alpha) {
    return {a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2]), alpha};
}

VectorInstance disc(Point centre, float radius, const Colour& colour) {
    VectorInstance v;
    v.rect = {centre[0] - radius, centre[1] - radius, 2.0f * radius, 2.0f * radius};
    v.color = colour;
    v.secondary = colour;
    v.style = {2.0f, 0.0f, 0.0f, 1.0f};
    return v;
}

VectorInstance ring(Point centre, float radius, float width, const Colour& colour) {
    VectorInstance v = disc(centre, radius, colour);
    // The rect stays the box of the radius itself; the line width travels in style[2].
    v.style = {3.0f, 0.0f, width, 1.0f};
    return v;
}

VectorInstance segment(Point a, Point b, float width, const Colour& colour) {
    VectorInstance v;
    // Unlike the other shapes, the rect holds the two end points, not an origin and a size.
    v.rect = {a[0], a[1], b[0], b[1]};
    v.color = colour;
    v.secondary = colour;
    v.style = {4.0f, 0.0f, width, 1.0f};
    return v;
}

void push_ground(std::vector<VectorInstance>& out, std::vector<BrightStar>& bright, const FrontFrame& frame,
                 const Scene& s) {
    const float w = s.width;
    const float h = s.height;
    const float k = s.k;

    // 1-2. Paper; in live sky, the paper around the field and the dark field itself.
    VectorInstance paper;
    paper.rect = {0.0f, 0.0f, w, h};
    if (!frame.live_sky) {
        paper.color = s.day ? rgb255(248, 244, 238) : rgb255(17, 23, 38);
        paper.uv = {s.day ? 0.0f : 1.0f, 0.0f, 0.0f, 0.0f};
        paper.secondary = paper.color;
        out.push_back(paper);
    } else {
        paper.color = frame.day ? rgb255(243, 239, 229) : rgb255(40, 37, 34);
        paper.secondary = paper.color;
        paper.style = {frame.live_backdrop ? 0.0f : 14.0f, 0.0f, 0.0f, 0.0f};
        out.push_back(paper);
        std::array<float, 2> margin{14.0f, 14.0f};
        if (frame.tv) margin = {40.0f, 30.0f};
        else if (frame.touch) margin = {8.0f, 8.0f};
        // Written as a comparison so that NaN ends up as 0, like negative values; std::clamp would
        // let it through.
        const float open = frame.field_open >= 0.0f ? std::min(frame.field_open, 1.0f) : 0.0f;
        // Opening the field eats the margins: on a TV at 0.5 they are 20 and 15 instead of 40 and
        // 30, and at 1 the field fills the surface.
        const float ex = (1.0f - open) * margin[0];
        const float ey = (1.0f - open) * margin[1];
        VectorInstance field;
        field.rect = {ex, ey, w - 2.0f * ex, h - 2.0f * ey};
        field.color = {0.004f, 0.007f, 0.014f, 1.0f};
        field.secondary = rgb255(184, 131, 47);
        field.style = {10.0f, 8.0f, 0.0f, 0.0f};
        out.push_back(field);
    }

    // 3-4. Chart border, and ruler ticks along its top and bottom.
    const auto& insets = frame.safe_insets;  // top, right, bottom, left
    // Narrow surfaces cut the margin to 4 percent of a side. A safe inset replaces it where
    // larger, and is not added to it.
    const float m = std::min({14.0f * k, 0.04f * w, 0.04f * h});
    const float left = std::max(insets[3], m);
    const float top = std::max(insets[0], m);
    const float right = w - std::max(insets[1], m);
    const float bottom = h - std::max(insets[2], m);
    // Insets that leave no room drop the border and ticks but not the stars.
    if (left < right && top < bottom) {
        const Colour border = with_alpha(s.chart, s.day ? 0.16f : 0.20f);
        out.push_back(segment({left, top}, {right, top}, 0.85f, border));
        out.push_back(segment({right, top}, {right, bottom}, 0.85f, border));
        out.push_back(segment({right, bottom}, {left, bottom}, 0.85f, border));
        out.push_back(segment({left, bottom}, {left, top}, 0.85f, border));
        if (!s.reduced && right - left > 96.0f) {
            const float d = 36.0f * k;
            for (int n = 0;; ++n) {
                const float x = left + static_cast<float>(n + 1) * d;
                // Stops half a step short of the right corner. At 1920 by 1080 without insets, x
                // runs from 50 to 1886 in steps of 36, which makes 52 ticks on each edge.
                if (!(x < right - d / 2.0f)) break;
                const float length = n % 4 == 0 ? 7.0f * k : 3.5f * k;
                out.push_back(segment({x, top}, {x, top + length}, 0.8f, border));
                out.push_back(segment({x, bottom}, {x, bottom - length}, 0.8f, border));
            }
        }
    }

    // 5. Stars, placed by a hash of their index so that they keep still between frames.
    const std::uint32_t count = s.reduced ? 78 : 228;
    const Colour base = s.day ? rgb255(10, 26, 42) : rgb255(245, 240, 234);
    static constexpr std::array<float, 3> kLayer{0.25f, 0.55f, 0.95f};
    for (std::uint32_t i = 0; i < count; ++i) {
        // The offsets below give each property its own hash input, so one index yields eight
        // separate values.
        const std::uint32_t hi = i * 0x7E74F257u;
        const float ux = channel(hi + 0x7F1B48EFu);
        const float uy = channel(hi - 0xF981E4u);
        const float rate = channel(hi - 0x123178Au);
        const float phase = channel(hi + 0x7EC81DA3u);
        const float ua = channel(hi + 0x7EF1B349u);
        const float usize = channel(hi - 0x14CAD30u);
        const float hue = channel(hi + 0x7E9E87FDu);
        const float cross = channel(hi - 0x17642D6u);
        const float layer = kLayer[i % 3];
        float x = ux * w;
        float y = uy * h;
        if (!s.still) {
            x += layer * s.drift[0];
            y += layer * s.drift[1];
        }
        const float twinkle = s.still ? 0.0f : 0.12f * std::sin(2.0f * kPi * phase + (0.5f + 1.1f * rate) * s.t);
        // Measured after the drift, so the glow belongs to the star where it is drawn.
        const float g = glow(s, std::hypot(x - s.pointer[0], y - s.pointer[1]), 1.0f);
        const float alpha = std::clamp(0.44f * ua + (s.day ? 0.14f : 0.18f) + twinkle + 0.58f * g, 0.05f, 0.96f);
        const float size = 0.6f + 0.65f * usize + (s.still ? 0.0f : 1.05f * g);
        const Colour colour = mix_towards(base, palette(s, 0.34f * hue + s.hue), std::clamp(g, 0.0f, 1.0f), alpha);
        // A star of the other two layers turns from disc to cross only near the pointer. A cross
        // costs two instances, so the total varies between frames.
        if (cross > 0.72f && (i % 3 == 2 || g > 0.24f)) {
            const float arm = (size + 1.6f * g) * 1.75f;
            out.push_back(segment({x - arm, y}, {x + arm, y}, 0.85f, colour));
            out.push_back(segment({x, y - arm}, {x, y + arm}, 0.85f, colour));
        } else {
            out.push_back(disc({x, y}, size, colour));
        }
        // A glow of 0.1 is reached at about 0.8 of the glow radius.
        if (g > 0.1f) bright.push_back({x, y, g});
    }
}

CosmosBackdrop backdrop(const FrontFrame& frame, const DrawState& state, bool reduced) {
    CosmosBackdrop out;
    out.instances.reserve(960);
    out.captions.reserve(8);
    const Scene s = scene_of(frame, state, reduced);
    std::vector<BrightStar> bright;
    // Each star adds at most one entry, so this never reallocates; the counts must match those in
    // push_ground().
    bright.reserve(reduced ? 78 : 228);
    push_ground(out.instances, bright, frame, s);
    push_figures(out, bright, frame, s);
    out.hue_phase = s.hue;
    return out;
}

}  // namespace qm::front::cosmos
