/*
 * Turns the world's kick events into the walk's frame state and passes kicks on to the continent's
 * litter. apply_kick_event picks a handler by the event's index; the handlers update the newest
 * kick per cell and the effects that animate kicks, and hand_on gives the result to the continent
 * when there is one. Own kicks are predicted by own_kick, dropped by kick_effect once the world
 * confirms the same tick and kicker, and cut back by rewind_kicks. Since kick_cells holds the
 * state, restart_kicks can fill a continent again from it.
 */
#include "qm_client/walk/receive/kicks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "qm_core/overloaded.hpp"
#include "qm_render/kicks/kicks.hpp"
#include "qm_render/kicks/period.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::receive {

namespace {

namespace we = walk::world_event;
using walk::FrameState;
using walk::KickEffect;
using walk::KickEntry;
using walk::KickKey;
using walk::KickValue;

// The walk's current world tick: the last snapshot tick the session reported.
std::uint32_t world_tick(const FrameState& f) { return f.snapshot_tick.value_or(0); }

// The wrapped difference orders ticks across the overflow: 1 against 0xFFFF'FFFF differs by 2 and
// is newer. Equal ticks are not newer in either direction, and the callers rely on that to settle
// ties.
bool newer(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) >= 1; }

// The continent's litter state takes the kicks at `tick`; `record` keeps that tick and the
// rate as the continent's last kick clock.
void hand_on(gpu::ContinentGpu* continent, std::uint32_t tick, std::uint32_t rate, std::span<const KickEntry> kicks,
             bool record) {
    // Kicks that arrive without a continent are not lost if they are in kick_cells, from where
    // restart_kicks hands them on.
    if (continent == nullptr) return;
    std::vector<kicks::ServerKick> confirmed;
    confirmed.reserve(kicks.size());
    for (const KickEntry& k : kicks) {
        confirmed.push_back({k.key.tile_x, k.key.tile_z, k.key.cell, 0, walk::as_kick(k.value)});
    }
    if (record) continent->kick_clock = gpu::KickClock{tick, rate};
    continent->litter_kicks.begin(continent->scene.tiles, tick, rate, confirmed);
}

KickEntry entry_of(const KickEffect& effect) {
    return {{effect.tile_x, effect.tile_z, effect.cell}, effect.value};
}

// The effect of `value` on the cell `key`, starting at `start`, with the cells round it as they
// stand at `t`.
KickEffect effect_at(const walk::KickCells& cells, std::uint64_t kicker, KickValue previous, KickValue value,
                     std::uint32_t start, const KickKey& key, std::uint32_t t, std::optional<std::uint32_t> period) {
    KickEffect effect;
    effect.kicker = kicker;
    effect.previous = previous;
    effect.value = value;
    effect.start_tick = start;
    effect.tile_x = key.tile_x;
    effect.tile_z = key.tile_z;
    effect.cell = key.cell;
    // The snapshot leaves the kicked cell itself at 0, so it makes no difference whether the
    // caller has stored the new kick yet. Neighbours kicked earlier in the same batch do show up.
    effect.neighbours = walk::neighbour_snapshot(cells, key.tile_x, key.tile_z, key.cell, t, period);
    return effect;
}

// The stored kick of a cell when it has not faded out at `t`, else 0.
KickValue live_previous(const FrameState& f, const KickKey& key, std::uint32_t t) {
    const auto stored = f.kick_cells.find(key);
    if (stored == f.kick_cells.end()) return 0;
    // Without a kick period the faded weight is 0, so no previous kick is reported.
    return walk::faded_weight(stored->second, t, kicks::kick_period(f.tick_rate)) != 0 ? stored->second : 0;
}

