/*
 * Turns control events into changes of the front's focus, scroll, pointer and text state. `on_key`
 * finds the binding row for a control, `run_binding` makes a `FrontInput` of its action number,
 * and `handle_input` applies it and then scrolls the focus into view. The layout is computed anew
 * whenever it is needed, and `focus_index`, `hover_region` and the layout's rectangles share one
 * numbering with the screen's action list. The on-screen keyboard and the platform's text entry
 * come in beside the bindings, through `keyboard_action` and `set_text_field`, and edit the same
 * `entry_fields`.
 */
#include "qm_client/front/input.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/front/entry_field.hpp"
#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/hit_regions.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/layout/settings_page.hpp"
#include "qm_client/front/layout/sign_in_card.hpp"
#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/ui/hit_regions.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::front {

namespace {

using K = ActionKind;
using settings::Control;

bool starts_with(Control control, std::string_view prefix) {
    return settings::kControlNames[static_cast<std::size_t>(control)].starts_with(prefix);
}

// A region takes the pointer only when a drawn control has exactly its rectangle.
std::optional<std::size_t> live_region_at(const layout::Pass& pass, float x, float y) {
    // The first region that holds the point and is drawn wins, so an undrawn one does not block a
    // later one at the same point. The index returned is also an index into the screen's actions.
    for (std::size_t i = 0; i < pass.rects.size(); ++i) {
        const Rect& r = pass.rects[i];
        if (!ui::in_region(r, {x, y})) continue;
        if (layout::drawn_control(pass.frame, r)) return i;
    }
    return std::nullopt;
}

// The character at a position of the key string, counted in characters.
std::optional<std::string> key_char(std::string_view keys, std::uint64_t index) {
    std::uint64_t at = 0;
    // `decode_next` moves `pos` past the character it reads, so the loop header advances only the
    // count. In "aéb" index 2 gives "b", which sits at byte 3. Undecodable bytes or an index past
    // the end give nothing.
    for (std::size_t pos = 0; pos < keys.size(); ++at) {
        const std::optional<char32_t> c = text_rules::decode_next(keys, pos);
        if (!c) return std::nullopt;
        if (at == index) return std::string(encode_char(*c).view());
    }
    return std::nullopt;
}

}  // namespace

FrontFrame Front::frame() const {
    FrontFrame out = layout::layout_front(*this).frame;
    if (screen == FrontScreen::Settings && !overlay_screen) {
        hud_layout::HudMetrics m;
        if (hud_metrics) {
            m = *hud_metrics;
        } else {
            // Without HUD metrics the scale follows the window height: 1 at 1080 pixels, about
            // 0.67 at 720.
            m.device_class = tv_like ? hud_layout::kTv : hud_layout::kDesktop;
            m.ui_scale = window_size[1] / 1080.0f;
        }
        // Set for supplied metrics too, so the safe area is worked out for this window and not for
        // the size they came with.
        m.size = window_size;
        const hud_layout::SafeArea area = hud_layout::safe_area(m);
        // A side that is not a number yields the other.
        const auto larger = [](float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); };
        // Opposite sides get the same inset, the larger of the two, so the area left over stays
        // centred: top 20 and bottom 40 give 40 on both.
        const float v = larger(area.top, area.bottom);
        const float h = larger(area.left, area.right);
        out.safe_insets = {v, h, v, h};
    }
    return out;
}

void Front::on_key(const ControlEvent& event) {
    // The input mode changes before the lookup, so even a key with no binding ends pointer mode
    // and hover. Pointer controls match neither prefix; `PointerMove` switches the mode for them.
    if (starts_with(event.control, "keyboard_") || starts_with(event.control, "gamepad_")) {
        gamepad_mode = starts_with(event.control, "gamepad_");
        pointer_mode = false;
        hover = false;
    }
    const std::vector<FrontAction> actions = layout::screen_actions(*this);
    // An open PIN prompt is the screen's one text field.
    const bool text_context = (pin_prompt && screen == FrontScreen::SignIn) || focused_text_field ||
                              (focus_index < actions.size() && actions[focus_index].kind == K::TextField);
    const auto find = [&](settings::BindingContext context) -> const settings::Binding* {
        for (const settings::Binding& row : front_bindings) {
            // Rows are tried in order and the first match wins; a row with a nonzero `held` never
            // matches here.
            if (row.context == context && row.control == event.control && row.held == 0) return &row;
        }
        return nullptr;
    };
    // In a text context a `text` row hides the `any` row of the same control. That is how the left
    // key moves the caret on a field and the focus elsewhere, while a control without a `text` row
    // keeps its general meaning.
    const settings::Binding* row = text_context ? find(settings::BindingContext::text) : nullptr;
    if (!row) row = find(settings::BindingContext::any);
    if (!row) return;
    if (const auto* action = std::get_if<settings::target::Action>(&row->target)) run_binding(action->action, event);
}

