/*
 * Turns litter maps, crown histories and kicked items into instances grouped by species code and
 * mesh variant, and counts each one drawn as moving or at rest. Three functions append to the
 * shared groups and counters: one for ground litter, one for falling leaves and one for kicked
 * items. Leaves take two steps: `leaf_drops` lists the plants with the ticks they stood, and
 * `falling_leaves` reads that list and works out which leaves show at the frame's tick. No leaf is
 * stored between frames; its time, place and pose are recomputed from hashes of plant, tile and
 * period.
 */
#include "qm_render/world/loose_litter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "qm_render/litter/litter.hpp"
#include "qm_render/scene/reach.hpp"
#include "qm_render/scene/species_view.hpp"

namespace qm::world {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::uint64_t fold(std::uint64_t a) { return (a ^ (a >> 33)) * kMixB; }

const foliage::FoliageSet* find_species(const scene::SpeciesMap& species, std::uint16_t code) {
    const auto found = species.find(code);
    return found == species.end() ? nullptr : &found->second;
}

// A double outside the int32 range has no defined cast, so the value is clamped first; NaN would
// pass through the clamp and becomes 0 instead.
std::int32_t saturate(double v) {
    if (!(v == v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The point is relative to the tile's corner and the camera is in world metres. The sum is done in
// double so that tiles far from the world's origin keep their precision. Callers compare the
// result with L squared, which saves a root.
double squared_world_distance(const scene::SceneTile& tile, float x, float y, float z, const std::array<double, 3>& camera) {
    const double dx = kTileSide * tile.key.x + x - camera[0];
    const double dy = static_cast<double>(y) - camera[1];
    const double dz = kTileSide * tile.key.z + z - camera[2];
    return dx * dx + dy * dy + dz * dz;
}

void count(PlantCounters& counters, bool moving) {
    if (moving) ++counters.litter_moving;
    else ++counters.litter_at_rest;
}

}  // namespace

// The shift by 40 leaves the top 24 bits, so the largest result is 16777215 / 16777216, just below
// 1.
double unit_hash(std::uint64_t y) { return static_cast<double>(fold(y * kMixA) >> 40) / 16777216.0; }

// Cells are 2 m wide, so a distance of 25 m gives ceil(12.5) + 1 = 14 cells each way.
std::int32_t litter_reach(float grass_distance) {
    return static_cast<std::int32_t>(std::ceil(grass_distance / 2.0f)) + 1;
}

void ground_litter(const LitterFrame& frame, const gpu::ContinentGpu& continent, std::uint64_t slot,
                   const std::array<float, 3>& camera, InstanceGroups& groups, PlantCounters& counters) {
    // A tile without a litter map draws nothing. The scene's tiles are indexed by the same slot,
    // so they must be at least as many as the maps.
    if (slot >= continent.litter_maps.size()) return;
    const scene::SceneTile& tile = continent.scene.tiles[slot];
    const float l = frame.grass_distance;
    const std::int32_t cx = saturate(std::floor(0.5 * camera[0]));
    const std::int32_t cz = saturate(std::floor(0.5 * camera[2]));
    // Held in 64 bits so that cx - r and cx + r can't overflow when the camera's cell was
    // saturated.
    const std::int64_t r = litter_reach(l);
    const std::int64_t last = static_cast<std::int64_t>(litter::kCellsPerSide) - 1;
    // The square of cells is cut to this tile. With the camera at x = -3 and r = 14, cx is -2 and
    // x runs from 0 to 12; if the camera is farther off than the reach, the upper bound falls
    // below the lower and the loop is empty.
    for (std::int64_t z = std::max<std::int64_t>(cz - r, 0); z <= std::min<std::int64_t>(cz + r, last); ++z) {
        for (std::int64_t x = std::max<std::int64_t>(cx - r, 0); x <= std::min<std::int64_t>(cx + r, last); ++x) {
            // Cells are numbered by rows of 256, so x 3, z 2 is cell 515.
            const auto cell = static_cast<std::uint64_t>(x + 256 * z);
            const auto [density, kind] = kicks::cell_after_kicks(continent.litter_kicks, continent.scene.tiles,
                                                                 continent.litter_maps, slot, cell);
            const foliage::FoliageSet* set = find_species(*frame.species, kind);
            if (!set || density == 0 || set->litter_meshes.empty()) continue;
            const std::uint32_t n = litter::item_count(density);
            for (std::uint32_t k = 0; k < n; ++k) {
                // A hidden item is skipped, but the others keep their number k, so their placement
                // doesn't change when a neighbour is kicked away.
                if (continent.kicked.hidden.contains({slot, cell, static_cast<std::uint16_t>(k)})) continue;
                const litter::LitterItem item = litter::place_litter(tile, static_cast<std::uint16_t>(cell),
                                                                     static_cast<std::uint16_t>(k), frame.tick,
                                                                     frame.rate, frame.wind);
                const float dx = item.x - camera[0];
                const float dy = item.y - camera[1];
                const float dz = item.z - camera[2];
                // Snow hides an item once it is deeper than the item's `thin`: at 0.3 the item
                // still shows under 0.3 of snow but not under 0.31.
                if (std::sqrt(dx * dx + dy * dy + dz * dz) > l || frame.snow > item.thin) continue;
                const auto variant = static_cast<std::uint16_t>(item.hash % set->litter_meshes.size());
                groups[Litter{kind, variant}].push_back(Instance{{item.x, item.y, item.z},
                                                                 item.yaw,
                                                                 item.scale,
                                                                 static_cast<std::uint32_t>(slot),
                                                                 0,
                                                                 item.thin,
                                                                 item.tilt,
                                                                 item.one});
                count(counters, item.moving);
            }
        }
    }
}

void leaf_drops(const LitterFrame& frame, const gpu::TileGpu& tile, std::uint64_t slot,
                const CrownHistories& histories, std::vector<LeafDrop>& out) {
    const std::uint64_t rate = std::max(frame.rate, 1u);
    const std::uint64_t back = 605 * rate;
    // Early ticks would wrap below zero in unsigned arithmetic, so the oldest tick stops at 0.
    const std::uint64_t oldest = frame.tick > back ? frame.tick - back : 0;
    const auto sheds = [&](const scene::PlantInstance& plant) {
        if (plant.stage < 2 || plant.stage > 4) return false;
        const foliage::FoliageSet* set = find_species(*frame.species, plant.code);
        return set != nullptr && !set->litter_meshes.empty();
    };
    // Leaves last less than 605 s and start before the drop's end, so a tree gone by `oldest` has
    // none left. At 20 ticks a second and tick 20000, `oldest` is 7900; a tree removed at 7900
    // shed its last possible leaf at 7899, now 12,101 ticks old against a limit of 12,100.
    const auto keep = [&](const LeafDrop& drop) {
        if (drop.end > oldest && sheds(drop.plant)) out.push_back(drop);
    };
    // Histories of this tile's chunks, walked alongside the chunks in order.
    auto history = histories.lower_bound({slot, 0});
    // The map is sorted by (slot, chunk), so one iterator moving forward serves all the chunks
    // without a lookup for each. This relies on visiting the cells in ascending order.
    for (std::uint64_t cell = 0; cell < tile.chunk_lists.size(); ++cell) {
        while (history != histories.end() && history->first.first == slot && history->first.second < cell) ++history;
        const gpu::CrownHistory* h =
            history != histories.end() && history->first == std::pair{slot, cell} ? &history->second : nullptr;
        for (const scene::PlantInstance& plant : tile.chunk_lists[cell]) {
            std::uint32_t start = 0;
            if (h) {
                const auto regrown = h->last_values.find(plant.seed);
                if (regrown != h->last_values.end()) start = regrown->second;
            }
            keep({slot, plant, start, 0xFFFFFFFFu});
        }
        if (h) {
            // A removed tree stood from the record's previous change up to the removal tick, which
            // is itself excluded.
            for (const gpu::CrownRecord& removed : h->records) keep({slot, removed.instance, removed.previous, removed.value});
        }
    }
}

// Each plant gets at most one leaf per 30 s period, at a tick picked by hash. Periods are numbered
// from tick 0, not from the present, so a leaf keeps its time and place from frame to frame while
// the window slides over it.
void falling_leaves(const LitterFrame& frame, std::span<const scene::SceneTile> tiles, std::span<const LeafDrop> drops,
                    const std::array<double, 3>& camera, InstanceGroups& groups, PlantCounters& counters) {
    const std::uint64_t rate = std::max(frame.rate, 1u);
    const std::uint64_t period = 30 * rate;
    const std::uint64_t tick = frame.tick;
    const std::uint64_t window = 605 * rate;
    // At 20 ticks a second and tick 20000 this is 7900 / 600 = 13, and `last` is 33.
    // `period_phases` must start at this same period, since it is indexed by pk - first.
    const std::uint64_t first = (tick > window ? tick - window : 0) / period;
    const std::uint64_t last = tick / period;
    const double l = frame.grass_distance;
    const float wind = std::clamp(frame.wind, 0.0f, 1.0f);
    for (const LeafDrop& drop : drops) {
        const scene::PlantInstance& p = drop.plant;
        const foliage::FoliageSet* set = find_species(*frame.species, p.code);
        if (!set || set->litter_meshes.empty()) continue;
        const scene::SceneTile& tile = tiles[drop.tile];
        // The casts to 32 bits stop a negative z from spreading its sign into the half that holds
        // x: key (1, -1) packs to 0x00000001FFFFFFFF.
        const std::uint64_t k = std::uint64_t{static_cast<std::uint32_t>(tile.key.x)} << 32 |
                                static_cast<std::uint32_t>(tile.key.z);
        // Mixing in the tile keeps plants with equal seeds in different tiles from shedding in
        // step.
        const std::uint64_t plant_key = p.seed ^ fold((k ^ (k >> 33)) * kMixA);
        const float stage_factor = scene::stage_size(*set, p.stage);
        float top = 2.0f;
        if (p.variant < set->variants.size())
            for (const foliage::CanopyShape& shape : set->variants[p.variant]) top = std::max(top, shape.centre.y);
        const float rad = scene::round_reach(scene::canopy_reach(*set, p.variant) * stage_factor * p.scale);
        for (std::uint64_t pk = first; pk <= last; ++pk) {
            const std::uint64_t a = (pk ^ plant_key) * kMixA;
            const std::uint64_t b = fold(a);
            const std::uint64_t h = b ^ (b >> 33);
            const std::uint64_t t = pk * period + h % period;
            // In the current period the leaf's tick may still lie ahead. This test must come
            // before the subtraction, which would wrap, and it also ensures that t fits the 32
            // bits it is cut to below.
            if (t > tick) continue;
            const std::uint64_t age = tick - t;
            if (age >= window) continue;
            const auto t32 = static_cast<std::uint32_t>(t);
            if (!(drop.start <= t32 && t32 < drop.end)) continue;
            const std::size_t phase_index = pk - first;
            const float q = phase_index < frame.period_phases.size() ? frame.period_phases[phase_index] : 0.0f;
            // The phase runs through four steps and wraps: 3.5 gives s = 3 and s2 = 0. The mask
            // also takes negative floors into range, -1 becoming 3.
            const auto s = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(q))) & 3;
            const std::uint64_t s2 = (s + 1) & 3;
            // Leaves fall only while the canopy thins. Shade going from 200 to 50 gives 150 / 255
            // = 0.59; a steady or thickening canopy gives 0 and no leaf. The subtraction is done
            // in int so that a gain is negative, not a wrapped large value.
            const float loss =
                static_cast<float>(std::max(int{scene::canopy_shade(*set, s)} - int{scene::canopy_shade(*set, s2)}, 0)) /
                255.0f;
            // Peaks at 1 halfway through a step and falls to 0 at its ends, where the next line's
            // floor of 0.2 takes over. With a loss of 0.59 the chance at the middle is 0.29 in
            // still air and 0.59 in full wind.
            const float mid = 1.0f - std::fabs(q - std::trunc(q) - 0.5f) * 2.0f;
            const float chance = std::max(mid, 0.2f) * loss * (0.5f + 0.5f * wind);
            if (!(unit_hash(b ^ 0xB) < chance)) continue;

            // A second hash of the same input gives the direction from the trunk as a part of a
            // turn; it also sets the leaf's starting yaw.
            const std::uint64_t d = (a ^ (a >> 33)) * 0xED77E7F1C90AA277ull;
            const double w = static_cast<double>(fold(d) >> 40) / 16777216.0;
            // The distance is uniform along the radius, not over the area, so leaves lie denser
            // near the trunk.
            const double reach = unit_hash(b ^ 2) * rad;
            // Clamped inside the tile, because the ground height is read from this tile alone.
            const float x = std::clamp(static_cast<float>(p.x + std::cos(kTwoPi * w) * reach), 0.0f, 511.99f);
            const float z = std::clamp(static_cast<float>(p.z + std::sin(kTwoPi * w) * reach), 0.0f, 511.99f);
            const float g = tile.ground_height(x, z) + 0.02f;
            const float f = std::min(static_cast<float>(age) / static_cast<float>(3 * rate), 1.0f);
            const float y0 = p.y + stage_factor * top * p.scale;
            // Zero at the start, halfway and on landing, so the leaf comes to rest exactly at x. A
            // quarter of the way down it is 1 * 0.25 * 0.75 = 0.19 m to the side.
            const float sway = static_cast<float>(std::sin(kTwoPi * f)) * f * (1.0f - f);
            // Over the last 2 s the leaf shrinks to nothing and sinks 15 cm, so it doesn't pop out
            // at the end of the window. At 20 ticks a second, age 12,080 gives 20 / 40 = 0.5: half
            // size and 7.5 cm lower.
            const float e = static_cast<float>(age > 603 * rate ? age - 603 * rate : 0) / static_cast<float>(2 * rate);
            const float y = (y0 - g) * (1.0f - f) + g - 0.15f * e;
            if (squared_world_distance(tile, x, y, z, camera) > l * l) continue;
            const auto variant = static_cast<std::uint16_t>(h % set->litter_meshes.size());
            groups[Litter{p.code, variant}].push_back(
                Instance{{x + sway, y, z},
                         static_cast<float>(3.0 * f + kTwoPi * w),
                         (1.0f - e) * static_cast<float>(0.8 + 0.4 * unit_hash(b ^ 4)),
                         static_cast<std::uint32_t>(drop.tile),
                         0,
                         0.0f,
                         sway,
                         1.0f});
            // A leaf counts as moving for the 3 s of its fall; while lying or sinking it counts as
            // at rest.
            count(counters, age < 3 * rate);
        }
    }
}

// Items arrive already placed, so they are only filtered by tile, distance and litter meshes.
// Unlike ground litter, they aren't tested against the snow.
void kicked_litter(const LitterFrame& frame, std::span<const scene::SceneTile> tiles,
                   std::span<const kicks::KickedLitterInstance> items, const std::array<double, 3>& camera,
                   InstanceGroups& groups, PlantCounters& counters) {
    const double l = frame.grass_distance;
    for (const kicks::KickedLitterInstance& item : items) {
        if (item.slot >= tiles.size()) continue;
        if (squared_world_distance(tiles[item.slot], item.x, item.y, item.z, camera) > l * l) continue;
        const foliage::FoliageSet* set = find_species(*frame.species, item.species);
        if (!set || set->litter_meshes.empty()) continue;
        const auto variant = static_cast<std::uint16_t>(item.hash % set->litter_meshes.size());
        // The bits of `unused[1]` pass through unchanged in the field that ground litter and
        // leaves set to 0.
        groups[Litter{item.species, variant}].push_back(Instance{{item.x, item.y, item.z},
                                                                 item.yaw,
                                                                 item.scale,
                                                                 static_cast<std::uint32_t>(item.slot),
                                                                 std::bit_cast<std::uint32_t>(item.unused[1]),
                                                                 item.thin,
                                                                 item.tilt,
                                                                 item.one});
        // Every kicked item on show is in flight or settling.
        count(counters, true);
    }
}

}  // namespace qm::world
