#include "qm_client/walk/menu/macros.hpp"

#include <algorithm>
#include <utility>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/account/sync.hpp"
#include "qm_client/walk/host/host.hpp"

namespace qm::menu {

namespace {

using settings_sync::Operation;

bool writes(const Operation& op, std::uint32_t id) {
    const auto* write = std::get_if<Operation::WriteMacro>(&op.value);
    return write != nullptr && write->id == id;
}

bool waiting_here(const walk::Walk& walk, std::uint32_t id) {
    const settings::AccountCopy& copy = walk.account_copy;
    if (std::ranges::any_of(copy.pending, [&](const Operation& op) { return writes(op, id); })) return true;
    if (!walk.macro_character) return false;
    const auto found = copy.character_pending.find(walk::character_key(walk, *walk.macro_character));
    return found != copy.character_pending.end() &&
           std::ranges::any_of(found->second, [&](const Operation& op) { return writes(op, id); });
}

std::optional<std::string> character_name(const walk::Walk& walk) {
    if (!walk.play || !world_hud::character_current(*walk.play) || !walk.play->snapshot.character) return std::nullopt;
    return walk.play->snapshot.character->name;
}

// The caption of the first control that holds key n down, or an empty text.
std::string held_key_caption(const walk::Walk& walk, std::uint8_t n) {
    for (const settings::Binding& binding : walk.input.bindings) {
        const auto* modifier = std::get_if<settings::target::Modifier>(&binding.target);
        if (binding.context == settings::BindingContext::any && modifier != nullptr && modifier->modifier == n) {
            return controls::control_caption(binding.control);
        }
    }
    return {};
}

}  // namespace

std::vector<macro_editor::MacroListEntry> macro_list(const walk::Walk& walk) {
    std::vector<macro_editor::MacroListEntry> out;
    for (const auto& [id, stored] : walk.account_copy.macros) {
        auto record = macros::decode_record(stored.value);
        if (!record) continue;
        out.push_back(macro_editor::MacroListEntry{std::move(*record), stored.version, id, waiting_here(walk, id)});
    }
    return out;
}

void open_macro_editor(walk::Walk& walk) {
    if (!walk.play) return;
    std::optional<walk::SetAsideEditor> aside = std::exchange(walk.macro_editor_aside, std::nullopt);
    walk.hud_state.macro_editor_set_aside = false;
    const std::optional<std::int64_t> character = walk::chosen_character(walk);
    std::optional<macro_editor::MacroEditor> editor;
    if (aside && character && aside->character == character) {
        editor = std::move(aside->editor);
    } else {
        // Answers to the dropped editor's saves have no one left to show them.
        walk.sync_results.clear();
        editor = macro_editor::open(macro_list(walk), character_name(walk));
    }
    for (std::uint8_t n = 1; n <= 3; ++n) editor->held_key_labels[n - 1] = held_key_caption(walk, n);
    editor->flight_points = walk.received.known_flight_points;
    editor->bar_slots = walk.action_bar_slots;
    std::ranges::stable_sort(editor->bar_slots, {}, &settings::BarSlot::slot);
    host::release_input(walk);
    walk.hud_state.hud_taken.clear();
    walk.controls.reset();
    walk.macro_editor = std::move(editor);
    walk.macro_editor_kept = true;
}

}  // namespace qm::menu
