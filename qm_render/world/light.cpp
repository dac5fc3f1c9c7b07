/*
 * Works out the colours, direction and strengths of a frame's light from the sky, the camera's
 * height and the cloud cover. frame_view computes the sky state once and passes it both to the key
 * light and to light_state, so shadows and colours agree. light_state in turn draws on moonlight
 * for the night colours and on height_fade for the overcast. Nothing is kept between calls: equal
 * inputs give equal light.
 */
#include "qm_render/world/light.hpp"

#include <algorithm>
#include <cmath>

#include "qm_render/world/celestial.hpp"

namespace qm::world {
namespace {

// The logarithm of 1.3e-4 / 1e-6, the span from the first moonlight that counts to full exposure.
constexpr double kLog10Of130 = 2.113943352306837;

float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

Vec3 normalised(double x, double y, double z) {
    const double l = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length also ends up pointing straight up, as a zero
    // length does.
    if (!(l > 0.0)) return {0.0f, 1.0f, 0.0f};
    return {static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l)};
}

struct Regimes {
    Vec3 low, high, night;
};

// Goes from low to high by `b`, then from there to night by `a`. light_state gives a non-zero `a`
// only below the horizon, where `b` is 0, so high and night do not mix.
Vec3 blend(const Regimes& r, float b, float a) {
    Vec3 v{};
    for (int i = 0; i < 3; ++i) {
        v[i] = r.low[i] + b * (r.high[i] - r.low[i]);
        v[i] = v[i] + a * (r.night[i] - v[i]);
    }
    return v;
}

}  // namespace

Moonlight moonlight(const SkyPositions& sky) {
    double total = 0.0;
    for (const MoonPosition& m : sky.moons) total += m.visible;
    Moonlight out;
    // Above the threshold the exposure grows with the logarithm: a total of 1e-5 gives 1 / 2.114,
    // about 0.47.
    if (total > 1e-6) {
        out.exposure = static_cast<float>(std::clamp(std::log10(total / 1e-6) / kLog10Of130, 0.0, 1.0));
    }
    // Guards the division by `total`. The weights then sum to 1, so `mix` depends on the moons'
    // proportions and not on their brightness.
    if (total > 0.0) {
        Vec3 mix{};
        for (std::size_t i = 0; i < 3; ++i) {
            const double w = sky.moons[i].visible / total;
            for (int c = 0; c < 3; ++c) mix[c] += static_cast<float>(w * kMoonColours[i][c]);
        }
        for (int c = 0; c < 3; ++c) {
            out.colour[c] = kDefaultMoonlight[c] + out.exposure * (mix[c] - kDefaultMoonlight[c]);
        }
    }
    return out;
}

double height_fade(double eye_y) {
    const double c = std::clamp((eye_y - 1000.0) / 500.0, 0.0, 1.0);
    return 1.0 - c * c * (3.0 - 2.0 * c);
}

LightState light_state(const SkyPositions& sky, const KeyLight& key, double eye_y,
                       float cloud_cover) {
    LightState out;
    const Moonlight moon = moonlight(sky);

    // A key light of no strength does not steer the direction. The sun does if it is up, and
    // otherwise the default, straight up, stays.
    if (key.strength > 0.0) {
        out.direction = normalised(key.east, key.up, key.north);
    } else if (sky.sun_altitude_deg > 0.0) {
        out.direction = normalised(sky.sun_east, sky.sun_up, sky.sun_north);
    }
    double shadow = key.strength;
    // Source 0 is the sun, whose shadows fade in over its first six degrees: strength 0.8 at 3
    // degrees gives 0.4. Other sources keep their strength.
    if (key.source == 0) shadow *= std::clamp(sky.sun_altitude_deg / 6.0, 0.0, 1.0);
    out.shadow_strength = static_cast<float>(shadow);
    out.loom_sunlight = static_cast<float>(sky.sun_attenuation + sky.sky_brightness);
    out.moonlight = moon.exposure;

    const auto s = static_cast<float>(sky.sun_altitude_deg);
    // Night is complete at -10 degrees and the high regime at 15. Both weights are 0 on the
    // horizon, so the colours pass through it without a jump.
    const float a = smoothstep(std::clamp(-s / 10.0f, 0.0f, 1.0f));
    const float b = std::clamp(s / 15.0f, 0.0f, 1.0f);
    const double cover = height_fade(eye_y) * cloud_cover;
    // Cover counts from one half up: 0.75 near the ground gives q = 0.5 and Q = 0.5.
    const auto q = static_cast<float>(std::clamp(2.0 * (cover - 0.5), 0.0, 1.0));
    const float Q = smoothstep(q);
    const float e = moon.exposure;
    const float k = 0.3f * e + 0.5f;
    const Vec3& m = moon.colour;

    out.sun_colour = blend({{1.0f, 0.45641106f, 0.1412633f},
                            {1.0f - 0.17721415f * Q, 0.92158204f - 0.082782924f * Q,
                             0.71569365f + 0.091258705f * Q},
                            {k * m[0], k * m[1], k * m[2]}},
                           b, a);
    const float ambient_high = 0.03071344f + 0.006176004f * Q;
    // The same two steps as `blend`, for a single number.
    out.ambient = 0.052860655f + b * (ambient_high - 0.052860655f);
    out.ambient = out.ambient + a * (0.008568125f - out.ambient);
    out.shade_colour = blend({{0.031896029f, 0.088655606f, 0.45f},
                              {0.057805434f + 0.0017058067f * Q, 0.09758736f - 0.013211146f * Q,
                               0.55f},
                              {0.015208514f, 0.043735027f, 0.6f + 0.1f * e}},
                             b, a);
    out.fog_colour = blend({{0.701102f, 0.3813261f, 0.23074007f},
                            {0.47353154f - 0.092205435f * Q, 0.61720663f - 0.14367509f * Q,
                             0.6583748f - 0.15548825f * Q},
                            {0.017641952f, 0.036889445f, 0.09989874f}},
                           b, a);
    out.sky_colour = blend({{0.6038274f, 0.25015837f, 0.13563335f},
                            {0.14702728f + 0.11932838f * Q, 0.3864295f - 0.020176828f * Q,
                             0.7304609f - 0.30719313f * Q},
                            {0.0069954102f, 0.011612245f, 0.029556833f}},
                           b, a);
    return out;
}

FrameView frame_view(const CameraView& view, const RenderOptions& options, std::uint32_t width,
                     std::uint32_t height) {
    FrameView out;
    out.aspect = static_cast<float>(width) / static_cast<float>(height);
    out.matrix = Projection::matrix(view, out.aspect);
    // The planes come from the matrix, so the matrix has to be set first.
    out.frustum = Frustum::from_matrix(out.matrix);
    const SkyPositions sky =
        sky_state(options, time_of_day_seconds(options), options.latitude, options.longitude);
    out.light = light_state(sky, sky::key_light(sky), view.eye[1], options.cloud_cover);
    return out;
}

}  // namespace qm::world
