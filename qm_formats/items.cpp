/*
 * Reads the binary item table and checks the separate list of item names against it. Records are
 * decoded one by one, then the whole table is tested for code order, for the rules of each
 * definition and last for the file version, so a file with several problems reports the earliest
 * of these. The ascending order established here is what the binary search by code depends on.
 * Names are parsed on their own and only then compared with a table, which should already have
 * passed the reader.
 */
#include "qm_formats/items.hpp"

#include <algorithm>

#include "qm_core/result.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_proto/json/record.hpp"

namespace qm::formats {

bool is_equipment(const ItemDef& item) { return item.item_class == 3; }

namespace {

constexpr std::uint16_t kItemVersions[] = {1, 2, 3};

// Flags are stored in each version, yet any nonzero flag calls for version 3, just like a slot
// above 6 or a nonzero value in one of the fields that only version 3 stores.
bool needs_version_3(const ItemDef& item) {
    return (item.slot && *item.slot > 6) || item.flags != 0 || item.armour_weight != 0 ||
           item.weapon_kind != 0 || item.version3_value != 0;
}

// The limit is in bytes, not characters: 53 three-byte characters take 159 and fit, 54 take 162
// and do not. UTF-8 is checked before the text is searched for control characters or trimmed.
bool is_good_name(std::string_view name) {
    if (name.size() > kMaxItemNameBytes) return false;
    if (!text_rules::is_valid_utf8(name) || text_rules::has_control(name)) return false;
    return !text_rules::trim_white_space(name).empty();
}

}  // namespace

// Needs items in ascending code order. The pointer leads into the vector, so it goes stale once
// items are added or removed; an absent code gives null.
const ItemDef* ItemTable::find(std::uint32_t code) const {
    const auto it =
        std::lower_bound(items.begin(), items.end(), code,
                         [](const ItemDef& item, std::uint32_t c) { return item.code < c; });
    if (it == items.end() || it->code != code) return nullptr;
    return &*it;
}

bool is_valid_item(const ItemDef& item) {
    const bool equipment = is_equipment(item);
    if (item.code == 0 || item.offset9_value == 0) return false;
    // Only bits 0 to 2 may be set, and bit 0 needs equipment and excludes bit 1: flags 5 can pass,
    // 3 and 8 cannot.
    if ((item.flags & ~std::uint32_t{7}) != 0) return false;
    if ((item.flags & 1) != 0 && (!equipment || (item.flags & 2) != 0)) return false;
    if (item.stack_limit < 1 || item.stack_limit > 1000) return false;
    // Works in both directions: class 4 must have bag slots, and no other class may.
    if ((item.bag_slots != 0) != (item.item_class == 4)) return false;
    // From here on equipment is known to have a slot, which the appearance test below relies on
    // when it dereferences it.
    if (item.slot.has_value() != equipment) return false;
    if (item.appearance != 0 && !equipment) return false;
    if (equipment && item.appearance == 0 && *item.slot != 9 && *item.slot != 10 &&
        *item.slot != 11) {
        return false;
    }
    if (item.slot && *item.slot > 11) return false;
    if (item.armour_weight > 3 || item.weapon_kind > 21) return false;
    // Armour weight belongs to slots 0 to 5 and weapon kind to slots 6 to 8, so an item can never
    // carry both.
    if (item.armour_weight != 0 && (!item.slot || *item.slot > 5 || item.weapon_kind != 0))
        return false;
    if (item.weapon_kind != 0 && (!item.slot || *item.slot < 6 || *item.slot > 8)) return false;
    if (item.version3_value != 0 && !equipment) return false;
    if (item.stack_limit > 1 && item.item_class > 2) return false;
    return true;
}

// The highest need among the items decides, so version 3 is tested first; no items at all give
// version 1.
std::uint16_t needed_item_version(std::span<const ItemDef> items) {
    if (std::any_of(items.begin(), items.end(), needs_version_3)) return 3;
    if (std::any_of(items.begin(), items.end(),
                    [](const ItemDef& item) { return item.slot == std::uint16_t{6}; })) {
        return 2;
    }
    return 1;
}

Result<ItemTable> read_items(std::span<const std::uint8_t> bytes) {
    PackReader reader(bytes);
    QM_TRY_LET(header, reader.read_header({.magic = kItemsMagic, .versions = kItemVersions}));
    const bool v3 = header->version == 3;
    const std::uint64_t item_size = v3 ? kStoredItemSizeV3 : kStoredItemSize;
    QM_TRY_LET(count, reader.read_u32());
    // Runs before the reserve, so a count that is too large or does not fit the remaining bytes is
    // refused before memory is set aside for it.
    QM_TRY_VOID(reader.check_section(*count, kMaxItems, item_size));
    ItemTable table;
    table.items.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        ItemDef item;
        auto code = reader.read_u16();
        auto item_class = reader.read_u8();
        if (!code || !item_class) return std::unexpected(kTruncatedRecord);
        // Tested before the rest of the record is read, so an unknown class is reported even where
        // the record is also cut short.
        if (*item_class > 4) return std::unexpected(kUnknownItemClass);
        auto stack = reader.read_u16();
        auto bag = reader.read_u16();
        auto slot = reader.read_u16();
        auto offset9 = reader.read_u16();
        auto appearance = reader.read_u32();
        auto flags = reader.read_u32();
        if (!stack || !bag || !slot || !offset9 || !appearance || !flags)
            return std::unexpected(kTruncatedRecord);
        item.code = *code;
        item.item_class = *item_class;
        item.stack_limit = *stack;
        item.bag_slots = *bag;
        if (*slot != kNoSlot) item.slot = *slot;
        item.offset9_value = *offset9;
        item.appearance = *appearance;
        item.flags = *flags;
        if (v3) {
            QM_TRY_LET(armour, reader.read_u8());
            if (*armour > 3) return std::unexpected(kUnknownArmourWeight);
            QM_TRY_LET(weapon, reader.read_u8());
            if (*weapon > 21) return std::unexpected(kUnknownWeaponKind);
            QM_TRY_LET(value, reader.read_u16());
            item.armour_weight = *armour;
            item.weapon_kind = *weapon;
            item.version3_value = *value;
        }
        table.items.push_back(item);
    }
    QM_TRY_VOID(reader.finish());
    for (std::size_t i = 1; i < table.items.size(); ++i) {
        // Equal codes fail as well as falling ones, so the codes are unique from here on.
        if (table.items[i].code <= table.items[i - 1].code)
            return std::unexpected(kItemCodesUnsorted);
    }
    if (!std::all_of(table.items.begin(), table.items.end(), is_valid_item))
        return std::unexpected(kInvalidItemDefinition);
    // The version must match exactly: a table that fits version 1 is refused in a version 2 file.
    if (needed_item_version(table.items) != header->version)
        return std::unexpected(kItemVersionMismatch);
    return table;
}

json::Result<ItemNames> read_item_names(std::string_view text) {
    // The integer-keyed map takes only the digits of the code: a JSON integer literal, which
    // has no plus sign, leading zero or space; a minus sign is beyond an unsigned code.
    return json::read<ItemNames>(text);
}

Result<void> check_item_names(const ItemTable& table, const ItemNames& names) {
    // With equal sizes and unique item codes, finding a name for each item also proves that there
    // is no extra name.
    if (names.size() != table.items.size()) return std::unexpected(kItemNamesMismatch);
    for (const ItemDef& item : table.items) {
        const auto it = names.find(item.code);
        if (it == names.end() || !is_good_name(it->second))
            return std::unexpected(kItemNamesMismatch);
    }
    return {};
}

}  // namespace qm::formats
