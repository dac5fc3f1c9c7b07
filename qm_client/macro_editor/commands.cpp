/*
 * Turns user input on the macro editor into changes of one shared MacroEditor state. Keyboard or
 * gamepad input enters through handle_input and pointer input through the pointer functions; both
 * become a PaneAction for apply_command, which either writes a simple value itself or passes a
 * command to execute. execute hands the command to execute_dialog while a dialog is open, and
 * otherwise picks the behaviour by the screen held in editor.screen. Work for the outside is not
 * done here but appended to editor.requests. Assigning editor.screen or resetting editor.dialog
 * destroys the object a handler may be reading from, so the handlers copy or use such values
 * first.
 */
#include <algorithm>

#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/panes/layout.hpp"
#include "qm_client/panes/pointer.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::macro_editor {

namespace {

namespace row = pane::row;
using Item = MacroEditorCommand;

MacroEditorCommand cmd(Kind kind, std::uint64_t value = 0) { return MacroEditorCommand::of(kind, value); }

void focus_main(MacroEditor& editor, MacroEditorCommand command) {
    // The focus is stored before scrolling because scroll_to_focus is given only the host and the
    // pane number, so it has to find the new focus there.
    editor.host.focus[kMainPane] = command;
    pane::scroll_to_focus(editor.host, kMainPane);
}

void focus_dialog(MacroEditor& editor, MacroEditorCommand command) {
    editor.host.focus[kDialogPane] = command;
    pane::scroll_to_focus(editor.host, kDialogPane);
}

// Gives null when no macro is being edited or the index is past the last rule, so callers can pass
// an index kept in a screen or dialog without checking it. The pointer leads into the rules
// vector: adding or erasing a rule can invalidate it, so don't keep it across such a change.
MacroRule* rule_at(MacroEditor& editor, std::size_t index) {
    if (!editor.edited || index >= editor.edited->rules.size()) return nullptr;
    return &editor.edited->rules[index];
}

// The result points into editor.list and is good only until that list changes; null means the id
// is not listed.
const MacroListEntry* listed(const MacroEditor& editor, std::uint32_t id) {
    const auto found = std::ranges::find(editor.list, id, &MacroListEntry::id);
    return found == editor.list.end() ? nullptr : &*found;
}

// An empty result means the macro is not on the bar.
std::optional<std::uint8_t> slot_of(const MacroEditor& editor, std::uint32_t id) {
    const auto found = std::ranges::find(editor.bar_slots, id, &settings::BarSlot::macro_id);
    if (found == editor.bar_slots.end()) return std::nullopt;
    return found->slot;
}

// These two actions carry a detail the user still has to fill in, so apply_picked_action sends
// them on to a further field where other actions are complete once picked.
bool is_say_or_flight(const StepAction& action) {
    return std::holds_alternative<MacroAction::Say>(action) || std::holds_alternative<MacroAction::Flight>(action);
}

// The rule shown on the Rule screen, when it is there.
MacroRule* shown_rule(MacroEditor& editor) {
    const auto* on = std::get_if<screen::Rule>(&editor.screen);
    return on == nullptr ? nullptr : rule_at(editor, on->rule);
}

// Switching on, or switching off a rule with fewer than two steps, loses nothing and happens at
// once. Switching off with two or more steps only opens the KeepFirst dialog; the rule stays a
// sequence until execute_dialog gets DialogFirst and cuts the steps down to one.
void set_sequence(MacroEditor& editor, bool value) {
    const auto* on = std::get_if<screen::Rule>(&editor.screen);
    MacroRule* rule = shown_rule(editor);
    // shown_rule tests for the same screen type, so a non-null rule also proves that the screen
    // pointer is non-null where it is used further down.
    if (rule == nullptr || rule->sequence == value) return;
    if (value || rule->steps.size() < 2) {
        rule->sequence = value;
        mark_changed(editor);
        return;
    }
    editor.dialog = dialog::KeepFirst{on->rule};
    focus_dialog(editor, cmd(Kind::DialogClose));
}

// A positive delta sets the flag, a negative one clears it, and zero flips it. Zero is what
// handle_input sends for Confirm on a two-option choice.
void step_flag(bool& flag, std::int32_t delta) { flag = delta > 0 ? true : delta < 0 ? false : !flag; }

void delete_edited(MacroEditor& editor) {
    if (!editor.edited) return;
    // The name is copied now because the notice is built after stop_editing, when editor.edited
    // can no longer be relied on.
    const std::string name = editor.edited->name;
    std::optional<std::string> place;
    if (const std::optional<std::uint32_t> id = editor.edited->id) {
        // The slot has to be looked up before set_bar_slot takes the macro off, or the notice
        // could no longer name the place. A macro without an id skips this whole block: there is
        // nothing stored to delete, so only the editing ends.
        const std::optional<std::uint8_t> slot = slot_of(editor, *id);
        if (slot) place = place_text(*slot);
        editor.requests.emplace_back(std::in_place_type<request::Delete>, editor.edited->version, *id);
        if (slot) set_bar_slot(editor, *id, BarChange::TakeOff);
        std::erase_if(editor.list, [&](const MacroListEntry& e) { return e.id == *id; });
    }
    stop_editing(editor);
    editor.list_notice = place ? strings::text_with("macro_deleted", {{"name", name}, {"place", *place}})
                               : strings::text_with("macro_deleted_plain", {{"name", name}});
    editor.list_notice_flag = true;
}

// Writes the step drafted on the EditStep screen into its rule. Until this runs the draft lives
// only in the screen, so leaving by go_back drops it. A command whose step_state is not 2 is
// refused and the screen stays open.
void commit_step(MacroEditor& editor, const screen::EditStep& on) {
    if (step_state(on.step.command) != 2) return;
    if (MacroRule* rule = rule_at(editor, on.rule)) {
        // The index tells a changed step from a new one. In a rule with 3 steps, index 1 replaces
        // the second step, while index 3 equals the size and appends a fourth.
        if (on.step_index < rule->steps.size()) {
            rule->steps[on.step_index] = on.step;
        } else if (on.step_index == rule->steps.size()) {
            rule->steps.push_back(on.step);
        }
    }
    mark_changed(editor);
    editor.screen = screen::Rule{on.rule};
    // Still reads the step index after editor.screen was replaced, so the argument must not refer
    // into editor.screen; execute passes a local copy for this reason.
    focus_main(editor, cmd(Kind::StepMenu, on.step_index));
}

// The position counts into a freshly built pick_list, so the rows on screen must follow the same
// order. Modes other than 2 change the rule through apply_picked_action; mode 2 puts the action
// into the EditStep draft that was set aside in return_screen.
void pick(MacroEditor& editor, const screen::PickAction& on, std::uint64_t position) {
    const std::vector<ActionPick> picks = pick_list();
    if (position >= picks.size()) return;
    const StepAction& action = picks[position].action;
    if (on.mode != 2) {
        apply_picked_action(editor, on.mode, on.rule, action);
        return;
    }
    if (!editor.return_screen) return;
    // Taking the draft out with exchange also empties return_screen, so a stale draft can't be
    // restored later.
    screen::EditStep back = *std::exchange(editor.return_screen, std::nullopt);
    back.step.command = action;
    editor.screen = back;
    focus_main(editor, cmd(Kind::PickAction));
}

void set_destination(MacroEditor& editor, const screen::PickDestination& on, std::uint16_t point) {
    // Mode 2 edits a draft that is not yet part of the macro, so it does not mark the macro
    // changed. The other mode replaces the first step's command in the rule itself and does.
    if (on.mode == 2) {
        if (editor.return_screen) editor.return_screen->step.command = MacroAction::Flight{point};
    } else if (MacroRule* rule = rule_at(editor, on.rule); rule != nullptr && !rule->steps.empty()) {
        rule->steps.front().command = MacroAction::Flight{point};
        mark_changed(editor);
    }
    // Must come last: in mode 2 it moves return_screen back into editor.screen, so a destination
    // written afterwards would miss the draft, and it also replaces the screen that the parameter
    // refers to.
    leave_destination_picker(editor);
}

// Needs an edited macro with an id, as both are dereferenced unchecked; execute calls it only when
// bar_id gives a value. It starts at the macro's present slot, or else at the first free one, or
// at the default tier and key when the bar is full.
void open_place_on_bar(MacroEditor& editor) {
    const std::uint32_t id = *editor.edited->id;
    const std::optional<std::uint8_t> slot = slot_of(editor, id) ? slot_of(editor, id) : first_free_slot(editor);
    screen::PlaceOnBar place;
    if (slot && *slot >= 1) {
        // Slots count from 1 and a tier holds 8 keys. Slot 14 gives (14 - 1) / 8 = 1 for the tier
        // and (14 - 1) % 8 = 5 for the key. The tier is capped at 2, the highest that
        // apply_command allows too.
        place.tier = static_cast<std::uint8_t>(std::min((*slot - 1) / 8, 2));
        place.key = static_cast<std::uint8_t>((*slot - 1) % 8);
    }
    editor.screen = place;
    editor.host.scroll[kMainPane] = 0;
    focus_main(editor, cmd(Kind::Key));
}

void put_in_slot(MacroEditor& editor, const screen::PlaceOnBar& on) {
    const std::uint32_t id = *editor.edited->id;
    // The reverse of the split in open_place_on_bar: tier 1 and key 5 give 1 * 8 + 5 + 1 = 14.
    // With tier at most 2 and key at most 7 the result stays within 1 to 24.
    const auto slot = static_cast<std::uint8_t>(on.tier * 8 + on.key + 1);
    // Choosing the slot the macro already has sends no request and leaves the screen open. A macro
    // that is not on the bar yields an empty optional, which never equals a slot, so it goes on.
    if (slot_of(editor, id) == slot) return;
    set_bar_slot(editor, id, BarChange::Put, slot);
    show_notice(editor, strings::text_with("macro_placed", {{"name", editor.edited->name}, {"place", place_text(slot)}}));
}

// Call only while a dialog is open, since editor.dialog is dereferenced. Done and DialogClose
// close whichever dialog it is without further effect; the remaining commands mean something
// different for each dialog, and those a dialog doesn't know are ignored.
void execute_dialog(MacroEditor& editor, const MacroEditorCommand& command) {
    const Kind kind = command.kind;
    if (kind == Kind::Done || kind == Kind::DialogClose) {
        editor.dialog.reset();
        return;
    }
    // The handlers get a reference into editor.dialog. After a reset that object is gone, so each
    // handler reads what it needs from it before closing the dialog.
    MacroEditorDialog& open = *editor.dialog;
    std::visit(Overloaded{
                   [&](const dialog::Delete&) {
                       if (kind == Kind::DialogFirst) delete_edited(editor);
                   },
                   [&](const dialog::Leave&) {
                       if (kind == Kind::DialogFirst) {
                           editor.dialog.reset();
                           // The flag is raised before save is called so that it already stands
                           // while the save runs. The second choice ends editing without saving.
                           editor.leave_after_save = true;
                           save(editor);
                       } else if (kind == Kind::DialogSecond) {
                           stop_editing(editor);
                       }
                   },
                   [&](dialog::StepMenu& menu) {
                       MacroRule* rule = rule_at(editor, menu.rule);
                       // The menu keeps bare indexes, so they are tested against the present rule
                       // before a step is swapped, erased or copied.
                       const bool exists = rule != nullptr && menu.step < rule->steps.size();
                       if (kind == Kind::MoveUp && exists && menu.step > 0) {
                           std::swap(rule->steps[menu.step], rule->steps[menu.step - 1]);
                           // The menu follows the step it moved, so a repeated MoveUp carries the
                           // same step further. Step 2 becomes step 1, then step 0, where the
                           // check above stops it.
                           menu.step -= 1;
                           mark_changed(editor);
                       } else if (kind == Kind::MoveDown && exists && menu.step + 1 < rule->steps.size()) {
                           std::swap(rule->steps[menu.step], rule->steps[menu.step + 1]);
                           menu.step += 1;
                           mark_changed(editor);
                       } else if (kind == Kind::Remove) {
                           if (exists) rule->steps.erase(rule->steps.begin() + static_cast<std::ptrdiff_t>(menu.step));
                           editor.dialog.reset();
                           mark_changed(editor);
                       } else if (kind == Kind::ChangeStep) {
                           // Copied because the next line destroys the menu, while the indexes are
                           // still needed to build the EditStep screen. That screen gets its own
                           // copy of the step, which reaches the rule only through commit_step.
                           const dialog::StepMenu at = menu;
                           editor.dialog.reset();
                           if (exists) {
                               editor.screen = screen::EditStep{rule->steps[at.step], at.rule, at.step};
                               editor.host.scroll[kMainPane] = 0;
                               focus_main(editor, cmd(Kind::PickAction));
                           }
                       }
                   },
                   [&](const dialog::KeepFirst& keep) {
                       if (kind != Kind::DialogFirst) return;
                       if (MacroRule* rule = rule_at(editor, keep.rule)) {
                           // Keeps the first step and drops the others: A, B, C becomes A. The
                           // size test leaves an empty rule empty, where resize would add a
                           // default step.
                           if (rule->steps.size() > 1) rule->steps.resize(1);
                           rule->sequence = false;
                       }
                       editor.dialog.reset();
                       mark_changed(editor);
                   },
                   [&](const dialog::NoRoom&) {},
                   [&](const dialog::Gone&) {
                       if (kind == Kind::DialogFirst && editor.edited) {
                           // Without an id and with version 0 the macro no longer refers to the
                           // stored one that is gone, and is then saved again in that form.
                           editor.edited->id.reset();
                           editor.edited->version = 0;
                           editor.dialog.reset();
                           save(editor);
                       } else if (kind == Kind::DialogSecond) {
                           stop_editing(editor);
                       }
                   },
                   [&](const dialog::Conflict& conflict) {
                       if (kind == Kind::DialogFirst && editor.edited) {
                           // Takes over the version reported by the conflict so that the next save
                           // is made against it, keeping the user's edits. It must be read before
                           // the dialog is reset.
                           editor.edited->version = conflict.version;
                           editor.dialog.reset();
                           save(editor);
                       } else if (kind == Kind::DialogSecond) {
                           if (editor.edited && editor.edited->id) {
                               // Built as a local value from the dialog and the edited macro,
                               // because the dialog is reset before edit_macro reads it. This
                               // choice opens the other content in place of the user's edits.
                               const MacroListEntry other{conflict.other, conflict.version, *editor.edited->id, false};
                               editor.dialog.reset();
                               edit_macro(editor, &other);
                           } else {
                               editor.dialog.reset();
                           }
                       }
                   },
               },
               open);
}

// The focus order of a laid-out pane: every row's item, then the back button's.
std::vector<Item> focus_list(const PaneContent& content) {
    std::vector<Item> out;
    for (const PaneRow& r : content.rows) {
        // Rows without an item can't take the focus and are left out, so Up and Down skip them.
        if (auto item = pane::row_item<Item>(r)) out.push_back(*item);
    }
    if (content.back) out.push_back(content.back->item);
    return out;
}

const PaneRow* row_of(const PaneContent& content, const Item& item) {
    for (const PaneRow& r : content.rows) {
        if (pane::same_item(pane::row_item<Item>(r), pane::Slot<Item>(item))) return &r;
    }
    return nullptr;
}

// The column count of a tile grid's first line.
std::size_t grid_columns(const pane::Pane<Item>& pane, const Item& item) {
    for (const pane::PaneRowBox<Item>& box : pane.layout.rows) {
        if (!pane::same_item(box.item, pane::Slot<Item>(item)) || box.parts.empty()) continue;
        std::size_t n = 0;
        for (const pane::Rect& part : box.parts) {
            // Tiles that share the first tile's coordinate at index 1 lie on the same line. Twenty
            // tiles laid out seven to a line give 7, whatever the length of the last line.
            if (part[1] == box.parts.front()[1]) ++n;
        }
        return std::max<std::size_t>(n, 1);
    }
    // One is the fallback when the grid has no laid-out parts, so a vertical step still moves by a
    // tile.
    return 1;
}

auto to_editor(MacroEditor& editor) {
    return [&editor](const PaneAction& action) { apply_command(editor, action); };
}

}  // namespace

