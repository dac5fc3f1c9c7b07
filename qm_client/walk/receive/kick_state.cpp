/*
 * Ages kicks by tick: it tells what weight is left, copies the surroundings of a kick for its
 * effect and drops cells long faded. The stored value stays as it was while a kick fades, since
 * the weight left is worked out on demand from its tick, its weight and the period. Without a
 * period faded_weight gives 0 and prune_kicks keeps everything.
 */
#include "qm_client/walk/receive/kick_state.hpp"

#include "qm_render/kicks/period.hpp"

namespace qm::walk {

// A rate of 20 gives 235 ticks.
std::uint32_t kick_grace(std::uint32_t rate) {
    return static_cast<std::uint32_t>(std::uint64_t{rate} * 10 + 35);
}

std::uint8_t faded_weight(KickValue v, std::uint32_t t, std::optional<std::uint32_t> period) {
    if (!period) return 0;
    return static_cast<std::uint8_t>(tiles::live_strength(as_kick(v), t, *period));
}

std::array<std::uint16_t, 25> neighbour_snapshot(const KickCells& cells, std::int32_t tile_x, std::int32_t tile_z,
                                                 std::uint16_t cell, std::uint32_t t,
                                                 std::optional<std::uint32_t> period) {
    std::array<std::uint16_t, 25> out{};
    const std::int64_t cx = cell % tiles::kCellsPerSide;
    const std::int64_t cz = cell / tiles::kCellsPerSide;
    for (std::int64_t dz = 0; dz < 5; ++dz) {
        for (std::int64_t dx = 0; dx < 5; ++dx) {
            if (dx == 2 && dz == 2) continue;
            // The 100 aims at the cell's centre. From column 255, dx 3 gives column 256, which
            // tile_of_position finds as column 0 of the next tile.
            const std::int64_t x = tile_x * tiles::kTileCentimetres + tiles::kCellCentimetres * (cx + dx - 2) + 100;
            const std::int64_t z = tile_z * tiles::kTileCentimetres + tiles::kCellCentimetres * (cz + dz - 2) + 100;
            const auto at = tiles::tile_of_position(x, z);
            if (!at) continue;
            const auto found = cells.find(KickKey{at->first.x, at->first.z, at->second});
            if (found == cells.end()) continue;
            const std::uint8_t weight = faded_weight(found->second, t, period);
            if (weight == 0) continue;
            // Weight 3 with direction 5 gives 29; the largest weight gives 2040, well within 16
            // bits.
            out[static_cast<std::size_t>(dx + 5 * dz)] =
                static_cast<std::uint16_t>(weight * 8u | kick_direction(found->second));
        }
    }
    return out;
}

void prune_kicks(KickCells& cells, std::uint32_t t, std::uint32_t rate) {
    const auto period = kicks::kick_period(rate);
    if (!period) return;
    const std::uint32_t p = *period;
    const std::uint32_t grace = kick_grace(rate);
    std::erase_if(cells, [&](const auto& entry) {
        const std::uint8_t weight = kick_weight(entry.second);
        // The tick at which the weight has faded to nothing.
        const std::uint32_t fade = weight == 0 ? 0 : p - (p - 1) / weight;
        // With a period of 100, weight 4 fades after 100 - 99 / 4 = 76 ticks, and heavier kicks
        // last longer. The signed difference keeps this right when ticks wrap.
        return static_cast<std::int32_t>(t - (kick_tick(entry.second) + fade + grace)) > 0;
    });
}

void keep_kick_effect(KickEffects& effects, std::uint32_t tick, const KickEffect& effect) {
    effects.insert_or_assign(std::pair{tick, effect.kicker}, effect);
    while (effects.size() > kMaxKickEffects) effects.erase(effects.begin());
}

}  // namespace qm::walk
