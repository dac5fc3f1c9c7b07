/*
 * Routes each control press, repeat and release through a fixed series of steps until one takes
 * it; false means that none did. handle_control runs the series, from the notice and the entry's
 * skip gate through sheets, menu, map and calendar to the HUD and the open panel. Three sets in
 * walk.hud_state tie a release to its press: hud_taken and panels_taken record who took a control,
 * and down records which are held. Screens are reached through optional hooks, and an unset
 * open-state hook counts as closed.
 */
#include "qm_client/walk/hud_input/hud_input.hpp"

#include <algorithm>
#include <array>

#include "qm_client/controls/control_label.hpp"
#include "qm_client/controls/page_input.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/hud_input/focus.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_client/walk/input/world_actions.hpp"
#include "qm_client/walk/pick/hover.hpp"
#include "qm_proto/settings/controls.hpp"

namespace qm::hud_input {

namespace {

using settings::Control;
using walk::EffectiveAction;

bool is_remote(std::uint8_t control) { return controls::is_remote_control(static_cast<Control>(control)); }

constexpr std::uint32_t kHudActionCancelOrMenu = 62;
constexpr std::uint32_t kFrontBack = 4;
constexpr std::uint32_t kActionBankNext = 75;
constexpr std::uint32_t kActionBankPrevious = 76;
constexpr std::uint32_t kHudActionCalendar = 79;
constexpr std::uint32_t kActionMiniZoom = 85;

}  // namespace

// The skip is recorded only if there is an entry state, but the latch is set and held input
// released either way.
void perform_skip(walk::Walk& walk, walk::WalkClock::time_point now) {
    if (walk.entry_state) walk.entry_state->skipped = true;
    walk.input_block_latch = 1;
    host::release_input(walk, now);
}

// The first blocked press is listed and triggers the skip. From then on its repeats and its
// release are swallowed even if the block has ended, and the release takes it off the list, so the
// next press is judged afresh.
GateAnswer skip_gate(walk::Walk& walk, std::uint8_t control, bool pressed, walk::WalkClock::time_point now) {
    // A remote's presses never skip the intro: the remote steers the entry's own prompt.
    if (is_remote(control)) return {false, control};
    auto& listed = walk.skip_controls;
    // Looked up before the block is tested, because a listed control has to be swallowed to its
    // release whether or not input is still blocked.
    if (std::ranges::find(listed, control) != listed.end()) {
        if (!pressed) std::erase(listed, control);
        return {true, control};
    }
    const bool taken = walk::input_blocked(walk, now);
    // A taken release is swallowed without being listed.
    if (!taken || !pressed) return {taken, control};
    listed.push_back(control);
    perform_skip(walk, now);
    return {true, control};
}

namespace {

using world_hud::kNoHudKind;

// The device a control comes from, for the HUD's input kind.
constexpr std::uint8_t kKeyboardMouse = 0;
constexpr std::uint8_t kGamepad = 1;
constexpr std::uint8_t kRemote = 2;
constexpr std::uint8_t kTouch = 3;

bool is_gamepad_control(std::uint8_t c) {
    return c == 6 || c == 7 || (c >= 38 && c <= 48) || (c >= 75 && c <= 79) || c == 82;
}
// The remote's navigation keys alone.
bool is_remote_navigation(std::uint8_t c) { return c >= 49 && c <= 54; }
// Controls that leave the input kind alone while a settings sheet is open: modifiers of
// the pads, camera axes, pointer and touch.
bool sets_no_kind_on_sheet(std::uint8_t c) {
    return (c >= 6 && c <= 8) || (c >= 19 && c <= 21) || (c >= 38 && c <= 57) || (c >= 74 && c <= 80) ||
           (c >= 82 && c <= 84);
}

// Also false without a play state, so callers need no separate check.
bool character_selected(const walk::Walk& walk) { return walk.play && world_hud::character_current(*walk.play); }

bool hud_focused(const play::Play& play) { return play.hud_focus.kind != kNoHudKind; }

// An unset hook answers no instead of being called.
template <typename F>
bool asks(const F& hook, const walk::Walk& walk) {
    return hook && hook(walk);
}

bool sheet_capturing(const walk::Walk& walk) {
    const auto& sheet = walk.controls;
    return sheet && sheet->dialog && std::holds_alternative<controls::dialog::Capture>(*sheet->dialog);
}

// The sheet shows the pad's labels while a pad is in use.
void label_sheet(walk::Walk& walk) {
    // gamepad_used is set by handle_control at step 4, so the labels follow a pad's use even when
    // no active pad is recorded.
    if (walk.controls) {
        walk.controls->controller_present =
            walk.hud_state.active_gamepad.has_value() || walk.hud_state.gamepad_used;
    }
}

// Step 1: the controller notice lies over everything while it is shown or fades out.
std::optional<bool> notice(walk::Walk& walk, std::uint8_t c, bool pressed, walk::WalkClock::time_point now) {
    // An empty result hands the control to the next steps; once the notice holds, every path
    // returns true.
    if (!walk.play || !notice_holds(walk, now)) return std::nullopt;
    HudInputState& st = walk.hud_state;
    // The release clears all three sets, so a control pressed before the notice appeared does not
    // stay marked as held.
    if (!pressed) {
        st.hud_taken.erase(c);
        st.panels_taken.erase(c);
        st.down.erase(c);
        return true;
    }
    // Fading out it takes the press and does nothing with it.
    if (!asks(walk.screens.notice_shown, walk)) return true;
    if (st.hud_taken.contains(c) || st.panels_taken.contains(c)) return true;
    bool menu_after = false;
    // Scroll presses are not listed as taken, so each repeat of a held key scrolls by another 44.
    if (c == code(Control::remote_up) || c == code(Control::remote_down)) {
        if (walk.screens.notice_scroll) walk.screens.notice_scroll(walk, c == code(Control::remote_up) ? -44.0f : 44.0f);
    } else if (c == code(Control::keyboard_enter) || c == code(Control::keyboard_escape) ||
               c == code(Control::gamepad_confirm) || c == code(Control::gamepad_back) ||
               c == code(Control::remote_confirm) || c == code(Control::remote_back) ||
               c == code(Control::remote_play_pause)) {
        menu_after = walk.screens.notice_dismiss && walk.screens.notice_dismiss(walk, now);
    }
    // The dismiss hook's answer decides whether the menu follows.
    if (menu_after) {
        if (is_remote(c)) switch_input_kind(walk, kRemote);
        if (character_selected(walk)) set_aside_sheets(walk);
        // Listed before the menu opens, so that the repeats and the release of the dismissing key
        // are taken rather than acting on what has just opened.
        st.hud_taken.insert(c);
        if (walk.screens.open_menu) walk.screens.open_menu(walk, now);
    }
    return true;
}

// Step 5: the controls sheet or the macro editor has every control.
bool sheets(walk::Walk& walk, std::uint8_t c, bool pressed) {
    HudInputState& st = walk.hud_state;
    if (pressed && walk.play && !sets_no_kind_on_sheet(c)) {
        switch_input_kind(walk, is_gamepad_control(c) ? kGamepad : is_remote_navigation(c) ? kRemote : kKeyboardMouse);
    }
    // A control that a panel took before the sheet opened stays taken until it is released, and
    // never acts on the sheet.
    if (walk.play && st.panels_taken.contains(c)) {
        if (!pressed) {
            st.panels_taken.erase(c);
            st.down.erase(c);
        }
        return true;
    }
    const auto control = static_cast<Control>(c);
    if (!pressed) {
        st.hud_taken.erase(c);
        label_sheet(walk);
        // A capture is told of releases as well as presses.
        if (sheet_capturing(walk)) controls::capture_input(*walk.controls, control, false);
        return true;
    }
    // Inserting fails for a repeat, so a held control acts on the sheet once.
    if (!st.hud_taken.insert(c).second) return true;
    label_sheet(walk);
    if (sheet_capturing(walk)) {
        controls::capture_input(*walk.controls, control, true);
        return true;
    }
    // A control with no meaning for the pane is still swallowed, so nothing reaches the world
    // behind the sheet.
    const std::optional<controls::PaneInput> input = controls::pane_input_for(control);
    if (!input) return true;
    if (walk.controls) {
        controls::handle_pane_input(*walk.controls, *input);
    } else if (walk.screens.macro_editor_command) {
        walk.screens.macro_editor_command(walk, static_cast<std::uint8_t>(*input));
    }
    return true;
}

TalkView talk_of(const walk::Walk& walk, std::uint8_t c) {
    return walk.screens.talk ? walk.screens.talk(walk, c) : TalkView{};
}

// Steps 16 to 21: the HUD focus, the open panel and the action bar; from here the play state
// exists and the control is pressed.
bool hud_and_panels(walk::Walk& walk, std::uint8_t c, EffectiveAction effective, walk::WalkClock::time_point now) {
    play::Play& play = *walk.play;
    HudInputState& st = walk.hud_state;
    // Every taken press has to be listed here, or its release would pass through as untaken.
    const auto take = [&] {
        st.panels_taken.insert(c);
        return true;
    };
    if (!world_hud::character_current(play)) return false;
    const TalkView talk = talk_of(walk, c);
    const bool focused = hud_focused(play);
    // A text field being edited in panel kind 4 keeps its keys although a HUD item has the focus.
    if (!talk.talk_open && focused && talk.focus_kind == 4 && talk.text_field) return false;
    const std::uint32_t id = effective.is_action ? effective.target : 0;
    // With a HUD item focused outside a talk and outside panel kind 4, the press is left to the
    // caller, except that the bags action over panel kind 2 drops the focus.
    if (focused && !talk.talk_open && talk.focus_kind != 4) {
        if (id == world_hud::kActionToggleBags && talk.focus_kind == 2) {
            play.hud_focus = world_hud::kNoHudAction;
            return take();
        }
        return false;
    }
    const std::uint8_t held = walk.input.modifier_state();
    // Bit 2 outranks bit 1: with both held the bank is 2, with bit 1 alone it is 1, and with
    // neither it is the HUD's current tier.
    const std::uint64_t bank = (held & 2) != 0 ? 2 : (held & 1) != 0 ? 1 : play.hud.tier;
    if ((talk.talk_open || (focused && talk.focus_kind == 4)) && talk.typing) return false;

    if (play.panel_open != 0) {
        // From here on the open panel keeps the press whatever comes of it, so it is listed before
        // the cases are told apart.
        take();
        // Without a HUD item in focus, the focus and confirm actions fall to the front rows
        // below, so Escape and the pad's back button reach the open panel.
        if (focused && effective.is_action && ((id >= 1 && id <= 9) || id == kHudActionCancelOrMenu)) {
            // The ids let through, 1 to 9 and 62, are the same numbers as the focus commands, so
            // the id can be passed on directly.
            apply_hud_command(play, static_cast<std::uint8_t>(id), walk.action_stamp, now);
            return true;
        }
        if (!focused && effective.is_action && id == world_hud::kActionToggleBags &&
            std::holds_alternative<play::panel_kind::Items>(play.panel)) {
            play.panel_command(kFrontBack, std::nullopt, static_cast<Control>(c), walk.action_stamp, now);
            return true;
        }
        // The two tab keys are exempt from the line below, so they still reach the front bindings
        // when they are bound to the HUD focus action.
        const bool tab = c == code(Control::keyboard_tab) || c == code(Control::keyboard_shift_tab);
        if (effective.is_action && id == world_hud::kActionHudFocus && !tab) return true;
        const auto bound = binding_for_key(play.front_bindings, c);
        // An unbound key ends here but counts as taken, so it cannot act on the world behind the
        // panel.
        if (!bound || !bound->first) return true;
        if (focused) {
            // Focus commands are one byte wide; a larger command is dropped, as the cast would
            // turn it into a different one.
            if (bound->second <= 0xFF) apply_hud_command(play, static_cast<std::uint8_t>(bound->second), walk.action_stamp, now);
        } else {
            // Without a HUD item in focus the open panel has the command.
            play.panel_command(bound->second, std::nullopt, static_cast<Control>(c), walk.action_stamp, now);
        }
        return true;
    }

    if (!effective.is_action) return false;
    if (id == world_hud::kActionHudFocus) {
        const std::vector<world_hud::HudAction> targets = focus_targets(play);
        if (!targets.empty()) play.hud_focus = targets.front();
        // Held action controls and the walk target are let go as the focus moves to the HUD, so
        // they do not carry on while the keys steer it.
        walk.input.release_action_controls();
        walk.walk_to.reset();
        return take();
    }
    if (talk.talk_open || (focused && talk.focus_kind == 4)) return false;

    // The world's action keys (targets, abilities, interaction) are offered here, before the
    // HUD's own actions below.
    if (walk::world_action_control(walk, c, true, now)) return take();

    switch (id) {
        case world_hud::kActionToggleBags: play.open_play_panel(); return take();
        case world_hud::kActionToggleChat: world_hud::apply_hud_action(play, {8, 0}, walk.action_stamp, now); return take();
        case world_hud::kActionInteract:
            // With both a prompt and a pill action present the interaction runs at once; otherwise
            // it is queued in pending_use.
            if (play.hud.prompt && play.hud.pill_action) {
                world_hud::apply_hud_action(play, {3, 0}, walk.action_stamp, now);
            } else {
                play.hud.pending_use.emplace_back(3, 0);
            }
            return take();
        // The step starts from the bank in effect, modifiers included. From bank 0, next gives 1
        // and previous gives (0 + 2) % 3 = 2; with bit 2 held, next gives 0.
        case kActionBankNext: play.hud.tier = static_cast<std::uint8_t>((bank + 1) % 3); return take();
        case kActionBankPrevious: play.hud.tier = static_cast<std::uint8_t>((bank + 2) % 3); return take();
        default: break;
    }
    // The bank test keeps an out-of-range tier from addressing slots past the third bank.
    if (id >= world_hud::kActionHotbar1 && id < world_hud::kActionHotbar1 + world_hud::kSlotsPerTier && bank < 3) {
        // Slots are numbered across the banks: the third hotbar action in bank 1 uses slot
        // kSlotsPerTier + 2.
        const world_hud::HudAction use{4, (id - world_hud::kActionHotbar1) + bank * world_hud::kSlotsPerTier};
        // Shows the slot as pressed until handle_control clears it on the release.
        play.hud_pressed = use;
        world_hud::apply_hud_action(play, use, walk.action_stamp, now);
        return take();
    }
    return false;
}

}  // namespace

// Reads the play state afresh on each call. The answer depends on the control as well, because the
// same open keyboard can count as typing for one device and not for another.
TalkView talk_view(const walk::Walk& walk, std::uint8_t c) {
    TalkView view;
    if (!walk.play) return view;
    const play::Play& p = *walk.play;
    if (p.panel_open != 0) {
        // The panel's variant index serves as the focus kind, so reordering the alternatives would
        // change what the comparisons with 2 and 4 in hud_and_panels select.
        view.focus_kind = static_cast<std::uint8_t>(p.panel.index());
        view.shoulder_row = std::ranges::any_of(p.rows, [](const play::PanelRow& row) {
            return std::holds_alternative<play::row::PickPeople>(row.action);
        });
    }
    // Needs both a chosen form field and active editing.
    view.text_field = p.form_field != play::kNoFormField && p.editing != 0;
    // The townsfolk panel is asked first and counts as typing for every control.
    if (p.townsfolk.panel_open) {
        view.talk_open = true;
        view.typing = true;
    } else if (world_hud::keyboard_panel_open(p)) {
        view.talk_open = true;
        // While keyboard_open is nonzero, only controls of the keyboard and mouse section count as
        // typing; the others stay free to act as commands.
        view.typing = p.keyboard_open == 0 ||
                      controls::section_of(static_cast<Control>(c)) == settings::kKeyboardMouseSection;
    }
    return view;
}

void install_talk(Screens& screens) { screens.talk = talk_view; }

void switch_input_kind(walk::Walk& walk, std::uint8_t kind) {
    // Leaving early for an unchanged kind matters: this runs on each new press, and going on would
    // drop the focus every time.
    if (!walk.play || walk.play->hud.input_kind == kind) return;
    play::Play& play = *walk.play;
    play.hud.input_kind = kind;
    // The kind is held in two places, which have to change together.
    play.hud_metrics.input_kind = kind;
    // The focus belongs to the device that set it.
    play.hud_focus = world_hud::kNoHudAction;
    play.hud_pressed = world_hud::kNoHudAction;
    play.hud.press = {};
    play.hud.hover = {};
    play.hud.hovered_slot.reset();
}

// The controls sheet comes before the macro editor and uses up the pointer even for a mode it has
// no case for. A press and a drag are only passed along; a row is activated on release.
void route_to_sheet(walk::Walk& walk, ui::Point pointer, std::uint8_t mode) {
    if (walk.controls) {
        const pane::Point at{pointer.x, pointer.y};
        if (mode == kSheetPress) {
            controls::pointer_press(*walk.controls, at);
        } else if (mode == kSheetMove) {
            controls::pointer_drag(*walk.controls, at);
        } else if (mode == kSheetRelease) {
            controls::activate_row(*walk.controls, at);
        }
        return;
    }
    if (asks(walk.screens.macro_editor_open, walk) && walk.screens.macro_editor_pointer) {
        walk.screens.macro_editor_pointer(walk, pointer, mode);
    }
}

void set_aside_sheets(walk::Walk& walk) {
    HudInputState& st = walk.hud_state;
    // The exchange moves the sheet out and leaves walk.controls empty, so the sheet counts as
    // closed from here on.
    if (walk.controls) st.set_aside_sheet = std::exchange(walk.controls, std::nullopt);
    // Asked before the editor is moved out below, since the hook is handed the whole walk and may
    // look at it.
    if (asks(walk.screens.macro_editor_open, walk)) st.macro_editor_set_aside = true;
    if (walk.macro_editor) {
        walk.macro_editor_aside = walk::SetAsideEditor{std::move(*walk.macro_editor), walk.chosen_character};
        walk.macro_editor.reset();
    }
    // Cleared first, so that without a character no id from an earlier call remains.
    st.set_aside_character.reset();
    if (walk.play && walk.play->snapshot.character) st.set_aside_character = walk.play->snapshot.character->id;
}

bool notice_holds(const walk::Walk& walk, walk::WalkClock::time_point now) {
    return asks(walk.screens.notice_shown, walk) || (walk.play && walk::notice_holds_cursor(*walk.play, now));
}

// True means the control was taken. Each step relies on the ones before it having passed, so
// moving one changes who gets a key first; the steps after the sheets see presses only, since step
// 6 answers every release.
bool handle_control(walk::Walk& walk, std::uint8_t c, bool pressed, walk::WalkClock::time_point now) {
    HudInputState& st = walk.hud_state;
    const Screens& screens = walk.screens;

    // 1. The controller notice.
    if (const std::optional<bool> taken = notice(walk, c, pressed, now)) return *taken;

    // 2. A remote in the world steers the menu, never the character.
    const bool sheet_open = walk.controls.has_value() || asks(screens.macro_editor_open, walk);
    // Both press and release are swallowed. Only a press of the back key does anything, and not
    // while the map is open.
    if (!sheet_open && walk.play && is_remote_navigation(c) && character_selected(walk) && !asks(screens.menu_open, walk)) {
        if (pressed && !asks(screens.map_open, walk) && c == code(Control::remote_back)) {
            switch_input_kind(walk, kRemote);
            if (screens.open_menu) screens.open_menu(walk, now);
        }
        return true;
    }

    // 3. The swallow list of the entry.
    if (skip_gate(walk, c, pressed, now).taken) return true;

    // 4.
    if (is_gamepad_control(c)) st.gamepad_used = true;

    // 5. The controls sheet and the macro editor.
    if (sheet_open) return sheets(walk, c, pressed);

    // 6. A release is taken when its press was.
    if (!pressed) {
        // Tested before the play state, so a release belonging to the notice or a sheet is taken
        // even when there is no play.
        const bool overlay = st.hud_taken.erase(c) != 0;
        if (overlay) return true;
        if (c == code(Control::keyboard_left)) st.arrow_held[0] = 0;
        if (c == code(Control::keyboard_right)) st.arrow_held[1] = 0;
        if (c == code(Control::keyboard_up)) st.arrow_held[2] = 0;
        if (c == code(Control::keyboard_down)) st.arrow_held[3] = 0;
        if (!walk.play) return false;
        st.down.erase(c);
        // The pressed mark goes only with a control the panels took; other releases leave it
        // showing.
        if (st.panels_taken.erase(c) != 0) {
            walk.play->hud_pressed = world_hud::kNoHudAction;
            return true;
        }
        return false;
    }

    // 7. A press; a repeat goes where its first press went.
    if (st.hud_taken.contains(c)) return true;
    if (!walk.play) return false;
    // Already held, so this is a repeat: it gets the answer of its first press and runs nothing
    // again.
    if (!st.down.insert(c).second) return st.panels_taken.contains(c);

    // 8. The input kind follows the device.
    const std::uint8_t kind = is_gamepad_control(c)            ? kGamepad
                              : is_remote(c)                   ? kRemote
                              : c == code(Control::touch_roll) ? kTouch
                                                               : kKeyboardMouse;
    switch_input_kind(walk, kind);
    // A touch control closes the open panel before any later step looks at it.
    if (kind == kTouch) walk.play->panel_open = 0;

    // 9. The walk menu.
    const EffectiveAction effective = walk.input.effective_action(c);
    if (screens.menu_key && screens.menu_key(walk, c, effective.is_action, effective.target, now)) {
        // Listed so that the release of a menu key is taken too.
        st.panels_taken.insert(c);
        return true;
    }
    const auto is = [&](std::uint32_t action) { return effective.is_action && effective.target == action; };

    // 10. A remote with a character in play goes nowhere else.
    if (is_remote(c) && character_selected(walk)) return true;

    const bool map_open = asks(screens.map_open, walk);
    // Map and calendar open from their keys only with a character in play, no HUD item focused and
    // no panel open.
    const bool free_hud =
        character_selected(walk) && !hud_focused(*walk.play) && walk.play->panel_open == 0;
    bool to_calendar = true;
    bool to_hud = false;
    // 11.
    if (is(world_hud::kActionToggleMap) && !map_open) {
        if (free_hud && screens.toggle_map) {
            screens.toggle_map(walk);
            st.panels_taken.insert(c);
            return true;
        }
        to_calendar = true;
    } else if (map_open) {
        // 12.
        if (screens.map_action && screens.map_action(walk, c)) {
            st.panels_taken.insert(c);
            return true;
        }
        // An open map ends the series: what it does not take never reaches the calendar or the
        // HUD.
        return false;
    } else if (is(kHudActionCalendar)) {
        // 13.
        if (!asks(screens.calendar_open, walk)) {
            if (free_hud && screens.open_calendar) {
                screens.open_calendar(walk);
                st.panels_taken.insert(c);
                return true;
            }
            // The calendar is closed and could not be opened, so the press goes on to the HUD and
            // the panels.
            to_calendar = false;
            to_hud = true;
        }
    }
    // 14.
    if (to_calendar && asks(screens.calendar_open, walk)) {
        if (screens.calendar_step && screens.calendar_step(walk, c, effective.is_action, effective.target)) {
            st.panels_taken.insert(c);
            return true;
        }
        return false;
    }
    // 15.
    if (!to_hud && is(kActionMiniZoom)) {
        // Cycles through 0, 1, 2 and back to 0.
        st.minimap.zoom = static_cast<std::uint8_t>((st.minimap.zoom + 1) % 3);
        return true;
    }
    return hud_and_panels(walk, c, effective, now);
}

}  // namespace qm::hud_input
