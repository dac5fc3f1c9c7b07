/*
 * Turns a front action into what is drawn for it: a text, a style, an icon and its states,
 * gathered in one FrontControl. push_control is where these meet: it works them out, appends the
 * control to the frame and adds the rectangle to the caller's list. element_label asks the status
 * card's rows first while that card shows, then falls back to table_label, which switches on the
 * action kind. The front is taken by const reference and labels are worked out anew on each call.
 */
#include "qm_client/front/layout/labels.hpp"

#include <algorithm>
#include <string_view>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/layout/status.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::front {

// True from the moment a refusal wait is stored, not once it has run out; the time left is asked
// separately through refusal_wait_left. The label and the style of Again both depend on it, so a
// passkey refusal at the code limit keeps the plain start-again button.
bool Front::code_retry_pending() const {
    return refusal_wait.has_value() && current_method.has_value() &&
           (*current_method == sign_in_value::kEmailCode || *current_method == sign_in_value::kTextCode);
}

namespace layout {

namespace {

using K = ActionKind;
using settings::ChatFade;
using settings::Theme;

// The entry field a TextField names; indexes past the code field read the code field.
std::uint8_t field_of(const FrontAction& action) {
    // The clamp runs on the 64-bit index: narrowing first would turn 256 into 0 and name another
    // field. An index of 7 becomes kCodeField.
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(action.index, kCodeField));
}

// Both arguments are string keys, not finished text. Each is looked up before it goes into the
// setting_value pattern.
std::string setting_row(std::string_view setting, std::string_view value) {
    const std::string name = strings::text(setting);
    const std::string shown = strings::text(value);
    return strings::text_with("setting_value", {{"setting", name}, {"value", shown}});
}

std::string_view switch_value(bool on) { return on ? "enabled" : "disabled"; }

// The setting of a toggle with one on/off value (every index but 6, the chat fade).
bool toggle_flag(const settings::Settings& s, std::uint64_t index) {
    // Index 6 would land in the default too and report the clock, so toggle_state has to catch the
    // chat fade before it calls this.
    switch (index) {
        case 0: return s.plate_own;
        case 1: return s.plate_players;
        case 2: return s.plate_residents;
        case 3: return s.plate_creatures;
        case 4: return s.minimap_turns;
        case 7: return s.dock_stacked;
        case 8: return s.sequence_fixed_icon;
        case 9: return s.cues_on_change;
        default: return s.clock_12_hour;
    }
}

// The same index picks the setting here and in toggle_flag, so a new toggle needs a case in both;
// with one missing, its text or its checked state would be the clock's.
std::string toggle_label(const settings::Settings& s, std::uint64_t index) {
    switch (index) {
        case 0: return setting_row("plate_own", switch_value(s.plate_own));
        case 1: return setting_row("plate_players", switch_value(s.plate_players));
        case 2: return setting_row("plate_residents", switch_value(s.plate_residents));
        case 3: return setting_row("plate_creatures", switch_value(s.plate_creatures));
        case 4: return setting_row("minimap_turns", switch_value(s.minimap_turns));
        // Index 5 names the hour format, while the default shows the same flag as enabled or
        // disabled: with the flag off, 5 reads clock_24_hour and 10 reads disabled.
        case 5: return setting_row("clock", s.clock_12_hour ? "clock_12_hour" : "clock_24_hour");
        case 6:
            return setting_row("chat_fade", s.chat_fade == ChatFade::fifteen  ? "chat_fade_15"
                                            : s.chat_fade == ChatFade::thirty ? "chat_fade_30"
                                                                              : "chat_fade_never");
        case 7: return setting_row("dock_stacked", switch_value(s.dock_stacked));
        case 8: return setting_row("sequence_fixed_icon", switch_value(s.sequence_fixed_icon));
        case 9: return setting_row("cues_on_change", switch_value(s.cues_on_change));
        default: return setting_row("clock", switch_value(s.clock_12_hour));
    }
}

std::string keyboard_label(const Front& front, std::uint64_t key) {
    // Keys are counted in characters, not bytes, by decoding from the start of the string. Caps
    // swaps in a second string, so both need their characters in the same order: key 10 is q in
    // one and Q in the other.
    const std::string keys = strings::text(front.caps ? "keyboard_upper" : "keyboard_keys");
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < key && pos < keys.size(); ++i) {
        // A byte that does not decode is stepped over and uses up one key, so the walk still moves
        // forward.
        if (!text_rules::decode_next(keys, pos)) ++pos;
    }
    const std::size_t start = pos;
    // An index past the end, or one that lands on bytes that do not decode, gets the space label
    // instead of a blank key.
    if (start >= keys.size() || !text_rules::decode_next(keys, pos)) return strings::text("keyboard_space");
    const std::string character = keys.substr(start, pos - start);
    if (character == " ") return strings::text("keyboard_space");
    return character;
}

