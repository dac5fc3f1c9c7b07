/*
 * Builds five 3-D bodies and works out the uniform blocks that place and light them in a live-sky
 * frame. create_universe_globe checks its inputs, makes the pipeline and each body's mesh, buffer
 * and bind group, and stores the finished set in globe_. update_globe_frames refills those buffers
 * from globe::frames and does nothing until a set exists. Without a planet view the bodies are
 * discs placed by the cosmos layout; with one, the planet goes through the camera projection and
 * the others are projected to discs. Meshes, buffers and blocks share one body order, so an index
 * means the same body throughout.
 */
#include "qm_render/front/universe_globe.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm_core/calendar.hpp"
#include "qm_core/sky.hpp"
#include "qm_core/sky_state.hpp"
#include "qm_render/front/cosmos.hpp"
#include "qm_render/front/front_renderer.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/celestial.hpp"
#include "qm_render/zoom/globe.hpp"

namespace qm::front {
namespace globe {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
// Latitude and longitude in degrees, then the observer distance, for a frame that carries no
// location.
constexpr std::array<double, 3> kDefaultLocation{45.0, 0.0, 100000.0};
// Equal to the tangent of 30 degrees. A moon drawn half a viewport height from the planet
// therefore gets a ray 30 degrees off the axis.
constexpr float kMoonRay = 0.57735026f;
// Centre given to a body that is not in front of the camera. With a radius of 1 it lies far
// outside the viewport, so its block stays valid and draws nothing.
constexpr float kOffScreen = -10000.0f;

// Kept apart from the front shader: it is a 3-D pipeline of its own, drawn in the front pass.
constexpr std::string_view kGlobeGlsl = R"(#version 450

layout(set = 0, binding = 0) uniform Frame {
    mat4 view_proj;
    vec4 globe;          // radius, height offset, sink, lighting mode
    vec4 globe_axes[3];  // mesh frame to camera frame, rows
    vec4 globe_sun;
    vec4 globe_low;
    vec4 globe_day;
    vec4 season;         // quarter, next quarter, blend, winter
    vec4 field;          // the sky field, logical units
    vec4 pixels;         // device pixels per logical unit, opacity
} frame;

vec3 frost_tint(vec3 colour, float winter, float exposure) {
    vec3 cold = colour * vec3(0.86, 0.98, 1.08);
    return mix(colour, mix(cold, vec3(0.58, 0.70, 0.79), 0.12 * exposure), winter);
}

vec3 overview_frost(vec3 colour) {
    bool land = colour.g >= 0.9 * colour.b && colour.r >= 0.65 * colour.b;
    return frost_tint(colour, land ? frame.season.w : 0.0, 0.55);
}

#ifdef QM_ENTRY_vs_globe
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 red;
layout(location = 2) in vec4 green;
layout(location = 3) in vec4 blue;

layout(location = 0) out vec3 v_normal;
layout(location = 1) out vec3 v_rel;
layout(location = 2) flat out vec3 v_colour;

void vs_globe() {
    vec3 n = vec3(dot(frame.globe_axes[0].xyz, position), dot(frame.globe_axes[1].xyz, position),
                  dot(frame.globe_axes[2].xyz, position));
    vec3 rel = (n - vec3(0.0, 1.0, 0.0)) * frame.globe.x - n * frame.globe.z - vec3(0.0, frame.globe.y, 0.0);
    gl_Position = frame.view_proj * vec4(rel, 1.0);
    v_normal = n;
    v_rel = rel;
    uint i = min(uint(frame.season.x), 3u);
    uint j = min(uint(frame.season.y), 3u);
    vec3 now = vec3(red[i], green[i], blue[i]);
    vec3 next = vec3(red[j], green[j], blue[j]);
    v_colour = overview_frost(pow(mix(now, next, frame.season.z), vec3(2.2)));
}
#endif

#ifdef QM_ENTRY_fs_globe
layout(location = 0) in vec3 v_normal;
layout(location = 1) in vec3 v_rel;
layout(location = 2) flat in vec3 v_colour;

layout(location = 0) out vec4 out_colour;

vec3 globe_light(vec3 colour, float d) {
    float elevation = degrees(asin(clamp(d, -1.0, 1.0)));
    vec3 sun = mix(frame.globe_low.rgb, frame.globe_day.rgb, clamp(elevation / 15.0, 0.0, 1.0));
    if (d >= 0.5) return colour * sun;
    if (d >= 0.0) return colour * sun * 0.78;
    if (d > -0.1) return mix(colour * 0.25, vec3(0.32, 0.17, 0.2), 0.35);
    return colour * 0.1 + vec3(0.035, 0.045, 0.085);
}

vec3 cel(vec3 colour, vec3 n) {
    float d = dot(n, frame.globe_sun.xyz);
    if (frame.globe.w > 1.5) return d > 0.0 ? colour : colour * 0.12;
    if (frame.globe.w > 0.5) return colour;
    return globe_light(colour, d);
}

// Inside the field with its corners rounded to 8 field units; the edge itself counts.
bool globe_visible(vec2 position) {
    vec2 p = position / frame.pixels.xy;
    vec2 q = abs(p - frame.field.xy - frame.field.zw * 0.5) - frame.field.zw * 0.5 + vec2(8.0);
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) <= 8.0;
}

void fs_globe() {
    if (!globe_visible(gl_FragCoord.xy)) discard;
    vec3 n = normalize(v_normal);
    vec3 near = cel(v_colour, n);
    float d = dot(n, frame.globe_sun.xyz);
    vec3 far = globe_light(v_colour, d);
    // The night side is never lighter than the ground's own night look.
    if (d < 0.0) far = min(far, near);
    float away = acos(clamp(n.y, -1.0, 1.0)) * frame.globe.x;
    out_colour = vec4(mix(near, far, smoothstep(12000.0, 20000.0, away)), frame.pixels.z);
}
#endif
)";