// The tile along one axis whose cell at centimetre `offset` within it lies nearest `cm`; of
// two tiles exactly half a tile away, the one whose parity is `odd`.
std::optional<std::int32_t> nearest_tile(std::int64_t cm, std::int64_t offset, bool odd) {
    // Adding half a tile turns rounding down into rounding to the nearest. With tiles of 51200 cm,
    // cm 60000 and offset 100 give 85500 and so tile 1, whose cell lies at 51300, 8700 away.
    const std::int64_t shifted = cm - offset + tiles::kTileCentimetres / 2;
    std::int64_t tile = shifted / tiles::kTileCentimetres;
    // Division cuts towards zero, so a negative value that does not divide evenly needs one less
    // to round down: -1 belongs to tile -1, not 0.
    if (shifted % tiles::kTileCentimetres != 0 && shifted < 0) --tile;
    // No remainder means a tie. Cm 25700 with offset 100 gives exactly 51200, and the cells at 100
    // and 51300 are both 25600 away; tile 1 stands if odd is set, else tile 0 is taken.
    if (shifted % tiles::kTileCentimetres == 0 && ((tile & 1) != 0) != odd) --tile;
    if (tile < std::numeric_limits<std::int32_t>::min() || tile > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(tile);
}

// A note's cell: its index within a tile, the tile the one nearest the own character.
std::optional<KickKey> note_cell(const FrameState& f, std::uint16_t cell, bool odd_x, bool odd_z) {
    if (!f.own) return std::nullopt;
    const Position& at = f.own->state.position;
    // Past this a position is no place on the ground.
    constexpr double kLimit = 1e15;
    const double x = std::round(static_cast<double>(at.x) * 100.0);
    const double z = std::round(static_cast<double>(at.z) * 100.0);
    // Written as a negated comparison so that NaN is turned away too. The casts to 64-bit integers
    // below are undefined for NaN and for values out of range.
    if (!(std::fabs(x) < kLimit) || !(std::fabs(z) < kLimit)) return std::nullopt;
    const std::int64_t cx = cell % tiles::kCellsPerSide;
    const std::int64_t cz = cell / tiles::kCellsPerSide;
    // The added 100 moves from the cell's edge to its centre, so the distance is measured from the
    // middle of the 2 m square.
    const auto tx = nearest_tile(static_cast<std::int64_t>(x), cx * tiles::kCellCentimetres + 100, odd_x);
    const auto tz = nearest_tile(static_cast<std::int64_t>(z), cz * tiles::kCellCentimetres + 100, odd_z);
    if (!tx || !tz) return std::nullopt;
    return KickKey{*tx, *tz, cell};
}

// Where an entity stands on the ground, in metres: where the last frame drew it, else its
// newest sample.
std::optional<std::array<double, 2>> ground_point(const walk::WalkEntity& e) {
    // Elements 0 and 2 are the ground axes; the height in between plays no part in the distance.
    if (e.shown_position) return std::array{(*e.shown_position)[0], (*e.shown_position)[2]};
    if (e.track.empty()) return std::nullopt;
    const wire::MoveRecord& m = e.track.back().movement;
    // Samples hold 64 units to the metre, so an x of 128 is 2.0.
    return std::array{m.x / 64.0, m.z / 64.0};
}

// The entity of the kind nearest the cell's centre on the ground; the first in id order of
// equally near ones.
std::optional<std::uint64_t> nearest_walker(const walk::EntityTable& entities, const KickKey& key, std::uint8_t kind) {
    const auto centre = [](std::int32_t tile, std::int64_t column) {
        // Tile 1, column 3 gives 51200 + 600 + 100 cm, or 519.0 m, the unit ground_point uses.
        return static_cast<double>(tile * tiles::kTileCentimetres + column * tiles::kCellCentimetres + 100) / 100.0;
    };
    const double cx = centre(key.tile_x, key.cell % tiles::kCellsPerSide);
    const double cz = centre(key.tile_z, key.cell / tiles::kCellsPerSide);
    std::optional<std::uint64_t> best;
    double best_distance = 0.0;
    for (const auto& [id, e] : entities) {
        if (kick_walker_kind(e) != kind) continue;
        const auto at = ground_point(e);
        if (!at) continue;
        const double d = std::hypot((*at)[0] - cx, (*at)[1] - cz);
        // A NaN distance taken as the first best would never be replaced, as no comparison with it
        // is true.
        if (!std::isfinite(d)) continue;
        if (!best || d < best_distance) {
            best = id;
            best_distance = d;
        }
    }
    return best;
}

// A kick placed by a note whose kicker is not named.
void unnamed_kick(FrameState& f, const walk::EntityTable& entities, gpu::ContinentGpu* continent,
                  const wire::litter_kick::Plain& note, std::uint32_t notes_tick) {
    const auto key = note_cell(f, note.word16, note.flag_a, note.flag_b);
    if (!key) return;
    // A note may carry its own tick; otherwise the tick of the whole list stands in.
    const std::uint32_t tick = note.tick.value_or(notes_tick);
    // Without a walker of its kind, a made-up kicker of the cell and kind byte, far above the
    // ids the world hands out.
    const std::uint64_t kicker =
        nearest_walker(entities, *key, note.byte).value_or(~(std::uint64_t{key->cell} * 256 + note.byte));
    // The effect starts two ticks after the current world tick, not after the kick's own, so a
    // note that arrives late still animates from its start. The previous kick and the neighbours
    // are faded to the note's tick.
    kick_effect(f, continent,
                effect_at(f.kick_cells, kicker, live_previous(f, *key, tick), walk::kick_value(tick, note.amount, note.code),
                          world_tick(f) + 2, *key, tick, kicks::kick_period(f.tick_rate)));
}

// A kick under the own character: a kick of its own when flagged, else the cell's state.
void own_cell_kick(FrameState& f, gpu::ContinentGpu* continent, const wire::litter_kick::Aged& note,
                   std::uint32_t notes_tick) {
    const auto key = note_cell(f, note.word16, note.flag_a, note.flag_b);
    if (!key) return;
    // An age counts back from the list's tick: 30 in a list at tick 100 means tick 70. A whole
    // tick is taken as it is.
    const std::uint32_t tick = std::visit(Overloaded{
                                              [&](const wire::litter_kick::Age& a) { return notes_tick - a.ticks; },
                                              [](const wire::litter_kick::WholeTick& w) { return w.tick; },
                                          },
                                          note.tick);
    const KickEntry entry{*key, walk::kick_value(tick, note.amount, note.code)};
    // A flagged note goes through kick_list, which ignores it unless it is newer than the stored
    // kick and gives it an effect. An unflagged one replaces the cell's value whatever its tick,
    // with no effect and nothing handed to the continent.
    if (note.flag_c) {
        kick_list(f, continent, std::span(&entry, 1));
    } else {
        f.kick_cells.insert_or_assign(entry.key, entry.value);
    }
}

}  // namespace