// The order decides. Loading offers a retry even when signed in, and a signed-in front enters the
// world whatever its device token. Otherwise the token must be held and not be waiting for a retry
// on the title; a device sign-in in flight sets that wait aside.
std::string_view start_label(const Front& front) {
    if (front.screen == FrontScreen::Loading) return "try_again";
    if (front.signed_in) return "enter_world";
    const bool retry_on_title = front.screen == FrontScreen::Title && !front.device_sign_in_in_flight &&
                                front.device_retry.has_value();
    return !front.device_token || retry_on_title ? "sign_up_log_in" : "enter_world";
}

std::string_view method_label(const Front& front, const MethodName& m) {
    if (m == sign_in_value::kPasskey) return front.step == SignInStep::PasskeyChoice ? "passkey_use" : "passkey";
    if (m == sign_in_value::kPasskeyCreate) return "passkey_create";
    if (m == sign_in_value::kTextCode) return "text_code";
    if (m == sign_in_value::kEmailCode) return "email_code";
    if (m == sign_in_value::kApple) return "apple";
    // A method without a label of its own, such as kAppleWeb, reads as disabled. This is the text
    // alone: is_disabled does not look at the method.
    return "method_disabled";
}

std::string_view add_method_label(const MethodName& m) {
    if (m == sign_in_value::kEmailCode) return "add_email";
    if (m == sign_in_value::kTextCode) return "add_phone";
    if (m == sign_in_value::kPasskeyCreate) return "add_passkey";
    // Apple is the fallback, so a new method would read add_apple until it gets its own line.
    return "add_apple";
}

std::string_view again_label(const Front& front) {
    switch (front.step) {
        case SignInStep::CodeLimit: return front.code_retry_pending() ? "request_a_code" : "start_again";
        case SignInStep::PhoneRequired: return "get_text_code";
        case SignInStep::PhoneNotMobile:
        case SignInStep::PhoneUsed: return "try_another_number";
        case SignInStep::BrowserWaiting: return "open_browser_again";
        case SignInStep::AppleUnfinished:
        case SignInStep::BrowserUnopened: return "try_again";
        default: return "start_again";
    }
}

std::string_view another_way_label(const Front& front) {
    switch (front.step) {
        case SignInStep::PhoneRequired:
        case SignInStep::PhoneNotMobile: return "use_another_account";
        case SignInStep::BrowserWaiting: return "cancel";
        default: return "use_another_way";
    }
}

std::string masked_or(const Front& front, std::string empty) {
    std::string bullets = front.pin_display();
    return bullets.empty() ? empty : bullets;
}

