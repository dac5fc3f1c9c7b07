/*
 * Finds the ripe plants and the trees near the own character by looking at the nine 32 m cells
 * round it. Each cell is turned into a tile and a bucket; tile_view finds the tile, bucket_sites
 * pairs its sites with their state bytes, and the queries filter on state, site number and
 * distance, for plants on species too, before they sort. trees_within then scans the placed trees
 * of the tiles those cells touch. The overloads that take a Walk fetch the continent and the feet
 * and pass them on. The views borrow from the continent, so it must outlive the call unchanged.
 */
#include "qm_client/walk/pick/sites.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <set>
#include <span>

#include "qm_client/walk/walk.hpp"
#include "qm_formats/plant.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::pick {

namespace {

constexpr float kCellSide = 32.0f;
// A state byte has three parts: the high bit marks the site unusable, the next three bits are the
// stage, and the low four pick a slot of the tile's slot table. 0x41 is stage 4 in slot 1. Once
// this bit is known to be clear, s >> 4 is the stage alone, 0 to 7.
constexpr std::uint8_t kUnusable = 0x80;
constexpr std::uint8_t kRipe = 4;
constexpr std::uint8_t kFirstTreeStage = 2;
constexpr std::uint8_t kFelled = 6;
// Exclusive, so 0x3FFF is the last plant site listed; the tree limit below is inclusive, which is
// why one query tests with >= and the other with >.
constexpr std::uint32_t kPlantSiteLimit = 0x4000;
constexpr std::uint32_t kTreeSiteLimit = 0xFFFF;

// floor(v / 32) as an i32, saturated; NaN gives 0.
std::int64_t cell_of(float v) {
    const float q = std::floor(v / kCellSide);
    if (std::isnan(q)) return 0;
    // Casting a float that the target type cannot hold is undefined, so both ends are cut off
    // first. The i64 result lets cells_around step one cell past either end without overflow.
    if (q >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (q <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int64_t>(q);
}

bool fits_i16(std::int64_t v) { return v >= -32768 && v <= 32767; }

// One of the nine cells round the player, with its tile and bucket.
struct Cell {
    TileKey tile;
    std::uint32_t bucket = 0;
    bool ids_fit = false;  // the tile's coordinates fit the 16 bits of an id
};

// The player's cell and its eight neighbours. Sites outside these cells are not seen, whatever the
// radius.
std::vector<Cell> cells_around(const Position& own) {
    const std::int64_t cx = cell_of(own.x);
    const std::int64_t cz = cell_of(own.z);
    std::vector<Cell> cells;
    cells.reserve(9);
    for (std::int64_t z = cz - 1; z <= cz + 1; ++z) {
        for (std::int64_t x = cx - 1; x <= cx + 1; ++x) {
            // A tile is 16 cells wide. Shift and mask round down for negative cells too: cell -1
            // is column 15 of tile -1, where / and % would give 0 and -1. Cell (18, 1) gives tile
            // (1, 0) and bucket 2 + 16 * 1 = 18.
            const std::int64_t tx = x >> 4;
            const std::int64_t tz = z >> 4;
            cells.push_back({TileKey{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(tz)},
                             static_cast<std::uint32_t>((x & 15) + 16 * (z & 15)), fits_i16(tx) && fits_i16(tz)});
        }
    }
    return cells;
}

struct Near {
    std::array<double, 3> position{};
    float squared_distance = 0.0f;
};

// The world position of a tile-local point and its squared distance from the player, in f32
// as the walk measures reach.
Near measure(TileKey tile, const Position& local, const Position& own) {
    // Multiplied as i64, since a tile number from a saturated cell times 512 does not fit 32 bits.
    const auto ox = static_cast<float>(static_cast<std::int64_t>(tile.x) * 512);
    const auto oz = static_cast<float>(static_cast<std::int64_t>(tile.z) * 512);
    const float dx = ox + local.x - own.x;
    const float dy = local.y - own.y;
    const float dz = oz + local.z - own.z;
    // The position is worked out in f64, so it keeps digits that the f32 distance loses far from
    // the origin.
    return {{static_cast<double>(tile.x) * 512.0 + double{local.x}, double{local.y},
             static_cast<double>(tile.z) * 512.0 + double{local.z}},
            dx * dx + dy * dy + dz * dz};
}

struct TileView {
    const scene::SceneTile& scene;
    const gpu::TileGpu& gpu;
};

std::optional<TileView> tile_view(const gpu::ContinentGpu& continent, TileKey key) {
    const std::optional<std::size_t> slot = gpu::tile_slot(continent, key);
    // The slot indexes two parallel lists, the scene's tiles and their gpu side, so it must lie
    // within both.
    if (!slot || *slot >= continent.scene.tiles.size() || *slot >= continent.tiles.size()) return std::nullopt;
    return TileView{continent.scene.tiles[*slot], continent.tiles[*slot]};
}

// The sites of a bucket that have a state byte, with those bytes; none when the world has
// sent no states for it.
struct BucketSites {
    std::span<const plant::PlantSite> sites;
    std::span<const std::uint8_t> states;
};

std::optional<BucketSites> bucket_sites(const TileView& tile, std::uint8_t layer, std::uint32_t bucket) {
    const std::vector<std::uint8_t>& states = tile.gpu.site_states[bucket][layer];
    if (states.empty()) return std::nullopt;
    const plant::PlantSites& list = tile.scene.client.plant_sites[layer];
    if (list.chunk_table.size() != plant::kChunkTableSize) return std::nullopt;
    std::span<const plant::PlantSite> sites = plant::chunk_sites(list, bucket);
    // State j belongs to site j of the bucket. Cutting the sites to the shorter length keeps
    // states[j] in range for every site returned.
    return BucketSites{sites.first(std::min(sites.size(), states.size())), states};
}

std::optional<std::uint8_t> species_class(const scene::SpeciesMap& species, std::uint16_t code) {
    const auto found = species.find(code);
    if (found == species.end()) return std::nullopt;
    return found->second.plant_class;
}

// A total order over floats, as the sort needs; plain < would not give one if a NaN came in.
bool nearer(float a, float b) { return std::strong_order(a, b) < 0; }

std::optional<Position> own_feet(const walk::Walk& walk) {
    if (!walk.frame.own) return std::nullopt;
    return walk.frame.own->state.position;
}

const gpu::ContinentGpu* drawn_continent(const walk::Walk& walk) {
    return walk.world_renderer ? walk.world_renderer->continent() : nullptr;
}

}  // namespace

std::vector<PlantEntry> plants_within(const gpu::ContinentGpu& continent, const std::optional<Position>& own,
                                      float radius) {
    std::vector<PlantEntry> out;
    if (!own) return out;
    const float reach = radius * radius;
    for (const Cell& cell : cells_around(*own)) {
        if (!cell.ids_fit) continue;
        const std::optional<TileView> tile = tile_view(continent, cell.tile);
        if (!tile) continue;
        const std::optional<BucketSites> bucket = bucket_sites(*tile, kPlantLayer, cell.bucket);
        if (!bucket) continue;
        const auto& slots = tile->scene.client.slot_tables[kPlantLayer];
        for (std::size_t j = 0; j < bucket->sites.size(); ++j) {
            const std::uint8_t s = bucket->states[j];
            if ((s & kUnusable) != 0 || (s >> 4) != kRipe) continue;
            const std::uint16_t code = slots[s & 15];
            // An optional without a value differs from any class, so a slot whose code is not in
            // the species map is skipped here too.
            if (species_class(continent.scene.species, code) != kHarvestClass) continue;
            const plant::PlantSite& site = bucket->sites[j];
            if (site.grid_index >= kPlantSiteLimit) continue;
            const Near near = measure(cell.tile, site.position, *own);
            // Written as a negated <= so that a NaN distance or radius is left out as well.
            if (!(near.squared_distance <= reach)) continue;
            // Tile x, tile z and site number, 16 bits each from the top down. Going through
            // uint16_t stops a negative tile from spreading its sign over the higher bits: tile
            // (-1, 2), site 7 gives 0xFFFF00020007.
            const std::uint64_t id = std::uint64_t{static_cast<std::uint16_t>(cell.tile.x)} << 32 |
                                     std::uint64_t{static_cast<std::uint16_t>(cell.tile.z)} << 16 | site.grid_index;
            out.push_back({id, near.position, near.squared_distance, code});
        }
    }
    std::ranges::stable_sort(out, [](const PlantEntry& a, const PlantEntry& b) {
        if (const auto order = std::strong_order(a.squared_distance, b.squared_distance); order != 0) return order < 0;
        return a.id < b.id;
    });
    return out;
}

std::vector<TreeEntry> trees_within(const gpu::ContinentGpu& continent, const std::optional<Position>& own,
                                    float radius) {
    std::vector<TreeEntry> sites;
    if (!own) return sites;
    const float reach = radius * radius;
    std::set<TileKey> visited;
    for (const Cell& cell : cells_around(*own)) {
        // Noted before the checks below, so a tile whose coordinates do not fit an id still has
        // its landmarks listed. The set also keeps a tile shared by several cells from being
        // scanned more than once.
        visited.insert(cell.tile);
        if (!cell.ids_fit) continue;
        const std::optional<TileView> tile = tile_view(continent, cell.tile);
        if (!tile) continue;
        const std::optional<BucketSites> bucket = bucket_sites(*tile, kTreeLayer, cell.bucket);
        if (!bucket) continue;
        for (std::size_t j = 0; j < bucket->sites.size(); ++j) {
            const std::uint8_t s = bucket->states[j];
            if ((s & kUnusable) != 0) continue;
            const std::uint8_t stage = s >> 4;
            if (stage < kFirstTreeStage || stage > kFelled) continue;
            const plant::PlantSite& site = bucket->sites[j];
            if (site.grid_index > kTreeSiteLimit) continue;
            const Near near = measure(cell.tile, site.position, *own);
            if (!(near.squared_distance <= reach)) continue;
            const Result<std::uint64_t> id = plant::tree_switch_id(cell.tile.x, cell.tile.z, site.grid_index);
            if (!id) continue;
            // Stages 2 to 5 are standing trees (1); stage 6 is felled (0).
            sites.push_back({TreeTag::site, *id, near.position, near.squared_distance,
                             static_cast<std::uint8_t>(stage < kFelled ? 1 : 0)});
        }
    }
    std::ranges::stable_sort(sites, [](const TreeEntry& a, const TreeEntry& b) {
        if (const auto order = std::strong_order(a.squared_distance, b.squared_distance); order != 0) return order < 0;
        return a.id < b.id;
    });

    // The placed trees of every tile looked at: protected, so they carry no site number.
    std::vector<TreeEntry> landmarks;
    for (const TileKey& key : visited) {
        const std::optional<TileView> tile = tile_view(continent, key);
        if (!tile) continue;
        for (const formats::PlantAnchor& anchor : tile->scene.client.anchors) {
            if (species_class(continent.scene.species, anchor.species) != kTreeClass) continue;
            const Near near = measure(key, anchor.position, *own);
            if (!(near.squared_distance <= reach)) continue;
            landmarks.push_back({TreeTag::landmark, 0, near.position, near.squared_distance, 1});
        }
    }
    // They all have id 0, so the stable sort settles ties: equal distances stay in the set's tile
    // order, then in anchor order.
    std::ranges::stable_sort(landmarks,
                             [](const TreeEntry& a, const TreeEntry& b) { return nearer(a.squared_distance, b.squared_distance); });
    // Appended after both sorts, so a landmark comes after the last site even when it is nearer.
    sites.insert(sites.end(), landmarks.begin(), landmarks.end());
    return sites;
}

std::vector<PlantEntry> plants_within(const walk::Walk& walk, float radius) {
    const gpu::ContinentGpu* continent = drawn_continent(walk);
    if (continent == nullptr) return {};
    return plants_within(*continent, own_feet(walk), radius);
}

std::vector<TreeEntry> trees_within(const walk::Walk& walk, float radius) {
    const gpu::ContinentGpu* continent = drawn_continent(walk);
    if (continent == nullptr) return {};
    return trees_within(*continent, own_feet(walk), radius);
}

}  // namespace qm::pick
