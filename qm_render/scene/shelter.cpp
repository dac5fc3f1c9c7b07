/*
 * Computes contact, cavity and canopy for the 129 x 129 height samples of one tile and packs them
 * into one byte of each ground vertex. bake_shelter calls shelter_samples, which gathers the tile
 * and its loaded neighbours in Around and checks their height arrays first, because later height
 * reads are unchecked. Cavity is assigned once a sample. Trees and static parts raise contact and
 * canopy by maximum, so their order does not matter and overlaps do not add up. Whatever stands on
 * a neighbour is first shifted by 512 units a tile into the own tile's frame.
 */
#include "qm_render/scene/shelter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "qm_core/result.hpp"
#include "qm_render/scene/reach.hpp"
#include "qm_render/scene/species_view.hpp"
#include "qm_render/scene/terrain_vertex.hpp"

namespace qm::scene {

namespace {

// Neighbouring tiles share their border samples, so a tile stores 129 a side but advances only
// 128. Signed 64-bit values let offsets go below 0.
constexpr std::int64_t kSide = 129;
constexpr std::int64_t kLast = 128;
// Both stages are skipped before the range check on life stages, which 15 would otherwise fail.
constexpr std::uint8_t kDeadStage = 6;
constexpr std::uint8_t kNoStage = 15;
// A face whose every corner's normal has a y byte at least this far from 0 lies within about
// 56 degrees of horizontal: floors, roofs and ceilings give no contact.
constexpr int kFlatNormal = 71;

// Rounds toward minus infinity where `/` rounds toward zero: -1 / 128 must give tile -1, not 0. An
// exact quotient such as -128 / 128 stays -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The tile and the loaded tiles round it, by key offset; the first tile of a key counts.
class Around {
  public:
    Around(std::span<const SceneTile> tiles, const SceneTile& own) : key_(own.key) {
        const TileKey key = own.key;
        // Set before the loop, so the requested tile keeps the centre even if another tile with
        // the same key comes earlier in the span.
        at_[4] = &own;
        for (const SceneTile& tile : tiles) {
            // Widened before subtracting, so keys at opposite ends of their range cannot overflow.
            const std::int64_t dx = std::int64_t{tile.key.x} - key.x;
            const std::int64_t dz = std::int64_t{tile.key.z} - key.z;
            if (dx < -1 || dx > 1 || dz < -1 || dz > 1) continue;
            // Row-major in a 3 x 3 grid: offset (0, 0) is entry 4 and offset (1, 0) is entry 5.
            // The entries point into the caller's span, which must outlive this object.
            const SceneTile*& at = at_[static_cast<std::size_t>((dz + 1) * 3 + dx + 1)];
            if (at == nullptr) at = &tile;
        }
    }
    // Null means either that the offset is outside the 3 x 3 grid or that no such tile is loaded.
    // Callers treat both alike.
    const SceneTile* get(std::int64_t dx, std::int64_t dz) const {
        if (dx < -1 || dx > 1 || dz < -1 || dz > 1) return nullptr;
        return at_[static_cast<std::size_t>((dz + 1) * 3 + dx + 1)];
    }
    const SceneTile& own() const { return *get(0, 0); }
    TileKey key() const { return key_; }

