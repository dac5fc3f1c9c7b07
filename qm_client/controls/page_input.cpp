/*
 * Turns key, gamepad and pointer input on a controls settings page into changes to one
 * ControlsPage, with saves and close requests queued in page.events. Directional input enters at
 * handle_pane_input and pointer actions at apply_pane_action; both end in apply_event, which
 * changes a value at once or passes the command to activate. page.dialog works as a small state
 * machine: Details leads to Capture, and a captured chord is either bound or leads to Conflict,
 * while ResetAsk stands apart. During a Capture, raw controls go to capture_input and elapsed time
 * to tick_capture. Edits to page.bindings come first and the save is queued after them, since the
 * save takes its rows from that list.
 */
#include "qm_client/controls/page_input.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "qm_client/panes/layout.hpp"
#include "qm_client/panes/pointer.hpp"
#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::controls {

namespace {

using Kind = ControlsCommand::Kind;
namespace row = pane::row;

// Time a capture waits for a press. A press of a bound modifier starts the wait again from this
// value.
constexpr float kCaptureSeconds = 5.0f;

// Round to the nearest step, halves away from zero, then clamp.
float stepped(float value, float base, float step, std::int32_t delta, float highest) {
    // Counting whole steps from base keeps values on the grid, so repeated steps don't build up
    // float error. From 1.0 with base 0.25, step 0.05 and delta 1: 0.75 / 0.05 rounds to 15, plus
    // 1 is 16, giving 1.05. An off-grid 0.27 first snaps to step 0, so delta 1 gives 0.30.
    const double steps = std::round((static_cast<double>(value) - base) / step) + delta;
    return static_cast<float>(std::clamp(steps * step + base, static_cast<double>(base), static_cast<double>(highest)));
}

float set_to(float position, float base, float span, float step, float highest) {
    const double steps = std::round(static_cast<double>(position) * span / step);
    return static_cast<float>(std::clamp(steps * step + base, static_cast<double>(base), static_cast<double>(highest)));
}

// Matches rows of the any context alone, so rows of another context are neither removed nor
// reported as a conflict by the code below. The held mask must be equal: a control with held 0 and
// the same control with held 1 are two different chords.
bool has_chord(const Binding& row, const Chord& chord) {
    return row.context == settings::BindingContext::any && row.control == chord.control && row.held == chord.held;
}

// Erases the chord whatever target it belongs to. That is what takes it away from a previous
// owner, and why it must run before the append of the same chord: run afterwards, it would erase
// the new row too.
void remove_chord(ControlsPage& page, const Chord& chord) {
    std::erase_if(page.bindings, [&](const Binding& row) { return has_chord(row, chord); });
}

// Does not look for duplicates. Callers remove the chord first, which keeps a chord to one row in
// the any context.
void append(ControlsPage& page, const ControlTarget& target, const Chord& chord) {
    page.bindings.push_back(Binding{chord.control, settings::BindingContext::any, chord.held, target.binding_target()});
}

// Call after the edits are complete: the event holds copies of the rows as they are now, so later
// changes need a save of their own.
void queue_save_bindings(ControlsPage& page) {
    page_event::SaveBindings save{std::string(section_name(page.shown)), {}};
    // The loop walks the bindings through this cursor and ends when no further row belongs to the
    // section. A section left without rows still queues a save, with an empty list.
    std::span<const Binding> cursor(page.bindings);
    while (auto row = next_in_section(cursor, save.section)) save.rows.push_back(*row);
    page.events.emplace_back(std::move(save));
}

// Carries the three camera values together, whichever of them changed.
void queue_save_camera(ControlsPage& page) {
    page.events.emplace_back(page_event::SaveCamera{page.sensitivity, page.dead_zone, page.invert});
}

// Replaces any earlier notice and moves the main pane back to its top.
void give_notice(ControlsPage& page, std::string text, std::uint8_t tone) {
    page.notice = StatusNotice{std::move(text), tone};
    page.host.scroll[kMainPane] = 0;
}

void close_dialog(ControlsPage& page) { page.dialog.reset(); }

void open_dialog(ControlsPage& page, ControlsDialog dialog, Kind focus) {
    page.dialog = std::move(dialog);
    // Focus is set before the scroll call, which gets no item of its own and works from the host's
    // state.
    page.host.focus[kDialogPane] = ControlsCommand::of(focus);
    pane::scroll_to_focus(page.host, kDialogPane);
}

void show_kind(ControlsPage& page, DeviceKind kind) {
    // Choosing the kind already shown keeps its notice and highlight; a real change drops both, as
    // they refer to the kind being left.
    if (kind == page.shown) return;
    page.shown = kind;
    page.notice.reset();
    page.highlight.reset();
}

std::string now_text(const ControlsPage& page, const ControlTarget& target, const Chord& chord) {
    return strings::text_with("controls_now", {{"action", target_label(target)}, {"press", chord_caption(page, chord)}});
}

// Queues the save, closes the dialog and marks the target; the notice stays as it is.
void finish(ControlsPage& page, const ControlTarget& target) {
    queue_save_bindings(page);
    close_dialog(page);
    page.highlight = target;
}

// Replaces every gamepad row, custom ones included, with either the trigger preset or the gamepad
// part of the defaults. Keyboard and mouse rows stay.
void switch_preset(ControlsPage& page, bool trigger) {
    // Asking for the preset already in use stops here, so it neither rebuilds the rows nor queues
    // a save.
    if (page.shown != DeviceKind::controller || trigger == is_trigger_preset(page.bindings)) return;
    std::erase_if(page.bindings, [](const Binding& row) { return is_gamepad_control(row.control); });
    if (trigger) {
        for (const Binding& row : controller_preset()) page.bindings.push_back(row);
    } else {
        for (const Binding& row : page.defaults) {
            if (is_gamepad_control(row.control)) page.bindings.push_back(row);
        }
    }
    queue_save_bindings(page);
}

// d belongs to the copy that activate visits, not to page.dialog, so it stays valid after the
// dialog is closed or replaced here.
void activate_details(ControlsPage& page, const dialog::Details& d, Kind kind) {
    switch (kind) {
        case Kind::Change:
        case Kind::AddAnother: {
            // Change records the target's first binding as the chord to replace. AddAnother
            // records none, so assign_capture later adds a chord and leaves the existing ones. The
            // capture starts with no modifiers held.
            dialog::Capture capture{d.target, kind == Kind::Change ? first_binding(page, d.target) : std::nullopt,
                                    kCaptureSeconds, 0, std::nullopt};
            page.dialog = capture;  // the focus moves once the capture pane is composed
            return;
        }
        case Kind::Clear:
            for (const Chord& chord : filter_bindings(page, d.target)) remove_chord(page, chord);
            finish(page, d.target);
            return;
        case Kind::Default:
            for (const Chord& chord : filter_bindings(page, d.target)) remove_chord(page, chord);
            // A built-in chord may have been given to another target since. Removing it first
            // takes it back from that target without asking, unlike a captured chord, which goes
            // through the Conflict dialog.
            for (const Chord& chord : builtin_chords(page, d.target)) {
                remove_chord(page, chord);
                append(page, d.target, chord);
            }
            finish(page, d.target);
            return;
        case Kind::Done:
        case Kind::Cancel: close_dialog(page); return;
        default: return;
    }
}

void activate_conflict(ControlsPage& page, const dialog::Conflict c, Kind kind) {
    switch (kind) {
        // Exchanges two chords. If the target had F, the other had G and G was pressed, the target
        // ends with G and the other with F. Each chord is removed before it is added under its new
        // target.
        case Kind::Swap: {
            // With AddAnother, or a target that had no binding, there is no old chord to hand
            // over, so the command does nothing and the dialog stays open.
            if (!c.replaced) return;
            remove_chord(page, c.pressed);
            append(page, c.target, c.pressed);
            remove_chord(page, *c.replaced);
            append(page, c.other, *c.replaced);
            queue_save_bindings(page);
            close_dialog(page);
            give_notice(page,
                        strings::text_with("controls_now_both", {{"action", target_label(c.target)},
                                                                 {"press", chord_caption(page, c.pressed)},
                                                                 {"other", target_label(c.other)},
                                                                 {"other_press", chord_caption(page, *c.replaced)}}),
                        kToneChanged);
            page.highlight = c.target;
            return;
        }
        // The target takes the pressed chord and gives up the one being replaced, if any. The
        // other target loses just the pressed chord and keeps its remaining ones.
        case Kind::ClearOther:
            if (c.replaced) remove_chord(page, *c.replaced);
            remove_chord(page, c.pressed);
            append(page, c.target, c.pressed);
            queue_save_bindings(page);
            close_dialog(page);
            give_notice(page, now_text(page, c.target, c.pressed), kToneChanged);
            page.highlight = c.target;
            return;
        case Kind::Done:
        case Kind::Cancel: close_dialog(page); return;
        default: return;
    }
}

// Restores the defaults of the shown kind's section once ConfirmReset arrives. Commands other than
// Done, Cancel and ConfirmReset leave the dialog open.
void activate_reset(ControlsPage& page, Kind kind) {
    if (kind == Kind::Done || kind == Kind::Cancel) {
        close_dialog(page);
        return;
    }
    if (kind != Kind::ConfirmReset) return;
    const std::string_view section = section_name(page.shown);
    // The erase and the refill use the same section test, so rows of other sections are untouched
    // and default rows are not added on top of old ones.
    std::erase_if(page.bindings, [&](const Binding& row) { return section_matches(row.control, section); });
    for (const Binding& row : page.defaults) {
        if (section_matches(row.control, section)) page.bindings.push_back(row);
    }
    queue_save_bindings(page);
    // The dead zone is reset along with the controller's bindings and needs its own save event.
    // Sensitivity and invert keep their values.
    if (page.shown == DeviceKind::controller) {
        page.dead_zone = 0.15f;
        queue_save_camera(page);
    }
    close_dialog(page);
    page.highlight.reset();
    give_notice(page, strings::text_with("controls_reset_done", {{"kind", device_name(page.shown)}}), kToneChanged);
}

// Runs a pressed command. Without a dialog only Target and Reset do something besides Back; with
// one, the open dialog decides what the command means.
void activate(ControlsPage& page, const ControlsCommand& command) {
    // Checked before the dialog, so this command asks to close the page even while one is open.
    // The Back event in apply_event differs: it closes an open dialog first.
    if (command.kind == Kind::Back) {
        page.events.emplace_back(page_event::Close{});
        return;
    }
    if (!page.dialog) {
        if (command.kind == Kind::Target) {
            page.notice.reset();
            page.highlight.reset();
            // Keyboard and mouse targets can be opened at any time, but controller targets need a
            // controller present, as a capture waits for a press on it.
            if (page.shown == DeviceKind::keyboard_mouse || page.controller_present) {
                open_dialog(page, dialog::Details{command.target}, Kind::Change);
            } else {
                give_notice(page, strings::text("controls_connect"), kToneUnchanged);
            }
        } else if (command.kind == Kind::Reset) {
            open_dialog(page, dialog::ResetAsk{}, Kind::Cancel);
        }
        return;
    }
    // Visits a copy because the handlers reset or replace page.dialog while still reading their
    // argument. A reference into the live dialog would dangle after close_dialog.
    std::visit(Overloaded{
                   [&](const dialog::Details& d) { activate_details(page, d, command.kind); },
                   [&](const dialog::Capture&) {
                       if (command.kind == Kind::Done || command.kind == Kind::Cancel) close_dialog(page);
                   },
                   [&](const dialog::Conflict& c) { activate_conflict(page, c, command.kind); },
                   [&](const dialog::ResetAsk&) { activate_reset(page, command.kind); },
               },
               ControlsDialog(*page.dialog));
}

// Returns null when no row carries the command, which happens when the focus is on the back
// element or on an item that is no longer in the pane.
const PaneRow* focused_row(const PaneContent& pane, const ControlsCommand& focus) {
    for (const PaneRow& r : pane.rows) {
        if (pane::same_item(pane::row_item<ControlsCommand>(r), pane::Slot<ControlsCommand>(focus))) return &r;
    }
    return nullptr;
}

// The focus order: the rows that carry a command, in row order, then the back element.
std::vector<ControlsCommand> focus_list(const PaneContent& pane) {
    std::vector<ControlsCommand> out;
    for (const PaneRow& r : pane.rows) {
        if (auto item = pane::row_item<ControlsCommand>(r)) out.push_back(*item);
    }
    if (pane.back) out.push_back(pane.back->item);
    return out;
}

// Rows that answer to Left and Right. Confirm does not activate them; handle_pane_input toggles a
// two-option Choice and ignores the rest.
bool steps(const PaneRow& r) {
    return std::holds_alternative<row::Slider<ControlsCommand>>(r) ||
           std::holds_alternative<row::Choice<ControlsCommand>>(r) ||
           std::holds_alternative<row::Tabs<ControlsCommand>>(r);
}

// The returned callable holds a reference to the page, so it must not outlive it.
auto to_page(ControlsPage& page) {
    return [&page](const pane::PaneAction<ControlsCommand>& action) { apply_pane_action(page, action); };
}

// Controls a capture never takes.
bool never_captured(Control control) {
    switch (control) {
        case Control::camera_horizontal:
        case Control::camera_vertical:
        case Control::camera_distance:
        case Control::keyboard_shift_tab:
        case Control::keyboard_select_all:
        case Control::keyboard_text:
        case Control::pointer_move:
        case Control::pointer_activate:
        case Control::pointer_scroll: return true;
        default: return false;
    }
}

}  // namespace

