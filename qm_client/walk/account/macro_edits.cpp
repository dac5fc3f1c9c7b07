/*
 * Steps the macro editor once a frame and turns what it asks for into changes on the walk. Save
 * results and live state go in first, then the queued requests are carried out, and the list is
 * rebuilt if there were any. Results travel through the shared walk.sync_results queue, which is
 * emptied at the start of the step, so a result that a write leaves there reaches the editor on
 * the next step. The installed hooks pass navigation, text, pointer and scroll input to the
 * editor, and do nothing with it while the editor is closed.
 */
#include "qm_client/walk/account/macro_edits.hpp"

#include <algorithm>
#include <utility>

#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/account/macro_writes.hpp"
#include "qm_client/walk/account/settings_write.hpp"
#include "qm_client/walk/account/sync.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/menu/macros.hpp"
#include "qm_client/panes/pointer.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_proto/json/writer.hpp"

namespace qm::walk {

namespace {

using settings_sync::Operation;
using settings_sync::SyncError;

bool mounted(const Walk& walk) {
    // Tested from the outside in: play and own are each checked before they are read, so a walk
    // that lacks either counts as not mounted.
    return walk.play && world_hud::character_current(*walk.play) && walk.frame.own && walk.frame.own->mount_code != 0;
}

bool editor_open(const Walk& walk) { return walk.macro_editor.has_value(); }

// The ask as the device's text entry reads it: keys in sorted order, compact.
std::string device_text_line(std::uint64_t id, const macro_editor::request::DeviceText& ask) {
    // The order of these calls is the order in the text, so a new key has to be placed by its name
    // and not at the end.
    json::Writer w;
    w.begin_object();
    w.key("id");
    w.number(id);
    w.key("kind");
    w.string("keyboard");
    w.key("label");
    w.string(ask.label);
    w.key("text_kind");
    w.string(ask.words ? "words" : "name");
    w.key("value");
    w.string(ask.value);
    w.end_object();
    return std::move(w).take();
}

}  // namespace

settings_sync::Reply reply_of(const SyncResult& result) {
    settings_sync::Reply reply;
    if (result.reply) {
        reply = *result.reply;
    } else {
        // An accepted result without a reply holds nothing the editor could show as saved, so it
        // reads as unavailable. Other reasons are cast straight to SyncError, which holds only
        // while the two share their numbers.
        reply.reason = result.reason == kAccepted ? SyncError::unavailable : static_cast<SyncError>(result.reason);
    }
    // Kept on this device: the number the list shows it by, so that a later save changes it.
    if (reply.reason == SyncError::unavailable && !reply.id) reply.id = result.kept_as;
    return reply;
}

void run_macro_editor(Walk& walk) {
    // Set before the early return, so that an editor set aside still counts as wanting its
    // answers.
    walk.macro_editor_kept = walk.macro_editor.has_value() || walk.macro_editor_aside.has_value();
    if (!walk.macro_editor) return;
    macro_editor::MacroEditor& editor = *walk.macro_editor;
    // Swapped for an empty queue before the loop, so each result is applied once.
    for (const SyncResult& result : std::exchange(walk.sync_results, {})) {
        macro_editor::apply_save_result(editor, result.operation, reply_of(result), result.save);
    }
    // An open macro kept here takes the account's number once it has one, so the bar can hold it.
    if (editor.edited && editor.edited->unnumbered && editor.edited->id) {
        if (const auto numbered = account_number_of(walk, *editor.edited->id)) {
            macro_editor::take_account_number(editor, numbered->first, numbered->second);
        }
    }
    editor.list = menu::macro_list(walk);
    editor.conditions_now = {mounted(walk), false, false, false};
    // Keeps the lowest three modifier bits: a state of 0b1010 gives 0b010.
    editor.held_now = static_cast<std::uint8_t>(walk.input.modifier_state() & 0x7u);
    editor.flight_points = walk.received.known_flight_points;
    editor.bar_slots = walk.action_bar_slots;
    // Sorted by slot, so {4, 3}, {2, 1} becomes {2, 1}, {4, 3}; entries with equal slots keep
    // their order.
    std::ranges::stable_sort(editor.bar_slots, {}, &settings::BarSlot::slot);
    // A close only sets this flag, because the loop and the list rebuilt after it still use the
    // editor.
    bool close = false;
    std::vector<macro_editor::MacroEditorRequest> requests = std::exchange(editor.requests, {});
    for (macro_editor::MacroEditorRequest& request : requests) {
        std::visit(Overloaded{
                       [&](macro_editor::request::Save& save) {
                           write_macro(walk,
                                       Operation{Operation::WriteMacro{save.character, save.id, save.version, std::move(save.record)}},
                                       save.save);
                       },
                       [&](const macro_editor::request::Delete& erase) {
                           write_macro(walk, Operation{Operation::DeleteMacro{erase.id, erase.version}}, 0);
                       },
                       [&](const macro_editor::request::WriteActionBar& bar) {
                           const std::string text = settings::write_action_bar(bar.slots);
                           apply_settings_section(walk, "action_bar", {text.begin(), text.end()});
                       },
                       [&](const macro_editor::request::DeviceText& ask) {
                           // Counted up before use, so the first ask is 1; a second ask in the
                           // same frame replaces the first.
                           const std::uint64_t id = ++walk.device_text_counter;
                           walk.device_text_request = DeviceTextRequest{id, ask.words, device_text_line(id, ask)};
                       },
                       [&](const macro_editor::request::Close&) { close = true; },
                   },
                   request);
    }
    // The list as the requests left the copy: a deleted macro does not come back for a frame.
    if (!requests.empty()) editor.list = menu::macro_list(walk);
    if (close) {
        // The editor reference dangles from here on, so nothing after this may touch it.
        walk.macro_editor.reset();
        walk.device_text_request.reset();
        walk.macro_editor_kept = walk.macro_editor_aside.has_value();
        // With no editor open or aside, nobody is left to read the results.
        if (!walk.macro_editor_kept) walk.sync_results.clear();
    }
}

void install_macro_editor_hooks(hud_input::Screens& screens) {
    screens.macro_editor_open = [](const Walk& walk) { return editor_open(walk); };
    screens.macro_editor_command = [](Walk& walk, std::uint8_t input) {
        // Inputs numbered past Back are dropped before the cast to NavInput.
        if (editor_open(walk) && input <= static_cast<std::uint8_t>(macro_editor::NavInput::Back)) {
            macro_editor::handle_input(*walk.macro_editor, static_cast<macro_editor::NavInput>(input));
        }
    };
    screens.macro_editor_typing = [](const Walk& walk) { return editor_open(walk) && macro_editor::typing(*walk.macro_editor); };
    screens.macro_editor_insert_text = [](Walk& walk, std::string_view text) {
        if (editor_open(walk)) macro_editor::insert_text(*walk.macro_editor, text);
    };
    screens.macro_editor_backspace = [](Walk& walk) {
        if (editor_open(walk)) macro_editor::erase_last_char(*walk.macro_editor);
    };
    screens.macro_editor_pointer = [](Walk& walk, ui::Point at, std::uint8_t mode) {
        if (!editor_open(walk)) return;
        const pane::Point p{at.x, at.y};
        // Mode 0 is a press, 1 a move and 2 a release; other values have no effect.
        if (mode == 0) macro_editor::pointer_pressed(*walk.macro_editor, p);
        if (mode == 1) macro_editor::pointer_moved(*walk.macro_editor, p);
        if (mode == 2) macro_editor::pointer_released(*walk.macro_editor, p);
    };
    screens.macro_editor_scroll = [](Walk& walk, float amount) {
        if (editor_open(walk)) pane::scroll_by(walk.macro_editor->host, amount);
    };
    screens.open_macro_editor = [](Walk& walk) { menu::open_macro_editor(walk); };
}

}  // namespace qm::walk
