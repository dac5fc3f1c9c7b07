/*
 * Opens the editor, starts and ends the editing of a macro, and works out whether it has changed.
 * edit_macro fills the edited copy from a list entry and takes the baseline from it; mark_changed,
 * called after an edit, sets the save state by comparing with that baseline or with a save in
 * flight. stop_editing drops all of this and returns to the list. Stored rules come in through
 * rule_from_record, whose condition codes have to match those record_entries writes.
 */
#include <algorithm>
#include <span>
#include <utility>

#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/macro_editor/macro_entries.hpp"
#include "qm_client/panes/layout.hpp"

namespace qm::macro_editor {

// Tells the kinds whose command carries a value besides the kind, as OpenRule does with its rule
// index. A kind not named here counts as having none.
bool has_payload(Kind kind) {
    switch (kind) {
        case Kind::OpenMacro:
        case Kind::OpenRule:
        case Kind::HeldChoice:
        case Kind::Condition:
        case Kind::StepMenu:
        case Kind::PickRow:
        case Kind::Destination: return true;
        default: return false;
    }
}

// Built on the first call and kept until the program ends, so references to it stay valid. The
// size is part of the type: a new icon means changing 19 here, in the table and in the header.
const std::array<NamedIcon, 19>& named_icons() {
    static const std::array<NamedIcon, 19> icons{{
        {"mount", "macro_icon_mount", 0},
        {"harvest", "macro_icon_harvest", 1},
        {"use", "macro_icon_use", 2},
        {"jump", "macro_icon_jump", 28},
        {"roll", "macro_icon_roll", 27},
        {"bag", "macro_icon_bag", 29},
        {"map", "macro_icon_map", 15},
        {"compass", "macro_icon_compass", 10},
        {"flight", "macro_icon_flight", 20},
        {"bank", "macro_icon_bank", 17},
        {"mailbox", "macro_icon_mailbox", 18},
        {"auctioneer", "macro_icon_auctioneer", 19},
        {"leaf", "macro_icon_leaf", 3},
        {"moon", "macro_icon_moon", 4},
        {"clear", "macro_icon_clear", 5},
        {"cloudy", "macro_icon_cloudy", 6},
        {"rain", "macro_icon_rain", 7},
        {"snow", "macro_icon_snow", 8},
        {"wind", "macro_icon_wind", 9},
    }};
    return icons;
}

MacroEditor open(std::vector<MacroListEntry> list, std::optional<std::string> character_name) {
    MacroEditor editor;
    editor.list = std::move(list);
    editor.character_name = std::move(character_name);
    editor.held_key_labels = {"1", "2", "3"};
    return editor;
}

// Splits stored conditions into the parts the editor can change and the rest. A Single becomes a
// list of one step with sequence left unset, which lets record_entries write the same form back.
MacroRule rule_from_record(const ::qm::MacroRule& stored) {
    MacroRule rule;
    for (const MacroCondition condition : stored.conditions) {
        const auto code = static_cast<std::uint8_t>(condition);
        // Code 1 marks key 1 as held and code 4, less 3, marks the same key as not held.
        if (code <= 2) {
            rule.held[code] = kHeld;
        } else if (code <= 5) {
            rule.held[code - 3] = kNotHeld;
        } else if (code == 10) {
            rule.conditions[0] = true;
        } else if (code == 11) {
            rule.conditions[1] = true;
        } else if (code == 13) {
            rule.conditions[2] = true;
        } else if (code == 14) {
            rule.conditions[3] = true;
        } else {
            // Codes the editor has no control for are kept as they are, so that saving the macro
            // does not lose them.
            rule.kept_codes.push_back(code);
        }
    }
    if (const auto* sequence = std::get_if<::qm::MacroRule::Sequence>(&stored.body)) {
        rule.sequence = true;
        rule.steps = sequence->steps;
    } else {
        rule.steps = {std::get<::qm::MacroRule::Single>(stored.body).action};
    }
    return rule;
}

namespace {

// The macro's rules as the editor shows them, their steps read as the list's step values of
// this copy alone, which need not be the list's: "keep the other" hands the other device's.
std::vector<MacroRule> rules_of_entry(const MacroListEntry& entry) {
    const std::span<const MacroListEntry> rows(&entry, 1);
    std::vector<MacroRule> rules;
    std::size_t column = 0;
    for (const ::qm::MacroRule& stored : entry.record.rules) {
        MacroRule rule = rule_from_record(stored);
        // column runs on across the rules, as macro_step_value counts: after a rule of 2 steps,
        // the next rule starts at column 2. A step that cannot be read back stays as
        // rule_from_record gave it.
        for (MacroStep& step : rule.steps) {
            const std::optional<walk::StepValue> value = walk::macro_step_value(0, column++, rows);
            if (!value) continue;
            if (auto read = walk::step_of_value(*value)) step = std::move(*read);
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

}  // namespace

void edit_macro(MacroEditor& editor, const MacroListEntry* entry) {
    EditedMacro edited;
    // Null starts a new macro: no id, so its first save asks for a new entry, and the scope shown
    // decides whether it is the character's. For a listed macro a bit of the id decides that.
    if (entry == nullptr) {
        edited.character = editor.scope == MacroScope::Character;
    } else {
        edited.name = entry->record.name;
        edited.icon = entry->record.icon;
        edited.rules = rules_of_entry(*entry);
        edited.id = entry->id;
        edited.version = entry->version;
        edited.character = (entry->id & kCharacterBit) != 0;
        edited.save_state = entry->device_only ? MacroSaveState::DeviceOnly : MacroSaveState::Unchanged;
        edited.unnumbered = entry->unnumbered;
    }
    // Copied before edited is moved from on the next line.
    editor.baseline = MacroBaseline{edited.name, edited.icon, edited.rules};
    editor.edited = std::move(edited);
    // A save in flight belongs to the macro that was open; its answer no longer acts here.
    editor.save_in_flight.reset();
    editor.sent.reset();
    editor.save_waiting = false;
    editor.screen = screen::Macro{};
    editor.return_screen.reset();
    editor.list_notice.reset();
    editor.host.scroll[kMainPane] = 0;
    editor.host.focus[kMainPane] = MacroEditorCommand::of(Kind::NameField);
    pane::scroll_to_focus(editor.host, kMainPane);
}

// Only name, icon and rules count as content; a new id, version or save state does not make the
// macro changed.
bool differs_from(const EditedMacro& e, const MacroBaseline& b) {
    return e.name != b.name || e.icon != b.icon || e.rules != b.rules;
}

bool edited_differs(const MacroEditor& editor) {
    if (!editor.edited || !editor.baseline) return false;
    return differs_from(*editor.edited, *editor.baseline);
}

void mark_changed(MacroEditor& editor) {
    if (!editor.edited) return;
    EditedMacro& e = *editor.edited;
    const bool changed = edited_differs(editor);
    e.notice.reset();
    e.notice_warning = false;
    e.notice_retry = false;
    e.name_problem = false;
    e.problem = kNoProblem;
    e.save_state = changed ? MacroSaveState::NotSaved : MacroSaveState::Unchanged;
    // While a save is on its way the account is about to hold what it carries: edited back to
    // that, the macro is the save's again; anything else, the baseline included, is not saved.
    if (editor.save_in_flight && editor.sent) {
        // If "AB" is in flight and the name becomes "ABC", the macro is not saved; back at "AB" it
        // is Saving again, and apply_save_result then treats the answer as its own.
        e.save_state = differs_from(e, *editor.sent) ? MacroSaveState::NotSaved : MacroSaveState::Saving;
    }
}

// Gives out only a number of the account's; a macro listed under the device's number has none yet.
std::optional<std::uint32_t> bar_id(const EditedMacro& edited) {
    return edited.unnumbered ? std::nullopt : edited.id;
}

// Acts only while the macro still has the device's number. Number 0 leaves it without an id and
// with version 0, so the next save goes out as for a new macro.
void take_account_number(MacroEditor& editor, std::uint32_t number, std::int64_t version) {
    if (!editor.edited || !editor.edited->unnumbered) return;
    EditedMacro& e = *editor.edited;
    e.unnumbered = false;
    e.id = number == 0 ? std::nullopt : std::optional(number);
    e.version = number == 0 ? 0 : version;
}

void stop_editing(MacroEditor& editor) {
    editor.screen = screen::List{};
    editor.return_screen.reset();
    editor.edited.reset();
    editor.baseline.reset();
    editor.dialog.reset();
    editor.leave_after_save = false;
    // With no number in flight, an answer still on its way is ignored by apply_save_result.
    editor.save_in_flight.reset();
    editor.sent.reset();
    editor.save_waiting = false;
    editor.host.scroll[kMainPane] = 0;
}

}  // namespace qm::macro_editor