// Folds keyboard, gamepad and remote controls into six pane inputs. Other controls give nullopt.
std::optional<PaneInput> pane_input_for(Control control) {
    switch (control) {
        case Control::keyboard_up:
        case Control::gamepad_up:
        case Control::remote_up:
        case Control::gamepad_dpad_up: return PaneInput::Up;
        case Control::keyboard_down:
        case Control::gamepad_down:
        case Control::remote_down:
        case Control::gamepad_dpad_down: return PaneInput::Down;
        case Control::keyboard_left:
        case Control::gamepad_left:
        case Control::remote_left:
        case Control::gamepad_dpad_left: return PaneInput::Left;
        case Control::keyboard_right:
        case Control::gamepad_right:
        case Control::remote_right:
        case Control::gamepad_dpad_right: return PaneInput::Right;
        case Control::keyboard_space:
        case Control::keyboard_enter:
        case Control::gamepad_confirm:
        case Control::remote_confirm: return PaneInput::Confirm;
        case Control::keyboard_escape:
        case Control::gamepad_back:
        case Control::remote_back: return PaneInput::Back;
        default: return std::nullopt;
    }
}

void handle_pane_input(ControlsPage& page, PaneInput input) {
    PaneHost& host = page.host;
    // An open dialog takes the input, and the main pane keeps its own focus meanwhile. Input is
    // dropped while the chosen pane has no content yet.
    const std::size_t which = page.dialog ? kDialogPane : kMainPane;
    if (!host.panes[which]) return;
    const PaneContent& pane = host.panes[which]->content;
    pane::Slot<ControlsCommand>& focus = host.focus[which];
    switch (input) {
        case PaneInput::Up:
        case PaneInput::Down: {
            const auto list = focus_list(pane);
            if (list.empty()) return;
            // If nothing is focused, or the focused item has left the pane, either direction goes
            // to the first item. Otherwise the focus moves by one and stops at the ends: with
            // three items, Down on the third stays there.
            const auto at = focus ? std::find(list.begin(), list.end(), *focus) : list.end();
            if (at == list.end()) {
                focus = list.front();
            } else if (input == PaneInput::Up) {
                focus = at == list.begin() ? *at : *(at - 1);
            } else {
                focus = at + 1 == list.end() ? *at : *(at + 1);
            }
            pane::scroll_to_focus(host, which);
            return;
        }
        case PaneInput::Left:
        case PaneInput::Right: {
            if (!focus) return;
            const PaneRow* r = focused_row(pane, *focus);
            if (r != nullptr && steps(*r)) {
                apply_event(page, pane_event::Step{*focus, input == PaneInput::Left ? -1 : 1});
            }
            return;
        }
        case PaneInput::Confirm: {
            if (!focus) return;
            // Copied because focus refers into the host, and handling the event can overwrite that
            // slot when a dialog opens.
            const ControlsCommand command = *focus;
            // The back element is not among the rows, so it is tested before the row lookup. Its
            // own item serves just for the match; the command sent is Back.
            if (pane.back && pane.back->item == command) {
                apply_event(page, pane_event::Activate{ControlsCommand::of(Kind::Back)});
                return;
            }
            const PaneRow* r = focused_row(pane, command);
            if (r == nullptr) return;
            if (const auto* choice = std::get_if<row::Choice<ControlsCommand>>(r)) {
                // Delta 0 means toggle, which makes sense for two options alone. With any other
                // number, Confirm does nothing.
                if (choice->options.size() == 2) apply_event(page, pane_event::Step{command, 0});
                return;
            }
            if (steps(*r)) return;
            apply_event(page, pane_event::Activate{command});
            return;
        }
        case PaneInput::Back: apply_event(page, pane_event::Back{}); return;
    }
}

