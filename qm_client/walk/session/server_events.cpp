/*
 * Turns each server event into changes of the session's state and world events for the walk.
 * handle_server_event picks a branch by the event's type; some branches only forward, others go
 * through a handler that also updates the maps in Session. Timed changes are kept under their
 * tick, and one that lands at or before the predicted tick leads to late_change or replay_inputs.
 * Events that name a slot find their entity through the map handle_slots fills, and are dropped
 * while the slot names nobody. A failed step ends the handling, and its error goes back to the
 * caller.
 */
#include "qm_client/walk/session/server_events.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qm_client/walk/session/combat_lines.hpp"
#include "qm_client/walk/session/dynamic_state.hpp"
#include "qm_client/walk/session/lay.hpp"
#include "qm_client/walk/session/lines.hpp"
#include "qm_client/walk/session/replay.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/welcome.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_formats/plant.hpp"
#include "qm_move/trees.hpp"

namespace qm::session {
namespace {

namespace ev = wire::event;
namespace we = walk::world_event;

// a - b <= 0 in wrapping tick order.
bool at_or_before(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) <= 0; }

// Prediction reaches the tick only once the session has begun stepping the own character.
Outcome<void> late_change_if(Session& s, bool changed) { return late_change(s, s.primed && changed); }

// Names, levels and gear arrive by slot. The empty result for a slot that names nobody lets the
// callers drop such an event without failing the session.
std::optional<std::uint64_t> entity_in(const Session& s, std::uint16_t slot) {
    const auto it = s.slots.find(slot);
    if (it == s.slots.end()) return std::nullopt;
    return it->second;
}

// Scans the whole map, which leads only from slot to entity. Two slots can name the same entity
// for a while, as when it is spawned in a new slot before another entity takes the old one.
bool holds_a_slot(const Session& s, std::uint64_t entity) {
    return std::ranges::any_of(s.slots, [&](const auto& named) { return named.second == entity; });
}

// Entities whose slot was released lose their track unless they still hold a slot.
void forget_tracks(Session& s, const std::vector<std::uint64_t>& released) {
    for (const std::uint64_t entity : released) {
        // Asked only after the event's spawns are in the map: an entity despawned from slot 7 and
        // spawned in slot 9 by the same event keeps its track.
        if (!holds_a_slot(s, entity)) s.observed.erase(entity);
    }
}

// Despawns are taken before spawns, so a slot that is released and refilled in one event is
// already empty when the newcomer arrives. The walk gets the newcomers' codes first and one
// Released list last.
Outcome<void> handle_slots(Session& s, ev::SlotChanges changes) {
    std::vector<std::uint64_t> released;
    for (const std::uint16_t slot : changes.despawned) {
        const auto it = s.slots.find(slot);
        // A slot that names nobody is passed over. The same goes for a slot listed twice, since
        // the first mention has erased it.
        if (it == s.slots.end()) continue;
        released.push_back(it->second);
        s.slots.erase(it);
    }
    // A newcomer in a slot that still names another entity ends that one too: nothing moves
    // or releases it once its slot is gone, and it would stand where it was left all session.
    std::vector<std::uint64_t> replaced;
    for (const wire::SlotSpawn& entry : changes.spawned) {
        // An occupied slot keeps its old value here, so the displaced entity can still be read
        // before it is overwritten below.
        const auto [it, fresh] = s.slots.try_emplace(entry.slot, entry.entity_id);
        if (!fresh) {
            // An entity named again in its own slot displaces nobody.
            if (it->second != entry.entity_id) replaced.push_back(it->second);
            it->second = entry.entity_id;
        }
        const std::uint64_t entity = entry.entity_id;
        const std::uint16_t value = entry.spawn_word;
        switch (entry.spawn_byte) {
            case 1:
                QM_TRY_VOID(send_event(s.events, we::CreatureCode{entity, value}));
                break;
            case 2:
                QM_TRY_VOID(send_event(s.events, we::TownsfolkCode{entity, value}));
                break;
            case 3:
                // The word holds two values: the low 14 bits and the top 2. For example, (2 << 14)
                // | 77 comes apart into 77 and 2.
                QM_TRY_VOID(send_event(s.events, we::Servitor{entity, static_cast<std::uint16_t>(value & 0x3fff),
                                                              static_cast<std::uint8_t>(value >> 14)}));
                break;
            default:
                // A zero word sends nothing here, though the slot is named all the same; kinds 1
                // to 3 send their event even for zero.
                if (value != 0) QM_TRY_VOID(send_event(s.events, we::BuildCode{entity, value}));
                break;
        }
    }
    // Judged against the finished map, so an entity displaced from slot 9 but named in slot 12 by
    // the same event stays. The search in the list keeps an entity that was also despawned, or
    // displaced twice, from being named twice.
    for (const std::uint64_t entity : replaced) {
        if (!holds_a_slot(s, entity) && std::ranges::find(released, entity) == released.end()) released.push_back(entity);
    }
    if (released.empty()) return {};
    // The list is still needed here, so the tracks go before it is moved into the event.
    forget_tracks(s, released);
    return send_event(s.events, we::Released{std::move(released)});
}

// Merges the lists into what is known: a listed key is overwritten and an unlisted one keeps its
// state. The maps are filled before apply_acknowledged_states runs, and the inputs are replayed
// whatever the lists held.
Outcome<void> handle_world_states(Session& s, const ev::SiteLists& lists) {
    s.clock_base_tick = lists.stamp;
    s.clock_base = lists.scope;
    for (const wire::TreeSiteChange& change : lists.tree_changes) {
        s.pending_tree_stages.insert_or_assign(pending_key(s, change.stamp, change.site),
                                               TreeStage{change.value, change.stage});
    }
    for (const wire::FlagEntry& entry : lists.flags) s.switch_states.insert_or_assign(entry.key, entry.flag ? 1 : 0);
    for (const wire::TreeSiteState& state : lists.tree_sites) {
        s.tree_stages.insert_or_assign(state.site, TreeStage{state.value, state.stage});
    }
    for (const wire::TimedFlagEntry& entry : lists.timed_flags) {
        s.pending_switches.insert_or_assign(pending_key(s, entry.stamp, entry.key), entry.flag);
    }
    QM_TRY_VOID(apply_acknowledged_states(s));
    return replay_inputs(s);
}

// Whether the change is new and lands at or before the predicted tick.
bool add_pending_switch(Session& s, const wire::TimedFlagEntry& entry) {
    // True only for a new tick and key, so a change that is announced twice is not counted as late
    // a second time.
    const bool fresh = s.pending_switches.insert_or_assign(pending_key(s, entry.stamp, entry.key), entry.flag).second;
    return fresh && at_or_before(entry.stamp, s.predicted_tick);
}

Outcome<void> handle_switch_states(Session& s, const ev::TimedFlags& flags) {
    bool late = false;
    // The call has to stand left of the ||. The other way round, the first late entry would
    // short-circuit the rest and they would never be stored.
    for (const wire::TimedFlagEntry& entry : flags.entries) late = add_pending_switch(s, entry) || late;
    return late_change_if(s, late);
}

Outcome<void> handle_switch_change(Session& s, const ev::TimedFlagUpdate& update) {
    if (!update.entry) return {};
    const wire::TimedFlagEntry& entry = *update.entry;
    // The walk hears of a change when it is announced, not when it takes effect, so the event
    // carries the tick of effect as well as the update's own stamp.
    QM_TRY_VOID(send_event(s.events, we::SwitchChange{entry.key, entry.stamp, entry.flag, update.stamp}));
    write_line("m3c_door switch=" + std::to_string(entry.key) + " on=" + std::string(flag_text(entry.flag)) +
               " effect_tick=" + std::to_string(entry.stamp) + " known_at_tick=" + std::to_string(s.authoritative_tick));
    return late_change_if(s, add_pending_switch(s, entry));
}

// A tree stage at or before the authoritative tick is in force now; a later one waits.
Outcome<void> take_tree_stage(Session& s, std::uint64_t key, std::uint32_t tick, TreeStage stage) {
    if (at_or_before(tick, s.authoritative_tick)) {
        s.tree_stages.insert_or_assign(key, stage);
        // Until a world is loaded the stage is only recorded in the map.
        if (s.world) {
            if (auto applied = dynamic::apply_tree_stage(*s.world, key, stage.species, stage.stage); !applied) {
                return fail(applied.error());
            }
        }
        return {};
    }
    s.pending_tree_stages.insert_or_assign(pending_key(s, tick, key), stage);
    return {};
}

Outcome<void> handle_tree_stage(Session& s, const ev::TreeSiteUpdate& update) {
    const wire::TreeSiteChange& change = update.change;
    QM_TRY_VOID(take_tree_stage(s, change.site, change.stamp, TreeStage{change.value, change.stage}));
    // Lateness is measured against the predicted tick, not the authoritative one. With these at
    // 105 and 100, a change at 103 waits in the pending map and is late as well.
    return late_change_if(s, at_or_before(change.stamp, s.predicted_tick));
}

// The tree stages of one chunk's state list; changes made before a failure stay.
Outcome<void> take_chunk_trees(Session& s, const ev::ChunkPlants& plants, const wire::chunk_plant::States& states) {
    // The keys are unsigned words read as signed tile coordinates, so 0xFFFFFFFF is tile -1.
    const auto tile_x = static_cast<std::int32_t>(plants.key_a);
    const auto tile_z = static_cast<std::int32_t>(plants.key_b);
    const auto bucket = s.site_tiles.find({tile_x, tile_z});
    // A tile whose sites are not loaded is no error: there is nothing to set, and the caller still
    // forwards the event.
    if (bucket == s.site_tiles.end()) return {};
    const std::span<const plant::PlantSite> sites = plant::chunk_sites(bucket->second.sites, plants.variant);
    // A state does not say which site it belongs to; the two lists are matched by position, so
    // their lengths must agree before the first state is read.
    if (sites.size() != states.states.size()) return fail(kTreeSiteCountDiffers);
    const auto& species_slots = bucket->second.slot_tables[0];
    const std::uint32_t tick = plants.stamp;
    bool late = false;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        auto key = plant::tree_switch_id(tile_x, tile_z, sites[i].grid_index);
        if (!key) return fail(key.error());
        auto state = read_tree_state(states.states[i]);
        if (!state) return fail(state.error());
        TreeStage stage{0, state->stage};
        // The byte of an empty site names no slot. Its species is the one already known for the
        // key, or else the one that the low four bits of the site's own state pick from the tile's
        // table.
        if (state->stage == dynamic::kEmptySiteStage) {
            const auto known = s.tree_stages.find(*key);
            stage.species = known != s.tree_stages.end() ? known->second.species
                                                          : species_slots[sites[i].state & 15];
        } else {
            stage.species = species_slots[state->slot];
        }
        // Zero in the table marks a slot without a species, and a stage must not be stored without
        // one.
        if (stage.species == 0) return fail(kTreeStateAbsentSlot);
        // A stage that is already in force, or already waiting for this same tick, is skipped, so
        // a chunk list sent again causes no new prediction.
        const auto acknowledged = s.tree_stages.find(*key);
        if (acknowledged != s.tree_stages.end() && acknowledged->second == stage) continue;
        const auto pending = s.pending_tree_stages.find(pending_key(s, tick, *key));
        if (pending != s.pending_tree_stages.end() && pending->second == stage) continue;
        QM_TRY_VOID(take_tree_stage(s, *key, tick, stage));
        late = late || at_or_before(tick, s.predicted_tick);
    }
    return late_change_if(s, late);
}

