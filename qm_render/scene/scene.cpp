/*
 * Answers questions about a loaded scene: ground and water heights, which body a person is drawn
 * with, and which plants stand where. Ground and water share one clamped cell lookup, so both read
 * the same four samples for a point. A plant starts as a site or a placed anchor, passes a check
 * that its species has a mesh for the stage, and becomes an instance with values hashed from
 * stable ids, so repeated queries give the same forest. tile_plants gathers these for a chunk, and
 * TileObjectIter walks such lists and yields the trees. The queries leave the scene unchanged;
 * only the iterator carries state between calls.
 */
#include "qm_render/scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm_core/result.hpp"
#include "qm_render/character/rider.hpp"

namespace qm::scene {

namespace {

constexpr std::size_t kSamples = tile::kSamplesPerSide;
// Just under 128, so the cell number is at most 127 and the reads at i00 + 1 and one row further
// stay inside the 129 x 129 samples.
constexpr float kCellLimit = 127.9999f;

// The clamped cell coordinate of a tile-local coordinate; a non-number counts as 0.
float cell_coordinate(float local) {
    const float c = local * 0.25f;
    // The test is negated because NaN fails every ordered comparison; written as c < 0 it would
    // let NaN through to the integer casts in cell_of.
    if (!(c >= 0.0f)) return 0.0f;
    return std::min(c, kCellLimit);
}

struct Cell {
    std::size_t cx = 0;
    std::size_t cz = 0;
    float fx = 0.0f;
    float fz = 0.0f;
    std::size_t i00 = 0;
};

// Splits a local point into its cell, the fractions within it and the index of its near corner
// sample. For (161, 10) the coordinates are 40.25 and 2.5, so the cell is (40, 2), the fractions
// are 0.25 and 0.5, and i00 is 40 + 129 * 2 = 298.
Cell cell_of(float x, float z) {
    const float X = cell_coordinate(x);
    const float Z = cell_coordinate(z);
    Cell cell;
    cell.cx = static_cast<std::size_t>(X);
    cell.cz = static_cast<std::size_t>(Z);
    cell.fx = X - static_cast<float>(cell.cx);
    cell.fz = Z - static_cast<float>(cell.cz);
    cell.i00 = cell.cx + kSamples * cell.cz;
    return cell;
}

bool water_bit(const tile::CellBits& bits, std::size_t cx, std::size_t cz) {
    // Cells are packed row by row, lowest bit first, with a row as long as the cells per side and
    // not the samples per side. Cell (10, 0) is bit 2 of byte 1.
    const std::size_t k = cx + tile::kCellsPerSide * cz;
    return (bits.bytes[k / 8] >> (k % 8)) & 1u;
}

// Steps 3 and 4 of the site hash: the 64-bit finaliser, with the product p kept.
struct Mixed {
    std::uint64_t p = 0;
    std::uint64_t h = 0;
};
Mixed finalise(std::uint64_t k0) {
    // These are the shifts and constants of the MurmurHash3 64-bit finaliser. Changing one alters
    // the turn, seed and variant of plants throughout the world.
    const std::uint64_t k1 = (k0 ^ (k0 >> 33)) * 0xFF51AFD7ED558CCDull;
    const std::uint64_t m = k1 ^ (k1 >> 33);
    const std::uint64_t p = m * 0xC4CEB9FE1A85EC53ull;
    return {p, p ^ (p >> 33)};
}

std::uint64_t site_seed(TileKey tile, std::uint8_t plant_class) {
    // Each coordinate goes through 32 bits first, so a negative z does not spread its sign over
    // the half that holds x. Tile (0, -1) gives 0x00000000FFFFFFFF.
    const std::uint64_t tile_seed = (std::uint64_t{static_cast<std::uint32_t>(tile.x)} << 32) |
                                    std::uint64_t{static_cast<std::uint32_t>(tile.z)};
    return (std::uint64_t{plant_class} << 56) ^ tile_seed;
}

Mixed site_mix(TileKey tile, std::uint8_t plant_class, std::uint32_t id) {
    // The product wraps modulo 2^64 by design. Id 0 leaves the seed alone, so class 0 on tile (0,
    // 0) hashes to 0 there and gets turn 0, seed 0 and the first variant.
    return finalise((std::uint64_t{id} * 0x9E3779B97F4A7C15ull) ^ site_seed(tile, plant_class));
}

constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;

// The pointer refers into the species map and is valid only as long as that entry is. Null covers
// an unknown species, a stage past the list and a stage without meshes.
const foliage::StageMeshes* stage_meshes(const SpeciesMap& species, std::uint16_t code,
                                         std::uint8_t stage) {
    const auto found = species.find(code);
    if (found == species.end() || stage >= found->second.stages.size()) return nullptr;
    const auto& meshes = found->second.stages[stage];
    return meshes ? &*meshes : nullptr;
}

}  // namespace

float SceneTile::ground_height(float x, float z) const {
    const Cell c = cell_of(x, z);
    const float h00 = server.ground[c.i00];
    const float h10 = server.ground[c.i00 + 1];
    const float h01 = server.ground[c.i00 + kSamples];
    const float h11 = server.ground[c.i00 + kSamples + 1];
    // The cell is cut along the diagonal from h10 to h01, and both planes agree on it. With h00 =
    // 0, h10 = 4, h01 = 8 and h11 = 20, the point (0.25, 0.5) gives 0 + 1 + 4 = 5, and (0.75,
    // 0.75) gives 20 - 3 - 4 = 13.
    if (c.fx + c.fz <= 1.0f) return h00 + c.fx * (h10 - h00) + c.fz * (h01 - h00);
    return h11 + (1.0f - c.fx) * (h01 - h11) + (1.0f - c.fz) * (h10 - h11);
}

std::optional<float> Scene::ground_height_at(double x, double z) const {
    for (const SceneTile& tile : tiles) {
        constexpr double side = kTileSide;
        const double lx = x - side * tile.key.x;
        const double lz = z - side * tile.key.z;
        // The near edges belong to the tile and the far ones do not, so neighbours never both
        // claim a point. NaN fails the test on each tile. A coordinate that narrows to 512 as a
        // float is clamped into the last cell.
        if (lx >= 0.0 && lx < side && lz >= 0.0 && lz < side) {
            return tile.ground_height(static_cast<float>(lx), static_cast<float>(lz));
        }
    }
    return std::nullopt;
}

void Scene::rider_on_saddle(const character::CharacterDraw& draw, std::uint16_t mount_code,
                            std::string_view clip_name, float time, std::vector<character::CharacterDraw>& out) const {
    const auto found = mounts.find(mount_code);
    if (found == mounts.end() || !bodies) {
        out.push_back(draw);
        return;
    }
    character::seat_on_mount(*bodies, found->second.body, character::seat_offset(found->second.mount), draw,
                             clip_name, time, out);
}

std::uint64_t Scene::people_build(std::uint8_t people, std::uint8_t body,
                                  std::uint8_t variant) const {
    if (people == 0 || people > 6 || body == 0 || body > 2) return 0;
    // Packs are ordered by body first, then people: people 6 with body 2 is entry 11.
    const std::size_t i = std::size_t{body - 1u} * 6 + (people - 1u);
    std::uint64_t slot = 0;
    if (!people_builds.empty()) {
        if (i >= people_builds.size()) return 0;
        slot = people_builds[i];
    } else {
        // Without people packs the builds are taken as groups of three per body, with people 4 to
        // 6 sharing those of 1 to 3. Entry 11 gives slot 3 + 2 = 5, or slot 2 when there are too
        // few builds.
        const std::size_t g = (i % 6) % 3;
        slot = (i / 6) * 3 + g;
        if (slot >= builds.size()) slot = g;
        if (slot >= builds.size()) return 0;
    }
    if (slot >= builds.size()) return 0;
    const CharacterBuild& build = builds[slot];
    if (build.end <= build.start) return 0;
    // Variants count from 1, and 0 means the first as well. Larger ones wrap round: in a build of
    // two bodies, variant 3 picks the first again.
    std::uint64_t v = variant == 0 ? 0 : variant - 1u;
    const std::uint64_t size = build.end - build.start;
    if (v >= size) v %= size;
    // The result is an index into the scene's bodies, not a build slot. A returned 0 can therefore
    // also be the first body.
    return build.start + v;
}

std::optional<WaterSample> water_sample(const SceneTile& tile, float x, float z) {
    if (!tile.server.water) return std::nullopt;
    const tile::WaterLayer& water = *tile.server.water;
    const Cell c = cell_of(x, z);
    if (!water_bit(water.cells, c.cx, c.cz)) return std::nullopt;
    const float w00 = water.heights[c.i00];
    const float w10 = water.heights[c.i00 + 1];
    const float w01 = water.heights[c.i00 + kSamples];
    const float w11 = water.heights[c.i00 + kSamples + 1];
    WaterSample sample;
    // Water blends all four corners bilinearly, unlike the ground, which uses three corners of a
    // triangle.
    sample.height = (1.0f - c.fz) * ((1.0f - c.fx) * w00 + c.fx * w10) +
                    c.fz * ((1.0f - c.fx) * w01 + c.fx * w11);
    // This look stays when the cell names none, when the cell table is too short or when the entry
    // lies past the list of looks.
    sample.look = {0, 0, 128};
    const std::size_t cell = c.cx + tile::kCellsPerSide * c.cz;
    const std::uint8_t b = cell < tile.client.water_look_cells.size()
                               ? tile.client.water_look_cells[cell]
                               : 0;
    // Entries count from 1, with 0 for none, so 1 is the first look.
    if (b != 0 && std::size_t{b} - 1 < tile.client.water_looks.size()) {
        const auto& look = tile.client.water_looks[b - 1].look;
        sample.look = {look[0], look[1], look[2]};
    }
    return sample;
}

bool block_deviates(std::span<const float> heights, const Block& block, std::uint32_t i,
                    std::uint32_t j) {
    // The far samples at x0 + side and z0 + side are read too, hence the strict comparison with
    // the sample count.
    check(i <= block.side && j <= block.side && block.x0 + block.side < kSamples &&
              block.z0 + block.side < kSamples && heights.size() == kSamples * kSamples,
          "block outside the height grid");
    const auto height = [&](std::uint32_t column, std::uint32_t row) {
        return heights[(block.x0 + column) + kSamples * (block.z0 + row)];
    };
    const float dx = static_cast<float>(i) - block.half;
    const float dz = static_cast<float>(j) - block.half;
    std::uint32_t ac = 0, ar = 0, bc = 0, br = 0;
    float u = 0.0f;
    float e = 0.0f;
    // A line from the centre through the sample meets the block's border on the side of the larger
    // offset. The corners of that side are a and b, u is the position between them and e the
    // distance from the centre. With side 4 and half 2, sample (3, 2) has dx = 1 and dz = 0, so it
    // uses the right side at u = 0.5.
    if (std::abs(dz) >= std::abs(dx)) {
        const std::uint32_t r = dz < 0.0f ? 0 : block.side;
        ac = 0, ar = r, bc = block.side, br = r;
        // Both offsets are zero here only at the block centre, where the guard avoids dividing 0
        // by 0.
        u = dz == 0.0f ? 0.0f : dx / std::abs(dz) * 0.5f + 0.5f;
        e = std::abs(dz);
    } else {
        const std::uint32_t col = dx < 0.0f ? 0 : block.side;
        ac = col, ar = 0, bc = col, br = block.side;
        u = dz / std::abs(dx) * 0.5f + 0.5f;
        e = std::abs(dx);
    }
    const float edge = (1.0f - u) * height(ac, ar) + u * height(bc, br);
    // For sample (3, 2) the share is 0.5, so the estimate is halfway between the centre height and
    // the middle of the right side. At the centre it is 0 and leaves the centre height alone.
    const float share = e / block.half;
    const float estimate = share * edge + (1.0f - share) * block.centre;
    return std::abs(estimate - height(i, j)) > block.tolerance;
}

TileObjectIter::TileObjectIter(const SpeciesMap& species, std::uint64_t slot,
                               std::span<const std::vector<PlantInstance>> remaining,
                               std::span<const PlantInstance> last)
    : species_(&species), slot_(slot), remaining_(remaining), last_(last) {}

// No tile is current at first, so next_in_tile yields nothing until next_drawable has moved on to
// a tile.
TileObjectIter::TileObjectIter(const SpeciesMap& species, std::vector<TileLists> tiles)
    : species_(&species), last_taken_(true), tiles_(std::move(tiles)) {}

std::optional<PlacedFoliage> TileObjectIter::next_in_tile() {
    for (;;) {
        // A loop and not a single test, because several chunks in a row may have no plants.
        while (current_.empty()) {
            if (!remaining_.empty()) {
                current_ = remaining_.front();
                remaining_ = remaining_.subspan(1);
            } else if (!last_taken_) {
                current_ = last_;
                last_taken_ = true;
            } else {
                return std::nullopt;
            }
        }
        const PlantInstance& p = current_.front();
        // The view moves on before the filter below, so a skipped plant is not met again; p still
        // refers to the caller's list.
        current_ = current_.subspan(1);
        const auto found = species_->find(p.code);
        if (found == species_->end() || found->second.plant_class != 0 ||
            p.stage == kNoPlantStage) {
            continue;
        }
        return PlacedFoliage{slot_, p.x, p.y, p.z, p.turn, p.scale, p.seed, p.code, p.variant, p.stage};
    }
}

std::optional<PlacedFoliage> TileObjectIter::next_drawable() {
    for (;;) {
        if (auto tree = next_in_tile()) return tree;
        // The position stays at the end, so further calls keep returning none.
        if (next_tile_ >= tiles_.size()) return std::nullopt;
        // Each further tile starts with its per-chunk lists only.
        slot_ = tiles_[next_tile_].first;
        remaining_ = tiles_[next_tile_].second;
        current_ = {};
        last_ = {};
        last_taken_ = true;
        ++next_tile_;
    }
}

bool point_in_polygon(std::span<const Vec2> points, double x, double z) {
    bool inside = false;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const Vec2 a = points[k];
        const Vec2 b = points[(k + 1) % points.size()];
        const double az = a.z, bz = b.z, ax = a.x, bx = b.x;
        // Counting one end of an edge but not the other makes a corner shared by two edges count
        // properly. It also skips level edges, so bz - az below is never zero.
        if ((az > z) == (bz > z)) continue;
        // Each edge crossed to the right of the point flips the answer. In a square from 0 to 4,
        // the point (1, 2) has only the edge at x = 4 to its right, so it is inside.
        if ((bx - ax) * (z - az) / (bz - az) + ax > x) inside = !inside;
    }
    return inside;
}

