#include "qm_client/walk/receive/entities.hpp"

#include <utility>

#include "qm_client/strings/strings.hpp"

namespace qm::receive {

namespace we = walk::world_event;

void apply_entity_event(walk::EntityTable& entities, we::Movements movements) {
    for (wire::ChangedSlot& slot : movements.entries) {
        walk::WalkEntity& entity = entities[slot.entity_id];
        const auto tick = static_cast<std::int32_t>(slot.tick);
        // Wrapping difference: a counter that wraps still orders over short distances.
        if (!entity.track.empty() &&
            static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) -
                                      static_cast<std::uint32_t>(entity.track.back().tick)) < 1) {
            continue;
        }
        entity.track.push_back(walk::TrackSample{tick, std::move(slot.record)});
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
    entities[look.entity].looks.push_back(change);
}

void apply_entity_event(walk::EntityTable& entities, const we::CreatureCode& code) {
    entities[code.entity].secondary_code = code.value;
}

void apply_entity_event(walk::EntityTable& entities, const we::BuildCode& code) {
    entities[code.entity].build_code = code.value;
}

void apply_entity_event(walk::EntityTable& entities, const we::TownsfolkCode& code) {
    entities[code.entity].primary_code = code.value;
}

void apply_entity_event(walk::EntityTable& entities, const we::Level& level) {
    entities[level.entity].tag_value = level.value;
}

void apply_entity_event(walk::EntityTable& entities, const we::Servitor& servitor) {
    walk::WalkEntity& entity = entities[servitor.entity];
    entity.build_code = servitor.build;
    entity.servitor_value = servitor.byte == 0 ? 1 : servitor.byte;
    entity.name = strings::text("servitor_label");
}

void apply_entity_event(walk::EntityTable& entities, we::Name name) {
    entities[name.entity].name = std::move(name.name);
}

void apply_entity_event(walk::EntityTable& entities, const we::SightResults& results) {
    for (const we::SightResult& result : results.results) {
        const auto found = entities.find(result.id);
        if (found != entities.end()) found->second.highlight = result.clear ? 1 : 0;
    }
}

}  // namespace qm::receive