// Only a non-empty States list of plant class 0 touches the session. The trees are read before the
// plants are moved into the event, and a failure there keeps the event from the walk.
Outcome<void> handle_plants(Session& s, ev::ChunkPlants plants) {
    const auto* states = std::get_if<wire::chunk_plant::States>(&plants.content);
    if (states != nullptr && states->plant_class == 0 && !states->states.empty()) {
        QM_TRY_VOID(take_chunk_trees(s, plants, *states));
    }
    return send_event(s.events, we::PlantStates{std::move(plants)});
}

// Mount codes are kept by the tick they start at, and only for the own character. A code at or
// before the predicted tick concerns inputs already predicted, so they are replayed; a later one
// just stays in the map.
Outcome<void> handle_mount_change(Session& s, const ev::KeyedWords& change) {
    if (change.key != s.own_character) return {};
    s.mount_codes.insert_or_assign(change.word32, change.word16);
    if (at_or_before(change.word32, s.predicted_tick)) return replay_inputs(s);
    return {};
}

// The route has to be known beforehand, since the server sends no arrival: it is worked out from
// the route's length. An unknown route fails before anything is stored.
Outcome<void> handle_flight_start(Session& s, const ev::KeyedBlock& start) {
    const auto found = s.flight_routes.find(start.value64);
    if (found == s.flight_routes.end()) return fail(kUnknownFlightRoute);
    const std::shared_ptr<const FlightRoute>& route = found->second;
    std::uint64_t length = 0;
    // The first operand is widened so that the sum is made in 64 bits. Nodes of 60 and 40 ticks
    // give a length of 100.
    for (const PathNode& node : route->path.path) length += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    const std::uint64_t entity = start.key;
    const std::uint32_t departure = start.word32;
    const std::uint32_t arrival = flight_arrival(departure, length, s.tick_hz);
    s.riders.insert_or_assign(entity, Rider{route, departure, arrival, start.flag, start.byte});
    QM_TRY_VOID(send_event(s.events, we::FlightStart{entity, route, departure, arrival,
                                                     static_cast<std::uint8_t>(start.flag ? 1 : 0), start.byte}));
    // Riders are kept for other characters too, mount codes only for the own one: the flight's
    // code from the departure and 0, on foot, from the arrival.
    if (entity != s.own_character) return {};
    s.mount_codes.insert_or_assign(departure, start.word16);
    s.mount_codes.insert_or_assign(arrival, 0);
    if (at_or_before(departure, s.predicted_tick)) return replay_inputs(s);
    return {};
}