std::uint64_t site_hash(TileKey tile, std::uint8_t plant_class, std::uint32_t id) {
    return site_mix(tile, plant_class, id).h;
}

std::optional<std::pair<std::uint16_t, std::uint8_t>> site_species(const SceneTile& tile,
                                                                   std::uint8_t plant_class,
                                                                   const plant::PlantSite& site) {
    if (site.state >= 0x80 || plant_class >= plant::kClassCount) return std::nullopt;
    // The low four bits pick the slot in the class's table and the high ones are the stage: state
    // 0x63 is slot 3, stage 6. Code 0 marks an unused slot.
    const std::uint16_t code = tile.client.slot_tables[plant_class][site.state & 0x0F];
    if (code == 0) return std::nullopt;
    return std::pair{code, static_cast<std::uint8_t>(site.state >> 4)};
}

std::optional<PlantInstance> site_instance(const SceneTile& tile, std::uint8_t plant_class,
                                           const plant::PlantSite& site, std::uint16_t code,
                                           std::uint8_t stage, const SpeciesMap& species) {
    // This must come before species.at below, which throws for an unknown code.
    if (!stage_meshes(species, code, stage)) return std::nullopt;
    const Mixed mix = site_mix(tile.key, plant_class, site.grid_index);
    // At least 1, so that the remainder below never divides by zero.
    const std::size_t variants = std::max<std::size_t>(species.at(code).variants.size(), 1);
    // The turn takes 16 bits of p as a fraction of a circle: 0x4000 is a quarter, and 0xFFFF stays
    // just short of a full turn. Seed and variant come from h.
    return PlantInstance{site.position.x, site.position.y, site.position.z,
                         static_cast<float>((mix.p >> 40) & 0xFFFF) / 65536.0f * kTurn, 1.0f,
                         static_cast<std::uint32_t>(mix.h), code,
                         static_cast<std::uint8_t>(mix.h % variants), stage};
}

