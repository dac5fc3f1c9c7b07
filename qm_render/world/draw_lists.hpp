#pragma once

// What of the loaded continent a frame draws, and in which form: the camera-relative origin
// of every tile (its slot), which tiles are seen, which of those are far and drawn by their
// coarse overview, and each tile's terrain level. The lists are rebuilt every frame; only a
// far tile's rebuilt overview mesh and the tiles' levels stay in the continent.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qm_render/camera/projection.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/scene/frame_stats.hpp"
#include "qm_render/world/cascades.hpp"
#include "qm_render/world/cell_plants.hpp"
#include "qm_render/world/far_forest.hpp"
#include "qm_render/world/foliage_draws.hpp"
#include "qm_render/world/preset.hpp"
#include "qm_render/world/render_options.hpp"

namespace qm::world {

using TileTable = std::array<Vec4, kTileSlots>;

struct TileDraw {
    std::uint64_t tile = 0;
    bool far = false;
    friend bool operator==(const TileDraw&, const TileDraw&) = default;
};

// The tick clock of litter and leaves: the kick state's tick and rate when it is valid, else
// tick 0 at 20 a second. A rate of 0 counts as 1.
using KickTick = gpu::KickClock;
using gpu::LitterClock;

struct DrawClock {
    std::uint32_t rate = 20;
    std::uint32_t tick = 0;
    std::uint64_t first_period = 0;  // litter periods of 30 x rate ticks, over the last 605 s
    std::uint64_t last_period = 0;
    std::vector<float> period_phases;  // the season phase (0 to 4) at each period's start
    std::uint32_t season_index = 0;    // 0 to 3, for the scene mesh build
};
DrawClock draw_clock(std::optional<KickTick> kicks, std::optional<LitterClock> clock, float season);

// The season phase 0 <= p < 4 of a value of any size or sign.
double season_phase(double season);

// The terrain's coarse level at that distance, none within `lod_distance` (or when it is 0).
std::optional<std::uint8_t> tile_level(float distance, float lod_distance);

// Whether a tile can be seen: its square from -1000 - cy to 4000 - cy camera-relative, grown
// for the planet's curvature with the zoom on (and never culled once its farthest corner is
// beyond 1/50 of the radius).
bool tile_visible(const Frustum& frustum, const Vec4& origin, double camera_y, bool planet_zoom,
                  double planet_radius);

struct DrawListsOut {
    TileTable tiles{};
    std::vector<TileDraw> visible;
    gpu::FrameStats scene_build;  // the tiles the scene mesh build made this frame
    // The frame's instance records: the main list's, then each cascade's.
    std::vector<std::byte> instance_bytes;
    std::vector<FoliageDraw> main_draws;
    std::vector<std::vector<FoliageDraw>> cascade_draws;  // plants only
    std::vector<FarForestDraw> far_picks;
    PlantCounters plants;
    FarCounters far;
    std::uint32_t season_key = 0;
};

// Foliage reach on a tile showing the world's forest, by quality.
inline constexpr float kForestReachHigh = 800.0f;
inline constexpr float kForestReachStandard = 400.0f;
// Cells outside the view still cast into the cascades this far past the last split.
inline constexpr float kShadowCellMargin = 20.0f;

// The frame's entry into the continent: the clock, the scene mesh build round the camera (to
// the far distance and a tile more) and the kicked litter, then the tile pass with each near
// tile's cells: plants, grass, far forest, litter and leaves, and finally the instance lists.
// Tiles past the 960 slots are a broken invariant of the loader.
void build_draw_lists(gpu::ContinentGpu& continent, const gpu::Device& device, const DVec3& camera,
                      const RenderOptions& options, const RenderPreset& preset, const Frustum& frustum,
                      std::span<const float> cascade_splits, DrawListsOut& out);

}  // namespace qm::world