gpu::ContinentGpu* kick_continent(walk::Walk& walk) {
    // Null when there is no renderer, or when the renderer has no continent at the moment; hand_on
    // accepts that.
    return walk.world_renderer ? walk.world_renderer->continent() : nullptr;
}

void kick_effect(FrameState& f, gpu::ContinentGpu* continent, const KickEffect& effect) {
    const std::uint32_t tick = walk::kick_tick(effect.value);
    // The world confirms the own prediction of this tick.
    if (const auto predicted = f.predicted_kicks.find(tick);
        predicted != f.predicted_kicks.end() && predicted->second.kicker == effect.kicker) {
        // Predictions are keyed by tick alone, so the kicker has to match as well before one
        // counts as confirmed.
        f.predicted_kicks.erase(predicted);
    }
    // The effect is kept even when the cell already holds a newer kick, since it animates on its
    // own.
    walk::keep_kick_effect(f.kick_effects, tick, effect);
    const KickEntry entry = entry_of(effect);
    const auto stored = f.kick_cells.find(entry.key);
    if (stored == f.kick_cells.end()) {
        f.kick_cells.emplace(entry.key, entry.value);
    } else if (!newer(walk::kick_tick(stored->second), tick)) {
        // An equal tick replaces too. The prediction stored by own_kick has the same tick as its
        // confirmation, and this is how the world's weight and direction take its place.
        stored->second = entry.value;
    }
    hand_on(continent, world_tick(f), f.tick_rate, std::span(&entry, 1), true);
}