void Front::run_binding(std::uint32_t action, const ControlEvent& event) {
    using namespace input;
    // These numbers must agree with the action numbers in the binding rows. Actions 10, 18 and 20
    // also need the matching payload in `event.data` and do nothing when it holds another type; an
    // unknown number is ignored.
    switch (action) {
        case 1: handle_input(Step{true}); return;
        case 2: handle_input(Step{false}); return;
        case 3: handle_input(Confirm{}); return;
        case 4: handle_input(Back{}); return;
        case 5: handle_input(Move{Direction::up}); return;
        case 6: handle_input(Move{Direction::down}); return;
        case 7: handle_input(Move{Direction::left}); return;
        case 8: handle_input(Move{Direction::right}); return;
        case 9: handle_input(Submit{}); return;
        case 10:
            if (const auto* typed = std::get_if<std::string>(&event.data)) handle_input(Text{*typed});
            return;
        case 11: handle_input(Backspace{}); return;
        case 12: handle_input(Delete{}); return;
        case 13: handle_input(Home{}); return;
        case 14: handle_input(End{}); return;
        case 15: handle_input(CaretLeft{}); return;
        case 16: handle_input(CaretRight{}); return;
        case 17: handle_input(SelectAll{}); return;
        case 18:
            if (const auto* at = std::get_if<std::array<float, 2>>(&event.data)) handle_input(PointerMove{(*at)[0], (*at)[1]});
            return;
        case 19: handle_input(PointerActivate{}); return;
        case 20:
            if (const auto* amount = std::get_if<float>(&event.data)) handle_input(Scroll{*amount});
            return;
        default: return;
    }
}

