/*
 * Keeps lists of plant instances for the chunks of loaded tiles and changes them as reports
 * arrive. Building sets the lists a tile has aside as pack_lists and starts again from its placed
 * plants; site reports then rebuild one chunk at a time, noting transitions and the tiles that
 * changed trees reach. Forest amounts feed a separate view, compositions, picked from the pack's
 * own sites, and crown entries become a history per chunk. Calls for a tile that is not loaded do
 * nothing and report no error. reset_world puts the pack lists back and drops what the reports
 * left.
 */
#include "qm_render/scene/forest.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "qm_render/scene/reach.hpp"

namespace qm::gpu {

namespace {

using scene::SceneTile;
using scene::SpeciesMap;

// A state byte holds the stage in its high four bits and the species slot in its low four: 0x42 is
// stage 4, slot 2. Live states end at 0x7F, 0xF0 marks an empty site, and check_states refuses
// everything else.
constexpr std::uint8_t kFirstDeadState = 0x80;
constexpr std::uint8_t kEmptySite = 0xF0;
constexpr std::uint8_t kGroupCount = 8;
constexpr std::uint8_t kCompositionStage = 4;

// A loaded tile and its record; no record when the tile is not loaded.
struct Loaded {
    // One index serves both the scene's tiles and the continent's records, so the two lists must
    // stay in step.
    std::size_t slot = 0;
    const SceneTile* tile = nullptr;
    TileGpu* gpu = nullptr;
    explicit operator bool() const { return gpu != nullptr; }
};

// The result points into the continent's own lists, so it must not outlive a change to them. A
// null continent or an unloaded tile gives an empty result; a scene tile without a record fails
// the check.
[[gnu::always_inline]] inline Loaded loaded_tile(ContinentGpu* continent, std::int32_t tile_x,
                                                 std::int32_t tile_z) {
    if (continent == nullptr) return {};
    const std::size_t slot = find_slot(*continent, {tile_x, tile_z});
    if (slot == kNoSlot) return {};
    check(slot < continent->tiles.size(), "continent has no record for a scene tile");
    return Loaded{slot, &continent->scene.tiles[slot], &continent->tiles[slot]};
}

// The code a live state byte of the class names, 0 for an empty slot.
std::uint16_t slot_code(const SceneTile& tile, std::uint8_t plant_class, std::uint8_t state) {
    return tile.client.slot_tables[plant_class][state & 0x0F];
}

// The per-tile mesh data covers every tile once a season has been built: only the full build
// sets a season, and it leaves a litter map for every tile.
bool meshes_built(const ContinentGpu& continent) { return continent.season_built != kNoSeason; }

// The byte that follows the class in the foliage header: the species' composition group.
std::uint8_t species_group(const foliage::FoliageSet& set) {
    return static_cast<std::uint8_t>(set.species_word & 0xFF);
}

// Passes a report only if it has one byte for each site of the chunk, as byte i is later matched
// with site i. A live byte must name a filled slot; 0xF0 is accepted as an empty site.
Result<void> check_states(const SceneTile& tile, std::uint8_t plant_class, std::uint8_t chunk,
                          std::span<const std::uint8_t> states) {
    const auto sites = plant::chunk_sites(tile.client.plant_sites[plant_class], chunk);
    if (states.size() != sites.size()) return std::unexpected(kSiteCountDiffers);
    for (const std::uint8_t b : states) {
        if (b >= kFirstDeadState && b < kEmptySite) return std::unexpected(kUnknownStage);
        if (b < kFirstDeadState && slot_code(tile, plant_class, b) == 0) {
            return std::unexpected(kSpeciesSlotAbsent);
        }
        if (b > kEmptySite) return std::unexpected(kEmptySiteSlot);
    }
    return {};
}

// The chunk as the world's reports draw it: every reported class's live sites, then the
// placed plants.
std::vector<PlantInstance> live_chunk(const SceneTile& tile, const TileGpu& gpu, std::uint8_t chunk,
                                      const SpeciesMap& species) {
    // Reads the states stored in the record, not a report in hand, so a new report must be stored
    // before this is called. The order is fixed, by class, then site, then placed plants, because
    // the caller compares whole lists.
    std::vector<PlantInstance> out;
    for (std::uint8_t c = 0; c < plant::kClassCount; ++c) {
        const std::vector<std::uint8_t>& states = gpu.site_states[chunk][c];
        if (states.empty()) continue;
        const auto sites = plant::chunk_sites(tile.client.plant_sites[c], chunk);
        const std::size_t count = std::min(sites.size(), states.size());
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t b = states[i];
            if (b >= kFirstDeadState) continue;
            const std::uint16_t code = slot_code(tile, c, b);
            if (code == 0) continue;
            const auto instance = scene::site_instance(tile, c, sites[i], code,
                                                       static_cast<std::uint8_t>(b >> 4), species);
            if (instance) out.push_back(*instance);
        }
    }
    scene::append_placed_plants(out, tile, chunk, species);
    return out;
}

// The empty test comes before memcmp, which must not be given null pointers even for a length of
// zero.
bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

bool contains(std::span<const PlantInstance> list, const PlantInstance& instance) {
    return std::find(list.begin(), list.end(), instance) != list.end();
}

// The tile-local box that changed trees reach.
struct Area {
    bool any = false;
    float min_x = 0.0f, max_x = 0.0f, min_z = 0.0f, max_z = 0.0f;