// The order of the tests decides for an entity with more than one code: the primary code wins over
// the secondary, and that over the servitor value. An entity with none of them set counts as a
// person.
std::uint8_t kick_walker_kind(const walk::WalkEntity& entity) {
    if (entity.primary_code != 0) return kWalkerTownsperson;
    if (entity.secondary_code != 0) return kWalkerCreature;
    if (entity.servitor_value != 0) return kWalkerServitor;
    return kWalkerPerson;
}

void kick_notes(FrameState& f, const walk::EntityTable& entities, gpu::ContinentGpu* continent,
                const we::LitterKick& notes) {
    // Notes are applied in list order, so a later one sees the cells as the earlier ones left
    // them.
    for (const wire::LitterKickEntry& note : notes.kicks.entries) {
        std::visit(Overloaded{
                       [&](const wire::litter_kick::Plain& p) { unnamed_kick(f, entities, continent, p, notes.tick); },
                       [&](const wire::litter_kick::MoverEntry& m) {
                           // A mover entry names its kicker and brings its previous kick and
                           // neighbours along, so nothing is looked up here.
                           kick_effect(f, continent, kick_effect_of(m.mover));
                       },
                       [&](const wire::litter_kick::Aged& a) { own_cell_kick(f, continent, a, notes.tick); },
                   },
                   note);
    }
}

void kick_list(FrameState& f, gpu::ContinentGpu* continent, std::span<const KickEntry> entries) {
    const auto period = kicks::kick_period(f.tick_rate);
    // Without a period nothing is stored either, not even the cells.
    if (!period) return;
    const std::uint32_t now = world_tick(f);
    std::vector<KickEntry> accepted;
    for (const KickEntry& entry : entries) {
        const std::uint32_t tick = walk::kick_tick(entry.value);
        KickValue previous = 0;
        if (const auto stored = f.kick_cells.find(entry.key); stored != f.kick_cells.end()) {
            // Kicks already known drop out here: with tick 50 stored, 49 and 50 are skipped and 51
            // is taken. A repeated list therefore starts no second effect.
            if (!newer(tick, walk::kick_tick(stored->second))) continue;
            // The old value has to be read before the next line overwrites it, and it counts as
            // previous only if some of it is left when the new kick lands.
            if (walk::faded_weight(stored->second, tick, period) != 0) previous = stored->second;
            stored->second = entry.value;
        } else {
            f.kick_cells.emplace(entry.key, entry.value);
        }
        // A made-up kicker of the cell, far above the ids the world hands out.
        const std::uint64_t kicker = ~((std::uint64_t{1} << 32) + entry.key.cell);
        // These effects are filed under the current world tick, not the kick's own. The made-up
        // kickers lie at least 2^32 below the top of the id range and those of unnamed_kick within
        // 2^24 of it, so the two kinds never meet.
        walk::keep_kick_effect(f.kick_effects, now,
                               effect_at(f.kick_cells, kicker, previous, entry.value, now + 2, entry.key, tick, period));
        accepted.push_back(entry);
    }
    walk::prune_kicks(f.kick_cells, now, f.tick_rate);
    hand_on(continent, now, f.tick_rate, accepted, true);
}

void rewind_kicks(FrameState& f, std::uint32_t tick) {
    // Tick itself survives: a rewind to 100 keeps the prediction of 100 and drops that of 101.
    // Cells the dropped predictions wrote keep their values.
    std::erase_if(f.predicted_kicks,
                  [tick](const auto& entry) { return static_cast<std::int32_t>(entry.first - tick) > 0; });
}