void apply_pane_action(ControlsPage& page, const pane::PaneAction<ControlsCommand>& action) {
    std::visit(Overloaded{
                   [&](const pane::action::Activate<ControlsCommand>& a) { apply_event(page, pane_event::Activate{a.item}); },
                   [&](const pane::action::Cell<ControlsCommand>& c) {
                       apply_event(page, pane_event::Choose{c.item, static_cast<std::size_t>(c.index)});
                   },
                   [&](const pane::action::Step<ControlsCommand>& s) { apply_event(page, pane_event::Step{s.item, s.step}); },
                   [&](const pane::action::Fraction<ControlsCommand>& f) {
                       apply_event(page, pane_event::Set{f.item, f.fraction});
                   },
                   [&](const pane::action::Back&) { apply_event(page, pane_event::Back{}); },
               },
               action);
}

// The pointer functions pass the position to the pane code, which works out what was hit and
// reports it as an action through to_page.
void pointer_press(ControlsPage& page, pane::Point position) { pane::pointer_pressed(page.host, position, to_page(page)); }

void pointer_drag(ControlsPage& page, pane::Point position) { pane::pointer_moved(page.host, position, to_page(page)); }

void activate_row(ControlsPage& page, pane::Point position) {
    pane::pointer_released(page.host, position, to_page(page));
}