    // The first plant sets the box to its own point; otherwise the box would stretch from the
    // tile's origin. A plant at x = 3 with reach 5 moves min_x to -2, past the tile's edge.
    void widen(const PlantInstance& p, float reach) {
        if (!any) {
            any = true;
            min_x = max_x = p.x;
            min_z = max_z = p.z;
        }
        min_x = std::min(min_x, p.x - reach);
        max_x = std::max(max_x, p.x + reach);
        min_z = std::min(min_z, p.z - reach);
        max_z = std::max(max_z, p.z + reach);
    }
};

// Looks at most one tile away on each side. The ranges include 0, so the tile itself is marked
// too: a box that crosses only the low x edge marks dx -1 and 0 at dz 0.
void mark_reached_tiles(ContinentGpu& continent, std::int32_t tile_x, std::int32_t tile_z,
                        const Area& area) {
    const int x_from = area.min_x < 0.0f ? -1 : 0;
    const int x_to = area.max_x >= scene::kTileSide ? 1 : 0;
    const int z_from = area.min_z < 0.0f ? -1 : 0;
    const int z_to = area.max_z >= scene::kTileSide ? 1 : 0;
    for (int dx = x_from; dx <= x_to; ++dx) {
        for (int dz = z_from; dz <= z_to; ++dz) {
            // Worked out in 64 bits because a neighbour of a tile at the edge of the int32 range
            // would overflow.
            const std::int64_t x = std::int64_t{tile_x} + dx;
            const std::int64_t z = std::int64_t{tile_z} + dz;
            constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
            constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
            if (x < lo || x > hi || z < lo || z > hi) continue;  // no such tile can be loaded
            const auto slot =
                tile_slot(continent, {static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)});
            if (slot) continent.changed_tiles.insert(*slot);
        }
    }
}

}  // namespace

// Prepares the tiles that are not live yet and leaves live ones alone, so calling it again does
// not wipe reports already taken.
void build_plant_instances(ContinentGpu* continent) {
    if (continent == nullptr) return;
    const SpeciesMap& species = continent->scene.species;
    for (std::size_t slot = 0; slot < continent->tiles.size(); ++slot) {
        TileGpu& gpu = continent->tiles[slot];
        if (gpu.live()) continue;
        check(slot < continent->scene.tiles.size(), "continent has a record past its tiles");
        const SceneTile& tile = continent->scene.tiles[slot];
        for (const plant::PlantSites& list : tile.client.plant_sites) {
            check(list.chunk_table.size() == plant::kChunkTableSize, plant::kChunkTableMismatch);
        }
        // Holds placed plants only; plants on sites come in through later reports. An anchor that
        // yields no instance is left out.
        ChunkLists lists;
        for (std::size_t i = 0; i < tile.client.anchors.size(); ++i) {
            const auto& at = tile.client.anchors[i].position;
            if (auto instance = scene::placed_instance(tile, i, species)) {
                lists[plant::chunk_of(at.x, at.z)].push_back(*instance);
            }
        }
        for (std::size_t chunk = 0; chunk < kChunksPerTile; ++chunk) {
            // Gives the composition view its placed plants before any amounts arrive. This copies
            // the list, as `lists` is moved away just below.
            if (!lists[chunk].empty()) gpu.compositions[chunk] = lists[chunk];
        }
        // The old lists must be moved out before the new ones take their place, or reset_world
        // would have nothing of the pack to restore.
        gpu.pack_lists = std::move(gpu.chunk_lists);
        gpu.chunk_lists = std::move(lists);
        gpu.chunk_uploads.reset();
        gpu.far_forest.reset();
        if (meshes_built(*continent)) {
            continent->dirty_tiles.insert(slot);
        } else {
            continent->season_built = kNoSeason;
        }
    }
}

