#pragma once

// The universe globe of the live sky: the planet and four plain spheres (the sun and three
// moons) drawn as lit 3-D bodies inside the sky field, between the backdrop's background and
// the rest of the backdrop. The renderer builds it once a planet and its first continent's
// overview are loaded and rewrites each body's uniform block on every live-sky frame.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qm_core/continent_place.hpp"
#include "qm_core/result.hpp"
#include "qm_formats/overview.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/front/draw.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/gpu/gpu.hpp"
#include "qm_render/scene/mesh_data.hpp"
#include "qm_render/scene/mesh_upload.hpp"

namespace qm::front {

inline constexpr std::string_view kEmptyUniverseMesh = "empty universe mesh";
inline constexpr std::string_view kNoPlanetPlacement = "overview has no planet placement";
inline constexpr std::string_view kGlobeShaderLabel = "Shared universe globe";
inline constexpr std::string_view kGlobePipelineLabel = "Front shared globe";
inline constexpr std::string_view kBodyMeshLabel = "Front universe body";
inline constexpr std::string_view kBodyFrameLabel = "Front body frame";

inline constexpr std::size_t kUniverseBodies = 5;  // the sun, the planet, three moons
inline constexpr std::uint64_t kBodyFrameBytes = 240;  // the shader reads the first 224

// Lighting modes of the shader's globe.w.
inline constexpr float kLitBySun = 0.0f;
inline constexpr float kUnlit = 1.0f;
inline constexpr float kDayAndNight = 2.0f;

// The globe shader's uniform block, 56 f32.
struct GlobeFrame {
    Mat4 view_proj{};
    std::array<float, 4> globe{};  // radius, height offset, sink, lighting mode
    std::array<std::array<float, 4>, 3> globe_axes{};  // east, up, north rows of the body frame
    std::array<float, 4> globe_sun{};
    std::array<float, 4> globe_low{};
    std::array<float, 4> globe_day{};
    std::array<float, 4> season{};  // quarter, next quarter, blend, winter weight
    std::array<float, 4> field{};   // the sky field, logical units
    std::array<float, 4> pixels{};  // device pixels per logical unit, opacity, 0
    friend bool operator==(const GlobeFrame&, const GlobeFrame&) = default;
};
static_assert(sizeof(GlobeFrame) == 224);

inline constexpr std::array<float, 4> kGlobeLow{1.0f, 0.45641106f, 0.14126331f, 0.0f};
inline constexpr std::array<float, 4> kGlobeDay{1.0f, 0.92158204f, 0.71569365f, 0.0f};

// The place the globe was made for: the planet's radius and the continent's place on it.
struct GlobePlace {
    double radius = 0.0;  // metres
    ContinentPlace place;
    friend bool operator==(const GlobePlace&, const GlobePlace&) = default;
};

struct UniverseGlobe {
    std::vector<gpu::GpuMesh> bodies;       // body order 0 to 4
    std::vector<gpu::Buffer> frames;        // one "Front body frame" uniform buffer each
    std::vector<gpu::BindGroup> bind_groups;
    gpu::RenderPipeline pipeline;
    GlobePlace place;
};

namespace globe {

// The body colours of the four plain spheres; the planet (body 1) keeps its own.
inline constexpr std::array<formats::Rgb, kUniverseBodies> kBodyColours{
    formats::Rgb{255, 252, 241}, formats::Rgb{0, 0, 0}, formats::Rgb{239, 241, 246},
    formats::Rgb{249, 223, 188}, formats::Rgb{206, 238, 236}};

// The planet and overview checks, in order: the planet's own, the tile range, then the three
// per-vertex layers (the water layer may hold negative infinity where there is no water).
Result<void> check_inputs(const overview::Planet& planet, const overview::ContinentOverview& continent);

// The five body meshes in the globe vertex format, body order.
std::vector<scene::MeshData> body_meshes(const overview::Planet& planet,
                                         const overview::ContinentOverview& continent);

// "Shared universe globe": entry points vs_globe and fs_globe, group 0 binding 0 the block.
gpu::ShaderModuleDescriptor shader();

// The five blocks of a live-sky frame. `frame` is the frame as drawn (its clock and location
// settled), `state` the renderer's drawing state the cosmos layout reads, `surface` the target
// size in device pixels. `wall_clock` stands in for a frame without a clock.
std::array<GlobeFrame, kUniverseBodies> frames(const FrontFrame& frame, const DrawState& state,
                                               const GlobePlace& place,
                                               std::array<std::uint32_t, 2> surface,
                                               double wall_clock);

// A disc body: a unit sphere of radius r logical pixels at (x, y), east to the right, north
// up the screen and the body's up axis toward the viewer.
Mat4 disc_matrix(float x, float y, float r, std::array<float, 2> viewport);

// The light of a moon seen along the unit ray d, with reference axis a, for the sun s in
// the (east, up, north) frame.
std::array<float, 4> moon_light(const DVec3& d, const DVec3& a, const DVec3& s);

}  // namespace globe
}  // namespace qm::front