std::string table_label(const Front& front, const FrontAction& action) {
    using strings::text;
    const settings::Settings& s = front.settings;
    switch (action.kind) {
        case K::Start: return text(start_label(front));
        case K::OpenSettings: return text("settings");
        case K::Back: return text("back");
        case K::TextField: {
            // Bullets only: the PIN itself is never drawn.
            if (action.index == kPinField) return front.pin_prompt ? masked_or(front, text("pin")) : text("pin");
            // The PIN has to be answered before this point, because field_of maps whatever index
            // it gets to one of the entry fields. Typed text wins over the placeholder, so
            // clearing a field brings its name back.
            const std::uint8_t field = field_of(action);
            if (!front.entry_fields[field].text.empty()) return front.entry_fields[field].text;
            if (field == kPhoneField) return text("phone");
            if (field == kEmailField) return text(front.add_method ? "email" : "phone_or_email");
            return text("code");
        }
        case K::Continue: return text("continue");
        case K::MethodButton: return text(method_label(front, action.method));
        case K::AddPasskey: return text("add_passkey");
        case K::Skip: return text("skip");
        case K::StaySignedIn: return text("stay_signed_in");
        case K::AddMethod: return text(add_method_label(action.method));
        case K::Again: return text(again_label(front));
        case K::AnotherWay: return text(another_way_label(front));
        case K::TryAgain: return text("try_again");
        case K::SignOut: return text("sign_out");
        case K::SignInHere: return text("sign_in_here");
        case K::UpdateNow: return text("update_now");
        case K::OpenTestflight: return text("open_testflight");
        case K::Theme:
            return setting_row("theme", s.theme == Theme::system ? "theme_system"
                                        : s.theme == Theme::day  ? "theme_day"
                                                                 : "theme_night");
        case K::TextSmaller: return text("text_smaller");
        case K::TextLarger: return text("text_larger");
        case K::HudSmaller: return text("hud_smaller");
        case K::HudLarger: return text("hud_larger");
        case K::Windowed: return text("windowed");
        case K::ReduceFlashing: return setting_row("reduce_flashing", switch_value(s.reduce_flashing));
        case K::SettingToggle: return toggle_label(s, action.index);
        case K::Quit: return text("quit");
        case K::ReturnTitle: return text("return_title");
        case K::KeyboardKey: return keyboard_label(front, action.index);
        case K::KeyboardDelete: return text("keyboard_delete");
        case K::KeyboardCase: return text("keyboard_case");
        case K::KeyboardDone: return text("keyboard_done");
        case K::KeyboardSpace: return text("keyboard_space");
    }
    return {};
}

// A row of the card for the action: same kind, and the same payload where the kind has one.
bool same_element(const FrontAction& a, const FrontAction& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case K::TextField:
        case K::SettingToggle:
        case K::KeyboardKey: return a.index == b.index;
        case K::MethodButton:
        case K::AddMethod: return a.method == b.method;
        default: return true;
    }
}

// A kind added here also needs a case in toggle_state, which answers false for kinds it does not
// know: the control would draw as a toggle that stays off.
bool is_toggle(ActionKind kind) {
    return kind == K::StaySignedIn || kind == K::Windowed || kind == K::ReduceFlashing || kind == K::SettingToggle;
}

bool toggle_state(const Front& front, const FrontAction& action) {
    switch (action.kind) {
        case K::StaySignedIn: return front.keep_signed_in;
        case K::Windowed: return front.windowed_preference == 1;
        case K::ReduceFlashing: return front.settings.reduce_flashing;
        case K::SettingToggle:
            // The chat fade has more than two values; it counts as on for fifteen and thirty and
            // as off for never.
            if (action.index == 6) return front.settings.chat_fade != ChatFade::never;
            return toggle_flag(front.settings, action.index);
        default: return false;
    }
}

bool is_disabled(const Front& front, const FrontAction& action) {
    // The early returns must stay ahead of the general hold below. They keep Settings and Back
    // usable whatever is pending, and let an open PIN prompt keep its field and Continue even
    // while a job is in flight.
    if (action.kind == K::OpenSettings || action.kind == K::Back) return false;
    if (pin_prompt_open(front) && (action.kind == K::Continue || (action.kind == K::TextField && action.index == kPinField))) {
        return false;
    }
    if (front.job_in_flight || front.pending_platform_request.kind == kPasskeySheetRequest) return true;
    // The wait holds Again at the code limit whatever the method: with 20 seconds stored it stays
    // disabled until refusal_wait_left reaches 0.
    return action.kind == K::Again && front.step == SignInStep::CodeLimit && front.refusal_wait_left() > 0;
}

}  // namespace