// Drops entries with a code of 8 or more and keeps the order of the rest.
std::vector<we::FilteredEntry> filter_entries(const std::vector<wire::PlantStateEntry>& entries) {
    std::vector<we::FilteredEntry> out;
    out.reserve(entries.size());
    for (const wire::PlantStateEntry& e : entries) {
        if (e.code >= 8) continue;
        we::FilteredEntry entry;
        // key_b is widened before the shift, as shifting a 32-bit value by 32 is undefined. Keys
        // 0x11 and 0x22 give 0x2200000011.
        entry.entity = std::uint64_t{e.key_b} << 32 | e.key_a;
        entry.value = e.index;
        if (e.state != 0) entry.extra = we::FilteredEntry::Extra{e.tick, e.code, e.state};
        out.push_back(entry);
    }
    return out;
}

// Sends one event for each mover in the order of the list; an empty list sends nothing.
Outcome<void> handle_litter(Session& s, std::vector<wire::LitterMover> movers) {
    for (wire::LitterMover& mover : movers) QM_TRY_VOID(send_event(s.events, we::Litter{std::move(mover)}));
    return {};
}

Outcome<void> handle_combat(Session& s, ev::CombatLines lines) {
    // Reads the lines, so it must come before they are moved out below.
    record_roll_lines(s, lines);
    we::CombatItems items{lines.stamp, combat_items(s, std::move(lines.lines))};
    if (s.world) {
        // The areas are sampled from the items before these are moved away, and reach the walk
        // ahead of them. Items without an area send no LaidAreas.
        we::LaidAreas laid;
        lay::GroundSampler sampler = lay::sample_ground_around(*s.world, items.items);
        while (auto area = sampler.next()) laid.areas.push_back(std::move(*area));
        if (!laid.areas.empty()) QM_TRY_VOID(send_event(s.events, std::move(laid)));
    }
    return send_event(s.events, std::move(items));
}