void handle_input(MacroEditor& editor, NavInput input) {
    PaneHost& host = editor.host;
    // A laid-out dialog pane takes all input, so the main pane below it can't be operated
    // meanwhile.
    const std::size_t which = host.panes[kDialogPane] ? kDialogPane : kMainPane;
    if (!host.panes[which]) return;
    const pane::Pane<Item>& pane = *host.panes[which];
    const PaneContent& content = pane.content;
    // A reference, so the assignments below move the host's own focus.
    pane::Slot<Item>& focus = host.focus[which];
    const PaneRow* focused = focus ? row_of(content, *focus) : nullptr;
    switch (input) {
        case NavInput::Up:
        case NavInput::Down: {
            if (focused != nullptr) {
                if (const auto* grid = std::get_if<row::TileGrid<Item>>(focused)) {
                    const std::size_t columns = grid_columns(pane, *focus);
                    // Up and Down first move inside a grid and leave it only at its edge. With 20
                    // tiles in 7 columns, Down from tile 12 goes to 19, but from tile 14 the
                    // target 21 does not exist, so the focus passes to the next row.
                    if (input == NavInput::Down && grid->selected + columns < grid->tiles.size()) {
                        apply_command(editor, pane::action::Step<Item>{*focus, static_cast<std::int32_t>(columns)});
                        return;
                    }
                    if (input == NavInput::Up && grid->selected >= columns) {
                        apply_command(editor, pane::action::Step<Item>{*focus, -static_cast<std::int32_t>(columns)});
                        return;
                    }
                }
            }
            const std::vector<Item> list = focus_list(content);
            if (list.empty()) return;
            const auto at = focus ? std::ranges::find(list, *focus) : list.end();
            // With no focus, or one whose item is no longer in the pane, either direction starts
            // at the first item. At the ends of the list the focus stays where it is and does not
            // wrap around.
            if (at == list.end()) {
                focus = list.front();
            } else if (input == NavInput::Up) {
                focus = at == list.begin() ? *at : *(at - 1);
            } else {
                focus = at + 1 == list.end() ? *at : *(at + 1);
            }
            pane::scroll_to_focus(host, which);
            return;
        }
        case NavInput::Left:
        case NavInput::Right: {
            // The back button is not a row, so with the focus on it Left and Right do nothing.
            if (focused == nullptr) return;
            if (std::holds_alternative<row::Slider<Item>>(*focused) || std::holds_alternative<row::Choice<Item>>(*focused) ||
                std::holds_alternative<row::Tabs<Item>>(*focused) || std::holds_alternative<row::TileGrid<Item>>(*focused)) {
                apply_command(editor, pane::action::Step<Item>{*focus, input == NavInput::Left ? -1 : 1});
            }
            return;
        }
        case NavInput::Confirm: {
            if (!focus) return;
            // Copied because the command may store a new focus in the host, which would change the
            // item behind the reference.
            const Item item = *focus;
            // Tested before the null check on the row, since the back button has an item but no
            // row and would otherwise never be confirmed.
            if (content.back && content.back->item == item) {
                apply_command(editor, pane::action::Activate<Item>{item});
                return;
            }
            if (focused == nullptr) return;
            if (const auto* choice = std::get_if<row::Choice<Item>>(focused)) {
                // A step of 0 asks for the other of two values, as step_flag and the Sequence case
                // do it. With more options there is no single other value, so Confirm does
                // nothing.
                if (choice->options.size() == 2) apply_command(editor, pane::action::Step<Item>{item, 0});
                return;
            }
            if (std::holds_alternative<row::Tabs<Item>>(*focused) || std::holds_alternative<row::Slider<Item>>(*focused)) return;
            apply_command(editor, pane::action::Activate<Item>{item});
            return;
        }
        case NavInput::Back: apply_command(editor, pane::action::Back{}); return;
    }
}