std::optional<PlantInstance> placed_instance(const SceneTile& tile, std::size_t index,
                                             const SpeciesMap& species) {
    // An index past the list throws instead of returning none.
    const formats::PlantAnchor& a = tile.client.anchors.at(index);
    const foliage::StageMeshes* meshes = stage_meshes(species, a.species, a.stage);
    if (!meshes || a.variant >= meshes->size()) return std::nullopt;
    // Only the index enters this hash, so equal indices on different tiles share a seed. Turn,
    // scale and variant come from the anchor itself.
    const Mixed mix = finalise(std::uint64_t{index} | (std::uint64_t{0xA0C4} << 32));
    return PlantInstance{a.position.x, a.position.y, a.position.z,
                         static_cast<float>(a.heading) / 65536.0f * kTurn, a.scale,
                         static_cast<std::uint32_t>(mix.h), a.species, a.variant, a.stage};
}

void append_placed_plants(std::vector<PlantInstance>& out, const SceneTile& tile,
                          std::uint8_t chunk, const SpeciesMap& species) {
    const auto& anchors = tile.client.anchors;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        if (plant::chunk_of(anchors[i].position.x, anchors[i].position.z) != chunk) continue;
        // The index is the place in the tile's whole list, not within the chunk, because the seed
        // derives from it. Reordering the anchors changes their seeds.
        if (auto instance = placed_instance(tile, i, species)) out.push_back(*instance);
    }
}

std::vector<PlantInstance> tile_plants(const SceneTile& tile, std::uint8_t chunk,
                                       const SpeciesMap& species) {
    std::vector<PlantInstance> out;
    for (std::uint8_t c = 0; c < plant::kClassCount; ++c) {
        for (const plant::PlantSite& site : plant::chunk_sites(tile.client.plant_sites[c], chunk)) {
            const auto named = site_species(tile, c, site);
            if (!named) continue;
            // Two checks drop a site: its state may name no species, or the species may have no
            // mesh for that stage.
            if (auto instance = site_instance(tile, c, site, named->first, named->second, species))
                out.push_back(*instance);
        }
    }
    append_placed_plants(out, tile, chunk, species);
    return out;
}

}  // namespace qm::scene