void Front::handle_input(const FrontInput& in) {
    if (overlay_screen) return;
    // Typing while the PIN prompt is open reaches only the PIN.
    if (pin_prompt && screen == FrontScreen::SignIn) {
        // Text, Backspace and Submit end here, without the closing scroll into view. Other inputs
        // go on to the general handling below, so focus moves, Confirm and Back still work with
        // the prompt open.
        if (const auto* typed = std::get_if<input::Text>(&in)) {
            type_pin(typed->text);
            return;
        }
        if (std::holds_alternative<input::Backspace>(in)) {
            erase_pin();
            return;
        }
        if (std::holds_alternative<input::Submit>(in)) {
            activate(FrontAction::plain(K::Continue));
            return;
        }
    }
    const std::vector<FrontAction> actions = layout::screen_actions(*this);
    const std::optional<FrontAction> focused =
        focus_index < actions.size() ? std::optional<FrontAction>(actions[focus_index]) : std::nullopt;

    // The field that text edits reach.
    const auto target_field = [&]() -> EntryField* {
        // With the on-screen keyboard open its field takes the edits, whatever has the focus;
        // otherwise the focused text field does. The bound check comes before the indexing, and a
        // null result makes the edit do nothing.
        std::optional<std::uint64_t> field;
        if (focused && focused->kind == K::TextField) {
            field = focused_text_field ? std::uint64_t{*focused_text_field} : focused->index;
        } else if (focused_text_field) {
            field = *focused_text_field;
        }
        if (!field || *field > kCodeField) return nullptr;
        return &entry_fields[*field];
    };
    const auto field_index = [&](const EntryField* field) {
        // The subtraction is valid only for a pointer into `entry_fields`, which is what
        // `target_field` returns when it is not null.
        return static_cast<std::uint8_t>(field - entry_fields.data());
    };

    // There is one overload for each alternative of `FrontInput`; `std::visit` does not compile if
    // a new alternative gets none.
    struct Visitor {
        Front& f;
        const std::optional<FrontAction>& focused;
        const decltype(target_field)& target;
        const decltype(field_index)& index_of;

        void operator()(const input::Move& m) {
            // Up on the first element scrolls instead of wrapping to the last: at height 720 an
            // offset of 300 becomes 120. This comes before the `manual_scroll` check because
            // `scroll_by` sets that flag, and repeated presses would otherwise stop scrolling.
            if (f.focus_index == 0 && m.direction == Direction::up && f.scroll_offset > 0) {
                f.scroll_by(-0.25f * f.window_size[1]);
                return;
            }
            // The first arrow after a manual scroll is used up here. With the flag cleared, the
            // scroll at the end of `handle_input` brings the unchanged focus back into view.
            if (f.manual_scroll) {
                f.manual_scroll = false;
                return;
            }
            // On the open keyboard up and down jump a whole row of keys, so with nine columns down
            // goes from 0 to 9. Elsewhere the list is a single column.
            const std::int64_t row =
                f.focused_text_field ? static_cast<std::int64_t>(layout::keyboard_columns(f)) : 1;
            switch (m.direction) {
                case Direction::left: f.move_focus(-1); return;
                case Direction::right: f.move_focus(1); return;
                case Direction::up: f.move_focus(-row); return;
                case Direction::down: f.move_focus(row); return;
            }
        }
        void operator()(const input::Step& s) { f.move_focus(s.next ? 1 : -1); }
        void operator()(const input::Confirm&) {
            if (focused) f.activate(*focused);
        }
        void operator()(const input::Submit&) {
            // On a text field Submit continues the sign-in, where Confirm activates the field
            // itself.
            if (focused && focused->kind == K::TextField) {
                f.activate(FrontAction::plain(K::Continue));
            } else if (focused) {
                f.activate(*focused);
            }
        }
        void operator()(const input::Back&) { f.back(); }
        void operator()(const input::Text& t) {
            if (EntryField* field = target()) field->insert(t.text, field_max_length(index_of(field)));
        }
        void operator()(const input::Backspace&) {
            if (EntryField* field = target()) field->delete_back();
        }
        void operator()(const input::Delete&) {
            if (EntryField* field = target()) field->delete_forward();
        }
        void operator()(const input::Home&) {
            if (EntryField* field = target()) {
                field->caret = 0;
                // The mark has to go with the caret move, or the next typed text would replace the
                // whole field.
                field->select_all = false;
            }
        }
        void operator()(const input::End&) {
            if (EntryField* field = target()) {
                // The caret is a byte offset, so the end is the size in bytes and not the number
                // of characters.
                field->caret = field->text.size();
                field->select_all = false;
            }
        }
        void operator()(const input::CaretLeft&) {
            if (EntryField* field = target()) field->caret_left();
        }
        void operator()(const input::CaretRight&) {
            if (EntryField* field = target()) field->caret_right();
        }
        void operator()(const input::SelectAll&) {
            if (EntryField* field = target()) field->select_all = true;
        }
        void operator()(const input::PointerMove& p) {
            // Stored as a fraction of the window, 640 of 1280 being 0.5; a press multiplies it by
            // the window size of that moment.
            f.pointer = {p.x / f.window_size[0], p.y / f.window_size[1]};
            f.pointer_mode = true;
            f.gamepad_mode = false;
            const layout::Pass pass = layout::layout_front(f);
            const std::optional<std::size_t> hit = live_region_at(pass, p.x, p.y);
            f.hover = hit.has_value();
            // Region 0 is also the value for no hit, so `hover` must be read first.
            f.hover_region = hit.value_or(0);
        }
        void operator()(const input::PointerActivate&) {
            const float x = f.pointer[0] * f.window_size[0];
            const float y = f.pointer[1] * f.window_size[1];
            // Laid out again because scrolling or a screen change since the last motion can put
            // another element under a resting pointer.
            const layout::Pass pass = layout::layout_front(f);
            const std::optional<std::size_t> hit = live_region_at(pass, x, y);
            if (!hit) return;
            f.focus_index = *hit;
            const std::vector<FrontAction> now = layout::screen_actions(f);
            if (*hit >= now.size()) return;
            // On the panel over the world a press picks the segment under the pointer.
            if (settings_page::is_open(f)) {
                const Rect& r = pass.rects[*hit];
                // A press at x 150 on a control from 100 with width 200 gives 0.25. The minimum
                // width of 1 avoids a division by zero. If no segment is chosen, the press falls
                // through to plain activation.
                const float fraction = (x - r[0]) / std::max(r[2], 1.0f);
                if (settings_page::choose_segment(f, now[*hit].kind, now[*hit].index, fraction)) return;
            }
            f.activate(now[*hit]);
        }
        void operator()(const input::Scroll& s) { f.scroll_by(s.amount); }
    };
    std::visit(Visitor{*this, focused, target_field, field_index}, in);
    layout::scroll_focus_into_view(*this);
}

