/*
 * Turns the plants and grass of one cell into instances, grouped by the mesh they use. For plants,
 * expired transitions are dropped first, then the listed plants and those still shrinking go
 * through one step that finds the mesh levels, the fade and the level of detail, and adds the
 * instance to the main view and to the shadow cascades it reaches. Grass is taken from the tile's
 * cache, filled on first use, and thinned by distance. Results are appended to the caller's groups
 * and counters, which are not cleared here.
 */
#include "qm_render/world/cell_plants.hpp"

#include <algorithm>
#include <cmath>

namespace qm::world {

namespace {

float distance_to(const std::array<float, 3>& camera, float x, float y, float z) {
    const float dx = x - camera[0];
    const float dy = y - camera[1];
    const float dz = z - camera[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Returns null for an unknown species, a stage out of range or absent, a variant out of range, or
// a variant without levels. A non-null result therefore promises at least one level, which
// plant_lod needs, and lets the caller look up the same species and stage unchecked.
const std::vector<foliage::FoliageLevel>* variant_levels(const scene::SpeciesMap& species,
                                                         const scene::PlantInstance& plant) {
    const auto found = species.find(plant.code);
    if (found == species.end() || plant.stage >= foliage::kStageCount) return nullptr;
    const auto& stage = found->second.stages[plant.stage];
    if (!stage || plant.variant >= stage->size()) return nullptr;
    const auto& levels = (*stage)[plant.variant];
    return levels.empty() ? nullptr : &levels;
}

std::uint32_t first_layer(const CellFrame& frame, std::uint16_t code) {
    if (!frame.first_layers) return 0;
    const auto found = frame.first_layers->find(code);
    return found == frame.first_layers->end() ? 0 : found->second;
}

}  // namespace

bool plant_drawable(const scene::SpeciesMap& species, const scene::PlantInstance& plant) {
    return variant_levels(species, plant) != nullptr;
}

// The first event whose instance equals the plant decides. With now = 10, a plant that vanished at
// 9.5 has f = 0.25 and draws at 0.75. The factor 0.5 is one over kGrowthSeconds, so the two have
// to change together.
float growth_fade(std::span<const gpu::PlantTransition> events, const scene::PlantInstance& plant, float now) {
    for (const gpu::PlantTransition& event : events) {
        if (!(event.instance == plant)) continue;
        const float f = std::clamp((now - event.time) * 0.5f, 0.0f, 1.0f);
        return event.kind == gpu::kVanished ? 1.0f - f : f;
    }
    return 1.0f;
}

// Limits are inclusive, and `levels` has to be at least 1 because the cap is levels - 1. With
// limits 20, 50 and 120, distance 100 gives level 2, but a variant with two levels stops at 1.
std::uint8_t plant_lod(float d, const std::array<float, 3>& distances, std::size_t levels) {
    std::uint8_t level = 3;
    if (d <= distances[0]) level = 0;
    else if (d <= distances[1]) level = 1;
    else if (d <= distances[2]) level = 2;
    return static_cast<std::uint8_t>(std::min<std::size_t>(level, levels - 1));
}

void cell_plants(const CellFrame& frame, gpu::TileGpu& tile, std::uint64_t tile_index, TileKey key,
                 std::uint8_t cell, bool visible, const std::array<float, 3>& camera, FrameGroups& groups,
                 PlantCounters& counters) {
    const scene::SpeciesMap& species = *frame.species;
    std::vector<gpu::PlantTransition>* events = nullptr;
    if (const auto found = tile.transitions.find(cell); found != tile.transitions.end()) {
        events = &found->second;
        // An event exactly two seconds old goes too: its fade has ended, at full size or at zero.
        // This has to run before the span below is taken, because erasing shifts the elements and
        // shortens the vector.
        std::erase_if(*events, [&](const gpu::PlantTransition& e) { return !(frame.now - e.time < kGrowthSeconds); });
    }
    const std::span<const gpu::PlantTransition> kept =
        events ? std::span<const gpu::PlantTransition>(*events) : std::span<const gpu::PlantTransition>();
    const std::vector<scene::PlantInstance>& list = tile.chunk_lists[cell];
    std::uint64_t added = 0;
    const auto place = [&](const scene::PlantInstance& plant) {
        const auto* levels = variant_levels(species, plant);
        if (!levels) return;
        const float f = growth_fade(kept, plant, frame.now);
        const float dp = distance_to(camera, plant.x, plant.y, plant.z);
        const std::uint8_t level = plant_lod(dp, frame.lod_distances, levels->size());
        // The low 16 bits of the seed become a fraction in 0..1: 0x18000 leaves 0x8000, which is
        // 0.5. The next value is 0 just for level 3 of a variant with exactly four levels; a
        // shorter variant keeps 1 on its last level.
        const Instance instance{{plant.x, plant.y, plant.z},
                                plant.turn,
                                plant.scale * f,
                                static_cast<std::uint32_t>(tile_index),
                                first_layer(frame, plant.code),
                                static_cast<float>(plant.seed & 0xFFFF) / 65536.0f,
                                levels->size() == 4 && level == 3 ? 0.0f : 1.0f,
                                1.0f};
        if (visible) {
            // The flag is part of the group key, so plants the window may cut and those it may not
            // end up in separate groups. A null set and an empty set are opposites: null flags
            // every plant, empty flags none.
            const bool windowed =
                !frame.cut_set ||
                frame.cut_set->contains({camera::CutClass::plant, key.x, key.z, plant.seed});
            groups.main[Plant{plant.code, plant.stage, plant.variant, level, windowed}].push_back(instance);
            ++counters.plant_instances;
            ++added;
        }
        const auto& stage = *species.at(plant.code).stages[plant.stage];
        const std::size_t first_levels = stage.empty() ? 0 : stage.front().size();
        for (std::size_t k = 0; k < frame.cascade_splits.size() && k < groups.cascades.size(); ++k) {
            // There is no lower limit, so a near plant enters each cascade whose split plus margin
            // lies beyond it. With splits 30 and 100, a plant at 40 m goes into both.
            if (!(dp < frame.cascade_splits[k] + kCascadeMargin)) continue;
            Plant shadow{plant.code, plant.stage, plant.variant, level, false};
            // Cascades after the first replace the variant by 0, which merges plants into fewer
            // groups, and use a level no finer than the cascade's index. The cap has to come from
            // variant 0, whose level count may differ from the plant's own.
            if (k >= 1) {
                shadow.variant = 0;
                const std::size_t most = first_levels == 0 ? 0 : first_levels - 1;
                shadow.lod = static_cast<std::uint8_t>(std::min(std::max<std::size_t>(k, level), most));
            }
            groups.cascades[k][shadow].push_back(instance);
        }
    };
    for (const scene::PlantInstance& plant : list) place(plant);
    // Only vanished plants are added from the events; placing an appeared one as well would draw
    // it twice when the list holds it.
    for (const gpu::PlantTransition& event : kept) {
        if (event.kind == gpu::kVanished) place(event.instance);
    }
    if (!visible) return;
    if (std::ranges::any_of(list, [&](const scene::PlantInstance& p) { return plant_drawable(species, p); })) {
        ++counters.drawable_cells;
        if (added == 0) ++counters.drawable_cells_without_draw;
    }
}

// A smooth step downwards: with L = 53 and d = 41.075, t is 0.5 and half the blades stay.
float grass_keep(float d, float grass_distance) {
    const float l = grass_distance;
    const float t = std::clamp((d - 0.55f * l) / (0.45f * l), 0.0f, 1.0f);
    return 1.0f - (3.0f - 2.0f * t) * t * t;
}

void cell_grass(const CellFrame& frame, const scene::SceneTile& scene_tile, gpu::TileGpu& tile,
                std::uint64_t tile_index, std::uint8_t cell, const std::array<float, 3>& camera,
                FrameGroups& groups, PlantCounters& counters) {
    auto& cache = tile.grass[cell];
    // The cache is not compared with the plant list again, so a later change of the list reaches
    // the grass only after the cache is emptied.
    if (!cache) cache = scene::grass_instances(scene_tile, cell, tile.chunk_lists[cell], kGrassBlades);
    const float l = frame.grass_distance;
    for (const scene::GrassBlade& blade : *cache) {
        const float dp = distance_to(camera, blade.x, blade.y, blade.z);
        // Each blade keeps its own threshold, so blades drop out in a fixed order as distance
        // grows. At L the keep value is 0 and even a threshold of 0 is dropped, hence >= and not
        // >.
        if (blade.thin >= grass_keep(dp, l)) continue;
        const std::uint8_t mesh = dp < l / 2.0f ? 0 : (frame.grass_meshes >= 2 ? 1 : 0);
        groups.main[Grass{mesh}].push_back(Instance{{blade.x, blade.y, blade.z},
                                                    blade.turn,
                                                    blade.scale,
                                                    static_cast<std::uint32_t>(tile_index),
                                                    0,
                                                    blade.thin,
                                                    blade.tilt,
                                                    blade.one});
        ++counters.grass_instances;
    }
}

}  // namespace qm::world