namespace {

// A report that differs from the stored one: checks it, stores it, rebuilds the chunk and
// records what changed.
// It takes the entry's own arguments, so that the entry ends in a plain jump to it.
[[gnu::noinline]] Result<void> take_site_report(ContinentGpu* continent_pointer,
                                                std::int32_t tile_x, std::int32_t tile_z,
                                                std::uint8_t chunk, std::uint8_t plant_class,
                                                std::span<const std::uint8_t> states,
                                                float event_time) {
    // Relies on build_forest_sites having found the tile and checked the class, so the lookup is
    // used without a test.
    ContinentGpu& continent = *continent_pointer;
    const Loaded loaded = loaded_tile(continent_pointer, tile_x, tile_z);
    const SceneTile& tile = *loaded.tile;
    TileGpu& gpu = *loaded.gpu;
    const SpeciesMap& species = continent.scene.species;
    // Checked before anything is stored, so a refused report leaves the record as it was. An empty
    // report skips the count check and clears the class.
    if (!states.empty()) QM_TRY_VOID(check_states(tile, plant_class, chunk, states));

    std::vector<std::uint8_t>& stored = gpu.site_states[chunk][plant_class];
    // Must be read before the assignment below overwrites the stored states.
    const bool first_report = stored.empty();
    stored.assign(states.begin(), states.end());

    std::vector<PlantInstance> rebuilt = live_chunk(tile, gpu, chunk, species);
    // The new bytes stay stored even when the drawn plants come out the same; there is then
    // nothing to record or mark.
    if (rebuilt == gpu.chunk_lists[chunk]) return {};
    const std::vector<PlantInstance> old =
        std::exchange(gpu.chunk_lists[chunk], std::move(rebuilt));
    const std::vector<PlantInstance>& now = gpu.chunk_lists[chunk];
    std::vector<PlantTransition>& transitions = gpu.transitions[chunk];
    // Neither a first report nor an empty one records transitions: the plants change, but are not
    // noted as appearing or vanishing.
    const bool record = !states.empty() && !first_report;
    Area area;
    const auto changed = [&](const PlantInstance& instance, std::uint8_t kind) {
        // Removes an earlier transition of the same plant, even when no new one is recorded, so a
        // plant that vanishes and then returns keeps just the later entry.
        std::erase_if(transitions,
                      [&](const PlantTransition& t) { return t.instance == instance; });
        if (record) transitions.push_back({instance, event_time, kind});
        // Only class 0 widens the area, so a change in another class does not mark tiles as
        // changed.
        if (plant_class == 0) area.widen(instance, crown_reach(species, instance));
    };
    for (const PlantInstance& instance : old) {
        if (!contains(now, instance)) changed(instance, kVanished);
    }
    for (const PlantInstance& instance : now) {
        if (!contains(old, instance)) changed(instance, kAppeared);
    }
    if (plant_class == 0 && area.any) mark_reached_tiles(continent, tile_x, tile_z, area);
    return {};
}

}  // namespace

Result<void> build_forest_sites(ContinentGpu* continent, std::int32_t tile_x, std::int32_t tile_z,
                                std::uint8_t chunk, std::uint8_t plant_class,
                                std::span<const std::uint8_t> states, float event_time) {
    const auto loaded = loaded_tile(continent, tile_x, tile_z);
    if (!loaded) return {};
    // Comes before site_states is indexed by class. An unloaded tile has already returned success
    // by now, whatever the class.
    if (plant_class >= plant::kClassCount) return std::unexpected(kUnknownPlantClass);
    // Stored bytes passed the checks against this same pack, so a repeated report ends here,
    // before them: one lookup and one comparison.
    const std::vector<std::uint8_t>& stored = loaded.gpu->site_states[chunk][plant_class];
    // An empty stored list means no report is held, so it does not count as a repeat, even of an
    // empty report.
    if (!stored.empty() && same_bytes(stored, states)) return {};
    return take_site_report(continent, tile_x, tile_z, chunk, plant_class, states, event_time);
}

// Multiplies the variant's canopy reach by the stage's size and the plant's scale, then passes it
// to round_reach: 4 * 0.5 * 1.5 gives 3 before rounding. An unknown species or a stage past the
// table gives a size of nothing, not an error.
float crown_reach(const SpeciesMap& species, const PlantInstance& instance) {
    const auto found = species.find(instance.code);
    if (found == species.end()) return 0.0f;
    const foliage::FoliageSet& set = found->second;
    const float widest = scene::canopy_reach(set, instance.variant);
    const float size =
        instance.stage < set.stage_canopy.size() ? set.stage_canopy[instance.stage] : 0.0f;
    return scene::round_reach(widest * size * instance.scale);
}

