// Front::activate and the larger steps of the actions: starting and finishing sign-in flows,
// adding a method, going back, and the settings rows.

#include "qm_client/front/actions.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/settings/account_copy.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_proto/settings/section_check.hpp"

namespace qm::front {

namespace {

using sign_in_value::LoginRequest;
using K = ActionKind;

// True for the two methods that answer with a typed code. They need an address or number before
// anything can be sent, so a press on one opens its entry tab, while the other methods can start
// at once.
bool is_code_method(const MethodName& m) { return m == sign_in_value::kEmailCode || m == sign_in_value::kTextCode; }

// Exactly six ASCII digits pass, so "12345", "12a456" and "1234567" are all refused. Comparing
// with '0' and '9' depends on no locale and copes with a negative char, which std::isdigit does
// not.
bool is_six_digits(std::string_view code) {
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text in a field, the caret at its end.
EntryField filled(std::string_view text) { return EntryField{std::string(text), text.size(), false}; }

// One press moves one step round: system, day, night, system. The switch has no default label, so
// a compiler can warn about a new enumerator.
settings::Theme next_theme(settings::Theme theme) {
    switch (theme) {
        case settings::Theme::system: return settings::Theme::day;
        case settings::Theme::day: return settings::Theme::night;
        case settings::Theme::night: return settings::Theme::system;
    }
    // Reached only by a value that is none of the enumerators.
    return settings::Theme::system;
}

// Cycles fifteen, thirty, never and back to fifteen, so three presses return to the first choice.
settings::ChatFade next_chat_fade(settings::ChatFade fade) {
    switch (fade) {
        case settings::ChatFade::fifteen: return settings::ChatFade::thirty;
        case settings::ChatFade::thirty: return settings::ChatFade::never;
        case settings::ChatFade::never: return settings::ChatFade::fifteen;
    }
    return settings::ChatFade::fifteen;
}

// The flag a toggle flips; none for the chat fade (it cycles) and for an index past the ten.
bool* toggle_flag(settings::Settings& s, std::uint64_t index) {
    // The cases are the indexes that SettingToggle actions carry, so renumbering one here makes a
    // row flip another row's flag. Index 6 is absent because activate handles the chat fade before
    // it calls this. The pointer points into s and is good only as long as s is.
    switch (index) {
        case 0: return &s.plate_own;
        case 1: return &s.plate_players;
        case 2: return &s.plate_residents;
        case 3: return &s.plate_creatures;
        case 4: return &s.minimap_turns;
        case 5: return &s.clock_12_hour;
        case 7: return &s.dock_stacked;
        case 8: return &s.sequence_fixed_icon;
        case 9: return &s.cues_on_change;
        default: return nullptr;
    }
}

// HUD steps land on quarters, even from a value between them.
float hud_step(float scale, bool larger) {
    // The scale is counted in quarters, and the result is the nearest quarter strictly above or
    // below it. From 1.1, which is 4.4 quarters, larger gives 4 + 1 = 5 (1.25) and smaller gives 5
    // - 1 = 4 (1.0). A value already on a quarter still moves a whole step.
    const float quarters = larger ? std::floor(4.0f * scale) + 1.0f : std::ceil(4.0f * scale) - 1.0f;
    // The limits are in quarters too: 3 is a scale of 0.75 and 6 is 1.5. At either end a further
    // press gives the same value again.
    return std::clamp(quarters, 3.0f, 6.0f) / 4.0f;
}

}  // namespace

bool has_at_sign(std::string_view text) { return text.find('@') != std::string_view::npos; }

// Whole seconds until a refused player may try again, worked out afresh from the clock at each
// call. The record is not cleared when it runs out; it simply yields 0 from then on.
std::uint64_t Front::refusal_wait_left() const {
    if (!refusal_wait) return 0;
    const Instant at = now();
    // With the clock behind the moment of the refusal the full wait applies. The negative
    // difference would otherwise become a huge unsigned number below and end the wait at once.
    if (at < refusal_wait->at) return refusal_wait->seconds;
    // The cast to seconds drops the fraction, so the wait cannot end early: 4.9 seconds into a
    // wait of 5, elapsed is 4 and 1 second is left.
    const auto elapsed = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(at - refusal_wait->at).count());
    // Comparing before subtracting keeps the unsigned result from wrapping once more time has
    // passed than was asked for.
    return refusal_wait->seconds > elapsed ? refusal_wait->seconds - elapsed : 0;
}

// Decides first whether the action may run at all, then dispatches on its kind. Cases that only
// change state do so here, and those that talk to the server go through start_method, finish_flow
// or send_job.
void Front::activate(const FrontAction& action) {
    // These three pass even while an answer is outstanding, so a slow server or an open passkey
    // sheet cannot hold the player on a screen.
    const bool any_time = action.kind == K::OpenSettings || action.kind == K::Back || action.kind == K::ReturnTitle;
    // The PIN prompt's field and Continue work while the sheet waits for them.
    const bool pin_action = pin_prompt && pending_platform_request.kind == kPasskeySheetRequest &&
                            (action.kind == K::Continue || (action.kind == K::TextField && action.index == kPinField));
    // A held action is dropped, not queued. A second press on Continue while the first one's job
    // runs therefore sends nothing.
    if (!any_time && !pin_action && (job_in_flight || pending_platform_request.kind == kPasskeySheetRequest)) return;
    // This has to come before the switch, whose Continue case looks at the step and the entry
    // fields and knows nothing of the PIN prompt.
    if (pin_action && action.kind == K::Continue) {
        submit_pin();
        return;
    }

    switch (action.kind) {
        case K::Start: {
            // The comparison is strict: a session that expires in the current second already
            // counts as expired and takes the sign-in path below.
            if (signed_in && session && unix_now() < session->expires) {
                if (world_config) {
                    start_entry();
                } else {
                    // Without a world configuration there is nothing to enter, so the local packs
                    // are read instead. Only the request is set here; the reading itself happens
                    // elsewhere.
                    show(FrontScreen::Loading);
                    status_key = "loading_read";
                    outcome = false;
                    progress = 0;
                    local_read_requested = true;
                }
                return;
            }
            // A stored token is waiting for its next attempt on the title. Pressing Start gives up
            // that attempt and lets the player sign in by hand, but device_token itself is kept.
            if (screen == FrontScreen::Title && !device_sign_in_in_flight && !signed_in && device_retry &&
                device_token) {
                device_retry.reset();
                open_sign_in();
                return;
            }
            // The argument true asks for the world to be entered once the token has signed the
            // player in. A false result means no such sign-in was begun, which leaves the sign-in
            // screen.
            if (!resume_with_device_token(true)) open_sign_in();
            return;
        }
        case K::OpenSettings:
            // The current screen has to be noted before show replaces it, because back() returns
            // there. Opened from the settings page itself, this becomes Settings, a case back()
            // treats apart.
            return_screen = screen;
            show(FrontScreen::Settings);
            return;
        case K::Back: back(); return;
        case K::TextField:
            // Keyboard input reaches the field directly; a gamepad player types on the keyboard.
            // The PIN field takes the keyboard while its prompt is open; the on-screen
            // keyboard does not type into it.
            if (!gamepad_mode || action.index > kCodeField) return;
            // The check above bounds the index, so the narrowing cast loses nothing. The on-screen
            // keyboard brings its own elements, and the old focus and scroll would point at the
            // wrong ones.
            focused_text_field = static_cast<std::uint8_t>(action.index);
            focus_index = 0;
            scroll_offset = 0;
            return;
        // Continue has three meanings, tried in this order: hand in the code at code entry, start
        // the chosen method while one is being added, or else work out the method from what was
        // typed.
        case K::Continue: {
            if (step == SignInStep::CodeEntry) {
                // A copy, because the field is emptied before the code is sent.
                const std::string code = entry_fields[kCodeField].text;
                // Only an e-mail code has a shape checked here. A text code goes out as typed
                // unless it is empty, and a code without a pending flow goes on to finish_flow,
                // which reports the flow as expired.
                if (pending_flow && pending_flow->method == sign_in_value::kEmailCode && !is_six_digits(code)) {
                    sign_in_message = strings::text("invalid_email_code");
                    return;
                }
                if (code.empty()) {
                    sign_in_message = strings::text_with("field_required", {{"field", strings::text("field_code")}});
                    return;
                }
                // Cleared only once the checks have passed, so a refused code stays in the field
                // to be corrected.
                entry_fields[kCodeField] = EntryField{};
                finish_flow(sign_in_value::SignInProof{sign_in_value::SignInProof::Code{code}});
                return;
            }
            // While a method is being added the tab alone decides, and the text is not searched
            // for an "@". start_method does the check for an empty field.
            if (add_method) {
                start_method(method_tab == kEmailField ? sign_in_value::kEmailCode : sign_in_value::kTextCode);
                return;
            }
            // Any tab value other than the phone field reads the e-mail field.
            const std::uint8_t tab = method_tab == kPhoneField ? kPhoneField : kEmailField;
            // An owned copy is needed, because the assignments below replace the very text that a
            // trimmed view would point into.
            const std::string typed(text_rules::trim_white_space(entry_fields[tab].text));
            if (typed.empty()) {
                sign_in_message =
                    strings::text_with("field_required", {{"field", strings::text("field_phone_or_email")}});
                return;
            }
            if (has_at_sign(typed)) {
                // start_method reads its contact from the field of its own method, so the trimmed
                // text is put there first, whichever tab it was typed in. An address typed in the
                // phone tab thus ends up in the e-mail field.
                entry_fields[kEmailField] = filled(typed);
                start_method(sign_in_value::kEmailCode);
            } else {
                entry_fields[kPhoneField] = filled(typed);
                start_method(sign_in_value::kTextCode);
            }
            return;
        }
        case K::MethodButton: {
            const MethodName& m = action.method;
            // The first press opens the passkey choice without sending anything. Pressed again
            // from that step, the same button falls through to start_method.
            if (m == sign_in_value::kPasskey && step != SignInStep::PasskeyChoice) {
                step = SignInStep::PasskeyChoice;
                sign_in_message = strings::text("passkey_choice");
                focus_index = 0;
            } else if (is_code_method(m)) {
                // A code method only switches the tab and returns to entry; the flow starts when
                // Continue is pressed with a contact typed in.
                method_tab = m == sign_in_value::kTextCode ? kPhoneField : kEmailField;
                step = SignInStep::Entry;
                sign_in_message = strings::text("sign_in_intro");
                focus_index = 0;
                per_screen_flag = false;
            } else {
                start_method(m);
            }
            return;
        }
        case K::AddPasskey:
            // The offer is left standing, so the button works again once the wait has run down.
            if (refusal_wait_left() > 0) return;
            // An expiry equal to the current second counts as past.
            if (!passkey_offer || !(unix_now() < passkey_offer_expiry)) {
                fail(SignInStep::Expired, "offer_expired");
                return;
            }
            // An offer can be taken up once, so it is withdrawn before the job goes out.
            passkey_offer = false;
            current_method = sign_in_value::kPasskeyCreate;
            send_job(LoginRequest{LoginRequest::EnrollPasskey{}});
            step = SignInStep::Starting;
            sign_in_message = strings::text("starting");
            return;
        case K::Skip:
            // The step and message stay as they are; only the offer goes.
            passkey_offer = false;
            send_job(LoginRequest{LoginRequest::SkipPasskey{}});
            return;
        case K::StaySignedIn: toggle_stay_signed_in(); return;
        case K::AddMethod: start_add_method(action.method); return;
        // What Again does depends on the step it is pressed at. A case that breaks goes on to the
        // choice below the switch between the phone form and a new sign-in screen; one that
        // returns has done its own work.
        case K::Again:
            switch (step) {
                case SignInStep::CodeLimit:
                    if (refusal_wait_left() > 0) return;
                    break;
                case SignInStep::BrowserWaiting: {
                    // With no hand-off or no opener the chain stops early and counts as not
                    // opened. On success the hand-off stays as it is, so the listener already
                    // waiting takes the browser's return.
                    const bool opened = browser_hand_off && browser_opener &&
                                        browser_opener(browser_hand_off->listener.address);
                    if (!opened) fail(SignInStep::BrowserUnopened, "browser_unopened");
                    return;
                }
                case SignInStep::AppleUnfinished:
                case SignInStep::BrowserUnopened:
                    // The screen is reset first and Apple sign-in started on top of it. If neither
                    // kind of Apple sign-in is available, start_method returns without a change
                    // and the player is left on a usable entry form.
                    open_sign_in();
                    start_method(sign_in_value::kApple);
                    return;
                default: break;
            }
            // Before the deadline the phone form comes back and the number can still use the kept
            // connection. From the deadline on, sign-in begins anew.
            if (phone_required_deadline && now() < *phone_required_deadline) {
                phone_required();
            } else {
                open_sign_in();
            }
            return;
        case K::AnotherWay: open_sign_in(); return;
        case K::TryAgain:
            if (device_token) sign_in_with_device_token(*device_token);
            return;
        case K::SignOut: sign_out(); return;
        case K::SignInHere:
            // Works as Start does with a device token, but also shows the loading status while the
            // token's sign-in runs.
            if (!resume_with_device_token(true)) {
                open_sign_in();
                return;
            }
            show(FrontScreen::Loading);
            status_key = "loading_packs_check";
            outcome = false;
            progress = 0;
            return;
        case K::UpdateNow: start_update_check(); return;
        case K::OpenTestflight: address_to_open = std::string(kTestReleaseAppLink); return;
        case K::Theme:
            settings.theme = next_theme(settings.theme);
            save_settings();
            return;
        case K::TextSmaller:
            // Text steps are added to the current value and not rounded to quarters as the HUD's
            // are: 1.1 grows to 1.35. The limits are 0.75 and 2.0.
            settings.text_scale = std::max(settings.text_scale - 0.25f, 0.75f);
            save_settings();
            return;
        case K::TextLarger:
            settings.text_scale = std::min(settings.text_scale + 0.25f, 2.0f);
            save_settings();
            return;
        case K::HudSmaller:
            settings.hud_scale = hud_step(settings.hud_scale, false);
            save_settings();
            return;
        case K::HudLarger:
            settings.hud_scale = hud_step(settings.hud_scale, true);
            save_settings();
            return;
        // Only the values 0 and 1 swap. A preference of 2 or more is left alone, and nothing is
        // saved from here.
        case K::Windowed:
            // The shell applies and stores the window mode.
            if (windowed_preference < 2) windowed_preference = windowed_preference == 0 ? 1 : 0;
            return;
        case K::ReduceFlashing:
            settings.reduce_flashing = !settings.reduce_flashing;
            save_settings();
            return;
        case K::SettingToggle:
            // The chat fade has three values and no flag to flip, so it is dealt with before
            // toggle_flag, which returns null for 6. An index that neither knows returns without
            // writing the settings.
            if (action.index == 6) {
                settings.chat_fade = next_chat_fade(settings.chat_fade);
            } else if (bool* flag = toggle_flag(settings, action.index)) {
                *flag = !*flag;
            } else {
                return;
            }
            save_settings();
            return;
        case K::Quit: quit_request = true; return;
        case K::ReturnTitle: show(FrontScreen::Title); return;
        case K::KeyboardKey:
        case K::KeyboardDelete:
        case K::KeyboardCase:
        case K::KeyboardDone:
        case K::KeyboardSpace:
            keyboard_action(action);
            return;
    }
}

// Starts a flow for one method, either as a new sign-in or to add the method to the signed-in
// account. Each refusal comes before the resets, so a bad contact changes no more than the message
// and leaves an earlier flow as it was.
void Front::start_method(MethodName name) {
    if (refusal_wait_left() > 0) return;
    // Without native Apple sign-in the browser's variant takes its place under its own name, which
    // is then also what current_method records. With neither, the press does nothing.
    if (name == sign_in_value::kApple && !native_apple) {
        if (!apple_web) return;
        name = sign_in_value::kAppleWeb;
    }

    // Stays empty for methods that need no contact, such as a passkey.
    std::optional<std::string> contact;
    if (name == sign_in_value::kEmailCode) {
        // Continue has tested for an empty entry only on the plain sign-in path. The add-method
        // path arrives here unchecked.
        const std::string_view email = text_rules::trim_white_space(entry_fields[kEmailField].text);
        if (email.empty()) {
            sign_in_message = strings::text_with("field_required", {{"field", strings::text("field_email")}});
            return;
        }
        contact = std::string(email);
    } else if (name == sign_in_value::kTextCode) {
        const std::string_view phone = text_rules::trim_white_space(entry_fields[kPhoneField].text);
        if (phone.empty()) {
            sign_in_message = strings::text_with("field_required", {{"field", strings::text("field_phone")}});
            return;
        }
        // Gives the form that is sent, or nothing when the text is no phone number: "555 123 4567"
        // becomes "+15551234567", while "555-12" is refused. The field keeps what the player
        // typed.
        contact = normalize_phone(phone);
        if (!contact) {
            sign_in_message = strings::text("invalid_phone");
            return;
        }
    }

    // What the previous flow left behind.
    pending_flow.reset();
    passkey_offer = false;
    browser_hand_off.reset();
    not_allowed_code.reset();
    not_allowed_recheck.reset();
    attempts_left.reset();
    step = SignInStep::Starting;
    sign_in_message = strings::text("starting");
    current_method = name;

    if (add_method) {
        if (session && unix_now() < session->expires) {
            // The 1 asks for a fresh connection. The session's token tells the server which
            // account the method is for.
            send_job(LoginRequest{LoginRequest::AddMethod{session->token, name, std::move(contact)}}, 1);
        } else {
            // The session has expired, so the device token renews it; false keeps that from
            // entering the world. The step and message set above are then replaced, so that the
            // player finds the form with the entry still in it and can press Continue again.
            resume_with_device_token(false);
            step = SignInStep::Entry;
            sign_in_message = strings::text("add_method_retry");
        }
        return;
    }
    // A number asked for after a phone refusal goes out on the connection kept for it.
    std::uint8_t fresh = 1;
    // Zero means the connection already open. It takes both a text code and a deadline still
    // ahead, and the deadline is then left in place.
    if (name == sign_in_value::kTextCode && phone_required_deadline && now() < *phone_required_deadline) {
        fresh = 0;
    } else {
        // This start makes a new connection, so a deadline tied to the kept one no longer means
        // anything.
        phone_required_deadline.reset();
    }
    send_job(LoginRequest{LoginRequest::Start{name, std::move(contact)}}, fresh);
}

// Typed codes and passkey proofs both end here. The job names no fresh connection, so it goes out
// on the one the flow was started on.
void Front::finish_flow(sign_in_value::SignInProof proof) {
    // The exchange leaves pending_flow empty, so one flow can be finished only once. Merely moving
    // from it would leave the optional holding an emptied flow that still looked pending.
    std::optional<PendingFlow> flow = std::exchange(pending_flow, std::nullopt);
    if (!flow) {
        fail(SignInStep::Expired, "expired");
        return;
    }
    step = SignInStep::Completing;
    sign_in_message = strings::text("completing");
    send_job(LoginRequest{LoginRequest::Finish{std::move(flow->flow_id), std::move(proof)}});
}

// A reply counts only while the passkey sheet is the open request and bears the same number. Late
// replies to an abandoned sheet are ignored.
void Front::on_passkey_reply(std::uint64_t number, PasskeyReply reply) {
    if (pending_platform_request.kind != kPasskeySheetRequest || pending_platform_request.number != number) return;
    // The request is closed before the outcome is handled, so a second reply with the same number
    // fails the check above and activate no longer holds actions back for the sheet.
    pending_platform_request.kind = kNoPlatformRequest;
    pin_prompt.reset();
    std::visit(Overloaded{
                   [&](sign_in_value::SignInProof& proof) { finish_flow(std::move(proof)); },
                   [&](PasskeyFailure failure) {
                       // Cancelled has a step of its own, while the other failures share Failed
                       // and differ in their message.
                       switch (failure) {
                           case PasskeyFailure::Cancelled: fail(SignInStep::Cancelled, "cancelled"); return;
                           case PasskeyFailure::Unavailable: fail(SignInStep::Failed, "unavailable"); return;
                           case PasskeyFailure::Unsupported: break;
                       }
                       fail(SignInStep::Failed, "unsupported");
                   },
               },
               reply.outcome);
}

// Prompts pass the same test as replies. They arrive while the sheet is still open, so the pending
// request stays as it is.
void Front::on_passkey_prompt(PasskeyPrompt prompt) {
    if (pending_platform_request.kind != kPasskeySheetRequest || pending_platform_request.number != prompt.request) {
        return;
    }
    std::visit(Overloaded{
                   [&](PasskeyPrompt::Pin& pin) {
                       sign_in_message = strings::text(pin.wrong ? "passkey_pin_wrong" : "passkey_pin");
                       // This replaces any earlier prompt with a new reply channel and an empty
                       // entry, so after a wrong PIN the player types it anew.
                       pin_prompt.emplace(PinPrompt{std::move(pin.reply), pin.retries, pin.wrong, {}});
                       focus_index = 0;  // the PIN field
                   },
                   [&](PasskeyPrompt::Touch&) {
                       // The PIN has been dealt with and its field is gone, so the keyboard focus
                       // must not stay on it.
                       pin_prompt.reset();
                       if (focused_text_field == kPinField) focused_text_field.reset();
                       sign_in_message = strings::text("passkey_touch");
                   },
               },
               prompt.value);
}

// Text that arrives when no prompt is open is dropped.
void Front::type_pin(std::string_view text) {
    if (pin_prompt) pin_prompt->text.insert(text);
}

void Front::erase_pin() {
    if (pin_prompt) pin_prompt->text.erase_back();
}

std::string Front::pin_display() const { return pin_prompt ? pin_prompt->text.masked() : std::string{}; }

// Needs an open prompt, since pin_prompt is used unchecked; activate tests for one before it calls
// this.
void Front::submit_pin() {
    // A PIN that is too short leaves the prompt open and the text in place, without a message.
    if (pin_prompt->text.characters() < passkey::PinSecret::kMinCharacters) return;
    auto pin = pin_prompt->text.take_pin();
    if (!pin) return;  // too long cannot be typed; kept for safety
    // The reply is used up by sending, so the prompt that owns it is removed straight after.
    std::move(pin_prompt->reply).send(std::move(*pin));
    pin_prompt.reset();
    if (focused_text_field == kPinField) focused_text_field.reset();
    // The platform request is still open at this point. The outcome arrives later through
    // on_passkey_reply, or a new prompt follows.
    sign_in_message = strings::text("system_sheet");
}

void Front::start_add_method(MethodName name) {
    if (!signed_in) return;
    // This also clears add_method, so it has to run before the flag is set.
    end_add_method();
    add_method = true;
    show(FrontScreen::SignIn);
    step = SignInStep::Entry;
    sign_in_message = strings::text("add_method_intro");
    // The code methods wait on a blank form for a contact. The others need none and start at once.
    if (is_code_method(name)) {
        method_tab = name == sign_in_value::kTextCode ? kPhoneField : kEmailField;
        entry_fields[kPhoneField] = EntryField{};
        entry_fields[kEmailField] = EntryField{};
    } else {
        start_method(name);
    }
}

void Front::end_add_method() {
    browser_hand_off.reset();
    // The condition reads add_method and pending_flow, so it must stand before both are cleared.
    // With neither set there is nothing to cancel.
    if (add_method || pending_flow) send_cancel();
    add_method = false;
    // Whatever job was in flight is dropped with its kind, so that no flag waits for an
    // answer that is no longer taken.
    forget_job();
    // With the request closed, a late reply or prompt from the sheet no longer passes its check.
    pending_platform_request.kind = kNoPlatformRequest;
    pin_prompt.reset();
    platform_requests.clear();
    pending_flow.reset();
    entry_fields[kCodeField] = EntryField{};
}

// Each press peels off one layer, the innermost first: the on-screen keyboard, the PIN prompt, the
// settings page, an add-method flow, a later sign-in step, and last the whole attempt. Moving a
// branch changes what a single press throws away.
void Front::back() {
    if (focused_text_field) {
        focused_text_field.reset();
        focus_index = 0;
        scroll_offset = 0;
        return;
    }
    if (pin_prompt && screen == FrontScreen::SignIn) {
        // The worker hears the dropped sender and answers "cancelled".
        pin_prompt.reset();
        // The platform request is deliberately still open here, so that the worker's answer is
        // accepted by on_passkey_reply and moves the step on.
        sign_in_message = strings::text("system_sheet");
        return;
    }
    if (screen == FrontScreen::Settings) {
        // show clears over_the_world, so the flag is saved first. It is put back only when
        // settings returns to itself; on any other screen it stays cleared.
        const bool over = over_the_world;
        show(return_screen);
        if (return_screen == FrontScreen::Settings) over_the_world = over;
        return;
    }
    // The player is still signed in here, so this leads back to the settings page and not to a new
    // sign-in form.
    if (screen == FrontScreen::SignIn && (step == SignInStep::MethodAdded || add_method)) {
        end_add_method();
        step = SignInStep::SignedIn;
        sign_in_message = strings::text("signed_in");
        show(FrontScreen::Settings);
        return;
    }
    // From any step past the entry form, back means the form again and not yet the title.
    if (screen == FrontScreen::SignIn && step != SignInStep::Entry) {
        open_sign_in();
        return;
    }
    // Abandon everything and return to the title.
    send_cancel();
    forget_job();
    pending_platform_request.kind = kNoPlatformRequest;
    pin_prompt.reset();
    platform_requests.clear();
    passkey_offer = false;
    pending_flow.reset();
    // Dropping the receivers is what abandons the local read and the pack check: messages they
    // still send are no longer read by update.
    local_pack_receiver.reset();
    entry_receiver.reset();
    local_read_requested = false;
    local_scene_pending = false;
    local_scene_ready = false;
    local_scene_result.reset();
    world_entry_request.reset();
    show(FrontScreen::Title);
}

// Asks for a phone number in place of what was entered, emptying the other fields too.
// phone_required_deadline is left untouched, because start_method uses it to pick the kept
// connection.
void Front::phone_required() {
    pending_flow.reset();
    for (EntryField& field : entry_fields) field = EntryField{};
    method_tab = kPhoneField;
    step = SignInStep::Entry;
    sign_in_message = strings::text("phone_required");
    focus_index = 0;
    // On this kind of platform the entry is asked for at once, without waiting for the player to
    // choose the field.
    if (platform_kind == 2) request_text_entry(kPhoneField);
}

// Writes the settings to the local file and, when a walk or a signed-in account is there to take
// them, hands over a copy as well. Each change on the settings page that is stored here calls it.
void Front::save_settings() {
    // Derived anew at each save, so it follows the system's setting even when another row was
    // changed. With the theme on system and automatic_night false it becomes true.
    settings.day_theme = settings.theme == settings::Theme::system ? !automatic_night
                                                                   : settings.theme == settings::Theme::day;
    // Signed in, the account's copy takes the settings as its "interface" section and a
    // settings worker syncs it; the newest worker's receiver replaces any older one. With a
    // walk, the walk takes them as its own write. The front file keeps whatever it read, but
    // the account refuses a value out of its ranges (another build's volume above 100), and
    // with it every later change: the account's copy takes them brought into range.
    if (walk_takes_interface) {
        // The ranges are applied to a copy, and settings itself keeps its values.
        const std::string json = settings::within_interface_ranges(settings).serialize();
        interface_for_walk = std::vector<std::uint8_t>(json.begin(), json.end());
    } else if (account_number && signin_config && session) {
        if (const std::optional<std::filesystem::path> path = settings::file_path(*account_number)) {
            const std::string json = settings::within_interface_ranges(settings).serialize();
            std::vector<std::uint8_t> bytes(json.begin(), json.end());
            // A worker is started only when the store reports true.
            if (settings::store_interface(&account_copy, *path, std::move(bytes))) {
                settings_receiver = hooks.threads.settings_worker(*account_number, *signin_config, session->token, false);
            }
        }
    }
    // This happens in every case, signed in or not, and with the values as they stand, not the
    // ones brought into range.
    settings::write_settings_file(settings, settings_path);
}

}  // namespace qm::front
