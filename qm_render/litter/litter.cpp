/*
 * Spreads the litter of trees over cells, condenses the cells for the ground vertices and places
 * single items in them. build_litter_maps first lets each tree add its share to the scratch of the
 * tiles being built, then finish applies the blockers and the tile's litter grid and narrows the
 * sums to densities. Shedding works on whole hundredths of a unit in coordinates that span tiles,
 * so a tree can reach over a border. place_litter keeps no state: it derives spot, hop and pose
 * from a hash of tile, cell and item together with the tick, so any tick can be asked for in any
 * order.
 */
#include "qm_render/litter/litter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "qm_core/result.hpp"
#include "qm_render/scene/reach.hpp"
#include "qm_render/scene/species_view.hpp"

namespace qm::litter {

namespace {

// A tile is 256 cells of 200 hundredths, or 512 units.
constexpr std::int64_t kTileHundredths = 51'200;
constexpr std::int64_t kCellHundredths = 200;
// Far past every tile of the i32 range: a tree there reaches no loaded tile.
constexpr std::int64_t kFarHundredths = std::int64_t{1} << 48;

constexpr std::uint64_t kM1 = 0xff51afd7ed558ccdull;
constexpr std::uint64_t kM2 = 0xc4ceb9fe1a85ec53ull;
// Equals kM1 * kM2 modulo 2^64, so multiplying by it does both steps at once when no salt is mixed
// in between them.
constexpr std::uint64_t kM3 = 0xed77e7f1c90aa277ull;

// Division in C++ truncates towards zero, which would put cell -1 on tile 0. Rounding down gives
// floor_div(-1, 256) = -1, so cells left of the origin land on the tile to the left.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// For a positive b the result lies in [0, b): floor_mod(-1, 256) is 255, the last column of tile
// -1.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        // A sum can only overflow when both terms have the same sign, so the sign of b tells which
        // end was passed.
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) {
    // Added in 64 bits; the shares passed in fit 32 bits, so the total cannot wrap before it is
    // capped.
    const std::uint64_t total = std::uint64_t{a} + b;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
}

// The scratch of one map being built.
struct Building {
    // While trees shed, only map.species is written in here. `sum` gathers all shares in 32 bits,
    // `best` holds the largest single share so far, and density and blocked wait for finish.
    LitterMap map;
    std::vector<std::uint32_t> sum = std::vector<std::uint32_t>(kCellCount);
    std::vector<std::uint32_t> best = std::vector<std::uint32_t>(kCellCount);
};

// Finds the map of an absolute tile index; remembers the last tile asked for, since the cells
// of one tree mostly fall on one tile.
class TileIndex {
  public:
    explicit TileIndex(std::map<TileKey, std::size_t> positions)
        : positions_(std::move(positions)) {}

