// The pointer and the controls over the open townsfolk panel.

#include "qm_client/play/townsfolk/input.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_proto/settings/bindings.hpp"

namespace qm::townsfolk {

namespace k = command_kind;
using settings::Control;

namespace {

// Both edges count, so a rectangle at x 0 with width 300 holds 0 and 300 but not 301. A NaN
// coordinate fails the comparisons and is outside.
bool inside(const ui::Rect& r, std::array<float, 2> p) {
    return r.x <= p[0] && p[0] <= r.x + r.width && r.y <= p[1] && p[1] <= r.y + r.height;
}

// The ranges rely on the numeric order of the control codes, so a control added inside one of them
// counts as a keyboard control here. townsfolk_input turns the result into source 0 or 1.
bool keyboard_control(Control c) {
    const std::uint8_t v = code(c);
    if (v <= code(Control::keyboard_caps_lock)) return true;
    if (v >= code(Control::keyboard_w) && v <= code(Control::keyboard_g)) return true;
    if (v >= code(Control::keyboard_up) && v <= code(Control::keyboard_page_down)) return true;
    if (v >= code(Control::keyboard_digit1) && v <= code(Control::keyboard_c)) return true;
    return c == Control::keyboard_z || (v >= code(Control::keyboard_h) && v <= code(Control::keyboard_y));
}

// The text context decides first while the text field holds the focus; a binding that names a
// macro, none, or a modifier key ends there or falls through as the plain table says.
std::optional<std::uint32_t> front_action(const settings::BindingList& list, Control control, bool text) {
    if (text) {
        for (const settings::Binding& b : list) {
            if (b.control != control || b.context != settings::BindingContext::text || b.held != 0) continue;
            if (const auto* a = std::get_if<settings::target::Action>(&b.target)) return a->action;
            // A macro bound in the text context stops the lookup, so the control does not also
            // trigger its ordinary action in the panel.
            if (std::holds_alternative<settings::target::Macro>(b.target)) return std::nullopt;
            // Only the first matching text binding is looked at. Any other target leaves the loop
            // and lets the general table decide.
            break;
        }
    }
    return bindings::action_for_control(list, control);
}

void move_focus(play::Play& play, std::uint32_t action) {
    Townsfolk& t = play.townsfolk;
    const std::vector<TownsfolkCommand> order = t.layout.focus_order;
    if (order.empty()) return;
    // Of the actions townsfolk_input passes here, 1, 6 and 8 step forward and 2, 5 and 7 step
    // back. Actions 5 and 6 also scroll a focused transcript.
    const bool forward = action == 1 || action == 6 || action == 8;
    TownsfolkCommand next;
    if (t.focus.none()) {
        next = forward ? order.front() : order.back();
    } else {
        if (t.focus.kind == k::Transcript && (action == 5 || action == 6)) {
            // scroll clamps at both ends, so an unchanged value means the transcript has no
            // further to go. Only then does the press move the focus.
            const float before = t.transcript_scroll;
            scroll(play, action == 5 ? -1.0f : 1.0f);
            if (t.transcript_scroll != before) return;
        }
        // Action 5 from any quick pick or from Goodbye jumps straight to the transcript, passing
        // over the picks between, as long as the transcript is in the order.
        const bool to_transcript = action == 5 && (t.focus.kind == k::QuickPick || t.focus.kind == k::Goodbye) &&
                                   std::ranges::find(order, TownsfolkCommand::of(k::Transcript)) != order.end();
        if (to_transcript) {
            next = TownsfolkCommand::of(k::Transcript);
        } else {
            const auto at = std::ranges::find(order, t.focus);
            // The focused command may be gone from the latest layout. The move then starts from an
            // end of the order, as it does with no focus.
            if (at == order.end()) {
                next = forward ? order.front() : order.back();
            } else {
                const std::size_t i = static_cast<std::size_t>(at - order.begin());
                const std::size_t n = order.size();
                // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero:
                // with 7 entries, stepping back from 0 gives (0 + 7 - 1) % 7 = 6.
                next = order[forward ? (i + 1) % n : (i + n - 1) % n];
            }
        }
    }
    t.focus = next;
    t.reveal_focus = true;
    play.editing = 0;
}

}  // namespace

TownsfolkCommand region_at(const TownsfolkPanelLayout& layout, std::array<float, 2> position) {
    if (!std::isfinite(position[0]) || !std::isfinite(position[1])) return {};
    // The search runs backwards so that, where regions overlap, the one recorded last wins.
    for (auto it = layout.hit_regions.rbegin(); it != layout.hit_regions.rend(); ++it) {
        if (inside(it->rect, position)) return it->command;
    }
    return {};
}

// The command stored in hovered is what pointer_released later compares with, so a move has to
// come before a release for the release to act.
bool pointer_moved(play::Play& play, std::array<float, 2> position) {
    Townsfolk& t = play.townsfolk;
    play.pointer = position;
    t.hovered = region_at(t.layout, position);
    const TownsfolkPanelLayout& l = t.layout;
    const bool over = l.transcript_present && inside(l.transcript_view, position) &&
                      l.transcript_content_height > l.transcript_view.height;
    t.panel_pointer = position;
    t.pointer_state = 0;
    t.pointer_over_transcript = over;
    return over;
}

void pointer_released(play::Play& play, std::array<float, 2> position, std::uint32_t after) {
    Townsfolk& t = play.townsfolk;
    const TownsfolkCommand hit = region_at(t.layout, position);
    // The hovered command is saved before it is cleared. Clearing happens on a miss too, so a
    // second release without a move in between applies nothing.
    const TownsfolkCommand pressed = t.hovered;
    t.hovered = {};
    t.pointer_state = 2;
    if (hit.none() || !(hit == pressed)) return;
    // The focus is set before the command runs so that the command can override it, as focus_input
    // does when it opens the keys and focuses one of them.
    t.focus = hit;
    apply_command(play, hit, after, 1);
}

void scroll(play::Play& play, float steps) {
    Townsfolk& t = play.townsfolk;
    const TownsfolkPanelLayout& l = t.layout;
    if (!l.transcript_present) return;
    const float a = 44.0f * l.unit;
    const float b = 0.6f * l.transcript_view.height;
    // The larger step wins: at unit 1 a view 80 high gives 48 over 44. A NaN product falls back to
    // the share of the view.
    const float step = std::isnan(a) || b > a ? b : a;
    // Content shorter than its view gives 0 here, which pins the scroll to the top instead of
    // allowing a negative limit.
    const float most = std::max(l.transcript_content_height - l.transcript_view.height, 0.0f);
    t.transcript_scroll = std::min(std::max(t.transcript_scroll + steps * step, 0.0f), most);
}

void wheel(play::Play& play, float steps) {
    Townsfolk& t = play.townsfolk;
    const TownsfolkPanelLayout& l = t.layout;
    const bool over = l.transcript_present && inside(l.transcript_view, play.pointer) &&
                      l.transcript_content_height > l.transcript_view.height;
    if (over) {
        scroll(play, steps);
        return;
    }
    const float step = std::max(44.0f * l.unit, 0.6f * l.body_view.height);
    // The lower bound of 0 also keeps std::clamp valid, since its upper limit may not be below its
    // lower one.
    const float most = std::max(0.0f, l.body_content_height - l.body_view.height);
    t.body_scroll = std::clamp(t.body_scroll + steps * step, 0.0f, most);
}

}  // namespace qm::townsfolk