Outcome<void> handle_environment(Session& s, ev::Environment environment) {
    // The session's clock takes the sample before the record is moved into the event. An event
    // without a record leaves the clock alone but still goes to the walk.
    if (environment.record) walk::apply_state_sample(s.sky_clock, *environment.record);
    return send_event(s.events, we::Environment{std::move(environment.record)});
}

}  // namespace

// The difference of the low bytes is taken modulo 256 and read as signed, from -128 to 127. With
// 0x1FF and the byte 0x05 it is 6, which gives 0x205; a byte exactly 128 away counts as behind.
std::uint32_t widen_tick(std::uint8_t low, std::uint32_t authoritative) {
    const auto difference = static_cast<std::int8_t>(static_cast<std::uint8_t>(low - authoritative));
    return authoritative + static_cast<std::uint32_t>(static_cast<std::int32_t>(difference));
}

// Adding 19 before the division rounds up: a length of 1 at 30 ticks a second is 49 / 20, so 2
// ticks. A rate of 0 counts as 1, and the arrival wraps with the tick counter.
std::uint32_t flight_arrival(std::uint32_t departure, std::uint64_t length, std::uint32_t tick_hz) {
    const std::uint64_t rate = std::max<std::uint32_t>(tick_hz, 1);
    const std::uint64_t ticks = (length * rate + 19) / 20;
    return departure + static_cast<std::uint32_t>(ticks);
}