    // Returns null for a tile that is not being built, and remembers that answer too. The pointer
    // leads into `maps`, which must not be resized while the index is in use.
    Building* find(std::int64_t x, std::int64_t z, std::vector<Building>& maps) {
        constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
        // Tested before the narrowing casts, which would otherwise wrap a distant index onto some
        // other tile.
        if (x < lo || x > hi || z < lo || z > hi) return nullptr;
        const TileKey key{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
        // The flag is needed as well as the key, because cached_key_ holds a value before the
        // first lookup.
        if (!cached_ || key != cached_key_) {
            const auto found = positions_.find(key);
            cached_ = true;
            cached_key_ = key;
            cached_at_ = found == positions_.end() ? nullptr : &maps[found->second];
        }
        return cached_at_;
    }

  private:
    std::map<TileKey, std::size_t> positions_;
    bool cached_ = false;
    TileKey cached_key_;
    Building* cached_at_ = nullptr;
};

// Adds one tree's share to each cell whose centre lies nearer than its reach. The share falls with
// the square of the distance: with strength 1,000 and reach 200, a centre 100 off in both x and z
// has d2 = 20,000 of r2 = 40,000 and gets 500.
void shed(const scene::PlacedFoliage& tree, const scene::SceneTile& tile,
          const foliage::FoliageSet& set, std::uint64_t season, TileIndex& index,
          std::vector<Building>& maps) {
    if (set.plant_class != 0 || set.variants.empty()) return;
    if (tree.stage < 2 || tree.stage > 4) return;
    const float r = scene::canopy_reach(set, tree.variant);
    std::int64_t reach =
        scene::reach_hundredths(r * scene::stage_size(set, tree.stage) * tree.scale);
    const std::uint64_t strength = scene::litter_strength(set, season);
    if (strength == 0 || reach < 1) return;
    // Capping the reach keeps r2 at 51,200^2 = 2,621,440,000, below 2^32, which the product in the
    // share relies on.
    reach = std::min(reach, kMostReach);
    // Moves the foot from tile-local to absolute hundredths: x = 257 on tile 1 is 25,700 + 51,200
    // = 76,900. The sum saturates, so a huge position cannot wrap round to a near one.
    const std::int64_t cx =
        saturating_add(scene::reach_hundredths(tree.x), tile.key.x * kTileHundredths);
    const std::int64_t cz =
        saturating_add(scene::reach_hundredths(tree.z), tile.key.z * kTileHundredths);
    // Past this test, adding or taking away the reach and squaring the differences stay well
    // within 64 bits.
    if (cx < -kFarHundredths || cx > kFarHundredths || cz < -kFarHundredths || cz > kFarHundredths)
        return;
    const std::int64_t r2 = reach * reach;
    // The bounds include both ends and may take in cells outside the circle, which the distance
    // test drops. A foot at 25,700 with reach 200 gives cells 127 to 129, of which only 128 gets a
    // share along x.
    const std::int64_t x_from = floor_div(cx - reach, kCellHundredths);
    const std::int64_t x_to = floor_div(cx + reach, kCellHundredths);
    const std::int64_t z_from = floor_div(cz - reach, kCellHundredths);
    const std::int64_t z_to = floor_div(cz + reach, kCellHundredths);
    for (std::int64_t zc = z_from; zc <= z_to; ++zc) {
        // The 100 moves from the cell's edge to its centre.
        const std::int64_t dz = zc * kCellHundredths + 100 - cz;
        const std::int64_t tz = floor_div(zc, kCellsPerSide);
        const std::int64_t row = floor_mod(zc, kCellsPerSide);
        for (std::int64_t xc = x_from; xc <= x_to; ++xc) {
            const std::int64_t dx = xc * kCellHundredths + 100 - cx;
            const std::int64_t d2 = dx * dx + dz * dz;
            // The rim itself is outside, so r2 - d2 is positive when it is cast to unsigned below.
            if (d2 >= r2) continue;
            // Looked up for each cell, since one tree's circle may cross onto other tiles. Cells
            // of tiles that are not being built are dropped.
            Building* at = index.find(floor_div(xc, kCellsPerSide), tz, maps);
            if (at == nullptr) continue;
            const std::size_t cell =
                static_cast<std::size_t>(row * 256 + floor_mod(xc, kCellsPerSide));
            // Below 2^56: r2 < 2^32 and strength < 2^16.
            const auto a =
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(r2 - d2) * strength * 256 /
                                           static_cast<std::uint64_t>(r2) / 256);
            at->sum[cell] = saturating_add(at->sum[cell], a);
            // The strict comparison keeps the earlier tree on a tie, so the order of placements
            // matters. A share rounded down to 0 never names a species, because `best` starts at
            // 0.
            if (at->best[cell] < a) {
                at->best[cell] = a;
                at->map.species[cell] = tree.code;
            }
        }
    }
}

// Marks the cells whose centre lies inside the outline (even-odd rule in f32): per row of
// cells, the outline's crossings of the row's centre line, and the cells left of an odd
// number of them.
void mark_inside(std::span<const Vec2> outline, std::vector<std::uint8_t>& inside) {
    const std::size_t n = outline.size();
    if (n == 0) return;
    float min_z = outline[0].z, max_z = outline[0].z;
    for (const Vec2& p : outline) {
        min_z = std::min(min_z, p.z);
        max_z = std::max(max_z, p.z);
    }
    std::vector<float> crossings;
    for (std::size_t z = 0; z < kCellsPerSide; ++z) {
        const float pz = (static_cast<float>(z) + 0.5f) * 2.0f;
        // Wholly below or above every point: no edge straddles the line.
        if (!(pz >= min_z) || !(pz < max_z)) continue;
        crossings.clear();
        for (std::size_t k = 0; k < n; ++k) {
            const Vec2& a = outline[k];
            // Each point is joined to the one before it, and the first to the last, so the outline
            // closes without repeating a point.
            const Vec2& b = outline[k == 0 ? n - 1 : k - 1];
            // An end exactly on the line counts as below it, so a corner shared by two edges is
            // not counted twice where the outline passes through. Level edges never qualify, which
            // also keeps the divisor from being 0.
            if ((pz < a.z) != (pz < b.z)) {
                crossings.push_back((pz - a.z) * (b.x - a.x) / (b.z - a.z) + a.x);
            }
        }
        if (crossings.empty()) continue;
        // Sorted crossings let `right` move only forwards while the row is walked.
        std::sort(crossings.begin(), crossings.end());
        std::size_t right = 0;  // crossings at or left of the cell centre
        for (std::size_t x = 0; x < kCellsPerSide; ++x) {
            const float px = (static_cast<float>(x) + 0.5f) * 2.0f;
            while (right < crossings.size() && !(px < crossings[right])) ++right;
            // With crossings at 240 and 250, the centre 241 has one crossing to its right and is
            // inside, while 251 has none. Cells are only ever set, so several storeys mark their
            // union.
            if ((crossings.size() - right) % 2 == 1) inside[z * kCellsPerSide + x] = 1;
        }
    }
}

// Runs once per map, after all trees have shed, because it reads the complete sums.
void finish(Building& building, const scene::SceneTile& tile) {
    std::vector<std::uint8_t> inside(kCellCount, 0);
    for (const formats::StoreyVolume& storey : tile.client.storeys)
        mark_inside(storey.outline, inside);
    const auto& grid = tile.client.litter;
    check(!grid || grid->size() == kCellCount, formats::kInvalidLitterMap);
    LitterMap& map = building.map;
    for (std::size_t j = 0; j < kCellCount; ++j) {
        const std::size_t x = j % kCellsPerSide;
        const std::size_t z = j / kCellsPerSide;
        // The tile's blocked cells are 4 units wide, twice a litter cell, hence the halved
        // indices.
        bool blocked = tile::cell_flag(tile.server.blocked, x / 2, z / 2) || inside[j] != 0;
        std::uint64_t v = building.sum[j];
        if (grid) {
            const std::uint8_t f = (*grid)[j];
            // The product is taken before the shift, so 128 leaves the sum as it is and 255 nearly
            // doubles it: 1,000 becomes 1,992. A 32-bit sum times a byte fits 64 bits.
            v = v * f >> 7;
            if (f == 0) blocked = true;
        }
        // Narrowed only after scaling, so a low grid byte still acts on the full sum. The species
        // stays set on blocked cells, so readers must look at the density first.
        map.density[j] =
            blocked ? 0 : static_cast<std::uint16_t>(std::min<std::uint64_t>(v, 65'535));
        map.blocked[j] = blocked ? 1 : 0;
    }
}

std::uint64_t mix(std::uint64_t a) { return (a ^ (a >> 33)) * kM2; }

// Takes the top 24 bits, which a float holds exactly, so the result is in [0, 1) and never rounds
// up to 1.
float unit_of(std::uint64_t b) { return static_cast<float>(b >> 40) * 0x1p-24f; }

// u(i) of the item's hash state s.
float uniform(std::uint64_t s, std::uint64_t salt) { return unit_of(mix((s ^ salt) * kM1)); }

// Chooses which of the eight periods of a block, 0 to 7, holds the item's hop. The same state and
// block always give the same answer, so a past hop can be worked out again.
std::uint64_t pick(std::uint64_t s, std::uint64_t block) {
    const std::uint64_t t = mix((s ^ block) * kM1);
    return (t ^ (t >> 33)) & 7;
}

struct Spot {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Where the hop of a given period lands. It depends only on its arguments, so the end of one hop
// can be recomputed later as the start of the next.
Spot hop_spot(const scene::SceneTile& tile, std::uint64_t s, std::uint64_t period, float cell_x,
              float cell_z) {
    const std::uint32_t salted = static_cast<std::uint32_t>(period) ^ 0xa318u;
    std::uint64_t a = (s ^ salted) * kM1;
    a = a ^ (a >> 33);
    // This is the x draw with salt 0, folded into one multiplication; the z draw below has salt 1
    // and needs both steps.
    const std::uint64_t c = a * kM3;
    const float ux = unit_of(mix(c));
    const std::uint64_t d = ((a * kM2) ^ 1) * kM1;
    const float uz = unit_of(mix(d));
    Spot spot;
    // Keeps 5% of the cell clear on each side: column 44 gives x from 88.1 to 89.9.
    spot.x = 2.0f * (cell_x + 0.05f + 0.9f * ux);
    spot.z = 2.0f * (cell_z + 0.05f + 0.9f * uz);
    spot.y = tile.ground_height(spot.x, spot.z) + 0.02f;
    return spot;
}

// sin(2 pi U) for U in [-0.25, 0.25], by the odd Taylor polynomial to the ninth power.
float sine_of_turn(float u) {
    // At a quarter turn, the far end of the range, the first term left out is about 4e-6.
    const float x = 6.2831855f * u;
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f +
                             x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 / 362880.0f))));
}

}  // namespace

