#pragma once

// The walk's state of kicked ground litter: the newest kick of every kicked cell, the kick
// effects the world confirmed and the own character's kicks the walk made up ahead of the
// world. Cells are 2 m squares of a 512 m tile, 256 to a side, indexed column + 256 x row;
// positions are whole centimetres. Main thread only.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "qm_core/tiles.hpp"

namespace qm::walk {

// Bits 0-31 the kick's world tick, 32-39 its weight, 40-47 its direction byte.
using KickValue = std::uint64_t;

constexpr KickValue kick_value(std::uint32_t tick, std::uint8_t weight, std::uint8_t direction) {
    return KickValue{tick} | KickValue{weight} << 32 | KickValue{direction} << 40;
}
constexpr std::uint32_t kick_tick(KickValue v) { return static_cast<std::uint32_t>(v); }
constexpr std::uint8_t kick_weight(KickValue v) { return static_cast<std::uint8_t>(v >> 32); }
constexpr std::uint8_t kick_direction(KickValue v) { return static_cast<std::uint8_t>(v >> 40); }
// The renderer's form of the same kick.
constexpr Kick as_kick(KickValue v) { return {kick_tick(v), kick_weight(v), kick_direction(v)}; }

struct KickKey {
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint16_t cell = 0;
    friend auto operator<=>(const KickKey&, const KickKey&) = default;
};

// One kick as lists carry it.
struct KickEntry {
    KickKey key;
    KickValue value = 0;
    friend bool operator==(const KickEntry&, const KickEntry&) = default;
};

// What animates one kick.
struct KickEffect {
    std::uint64_t kicker = 0;  // an entity id, or one made up from the cell
    KickValue previous = 0;    // the cell's kick before, when it had not faded out
    KickValue value = 0;
    std::uint32_t start_tick = 0;
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint16_t cell = 0;
    // The 5 x 5 cells round the kicked one, row by row (index dx + 5 dz, the kicked cell at
    // 12, always 0): faded weight x 8 OR direction, 0 for none.
    std::array<std::uint16_t, 25> neighbours{};
    friend bool operator==(const KickEffect&, const KickEffect&) = default;
};

using KickCells = std::map<KickKey, KickValue>;
// Confirmed effects by (tick, kicker); predicted ones by tick.
using KickEffects = std::map<std::pair<std::uint32_t, std::uint64_t>, KickEffect>;
using PredictedKicks = std::map<std::uint32_t, KickEffect>;

// Confirmed effects kept at most: an effect animates for 20 ticks, so the newest thousand
// cover every walker in sight many times over, and a long session never grows the map.
inline constexpr std::size_t kMaxKickEffects = 1024;

// Stores a confirmed effect under (tick, kicker), replacing an equal key; past the bound the
// oldest ticks go first.
void keep_kick_effect(KickEffects& effects, std::uint32_t tick, const KickEffect& effect);

// The ticks a kicked cell outlives its fade before it is dropped: ten seconds and 35 ticks.
std::uint32_t kick_grace(std::uint32_t rate);

// The weight left of `v` at tick `t` over a period; 0 once faded, for a later kick and without
// a period.
std::uint8_t faded_weight(KickValue v, std::uint32_t t, std::optional<std::uint32_t> period);

// The cells round (`tile_x`, `tile_z`, `cell`) as `KickEffect::neighbours` holds them, faded to
// `t`; neighbours past the tile's edge are looked up in the next tile.
std::array<std::uint16_t, 25> neighbour_snapshot(const KickCells& cells, std::int32_t tile_x, std::int32_t tile_z,
                                                 std::uint16_t cell, std::uint32_t t,
                                                 std::optional<std::uint32_t> period);

// Drops the cells whose kick faded out more than the grace ago at tick `t`; nothing without a
// period.
void prune_kicks(KickCells& cells, std::uint32_t t, std::uint32_t rate);

}  // namespace qm::walk
