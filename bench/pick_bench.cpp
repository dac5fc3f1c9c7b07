// The pointer's pick over a busy place: 300 plants of 40 triangles, 50 characters and 20 doors
// within 30 m, beside the plant and tree queries of the same continent at 30 m, which the pick
// runs first (the baseline of its `ratio`).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "bench/ratio.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/pick/sites.hpp"
#include "qm_formats/plant.hpp"
#include "qm_render/scene/continent_gpu.hpp"

namespace {

using namespace qm;

constexpr std::uint16_t kBerry = 501;
constexpr std::uint16_t kOak = 601;
constexpr std::size_t kPlants = 300;
constexpr std::size_t kTrees = 40;

// Sites on a ring of spirals around (256, 256) within 30 m, ripe (state 0x40) or standing.
std::vector<plant::PlantSite> sites(std::size_t count, float turn) {
    std::vector<plant::PlantSite> out;
    for (std::size_t i = 0; i < count; ++i) {
        const float r = 2.0f + 27.0f * static_cast<float>(i) / static_cast<float>(count);
        // Successive sites are about 137.5 degrees apart, which scatters them around the centre
        // instead of lining them up.
        const float a = turn + 2.399963f * static_cast<float>(i);
        // Ids start at 1 and are unique only within one call, so the plant and tree lists both use
        // the low numbers.
        out.push_back({static_cast<std::uint32_t>(i + 1), {256.0f + r * std::cos(a), 0.0f, 256.0f + r * std::sin(a)}, 0});
    }
    return out;
}

// Appends one state per site, chunk by chunk, so that each chunk's states match its site list in
// length and order. It adds to what is there, so a second call for the same layer would leave more
// states than sites.
void give_states(gpu::TileGpu& tile, const plant::PlantSites& list, std::uint8_t layer, std::uint8_t state) {
    for (std::uint32_t chunk = 0; chunk < plant::kChunkCount; ++chunk) {
        for (std::size_t i = 0; i < plant::chunk_sites(list, chunk).size(); ++i) {
            tile.site_states[chunk][layer].push_back(state);
        }
    }
}

gpu::ContinentGpu continent() {
    scene::Scene scene;
    scene.species[kBerry].species = kBerry;
    scene.species[kBerry].plant_class = pick::kHarvestClass;
    scene.species[kOak].species = kOak;
    scene.species[kOak].plant_class = pick::kTreeClass;
    scene::SceneTile tile;
    tile.key = {0, 0};
    tile.client.slot_tables[pick::kPlantLayer] = {kBerry};
    tile.client.slot_tables[pick::kTreeLayer] = {kOak};
    // Every layer first gets a bucketed empty list, so layers without sites also have their chunks
    // set up; the two used layers are then replaced.
    for (plant::PlantSites& list : tile.client.plant_sites) list = plant::bucket_sites({});
    tile.client.plant_sites[pick::kPlantLayer] = plant::bucket_sites(sites(kPlants, 0.0f));
    tile.client.plant_sites[pick::kTreeLayer] = plant::bucket_sites(sites(kTrees, 1.0f));
    scene.tiles.push_back(std::move(tile));
    gpu::ContinentGpu c = gpu::plain_continent(std::move(scene));
    // The scene has been moved into the continent by now, so the site lists have to be read back
    // from c.
    const formats::ClientTile& client = c.scene.tiles[0].client;
    give_states(c.tiles[0], client.plant_sites[pick::kPlantLayer], pick::kPlantLayer, 0x40);
    give_states(c.tiles[0], client.plant_sites[pick::kTreeLayer], pick::kTreeLayer, 0x40);
    return c;
}

// A bush of 40 triangles about half a metre across.
pick::PlantModel bush() {
    pick::PlantModel m;
    for (int i = 0; i < 21; ++i) {
        const float a = 0.3f * static_cast<float>(i);
        m.vertices.push_back({0.3f * std::cos(a), 0.05f * static_cast<float>(i % 7), 0.3f * std::sin(a)});
    }
    // The modulo keeps indices within the 21 vertices: i = 20 gives 20, 0, 6. The offsets 0, 1 and
    // 7 differ, so no triangle uses a vertex twice. From i = 21 on the earlier triangles come
    // round again.
    for (std::uint16_t i = 0; i < 40; ++i) {
        m.triangles.push_back({static_cast<std::uint16_t>(i % 21), static_cast<std::uint16_t>((i + 1) % 21),
                               static_cast<std::uint16_t>((i + 7) % 21)});
    }
    return m;
}

void BM_PickAtABusyPlace(benchmark::State& state) {
    const gpu::ContinentGpu c = continent();
    // The same point the sites are laid around, so a site's radius is also its distance in the 30
    // m queries.
    const std::optional<Position> own = Position{256.0f, 0.0f, 256.0f};
    pick::PickScene s;
    s.camera.eye = {256.0, 6.0, 262.0};
    s.camera.yaw = -1.5707963;
    s.camera.pitch = -0.5;
    s.camera.fov_y = 1.0;
    s.width = 1280;
    s.height = 720;
    s.reference = {256.0, 0.0, 256.0};
    // Both lists are gathered once here and handed to the pick as part of the scene. The continent
    // stays alive in this function because the baseline queries it again.
    s.plants = pick::plants_within(c, own, 30.0f);
    s.trees = pick::trees_within(c, own, 30.0f);
    // Only kBerry gets a model; kOak has no entry in this map.
    s.species[kBerry] = pick::PlantSpecies{1, {bush()}};
    for (std::uint64_t i = 0; i < 50; ++i) {
        // 50 steps of 0.7 radians wind more than five times around the 20 m ring, without two
        // characters on the same spot.
        const double a = 0.7 * static_cast<double>(i);
        s.characters.push_back({i + 1, {256.0 + 20.0 * std::cos(a), 0.0, 256.0 + 20.0 * std::sin(a)}, 1.8, 0, false});
    }
    for (std::uint64_t i = 0; i < 20; ++i) {
        // The last door is at 19 * 0.31 = 5.89 radians, less than a full turn, so the doors stay
        // apart, about 3.7 m along the ring. Their ids run from 100 to 119, clear of the
        // characters' 1 to 50.
        const double a = 0.31 * static_cast<double>(i);
        const DVec3 at{256.0 + 12.0 * std::cos(a), 0.0, 256.0 + 12.0 * std::sin(a)};
        s.doors.push_back({pick::DoorState{100 + i, at, 0, 0}, {}, {{static_cast<float>(at[0]), static_cast<float>(at[2]), 0.8f, 0.0f, 2.5f, 0.0, 0.0}}});
        s.labelled_doors.push_back(100 + i);  // every label shows, and its button is tested
    }
    // Guards the workload: if the spiral, the radius or the query changed so that plants dropped
    // out, the benchmark would time a smaller scene and still look valid.
    if (s.plants.size() != kPlants) {
        state.SkipWithError("the continent should list every plant within 30 m");
        return;
    }
    // Picks at the middle column of the 1280 x 720 view, 40 pixels from its middle row.
    const auto ours = [&] {
        auto hit = pick::pick_scene(s, 640.0, 400.0);
        benchmark::DoNotOptimize(hit);
    };
    const auto baseline = [&] {
        auto plants = pick::plants_within(c, own, 30.0f);
        auto trees = pick::trees_within(c, own, 30.0f);
        benchmark::DoNotOptimize(plants.data());
        benchmark::DoNotOptimize(trees.data());
    };
    for (auto _ : state) ours();
    state.counters["plants"] = static_cast<double>(s.plants.size());
    // The queries' time over the pick's, so a pick that takes twice as long as the two queries
    // gives 0.5.
    state.counters["ratio"] = bench::speed_ratio(ours, baseline);
}
BENCHMARK(BM_PickAtABusyPlace);

}  // namespace

BENCHMARK_MAIN();
