#pragma once

// How a frame looks at the world and how the world is lit: the camera matrix and frustum for
// the internal picture, the key light that casts shadows, and the light colours of three
// regimes blended smoothly (the sun on the horizon, the sun high, night), with overcast skies
// pulling the day toward grey.

#include <array>
#include <cstdint>

#include "qm_core/sky.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/world/render_options.hpp"

namespace qm::world {

struct LightState {
    Vec3 direction{0.0f, 1.0f, 0.0f};  // toward the key light
    Vec3 sun_colour{};
    float ambient = 0.0f;
    Vec3 shade_colour{};
    Vec3 fog_colour{};
    Vec3 sky_colour{};  // overhead
    float shadow_strength = 0.0f;
    float loom_sunlight = 0.0f;
    float moonlight = 0.0f;  // exposure e, 0 to 1
    friend bool operator==(const LightState&, const LightState&) = default;
};

inline constexpr std::array<Vec3, 3> kMoonColours{{{0.36625269f, 0.4125427f, 0.74540436f},
                                                   {0.74540436f, 0.3813261f, 0.3515327f},
                                                   {0.3467041f, 0.74540436f, 0.77582234f}}};
inline constexpr Vec3 kDefaultMoonlight{0.39157256f, 0.4341537f, 0.6307572f};

struct Moonlight {
    float exposure = 0.0f;  // e
    Vec3 colour = kDefaultMoonlight;
};

// From the moons' light levels: e reaches 1 at a total of 1.3e-4.
Moonlight moonlight(const SkyPositions& sky);

// 1 - smoothstep of the camera's height between 1000 and 1500 m: clouds, rain and snow are
// below the camera up to there.
double height_fade(double eye_y);

// The light of a sky state for a camera at height `eye_y` under `cloud_cover`.
LightState light_state(const SkyPositions& sky, const KeyLight& key, double eye_y,
                       float cloud_cover);

struct FrameView {
    float aspect = 1.0f;
    Mat4 matrix{};
    Frustum frustum;
    LightState light;
};

// The view and light of a frame whose internal picture is `width` x `height`.
FrameView frame_view(const CameraView& view, const RenderOptions& options, std::uint32_t width,
                     std::uint32_t height);

}  // namespace qm::world