// Rounds up, so any litter at all shows one item: 1 gives 1, 92 gives 23, and 93 already gives 24.
std::uint32_t item_count(std::uint16_t density) {
    return std::min<std::uint32_t>(kMostItems, (std::uint32_t{density} + 3) / 4);
}

std::vector<LitterMap> build_litter_maps(std::span<const scene::SceneTile> tiles,
                                         std::span<const std::uint64_t> build_list,
                                         std::span<const scene::PlacedFoliage> placements,
                                         const scene::SpeciesMap& species, std::uint64_t season) {
    std::vector<Building> maps(build_list.size());
    std::map<TileKey, std::size_t> positions;
    for (std::size_t k = 0; k < build_list.size(); ++k) {
        check(build_list[k] < tiles.size(), "litter build names a tile that is not loaded");
        // Should a key occur twice, emplace keeps the first position and the later map gets no
        // shares.
        positions.emplace(tiles[build_list[k]].key, k);
    }
    // From this point `maps` keeps its size, since the index holds pointers into it.
    TileIndex index(std::move(positions));
    // Goes through all placements, including trees on tiles outside the build list, as their
    // litter may reach a listed one.
    for (const scene::PlacedFoliage& tree : placements) {
        check(tree.slot < tiles.size(), "litter tree stands on a tile that is not loaded");
        const auto found = species.find(tree.code);
        if (found == species.end()) continue;
        shed(tree, tiles[tree.slot], found->second, season, index, maps);
    }
    std::vector<LitterMap> out;
    out.reserve(maps.size());
    for (std::size_t k = 0; k < maps.size(); ++k) {
        finish(maps[k], tiles[build_list[k]]);
        out.push_back(std::move(maps[k].map));
    }
    return out;
}