// Brings the pane's actions to the editor. Activate and Back end in execute and go_back, while
// Cell gives an absolute choice and Step a relative one, and both write simple values directly.
// Values are limited here because they are later used as indexes or put together into a slot
// number.
void apply_command(MacroEditor& editor, const PaneAction& action) {
    std::visit(
        Overloaded{
            [&](const pane::action::Activate<Item>& a) {
                // Confirming a grid as a whole means using the tile that is highlighted, so the
                // grid's item is translated into the command that applies it.
                if (a.item.kind == Kind::IconTiles) {
                    execute(editor, cmd(Kind::UseIcon));
                } else if (a.item.kind == Kind::Key) {
                    execute(editor, cmd(Kind::PutInSlot));
                } else {
                    execute(editor, a.item);
                }
            },
            [&](const pane::action::Cell<Item>& c) {
                switch (c.item.kind) {
                    case Kind::Scope: editor.scope = c.index == 1 ? MacroScope::Character : MacroScope::Account; return;
                    case Kind::HeldChoice:
                        if (MacroRule* rule = shown_rule(editor); rule != nullptr && c.item.value < 3) {
                            // The item's value says which of the three held entries is meant, and
                            // the cell index becomes its setting, limited to 0 to 2.
                            rule->held[c.item.value] = static_cast<std::uint8_t>(std::min<std::uint64_t>(c.index, 2));
                            mark_changed(editor);
                        }
                        return;
                    case Kind::Condition:
                        if (MacroRule* rule = shown_rule(editor); rule != nullptr && c.item.value < 4) {
                            rule->conditions[c.item.value] = c.index == 1;
                            mark_changed(editor);
                        }
                        return;
                    case Kind::Sequence: set_sequence(editor, c.index == 1); return;
                    case Kind::IconTiles:
                        if (auto* on = std::get_if<screen::PickIcon>(&editor.screen)) {
                            // Tile 0 stands for no icon and tiles 1 to 19 for the named ones, so
                            // 19 is the last tile.
                            on->highlighted = std::min<std::uint64_t>(c.index, 19);
                        }
                        return;
                    case Kind::Tier:
                        if (auto* on = std::get_if<screen::PlaceOnBar>(&editor.screen)) {
                            on->tier = static_cast<std::uint8_t>(std::min<std::uint64_t>(c.index, 2));
                            on->key = std::min<std::uint8_t>(on->key, 7);
                        }
                        return;
                    case Kind::Key:
                        if (auto* on = std::get_if<screen::PlaceOnBar>(&editor.screen)) {
                            on->key = static_cast<std::uint8_t>(std::min<std::uint64_t>(c.index, 7));
                            on->tier = std::min<std::uint8_t>(on->tier, 2);
                        }
                        return;
                    // Cells of other kinds hold no value of their own; pressing one runs its
                    // command.
                    default: execute(editor, c.item); return;
                }
            },
            [&](const pane::action::Step<Item>& s) {
                switch (s.item.kind) {
                    case Kind::Scope: editor.scope = s.step > 0 ? MacroScope::Character : MacroScope::Account; return;
                    case Kind::HeldChoice:
                        if (MacroRule* rule = shown_rule(editor); rule != nullptr && s.item.value < 3) {
                            std::uint8_t& held = rule->held[s.item.value];
                            // The sum is made in a wide signed type before it is limited. Held 0
                            // with step -1 gives -1 and is clamped to 0, where unsigned 8-bit
                            // storage would have wrapped to 255.
                            held = static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{held} + s.step, 0, 2));
                            mark_changed(editor);
                        }
                        return;
                    case Kind::Condition:
                        if (MacroRule* rule = shown_rule(editor); rule != nullptr && s.item.value < 4) {
                            step_flag(rule->conditions[s.item.value], s.step);
                            mark_changed(editor);
                        }
                        return;
                    case Kind::Sequence:
                        if (MacroRule* rule = shown_rule(editor)) {
                            set_sequence(editor, s.step > 0 ? true : s.step < 0 ? false : !rule->sequence);
                        }
                        return;
                    case Kind::IconTiles:
                        if (auto* on = std::get_if<screen::PickIcon>(&editor.screen)) {
                            const std::int64_t next = static_cast<std::int64_t>(on->highlighted) + s.step;
                            // A step that would leave the range is dropped whole rather than cut
                            // short, so a move by a full line can't end in a different column.
                            if (next >= 0 && next <= 19) on->highlighted = static_cast<std::size_t>(next);
                        }
                        return;
                    case Kind::Tier:
                        if (auto* on = std::get_if<screen::PlaceOnBar>(&editor.screen)) {
                            on->tier = static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{on->tier} + s.step, 0, 2));
                            on->key = std::min<std::uint8_t>(on->key, 7);
                        }
                        return;
                    case Kind::Key:
                        if (auto* on = std::get_if<screen::PlaceOnBar>(&editor.screen)) {
                            // Here the step is clamped, so key 7 stays 7 and Right does not run on
                            // into the next tier.
                            on->key = static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{on->key} + s.step, 0, 7));
                            on->tier = std::min<std::uint8_t>(on->tier, 2);
                        }
                        return;
                    default: return;
                }
            },
            [](const pane::action::Fraction<Item>&) {},
            [&](const pane::action::Back&) { go_back(editor); },
        },
        action);
}