void own_kick(FrameState& f, gpu::ContinentGpu* continent, const we::GroundCell& kick) {
    // The event's cell is wider than the 16 bits of a key; a cut-off index would name a different
    // cell.
    if (kick.cell > std::numeric_limits<std::uint16_t>::max()) return;
    // Once the world has confirmed this very kick, predicting it again would put the guess back
    // over the confirmed cell.
    if (f.kick_effects.contains(std::pair{kick.tick, kick.own_character})) return;
    const auto cell = static_cast<std::uint16_t>(kick.cell);
    // The cell's latest kick before this one, confirmed or predicted.
    KickValue previous = 0;
    std::optional<std::uint32_t> nearest;
    const auto consider = [&](const KickEffect& e) {
        if (e.tile_x != kick.tile_x || e.tile_z != kick.tile_z || e.cell != cell) return;
        const std::int32_t before = static_cast<std::int32_t>(kick.tick - walk::kick_tick(e.value));
        if (before <= 0) return;
        // The smallest gap before this kick wins. Confirmed effects are looked at first, so the
        // strict comparison lets them win over a prediction of the same tick.
        if (!nearest || static_cast<std::uint32_t>(before) < *nearest) {
            previous = e.value;
            nearest = static_cast<std::uint32_t>(before);
        }
    };
    for (const auto& [key, e] : f.kick_effects) consider(e);
    for (const auto& [key, e] : f.predicted_kicks) consider(e);

    const auto period = kicks::kick_period(f.tick_rate);
    const std::uint32_t left = walk::faded_weight(previous, kick.tick, period);
    // Speed 40 pushes with 10. Speeds below 4 divide to 0 and are raised to 1, so even the slowest
    // kick leaves a mark; from 1020 on it stays at 255.
    const std::uint32_t push = std::clamp<std::uint32_t>(kick.speed / 4, 1, 255);
    // Added up in 32 bits before the cap: 200 and 100 make 255, not the 44 a byte would wrap to.
    const auto weight = static_cast<std::uint8_t>(std::min<std::uint32_t>(push + left, 255));
    // The heavier part sets the direction. With a push of 10 on 30 left, the weight is 40 and the
    // old direction stays; on a tie the new one counts.
    const std::uint8_t direction = left > push ? walk::kick_direction(previous) : kick.direction;

    const KickEffect effect = effect_at(f.kick_cells, kick.own_character, previous,
                                        walk::kick_value(kick.tick, weight, direction), kick.tick + 2,
                                        KickKey{kick.tile_x, kick.tile_z, cell}, kick.tick, period);
    // There is one prediction per tick, so running the same tick again after a rewind replaces the
    // earlier guess.
    f.predicted_kicks.insert_or_assign(kick.tick, effect);
    const KickEntry entry = entry_of(effect);
    f.kick_cells.insert_or_assign(entry.key, entry.value);
    hand_on(continent, world_tick(f), f.tick_rate, std::span(&entry, 1), true);
}

void kick_snapshot(FrameState& f, gpu::ContinentGpu* continent, std::vector<KickEntry> entries, std::uint32_t tick) {
    // Entries older than the stored kick are dropped, while those of the same tick stay and
    // overwrite it. Cells the snapshot does not mention are left alone, and no effects are
    // started.
    std::erase_if(entries, [&](const KickEntry& entry) {
        const auto stored = f.kick_cells.find(entry.key);
        return stored != f.kick_cells.end() && newer(walk::kick_tick(stored->second), walk::kick_tick(entry.value));
    });
    for (const KickEntry& entry : entries) f.kick_cells.insert_or_assign(entry.key, entry.value);
    // The snapshot's own tick is used here and for the continent, not the session's current one.
    walk::prune_kicks(f.kick_cells, tick, f.tick_rate);
    hand_on(continent, tick, f.tick_rate, entries, true);
}