std::vector<LitterTexel> build_litter_texels(const LitterMap& map,
                                             const scene::SpeciesMap& species) {
    std::vector<LitterTexel> out(scene::kLitterTexelCount);
    for (std::size_t vz = 0; vz <= 128; ++vz) {
        for (std::size_t vx = 0; vx <= 128; ++vx) {
            // Vertices stand 4 units apart, on every second cell border. Vertex 10 gathers cells
            // 19 and 20, vertex 0 takes cell 0 twice, and vertex 128 has cell 255 and the skipped
            // 256.
            const std::size_t c0 = vx == 0 ? 0 : 2 * vx - 1, c1 = 2 * vx;
            const std::size_t r0 = vz == 0 ? 0 : 2 * vz - 1, r1 = 2 * vz;
            const std::array<std::pair<std::size_t, std::size_t>, 4> cells{
                {{c0, r0}, {c1, r0}, {c0, r1}, {c1, r1}}};
            std::uint32_t sum = 0;
            std::uint16_t code = 0;
            for (const auto& [c, r] : cells) {
                if (c >= kCellsPerSide || r >= kCellsPerSide) continue;
                const std::size_t j = r * kCellsPerSide + c;
                sum += map.density[j];
                // The last cell with litter names the class, not the one with the most, so the
                // order of `cells` matters.
                if (map.density[j] != 0) code = map.species[j];
            }
            LitterTexel& texel = out[vz * 129 + vx];
            // Full at 384, which is four cells of 96, the density up to which a cell still gains
            // items at one per 4.
            texel[0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, 255 * sum / 384));
            const auto found = species.find(code);
            texel[1] = code != 0 && found != species.end() ? scene::litter_class(found->second) : 0;
        }
    }
    return out;
}