// Carries out one command in the context of the open dialog or the current screen; a command that
// the context doesn't know is ignored. Outside the list, a macro must be under edit.
void execute(MacroEditor& editor, const MacroEditorCommand& command) {
    if (editor.dialog) {
        execute_dialog(editor, command);
        return;
    }
    const Kind kind = command.kind;
    if (kind == Kind::Back) {
        go_back(editor);
        return;
    }
    MacroEditorScreen& at = editor.screen;
    if (std::holds_alternative<screen::List>(at)) {
        if (kind == Kind::OpenMacro) {
            const auto id = static_cast<std::uint32_t>(command.value);
            if (const MacroListEntry* entry = listed(editor, id)) {
                // The entry lies in editor.list, and edit_macro gets the whole editor to change.
                // The copy stays valid whatever happens to the list.
                const MacroListEntry copy = *entry;
                edit_macro(editor, &copy);
            }
        } else if (kind == Kind::NewMacro) {
            edit_macro(editor, nullptr);
        } else if (kind == Kind::NewOpener) {
            edit_macro(editor, nullptr);
            // Relies on edit_macro having set editor.edited when given null, as it is dereferenced
            // without a check.
            EditedMacro& e = *editor.edited;
            e.name = strings::text("macro_opener_name");
            MacroRule opener;
            opener.sequence = true;
            opener.steps = {MacroStep{MacroAction::Ability{0}, kNewStepGate}, MacroStep{MacroAction::Attack{}, kNewStepGate},
                            MacroStep{MacroAction::Ability{0}, kNewStepGate}};
            // The baseline stays the empty macro and the state Unchanged; leaving still asks,
            // since the opener differs from that baseline.
            e.rules = {opener};
        }
        return;
    }
    if (!editor.edited) return;
    EditedMacro& e = *editor.edited;
    if (std::holds_alternative<screen::Macro>(at)) {
        switch (kind) {
            case Kind::OpenRule:
                if (command.value < e.rules.size()) {
                    editor.screen = screen::Rule{command.value};
                    editor.host.scroll[kMainPane] = 0;
                    focus_main(editor, cmd(Kind::HeldChoice, 0));
                }
                return;
            case Kind::AddRule:
                if (e.rules.size() >= kMaxRules) return;
                e.rules.push_back(MacroRule{});
                mark_changed(editor);
                // The new rule is the last one, so its index is the size after the append, less
                // one.
                editor.screen = screen::Rule{e.rules.size() - 1};
                editor.host.scroll[kMainPane] = 0;
                focus_main(editor, cmd(Kind::HeldChoice, 0));
                return;
            case Kind::Save:
            case Kind::TryAgain: save(editor); return;
            case Kind::Delete:
                editor.dialog = dialog::Delete{};
                focus_dialog(editor, cmd(Kind::DialogClose));
                return;
            case Kind::ChooseIcon: {
                std::size_t index = 0;
                const auto& icons = named_icons();
                for (std::size_t i = 0; i < icons.size(); ++i) {
                    // Finds the tile for the present icon, one above its position in named_icons:
                    // the third icon gives tile 3. An icon that isn't found leaves tile 0
                    // highlighted.
                    if (icons[i].name == e.icon) index = i + 1;
                }
                editor.screen = screen::PickIcon{index};
                editor.host.scroll[kMainPane] = 0;
                focus_main(editor, cmd(Kind::IconTiles));
                return;
            }
            case Kind::PutOnBar:
                if (bar_id(e)) open_place_on_bar(editor);
                return;
            default: return;
        }
    }
    if (const auto* on = std::get_if<screen::Rule>(&at)) {
        // Copied because the cases below assign editor.screen, which destroys the Rule object that
        // the pointer refers to.
        const std::size_t r = on->rule;
        MacroRule* rule = rule_at(editor, r);
        switch (kind) {
            // The first number is the picker's mode: 0 replaces the rule's steps, 1 adds a step,
            // and 2, used from EditStep, returns the choice to a draft.
            case Kind::PickAction: editor.screen = screen::PickAction{0, r}; return;
            case Kind::PickDestination: editor.screen = screen::PickDestination{0, r}; return;
            case Kind::StepMenu:
                editor.dialog = dialog::StepMenu{r, command.value};
                focus_dialog(editor, cmd(Kind::ChangeStep));
                return;
            case Kind::AddStep: editor.screen = screen::PickAction{1, r}; return;
            case Kind::Done:
                editor.screen = screen::Macro{};
                focus_main(editor, cmd(Kind::OpenRule, r));
                return;
            case Kind::MoveUp:
                if (rule == nullptr || r == 0) return;
                std::swap(e.rules[r], e.rules[r - 1]);
                // The screen follows the rule to its new place. Moving rule 2 up swaps it with
                // rule 1, and without this the screen would show the rule it changed places with.
                editor.screen = screen::Rule{r - 1};
                mark_changed(editor);
                return;
            case Kind::MoveDown:
                if (rule == nullptr || r + 1 >= e.rules.size()) return;
                std::swap(e.rules[r], e.rules[r + 1]);
                editor.screen = screen::Rule{r + 1};
                mark_changed(editor);
                return;
            case Kind::Remove:
                if (rule == nullptr) return;
                e.rules.erase(e.rules.begin() + static_cast<std::ptrdiff_t>(r));
                mark_changed(editor);
                editor.screen = screen::Macro{};
                // The removed rule's row no longer exists on the Macro screen, so the focus goes
                // to the AddRule row.
                focus_main(editor, cmd(Kind::AddRule));
                return;
            default: return;
        }
    }
    if (const auto* on = std::get_if<screen::EditStep>(&at)) {
        // A copy, because the screen is replaced below while commit_step is still reading the
        // draft.
        const screen::EditStep here = *on;
        if (kind == Kind::PickAction) {
            // The draft is set aside while the picker takes over editor.screen, so its other
            // settings survive the detour. Nothing has been written to the rule yet.
            editor.return_screen = here;
            editor.screen = screen::PickAction{2, here.rule};
        } else if (kind == Kind::PickDestination) {
            editor.return_screen = here;
            editor.screen = screen::PickDestination{2, here.rule};
        } else if (kind == Kind::Done) {
            commit_step(editor, here);
        }
        return;
    }
    if (const auto* on = std::get_if<screen::PickAction>(&at)) {
        if (kind == Kind::PickRow) pick(editor, *on, command.value);
        return;
    }
    if (const auto* on = std::get_if<screen::PickDestination>(&at)) {
        if (kind == Kind::Destination) set_destination(editor, *on, static_cast<std::uint16_t>(command.value));
        return;
    }
    if (const auto* on = std::get_if<screen::PickIcon>(&at)) {
        if (kind != Kind::UseIcon) return;
        const std::size_t index = std::min<std::size_t>(on->highlighted, 19);
        // Undoes the shift by one from ChooseIcon: tile 3 takes named_icons()[2]. Tile 19 reads
        // entry 18, so the table must hold at least 19 icons.
        e.icon = index == 0 ? std::string() : std::string(named_icons()[index - 1].name);
        mark_changed(editor);
        editor.screen = screen::Macro{};
        focus_main(editor, cmd(Kind::ChooseIcon));
        return;
    }
    if (const auto* on = std::get_if<screen::PlaceOnBar>(&at)) {
        const std::optional<std::uint32_t> id = bar_id(e);
        if (!id) return;
        if (kind == Kind::PutInSlot) {
            put_in_slot(editor, *on);
        } else if (kind == Kind::TakeOff) {
            set_bar_slot(editor, *id, BarChange::TakeOff);
            show_notice(editor, strings::text_with("macro_taken_off", {{"name", e.name}}));
        }
    }
}

