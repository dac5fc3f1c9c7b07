#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qm {

enum class ActionKind : std::uint8_t {
    Interface = 0,  // navigation and text editing in menus and panels
    World = 1,      // actions on the world; pressed with a press number
    Control = 2,    // movement, camera, panel toggles, hotbar, map and calendar
};

struct ActionEntry {
    std::uint32_t code = 0;
    std::string_view name_key;  // strings-table key of the label
    std::string_view glyph;
    ActionKind kind = ActionKind::Interface;
};

// The built-in actions that bindings, macros and action presses name by code (1 to 95).
struct ActionVocabulary {
    static constexpr std::size_t kSize = 95;

    // In table order, which is not code order.
    static std::span<const ActionEntry, kSize> entries();
    // The first entry with the code; the table is small enough to scan.
    static std::optional<ActionEntry> find(std::uint32_t code);
};

}  // namespace qm