void Front::move_focus(std::int64_t step) {
    manual_scroll = false;
    pointer_mode = false;
    const std::int64_t n = static_cast<std::int64_t>(layout::screen_actions(*this).size());
    if (n == 0) return;
    // The focus can lie past the end after the list has shrunk, so it is reduced first.
    const std::int64_t at = static_cast<std::int64_t>(focus_index % static_cast<std::uint64_t>(n));
    // `%` keeps the sign of its left side, hence the added `n`: from 0 with five actions, a step
    // of -9 becomes -4 and then 1.
    focus_index = static_cast<std::uint64_t>(((at + step % n) % n + n) % n);
}

void Front::scroll_by(float amount) {
    const layout::Pass pass = layout::layout_front(*this);
    float bottom = 0;
    for (const Rect& r : pass.rects) {
        const float end = r[1] + r[3];
        if (!std::isnan(end)) bottom = std::max(bottom, end);
    }
    const float H = window_size[1];
    // The rectangles are already shifted by the scroll, so adding the offset gives the unscrolled
    // end. At height 720, content ending at 1000 gives 1000 + 32 - 720 + 36 = 348, which leaves
    // the lowest edge 68 pixels above the bottom.
    const float limit = std::max(0.0f, bottom + scroll_offset + 32.0f - H + 54.0f * H / 1080.0f);
    scroll_offset = std::min(limit, std::max(0.0f, scroll_offset + amount));
    manual_scroll = true;
}

void Front::set_text_field(std::uint64_t number, std::optional<std::string> text) {
    // While a request is open its `kind` is the index of the field it fills. An answer with
    // another number is ignored and leaves the request open.
    if (pending_platform_request.kind > kCodeField || pending_platform_request.number != number) return;
    const std::uint8_t field = pending_platform_request.kind;
    // Closed before the text is looked at, so a cancelled or refused answer ends the request too.
    pending_platform_request.kind = kNoPlatformRequest;
    if (!text) return;
    // A text that is too long or not accepted is dropped whole, never shortened.
    if (text->size() > field_max_length(field) || !accepted_text(*text, true)) return;
    entry_fields[field].replace(*text);
    if (screen != FrontScreen::SignIn || text_rules::trim_white_space(*text).empty()) return;
    // The answer continues the sign-in by itself only when it fills the field the current step
    // waits for. Blank text is stored but goes no further.
    const bool completes = (field == kCodeField && step == SignInStep::CodeEntry) ||
                           (field == method_tab && step == SignInStep::Entry && !pending_flow);
    if (completes) activate(FrontAction::plain(K::Continue));
}

void Front::keyboard_action(const FrontAction& action) {
    // Changing the case needs no open field; the other keys do.
    if (action.kind == K::KeyboardCase) {
        caps = !caps;
        return;
    }
    if (!focused_text_field) return;
    const std::uint8_t field = std::min<std::uint8_t>(*focused_text_field, kCodeField);
    EntryField& entry = entry_fields[field];
    switch (action.kind) {
        case K::KeyboardKey: {
            // Both strings are indexed by the same key number, so `caps` alone decides between "q"
            // and "Q" for key 10.
            const std::string keys = strings::text(caps ? "keyboard_upper" : "keyboard_keys");
            if (const std::optional<std::string> c = key_char(keys, action.index)) entry.insert(*c, field_max_length(field));
            return;
        }
        case K::KeyboardSpace: entry.insert(" ", field_max_length(field)); return;
        case K::KeyboardDelete: entry.delete_back(); return;
        case K::KeyboardDone:
            focused_text_field.reset();
            // The focus counted keyboard keys until now, so it starts again at the top of the list
            // that replaces them.
            focus_index = 0;
            scroll_offset = 0;
            return;
        default: return;
    }
}

}  // namespace qm::front
