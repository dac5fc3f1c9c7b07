/*
 * Grows the blades of one chunk by hashing: tile coordinates, cell and blade number form a key,
 * and salted hashes of that key give place, turn, scale and thinning value. One pass over the
 * chunk's cells counts blades to reserve room; a second places them, drops some near plants and
 * sets the rest on the ground. No state outlives a call, so the order of blades is as repeatable
 * as their values.
 */
#include "qm_render/scene/grass.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "qm_core/result.hpp"

namespace qm::scene {

namespace {

constexpr std::size_t kCells = tile::kCellsPerSide;
constexpr std::size_t kSamples = tile::kSamplesPerSide;
constexpr std::size_t kChunkCells = 8;
constexpr float kCellSide = 4.0f;
// A blade of cell 127 whose hash lies close to 1 can round up to grid position 128. This cap holds
// the cell index at 127, so the reads one sample further stay inside the grid.
constexpr float kLastCell = 127.9999f;
constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;

bool cell_bit(const tile::CellBits& bits, std::size_t x, std::size_t z) {
    const std::size_t k = x + kCells * z;
    return (bits.bytes[k / 8] >> (k % 8)) & 1u;
}

// The top 24 bits of the finaliser of the blade's key salted with s, in [0, 1).
float uniform(std::uint64_t key, std::uint64_t salt) {
    std::uint64_t f = (key ^ salt) * 0xFF51AFD7ED558CCDull;
    const std::uint64_t g = (f ^ (f >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<float>(g >> 40) / 16777216.0f;
}

float ground_at(std::span<const float> heights, float bx, float bz) {
    const float gx = std::min(bx / kCellSide, kLastCell);
    const float gz = std::min(bz / kCellSide, kLastCell);
    const auto i = static_cast<std::size_t>(gx);
    const auto j = static_cast<std::size_t>(gz);
    const float fx = gx - static_cast<float>(i);
    const float fz = gz - static_cast<float>(j);
    const std::size_t at = i + kSamples * j;
    const float h00 = heights[at], h10 = heights[at + 1];
    const float h01 = heights[at + kSamples], h11 = heights[at + kSamples + 1];
    // The two triangles of a cell meet on the diagonal fx + fz = 1, where both formulas come to fx
    // * h10 + fz * h01, so the ground has no step there.
    if (fx + fz <= 1.0f) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
}

}  // namespace

std::vector<GrassBlade> grass_instances(const SceneTile& tile, std::uint8_t chunk,
                                        std::span<const PlantInstance> obstacles,
                                        std::uint32_t blades) {
    const auto& cover = tile.client.ground_cover;
    const std::span<const float> heights = tile.server.ground;
    check(cover.size() >= kSamples * kSamples && heights.size() >= kSamples * kSamples,
          "tile grids are shorter than their cells");
    const tile::CellBits* water = tile.server.water ? &tile.server.water->cells : nullptr;
    // The low 16 bits of each coordinate fill the top half of the key; a negative one wraps, so z
    // = -2 gives 0xFFFE.
    const std::uint64_t d =
        (std::uint64_t{static_cast<std::uint32_t>(tile.key.x) & 0xFFFFu} << 48) |
        (std::uint64_t{static_cast<std::uint32_t>(tile.key.z) & 0xFFFFu} << 32);
    const std::size_t x0 = (chunk & 15u) * kChunkCells;
    const std::size_t z0 = (chunk >> 4) * kChunkCells;

    const auto grown = [&](std::size_t x, std::size_t z) -> std::uint64_t {
        if (cell_bit(tile.server.blocked, x, z) || (water && cell_bit(*water, x, z))) return 0;
        const std::uint64_t density = cover[z * kSamples + x] & 0xFFu;
        // Multiplying before dividing keeps thin cover: with 16 blades, density 16 gives 256 / 255
        // = 1 and density 15 gives 240 / 255 = 0.
        return density * blades / 255;
    };
    std::uint64_t most = 0;
    for (std::size_t z = z0; z < z0 + kChunkCells; ++z) {
        for (std::size_t x = x0; x < x0 + kChunkCells; ++x) most += grown(x, z);
    }
    std::vector<GrassBlade> out;
    // An upper bound, since plants only take blades away; the vector does not reallocate while
    // blades are placed.
    out.reserve(static_cast<std::size_t>(most));
    for (std::size_t z = z0; z < z0 + kChunkCells; ++z) {
        for (std::size_t x = x0; x < x0 + kChunkCells; ++x) {
            const std::uint64_t n = grown(x, z);
            for (std::uint64_t l = 0; l < n; ++l) {
                const std::uint64_t key =
                    (d | (std::uint64_t{z * kSamples + x} << 8) | l) ^ (d >> 33);
                const float bx = (static_cast<float>(x) + uniform(key, 0x11)) * kCellSide;
                const float bz = (static_cast<float>(z) + uniform(key, 0x22)) * kCellSide;
                bool kept = true;
                for (const PlantInstance& p : obstacles) {
                    const float dx = p.x - bx;
                    const float dz = p.z - bz;
                    // 2.25 is 1.5 squared, which spares a square root: scale 2 reaches 3 units,
                    // and a blade exactly that far away is untouched.
                    if (2.25f * (p.scale * p.scale) > dx * dx + dz * dz) {
                        // The value depends on the blade's key alone, so a second plant would
                        // decide the same and the search can stop.
                        kept = uniform(key, 0x33) >= 0.7f;
                        break;
                    }
                }
                if (!kept) continue;
                // Written in place: a blade built aside and copied in costs more than its hashes.
                GrassBlade& blade = out.emplace_back();
                blade.x = bx;
                blade.y = ground_at(heights, bx, bz);
                blade.z = bz;
                blade.turn = uniform(key, 0x44) * kTurn;
                blade.scale = 0.8f + 0.4f * uniform(key, 0x55);
                blade.thin = uniform(key, 0x66);
            }
        }
    }
    return out;
}

}  // namespace qm::scene
