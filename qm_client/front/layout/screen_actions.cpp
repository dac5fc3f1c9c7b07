/*
 * Decides which actions the front offers at a given moment and in what order, and how much room
 * their buttons need. The list is built anew from the front's state on each call: an overlay gives
 * none, a focused text field gives the on-screen keyboard, and otherwise the current screen picks
 * its own list. Focus and rectangles refer to actions by index, so an index is good only while the
 * state behind the list stays the same. The sign-in step chooses both the buttons and the notice,
 * and the two switches over it have to be kept in agreement.
 */
#include "qm_client/front/layout/screen_actions.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/labels.hpp"
#include "qm_client/front/layout/status.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/text.hpp"

namespace qm::front {

// The row order is the order of the buttons on the sign-in card. Only the last row sets the flag
// that makes push_method_buttons ask for Apple support.
std::array<MethodEntry, 4> method_table() {
    return {{{"text_code", sign_in_value::kTextCode, false},
             {"email_code", sign_in_value::kEmailCode, false},
             {"passkey", sign_in_value::kPasskey, false},
             {"apple", sign_in_value::kApple, true}}};
}

// Brings a typed phone number to a plus sign followed by digits, or gives nothing when it cannot.
// "(212) 555-0123" has ten digits and no plus, so it becomes "+12125550123"; "1 212 555 0123"
// gives the same result. Without a plus, any other length is refused, because the country would be
// unknown.
std::optional<std::string> normalize_phone(std::string_view typed) {
    std::string_view rest = text_rules::trim_white_space(typed);
    const bool plus = rest.starts_with('+');
    // The leading plus is taken off before the loop, so a second one further in is refused like
    // any other stray character.
    if (plus) rest.remove_prefix(1);
    std::string digits;
    for (std::size_t pos = 0; pos < rest.size();) {
        const auto c = text_rules::decode_next(rest, pos);
        // Text that does not decode as UTF-8 refuses the whole number; nothing is skipped
        // silently.
        if (!c) return std::nullopt;
        // Only ASCII digits count, which is what makes the narrowing to char below lossless.
        // Digits of other scripts end in the refusal.
        if (*c >= U'0' && *c <= U'9') {
            digits.push_back(static_cast<char>(*c));
        } else if (*c != U' ' && *c != U'(' && *c != U')' && *c != U'-' && *c != U'.') {
            return std::nullopt;
        }
    }
    if (plus) {
        // The 4 to 15 digits are counted without the plus and include the country code.
        if (digits.size() < 4 || digits.size() > 15) return std::nullopt;
        return "+" + digits;
    }
    if (digits.size() == 10) return "+1" + digits;
    if (digits.size() == 11 && digits.front() == '1') return "+" + digits;
    return std::nullopt;
}

namespace layout {

namespace {

using K = ActionKind;
constexpr FrontAction plain(K kind) { return FrontAction::plain(kind); }

// Counts characters and not bytes, since each keyboard action carries the index of one character
// in the table.
std::size_t keyboard_key_count() {
    const std::string keys = strings::text("keyboard_keys");
    std::size_t count = 0;
    // The header advances only the count; the position is moved by the decoder, or by hand when
    // decoding fails, so the loop ends on any input.
    for (std::size_t pos = 0; pos < keys.size(); ++count) {
        // The table is valid UTF-8; a stray byte still counts once.
        if (!text_rules::decode_next(keys, pos)) ++pos;
    }
    return count;
}

// Adds nothing unless the player is signed in. Apple needs native support here; the web route that
// push_method_buttons also accepts is not enough.
void push_add_methods(std::vector<FrontAction>& list, const Front& front) {
    if (!front.signed_in) return;
    list.push_back(FrontAction::add_method(sign_in_value::kEmailCode));
    list.push_back(FrontAction::add_method(sign_in_value::kTextCode));
    list.push_back(FrontAction::add_method(sign_in_value::kPasskeyCreate));
    if (front.native_apple) list.push_back(FrontAction::add_method(sign_in_value::kApple));
}

std::vector<FrontAction> title_actions(const Front& front) {
    std::vector<FrontAction> list{plain(K::Start), plain(K::OpenSettings)};
    // Trying again needs a failed device sign-in that can be retried, a token to retry with, and
    // no attempt under way. This branch requires being signed out, so it can never appear together
    // with Sign out. A signed-in front gets Sign out even while an attempt is in flight.
    if (!front.device_sign_in_in_flight && !front.signed_in && front.device_retry && front.device_token) {
        list.push_back(plain(K::TryAgain));
    } else if (front.signed_in) {
        list.push_back(plain(K::SignOut));
    }
    // Quit is left out on platform kind 2, so the title has two to four actions.
    if (front.platform_kind != 2) list.push_back(plain(K::Quit));
    return list;
}

std::vector<FrontAction> settings_actions(const Front& front) {
    std::vector<FrontAction> list{plain(K::Theme), plain(K::TextSmaller), plain(K::TextLarger), plain(K::HudSmaller),
                                  plain(K::HudLarger)};
    if (front.windowed_preference != 2) list.push_back(plain(K::Windowed));
    list.push_back(plain(K::ReduceFlashing));
    // The toggles are identified by these numbers. world_settings_actions offers the same ten in
    // another order, so a new toggle has to be added in both places.
    for (std::uint8_t toggle = 0; toggle <= 9; ++toggle) list.push_back(FrontAction::setting_toggle(toggle));
    push_add_methods(list, front);
    list.push_back(plain(K::Back));
    return list;
}

// The step's own actions; "any other step" when it has none of its own.
void push_step_actions(std::vector<FrontAction>& list, const Front& front) {
    // The fallback for steps without buttons of their own. A banned player gets only Again, even
    // when signed in, and so is not offered Start.
    const auto other = [&] {
        if (front.signed_in && front.step != SignInStep::Banned) {
            list.push_back(plain(K::Start));
            list.push_back(plain(K::SignOut));
        } else {
            list.push_back(plain(K::Again));
        }
    };
    // A case that returns has given its full set of buttons; one that breaks out ends in the
    // fallback below.
    switch (front.step) {
        case SignInStep::Entry:
            list.push_back(FrontAction::text_field(front.method_tab));
            list.push_back(plain(K::Continue));
            push_method_buttons(list, method_table(), front);
            return;
        case SignInStep::PasskeyChoice:
            list.push_back(FrontAction::method_button(sign_in_value::kPasskey));
            list.push_back(FrontAction::method_button(sign_in_value::kPasskeyCreate));
            return;
        case SignInStep::Starting:
        case SignInStep::Completing:
        case SignInStep::PasskeySheet:
        // While the game waits on something, the step offers no button of its own. The caller
        // still appends Settings and Back, so the card is never without a way out.
        case SignInStep::BrowserReturned: return;
        case SignInStep::CodeEntry:
            list.push_back(FrontAction::text_field(kCodeField));
            list.push_back(plain(K::Continue));
            list.push_back(plain(K::Again));
            return;
        case SignInStep::NotAllowed: list.push_back(plain(K::Again)); return;
        case SignInStep::SignedIn:
        case SignInStep::SignedInAfterOffer:
            // The step and the signed-in flag are separate state. If the flag is not set, the
            // fallback offers Again in place of buttons that need an account.
            if (!front.signed_in) break;
            list.push_back(plain(K::StaySignedIn));
            list.push_back(plain(K::Start));
            list.push_back(plain(K::SignOut));
            return;
        case SignInStep::PasskeyOffer:
            list.push_back(plain(K::AddPasskey));
            list.push_back(plain(K::Skip));
            return;
        case SignInStep::CodeLimit:
            // Without a pending retry there is no wait to speak of, and sign_in_notice likewise
            // shows no notice for this step.
            if (!front.code_retry_pending()) break;
            list.push_back(plain(K::Again));
            list.push_back(plain(K::AnotherWay));
            return;
        case SignInStep::PhoneRequired:
        case SignInStep::PhoneNotMobile:
        case SignInStep::PhoneUsed:
        case SignInStep::BrowserWaiting:
        case SignInStep::AppleUnfinished:
        case SignInStep::BrowserUnopened:
            list.push_back(plain(K::Again));
            list.push_back(plain(K::AnotherWay));
            return;
        default: break;
    }
    other();
}

// The order of the checks matters. The PIN question comes first because it opens over a step that
// has no buttons, then the adding of a method to an account, and last the ordinary sign-in. Each
// path ends with Back.
std::vector<FrontAction> sign_in_actions(const Front& front) {
    std::vector<FrontAction> list;
    if (pin_prompt_open(front)) {
        // The key's PIN question replaces the sheet's empty step.
        list = {FrontAction::text_field(kPinField), plain(K::Continue)};
        // Settings is left out while a method is being added, as it is in the branch below for
        // that flow.
        if (!front.add_method && front.step != SignInStep::MethodAdded) list.push_back(plain(K::OpenSettings));
        list.push_back(plain(K::Back));
        return list;
    }
    // Adding a method shows a field and Continue only on the entry and code steps; on any other
    // step Back stands alone. The ordinary buttons, such as Start or Again, do not appear in this
    // flow.
    if (front.step == SignInStep::MethodAdded || front.add_method) {
        if (front.step == SignInStep::CodeEntry) {
            list = {FrontAction::text_field(kCodeField), plain(K::Continue)};
        } else if (front.step == SignInStep::Entry) {
            list = {FrontAction::text_field(front.method_tab), plain(K::Continue)};
        }
        list.push_back(plain(K::Back));
        return list;
    }
    push_step_actions(list, front);
    list.push_back(plain(K::OpenSettings));
    list.push_back(plain(K::Back));
    return list;
}

// The text code has no icon. The answer changes how much room button_width and button_height
// reserve beside the label.
bool carries_icon(const FrontAction& action) {
    if (action.kind != K::MethodButton) return false;
    const MethodName& m = action.method;
    return m == sign_in_value::kEmailCode || m == sign_in_value::kPasskey || m == sign_in_value::kPasskeyCreate ||
           m == sign_in_value::kApple;
}

bool draws_switch(ActionKind kind) {
    return kind == K::StaySignedIn || kind == K::Windowed || kind == K::ReduceFlashing || kind == K::SettingToggle;
}

// Width and height are both measured with this font. A semi-bold label measured as regular would
// come out too narrow.
text::FontChoice label_font(ActionKind kind) {
    return kind == K::Start || kind == K::Continue || kind == K::AddPasskey ? text::FontChoice::InterSemiBold
                                                                            : text::FontChoice::InterRegular;
}

// Whole seconds since the code limit began have reached its wait.
bool code_wait_passed(const Front& front) { return front.refusal_wait_left() == 0; }

}  // namespace

// A stored prompt is not enough: the sign-in screen must be showing and the pending platform
// request must still be the passkey sheet. A prompt left over from another request therefore opens
// no field.
bool pin_prompt_open(const Front& front) {
    return front.screen == FrontScreen::SignIn && front.pin_prompt.has_value() &&
           front.pending_platform_request.kind == kPasskeySheetRequest;
}

// The first match wins. An overlay takes all actions away, even from an open keyboard, and the
// keyboard replaces the screen's actions instead of joining them, so the focus cannot reach a
// button behind it.
std::vector<FrontAction> screen_actions(const Front& front) {
    if (front.overlay_screen) return {};
    if (front.focused_text_field) {
        std::vector<FrontAction> keys;
        const std::size_t count = keyboard_key_count();
        // The four extra places are for space, delete, case and done, which follow the character
        // keys.
        keys.reserve(count + 4);
        for (std::size_t i = 0; i < count; ++i) keys.push_back(FrontAction::keyboard_key(i));
        keys.push_back(plain(K::KeyboardSpace));
        keys.push_back(plain(K::KeyboardDelete));
        keys.push_back(plain(K::KeyboardCase));
        keys.push_back(plain(K::KeyboardDone));
        return keys;
    }
    switch (front.screen) {
        case FrontScreen::Title: return title_actions(front);
        case FrontScreen::SignIn: return sign_in_actions(front);
        case FrontScreen::Loading: {
            std::vector<FrontAction> list;
            // The actions come from the same rows that the status section describes, so the two
            // keep one order.
            for (const ChoiceRow& row : status_section(front).rows) list.push_back(row.action);
            return list;
        }
        case FrontScreen::Settings:
            return front.over_the_world ? world_settings_actions(front) : settings_actions(front);
        case FrontScreen::LocalScene: return {plain(K::ReturnTitle), plain(K::OpenSettings)};
        case FrontScreen::Overlay: return {};
    }
    // Reached only if the screen holds a value outside the enumerators above; it then offers
    // nothing.
    return {};
}

void push_method_buttons(std::vector<FrontAction>& actions, const std::array<MethodEntry, 4>& rows, const Front& front) {
    for (const MethodEntry& row : rows) {
        // The email and text codes get no button, because the entry step already offers them
        // through its text field.
        if (row.name == sign_in_value::kEmailCode || row.name == sign_in_value::kTextCode) continue;
        // Either form of Apple support will do. With neither, method_table leaves just the passkey
        // button; with one, passkey and then Apple.
        if (row.needs_apple && !front.native_apple && !front.apple_web) continue;
        actions.push_back(FrontAction::method_button(row.name));
    }
}

// The settings list used when the page is open over the world. It puts toggles 5 and 6 right after
// the theme, which is why the loop further down skips them.
std::vector<FrontAction> world_settings_actions(const Front& front) {
    std::vector<FrontAction> list{plain(K::Theme),      FrontAction::setting_toggle(5), FrontAction::setting_toggle(6),
                                  plain(K::TextSmaller), plain(K::TextLarger),           plain(K::HudSmaller),
                                  plain(K::HudLarger)};
    if (front.windowed_preference != 2) list.push_back(plain(K::Windowed));
    list.push_back(plain(K::ReduceFlashing));
    for (std::uint8_t toggle : {0, 1, 2, 3, 4, 7, 8, 9}) list.push_back(FrontAction::setting_toggle(toggle));
    push_add_methods(list, front);
    list.push_back(plain(K::Back));
    return list;
}

// The width at which the label fits on one line. A label measuring 100 gives 130, or 152 when an
// icon is drawn beside it.
float button_width(const Front& front, const FrontAction& action, float size) {
    const float inset = carries_icon(action) ? 52.0f : 30.0f;
    return text::measure_width(element_label(front, action), size, label_font(action.kind), 0.0f) + inset;
}

// A text field has one line's height whatever its content: a size of 20 gives 20 * 1.35 + 12 = 39.
// Other actions wrap their label in the given width, so a narrow button grows taller. The result
// is never below the minimum.
float button_height(const Front& front, const FrontAction& action, float width, float size, float minimum) {
    float height = 0;
    if (action.kind == K::TextField) {
        height = size * 1.35f + 12.0f;
    } else {
        const float inset = carries_icon(action) ? 50.0f : draws_switch(action.kind) ? 60.0f : 30.0f;
        // At least 1 is left for the text, so a button narrower than its inset does not pass a
        // zero or negative width to the measuring.
        const float room = std::max(width - inset, 1.0f);
        height = text::measure_wrapped(element_label(front, action), room, size, label_font(action.kind), 0.0f) + 12.0f;
    }
    // A height that is not a number becomes the minimum explicitly, without leaning on how
    // std::max orders its arguments.
    if (std::isnan(height)) return minimum;
    return std::max(minimum, height);
}

// The notice for the current step, or nothing when the step has none or a method is being added to
// an account. The last argument of each call marks it as a warning.
std::optional<SignInNotice> sign_in_notice(const Front& front) {
    if (front.add_method) return std::nullopt;
    const auto notice = [](std::string_view title, std::vector<std::string> lines, bool warning) {
        return SignInNotice{strings::text(title), std::move(lines), warning};
    };
    using strings::text;
    switch (front.step) {
        case SignInStep::NotAllowed:
            if (!front.not_allowed_code) return std::nullopt;
            return notice("not_allowed_title", {text("not_allowed")}, false);
        case SignInStep::CodeLimit:
            if (!front.code_retry_pending()) return std::nullopt;
            // One step shows two notices in turn: a warning while seconds are left, then a plain
            // one once the wait has reached zero.
            if (code_wait_passed(front)) return notice("codes_ready_title", {text("codes_ready")}, false);
            return notice("too_many_codes_title", {text("too_many_codes")}, true);
        case SignInStep::PhoneRequired:
            return notice("phone_required_title", {text("phone_required"), text("phone_required_kept")}, false);
        case SignInStep::PhoneNotMobile: return notice("phone_not_mobile_title", {text("phone_not_mobile")}, true);
        case SignInStep::PhoneUsed:
            return notice("phone_used_title", {text("phone_used"), text("phone_used_yours")}, true);
        case SignInStep::BrowserWaiting: return notice("browser_waiting_title", {text("browser_waiting")}, false);
        case SignInStep::BrowserReturned: return notice("browser_returned_title", {text("browser_returned")}, false);
        case SignInStep::AppleUnfinished:
            // The first line is the message the front holds at run time, so this notice, unlike
            // the others, is not made up of fixed strings alone.
            return notice("apple_unfinished_title", {front.sign_in_message, text("apple_unfinished_kept")}, true);
        case SignInStep::BrowserUnopened: return notice("browser_unopened_title", {text("browser_unopened")}, true);
        default: return std::nullopt;
    }
}

}  // namespace layout
}  // namespace qm::front