// Shares the chunk's class 0 sites among eight species groups, each amount being a part of 255.
// Groups choose in number order and a site goes to one group at most, so earlier groups have first
// pick. The choice depends on the pack and the amounts, not on reported states.
void apply_forest_composition(ContinentGpu* continent, std::int32_t tile_x, std::int32_t tile_z,
                              std::uint8_t chunk, const std::array<std::uint8_t, 8>& amounts) {
    const auto loaded = loaded_tile(continent, tile_x, tile_z);
    if (!loaded) return;
    const SceneTile& tile = *loaded.tile;
    TileGpu& gpu = *loaded.gpu;
    const SpeciesMap& species = continent->scene.species;

    const unsigned sum = std::accumulate(amounts.begin(), amounts.end(), 0u);
    const auto cover = static_cast<std::uint8_t>(std::min(sum, 255u));
    // The first cover for a tile marks the other chunks as kNoCover, which keeps them apart from a
    // real cover of 0.
    if (!gpu.cover) gpu.cover.emplace().fill(kNoCover);
    if ((*gpu.cover)[chunk] != cover) {
        (*gpu.cover)[chunk] = cover;
        gpu.cover_changed = true;
    }

    struct Candidate {
        std::size_t site = 0;
        std::uint64_t hash = 0;
        std::uint16_t current = 0;  // the pack's species, 0 for none
        bool in_group = false;
    };
    const auto sites = plant::chunk_sites(tile.client.plant_sites[0], chunk);
    // The count of all sites, not of those remaining, so a group's share does not shrink because
    // earlier groups took theirs.
    const std::uint64_t n = sites.size();
    std::vector<Candidate> remaining;
    remaining.reserve(sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const std::uint8_t state = sites[i].state;
        const std::uint16_t current = state < kFirstDeadState ? slot_code(tile, 0, state) : 0;
        // The hash comes from the tile key and the site's grid index, so the same amounts pick the
        // same sites every time.
        remaining.push_back({i, scene::site_hash(tile.key, 0, sites[i].grid_index), current});
    }
    std::vector<std::uint16_t> taken(sites.size(), 0);
    for (std::uint8_t g = 0; g < kGroupCount; ++g) {
        const std::uint8_t a = amounts[g];
        if (a == 0 || species.empty()) continue;
        std::vector<std::uint16_t> codes;
        for (const std::uint16_t code : tile.client.slot_tables[0]) {
            if (code == 0) continue;
            const auto found = species.find(code);
            if (found != species.end() && species_group(found->second) == g) codes.push_back(code);
        }
        if (codes.empty()) continue;
        // Worked out again for each group, as the flag from the group before means nothing here.
        for (Candidate& c : remaining) {
            c.in_group = c.current != 0 && std::ranges::find(codes, c.current) != codes.end();
        }
        if (remaining.size() >= 2) {
            // Sites whose pack species is already in the group come first, so they are the last to
            // be replaced; the hash scatters the rest over the chunk.
            std::ranges::stable_sort(remaining, [](const Candidate& l, const Candidate& r) {
                if (l.in_group != r.in_group) return l.in_group;
                return l.hash < r.hash;
            });
        }
        // Adding 127 rounds to the nearest site: amount 64 of 100 sites is (6400 + 127) / 255 =
        // 25. The cap matters when the amounts add up to more than 255 and the sites run out.
        const std::size_t k = static_cast<std::size_t>(
            std::min<std::uint64_t>((std::uint64_t{a} * n + 127) / 255, remaining.size()));
        for (std::size_t j = 0; j < k; ++j) {
            const Candidate& c = remaining[j];
            // A site already in the group keeps its species; another takes one by its hash, so
            // hash 17 with three codes picks codes[2].
            taken[c.site] = c.in_group ? c.current : codes[c.hash % codes.size()];
        }
        remaining.erase(remaining.begin(), remaining.begin() + static_cast<std::ptrdiff_t>(k));
    }

    std::vector<PlantInstance> view;
    // Goes by site order and not by the order of choosing, which lets the comparison below
    // recognise an unchanged view.
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (taken[i] == 0) continue;
        const auto instance =
            scene::site_instance(tile, 0, sites[i], taken[i], kCompositionStage, species);
        if (instance) view.push_back(*instance);
    }
    scene::append_placed_plants(view, tile, chunk, species);
    const auto stored = gpu.compositions.find(chunk);
    if (stored != gpu.compositions.end() && stored->second == view) return;
    gpu.compositions[chunk] = std::move(view);
    // Marks the chunk's upload as out of date; without uploads, or with too few, there is nothing
    // to mark.
    if (gpu.chunk_uploads && chunk < gpu.chunk_uploads->size()) {
        (*gpu.chunk_uploads)[chunk].current = false;
    }
}