LitterItem place_litter(const scene::SceneTile& tile, std::uint16_t cell, std::uint16_t item,
                        std::uint32_t tick, std::uint32_t rate, float wind) {
    // Packs tile x, tile z, cell and item into one key. The casts to 16 bits keep a negative
    // coordinate from spreading ones over the upper fields: -3 becomes 0xFFFD. An item number
    // above 255 would run into the cell's bits.
    const std::uint64_t key = std::uint64_t{static_cast<std::uint16_t>(tile.key.x)} << 48 |
                              std::uint64_t{static_cast<std::uint16_t>(tile.key.z)} << 32 |
                              std::uint64_t{cell} << 8 | item;
    std::uint64_t s = (key ^ (key >> 33)) * kM1;
    s = (s ^ (s >> 33)) * kM2;
    const float cell_x = static_cast<float>(cell & 0xFF);
    const float cell_z = static_cast<float>(cell >> 8);

    LitterItem out;
    out.hash = s ^ (s >> 33);
    // In float, 255 plus a draw just below 1 can round to 256, which would put the item at 512, on
    // the next tile.
    out.x = std::min(2.0f * (cell_x + uniform(s, 1)), 511.99f);
    out.z = std::min(2.0f * (cell_z + uniform(s, 2)), 511.99f);
    out.yaw = uniform(s, 3) * 6.2831855f;
    out.scale = uniform(s, 4) * 0.4f + 0.8f;
    out.thin = uniform(s, 5);
    // The base spot's height is read only where the item shows it.
    const auto rest = [&] {
        out.y = tile.ground_height(out.x, out.z) + 0.02f;
        return out;
    };
    // The comparison is false for NaN too, which therefore counts as no wind.
    const float w = wind > 0.0f ? std::min(wind, 1.0f) : 0.0f;
    if (w == 0.0f) return rest();

    const std::uint32_t ticks_a_second = std::max<std::uint32_t>(rate, 1);
    // round(3w), half away from zero, for w in (0, 1].
    const float thirds = 3.0f * w;
    const std::uint64_t steps = thirds >= 2.5f ? 3 : thirds >= 1.5f ? 2 : thirds >= 0.5f ? 1 : 0;
    // The period runs from 6 seconds in faint wind down to 3 at full: wind 0.5 gives 2 steps, so 4
    // seconds, or 80 ticks at rate 20.
    const std::uint64_t period = (6 - steps) * ticks_a_second;
    const std::uint64_t now = tick;
    // Both branches give the same quotient; the first divides in 32 bits where the period fits.
    const std::uint64_t l = period <= std::numeric_limits<std::uint32_t>::max()
                                ? std::uint32_t{tick} / static_cast<std::uint32_t>(period)
                                : now / period;
    const std::uint64_t block = l >> 3;
    // The latest hop at or before now. At tick 1,000 with period 60, l is 16 and block is 2; a
    // pick of 0 gives hop 16, begun at tick 960, while any other pick is still ahead and the hop
    // of block 1 counts.
    std::uint64_t n = (l & ~std::uint64_t{7}) | pick(s, block);
    if (n > l) {
        if (block == 0) return rest();  // the block's first hop is still to come
        n = ((block - 1) << 3) | pick(s, block - 1);
    }
    const Spot end = hop_spot(tile, s, n, cell_x, cell_z);
    Spot start;
    // Hops 0 to 7 belong to the first block and have no earlier landing, so they start from the
    // base spot.
    if (n > 7) {
        const std::uint64_t previous_block = (n >> 3) - 1;
        start = hop_spot(tile, s, previous_block * 8 + pick(s, previous_block), cell_x, cell_z);
    } else {
        // Called for its effect on `out`, whose height must be filled in before it is copied.
        rest();
        start = {out.x, out.y, out.z};
    }
    // n never exceeds l, so the subtraction cannot wrap. The hop takes one second and the period
    // at least three, so it is over before the next can start.
    const float progress =
        std::min(1.0f, static_cast<float>(now - period * n) / static_cast<float>(ticks_a_second));
    const auto lerp = [progress](float a, float b) { return a + (b - a) * progress; };
    // 0 at both ends and 1 half way, so the item leaves and lands on the ground without a jump.
    const float arc = 4.0f * progress * (1.0f - progress);
    out.x = lerp(start.x, end.x);
    out.y = lerp(start.y, end.y) + w * 0.8f * arc;
    out.z = lerp(start.z, end.z);
    float u = progress < 1.0f ? progress : 0.0f;  // R less its whole part
    // Folds the turn into the range sine_of_turn covers without changing its sine: 0.5 becomes 0,
    // 0.6 becomes -0.1 and 0.9 becomes -0.1 as well.
    if (u >= 0.75f) {
        u = u - 1.0f;
    } else if (u >= 0.25f) {
        u = 0.5f - u;
    }
    // A quarter of the way in full wind, the arc is 0.75 and the sine 1, so the tilt is 0.75
    // radians.
    out.tilt = w * arc * sine_of_turn(u);
    out.moving = progress < 1.0f;
    return out;
}

}  // namespace qm::litter