DVec3 sub(const DVec3& a, const DVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
DVec3 scale(const DVec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double dot(const DVec3& a, const DVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
DVec3 cross(const DVec3& a, const DVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const DVec3& a) { return std::sqrt(dot(a, a)); }

// The fourth value is padding: the shader's block holds these as vec4, and C++ must match that
// layout.
std::array<float, 4> row(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 0.0f};
}

// East, up and north of a place, in the planet-fixed frame of the meshes.
std::array<std::array<float, 4>, 3> body_axes(double latitude_deg, double longitude_deg) {
    const double phi = latitude_deg * kDeg, lambda = longitude_deg * kDeg;
    // At latitude 0, longitude 90 this gives east (-1, 0, 0), up (0, 1, 0) and north (0, 0, 1).
    // The shader takes the dot product of a mesh position with each row, so the row order fixes x
    // as east, y as up and z as north.
    return {row(-std::sin(lambda), std::cos(lambda), 0.0),
            row(std::cos(lambda) * std::cos(phi), std::sin(lambda) * std::cos(phi), std::sin(phi)),
            row(-std::sin(phi) * std::cos(lambda), -std::sin(phi) * std::sin(lambda), std::cos(phi))};
}

// Brings a longitude into -180 up to but not including 180: 190 becomes -170, -190 becomes 170,
// and 180 itself becomes -180.
double wrap_longitude(double longitude) {
    double w = std::fmod(longitude + 180.0, 360.0);
    // fmod keeps the sign of its first operand, so a longitude below -180 leaves a negative
    // remainder that needs one more turn.
    if (w < 0.0) w += 360.0;
    return w - 180.0;
}

// A body's place on the screen in logical units, with y growing downward, as disc_matrix takes it.
struct Disc {
    Point centre{};
    float radius = 1.0f;
};

world::RenderOptions options_of(const SkyState& sky) {
    world::RenderOptions options;
    options.fixed_time = sky.fixed_time;
    options.sky.orbits = sky.orbits;
    // The observer distance serves as the planet radius here, and frames passes the same value to
    // the sun and moon positions, so both calculations see the same observer.
    options.sky.planet_radius_m = sky.observer_distance;
    options.hour = sky.hour;
    options.season = sky.season;
    options.latitude = sky.latitude;
    options.longitude = sky.longitude;
    options.year = sky.year;
    return options;
}

// Expects a whole quarter from 0 to 3. The next one wraps, so quarter 3 blends towards quarter 0.
// The shader uses both as indices into the per-quarter colours.
std::array<float, 4> season_values(float quarter, float blend, float winter) {
    const float next = static_cast<float>((static_cast<int>(quarter) + 1) % 4);
    return {quarter, next, blend, winter};
}

}  // namespace

Result<void> check_inputs(const overview::Planet& planet, const overview::ContinentOverview& continent) {
    QM_TRY_VOID(overview::validate_planet(planet));
    // Widened before subtracting, so that extreme tile coordinates cannot overflow.
    const std::int64_t dx = std::int64_t{continent.last_x} - continent.first_x;
    const std::int64_t dy = std::int64_t{continent.last_z} - continent.first_z;
    const auto in_range = [](std::int64_t d) { return d >= 0 && d <= overview::kMaxTileSpan; };
    // Must come before the vertex count: with both spans known to be small and not negative, the
    // product below can neither wrap nor turn into a huge unsigned number.
    if (!in_range(dx) || !in_range(dy)) return std::unexpected(overview::kInvalidTileRange);
    // A span of d covers d + 1 tiles with 8 steps each and one closing vertex, which is 8d + 9 per
    // side. A single tile has span 0 and needs 9 * 9 = 81 values in each layer.
    const auto n = static_cast<std::uint64_t>((8 * dy + 9) * (8 * dx + 9));
    const bool sizes = continent.ground.size() == n && continent.water.size() == n && continent.colours.size() == n;
    const bool ground = std::all_of(continent.ground.begin(), continent.ground.end(),
                                    [](float v) { return std::isfinite(v); });
    // NaN and positive infinity are refused, while negative infinity passes as the mark for no
    // water.
    const bool water = std::none_of(continent.water.begin(), continent.water.end(),
                                    [](float v) { return std::isnan(v) || (std::isinf(v) && v > 0.0f); });
    if (!sizes || !ground || !water) return std::unexpected(overview::kInvalidContinentOverview);
    return {};
}

std::vector<scene::MeshData> body_meshes(const overview::Planet& planet,
                                         const overview::ContinentOverview& continent) {
    std::vector<scene::MeshData> meshes;
    for (std::size_t body = 0; body < kUniverseBodies; ++body) {
        // Only the planet's mesh is made from the loaded data; the continent overview goes into no
        // other body.
        if (body == 1) {
            meshes.push_back(gpu::globe_mesh_data(zoom::universe_body_mesh(planet, continent)));
            continue;
        }
        overview::Planet sphere = zoom::placeholder_overview(planet.radius);
        // Every entry of a cell gets the same colour, so blending from one quarter to the next
        // leaves the sun and moons unchanged. The sphere is a fresh copy each time round, so no
        // colour carries over to the next body.
        for (formats::CellColours& c : sphere.colours) c.colours.fill(kBodyColours[body]);
        meshes.push_back(gpu::globe_mesh_data(zoom::globe_mesh(sphere, false)));
    }
    return meshes;
}

// Both stages come from one source, where each entry point sits behind a QM_ENTRY_ guard ending in
// its name. Renaming an entry point means changing the guard, this list and the pipeline
// descriptor together.
gpu::ShaderModuleDescriptor shader() {
    return {std::string(kGlobeShaderLabel),
            std::string(kGlobeGlsl),
            {{"vs_globe", gpu::ShaderStage::vertex}, {"fs_globe", gpu::ShaderStage::fragment}}};
}

Mat4 disc_matrix(float x, float y, float r, std::array<float, 2> viewport) {
    const float w = viewport[0], h = viewport[1];
    // North runs up the screen: with the body's up axis toward the viewer that keeps the
    // sphere unmirrored, so its clockwise faces are the near ones and the moons' light
    // (whose north is the screen's up) falls on the side facing the sun.
    return {2.0f * r / w, 0.0f, 0.0f, 0.0f,  //
            0.0f, 0.0f, -0.4f, 0.0f,         //
            0.0f, 2.0f * r / h, 0.0f, 0.0f,  //
            2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, 0.5f, 1.0f};
}

// Expresses the sun in the moon's own disc frame, whose up axis points back along the ray at the
// viewer. With d = (0, 0, -1), a = (1, 0, 0) and the sun at s = (0, 1, 0) the result is (0, 1, 0),
// light from the viewer's side, so the whole near half is lit.
std::array<float, 4> moon_light(const DVec3& d, const DVec3& a, const DVec3& s) {
    // Removes the part of a that lies along the ray, leaving the disc's east axis at right angles
    // to it.
    DVec3 e = sub(a, scale(d, dot(d, a)));
    const double el = length(e);
    // When a runs along the ray nothing is left to normalize, so a fixed axis stands in and the
    // division by zero is avoided.
    e = el > 0.0 ? scale(e, 1.0 / el) : DVec3{0.0, 0.0, 1.0};
    DVec3 c = cross(e, d);
    const double cl = length(c);
    c = cl > 0.0 ? scale(c, 1.0 / cl) : DVec3{0.0, 0.0, 0.0};
    // s arrives as east, up, north; the last two are swapped to put the sun in the axis order used
    // for d and a here.
    const DVec3 sp{s[0], s[2], s[1]};
    return row(dot(e, sp), -dot(d, sp), -dot(c, sp));
}

std::array<GlobeFrame, kUniverseBodies> frames(const FrontFrame& frame, const DrawState& state,
                                               const GlobePlace& place,
                                               std::array<std::uint32_t, 2> surface,
                                               double wall_clock) {
    const CosmosLayout layout = cosmos::layout(frame, state);
    const double t = frame.clock.value_or(wall_clock);
    const std::array<double, 3> location = frame.location.value_or(kDefaultLocation);
    // Used by the layout path below; the planet view works out its own positions from the sky
    // state and the eye's place.
    const SkyPositions here = sky::sun_and_moons(frame.sky, t, {location[0], location[1], location[2]});
    const double ls = calendar::solar_longitude(t);
    const float w = frame.viewport[0], h = frame.viewport[1];

    std::array<Disc, kUniverseBodies> discs{};
    // The sun keeps a radius of at least 14: a layout size of 200 would give 8.2 and is raised,
    // while 400 gives 16.4 and stands.
    discs[0] = {layout.sun, std::max(0.041f * layout.size, 14.0f)};
    discs[1] = {layout.planet, layout.planet_radius};
    for (std::size_t i = 0; i < 3; ++i) discs[2 + i] = {layout.moons[i], layout.moon_radii[i]};

    std::array<GlobeFrame, kUniverseBodies> out{};
    const Rect field = live_sky_field(frame);
    for (std::size_t i = 0; i < kUniverseBodies; ++i) {
        GlobeFrame& f = out[i];
        f.globe_low = kGlobeLow;
        f.globe_day = kGlobeDay;
        f.field = field;
        // The shader divides the fragment position by this ratio to compare it with the field in
        // logical units. A surface 512 pixels wide over a viewport of 256 gives 2.
        f.pixels = {static_cast<float>(surface[0]) / w, static_cast<float>(surface[1]) / h, frame.backdrop_alpha,
                    0.0f};
    }
    const auto mode_of = [](std::size_t body) { return body == 0 ? kUnlit : body == 1 ? kLitBySun : kDayAndNight; };
    const auto make_disc = [&](GlobeFrame& f, const Disc& disc, std::size_t body) {
        // A radius of 1 with a height offset of -1 cancels the shift in the vertex shader: (n -
        // up) * 1 + up = n, the plain unit sphere that disc_matrix expects. The small radius also
        // keeps the distance measure in the fragment shader far below 12000, so discs show just
        // the near shading.
        f.view_proj = disc_matrix(disc.centre[0], disc.centre[1], disc.radius, frame.viewport);
        f.globe = {1.0f, -1.0f, 0.0f, mode_of(body)};
    };

    if (!frame.planet_view) {
        const DVec3 s{here.sun_east, here.sun_up, here.sun_north};
        const auto axes = body_axes(place.place.latitude, place.place.longitude);
        // The solar longitude in degrees becomes a position in quarters: 225 gives 2.5, which is
        // quarter 2 with a blend of 0.5.
        const float q = static_cast<float>(ls) / 90.0f;
        const float quarter = std::floor(q);
        const float blend = q - std::trunc(q);
        for (std::size_t i = 0; i < kUniverseBodies; ++i) {
            GlobeFrame& f = out[i];
            f.globe_axes = axes;
            // Winter peaks at 1 when q is 3 and falls to 0 one quarter to either side, so 2.5
            // gives 0.5. Frost is for the planet alone.
            f.season = season_values(quarter, blend, i == 1 ? std::max(1.0f - std::fabs(q - 3.0f), 0.0f) : 0.0f);
            if (i < 2) {
                f.globe_sun = row(s[0], s[1], s[2]);
            } else {
                // Turns the moon's offset from the planet on the screen into a viewing ray,
                // counted in half viewport heights on both axes so that the aspect ratio does not
                // distort it.
                const double vx = 2.0 * (discs[i].centre[0] - discs[1].centre[0]) / h * kMoonRay;
                const double vy = 2.0 * (discs[i].centre[1] - discs[1].centre[1]) / h * kMoonRay;
                const DVec3 raw{vx, vy, -1.0};
                f.globe_sun = moon_light(scale(raw, 1.0 / length(raw)), {1.0, 0.0, 0.0}, s);
            }
            make_disc(f, discs[i], i);
        }
        return out;
    }

    const CameraView& view = *frame.planet_view;
    const double x = view.eye[0], height = view.eye[1], z = view.eye[2];
    const double rho = place.place.heading * kDeg;
    const double per_degree = place.radius * std::numbers::pi / 180.0;
    // The eye's x and z are metres in a frame turned by the place's heading; rotating them back
    // gives north and east. At heading 0 north follows z and east follows x. With a radius of
    // 100000 m one degree is about 1745 m.
    const double north = (std::sin(rho) * x + std::cos(rho) * z) / per_degree;
    const double east =
        (std::cos(rho) * x - std::sin(rho) * z) / (std::max(std::cos(place.place.latitude * kDeg), 0.01) * per_degree);
    // A long way north or south stops just short of the pole instead of passing it.
    const double latitude = std::clamp(place.place.latitude + north, -89.9, 89.9);
    const double longitude = wrap_longitude(east + place.place.longitude);
    const auto axes = body_axes(latitude, longitude);

    const SkyState sky = frame.sky_view.value_or(SkyState{});
    const world::RenderOptions options = options_of(sky);
    const double when = world::time_of_day_seconds(options);
    const SkyPositions seen = sky::sun_and_moons(sky.orbits, when, {latitude, longitude, sky.observer_distance});
    const DVec3 s{seen.sun_east, seen.sun_up, seen.sun_north};
    Vec4 sun = world::celestial_frame(options).sun;
    std::array<Vec4, 3> moons = zoom::moon_vectors(seen, height);
    // Vectors supplied with the sky state replace the computed ones for placing the discs and
    // aiming the moon rays. The sun direction s, which lights the bodies, still comes from the
    // positions above.
    if (sky.bodies) {
        sun = sky.bodies->sun;
        moons = sky.bodies->moons;
    }

    const double yaw = view.yaw, pitch = view.pitch;
    // Camera axes in the east, up, north frame. At yaw 0 and pitch 0 forward is east (1, 0, 0) and
    // right is (0, 0, -1), which is south.
    const DVec3 forward{std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)};
    const DVec3 right{std::sin(yaw), 0.0, -std::cos(yaw)};
    const DVec3 up{-std::cos(yaw) * std::sin(pitch), std::cos(pitch), -std::sin(yaw) * std::sin(pitch)};
    const double tan_half = std::tan(double{view.fov_y} / 2.0);
    const double aspect = double{w} / double{h};
    const auto project = [&](const Vec4& body) {
        const DVec3 dir{body[0], body[1], body[2]};
        const double f = dot(dir, forward);
        // Written as a negated test so that NaN is caught too. Without it a body behind the camera
        // would be mirrored into view, and one beside it would divide by nearly zero.
        if (!(f > 0.001)) return Disc{{kOffScreen, kOffScreen}, 1.0f};
        const double px = (dot(dir, right) / (f * tan_half * aspect) + 1.0 + view.shift[0]) * w / 2.0;
        const double py = (1.0 - dot(dir, up) / (f * tan_half) - view.shift[1]) * h / 2.0;
        // The fourth component is the angular radius. With a 90 degree field of view and a height
        // of 1000, a radius of 0.01 comes to about 5 logical units.
        const double radius = std::tan(double{body[3]}) * h / (2.0 * tan_half);
        return Disc{{static_cast<float>(px), static_cast<float>(py)}, static_cast<float>(radius)};
    };
    discs[0] = project(sun);
    for (std::size_t i = 0; i < 3; ++i) discs[2 + i] = project(moons[i]);

    // The floored remainder brings negative seasons into range as well: -0.5 becomes 3.5, quarter
    // 3 with a blend of 0.5.
    const double p = calendar::internal::floor_mod(double{sky.season}, 4.0);
    const float quarter = static_cast<float>(std::floor(p));
    const float blend = static_cast<float>(p - std::floor(p));
    // The same triangle as in the layout path: it rises through quarter 2, reaches 1 at the start
    // of quarter 3 and falls through that quarter.
    const float winter = quarter == 2.0f ? blend : quarter == 3.0f ? 1.0f - blend : 0.0f;
    for (std::size_t i = 0; i < kUniverseBodies; ++i) {
        GlobeFrame& f = out[i];
        f.globe_axes = axes;
        f.season = season_values(quarter, blend, i == 1 ? winter : 0.0f);
        if (i < 2) {
            f.globe_sun = row(s[0], s[1], s[2]);
        } else {
            const Vec4& m = moons[i - 2];
            // The camera's right axis is the reference, so the moon's lit side is worked out
            // relative to the screen and follows a turn of the view.
            f.globe_sun = moon_light({m[0], m[1], m[2]}, right, s);
        }
        if (i == 1) {
            f.view_proj = Projection::matrix(view, w / h);
            // The third value is the sink: the shader lowers the surface by it along the normal.
            // It is 30 at ground level and 70 at a height of 10000; a negative height counts as 0,
            // so it does not drop below 30.
            f.globe = {static_cast<float>(place.radius), static_cast<float>(height),
                       static_cast<float>(30.0 + 0.004 * std::max(height, 0.0)), kLitBySun};
        } else {
            make_disc(f, discs[i], i);
        }
    }
    return out;
}

}  // namespace globe

