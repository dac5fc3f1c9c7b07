/*
 * Works out what litter a cell shows once kicks have moved it, and which items are in flight
 * between cells. LitterKicks maps a tile slot and cell to a kick: begin sets the tick and period
 * and merges confirmed kicks into server, then apply_kick_list, which needs both values, rebuilds
 * own from one walker's unconfirmed kicks. cell_after_kicks combines these with the litter maps
 * for a cell and its eight neighbours. kicked_litter_instances fills a separate LitterKicks for
 * each listed kick and compares the cells before and after it to find what flies where.
 */
#include "qm_render/kicks/kicks.hpp"

#include <algorithm>
#include <limits>

#include "qm_core/result.hpp"
#include "qm_render/kicks/period.hpp"

namespace qm::kicks {

namespace {

// A tile is 256 cells of 200 hundredths, which makes the 512 units used for instance positions
// below.
constexpr std::int64_t kTileHundredths = 51'200;
constexpr std::int64_t kCellHundredths = 200;

std::optional<std::uint64_t> slot_of(std::span<const scene::SceneTile> tiles, TileKey key) {
    for (std::size_t slot = 0; slot < tiles.size(); ++slot) {
        if (tiles[slot].key == key) return slot;
    }
    return std::nullopt;
}

// The cell `dx`, `dz` cells from `cell` of tile `key`, found by its absolute position.
std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_at(
    std::span<const scene::SceneTile> tiles, TileKey key, std::uint64_t cell, std::int64_t dx,
    std::int64_t dz) {
    // Signed, since an offset can lead below 0 or past 255. The 100 added below is half a cell and
    // aims at the centre: column 255 with dx 1 gives 256 * 200 + 100 = 51'300, beyond this tile's
    // 51'200.
    const std::int64_t column = static_cast<std::int64_t>(cell % 256) + dx;
    const std::int64_t row = static_cast<std::int64_t>(cell / 256) + dz;
    const auto at =
        tiles::tile_of_position(key.x * kTileHundredths + column * kCellHundredths + 100,
                                key.z * kTileHundredths + row * kCellHundredths + 100);
    if (!at) return std::nullopt;
    const auto slot = slot_of(tiles, at->first);
    if (!slot) return std::nullopt;
    return std::pair{*slot, std::uint64_t{at->second}};
}

// The neighbour of a cell in direction d: in the same tile when it lies inside, else in the
// first tile (tile order) that holds its centre.
CellEntry neighbour(std::span<const scene::SceneTile> tiles, std::uint64_t slot, std::uint64_t cell,
                    unsigned d) {
    const auto [dx, dz] = tiles::kCompassOffsets[d];
    const std::int64_t column = static_cast<std::int64_t>(cell % 256) + dx;
    const std::int64_t row = static_cast<std::int64_t>(cell / 256) + dz;
    if (column >= 0 && column < 256 && row >= 0 && row < 256) {
        return {true, slot, static_cast<std::uint64_t>(row * 256 + column)};
    }
    const auto found = cell_at(tiles, tiles[slot].key, cell, dx, dz);
    if (!found) return {};
    return {true, found->first, found->second};
}

// Tests for an entry, not for strength, so a stored kick that has faded to nothing still counts.
bool kicked(const LitterKicks& kicks, const CellEntry& entry) {
    if (!entry.present) return false;
    const std::pair key{entry.slot, entry.cell};
    return kicks.own.contains(key) || kicks.server.contains(key);
}

LitterCell as_litter_cell(const CellState& state) {
    return {state.value, state.density, static_cast<std::uint8_t>(state.blocked ? 1 : 0)};
}

// Unpacks a recorded kick: bits 0 to 2 hold the direction, bits 3 to 10 the strength. 805 is 100 *
// 8 + 5, so strength 100 in direction 5. Strength 0 gives the empty value whatever the direction
// bits are.
KickValue around_value(std::uint16_t entry, std::uint32_t tick) {
    if ((entry & 0x07F8) == 0) return {};
    return {tick, static_cast<std::uint8_t>((entry >> 3) & 0xFF),
            static_cast<std::uint8_t>(entry & 7)};
}

}  // namespace

void LitterKicks::begin(std::span<const scene::SceneTile> tiles, std::uint32_t now,
                        std::uint32_t rate, std::span<const ServerKick> confirmed) {
    const auto p = kick_period(rate);
    // Without a period the earlier tick, period and kicks all stay as they are.
    if (!p) return;
    if (period == 0) server.clear();
    tick = now;
    period = *p;
    for (const ServerKick& kick : confirmed) {
        const auto slot = slot_of(tiles, {kick.tile_x, kick.tile_z});
        if (slot) server[{*slot, kick.cell}] = kick.value;
    }
    // Runs after the merge, so a confirmed kick that has already faded out by this tick goes too.
    std::erase_if(server, [&](const auto& entry) {
        return tiles::live_strength(entry.second, tick, period) == 0;
    });
}

// Rebuilds own from the whole list, so kicks that were confirmed or left the list since the last
// call disappear. When several accepted kicks hit one cell, the last in the list wins.
void LitterKicks::apply_kick_list(std::span<const scene::SceneTile> tiles,
                                  std::span<const WalkKick> list, std::uint64_t walker,
                                  std::uint32_t now) {
    own.clear();
    if (period == 0 || tiles.empty()) return;
    for (const WalkKick& kick : list) {
        if (kick.walker != walker) continue;
        const auto slot = slot_of(tiles, {kick.tile_x, kick.tile_z});
        if (!slot) continue;
        const std::pair key{*slot, std::uint64_t{kick.cell}};
        const auto confirmed = server.find(key);
        // The unsigned difference is read as signed, so the order survives a wrap of the tick
        // counter: a kick at 5 against a confirmed one at 4'294'967'290 gives 11 and counts as
        // newer.
        if (confirmed != server.end() &&
            static_cast<std::int32_t>(kick.after.start_tick - confirmed->second.start_tick) <= 0) {
            continue;  // the world has this kick or a later one
        }
        // Moves the kick's start to tick, with the strength it has left at now. Strength 200,
        // period 1000 and age 250 leave 200 * 750 / 1000 = 150. A start later than now counts as
        // age 0.
        const std::uint64_t age = now >= kick.after.start_tick ? now - kick.after.start_tick : 0;
        const std::uint64_t left = age < period ? period - age : 0;
        const auto f = static_cast<std::uint8_t>(kick.after.strength * left / period);
        // A spent kick is stored as an empty value rather than left out, so it still overrides an
        // older server entry for the cell.
        own[key] = f > 0 ? KickValue{tick, f, kick.after.direction} : KickValue{};
    }
}

CellState cell_state(std::span<const litter::LitterMap> maps, const LitterKicks& kicks,
                     const CellEntry& entry) {
    // A cell outside the loaded tiles acts as blocked and bare.
    if (!entry.present) return {{}, 0, true};
    const litter::LitterMap& map = maps[entry.slot];
    CellState state{{}, map.density[entry.cell], map.blocked[entry.cell] != 0};
    const std::pair key{entry.slot, entry.cell};
    // own comes first because apply_kick_list admits a kick only if it is newer than the confirmed
    // one.
    if (const auto own = kicks.own.find(key); own != kicks.own.end()) {
        state.value = own->second;
    } else if (const auto server = kicks.server.find(key); server != kicks.server.end()) {
        state.value = server->second;
    }
    return state;
}

// Returns density and species. The stored pair comes back unchanged unless the cell or one of its
// eight neighbours has a kick entry; only then does a blocked cell report {0, 0}.
std::pair<std::uint16_t, std::uint16_t> cell_after_kicks(const LitterKicks& kicks,
                                                         std::span<const scene::SceneTile> tiles,
                                                         std::span<const litter::LitterMap> maps,
                                                         std::uint64_t slot, std::uint64_t cell) {
    check(slot < maps.size() && slot < tiles.size() && cell < litter::kCellCount,
          "kicked cell outside the loaded tiles");
    const std::pair raw{maps[slot].density[cell], maps[slot].species[cell]};
    if (kicks.own.empty() && kicks.server.empty()) return raw;
    const CellEntry self{true, slot, cell};
    std::array<CellEntry, 8> around{};
    for (unsigned d = 0; d < 8; ++d) around[d] = neighbour(tiles, slot, cell, d);
    if (!kicked(kicks, self) && std::none_of(around.begin(), around.end(), [&](const CellEntry& e) {
            return kicked(kicks, e);
        })) {
        return raw;
    }
    const CellState own = cell_state(maps, kicks, self);
    if (own.blocked) return {0, 0};
    if (kicks.period == 0) return raw;
    std::array<CellState, 8> states{};
    std::array<LitterCell, 8> cells{};
    for (unsigned d = 0; d < 8; ++d) {
        states[d] = cell_state(maps, kicks, around[d]);
        cells[d] = as_litter_cell(states[d]);
    }
    const auto after = tiles::kicked_amount(as_litter_cell(own), cells, kicks.tick, kicks.period);
    check(after.has_value(), "a begun kick state has a period");
    const std::uint16_t density = *after;
    if (raw.second != 0 || density == 0) return {density, raw.second};
    // Litter came into a cell that had none: it is of the species that sent the most.
    std::int64_t most = 0;
    std::uint16_t species = 0;
    for (unsigned j = 0; j < 8; ++j) {
        if (!around[j].present) continue;
        const std::uint32_t fade = tiles::live_strength(states[j].value, kicks.tick, kicks.period);
        // j leads from this cell to the neighbour, so j ^ 4 leads back. Subtracting the kick's
        // direction tells how far this cell lies off its line: neighbour 2 kicking in direction 6
        // gives 0, straight at this cell, and direction 5 gives 1.
        const std::int64_t sent =
            tiles::kick_share(states[j].density, fade, ((j ^ 4u) - states[j].value.direction) & 7u);
        // Strictly more, so on a tie the lowest direction keeps its species.
        if (sent > most) {
            most = sent;
            species = maps[around[j].slot].species[around[j].cell];
        }
    }
    return {density, species};
}

// Each call resumes at targets.next, so repeated calls run through the offsets once. Directions
// wrap: base 7 with offset 1 is direction 0. Blocked cells and cells outside the loaded tiles are
// skipped, and the item count reflects the kicks as they stand at the call.
std::optional<KickTarget> next_kick_target(KickTargets& targets) {
    while (targets.next < targets.offsets.size()) {
        const unsigned direction = (targets.base + targets.offsets[targets.next++]) & 7u;
        const auto [dx, dz] = tiles::kCompassOffsets[direction];
        const auto found = cell_at(targets.tiles, targets.tile, targets.cell, dx, dz);
        if (!found) continue;
        const auto [slot, cell] = *found;
        if (targets.maps[slot].blocked[cell] != 0) continue;
        const auto [density, species] =
            cell_after_kicks(*targets.kicks, targets.tiles, targets.maps, slot, cell);
        return KickTarget{slot, cell, litter::item_count(density)};
    }
    return std::nullopt;
}

void kicked_litter_instances(std::span<const scene::SceneTile> tiles,
                             std::span<const litter::LitterMap> maps,
                             std::span<const WalkKick> list, std::uint32_t tick, std::uint32_t rate,
                             const std::map<std::uint64_t, std::uint32_t>& walker_ticks, float wind,
                             KickedLitter& out) {
    // Cleared ahead of the early returns, so none of them leaves the previous call's results
    // behind.
    out.instances.clear();
    out.hidden.clear();
    if (list.empty() || maps.size() != tiles.size()) return;
    // The fade below divides by the period: without one nothing flies.
    const auto period = kick_period(rate);
    if (!period) return;
    constexpr std::array<std::uint8_t, 3> kSpread{7, 0, 1};  // left, straight on, right

    for (const WalkKick& r : list) {
        const TileKey key{r.tile_x, r.tile_z};
        const auto found_slot = slot_of(tiles, key);
        if (!found_slot) continue;
        const std::uint64_t slot = *found_slot;
        const std::uint64_t cell = r.cell;
        const auto shown = walker_ticks.find(r.walker);
        const std::uint32_t g = shown != walker_ticks.end() ? shown->second : tick;
        // Signed, so a kick that starts after the shown tick gets a negative age; its items then
        // wait at their source with started at 0.
        const auto age = static_cast<std::int32_t>(g - r.start);
        if (age > 19) continue;

        // k holds just this kick's surroundings, from a grid five cells wide. Two cells each way
        // matter because a target lies one cell off and its own neighbours one further. Index 7
        // means dx 0, dz -1.
        LitterKicks k;
        k.tick = r.after.start_tick;
        k.period = *period;
        for (std::size_t m = 0; m < r.around.size(); ++m) {
            if (r.around[m] == 0) continue;
            const auto at = cell_at(tiles, key, cell, static_cast<std::int64_t>(m % 5) - 2,
                                    static_cast<std::int64_t>(m / 5) - 2);
            if (at) k.server[*at] = around_value(r.around[m], r.after.start_tick);
        }
        // Written after the loop so that it replaces anything the grid's centre, index 12, put
        // there.
        k.server[{slot, cell}] = r.before;
        const auto [density_before, species_before] = cell_after_kicks(k, tiles, maps, slot, cell);
        const std::uint32_t items_before = litter::item_count(density_before);

        std::vector<KickTarget> targets;
        // The targets have to be counted while k still holds r.before. Counted after the switch to
        // r.after, they would already include the arrivals and none would be found below.
        KickTargets walk{
            &k, tiles, maps, key, static_cast<std::uint16_t>(cell), r.after.direction, kSpread};
        while (auto target = next_kick_target(walk)) targets.push_back(*target);

        k.server[{slot, cell}] = r.after;
        const std::uint32_t items_after =
            litter::item_count(cell_after_kicks(k, tiles, maps, slot, cell).first);
        std::vector<HiddenItem> arrivals;
        for (const KickTarget& t : targets) {
            const std::uint32_t now_items =
                litter::item_count(cell_after_kicks(k, tiles, maps, t.slot, t.cell).first);
            for (std::uint32_t j = t.items; j < now_items; ++j)
                arrivals.emplace_back(t.slot, t.cell, static_cast<std::uint16_t>(j));
        }
        if (targets.empty()) continue;  // nothing leaves: the cell just shows fewer items

        const float l = std::clamp(static_cast<float>(age) / 16.0f, 0.0f, 1.0f);
        // A parabola that is 0 at both ends and 1 at age 8, when the item is 0.8 above the
        // straight path.
        const float arc = 4.0f * l * (1.0f - l);
        const auto lerp = [l](float a, float b) { return a + (b - a) * l; };
        const scene::SceneTile& kicked_tile = tiles[slot];
        // The items that leave the cell, the n-th of them to arrival slot n while there is one.
        for (std::uint32_t j = items_after, n = 0; j < items_before; ++j, ++n) {
            const auto item = static_cast<std::uint16_t>(j);
            HiddenItem destination;
            std::uint32_t destination_tick = 0;
            const bool arriving = n < arrivals.size();
            if (arriving) {
                // The flight is over at age 16; from then on this kick no longer hides the
                // destination item, which takes the flying one's place.
                if (age > 15) continue;
                destination = arrivals[n];
                out.hidden.insert(destination);
                destination_tick = tick;
            } else {
                const KickTarget& t = targets[n % targets.size()];
                destination = {t.slot, t.cell, item};
                destination_tick = r.start + 16;
            }
            // Once the kick has begun, the source pose is fixed at its start tick so the take-off
            // point stays put; before that it follows the shown tick.
            const litter::LitterItem source =
                litter::place_litter(kicked_tile, static_cast<std::uint16_t>(cell), item,
                                     age >= 0 ? r.start : g, rate, wind);
            out.hidden.insert({slot, cell, item});
            const scene::SceneTile& landing = tiles[std::get<0>(destination)];
            litter::LitterItem end =
                litter::place_litter(landing, static_cast<std::uint16_t>(std::get<1>(destination)),
                                     std::get<2>(destination), destination_tick, rate, wind);
            if (!arriving) {
                end.y = landing.ground_height(end.x, end.z) + 0.02f;
                end.tilt = 0.0f;
            }
            // Brings the end point into the kicked tile's coordinates: a landing tile one further
            // in x adds 512.
            end.x += static_cast<float>((std::int64_t{landing.key.x} - kicked_tile.key.x) * 512);
            end.z += static_cast<float>((std::int64_t{landing.key.z} - kicked_tile.key.z) * 512);

            KickedLitterInstance flying;
            flying.slot = slot;
            flying.hash = source.hash;
            flying.x = lerp(source.x, end.x);
            flying.y = lerp(source.y, end.y) + 0.8f * arc;
            flying.z = lerp(source.z, end.z);
            flying.yaw = lerp(source.yaw, end.yaw);
            flying.scale = lerp(source.scale, end.scale);
            flying.unused = source.unused;
            flying.thin = source.thin;
            flying.tilt = lerp(source.tilt, end.tilt) + arc;
            flying.one = source.one;
            // Only items without an arrival slot reach this age. They sink and shrink: age 17
            // lowers them by 0.03 at three quarters of the scale, age 19 by 0.09 at one quarter.
            // At age 20 the scale would be 0, and the age test above has already dropped the kick.
            if (age >= 17) {
                const auto past = static_cast<float>(age - 16);
                flying.y -= 0.12f * past / 4.0f;
                flying.scale *= 1.0f - past / 4.0f;
            }
            flying.species = species_before;
            flying.started = age >= 0 ? 1 : 0;
            out.instances.push_back(flying);
        }
    }
}

}  // namespace qm::kicks
