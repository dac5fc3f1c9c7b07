#pragma once

// The uniform blocks every world shader reads, packed byte for byte: the frame block
// (15,952 bytes), the post block (1,552 bytes) and the cascade index block (768 bytes). Both
// frame and post blocks are dense rows of vec4<f32> (mat4x4 as four columns), little-endian,
// appended in field order.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm_core/continent_place.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/world/light.hpp"
#include "qm_render/world/preset.hpp"
#include "qm_render/world/render_options.hpp"

namespace qm::world {

inline constexpr std::size_t kFrameBlockSize = 15'952;
inline constexpr std::size_t kPostBlockSize = 1'552;
inline constexpr std::size_t kCascadeIndexBlockSize = 768;
inline constexpr std::size_t kGlowRows = 32;

// A glow's sphere, camera-relative, for its box on screen.
struct GlowSphere {
    Vec3 centre{};
    float radius = 0.0f;
};

struct ViewerSliders {
    bool shown = false;
    std::array<float, 4> values{};  // time of day, season, wind strength, wind direction
    std::uint32_t highlighted = 9;  // 9 for none
};

struct Readout {
    bool shown = false;
    std::array<std::array<float, 2>, 6> pairs{};  // number and bar of each row
    float zoom_value = 0.0f;
};

// What the blocks are packed from beyond the options and the preset. Inputs that other
// parts of the frame fill (tile slots, the light grid, glows, the window, water, the grass
// tint and the window border code) stay zero until they do.
struct UniformInputs {
    CameraView view;
    LightState light;
    std::vector<Mat4> cascades;  // cascade c's light matrix; identity past the count
    std::uint32_t internal_width = 1;
    std::uint32_t internal_height = 1;
    std::uint32_t output_width = 1;
    std::uint32_t output_height = 1;
    std::optional<ContinentPlace> placement;  // the loaded continent's first planet place
    std::array<float, 2> light_grid_origin{};  // x, z relative to the camera
    float grass_tint = 0.0f;
    float window_border = 0.0f;
    Vec4 window{};
    std::vector<Vec4> tiles;  // tile slots in slot order, at most 960 used
    Vec4 water{};
    Vec4 water_deep{};
    Vec4 water_shallow{};
    ViewerSliders sliders;
    Readout readout;
    std::vector<Vec4> glows;  // nearest first
    std::vector<GlowSphere> glow_spheres;
};

std::vector<std::uint8_t> pack_frame(const UniformInputs& in, const RenderOptions& options,
                                     const RenderPreset& preset);
std::vector<std::uint8_t> pack_post(const UniformInputs& in, const RenderOptions& options,
                                    const RenderPreset& preset);
// Three 256-byte slots; slot c starts with the u32 c.
std::array<std::uint8_t, kCascadeIndexBlockSize> cascade_index_block();

// The planet zoom's view from the camera's place: the frame's globe rows and the local sun
// and moons of the post block; zero when the zoom is off.
struct ZoomView {
    Vec4 globe{};
    std::array<Vec4, 3> axes{};  // east, up, north rows
    Vec3 sun{};
    std::array<Vec4, 3> moons{};
    double latitude = 0.0;  // degrees
    double longitude = 0.0;
};
ZoomView zoom_view(const UniformInputs& in, const RenderOptions& options);

// The gust factor of the wind at animation time t.
float wind_gust(float t);

// Where the box of a glow sphere lies on the internal picture.
Vec4 glow_rect(const GlowSphere& sphere, const CameraView& view, float aspect, float width,
               float height);

}  // namespace qm::world
