/*
 * Builds the macro list as the player should see it and opens the macro editor on it. The list
 * starts from the account's stored macros and lays the changes still waiting on this device over
 * them, so later layers win. Opening either resumes an editor set aside for the same character or
 * starts a new one from that list, then refreshes what the editor borrows from the walk, such as
 * key captions and bar slots, before handing it to the walk.
 */
#include "qm_client/walk/menu/macros.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/account/macro_writes.hpp"
#include "qm_client/walk/account/sync.hpp"
#include "qm_client/walk/host/host.hpp"

namespace qm::menu {

namespace {

using settings_sync::Operation;

// Gives no name unless the play session exists, its character is current and the snapshot holds
// one; the session is tested first because the later tests dereference it.
std::optional<std::string> character_name(const walk::Walk& walk) {
    if (!walk.play || !world_hud::character_current(*walk.play) || !walk.play->snapshot.character) return std::nullopt;
    return walk.play->snapshot.character->name;
}

// The controls a held key's caption names: keys and pointer buttons, never a controller's.
bool keyboard_or_pointer(settings::Control control) {
    // The ranges are tied to the numeric values of Control, so a change to that numbering must be
    // carried over here. Values in the gaps, such as 19, are refused.
    const unsigned c = code(control);
    return c <= 5 || (c >= 9 && c <= 18) || (c >= 22 && c <= 37) || (c >= 58 && c <= 73) || c == 81 ||
           (c >= 85 && c <= 94);
}

// The caption of the first key or pointer control that holds key n down, or an empty text.
std::string held_key_caption(const walk::Walk& walk, std::uint8_t n) {
    // Binding order decides when several controls hold the same key down. Bindings limited to a
    // context are passed over.
    for (const settings::Binding& binding : walk.input.bindings) {
        const auto* modifier = std::get_if<settings::target::Modifier>(&binding.target);
        if (binding.context == settings::BindingContext::any && modifier != nullptr && modifier->modifier == n &&
            keyboard_or_pointer(binding.control)) {
            return controls::control_caption(binding.control);
        }
    }
    return {};
}

}  // namespace

// Keyed by id, so a macro appears once however many layers mention it. With 11 and 12 stored, a
// waiting write to 12 and a waiting delete of 11 leave just 12, marked as pending. A record that
// doesn't decode is left out, and a waiting write that doesn't decode leaves the earlier entry
// standing.
std::vector<macro_editor::MacroListEntry> macro_list(const walk::Walk& walk) {
    const settings::AccountCopy& copy = walk.account_copy;
    std::map<std::uint32_t, macro_editor::MacroListEntry> listed;
    for (const auto& [id, stored] : copy.macros) {
        if (auto record = macros::decode_record(stored.value)) {
            listed.insert_or_assign(id, macro_editor::MacroListEntry{std::move(*record), stored.version, id, false});
        }
    }
    // The changes waiting on this device, in the order they were made: the list shows the
    // macros as they will be once the account has them.
    const auto overlay = [&](const std::vector<Operation>& waiting) {
        for (const Operation& op : waiting) {
            // A write without an id has no key to replace yet, so it is skipped here and listed
            // further down under its temporary number.
            if (const auto* write = std::get_if<Operation::WriteMacro>(&op.value); write != nullptr && write->id) {
                if (auto record = macros::decode_record(write->record)) {
                    listed.insert_or_assign(
                        *write->id, macro_editor::MacroListEntry{std::move(*record), write->version, *write->id, true});
                }
            } else if (const auto* erase = std::get_if<Operation::DeleteMacro>(&op.value)) {
                listed.erase(erase->id);
            }
        }
    };
    // Account-wide changes go first, so a change waiting for the macro character wins over one to
    // the same id.
    overlay(copy.pending);
    if (walk.macro_character) {
        const auto found = copy.character_pending.find(walk::character_key(walk, *walk.macro_character));
        if (found != copy.character_pending.end()) overlay(found->second);
    }
    for (const walk::UnnumberedWrite& waiting : walk::unnumbered_writes(walk)) {
        // std::get throws on another kind of operation, so unnumbered_writes must return nothing
        // but macro writes.
        const auto& write = std::get<Operation::WriteMacro>(waiting.operation->value);
        if (auto record = macros::decode_record(write.record)) {
            listed.insert_or_assign(waiting.number,
                                    macro_editor::MacroListEntry{std::move(*record), 0, waiting.number, true, true});
        }
    }
    std::vector<macro_editor::MacroListEntry> out;
    out.reserve(listed.size());
    // The map yields ascending ids, which fixes the order of the list. Moving the entries out is
    // fine because the map is local.
    for (auto& [id, entry] : listed) out.push_back(std::move(entry));
    return out;
}

void open_macro_editor(walk::Walk& walk) {
    // Returning before the exchange below keeps a set-aside editor for a later call.
    if (!walk.play) return;
    // Taken out of the walk whether or not it is resumed, so an editor belonging to another
    // character is dropped here.
    std::optional<walk::SetAsideEditor> aside = std::exchange(walk.macro_editor_aside, std::nullopt);
    walk.hud_state.macro_editor_set_aside = false;
    const std::optional<std::int64_t> character = walk::chosen_character(walk);
    std::optional<macro_editor::MacroEditor> editor;
    // Without a chosen character nothing is resumed. A resumed editor keeps its own contents;
    // macro_list isn't read again for it.
    if (aside && character && aside->character == character) {
        editor = std::move(aside->editor);
    } else {
        // Answers to the dropped editor's saves have no one left to show them.
        walk.sync_results.clear();
        editor = macro_editor::open(macro_list(walk), character_name(walk));
    }
    // Held keys count from 1 and labels from 0, so n = 3 fills label 2. This and the lines after
    // it run for a resumed editor too, since bindings and slots may have changed while it was
    // aside.
    for (std::uint8_t n = 1; n <= 3; ++n) editor->held_key_labels[n - 1] = held_key_caption(walk, n);
    editor->flight_points = walk.received.known_flight_points;
    editor->bar_slots = walk.action_bar_slots;
    // Orders the editor's copy by slot number and leaves the walk's own list as it was; entries
    // with equal slots keep their order.
    std::ranges::stable_sort(editor->bar_slots, {}, &settings::BarSlot::slot);
    host::release_input(walk);
    walk.hud_state.hud_taken.clear();
    walk.controls.reset();
    walk.device_text_request.reset();
    walk.macro_editor = std::move(editor);
    walk.macro_editor_kept = true;
}

}  // namespace qm::menu