  private:
    TileKey key_;
    std::array<const SceneTile*, 9> at_{};
};

// Does no bounds check: c and r must lie in 0..128, and shelter_samples has already verified the
// array length.
float height(const SceneTile& tile, std::int64_t c, std::int64_t r) {
    return tile.server.ground[static_cast<std::size_t>(r * kSide + c)];
}

// The height `oc` columns and `or_` rows from sample (c, r) through the global sample grid;
// this tile's own, clamped, where the tile holding it is not loaded.
float height_from(const Around& around, std::int64_t c, std::int64_t r, std::int64_t oc,
                  std::int64_t or_) {
    // A tile advances 128 global samples. From column 127 of tile 0, an offset of 2 gives 129,
    // which is column 1 of tile 1. Column 128 resolves to column 0 of the next tile when that is
    // loaded.
    const std::int64_t gx = std::int64_t{around.key().x} * kLast + c + oc;
    const std::int64_t gz = std::int64_t{around.key().z} * kLast + r + or_;
    const std::int64_t tx = floor_div(gx, kLast);
    const std::int64_t tz = floor_div(gz, kLast);
    if (const SceneTile* tile = around.get(tx - around.key().x, tz - around.key().z)) {
        return height(*tile, gx - tx * kLast, gz - tz * kLast);
    }
    return height(around.own(), std::clamp<std::int64_t>(c + oc, 0, kLast),
                  std::clamp<std::int64_t>(r + or_, 0, kLast));
}

void add_cavity(const Around& around, std::vector<ShelterSample>& samples) {
    const SceneTile& own = around.own();
    for (std::int64_t r = 0; r <= kLast; ++r) {
        for (std::int64_t c = 0; c <= kLast; ++c) {
            // The upper limit is 125, not 126, because 126 + 2 = 128 already counts as the next
            // tile's column 0. The shortcut thus reads the same samples as height_from would.
            const bool inside = c >= 2 && c <= kLast - 3 && r >= 2 && r <= kLast - 3;
            float left, right, below, above;
            if (inside) {  // every neighbour lies in this tile
                left = height(own, c - 2, r);
                right = height(own, c + 2, r);
                below = height(own, c, r - 2);
                above = height(own, c, r + 2);
            } else {
                left = height_from(around, c, r, -2, 0);
                right = height_from(around, c, r, 2, 0);
                below = height_from(around, c, r, 0, -2);
                above = height_from(around, c, r, 0, 2);
            }
            const float mean = (left + right + below + above) / 4.0f;
            // A sample 2 or more below the mean of its neighbours gets 1, one that is 1 below gets
            // 0.5, and a sample above the mean clamps to 0.
            samples[static_cast<std::size_t>(r * kSide + c)].cavity =
                std::clamp((mean - height(own, c, r)) * 0.5f, 0.0f, 1.0f);
        }
    }
}

// Sample columns (or rows) from ceil(lo / 4) to floor(hi / 4) within the tile; none when the
// span lies wholly off it.
struct Range {
    // The defaults describe an empty range, so a loop from `from` to `to` does not run.
    std::int64_t from = 0;
    std::int64_t to = -1;
};
Range samples_over(float lo, float hi) {
    // Written as negated comparisons so that a NaN bound also yields the empty range.
    if (!(lo <= 512.0f) || !(hi >= 0.0f)) return {};
    // Clamping before the cast keeps huge or infinite bounds convertible. The span 196 to 205
    // gives samples 49 to 51, while 1 to 3 holds no sample and gives 1 to 0, which is empty.
    const float from = std::clamp(std::ceil(lo / 4.0f), 0.0f, 128.0f);
    const float to = std::clamp(std::floor(hi / 4.0f), 0.0f, 128.0f);
    return {static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)};
}

// The radius of the rigid foot of the trunk: the farthest vertex from the axis at most 1.0 up
// of the stage's first level of detail that the wind does not bend.
float trunk_radius(const foliage::FoliageSet& set, const PlacedFoliage& tree) {
    const auto& stage = set.stages[tree.stage];
    // A missing stage, a variant past the list or a variant with no level of detail counts as
    // having no trunk.
    if (!stage || tree.variant >= stage->size() || (*stage)[tree.variant].empty()) return 0.0f;
    float widest = 0.0f;
    for (const foliage::FoliageVertex& v : (*stage)[tree.variant].front().vertices) {
        const std::uint32_t bend = (v.packed >> 8) & 0xFF;
        // The height limit applies to the unscaled model, while the radius below is scaled. The
        // negated form also drops a vertex whose y is NaN.
        if (!(v.position.y <= 1.0f) || bend != 0) continue;
        const float r =
            std::sqrt(v.position.x * v.position.x + v.position.z * v.position.z) * tree.scale;
        widest = std::max(widest, r);
    }
    return widest;
}

void add_tree(const Around& around, const PlacedFoliage& tree, TileKey on,
              const foliage::FoliageSet& set, std::uint64_t season,
              std::vector<ShelterSample>& samples) {
    const float crown =
        round_reach(canopy_reach(set, tree.variant) * stage_size(set, tree.stage) * tree.scale);
    const float trunk = trunk_radius(set, tree);
    // Moves the tree into the own tile's frame: x = 2 on the tile to the right becomes 514.
    const float px = tree.x + static_cast<float>((std::int64_t{on.x} - around.key().x) * 512);
    const float pz = tree.z + static_cast<float>((std::int64_t{on.z} - around.key().z) * 512);
    // Contact fades out 4 units beyond the trunk, so the search must cover that distance even when
    // the crown is narrower.
    const float reach = std::max(crown, trunk + 4.0f);
    // A tree without a crown adds nothing, not even trunk contact. The test also guards the
    // division by `crown` below.
    if (!(crown > 0.0f) || !std::isfinite(px) || !std::isfinite(pz)) return;
    const Range columns = samples_over(px - reach, px + reach);
    const Range rows = samples_over(pz - reach, pz + reach);
    const float shade = canopy_shade(set, season);
    for (std::int64_t r = rows.from; r <= rows.to; ++r) {
        for (std::int64_t c = columns.from; c <= columns.to; ++c) {
            ShelterSample& s = samples[static_cast<std::size_t>(r * kSide + c)];
            const float dx = static_cast<float>(4 * c) - px;
            const float dz = static_cast<float>(4 * r) - pz;
            const float d = std::sqrt(dx * dx + dz * dz);
            // Without this test a tree with no trunk would still give contact within 4 units of
            // its axis.
            if (trunk > 0.0f)
                s.contact =
                    std::max(s.contact, std::max(0.0f, 1.0f - std::max(d - trunk, 0.0f) * 0.25f));
            // Full shade reaches 65 percent of the crown radius and fades to 0 at its edge. For a
            // crown of 10, a sample 8 out gets (1 - 0.8) / 0.35, about 0.57.
            const float inner = std::min(1.0f, std::max(0.0f, (1.0f - d / crown) / 0.35f));
            s.canopy = std::max(s.canopy, inner * shade / 255.0f);
        }
    }
}

struct Point {
    float x = 0.0f, z = 0.0f;
};

float segment_distance(Point p, Point a, Point b) {
    const float ex = b.x - a.x, ez = b.z - a.z;
    // An upright edge shrinks to a point when seen from above. The lower bound avoids 0 / 0 there,
    // and the result is the distance to that point.
    const float length2 = std::max(ex * ex + ez * ez, 0.0001f);
    const float t = std::clamp(((p.x - a.x) * ex + (p.z - a.z) * ez) / length2, 0.0f, 1.0f);
    const float dx = p.x - (a.x + t * ex), dz = p.z - (a.z + t * ez);
    return std::sqrt(dx * dx + dz * dz);
}

bool flat(const formats::PartVertex& v) {
    // The y component is the second byte and signed, so it goes through int8_t: 0x7F reads as 127,
    // a floor, and 0x81 as -127, a ceiling. Both count as flat.
    const int y = static_cast<std::int8_t>(static_cast<std::uint8_t>((v.normal >> 8) & 0xFF));
    return y >= kFlatNormal || y <= -kFlatNormal;
}

void add_part(const SceneTile& own, const formats::StaticPart& part, float ox, float oz,
              std::vector<ShelterSample>& samples) {
    const std::size_t n = part.vertices.size();
    // The bound `t + 2` drops an incomplete triangle at the end of the index list.
    for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const std::uint32_t ia = part.indices[t], ib = part.indices[t + 1],
                            ic = part.indices[t + 2];
        if (ia >= n || ib >= n || ic >= n) continue;
        const formats::PartVertex& a = part.vertices[ia];
        const formats::PartVertex& b = part.vertices[ib];
        const formats::PartVertex& c = part.vertices[ic];
        // One steep corner is enough to keep the face.
        if (flat(a) && flat(b) && flat(c)) continue;
        const Point pa{a.position.x + ox, a.position.z + oz};
        const Point pb{b.position.x + ox, b.position.z + oz};
        const Point pc{c.position.x + ox, c.position.z + oz};
        const float min_x = std::min({pa.x, pb.x, pc.x}), max_x = std::max({pa.x, pb.x, pc.x});
        const float min_z = std::min({pa.z, pb.z, pc.z}), max_z = std::max({pa.z, pb.z, pc.z});
        // Only x and z are shifted by the tile offset. Heights are comparable between tiles as
        // they are.
        const float min_y = std::min({a.position.y, b.position.y, c.position.y});
        const float max_y = std::max({a.position.y, b.position.y, c.position.y});
        const Range columns = samples_over(min_x - 4.0f, max_x + 4.0f);
        const Range rows = samples_over(min_z - 4.0f, max_z + 4.0f);
        for (std::int64_t r = rows.from; r <= rows.to; ++r) {
            for (std::int64_t col = columns.from; col <= columns.to; ++col) {
                // A wall from 0.75 to 3.75 over ground at 0 counts and one starting at 1.0 does
                // not. Ground at 5 stands above both and gets nothing.
                const float h = height(own, col, r);
                // The face reaches from at most 0.75 above the ground to at least the ground.
                if (!(h <= max_y) || !(min_y <= h + 0.75f)) continue;
                const Point p{static_cast<float>(4 * col), static_cast<float>(4 * r)};
                // Distance is taken in plan to the nearest edge, so a sample under the middle of a
                // leaning face is measured to its outline rather than counted as 0.
                const float d = std::min({segment_distance(p, pa, pb), segment_distance(p, pb, pc),
                                          segment_distance(p, pc, pa)});
                ShelterSample& s = samples[static_cast<std::size_t>(r * kSide + col)];
                s.contact = std::max(s.contact, std::max(0.0f, 1.0f - d * 0.25f));
            }
        }
    }
}

