#pragma once

// The item table "items.bin" and the item names "item-names.json" that must agree with it.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_formats/pack_reader.hpp"
#include "qm_proto/json/reader.hpp"

namespace qm::formats {

inline constexpr std::uint32_t kItemsMagic = magic_of("QMIT");
inline constexpr std::uint32_t kMaxItems = 65535;
inline constexpr std::uint64_t kStoredItemSize = 19;    // versions 1 and 2
inline constexpr std::uint64_t kStoredItemSizeV3 = 23;  // version 3
inline constexpr std::uint16_t kNoSlot = 65535;
inline constexpr std::size_t kMaxItemNameBytes = 160;

inline constexpr std::string_view kUnknownItemClass = "unknown item class";
inline constexpr std::string_view kUnknownArmourWeight = "unknown armour weight";
inline constexpr std::string_view kUnknownWeaponKind = "unknown weapon kind";
inline constexpr std::string_view kItemCodesUnsorted = "item codes must be unique and sorted";
inline constexpr std::string_view kInvalidItemDefinition = "invalid item definition";
inline constexpr std::string_view kItemVersionMismatch =
    "item file version does not match its slots";
inline constexpr std::string_view kItemNamesMismatch = "item names do not match the item table";

struct ItemDef {
    std::uint32_t code = 0;
    std::uint8_t item_class = 0;  // 3 equipment, 4 bags
    std::uint32_t stack_limit = 0;
    std::uint16_t bag_slots = 0;
    std::optional<std::uint16_t> slot;  // equipment slot
    std::uint16_t offset9_value = 0;
    std::uint32_t appearance = 0;
    std::uint32_t flags = 0;
    std::uint8_t armour_weight = 0;
    std::uint8_t weapon_kind = 0;
    std::uint16_t version3_value = 0;
    friend bool operator==(const ItemDef&, const ItemDef&) = default;
};

struct ItemTable {
    std::vector<ItemDef> items;  // ascending by code
    friend bool operator==(const ItemTable&, const ItemTable&) = default;

    const ItemDef* find(std::uint32_t code) const;
};

// Item names by code.
using ItemNames = std::map<std::uint32_t, std::string>;

Result<ItemTable> read_items(std::span<const std::uint8_t> bytes);
// Whether the item is worn gear, which goes on an equipment slot.
bool is_equipment(const ItemDef& item);
// Whether the item meets the rules of an item definition.
bool is_valid_item(const ItemDef& item);
// The lowest file version that can hold the items.
std::uint16_t needed_item_version(std::span<const ItemDef> items);

// One JSON object of names under canonical decimal codes (no sign, leading zero or space);
// a repeated code keeps its last name.
json::Result<ItemNames> read_item_names(std::string_view text);
// One good name per item of the table, and no other.
Result<void> check_item_names(const ItemTable& table, const ItemNames& names);

}  // namespace qm::formats