void restart_kicks(const FrameState& f, gpu::ContinentGpu* continent) {
    if (continent == nullptr) return;
    std::vector<KickEntry> kept;
    kept.reserve(f.kick_cells.size());
    for (const auto& [key, value] : f.kick_cells) kept.push_back({key, value});
    // Passing false leaves the continent's kick clock untouched, as this repeats known kicks and
    // brings no new ones.
    hand_on(continent, world_tick(f), f.tick_rate, kept, false);
}

KickEffect kick_effect_of(const wire::LitterMover& mover) {
    KickEffect effect;
    effect.kicker = mover.mover_id;
    // With a second amount of 0 there was nothing left of an earlier kick, and previous stays 0.
    if (mover.second_amount != 0) {
        effect.previous = walk::kick_value(mover.second_tick, mover.second_amount, mover.second_code);
    }
    effect.value = walk::kick_value(mover.first_tick, mover.first_amount, mover.first_code);
    effect.start_tick = mover.end_tick;
    effect.tile_x = mover.offset_a;
    effect.tile_z = mover.offset_b;
    effect.cell = mover.word16;
    effect.neighbours = mover.slots;
    return effect;
}

std::vector<KickEntry> kick_entries_of(std::span<const we::FilteredEntry> entries) {
    std::vector<KickEntry> out;
    out.reserve(entries.size());
    for (const we::FilteredEntry& e : entries) {
        KickEntry entry;
        // The id packs the tile: x in the low 32 bits, z in the high ones. Going through an
        // unsigned 32-bit value keeps negative tiles, so 0x0000'0002'FFFF'FFFF is tile (-1, 2).
        entry.key = {static_cast<std::int32_t>(static_cast<std::uint32_t>(e.entity)),
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(e.entity >> 32)), e.value};
        // Here flag is the weight and kind the direction. An entry without the extra part keeps
        // value 0, a kick of no weight at tick 0.
        if (e.extra) entry.value = walk::kick_value(e.extra->value32, e.extra->flag, e.extra->kind);
        out.push_back(entry);
    }
    return out;
}

void apply_kick_event(walk::Walk& walk, walk::WorldEvent& event) {
    FrameState& f = walk.frame;
    gpu::ContinentGpu* continent = kick_continent(walk);
    // The numbers are positions in the WorldEvent variant, so adding or moving an alternative
    // before these means renumbering both the cases and the std::get calls. Events of other
    // indexes pass without effect.
    switch (event.index()) {
        case 23: kick_effect(f, continent, kick_effect_of(std::get<23>(event).mover)); break;
        case 24: kick_notes(f, walk.entities, continent, std::get<24>(event)); break;
        case 25: kick_list(f, continent, kick_entries_of(std::get<25>(event).entries)); break;
        case 26: rewind_kicks(f, std::get<26>(event).tick); break;
        case 27: own_kick(f, continent, std::get<27>(event)); break;
        case 28: {
            auto& snapshot = std::get<28>(event);
            kick_snapshot(f, continent, kick_entries_of(snapshot.entries), snapshot.tick);
            break;
        }
        default: break;
    }
}

void append_combat_lines(FrameState& f, we::CombatItems items) {
    for (we::CombatItem& item : items.items) f.combat_lines.push_back(std::move(item));
}

void append_laid_areas(FrameState& f, we::LaidAreas laid) {
    for (we::LaidArea& area : laid.areas) {
        f.laid_grids.push_back(std::move(area));
        // One area goes in per round, so dropping one from the front is enough to hold the bound.
        // A batch larger than the cache leaves its last areas.
        if (f.laid_grids.size() > walk::kLaidGridCache) f.laid_grids.pop_front();
    }
}

// Clears more than kicks: combat lines, laid areas and the combat state go too. The continent's
// own litter is not touched here.
void reset_kicks(FrameState& f) {
    f.kick_cells.clear();
    f.kick_effects.clear();
    f.predicted_kicks.clear();
    f.combat_lines.clear();
    f.laid_grids.clear();
    blows::reset(f.combat);
}

}  // namespace qm::receive
