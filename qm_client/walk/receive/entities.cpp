/*
 * Applies the world's events to the entity table. Most handlers reach their entry through one
 * shared lookup, which creates it when absent and marks it as just heard from, so events about an
 * entity may arrive in any order. Removals and sight results go to the table directly and do not
 * count as hearing from anyone. Movement samples and looks are appended to the entity's lists,
 * while codes, levels and names overwrite the previous value.
 */
#include "qm_client/walk/receive/entities.hpp"

#include <algorithm>
#include <utility>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/session/lines.hpp"

namespace qm::receive {

namespace we = walk::world_event;

namespace {

session::DropTrace entity_drops("entities", walk::kMaxEntities);

// Counts the receive step's touches of the table; the receive step runs on the main thread.
std::uint64_t last_heard = 0;

// The entry of `id`, made when absent, marked as heard from now; a full table first lets
// the entry heard from longest ago go.
walk::WalkEntity& entity_for(walk::EntityTable& entities, std::uint64_t id) {
    // The returned reference is good only until the next call that may make room, since that call
    // can erase the very entry it points to.
    auto found = entities.find(id);
    if (found == entities.end()) {
        // Room is made before the new entry goes in, so the table does not exceed its bound and
        // the newcomer, not yet marked as heard, cannot be chosen as the oldest. The search walks
        // the whole table, but only when a new id meets a full one.
        if (entities.size() >= walk::kMaxEntities) {
            const auto oldest = std::ranges::min_element(entities, {}, [](const auto& e) { return e.second.heard; });
            entities.erase(oldest);
            entity_drops.dropped();
        }
        found = entities.try_emplace(id).first;
    }
    found->second.heard = ++last_heard;
    return found->second;
}

}  // namespace

void apply_entity_event(walk::EntityTable& entities, we::Movements movements) {
    for (wire::ChangedSlot& slot : movements.entries) {
        // The lookup comes before the tick check, so even a stale sample creates the entity or
        // keeps it from being the next to go.
        walk::WalkEntity& entity = entity_for(entities, slot.entity_id);
        const auto tick = static_cast<std::int32_t>(slot.tick);
        // Wrapping difference: a counter that wraps still orders over short distances.
        if (!entity.track.empty() &&
            static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) -
                                      static_cast<std::uint32_t>(entity.track.back().tick)) < 1) {
            // A difference of 0 or less is a repeat or an older sample. Across the wrap,
            // 2147483647 followed by -2147483648 gives a difference of 1 and is kept.
            continue;
        }
        entity.track.push_back(walk::TrackSample{tick, std::move(slot.record)});
        // One sample is added at a time, so removing one from the front is enough to hold the
        // capacity.
        if (entity.track.size() > walk::kTrackCapacity) entity.track.pop_front();
    }
}

void apply_entity_event(walk::EntityTable& entities, const we::Released& released) {
    for (const std::uint64_t id : released.entities) entities.erase(id);
}

void apply_entity_event(walk::EntityTable& entities, const we::GearLook& look, const formats::ItemTable* items) {
    walk::LookChange change{look.stamp, {}};
    if (items != nullptr) {
        for (std::size_t i = 0; i < walk::kLookSlots; ++i) {
            if (const formats::ItemDef* item = items->find(look.items[i])) change.looks[i] = item->appearance;
        }
    }
    entity_for(entities, look.entity).looks.push_back(change);
}

void apply_entity_event(walk::EntityTable& entities, const we::CreatureCode& code) {
    entity_for(entities, code.entity).secondary_code = code.value;
}

void apply_entity_event(walk::EntityTable& entities, const we::BuildCode& code) {
    entity_for(entities, code.entity).build_code = code.value;
}

void apply_entity_event(walk::EntityTable& entities, const we::TownsfolkCode& code) {
    entity_for(entities, code.entity).primary_code = code.value;
}

void apply_entity_event(walk::EntityTable& entities, const we::Level& level) {
    entity_for(entities, level.entity).tag_value = level.value;
}

void apply_entity_event(walk::EntityTable& entities, const we::Servitor& servitor) {
    walk::WalkEntity& entity = entity_for(entities, servitor.entity);
    entity.build_code = servitor.build;
    entity.servitor_value = servitor.byte == 0 ? 1 : servitor.byte;
    // Replaces a name received earlier; a name event that comes later replaces this label in turn.
    entity.name = strings::text("servitor_label");
}

void apply_entity_event(walk::EntityTable& entities, we::Name name) {
    entity_for(entities, name.entity).name = std::move(name.name);
}

void apply_entity_event(walk::EntityTable& entities, const we::SightResults& results) {
    for (const we::SightResult& result : results.results) {
        const auto found = entities.find(result.id);
        if (found != entities.end()) found->second.highlight = result.clear ? 1 : 0;
    }
}

}  // namespace qm::receive