void scroll_page(ControlsPage& page, float amount) { pane::scroll_by(page.host, amount); }

// The meeting point of key and pointer input. Value changes apply at once and queue a camera save,
// while bindings change through switch_preset or activate.
void apply_event(ControlsPage& page, const PaneEvent& event) {
    std::visit(Overloaded{
                   [&](const pane_event::Back&) {
                       if (page.dialog) {
                           close_dialog(page);
                       } else {
                           page.events.emplace_back(page_event::Close{});
                       }
                   },
                   [&](const pane_event::Step& s) {
                       switch (s.command.kind) {
                           case Kind::Sensitivity:
                               page.sensitivity = stepped(page.sensitivity, 0.25f, 0.05f, s.delta, 3.0f);
                               queue_save_camera(page);
                               return;
                           case Kind::Invert:
                               // Delta 0 flips the value; otherwise the sign picks it, so Left
                               // turns it off and Right on, however often they are repeated.
                               page.invert = s.delta == 0 ? !page.invert : s.delta > 0;
                               queue_save_camera(page);
                               return;
                           case Kind::Device: {
                               const auto at = std::find(page.offered.begin(), page.offered.end(), page.shown);
                               // A shown kind that is not on offer counts as index 0. The clamp
                               // stops at the ends: with two kinds and the second shown, a step of
                               // 1 gives index 2, cut to 1, and show_kind sees no change.
                               const std::int64_t i = at == page.offered.end() ? 0 : at - page.offered.begin();
                               const std::int64_t last = static_cast<std::int64_t>(page.offered.size()) - 1;
                               show_kind(page, page.offered[static_cast<std::size_t>(std::clamp<std::int64_t>(i + s.delta, 0, last))]);
                               return;
                           }
                           case Kind::DeadZone:
                               page.dead_zone = stepped(page.dead_zone, 0.05f, 0.01f, s.delta, 0.4f);
                               queue_save_camera(page);
                               return;
                           case Kind::Preset:
                               // Confirm toggles; left and right pick the first or second option.
                               switch_preset(page, s.delta == 0 ? !is_trigger_preset(page.bindings) : s.delta > 0);
                               return;
                           default: return;
                       }
                   },
                   [&](const pane_event::Set& s) {
                       if (s.command.kind == Kind::Sensitivity) {
                           // The span is the highest value minus the base, 3.0 - 0.25 = 2.75, so
                           // position 1 lands on the highest value. The dead zone below follows
                           // the same rule: 0.4 - 0.05 = 0.35.
                           page.sensitivity = set_to(s.position, 0.25f, 2.75f, 0.05f, 3.0f);
                           queue_save_camera(page);
                       } else if (s.command.kind == Kind::DeadZone) {
                           page.dead_zone = set_to(s.position, 0.05f, 0.35f, 0.01f, 0.4f);
                           queue_save_camera(page);
                       }
                   },
                   [&](const pane_event::Choose& c) {
                       switch (c.command.kind) {
                           case Kind::Invert:
                               page.invert = c.option == 1;
                               queue_save_camera(page);
                               return;
                           case Kind::Device:
                               // An option beyond the offered kinds is ignored.
                               if (c.option < page.offered.size()) show_kind(page, page.offered[c.option]);
                               return;
                           case Kind::Preset: switch_preset(page, c.option == 1); return;
                           // Choosing a cell of any other kind counts as pressing it.
                           default: activate(page, c.command); return;
                       }
                   },
                   [&](const pane_event::Activate& a) { activate(page, a.command); },
               },
               event);
}

