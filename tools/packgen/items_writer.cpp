/*
 * Turns an item table into the bytes of its binary file and supplies small tables to try it on.
 * Rows are packed field by field with no padding, in an order that readers depend on, so a field
 * may not be moved, widened or dropped without a new version. The names and the residents take
 * another route: their layout comes wholly from the JSON record code.
 */
#include "tools/packgen/items_writer.hpp"

#include "qm_proto/json/record.hpp"

namespace qm::packgen {

std::vector<std::uint8_t> write_items(const formats::ItemTable& table, std::uint16_t version) {
    ByteWriter out;
    out.header(formats::kItemsMagic, version);
    out.u32(static_cast<std::uint32_t>(table.items.size()));
    for (const formats::ItemDef& item : table.items) {
        // A row takes 2 + 1 + 2 + 2 + 2 + 2 + 4 + 4 = 19 bytes, which puts offset9_value at byte 9
        // of the row; version 3 adds 1 + 1 + 2 and makes it 23.
        out.u16(static_cast<std::uint16_t>(item.code));
        out.u8(item.item_class);
        out.u16(static_cast<std::uint16_t>(item.stack_limit));
        out.u16(item.bag_slots);
        // The field has a fixed width, so a missing slot is stored as a reserved number.
        out.u16(item.slot.value_or(formats::kNoSlot));
        out.u16(item.offset9_value);
        out.u32(item.appearance);
        out.u32(item.flags);
        if (version == 3) {
            out.u8(item.armour_weight);
            out.u8(item.weapon_kind);
            out.u16(item.version3_value);
        }
    }
    return std::move(out).take();
}

std::string write_item_names(const formats::ItemNames& names) { return json::write(names); }

std::string write_townsfolk(const TownsfolkTable& table) { return json::write(table); }

formats::ItemTable sample_items() {
    formats::ItemDef stone;
    stone.code = 1;
    stone.stack_limit = 20;
    stone.offset9_value = 1;
    formats::ItemDef sword;
    sword.code = 7;
    sword.item_class = 3;
    sword.stack_limit = 1;
    sword.slot = 6;
    sword.offset9_value = 4;
    sword.appearance = 1001;
    formats::ItemDef bag;
    bag.code = 12;
    bag.item_class = 4;
    bag.stack_limit = 1;
    bag.bag_slots = 8;
    bag.offset9_value = 2;
    return formats::ItemTable{{stone, sword, bag}};
}

// The codes must match those in sample_items, or an item would go without a name.
formats::ItemNames sample_item_names() {
    return {{1, "River stone"}, {7, "Reed sword"}, {12, "Canvas bag"}};
}

TownsfolkTable sample_townsfolk() {
    TownsfolkDef ada;
    ada.key = "ada";
    ada.name_key = "townsfolk.ada";
    ada.people = "Hill folk";
    ada.order = "Lamp";
    ada.body = PlaceholderBody{"reed", 0};
    ada.fallback_keys = {"ada.1", "ada.2", "ada.3", "ada.4", "ada.5"};
    ada.quick_picks = {"trade", "talk", "bye"};
    ada.schedule = {
        ScheduleRow{0, "well", ScheduleActivity::stand, SolarOffset::none, {"ada.hello"}, {}},
        ScheduleRow{21600, "bench", ScheduleActivity::sit, SolarOffset::dusk, {}, {"wave"}},
    };
    return TownsfolkTable{1, {ada}};
}

}  // namespace qm::packgen