// Goes one level up: an open dialog is closed first and its screen stays. From the list it asks to
// close the editor, and from the Macro screen it ends editing or asks first.
void go_back(MacroEditor& editor) {
    if (editor.dialog) {
        editor.dialog.reset();
        return;
    }
    std::visit(Overloaded{
                   [&](const screen::List&) { editor.requests.emplace_back(std::in_place_type<request::Close>); },
                   [&](const screen::Macro&) {
                       // A save on its way asks too, even for a macro edited back to its baseline.
                       const bool saving = editor.save_in_flight.has_value() ||
                                           (editor.edited && editor.edited->save_state == MacroSaveState::Saving);
                       if (edited_differs(editor) || saving) {
                           editor.dialog = dialog::Leave{};
                           focus_dialog(editor, cmd(Kind::DialogFirst));
                       } else {
                           stop_editing(editor);
                       }
                   },
                   [&](const screen::Rule& on) {
                       const std::size_t r = on.rule;
                       editor.screen = screen::Macro{};
                       focus_main(editor, cmd(Kind::OpenRule, r));
                   },
                   [&](const screen::EditStep& on) {
                       // Both fields are needed after the screen has been replaced, hence the
                       // copy. The edited step is dropped, as only commit_step writes it to the
                       // rule.
                       const screen::EditStep here = on;
                       editor.screen = screen::Rule{here.rule};
                       focus_main(editor, cmd(Kind::StepMenu, here.step_index));
                   },
                   [&](const screen::PickAction& on) {
                       // The picker of an EditStep's action is left only by a pick.
                       if (on.mode != 2) editor.screen = screen::Rule{on.rule};
                   },
                   [&](const screen::PickDestination&) { leave_destination_picker(editor); },
                   [&](const screen::PickIcon&) {
                       editor.screen = screen::Macro{};
                       focus_main(editor, cmd(Kind::ChooseIcon));
                   },
                   [&](const screen::PlaceOnBar&) {
                       editor.screen = screen::Macro{};
                       focus_main(editor, cmd(Kind::PutOnBar));
                   },
               },
               editor.screen);
}