// lround takes halves away from zero, so 0.5 of 7 steps is 3.5 and becomes 4. For a factor in [0,
// 1] the result stays within `count` and so fits its bit field.
std::uint8_t steps(float factor, float count) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(factor * count), 0l, 255l));
}

}  // namespace

std::vector<ShelterSample> shelter_samples(std::span<const SceneTile> tiles, std::size_t slot,
                                           std::span<const PlacedFoliage> trees,
                                           const SpeciesMap& species, std::uint64_t season) {
    check(slot < tiles.size(), "shelter of a tile that is not loaded");
    const Around around(tiles, tiles[slot]);
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const SceneTile* t = around.get(dx, dz);
            // Checked for all the loaded tiles of the grid before any sample is read, since cavity
            // reads neighbours too.
            check(t == nullptr || t->server.ground.size() >= kSide * kSide,
                  "tile heights are short");
        }
    }
    // All factors start at 0, which the maximum updates below rely on.
    std::vector<ShelterSample> samples(static_cast<std::size_t>(kSide * kSide));
    add_cavity(around, samples);
    for (const PlacedFoliage& tree : trees) {
        check(tree.slot < tiles.size(), "shelter tree stands on a tile that is not loaded");
        const TileKey on = tiles[tree.slot].key;
        const std::int64_t dx = std::int64_t{on.x} - around.key().x;
        const std::int64_t dz = std::int64_t{on.z} - around.key().z;
        // Trees two or more tiles away are ignored, however wide their crowns.
        if (dx < -1 || dx > 1 || dz < -1 || dz > 1) continue;
        if (tree.stage == kDeadStage || tree.stage == kNoStage) continue;
        const auto found = species.find(tree.code);
        if (found == species.end()) continue;
        check(tree.stage < foliage::kStageCount, "tree life stage past the eight");
        add_tree(around, tree, on, found->second, season, samples);
    }
    // Walks the grid rather than the span, so a further tile with an already seen key adds no
    // parts.
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const SceneTile* t = around.get(dx, dz);
            if (t == nullptr) continue;
            const auto ox = static_cast<float>(dx * 512);
            const auto oz = static_cast<float>(dz * 512);
            for (const formats::StaticPart& part : t->client.parts) {
                // Moving parts have meshes of their own and give no shelter.
                if (part.ref_a != 0 || part.ref_b != 0) continue;
                add_part(around.own(), part, ox, oz, samples);
            }
        }
    }
    return samples;
}

