/*
 * Computes a camera between a view of the whole planet and the walk's own camera, and four view
 * cones for a given camera. The distance comes from a monotone curve over the level, while two
 * smoothstep weights bring in the focus by level 2 and the walk's eye and angles by level 8. The
 * cones come from rays cast through screen circles, mixed with the cones passed in. Nothing is
 * stored between calls, so the caller carries the earlier cones along.
 */
#include "qm_client/walk/frame/zoom_view.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::walk {

namespace {

constexpr double kHalfPi = std::numbers::pi / 2.0;
// Where the level-0 camera stands above the focus before it backs away.
constexpr double kEyeHeight = 1.45;
// log(1 + distance) at level 7: 12 m.
constexpr double kNearKey = 2.5649493574615367;

double smoothstep(double t) { return t * t * (3.0 - 2.0 * t); }

// The monotone cubic through (level, log(1 + distance)) keys, as a distance.
double zoom_distance(double level, double planet_radius, float fov_y, float size) {
    // The sine of half the angle the planet should fill. With radius 1000, 60 degrees and size
    // 0.12 it is about 0.1373, which puts far at about 832.7 / 0.1413 = 5895 m. The lower limit on
    // the size keeps a zero from flattening the angle to nothing.
    const double s = std::sin(std::atan(2.0 * std::max(double{size}, 0.001) * std::tan(double{fov_y} / 2.0)));
    const double far = std::max(0.0, ((1.0 - s) * planet_radius - 30.0) / (s + 0.004));
    const std::array<double, 5> keys{0.0, 2.0, 5.0, 7.0, 8.0};
    // The eye height comes off here because zoom_camera adds it again at level 0, so the eye ends
    // up at far itself.
    const std::array<double, 5> values{std::log(1.0 + std::max(0.0, far - kEyeHeight)),
                                       std::log(1.0 + 2.0 * planet_radius), std::log(1.0 + 0.08 * planet_radius),
                                       kNearKey, 0.0};
    std::array<double, 4> secants{};
    for (std::size_t i = 0; i < 4; ++i) secants[i] = (values[i + 1] - values[i]) / (keys[i + 1] - keys[i]);
    // Fritsch-Carlson slopes: the harmonic mean of the secants where they agree in sign.
    std::array<double, 5> slopes{};
    slopes[0] = secants[0];
    for (std::size_t i = 1; i < 4; ++i) {
        const double d1 = secants[i - 1];
        const double d2 = secants[i];
        // The harmonic mean stays below twice the smaller secant, which keeps the cubic from
        // overshooting its keys. The sign test also rules out a division by zero.
        slopes[i] = d1 * d2 > 0.0 ? 2.0 * d1 * d2 / (d1 + d2) : 0.0;
    }
    slopes[4] = 0.0;

    const std::size_t segment = level <= 2.0 ? 0 : level <= 5.0 ? 1 : level <= 7.0 ? 2 : 3;
    const double width = keys[segment + 1] - keys[segment];
    const double t = std::clamp((level - keys[segment]) / width, 0.0, 1.0);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double v = (2.0 * t3 - 3.0 * t2 + 1.0) * values[segment] + (t3 - 2.0 * t2 + t) * width * slopes[segment] +
                     (-2.0 * t3 + 3.0 * t2) * values[segment + 1] + (t3 - t2) * width * slopes[segment + 1];
    return std::exp(v) - 1.0;
}

Vec3 normalised_or_up(const Vec3& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0f)) return {0.0f, 1.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

CameraView zoom_camera(const CameraView& camera, const DVec3& focus, double planet_radius,
                       const PlanetViewSetting& setting, double level) {
    const double distance = zoom_distance(level, planet_radius, camera.fov_y, setting.size);
    const double a = smoothstep(std::clamp(level / 2.0, 0.0, 1.0));
    const double b = smoothstep(std::clamp(level / 8.0, 0.0, 1.0));
    const double turned = camera.yaw + kHalfPi;
    // Measured from the straight-down view's yaw and wrapped to half a turn either way, so the
    // blend takes the short way round. A yaw of 3.0 ends as 3.0 - 2 pi, the same direction.
    const double yaw = std::atan2(std::sin(turned), std::cos(turned)) * b - kHalfPi;
    const double pitch = -kHalfPi * (1.0 - b) + camera.pitch * b;
    const DVec3 w{std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)};

    CameraView out = camera;
    out.kind = Perspective{};
    // At level 0 both weights are 0 and the eye stands over the origin. From level 2 on, a is 1
    // and the view is centred on the focus; at level 8 the focus cancels out and the distance is
    // 0, leaving the walk's own eye.
    out.eye = {b * (camera.eye[0] - focus[0]) + a * focus[0] - distance * w[0],
               b * camera.eye[1] + kEyeHeight * (1.0 - b) - distance * w[1],
               b * (camera.eye[2] - focus[2]) + a * focus[2] - distance * w[2]};
    out.yaw = yaw;
    out.pitch = pitch;
    const auto keep = static_cast<float>(1.0 - b);
    out.shift = {setting.offset_x * keep, setting.offset_y * keep};
    out.fov_y = kWorldFovY;
    out.near = kWorldNear;
    return out;
}

std::array<ViewCone, 4> view_cone(const CameraView& camera, float aspect, const std::array<ScreenCircle, 4>& circles,
                                  const std::array<ViewCone, 4>& previous, double blend) {
    const double t = std::clamp(2.0 * blend, 0.0, 1.0);
    const auto kept = static_cast<float>(smoothstep(t));
    const float fresh = 1.0f - kept;

    const auto cos_pitch = static_cast<float>(std::cos(camera.pitch));
    const Vec3 f{static_cast<float>(std::cos(camera.yaw)) * cos_pitch, static_cast<float>(std::sin(camera.pitch)),
                 static_cast<float>(std::sin(camera.yaw)) * cos_pitch};
    const Vec3 r = normalised_or_up({static_cast<float>(std::sin(camera.yaw)), 0.0f,
                                     static_cast<float>(-std::cos(camera.yaw))});
    const Vec3 u{f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
    const float k = std::tan(camera.fov_y / 2.0f);

    std::array<ViewCone, 4> out;
    for (std::size_t i = 0; i < 4; ++i) {
        const ScreenCircle& c = circles[i];
        const float px = (c.x - camera.shift[0]) * k * aspect;
        const float py = (c.y - camera.shift[1]) * k;
        const Vec3 ray = normalised_or_up(
            {f[0] + px * r[0] + py * u[0], f[1] + px * r[1] + py * u[1], f[2] + px * r[2] + py * u[2]});
        const Vec3& before = previous[i].direction;
        out[i].direction = normalised_or_up({kept * before[0] + fresh * ray[0], kept * before[1] + fresh * ray[1],
                                             kept * before[2] + fresh * ray[2]});
        // The root is the ray's length to the picture plane, so a circle off the centre gets a
        // narrower cone than the same circle in the middle.
        out[i].half_angle = kept * previous[i].half_angle +
                            fresh * std::atan(2.0f * c.radius * k / std::sqrt(1.0f + px * px + py * py));
    }
    return out;
}

}  // namespace qm::walk