namespace qm::play {

using townsfolk::TownsfolkCommand;
namespace k = townsfolk::command_kind;

// False tells the caller that the panel is closed and did not take the pointer. Whether the
// pointer is over the transcript is not reported here.
bool Play::pointer_at(std::array<float, 2> position) {
    if (!townsfolk.panel_open) return false;
    townsfolk::pointer_moved(*this, position);
    return true;
}

bool Play::pointer_release(std::array<float, 2> position, std::uint32_t after) {
    if (!townsfolk.panel_open) return false;
    townsfolk::pointer_released(*this, position, after);
    return true;
}

void Play::townsfolk_input(const townsfolk::ControlEvent& event, std::uint32_t after) {
    using settings::Control;
    townsfolk::Townsfolk& t = townsfolk;
    if (!t.panel_open) return;
    // A move only stores the position; the hover test waits for the activation below.
    if (event.control == Control::pointer_move) {
        if (event.position) pointer = *event.position;
        return;
    }
    if (event.control == Control::pointer_activate) {
        // One activation stands for both press and release. The hover is refreshed first so that
        // the release finds the same command at the same point.
        townsfolk::pointer_moved(*this, pointer);
        townsfolk::pointer_released(*this, pointer, after);
        return;
    }
    // While the on-screen keys are open the shoulders do not change tabs, and go on to the binding
    // lookup like other controls.
    if ((event.control == Control::gamepad_left_shoulder || event.control == Control::gamepad_right_shoulder) &&
        !t.keyboard_open) {
        const std::vector<townsfolk::TownsfolkTab> tabs = townsfolk::available_tabs(*this);
        if (tabs.size() < 2) return;
        const auto at = std::ranges::find(tabs, t.tab);
        if (at == tabs.end()) return;
        const std::size_t i = static_cast<std::size_t>(at - tabs.begin());
        const std::size_t n = tabs.size();
        const bool right = event.control == Control::gamepad_right_shoulder;
        // Both directions wrap: with Overview and Talk, right from Talk gives (1 + 1) % 2 = 0,
        // which is Overview.
        townsfolk::select_tab(*this, tabs[right ? (i + 1) % n : (i + n - 1) % n], after);
        return;
    }
    const bool text_focused = t.focus.kind == k::FocusInput;
    const std::optional<std::uint32_t> action = townsfolk::front_action(front_bindings, event.control, text_focused);
    if (!action || *action < 1 || *action > 17) return;
    const std::uint8_t source = townsfolk::keyboard_control(event.control) ? 0 : 1;
    switch (*action) {
        case 3:
        case 9:
            // In the text field a keyboard confirm sends the line, while any other control applies
            // FocusInput, which can open the on-screen keys.
            if (text_focused && source == 0) {
                townsfolk::apply_command(*this, TownsfolkCommand::of(k::SendLine), after, 0);
            } else if (!t.focus.none()) {
                townsfolk::apply_command(*this, t.focus, after, source);
            }
            return;
        case 4:
            // Leaving goes in two stages. The first press closes the keys or stops editing and
            // keeps the talk; with both off, the next press ends it.
            if (t.keyboard_open || editing != 0) {
                t.keyboard_open = false;
                editing = 0;
                t.focus.kind = k::FocusInput;
                t.body_scroll = 0.0f;
                t.reveal_focus = true;
            } else {
                townsfolk::end_talk(*this, after);
            }
            return;
        case 1:
        case 2:
        case 5:
        case 6:
        case 7:
        case 8: townsfolk::move_focus(*this, *action); return;
        case 10:
            if (text_focused && event.text) {
                std::size_t pos = 0;
                // decode_next moves pos forward and yields nothing at the end, so a text of
                // several characters goes through type_char one code point at a time.
                while (const std::optional<char32_t> c = text_rules::decode_next(*event.text, pos)) {
                    townsfolk::type_char(*this, *c);
                }
            }
            return;
        case 11:
        case 12:
            if (text_focused) townsfolk::apply_command(*this, TownsfolkCommand::of(k::Backspace), after, source);
            return;
        default: return;
    }
}

}  // namespace qm::play