// Builds everything in locals and assigns globe_ as the last step, so any refusal returns its
// message and leaves an earlier globe in use.
std::expected<void, std::string> FrontRenderer::create_universe_globe(const overview::Planet& planet,
                                                                     const overview::ContinentOverview& continent) {
    if (auto checked = globe::check_inputs(planet, continent); !checked)
        return std::unexpected(std::string(checked.error()));

    QM_TRY_BIND(gpu::ShaderModule module, device_.create_shader_module(globe::shader()));
    const gpu::BindGroupLayout group_layout = device_.create_bind_group_layout(
        {std::string(kBodyFrameLabel),
         {{0, gpu::ShaderStage::vertex | gpu::ShaderStage::fragment, gpu::BufferBindingLayout{}}}});
    // Offsets follow the bytes of zoom::OverviewVertex: a 12-byte position, then three 4-byte
    // colours. Each colour attribute holds one channel for the four quarters, which is why the
    // shader indexes red, green and blue by quarter.
    gpu::VertexBufferLayout vertices{.array_stride = sizeof(zoom::OverviewVertex),
                                     .step_mode = gpu::VertexStepMode::vertex,
                                     .attributes = {{gpu::VertexFormat::float32x3, 0, 0},
                                                    {gpu::VertexFormat::unorm8x4, 12, 1},
                                                    {gpu::VertexFormat::unorm8x4, 16, 2},
                                                    {gpu::VertexFormat::unorm8x4, 20, 3}}};
    // No depth state is given here, so culling is what hides the far half of each sphere. The
    // clockwise front face has to agree with the orientation that disc_matrix produces.
    gpu::RenderPipelineDescriptor descriptor{
        .label = std::string(kGlobePipelineLabel),
        .layout = device_.create_pipeline_layout({std::string(kGlobePipelineLabel), {group_layout}}),
        .vertex = {module, "vs_globe", {vertices}},
        .primitive = {.topology = gpu::PrimitiveTopology::triangle_list,
                      .front_face = gpu::FrontFace::cw,
                      .cull_mode = gpu::CullMode::back},
        .fragment = gpu::FragmentState{module,
                                       "fs_globe",
                                       {{config_.format, gpu::BlendState::alpha_blending(), gpu::ColorWrite::all}}}};
    QM_TRY_BIND(gpu::RenderPipeline pipeline, device_.create_render_pipeline(descriptor));

    // Whatever is made before a refusal is dropped with these locals.
    UniverseGlobe made{.pipeline = pipeline};
    for (const scene::MeshData& mesh : globe::body_meshes(planet, continent)) {
        QM_TRY_BIND(std::optional<gpu::GpuMesh> uploaded, gpu::upload_mesh(device_, kBodyMeshLabel, mesh));
        // A mesh with nothing to upload yields an empty optional, which is refused so that each
        // body index has a mesh behind it.
        if (!uploaded) return std::unexpected(std::string(kEmptyUniverseMesh));
        QM_TRY_BIND(gpu::Buffer frame, device_.create_buffer({std::string(kBodyFrameLabel), kBodyFrameBytes,
                                                               gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst}));
        // The bind group must be made before the buffer is moved into the list below.
        made.bind_groups.push_back(device_.create_bind_group(
            {std::string(kBodyFrameLabel), pipeline.get_bind_group_layout(0), {{0, gpu::BufferBinding{frame}}}}));
        made.bodies.push_back(std::move(*uploaded));
        made.frames.push_back(std::move(frame));
    }
    // Matched by continent id, not by position in the list. This can refuse after all the uploads,
    // which is harmless since globe_ is still untouched.
    const auto place = std::find_if(planet.places.begin(), planet.places.end(),
                                    [&](const ContinentPlace& p) { return p.continent == continent.continent; });
    if (place == planet.places.end()) return std::unexpected(std::string(kNoPlanetPlacement));
    made.place = {planet.radius, *place};
    globe_ = std::move(made);
    return {};
}

void FrontRenderer::update_globe_frames(const FrontFrame& frame) {
    if (!globe_) return;
    const auto blocks = globe::frames(frame, draw_, globe_->place, {config_.width, config_.height},
                                      system_wall_clock());
    // Block i goes to buffer i. The write covers the 224 bytes of a GlobeFrame and leaves the rest
    // of the buffer as it was.
    for (std::size_t i = 0; i < kUniverseBodies; ++i)
        queue_.write_buffer(globe_->frames[i], 0, std::as_bytes(std::span(&blocks[i], 1)));
}

}  // namespace qm::front