// Takes both presses and releases, because a bound modifier can either be part of a chord or be
// the chord itself, and only its release tells which.
void capture_input(ControlsPage& page, Control control, bool pressed) {
    auto* capture = page.dialog ? std::get_if<dialog::Capture>(&*page.dialog) : nullptr;
    if (capture == nullptr) return;
    // Tested before the section check, so Escape cancels a controller capture as well. Its release
    // is swallowed too, and Escape can't be captured as a chord.
    if (control == Control::keyboard_escape) {
        if (pressed) close_dialog(page);
        return;
    }
    if (!section_has_control(page.shown, control) || never_captured(control)) return;
    // When the target is itself a modifier, this step is skipped: the pressed control is bound at
    // once and held stays 0.
    if (capture->target.kind != ControlTarget::Kind::modifier) {
        const auto modifier = std::find_if(page.bindings.begin(), page.bindings.end(), [&](const Binding& b) {
            return b.control == control && b.held == 0 && std::holds_alternative<settings::target::Modifier>(b.target);
        });
        if (modifier != page.bindings.end()) {
            const std::uint8_t tier = std::get<settings::target::Modifier>(modifier->target).modifier;
            // Tiers 1, 2 and 3 become bits 1, 2 and 4. With tiers 1 and 2 held, held is 3, and the
            // next ordinary press gives a chord with that mask. A tier outside the range adds no
            // bit.
            const auto bit = static_cast<std::uint8_t>(tier >= 1 && tier <= 3 ? 1u << (tier - 1) : 0u);
            if (pressed) {
                capture->seconds_left = kCaptureSeconds;
                // Only a modifier pressed while none was held can count as pressed alone; a second
                // one clears the mark.
                capture->lone_modifier = capture->held == 0 ? std::optional(control) : std::nullopt;
                capture->held |= bit;
            } else if (capture->lone_modifier == control) {
                assign_capture(page, Chord{control, 0});
            } else {
                capture->held &= static_cast<std::uint8_t>(~bit);
                capture->lone_modifier.reset();
            }
            return;
        }
    }
    if (pressed) assign_capture(page, Chord{control, capture->held});
}

