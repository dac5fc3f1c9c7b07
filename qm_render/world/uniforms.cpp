/*
 * Turns one frame's camera, light, options and inputs into the bytes the shaders read. pack_frame
 * and pack_post append rows to a Packer in field order, so the order of the calls is the layout,
 * and a call moved, added or dropped shifts the fields after it. Both take the zoom, wind and
 * cloud values from the same helpers, which keeps the two blocks in agreement.
 */
#include "qm_render/world/uniforms.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "qm_core/result.hpp"
#include "qm_render/world/cascades.hpp"
#include "qm_render/world/celestial.hpp"
#include "qm_render/zoom/globe.hpp"

namespace qm::world {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// Appends floats with no padding, so single f() calls must add up to fours before the next row.
class Packer {
public:
    explicit Packer(std::size_t size) { bytes_.reserve(size); }

    // Narrows to float and writes the lowest byte first by shifting, whatever the host's byte
    // order: 1.0 becomes 00 00 80 3f.
    void f(double v) {
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    void row(double x, double y, double z, double w) {
        f(x);
        f(y);
        f(z);
        f(w);
    }
    void row(const Vec4& v) { row(v[0], v[1], v[2], v[3]); }
    void row(const Vec3& v, double w) { row(v[0], v[1], v[2], w); }
    void matrix(const Mat4& m) {
        for (const float v : m) f(v);
    }
    // Moves the bytes out, so this is the packer's last call. The check catches a row too many or
    // too few, but not two rows swapped.
    std::vector<std::uint8_t> done(std::size_t size) {
        check(bytes_.size() == size, "a uniform block has its fixed size");
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Doesn't clamp, so callers pass a value already in 0 to 1.
double smoothstep(double v) { return v * v * (3.0 - 2.0 * v); }

// x mod m in [0, m).
double wrap(double x, double m) {
    double r = std::fmod(x, m);
    // fmod keeps the sign of x, so a negative remainder is lifted by one period: wrap(-1, 8192) is
    // 8191.
    if (r < 0.0) r += m;
    return r;
}

// sin(2 pi u) by a folded odd series.
double folded_sine(double u) {
    // The series stops at the ninth power and is close only near zero, so the phase is folded into
    // -0.25 to 0.25, where the sine is the same: 0.3 becomes 0.2 and 0.9 becomes -0.1.
    double f = u - std::floor(u);
    if (f < 0.25) {
    } else if (f < 0.75) {
        f = 0.5 - f;
    } else {
        f = f - 1.0;
    }
    const double x = 2.0 * kPi * f;
    const double x2 = x * x;
    return x - x * x2 / 6.0 + x * x2 * x2 / 120.0 - x * x2 * x2 * x2 / 5040.0 +
           x * x2 * x2 * x2 * x2 / 362880.0;
}

struct Wind {
    float x = 0.0f;
    float z = 0.0f;
};

// The direction is in radians, from +x towards +z.
Wind wind_of(const RenderOptions& o) {
    return {o.wind_strength * std::cos(o.wind_direction), o.wind_strength * std::sin(o.wind_direction)};
}

float aspect_of(const UniformInputs& in) {
    return static_cast<float>(in.internal_width) / static_cast<float>(in.internal_height);
}

// Gives the current season, the next, the fraction between them, and a weight that rises through
// season 2 and falls through season 3. Phase 3.25 gives (3, 0, 0.25, 0.75).
Vec4 season_row(float phase) {
    double p = std::fmod(double{phase}, 4.0);
    if (p < 0.0) p += 4.0;
    const double whole = std::floor(p);
    // A tiny negative phase plus 4 can round to exactly 4, which this brings back to 0.
    const double a = std::fmod(whole, 4.0);
    const double z = p - whole;
    const double w = a == 3.0 ? 1.0 - z : a == 2.0 ? z : 0.0;
    return {static_cast<float>(a), static_cast<float>(std::fmod(a + 1.0, 4.0)),
            static_cast<float>(z), static_cast<float>(w)};
}

// The wind's drift is taken off the eye and wrapped while still in double, since a float would
// lose the fraction at large times or distances. The second value turns negative above 1500.
Vec4 clouds_row(const UniformInputs& in, const RenderOptions& o) {
    const Wind w = wind_of(o);
    const double t = o.animation_seconds;
    const DVec3& eye = in.view.eye;
    return {static_cast<float>(wrap(eye[0] - 12.0 * t * w.x, 8192.0)),
            static_cast<float>(1500.0 - eye[1]),
            static_cast<float>(wrap(eye[2] - 12.0 * t * w.z, 8192.0)),
            static_cast<float>(o.cloud_cover * height_fade(eye[1]))};
}

Vec3 narrow(const DVec3& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// 0 up to a height of 8000 and 1 from 120000 on; 64000 is halfway and gives 0.5.
double orbit_factor(const UniformInputs& in, const RenderOptions& o) {
    if (!o.planet_zoom) return 0.0;
    return smoothstep(std::clamp((in.view.eye[1] - 8000.0) / 112000.0, 0.0, 1.0));
}

}  // namespace

// The squares of two waves, about 17 and 57 seconds long, are multiplied, so a strong gust needs
// both near their crests. At t = 0 they give 0.25 and about 0.964, so about 0.241.
float wind_gust(float t) {
    const double g = 0.5 + 0.5 * folded_sine(0.059 * t);
    const double e = 0.5 + 0.5 * folded_sine(0.0175 * t + 0.207);
    return static_cast<float>(e * e * g * g);
}

// Reads the camera's x and z as a flat map around the placement, or around 45 north, 0 east
// without one, and turns the metres into degrees.
ZoomView zoom_view(const UniformInputs& in, const RenderOptions& o) {
    ZoomView z;
    if (!o.planet_zoom) return z;
    double lat0 = 45.0, lon0 = 0.0, rotation = 0.0;
    if (in.placement) {
        lat0 = in.placement->latitude;
        lon0 = in.placement->longitude;
        rotation = in.placement->heading * kDeg;
    }
    const double radius = o.sky.planet_radius_m;
    const double m = radius * kPi / 180.0;  // metres per degree
    const double cx = in.view.eye[0], cy = in.view.eye[1], cz = in.view.eye[2];
    // At heading 0 north is +z and east is +x; at 90 north is +x and east is -z.
    const double north = cz * std::cos(rotation) + cx * std::sin(rotation);
    const double east = cx * std::cos(rotation) - cz * std::sin(rotation);
    z.latitude = std::clamp(lat0 + north / m, -89.9, 89.9);
    // A degree of longitude shrinks with the cosine of the placement's latitude, and the floor of
    // 0.01 bounds the result near a pole. Shifting by 180 around the wrap gives -180 up to 180, so
    // 180.5 becomes -179.5.
    z.longitude = wrap(lon0 + east / (m * std::max(std::cos(lat0 * kDeg), 0.01)) + 180.0, 360.0) -
                  180.0;
    z.globe = {static_cast<float>(radius), static_cast<float>(cy),
               static_cast<float>(0.004 * std::max(cy, 0.0) + 30.0), 0.0f};
    const double phi = z.latitude * kDeg, lambda = z.longitude * kDeg;
    // Unit vectors in a frame whose x axis meets the equator at longitude 0 and whose z axis runs
    // through the north pole.
    z.axes[0] = {static_cast<float>(-std::sin(lambda)), static_cast<float>(std::cos(lambda)), 0, 0};
    z.axes[1] = {static_cast<float>(std::cos(phi) * std::cos(lambda)),
                 static_cast<float>(std::cos(phi) * std::sin(lambda)),
                 static_cast<float>(std::sin(phi)), 0};
    z.axes[2] = {static_cast<float>(-std::sin(phi) * std::cos(lambda)),
                 static_cast<float>(-std::sin(phi) * std::sin(lambda)),
                 static_cast<float>(std::cos(phi)), 0};
    const SkyPositions sky = sky_state(o, time_of_day_seconds(o), z.latitude, z.longitude);
    z.sun = {static_cast<float>(sky.sun_east), static_cast<float>(sky.sun_up),
             static_cast<float>(sky.sun_north)};
    z.moons = zoom::moon_vectors(sky, cy);
    return z;
}

// Projects the corners of the cube around the sphere and returns left, top, right and bottom in
// pixels, one pixel wider on each side.
Vec4 glow_rect(const GlowSphere& sphere, const CameraView& view, float aspect, float width,
               float height) {
    const ViewBasis b = view_basis(view.yaw, view.pitch);
    const Vec3 f = narrow(b.forward), right = narrow(b.right), up = narrow(b.up);
    const auto dot = [](const Vec3& a, const Vec3& c) { return a[0] * c[0] + a[1] * c[1] + a[2] * c[2]; };
    const Vec3& c = sphere.centre;
    const float r = sphere.radius;
    // A cube's corner is sqrt(3), about 1.7321, radii from its centre, so this drops only cubes
    // wholly behind the camera, with an inverted rectangle that covers nothing. It must come
    // before the depth test below, which would give them the whole picture.
    if (dot(c, f) + 1.733f * r <= 0.0f) return {1.0f, 1.0f, -1.0f, -1.0f};
    const float ty = std::tan(view.fov_y / 2.0f);
    const float tx = ty * aspect;
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    for (int k = 0; k < 8; ++k) {
        const Vec3 p{c[0] + ((k & 1) ? r : -r), c[1] + ((k & 2) ? r : -r), c[2] + ((k & 4) ? r : -r)};
        const float depth = dot(p, f);
        // A corner beside or behind the camera can't be projected, so the glow gets the whole
        // picture.
        if (depth <= 0.001f) return {-1.0f, -1.0f, width + 1.0f, height + 1.0f};
        const float x = (dot(p, right) / (depth * tx) + 1.0f) / 2.0f * width;
        const float y = (1.0f - dot(p, up) / (depth * ty)) / 2.0f * height;
        if (k == 0) {
            min_x = max_x = x;
            min_y = max_y = y;
        } else {
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    return {min_x - 1.0f, min_y - 1.0f, max_x + 1.0f, max_y + 1.0f};
}

std::vector<std::uint8_t> pack_frame(const UniformInputs& in, const RenderOptions& o,
                                     const RenderPreset& preset) {
    Packer p(kFrameBlockSize);
    const float aspect = aspect_of(in);
    const LightState& l = in.light;
    const DVec3& eye = in.view.eye;

    p.matrix(Projection::matrix(in.view, aspect));
    for (std::size_t c = 0; c < 3; ++c) {
        // A slot without a cascade is still written, so later fields keep their offsets.
        p.matrix(c < preset.cascade_count && c < in.cascades.size() ? in.cascades[c] : kIdentity);
    }
    p.row(l.direction, l.shadow_strength);
    p.row(l.sun_colour, l.ambient);
    p.row(l.shade_colour, preset.grass_distance);
    p.row(l.fog_colour, preset.far_distance);
    const Wind w = wind_of(o);
    p.row(w.x, w.z, o.animation_seconds, wind_gust(o.animation_seconds));
    p.row(season_row(o.season));
    const CascadeSplits splits = cascade_splits(preset);
    p.row(splits.far[0], splits.far[1], splits.far[2], static_cast<double>(splits.count));
    p.row(narrow(view_basis(in.view.yaw, in.view.pitch).forward), preset.foliage_distance);
    p.row(in.light_grid_origin[0], in.light_grid_origin[1], 32.0, 16.0);
    // -1 marks the loom as off, which moonlight of 0 could not.
    p.row(in.grass_tint, in.window_border, l.loom_sunlight, o.loom ? l.moonlight : -1.0f);
    p.row(in.window);
    p.row(in.internal_width, in.internal_height, aspect, 1.0 / 540.0);
    p.row(clouds_row(in, o));

    const ZoomView z = zoom_view(in, o);
    p.row(z.globe);
    for (const Vec4& axis : z.axes) p.row(axis);
    // A band set in the options wins. Otherwise it falls from 1 to 0 as loom_sunlight rises from
    // 0.05 to 0.35, with 0.5 at 0.2. It is packed with the zoom off too.
    const double band =
        o.light_band ? double{*o.light_band}
                     : 1.0 - smoothstep(std::clamp((l.loom_sunlight - 0.05) / 0.3, 0.0, 1.0));
    p.row(z.sun, std::clamp(band, 0.0, 1.0));
    p.row(1.0, 0.92158204, 0.71569365, o.outline_style == 1 ? 0.08 : 0.0);
    p.row(1.0, 0.45641106, 0.14126331, o.no_light ? 1.0 : 0.0);
    p.row(eye[0], eye[1], eye[2], std::clamp(o.snow_depth, 0.0f, 1.0f));
    for (std::size_t i = 0; i < kTileSlots; ++i) {
        p.row(i < in.tiles.size() ? in.tiles[i] : Vec4{});
    }
    return p.done(kFrameBlockSize);
}

std::vector<std::uint8_t> pack_post(const UniformInputs& in, const RenderOptions& o,
                                    const RenderPreset& preset) {
    Packer p(kPostBlockSize);
    const float aspect = aspect_of(in);
    const LightState& l = in.light;
    const CameraView& view = in.view;
    const double cy = view.eye[1];
    const double orbit = orbit_factor(in, o);

    p.row(in.internal_width, in.internal_height, in.output_width, in.output_height);
    const float ty = std::tan(view.fov_y / 2.0f);
    const float tx = ty * aspect;
    double far = preset.far_distance;
    // The zoom reaches further with height: at 100, a preset distance of 3000 becomes 7000.
    if (o.planet_zoom) far = orbit >= 1.0 ? 1e12 : 40.0 * std::max(cy, 0.0) + preset.far_distance;
    p.row(tx, ty, view.near, far);
    p.row(l.fog_colour, 150.0);
    p.row(l.sky_colour, 300.0);

    const ViewBasis b = view_basis(view.yaw, view.pitch);
    const Orthographic* ortho = std::get_if<Orthographic>(&view.kind);
    Vec3 forward{};
    for (int i = 0; i < 3; ++i) {
        // The shift is folded into the ray through the picture's middle, so a shifted forward is
        // no longer of unit length.
        forward[i] = static_cast<float>(b.forward[i] - b.right[i] * view.shift[0] * tx -
                                        b.up[i] * view.shift[1] * ty);
    }
    p.row(forward, ortho ? ortho->scale : 0.0f);
    p.row(narrow(b.right), ortho ? ortho->near : 0.0f);
    p.row(narrow(b.up), ortho ? ortho->far : 0.0f);

    // Each branch writes a row and two floats; the two floats after the branches complete the
    // second row.
    if (in.sliders.shown) {
        p.row(in.sliders.values);
        p.f(1.0);
        p.f(std::min<std::uint32_t>(in.sliders.highlighted, 9));
    } else {
        p.row(0, 0, 0, 0);
        p.f(0.0);
        p.f(9.0);
    }
    p.f(std::max(static_cast<double>(in.output_height) / 1080.0, 0.5));
    p.f(o.no_light ? 3.0 : static_cast<double>(o.outline_style));

    const CelestialFrame sky = celestial_frame(o);
    const ZoomView z = zoom_view(in, o);
    // The zoom replaces the direction only and keeps the sky's fourth value.
    const Vec4 sun = o.planet_zoom ? Vec4{z.sun[0], z.sun[1], z.sun[2], sky.sun[3]} : sky.sun;
    p.row(sun);
    p.row(o.display ? o.display->sun : sun);
    for (std::size_t i = 0; i < 3; ++i) {
        // Display values come before the zoom's moons, and those before the sky's.
        p.row(o.display ? o.display->moons[i] : o.planet_zoom ? z.moons[i] : sky.moons[i]);
    }
    for (const Vec3& c : kMoonColours) p.row(c, 0.0);
    p.row(sky.stars);
    p.row(in.light_grid_origin[0], in.light_grid_origin[1], 32.0, 16.0);
    const std::size_t glows = std::min(in.glows.size(), kGlowRows);
    p.row(static_cast<double>(glows), l.loom_sunlight, o.loom ? l.moonlight : -1.0f, 0.0);
    const double fade = height_fade(cy);
    // Rain and snow fade with height, but the cover here doesn't; clouds_row carries the faded
    // one.
    p.row(o.rain * fade, o.snow * fade, wrap(o.animation_seconds, 3600.0), o.cloud_cover);
    const Wind w = wind_of(o);
    p.row(w.x, w.z, o.wind_strength, 0.0);
    p.row(clouds_row(in, o));
    p.row(in.water);
    p.row(in.water_deep);
    p.row(in.water_shallow);
    p.row(orbit, 0.0, 0.0, 0.0);
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& pair = in.readout.pairs[i];
        double row_z = 0.0;
        if (i == 0) row_z = in.readout.zoom_value;
        // The height in kilometres appears only beside a zoom value. Both are packed even when the
        // readout is hidden.
        if (i == 1 && in.readout.zoom_value != 0.0f) row_z = cy / 1000.0;
        p.row(in.readout.shown ? pair[0] : 0.0f, in.readout.shown ? pair[1] : 0.0f, row_z,
              in.readout.shown ? 1.0 : 0.0);
    }
    for (std::size_t i = 0; i < kGlowRows; ++i) p.row(i < glows ? in.glows[i] : Vec4{});
    const auto width = static_cast<float>(in.internal_width);
    const auto height = static_cast<float>(in.internal_height);
    for (std::size_t i = 0; i < kGlowRows; ++i) {
        // Rectangles follow the sphere list's own length, not the glow count.
        p.row(i < in.glow_spheres.size() ? glow_rect(in.glow_spheres[i], view, aspect, width, height)
                                         : Vec4{});
    }
    return p.done(kPostBlockSize);
}

std::array<std::uint8_t, kCascadeIndexBlockSize> cascade_index_block() {
    std::array<std::uint8_t, kCascadeIndexBlockSize> block{};
    for (std::uint32_t c = 0; c < 3; ++c) {
        // Lowest byte first; the other 252 bytes of a slot stay zero.
        for (int i = 0; i < 4; ++i) block[256 * c + i] = static_cast<std::uint8_t>(c >> (8 * i));
    }
    return block;
}

}  // namespace qm::world