// Goes through the slots from 1 upwards and gives the lowest free one, or nothing when the bar is
// full. The counter has 8 bits, so kBarSlots must stay below 255 or the loop could not end.
std::optional<std::uint8_t> first_free_slot(const MacroEditor& editor) {
    for (std::uint8_t slot = 1; slot <= settings::kBarSlots; ++slot) {
        const auto held = std::ranges::find(editor.bar_slots, slot, &settings::BarSlot::slot);
        // A slot whose macro is not in the list counts as free too. If slot 1 holds a listed macro
        // and slot 2 an unlisted id, the result is 2; set_bar_slot then removes the old entry when
        // it puts the new one there.
        if (held == editor.bar_slots.end() || listed(editor, held->macro_id) == nullptr) return slot;
    }
    return std::nullopt;
}

// Changes the local slots and then asks for the bar to be written as a whole list, not as a single
// change. The slot argument is used only by Put.
void set_bar_slot(MacroEditor& editor, std::uint32_t id, BarChange change, std::uint8_t slot) {
    std::vector<settings::BarSlot>& slots = editor.bar_slots;
    if (change == BarChange::Put) {
        // Keeps one slot per macro and one macro per slot. With A in slot 1 and B in slot 5,
        // putting A into 5 removes both entries and leaves only A in 5, so B drops off the bar.
        std::erase_if(slots, [&](const settings::BarSlot& s) { return s.macro_id == id || s.slot == slot; });
        slots.push_back(settings::BarSlot{slot, id});
        std::ranges::stable_sort(slots, {}, &settings::BarSlot::slot);
    } else {
        std::erase_if(slots, [&](const settings::BarSlot& s) { return s.macro_id == id; });
    }
    editor.requests.emplace_back(std::in_place_type<request::WriteActionBar>, slots);
}

