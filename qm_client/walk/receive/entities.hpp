#pragma once

// The receive step's handlers of the entity table: movement samples, removals, looks, codes,
// names and plate highlights. None fails; each takes its event's lists and texts over.

#include "qm_client/walk/others/entity.hpp"
#include "qm_client/walk/receive/world_event.hpp"
#include "qm_formats/items.hpp"

namespace qm::receive {

// Appends each entity's sample when it is newer than the entity's newest one (ticks compared
// by their wrapping difference), keeping the newest 32. Unknown entities are created.
void apply_entity_event(walk::EntityTable& entities, walk::world_event::Movements movements);
// Drops the entities; ids not in the table are skipped.
void apply_entity_event(walk::EntityTable& entities, const walk::world_event::Released& released);
// Appends a look change: each item code becomes its item's appearance, 0 when the code is not
// in `items` and for all seven without an item table.
void apply_entity_event(walk::EntityTable& entities, const walk::world_event::GearLook& look,
                        const formats::ItemTable* items);
void apply_entity_event(walk::EntityTable& entities, const walk::world_event::CreatureCode& code);
void apply_entity_event(walk::EntityTable& entities, const walk::world_event::BuildCode& code);
void apply_entity_event(walk::EntityTable& entities, const walk::world_event::TownsfolkCode& code);
void apply_entity_event(walk::EntityTable& entities, const walk::world_event::Level& level);
// The build code and tint of a servitor (0 counts as 1), named "servitor_label".
void apply_entity_event(walk::EntityTable& entities, const walk::world_event::Servitor& servitor);
void apply_entity_event(walk::EntityTable& entities, walk::world_event::Name name);
// The plate highlight of entities that exist; none is created.
void apply_entity_event(walk::EntityTable& entities, const walk::world_event::SightResults& results);

}  // namespace qm::receive