// Contact takes bits 0 to 2, cavity bits 3 and 4, canopy bits 5 to 7. Three factors of 0.5 give 4,
// 2 and 4 steps, or 4 + 16 + 128 = 148.
std::uint8_t shelter_byte(const ShelterSample& sample) {
    return static_cast<std::uint8_t>(steps(sample.contact, 7.0f) | steps(sample.cavity, 3.0f) << 3 |
                                     steps(sample.canopy, 7.0f) << 5);
}

void bake_shelter(std::span<const SceneTile> tiles, std::size_t slot,
                  std::span<const PlacedFoliage> trees, const SpeciesMap& species,
                  std::uint64_t season, MeshData& mesh) {
    const std::vector<ShelterSample> samples = shelter_samples(tiles, slot, trees, species, season);
    check(mesh.vertices.size() % sizeof(TerrainVertex) == 0,
          "ground mesh of whole terrain vertices");
    for (std::size_t at = 0; at < mesh.vertices.size(); at += sizeof(TerrainVertex)) {
        // The mesh is a plain byte buffer, so the coordinates are copied out instead of being read
        // through a cast pointer.
        float x = 0.0f, z = 0.0f;
        std::memcpy(&x, mesh.vertices.data() + at + offsetof(TerrainVertex, x), sizeof x);
        std::memcpy(&z, mesh.vertices.data() + at + offsetof(TerrainVertex, z), sizeof z);
        // Samples lie 4 units apart, so a vertex at (200, 240) maps to 50 + 129 * 60 = 7790.
        // Rounding absorbs small errors in the stored coordinates.
        const long index = std::lround(x * 0.25f) + kSide * std::lround(z * 0.25f);
        check(index >= 0 && index < kSide * kSide, "ground vertex outside its tile");
        mesh.vertices[at + kShelterByte] = shelter_byte(samples[static_cast<std::size_t>(index)]);
    }
}

}  // namespace qm::scene