void set_tile_cover(ContinentGpu* continent, std::int32_t tile_x, std::int32_t tile_z,
                    std::span<const std::uint8_t> cover) {
    const auto loaded = loaded_tile(continent, tile_x, tile_z);
    if (!loaded || cover.size() != kChunksPerTile) return;
    TileGpu& gpu = *loaded.gpu;
    // An equal map returns before cover_changed is set. A map of the wrong length was already
    // ignored above.
    if (gpu.cover && std::ranges::equal(*gpu.cover, cover)) return;
    gpu.cover.emplace();
    std::ranges::copy(cover, gpu.cover->begin());
    gpu.cover_changed = true;
}

Result<void> build_crown_sites(ContinentGpu* continent, std::int32_t tile_x, std::int32_t tile_z,
                               std::uint8_t chunk, std::span<const CrownSiteEntry> entries) {
    const auto loaded = loaded_tile(continent, tile_x, tile_z);
    if (!loaded) return {};
    const SceneTile& tile = *loaded.tile;
    const SpeciesMap& species = continent->scene.species;
    const auto sites = plant::chunk_sites(tile.client.plant_sites[0], chunk);
    // Filled locally and stored at the end, so a bad entry leaves the chunk's former history in
    // place.
    CrownHistory history;
    for (const CrownSiteEntry& entry : entries) {
        if (entry.site >= sites.size()) return std::unexpected(kUnknownCrownSite);
        const plant::PlantSite& site = sites[entry.site];
        const auto key = static_cast<std::uint32_t>(scene::site_hash(tile.key, 0, site.grid_index));
        // The first entry for a site has 0 as its previous value. Values 5 and then 9 for one site
        // give records (0, 5) and (5, 9).
        const auto [last, inserted] = history.last_values.try_emplace(key, 0u);
        const std::uint32_t previous = last->second;
        // Set before the state is looked at, so an entry for an empty site still counts as the
        // previous value of the next one.
        last->second = entry.value;
        if (entry.state > kEmptySite) return std::unexpected(kEmptySiteSlot);
        if (entry.state >= kFirstDeadState && entry.state < kEmptySite) {
            return std::unexpected(kUnknownStage);
        }
        // After the two refusals above, only 0xF0 can get here: an empty site adds no record.
        if (entry.state >= kFirstDeadState) continue;
        const std::uint16_t code = slot_code(tile, 0, entry.state);
        if (code == 0) continue;
        const auto instance = scene::site_instance(
            tile, 0, site, code, static_cast<std::uint8_t>(entry.state >> 4), species);
        if (instance) history.records.push_back({*instance, previous, entry.value});
    }
    // Replaces the chunk's whole history; previous values do not carry over from an earlier call.
    continent->crown_histories[{loaded.slot, chunk}] = std::move(history);
    return {};
}

}  // namespace qm::gpu

namespace qm::forest {

// Clears crown histories and litter kicks for the whole continent, but touches only live tiles, as
// the others have no pack lists to take back.
void reset_world(gpu::ContinentGpu* continent) {
    if (continent == nullptr) return;
    continent->crown_histories.clear();
    continent->litter_kicks = {};
    for (gpu::TileGpu& tile : continent->tiles) {
        if (!tile.live()) continue;
        tile.chunk_lists = std::move(*tile.pack_lists);
        // Moving out of an optional leaves it holding an emptied value, so it has to be reset as
        // well.
        tile.pack_lists.reset();
        for (auto& chunk : tile.site_states) {
            // With its states emptied, a class treats the next report as its first and records no
            // transitions for it.
            for (auto& states : chunk) states.clear();
        }
        tile.compositions.clear();
        tile.transitions.clear();
        tile.chunk_uploads.reset();
        tile.far_forest.reset();
        // The restored lists no longer match the built season, so meshes_built turns false until a
        // season is set again.
        continent->season_built = gpu::kNoSeason;
    }
}

}  // namespace qm::forest