// The empty stage is tested first, because its 15 would otherwise be refused as 8 or more. 0x23
// gives stage 2 and slot 3, 0xF0 an empty site, while 0xF1 and 0x80 are refused.
Result<TreeState> read_tree_state(std::uint8_t byte) {
    const std::uint8_t high = byte >> 4;
    const std::uint8_t low = byte & 15;
    if (high == plant::kEmptyStage) {
        if (low != 0) return std::unexpected(plant::kEmptySiteSlot);
        return TreeState{plant::kEmptyStage, 0};
    }
    if (high >= 8) return std::unexpected(plant::kUnknownStage);
    return TreeState{high, low};
}

// The event is held by value, so the branches may move out of it. There is no catch-all branch: a
// new type of event does not compile until it gets its own.
Outcome<void> handle_server_event(Session& s, wire::ServerEvent event) {
    return std::visit(
        Overloaded{
            [&](ev::Welcome& e) { return prepare_collision(s, std::move(e)); },
            [&](ev::SlotChanges& e) { return handle_slots(s, std::move(e)); },
            [&](ev::SlotRecord& e) -> Outcome<void> {
                const auto entity = entity_in(s, e.slot);
                if (!entity) return {};
                return send_event(s.events, we::GearLook{*entity, e.word32, e.words});
            },
            [&](ev::CombatLines& e) { return handle_combat(s, std::move(e)); },
            [&](ev::SlotName& e) -> Outcome<void> {
                const auto entity = entity_in(s, e.slot);
                if (!entity) return {};
                return send_event(s.events, we::Name{*entity, std::move(e.name)});
            },
            [&](ev::SlotValue& e) -> Outcome<void> {
                const auto entity = entity_in(s, e.slot);
                if (!entity) return {};
                return send_event(s.events, we::Level{*entity, e.word16});
            },
            [&](ev::Progress& e) { return send_event(s.events, we::Progress{std::move(e)}); },
            [&](ev::SiteLists& e) { return handle_world_states(s, e); },
            [&](ev::TimedFlags& e) { return handle_switch_states(s, e); },
            [&](ev::ChunkPlants& e) { return handle_plants(s, std::move(e)); },
            [&](ev::TreeSiteUpdate& e) { return handle_tree_stage(s, e); },
            [&](ev::ShortList& e) { return send_event(s.events, we::KnownFlightPoints{std::move(e.values)}); },
            [&](ev::SpecialEvents& e) { return send_event(s.events, we::SpecialEvents{std::move(e.events)}); },
            [&](ev::DiscoveryGrid& e) { return send_event(s.events, we::Discovery{{}, std::move(e.grid)}); },
            [&](ev::DiscoveredCells& e) {
                return send_event(s.events, we::Discovery{std::move(e.cells), std::nullopt});
            },
            [&](ev::StringNotice& e) { return send_event(s.events, we::SystemLine{e.code}); },
            [&](ev::Announcement& e) { return send_event(s.events, we::Announcement{std::move(e.announcement)}); },
            [&](ev::KeyedBlock& e) { return handle_flight_start(s, e); },
            [&](ev::KeyedWords& e) { return handle_mount_change(s, e); },
            [&](ev::Environment& e) { return handle_environment(s, std::move(e)); },
            [&](ev::PlantStatesA& e) {
                return send_event(s.events, we::FilteredEntriesAt{filter_entries(e.entries), s.authoritative_tick});
            },
            [&](ev::LitterMoversA& e) { return handle_litter(s, std::move(e.movers)); },
            [&](ev::LitterMoversB& e) { return handle_litter(s, std::move(e.movers)); },
            [&](ev::LitterKickList& e) {
                // Only the low eight bits of the tick are sent. They are read here because the
                // next statement moves the whole event away.
                const std::uint32_t tick = widen_tick(e.header, s.authoritative_tick);
                return send_event(s.events, we::LitterKick{tick, std::move(e)});
            },
            [&](ev::PlantStatesB& e) { return send_event(s.events, we::FilteredEntries{filter_entries(e.entries)}); },
            [&](ev::TimedFlagUpdate& e) { return handle_switch_change(s, e); },
        },
        event);
}

}  // namespace qm::session
