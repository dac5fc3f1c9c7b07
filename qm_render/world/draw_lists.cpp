/*
 * Turns a continent, a camera and a frame's options into the lists that the passes draw from.
 * build_draw_lists fixes the frame's clock and season, has missing scene meshes built, then walks
 * the tiles: each gets a camera-relative origin and a coarse level, and the visible near ones are
 * walked cell by cell. Plants, grass and litter gather in groups for the main view and for each
 * shadow cascade, and the groups become instance bytes and draws only after the last tile. Records
 * in the continent change on the way, such as coarse choices, rebuilt overviews and kicked litter.
 */
#include "qm_render/world/draw_lists.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/calendar.hpp"
#include "qm_core/result.hpp"
#include "qm_render/scene/mesh_upload.hpp"
#include "qm_render/scene/overview_mesh.hpp"
#include "qm_render/scene/scene_meshes.hpp"
#include "qm_render/scene/tile_gpu_data.hpp"
#include "qm_render/world/loose_litter.hpp"

namespace qm::world {

namespace {

// The height range assumed for any tile's contents when a whole tile is tested against the view;
// what rises above or falls below it could be culled while in sight.
constexpr double kBandLow = -1000.0;
constexpr double kBandHigh = 4000.0;

}  // namespace

// Brings any season into 0 up to but not including 4, so -0.5 becomes 3.5 and 4.0 becomes 0.
double season_phase(double season) {
    double p = std::fmod(season, 4.0);
    if (p < 0.0) p += 4.0;
    // fmod of a tiny negative value plus 4 rounds to 4 itself.
    return p >= 4.0 ? 0.0 : p;
}

// Splits time into periods of 30 seconds and gives the season's phase at the start of each one
// from 605 seconds back until now. At 20 ticks a second and tick 30,000, a period is 600 ticks,
// the first is (30,000 - 12,100) / 600 = 29 and the last is 50, so there are 22 phases.
DrawClock draw_clock(std::optional<KickTick> kicks, std::optional<LitterClock> clock, float season) {
    DrawClock out;
    if (kicks) {
        // A rate of 0 would divide by zero below.
        out.rate = std::max(kicks->rate, 1u);
        out.tick = kicks->tick;
    }
    const std::uint64_t rate = out.rate;
    const std::uint64_t period = 30 * rate;
    const std::uint64_t tick = out.tick;
    const std::uint64_t back = 605 * rate;
    // The ticks are unsigned, so early in the count the subtraction would wrap to a huge number;
    // it starts at period 0 instead.
    out.first_period = (tick > back ? tick - back : 0) / period;
    out.last_period = tick / period;
    const auto phase = [&](std::uint64_t t) -> float {
        if (!clock) return season;
        const double seconds = static_cast<double>(clock->epoch) + static_cast<double>(t) / static_cast<double>(rate);
        // The longitude is in degrees, so 90 of them make one season and the year runs from 0 to
        // 4.
        return static_cast<float>(calendar::solar_longitude(seconds) / 90.0);
    };
    // Entry 0 belongs to first_period and not to period 0, so a reader has to subtract
    // first_period.
    for (std::uint64_t k = out.first_period; k <= out.last_period; ++k) out.period_phases.push_back(phase(k * period));
    // A phase of 3.6 rounds to 4, and the mask brings that back to season 0.
    out.season_index = static_cast<std::uint32_t>(std::round(season_phase(phase(tick)))) & 3u;
    return out;
}

// Each doubling of the distance is one level. With a lod_distance of 500, 600 gives level 0, 1,000
// gives 1, 2,000 gives 2, and from 4,000 on it stays at 3. At 500 or nearer there is no level and
// the full ground is drawn.
std::optional<std::uint8_t> tile_level(float distance, float lod_distance) {
    // The negated comparisons also turn away NaN, which would otherwise reach the cast.
    if (!(lod_distance > 0.0f) || !(distance > lod_distance)) return std::nullopt;
    return static_cast<std::uint8_t>(std::min(std::floor(std::log2(distance / lod_distance)), 3.0f));
}

// Tests the tile's box against the view. In the planet zoom the ground bends away with distance,
// so the box is first widened sideways and lowered; the test may keep a tile too many but should
// not lose a visible one.
bool tile_visible(const Frustum& frustum, const Vec4& origin, double camera_y, bool planet_zoom,
                  double planet_radius) {
    double x0 = origin[0], x1 = origin[0] + kTileSide;
    double z0 = origin[2], z1 = origin[2] + kTileSide;
    // The band is the tile distance's, moved by the camera's height like every position here.
    double y0 = kBandLow - camera_y, y1 = kBandHigh - camera_y;
    if (planet_zoom) {
        const double r = planet_radius;
        if (!(r > 0.0)) return true;
        double m = 0.0;
        for (const double x : {x0, x1})
            for (const double z : {z0, z1}) m = std::max(m, std::hypot(x, z));
        // Beyond a fiftieth of the radius the estimates below are not used, and the tile simply
        // counts as visible.
        if (m > r / 50.0) return true;
        // For a radius of 6,000,000 and a farthest corner at 3,000, the sides move out by about 3
        // and the floor below sinks by about 1.75, each including 1 to spare.
        const double e = (kBandHigh / r + (m / r) * (m / r) / 6.0) * m + 1.0;
        x0 -= e;
        x1 += e;
        z0 -= e;
        z1 += e;
        y0 -= m * m / (2.0 * r) * (kBandHigh / r + 1.0) + 1.0;
    }
    return frustum.intersects_box({static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(z0)},
                                  {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(z1)});
}

namespace {

// The distance to the nearest point of the box, and 0 inside it.
float box_distance(const DVec3& camera, double x0, double x1, double y0, double y1, double z0, double z1) {
    const auto excess = [](double v, double lo, double hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0); };
    const double dx = excess(camera[0], x0, x1);
    const double dy = excess(camera[1], y0, y1);
    const double dz = excess(camera[2], z0, z1);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

}  // namespace

// The lists in out are added to and not cleared here, so they have to come in empty. Scene meshes
// and kicked litter are made before the tile walk, which uses the continent's records.
void build_draw_lists(gpu::ContinentGpu& continent, const gpu::Device& device, const DVec3& camera,
                      const RenderOptions& options, const RenderPreset& preset, const Frustum& frustum,
                      std::span<const float> cascade_splits, DrawListsOut& out) {
    const auto& tiles = continent.scene.tiles;
    check(tiles.size() <= kTileSlots, "a continent holds at most 960 tiles");
    check(continent.tiles.size() == tiles.size(), "a continent has one record per scene tile");
    // The walk's kick clock when it gave one; until then tick 0 at 20 a second.
    const DrawClock clock = draw_clock(continent.kick_clock, continent.litter_clock, options.season);
    gpu::build_scene_meshes(continent, device, clock.season_index, camera, preset.far_distance + 512.0f,
                            out.scene_build);
    const float wind = continent.litter_clock ? continent.litter_clock->wind_strength : options.wind_strength;
    kicks::kicked_litter_instances(tiles, continent.litter_maps, continent.kick_list, clock.tick, clock.rate,
                                   continent.walker_ticks, wind, continent.kicked);

    const scene::SpeciesMap& species = continent.scene.species;
    const LeafLevelMap levels = leaf_levels(species, options.season);
    out.season_key = season_key(levels);
    const float l = preset.grass_distance;
    const float f = preset.foliage_distance;
    const float d_far = preset.far_distance;
    const float forest_cap = options.high_quality ? kForestReachHigh : kForestReachStandard;
    const float last_split = cascade_splits.empty() ? 0.0f : cascade_splits.back();
    const CellFrame cells{&species,
                          &continent.species_layers,
                          continent.cut_set ? &*continent.cut_set : nullptr,
                          options.animation_seconds,
                          {preset.lod0_distance, preset.lod1_distance, preset.lod2_distance},
                          l,
                          cascade_splits,
                          static_cast<std::uint32_t>(continent.grass_index_counts.size())};
    const FarFrame far_frame{&species, &continent.species_layers, &levels, out.season_key};
    const LitterFrame litter{&species,   clock.tick, clock.rate, wind, std::clamp(options.snow_depth, 0.0f, 1.0f),
                             l,          clock.period_phases};
    FrameGroups groups{{}, std::vector<InstanceGroups>(cascade_splits.size())};
    std::vector<LeafDrop> drops;

    std::optional<formats::CellColours> water;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const double ox = kTileSide * tiles[i].key.x;
        const double oz = kTileSide * tiles[i].key.z;
        // The subtraction is done in double and only the small difference becomes a float, which
        // keeps positions exact far from the world's origin.
        const Vec4 origin{static_cast<float>(ox - camera[0]), static_cast<float>(-camera[1]),
                          static_cast<float>(oz - camera[2]), 0.0f};
        out.tiles[i] = origin;
        gpu::TileGpu& record = continent.tiles[i];
        const float d = gpu::tile_distance(tiles[i].key, camera);
        const auto level = tile_level(d, preset.tile_lod_distance);
        record.coarse_choice = {level.has_value(), level.value_or(0)};
        const std::array<float, 3> local{static_cast<float>(camera[0] - ox), static_cast<float>(camera[1]),
                                         static_cast<float>(camera[2] - oz)};
        // Both litter calls stand before the visibility test, so litter is also gathered for tiles
        // out of view.
        if (d <= l) leaf_drops(litter, record, i, continent.crown_histories, drops);
        ground_litter(litter, continent, i, local, groups.main, out.plants);
        if (!tile_visible(frustum, origin, camera[1], options.planet_zoom, options.sky.planet_radius_m)) continue;
        const bool far = d > preset.far_distance && record.overview.has_value();
        // The flag is cleared only when the tile is drawn as an overview. A change on a near or
        // culled tile stays pending until then.
        if (far && record.cover_changed && tiles[i].overview) {
            record.cover_changed = false;
            if (!water) water = gpu::water_colour(continent.scene.planet);
            auto rebuilt = gpu::upload_mesh(
                device, "overview", scene::overview_mesh(*tiles[i].overview, *water, record.cover ? &*record.cover : nullptr));
            // 1,089 vertices: always within the device's limits.
            check(rebuilt.has_value() && rebuilt->has_value(), "an overview mesh uploads");
            record.overview = std::move(**rebuilt);
        }
        out.visible.push_back({i, far});
        if (far) continue;
        const float reach = record.live() ? std::min(f, forest_cap) : f;
        for (std::size_t c = 0; c < gpu::kCellBoxes; ++c) {
            const gpu::CellBox& box = record.cells[c];
            const float dc = box_distance(camera, ox + box.min_x, ox + box.max_x, box.min_y, box.max_y, oz + box.min_z,
                                          oz + box.max_z);
            if (dc > d_far) continue;
            const bool seen = frustum.intersects_box(
                {origin[0] + box.min_x, box.min_y - static_cast<float>(camera[1]), origin[2] + box.min_z},
                {origin[0] + box.max_x, box.max_y - static_cast<float>(camera[1]), origin[2] + box.max_z});
            const auto cell = static_cast<std::uint8_t>(c);
            // A cell in view takes one of two ways: past the reach it becomes far forest, within
            // it single plants, with grass added when closer still.
            if (seen && dc > reach) {
                far_forest_cell(far_frame, device, tiles[i], record, i, cell, out.far_picks, out.plants, out.far);
            } else if (seen) {
                cell_plants(cells, record, i, tiles[i].key, cell, true, local, groups, out.plants);
                if (dc < l && !continent.grass_index_counts.empty())
                    cell_grass(cells, tiles[i], record, i, cell, local, groups, out.plants);
            } else if (!(dc > reach) && !(dc > last_split + kShadowCellMargin)) {
                // A cell out of view can still throw shadows into it, so its plants are passed on
                // with false for not seen, up to a margin past the last cascade.
                cell_plants(cells, record, i, tiles[i].key, cell, false, local, groups, out.plants);
            }
        }
    }
    falling_leaves(litter, tiles, drops, camera, groups.main, out.plants);
    kicked_litter(litter, tiles, continent.kicked.instances, camera, groups.main, out.plants);

    const FoliageMeshes meshes{&species, continent.grass_index_counts};
    // The main view and all cascades append to the same instance bytes, so the order of these
    // calls decides where each draw's instances lie.
    foliage_instances(meshes, levels, out.instance_bytes, groups.main, out.main_draws);
    for (InstanceGroups& cascade : groups.cascades) {
        // A list is added even for a cascade without draws, so that the index in cascade_draws
        // stays the cascade's own.
        std::vector<FoliageDraw>& draws = out.cascade_draws.emplace_back();
        foliage_instances(meshes, levels, out.instance_bytes, cascade, draws);
    }
}

}  // namespace qm::world