bool card_regime(const Front& front) {
    const bool card_screen = front.screen == FrontScreen::Title || front.screen == FrontScreen::SignIn ||
                             front.screen == FrontScreen::Loading;
    return card_screen && !(front.overlay_screen && !front.update_check_flag);
}

std::string element_label(const Front& front, const FrontAction& action) {
    // The first row for the same element wins. With the status world_left, Start reads characters
    // from its row; an action without a row keeps its table text.
    if (front.screen == FrontScreen::Loading && card_regime(front)) {
        for (const ChoiceRow& row : status_section(front).rows) {
            if (same_element(row.action, action)) return strings::text(row.label_key);
        }
    }
    return table_label(front, action);
}

std::uint8_t control_style(const Front& front, const FrontAction& action) {
    switch (action.kind) {
        case K::Start:
        case K::Continue:
        case K::AddPasskey:
        case K::SignInHere:
        case K::UpdateNow:
        case K::OpenTestflight: return kStylePrimary;
        case K::SignOut: return front.screen == FrontScreen::Loading ? kStylePrimary : kStyleLink;
        case K::Again:
            switch (front.step) {
                case SignInStep::PhoneRequired:
                case SignInStep::PhoneNotMobile:
                case SignInStep::PhoneUsed:
                case SignInStep::AppleUnfinished:
                case SignInStep::BrowserUnopened: return kStylePrimary;
                case SignInStep::CodeLimit:
                    // Again turns primary when the code wait has run out, the same moment at which
                    // is_disabled stops holding it for that wait.
                    return front.code_retry_pending() && front.refusal_wait_left() == 0 ? kStylePrimary : kStylePlain;
                default: return kStylePlain;
            }
        case K::OpenSettings:
        case K::Back:
        case K::Quit:
        case K::ReturnTitle: return kStyleLink;
        case K::TextField: return kStyleTextField;
        default: return is_toggle(action.kind) ? kStyleToggle : kStylePlain;
    }
}

std::uint8_t control_icon(const FrontAction& action) {
    if (action.kind != K::MethodButton) return kNoIcon;
    const MethodName& m = action.method;
    if (m == sign_in_value::kEmailCode) return 0;
    if (m == sign_in_value::kPasskey || m == sign_in_value::kPasskeyCreate) return 1;
    if (m == sign_in_value::kApple) return 2;
    return kNoIcon;
}

PushedControl push_control(const Front& front, FrontFrame& frame, std::vector<Rect>& element_rects,
                           const FrontAction& action, std::uint64_t index, const Rect& rect, float label_size) {
    // The same rectangle goes into the list and into the control, because the hit regions match
    // the two exactly; a copy rounded on one side would leave the element without a pointer
    // region.
    element_rects.push_back(rect);
    const std::uint8_t style = control_style(front, action);
    // The index must count elements the same way as focus_index and hover_region, or another
    // control would show the focus or the hover.
    const bool focused = index == front.focus_index;

    FrontControl control;
    if (action.kind == K::TextField && action.index == kPinField) {
        // The caret goes to the end of the mask, counted in bytes of the bullet string and not in
        // PIN digits.
        if (focused) control.caret = front.pin_display().size();
    } else if (action.kind == K::TextField) {
        const EntryField& field = front.entry_fields[field_of(action)];
        if (focused) control.caret = field.caret;
        control.select_all = field.select_all;
    }
    control.label = element_label(front, action);
    control.rect = rect;
    control.size = label_size;
    control.focused = focused;
    control.hovered = front.pointer_mode && front.hover && front.hover_region == index;
    control.light = front.screen == FrontScreen::SignIn || front.screen == FrontScreen::Settings ||
                    front.focused_text_field.has_value();
    control.disabled = is_disabled(front, action);
    control.selected = false;  // the record's spare byte
    control.checked = is_toggle(action.kind) && toggle_state(front, action);
    control.icon = control_icon(action);
    control.kind = style;
    frame.controls.push_back(std::move(control));
    // The style and x come from the locals, since control has been moved into the frame by now.
    return PushedControl{style, rect[0]};
}

}  // namespace layout
}  // namespace qm::front