// Returns to the Macro screen scrolled to the top, with the message attached to the edited macro.
// The warning and retry flags are cleared so that they don't carry over from an earlier notice.
// Without an edited macro the text is dropped, but the screen still changes.
void show_notice(MacroEditor& editor, std::string text) {
    if (editor.edited) {
        editor.edited->notice = std::move(text);
        editor.edited->notice_warning = false;
        editor.edited->notice_retry = false;
        editor.edited->notice_tone = 1;
    }
    editor.screen = screen::Macro{};
    editor.host.scroll[kMainPane] = 0;
    focus_main(editor, cmd(Kind::PutOnBar));
}

void apply_picked_action(MacroEditor& editor, std::uint32_t mode, std::size_t rule_index, const StepAction& action) {
    MacroRule* rule = rule_at(editor, rule_index);
    if (mode == 0) {
        // Mode 0 replaces the whole step list with this single step, so earlier steps of the rule
        // are lost.
        if (rule != nullptr) rule->steps = {MacroStep{action, kNewStepGate}};
        mark_changed(editor);
        editor.screen = screen::Rule{rule_index};
        focus_main(editor, cmd(is_say_or_flight(action) ? Kind::WordsField : Kind::PickAction));
        return;
    }
    if (is_say_or_flight(action)) {
        // Opens the step as a draft at the index just past the end. In a rule with 2 steps that is
        // index 2, which commit_step finds equal to the size and appends. Adding the step here
        // instead would leave it in the rule even if the user went back.
        editor.screen = screen::EditStep{MacroStep{action, kNewStepGate}, rule_index, rule != nullptr ? rule->steps.size() : 0};
        focus_main(editor, cmd(Kind::WordsField));
        return;
    }
    if (rule != nullptr) rule->steps.push_back(MacroStep{action, kNewStepGate});
    mark_changed(editor);
    editor.screen = screen::Rule{rule_index};
    focus_main(editor, cmd(Kind::StepMenu, rule != nullptr ? rule->steps.size() - 1 : 0));
}

// Shared by choosing a destination and by going back, so it changes no destination itself. It does
// nothing on any other screen.
void leave_destination_picker(MacroEditor& editor) {
    const auto* on = std::get_if<screen::PickDestination>(&editor.screen);
    if (on == nullptr) return;
    if (on->mode == 2) {
        // Mode 2 brings back the EditStep draft and empties return_screen. If no draft is there,
        // the picker stays open.
        if (editor.return_screen) editor.screen = *std::exchange(editor.return_screen, std::nullopt);
    } else {
        editor.screen = screen::Rule{on->rule};
    }
    focus_main(editor, cmd(Kind::PickDestination));
}

// Pointer input ends in the same apply_command as the keys, so both ways of input follow the same
// limits and rules.
void pointer_pressed(MacroEditor& editor, pane::Point at) { pane::pointer_pressed(editor.host, at, to_editor(editor)); }
void pointer_moved(MacroEditor& editor, pane::Point at) { pane::pointer_moved(editor.host, at, to_editor(editor)); }
void pointer_released(MacroEditor& editor, pane::Point at) { pane::pointer_released(editor.host, at, to_editor(editor)); }

}  // namespace qm::macro_editor
