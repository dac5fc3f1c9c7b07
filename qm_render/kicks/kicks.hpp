#pragma once

// Walkers kick the ground litter as they move through it: a kick on a cell sends part of its
// litter into the neighbour it points at and the two beside that one, and the effect fades
// out over 600 seconds. The kick state keeps the kicks the world confirmed and the local
// walker's own recent ones; the cell query gives a cell's litter with the kicks applied, and
// the kicked-litter pass animates the items a fresh kick throws. Frame thread only.
//
// Directions 0 to 7 are the cell offsets (+1, 0), (+1, +1), (0, +1), (-1, +1), (-1, 0),
// (-1, -1), (0, -1), (+1, -1); the opposite of d is d xor 4.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_render/litter/litter.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::kicks {

// Tick, strength and direction; all zero has no effect.
using KickValue = qm::Kick;

// By (tile slot, cell index), slot first.
using KickMap = std::map<std::pair<std::uint64_t, std::uint64_t>, KickValue>;

// A kick the world confirmed.
struct ServerKick {
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint16_t cell = 0;
    std::uint16_t tag = 0;  // carried over from the walk's record
    KickValue value;
    friend bool operator==(const ServerKick&, const ServerKick&) = default;
};

// One of the walk's recent kicks.
struct WalkKick {
    std::uint64_t walker = 0;
    KickValue before;         // the cell's kick before this one
    KickValue after;          // this kick
    std::uint32_t start = 0;  // tick the kick's animation starts
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint16_t cell = 0;
    std::uint16_t tag = 0;
    // The kicks of the 5 x 5 cells round the kicked one, row by row from z offset -2, x offset
    // -2 to +2 within a row: direction in bits 0-2, strength in bits 3-10, 0 for none.
    std::array<std::uint16_t, 25> around{};
    friend bool operator==(const WalkKick&, const WalkKick&) = default;
};

struct LitterKicks {
    KickMap server;
    KickMap own;               // rebuilt every frame from the walk's list
    std::uint32_t tick = 0;    // of the last begin that took
    std::uint32_t period = 0;  // rate x 600; 0 until a begin takes and after a world reset

    // Moves the state to `tick` with the period of `rate`, takes in the confirmed kicks of
    // loaded tiles and drops the kicks that have faded. A rate of 0, or one whose period does
    // not fit 32 bits, changes nothing.
    void begin(std::span<const scene::SceneTile> tiles, std::uint32_t tick, std::uint32_t rate,
               std::span<const ServerKick> confirmed);
    // Rebuilds the own map from the kicks of `walker` that the world has not confirmed yet,
    // faded to `now` (that walker's tick).
    void apply_kick_list(std::span<const scene::SceneTile> tiles, std::span<const WalkKick> list,
                         std::uint64_t walker, std::uint32_t now);
};

struct CellState {
    KickValue value;
    std::uint16_t density = 0;
    bool blocked = false;
    friend bool operator==(const CellState&, const CellState&) = default;
};

// A cell of a loaded tile, or none.
struct CellEntry {
    bool present = false;
    std::uint64_t slot = 0;
    std::uint64_t cell = 0;
};

// An absent cell is blocked and empty; a present one has its map's density and blocked flag,
// and its own kick, else its confirmed one, else none.
CellState cell_state(std::span<const litter::LitterMap> maps, const LitterKicks& kicks,
                     const CellEntry& entry);

// The cell's density and species once its own kick and its neighbours' kicks are applied
// (`tiles::kicked_amount`, with blocked and absent cells in state 1); a cell that had no
// species and gained litter takes the species of the neighbour that sent the most. Its raw
// values when neither it nor a neighbour is kicked. `maps` has one map per tile, in tile
// order.
std::pair<std::uint16_t, std::uint16_t> cell_after_kicks(const LitterKicks& kicks,
                                                         std::span<const scene::SceneTile> tiles,
                                                         std::span<const litter::LitterMap> maps,
                                                         std::uint64_t slot, std::uint64_t cell);

// The cells a kick throws litter into: the kicked cell's neighbours in direction base + each
// offset, those on loaded tiles that are not blocked, with the items each holds under the
// iteration's kick state.
struct KickTarget {
    std::uint64_t slot = 0;
    std::uint64_t cell = 0;
    std::uint32_t items = 0;
    friend bool operator==(const KickTarget&, const KickTarget&) = default;
};

struct KickTargets {
    const LitterKicks* kicks = nullptr;
    std::span<const scene::SceneTile> tiles;
    std::span<const litter::LitterMap> maps;
    TileKey tile;  // of the kicked cell
    std::uint16_t cell = 0;
    std::uint8_t base = 0;  // direction
    std::span<const std::uint8_t> offsets;
    std::size_t next = 0;  // offsets taken so far
};

std::optional<KickTarget> next_kick_target(KickTargets& targets);

struct KickedLitterInstance {
    std::uint64_t slot = 0;  // of the kicked cell: the position's frame
    std::uint64_t hash = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
    float scale = 1.0f;
    std::array<float, 2> unused{};
    float thin = 0.0f;
    float tilt = 0.0f;
    float one = 1.0f;
    std::uint16_t species = 0;  // of the kicked cell before the kick
    std::uint8_t started = 0;   // 1 once the walker's tick reached the start
    friend bool operator==(const KickedLitterInstance&, const KickedLitterInstance&) = default;
};

// (tile slot, cell index, item) of an item the ordinary litter draw skips.
using HiddenItem = std::tuple<std::uint64_t, std::uint64_t, std::uint16_t>;

struct KickedLitter {
    std::vector<KickedLitterInstance> instances;
    std::set<HiddenItem> hidden;
};

// Refills `out` with the items in flight of kicks younger than 20 ticks: each flies for 16
// ticks on an arc from its cell to where a target cell's litter shows it, or, with no room
// there, sinks and shrinks over ticks 17 to 19. `tick` is the frame's tick; a walker shows
// its own kicks at its tick from `walker_ticks`. A rate of 0, or one whose period does not
// fit 32 bits, gives nothing and hides nothing.
void kicked_litter_instances(std::span<const scene::SceneTile> tiles,
                             std::span<const litter::LitterMap> maps,
                             std::span<const WalkKick> list, std::uint32_t tick, std::uint32_t rate,
                             const std::map<std::uint64_t, std::uint32_t>& walker_ticks, float wind,
                             KickedLitter& out);

}  // namespace qm::kicks