// Binds the chord to the capture's target, or asks first if another target owns it. Does nothing
// unless a capture is open.
void assign_capture(ControlsPage& page, Chord chord) {
    auto* capture = page.dialog ? std::get_if<dialog::Capture>(&*page.dialog) : nullptr;
    if (capture == nullptr) return;
    // A copy, since both open_dialog and close_dialog end the life of the capture that the pointer
    // refers to.
    const dialog::Capture c = *capture;
    const auto owner = std::find_if(page.bindings.begin(), page.bindings.end(),
                                    [&](const Binding& row) { return has_chord(row, chord); });
    // A chord the target already owns is no conflict. For another owner the bindings stay
    // unchanged until the dialog is answered, and the replaced chord travels along so that Swap
    // can hand it over.
    if (owner != page.bindings.end() && ControlTarget::of(owner->target) != c.target) {
        open_dialog(page, dialog::Conflict{c.target, ControlTarget::of(owner->target), chord, c.replaced}, Kind::Cancel);
        return;
    }
    if (c.replaced) remove_chord(page, *c.replaced);
    // Needed even without a conflict: when the target already has this chord, appending alone
    // would leave it listed twice.
    remove_chord(page, chord);
    append(page, c.target, chord);
    queue_save_bindings(page);
    close_dialog(page);
    give_notice(page, now_text(page, c.target, chord), kToneChanged);
    page.highlight = c.target;
}

// Counts the capture down by the elapsed seconds. At zero or below it closes with a notice;
// bindings are not changed and no save is queued. Five ticks of 1 second use up the initial 5.0.
void tick_capture(ControlsPage& page, float seconds) {
    auto* capture = page.dialog ? std::get_if<dialog::Capture>(&*page.dialog) : nullptr;
    if (capture == nullptr) return;
    capture->seconds_left -= seconds;
    if (capture->seconds_left > 0) return;
    // Copied before close_dialog destroys the capture, because the notice and the highlight still
    // need the target.
    const ControlTarget target = capture->target;
    close_dialog(page);
    give_notice(page, strings::text_with("controls_nothing_pressed", {{"action", target_label(target)}}), kToneUnchanged);
    page.highlight = target;
}

}  // namespace qm::controls
