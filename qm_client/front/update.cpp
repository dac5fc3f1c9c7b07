// Front::update: the per-frame tick that turns the workers' answers into screens, steps and
// messages, and runs the front's timers. It never waits: every channel is only tried.

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm_client/front/device_token.hpp"
#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::front {

namespace {

using sign_in_value::LoginRequest;
using sign_in_value::LoginResponse;
using sign_in_value::SignInChallenge;
using sign_in_value::SignInRefusal;
using std::chrono::seconds;

// The most animation time one frame may add, in seconds.
constexpr float kMaxStep = 0.05f;
constexpr seconds kDeviceRetryUnanswered{3600};
constexpr seconds kRecheckEvery{10};
constexpr seconds kPhoneRequiredWait{540};
// Bounds in seconds for how long the browser listener runs, whatever expiry the server gave.
constexpr std::uint64_t kShortestBrowserLifetime = 60;
constexpr std::uint64_t kLongestBrowserLifetime = 600;

// The method a challenge serves; none for a method this client does not know.
std::optional<MethodName> challenge_method(const SignInChallenge& challenge) {
    // Unknown has to be sorted out before the lookup below, which uses the variant's index as the
    // table index. The table must therefore list the known kinds in the order of the variant's
    // alternatives.
    if (std::holds_alternative<SignInChallenge::Unknown>(challenge.value)) return std::nullopt;
    return sign_in_value::kKnownKinds[challenge.value.index()];
}

bool is_phone_refusal(SignInRefusal reason) {
    return reason == SignInRefusal::phone_required || reason == SignInRefusal::phone_not_mobile ||
           reason == SignInRefusal::phone_already_used;
}

// The step and text key a phone refusal leads to. The key is a view, which holds here because it
// points at string literals.
struct PhoneFailure {
    SignInStep step;
    std::string_view key;
};

// Call this only with a reason that is_phone_refusal accepts: the default branch stands for
// phone_already_used and would give any other reason the same screen.
PhoneFailure phone_failure(SignInRefusal reason) {
    switch (reason) {
        case SignInRefusal::phone_required: return {SignInStep::PhoneRequired, "phone_required_title"};
        case SignInRefusal::phone_not_mobile: return {SignInStep::PhoneNotMobile, "phone_not_mobile_title"};
        default: return {SignInStep::PhoneUsed, "phone_used_title"};
    }
}

// Whole seconds from `from` to `to`, truncated; negative when `to` lies before `from`.
std::int64_t whole_seconds(Instant from, Instant to) {
    return std::chrono::duration_cast<seconds>(to - from).count();
}

std::string fraction_text(float fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(fraction));
    return text;
}

// Takes out everything waiting before the caller handles the first message. The handlers can then
// reset the receiver in the middle of their loop without pulling the channel from under it, and
// messages behind the one that reset it are still handled. No receiver gives an empty list.
template <typename T>
std::vector<T> drain(std::optional<channel::Receiver<T>>& receiver) {
    std::vector<T> out;
    if (!receiver) return out;
    while (auto got = receiver->try_receive()) out.push_back(std::move(*got));
    return out;
}

}  // namespace

void Front::update(float dt) {
    // This clock is apart from now(), which the timers below use. A frame that took 2 seconds adds
    // 0.05, so animations do not jump after a stall, and either reduce setting holds the clock
    // still. A zero or negative dt adds nothing.
    if (!reduce_motion && !settings.reduce_flashing && dt > 0) clock += std::min(dt, kMaxStep);
    // While the update check shows, nothing but the clock moves.
    if (overlay_screen) return;

    const Instant at = now();
    // The retry waits while another job runs, since a front follows one job number at a time. The
    // time stays set when the attempt starts: apply_device_answer reads a set device_retry as a
    // continued run of failures and lengthens the wait, where an empty one starts the count again.
    if (device_retry && at >= *device_retry && !signed_in && !job_in_flight && device_token) {
        sign_in_with_device_token(*device_token);
        // An answer that never comes is asked for again after an hour.
        if (device_sign_in_in_flight) device_retry = at + kDeviceRetryUnanswered;
    }

    // Copies are applied in the order they came, so the newest one wins when several wait.
    if (settings_receiver) {
        while (auto copy = settings_receiver->try_receive()) take_account_copy(std::move(*copy));
    }

    while (auto reply = reply_receiver.try_receive()) {
        // A late answer to a cancelled or superseded job.
        if (!job_in_flight || reply->number != job_number) continue;
        // Both flags are cleared before the answer is applied, because applying it can send the
        // next job, as a PasskeyAdded answer does. Clearing them afterwards could wipe the state
        // of that new job.
        job_in_flight = false;
        const bool device = std::exchange(device_sign_in_in_flight, false);
        if (device) {
            apply_device_answer(std::move(reply->response));
        } else {
            apply_flow_answer(std::move(reply->response));
        }
        // The answer began the update check: the other replies wait for it to end.
        if (overlay_screen) return;
    }

    if (step == SignInStep::BrowserWaiting) wait_for_browser();

    // Asks again whether a refused account has been let in. The timer is cleared so that one due
    // time sends one job; a NotAllowed answer sets it anew. recheck_in_flight marks the coming
    // answer, so that apply_refusal can take a rate limit quietly instead of showing a failure.
    if (step == SignInStep::NotAllowed && !job_in_flight && not_allowed_recheck && now() >= *not_allowed_recheck) {
        not_allowed_recheck.reset();
        recheck_in_flight = true;
        send_job(LoginRequest{LoginRequest::SkipPasskey{}});
    }

    // The offer's expiry is in Unix seconds, so it is compared with unix_now() and not with the
    // steady time of the other timers. A job under way is left to finish first, as its answer may
    // settle the offer.
    if (passkey_offer && unix_now() >= passkey_offer_expiry && !job_in_flight) {
        passkey_offer = false;
        send_cancel();
        step = SignInStep::Expired;
        sign_in_message = strings::text("offer_expired");
    }

    apply_entry_messages();
    apply_local_pack_messages();
    // An answer may have moved the focus or shortened the action list.
    layout::scroll_focus_into_view(*this);
}

void Front::take_account_copy(settings::AccountCopy copy) {
    // Sections that give no interface settings leave the current ones in force, but the copy is
    // held all the same. The settings are read first because the next line moves the copy away.
    if (auto interface = settings::interface_from_sections(copy)) settings = std::move(*interface);
    account_copy = std::move(copy);
}

// Needs the account number and session, so callers set both before the call; if either or the
// sign-in configuration is absent, nothing starts. The new receiver replaces the old one, and
// copies for a previous account are no longer read.
void Front::start_settings_worker() {
    if (!signin_config || !session || !account_number) return;
    settings_receiver = hooks.threads.settings_worker(*account_number, *signin_config, session->token, true);
}

// Puts the focus on the first plain Start action of the sign-in screen, or on index 0 if there is
// none or another screen shows. The action list is worked out from the front's present state, so
// call this after the step has been changed.
void Front::focus_first_start() {
    focus_index = 0;
    if (screen != FrontScreen::SignIn) return;
    const auto actions = layout::screen_actions(*this);
    const auto first = std::find(actions.begin(), actions.end(), FrontAction::plain(ActionKind::Start));
    if (first != actions.end()) focus_index = static_cast<std::uint64_t>(first - actions.begin());
}

// Handles the answer to a sign-in made with the stored device token. There are four outcomes:
// signed in, token refused for good, stopped with a message, or tried again later. Much of this
// can happen while the player does something else, so enter_after_sign_in decides whether a
// refusal takes over the screen.
void Front::apply_device_answer(std::optional<auth::LoginResponse> response) {
    const auto* rejected = response ? std::get_if<LoginResponse::Rejected>(&response->value) : nullptr;
    const bool phone = rejected != nullptr && is_phone_refusal(rejected->reason);
    // A phone-number refusal shown on the sign-in screen keeps the connection for the answer.
    if (!(phone && (enter_after_sign_in || screen == FrontScreen::Title))) send_cancel();

    if (response) {
        if (auto* renewed = std::get_if<LoginResponse::Renewed>(&response->value)) {
            signed_in = true;
            // An empty copy replaces the old one, so sections of an earlier account are not taken
            // for this one's while the worker reads.
            account_copy = settings::AccountCopy{};
            account_number = renewed->account_id;
            session = Session{std::move(renewed->session_token), renewed->session_expires};
            start_settings_worker();
            step = SignInStep::SignedIn;
            sign_in_message = strings::text("signed_in");
            device_retry.reset();
            // The wish to enter is taken and cleared in one step, so it cannot start a second
            // entry later. Without a world configuration the player is just signed in.
            const bool enter = std::exchange(enter_after_sign_in, false);
            device_sign_in_ended = false;
            if (enter && world_config) start_entry();
            return;
        }
    }
    if (rejected != nullptr) {
        switch (rejected->reason) {
            case SignInRefusal::invalid_credentials:
            case SignInRefusal::banned: {
                const bool banned = rejected->reason == SignInRefusal::banned;
                // These two refusals are final for the token: it is dropped from memory, and a
                // Delete is queued for the shell to remove the stored one. Clearing the retry
                // stops further attempts. The sign-in screen opens only if the player was waiting
                // to enter; otherwise the token goes without a message.
                device_token.reset();
                device_token_changes.push_back(DeviceTokenChange{DeviceTokenChange::Delete{}});
                device_retry.reset();
                const bool enter = std::exchange(enter_after_sign_in, false);
                device_sign_in_ended = true;
                if (enter) {
                    open_sign_in();
                    if (banned) sign_in_message = strings::text("banned");
                }
                return;
            }
            case SignInRefusal::outdated:
                // Unlike the same refusal in a flow, this begins no update check.
                device_retry.reset();
                // The token is kept here, unlike above, and clearing the retry ends the timed
                // attempts.
                enter_after_sign_in = false;
                show(FrontScreen::Loading);
                status_key = "game_outdated";
                progress = 1;
                outcome = true;
                return;
            // Reasons such as rate_limited, busy or unavailable say nothing against the token.
            // They leave the switch and, not being phone refusals, reach the retry at the end.
            default: break;
        }
        if (phone) {
            // Worked out before enter_after_sign_in is cleared below. It must stay the same test
            // as the one at the top that spares the connection, or a phone screen could show with
            // its connection cancelled.
            const bool shown = enter_after_sign_in || screen == FrontScreen::Title;
            device_retry.reset();
            enter_after_sign_in = false;
            device_sign_in_ended = true;
            if (shown) {
                show(FrontScreen::SignIn);
                phone_required_deadline = now() + kPhoneRequiredWait;
                const PhoneFailure failure = phone_failure(rejected->reason);
                fail(failure.step, failure.key);
            }
            return;
        }
    }
    // Any other outcome: try again later, 4, 8, 16, then every 30 seconds.
    device_retry_attempts = device_retry ? device_retry_attempts + 1 : 1;
    // The first failure gives 2 << 1 = 4 seconds and the third 2 << 3 = 16. From the fourth on, 2
    // << 4 = 32 is cut to 30. Holding the shift at 4 also keeps a long run of failures from
    // shifting beyond the width of the number.
    const std::uint64_t wait = std::min<std::uint64_t>(std::uint64_t{2} << std::min<std::uint32_t>(device_retry_attempts, 4), 30);
    device_retry = now() + seconds(wait);
}

void Front::apply_flow_answer(std::optional<auth::LoginResponse> response) {
    // Taken whatever the answer is, so a recheck's mark cannot stay behind and silence a later
    // refusal that the player should see.
    const bool recheck = std::exchange(recheck_in_flight, false);
    if (!response) {
        phone_required_deadline.reset();
        fail(SignInStep::Failed, "unavailable");
        return;
    }
    std::visit(
        Overloaded{
            [&](LoginResponse::Started& started) { apply_started(std::move(started)); },
            [&](LoginResponse::NotAllowed& not_allowed) {
                // The account is known but not let in, so any session is dropped. The request code
                // is kept and later tells an approval from a plain sign-in. An open passkey offer
                // is shown first; the recheck time is set even then, but update() acts on it only
                // in the NotAllowed step.
                signed_in = false;
                session.reset();
                not_allowed_code = std::move(not_allowed.request_code);
                take_identity(std::move(not_allowed.identity));
                step = passkey_offer ? SignInStep::PasskeyOffer : SignInStep::NotAllowed;
                sign_in_message = strings::text(passkey_offer ? "offer_passkey" : "not_allowed");
                not_allowed_recheck = now() + kRecheckEvery;
                focus_index = 0;
            },
            [&](LoginResponse::Authenticated& authenticated) {
                // A token that is not one is neither held nor stored; the sign-in goes on.
                if (device_token::is_token(authenticated.device_token)) {
                    device_token = authenticated.device_token;
                    device_token_changes.push_back(DeviceTokenChange{DeviceTokenChange::Store{authenticated.device_token}});
                }
                keep_signed_in = true;
                signed_in = true;
                account_copy = settings::AccountCopy{};
                account_number = authenticated.account_id;
                session = Session{std::move(authenticated.session_token), authenticated.session_expires};
                start_settings_worker();
                take_identity(std::move(authenticated.identity));
                // The offer comes first. Without one, a request code kept from a NotAllowed answer
                // makes the text say approved, and otherwise it is the usual signed-in text.
                sign_in_message = strings::text(passkey_offer ? "offer_passkey"
                                                : !not_allowed_code ? "signed_in"
                                                                    : "approved");
                step = passkey_offer ? SignInStep::PasskeyOffer : SignInStep::SignedIn;
                // While the passkey offer is open the flow goes on, because the player's choice is
                // still to be sent; cancelling here would end it.
                if (!passkey_offer) send_cancel();
                focus_first_start();
            },
            [&](LoginResponse::PasskeyAdded& added) {
                take_identity(std::move(added.identity));
                passkey_offer = false;
                sign_in_message = strings::text("passkey_added");
                focus_index = 0;
                // The passkey is stored, but the account was not let in when last asked.
                // SkipPasskey is sent to learn where it stands now. As passkey_offer is already
                // false, the answer leads to SignedIn or NotAllowed and not back to the offer.
                if (!signed_in && not_allowed_code) {
                    step = SignInStep::Completing;
                    send_job(LoginRequest{LoginRequest::SkipPasskey{}});
                } else {
                    send_cancel();
                    step = SignInStep::SignedInAfterOffer;
                    focus_first_start();
                }
            },
            [&](LoginResponse::PasskeySkipped&) {
                passkey_offer = false;
                send_cancel();
                // Skipping the offer does not change whether the account is let in, so signed_in
                // picks the step, and an account still waiting gets a new recheck time.
                step = signed_in ? SignInStep::SignedIn : SignInStep::NotAllowed;
                sign_in_message = strings::text(signed_in ? "signed_in" : "not_allowed");
                if (!signed_in) not_allowed_recheck = now() + kRecheckEvery;
                focus_first_start();
            },
            [&](LoginResponse::MethodAdded& added) {
                // Adding a method leaves the session and signed_in as they were; of the identity,
                // just the display name is taken.
                add_method = false;
                pending_flow.reset();
                send_cancel();
                account_name = std::move(added.identity.display_name);
                step = SignInStep::MethodAdded;
                sign_in_message = strings::text("method_added");
                focus_index = 0;
            },
            [&](LoginResponse::Rejected& rejected) { apply_refusal(rejected, recheck); },
            [&](auto&) { fail(SignInStep::Failed, "invalid_request"); },
        },
        response->value);
}

void Front::apply_started(LoginResponse::Started started) {
    const auto method = challenge_method(started.challenge);
    // The challenge must be for the method the player chose. A mismatch is refused before anything
    // is stored, so the server cannot switch the front to another kind of sign-in.
    if (!method || !current_method || *method != *current_method) {
        fail(SignInStep::Failed, "unsupported");
        return;
    }
    const auto* web = std::get_if<SignInChallenge::AppleWeb>(&started.challenge.value);
    // The state is copied out now because wait_for_browser has to send it back with the proof,
    // long after the challenge is gone.
    pending_flow = PendingFlow{started.flow_id, web != nullptr ? web->state : std::string(), *method};
    focus_index = 0;
    scroll_offset = 0;

    if (*method == sign_in_value::kEmailCode || *method == sign_in_value::kTextCode) {
        step = SignInStep::CodeEntry;
        // Starts with an empty field, so a code typed in an earlier flow is not sent for this one.
        entry_fields[kCodeField] = EntryField{};
        sign_in_message = strings::text(*method == sign_in_value::kEmailCode ? "code_sent_email" : "code_sent_phone");
        per_screen_flag = false;
        if (platform_kind == 2) request_text_entry(kCodeField);
    } else if (web == nullptr) {
        // Passkey, passkey creation and the platform's own Apple sign-in: the system's sheet.
        step = SignInStep::PasskeySheet;
        sign_in_message = strings::text("system_sheet");
        // One number goes both into the pending record and into the request, so the reply, which
        // names its request, can be matched and one for an older sheet told apart.
        const std::uint64_t n = ++job_counter;
        pending_platform_request = PendingPlatformRequest{n, kPasskeySheetRequest};
        platform_requests.push_back(PasskeyRequest{std::move(started.challenge), n, started.expires_at});
    } else {
        const std::uint64_t now_unix = unix_now();
        // The comparison guards the unsigned subtraction, which would wrap to a huge number for a
        // flow already past its expiry. The result is then held between 60 and 600 seconds: 30
        // left gives 60, 300 stays 300, and 3600 gives 600. With under a minute left, the listener
        // thus outlasts the flow.
        std::uint64_t lifetime = started.expires_at > now_unix ? started.expires_at - now_unix : 0;
        if (lifetime < kShortestBrowserLifetime + 1) lifetime = kShortestBrowserLifetime;
        lifetime = std::min(lifetime, kLongestBrowserLifetime);
        auto listener = hooks.threads.browser_sign_in(web->state, seconds(lifetime));
        std::optional<BrowserSignIn> opened;
        // The listener must run before the page opens, as the browser may come back at once. It is
        // passed through the page step and returned only if the page opened, so an empty result
        // covers both a listener that did not start and a page that did not open.
        if (listener) opened = hooks.threads.open_sign_in_page(web->url, browser_opener, std::move(*listener));
        if (!opened) {
            fail(SignInStep::BrowserUnopened, "browser_unopened");
            return;
        }
        // The deadline uses the same clamped lifetime as the listener, on the front's own clock.
        // Replacing an earlier hand-off destroys it, which stops its listener.
        browser_hand_off.emplace(std::move(*opened), now() + seconds(lifetime));
        step = SignInStep::BrowserWaiting;
        sign_in_message = strings::text("browser_waiting");
    }
}

void Front::apply_refusal(const LoginResponse::Rejected& rejected, bool recheck) {
    const SignInRefusal reason = rejected.reason;
    const bool limited = reason == SignInRefusal::rate_limited || reason == SignInRefusal::busy;
    // A rate limit on an automatic recheck is no failure for the player: the screen stays and the
    // next recheck moves back. It waits at least 10 seconds, so a retry_after of 25 gives 25,
    // while 3 or none gives 10.
    if (limited && recheck) {
        const std::uint64_t wait =
            rejected.retry_after && *rejected.retry_after > 10 ? *rejected.retry_after : 10;
        not_allowed_recheck = now() + seconds(wait);
        return;
    }
    if (rejected.retry_after) {
        const Instant at = now();
        std::uint64_t left = 0;
        // A new refusal never shortens a wait already running. If 30 seconds were set 12 seconds
        // ago, 18 are left, and a retry_after of 5 keeps those 18. Part seconds count as not yet
        // passed, and a negative elapsed time counts as zero so that it cannot wrap when made
        // unsigned.
        if (refusal_wait) {
            const std::int64_t elapsed = whole_seconds(refusal_wait->at, at);
            const std::uint64_t gone = elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0;
            left = refusal_wait->seconds > gone ? refusal_wait->seconds - gone : 0;
        }
        refusal_wait = RefusalWait{at, std::max(*rejected.retry_after, left)};
    }
    attempts_left = rejected.attempts_left;

    // Read before fail() is called, while step still tells where the refusal struck. After a
    // browser return most failures go to AppleUnfinished instead of the general Failed step.
    const bool browser_back = step == SignInStep::BrowserReturned;
    const SignInStep failed = browser_back ? SignInStep::AppleUnfinished : SignInStep::Failed;
    const bool code_flow = current_method && (*current_method == sign_in_value::kEmailCode ||
                                              *current_method == sign_in_value::kTextCode);
    switch (reason) {
        case SignInRefusal::invalid_request:
            // While a text-code flow is starting, the phone number is what the player has just
            // given, so the message points to it. Later in the flow the general text is used.
            fail(failed, step == SignInStep::Starting && current_method == sign_in_value::kTextCode
                             ? "invalid_phone"
                             : "invalid_request");
            return;
        case SignInRefusal::invalid_credentials:
            // In an email or text code flow this reason means that the typed code was wrong, and
            // the player gets the step for that.
            if (code_flow) {
                fail(SignInStep::WrongCode, "wrong_code");
            } else {
                fail(failed, "invalid_request");
            }
            return;
        case SignInRefusal::account_conflict:
            if (add_method) {
                fail(failed, "add_method_in_use");
            } else {
                fail(SignInStep::AccountConflict, "account_conflict");
            }
            return;
        case SignInRefusal::method_disabled:
            fail(SignInStep::MethodUnavailable, add_method ? "add_method_unavailable" : "method_disabled");
            return;
        case SignInRefusal::rate_limited:
        // Reached only by answers to something the player did, since a limited recheck has
        // returned above.
        case SignInRefusal::busy: fail(SignInStep::CodeLimit, "rate_limited"); return;
        case SignInRefusal::unavailable: fail(failed, "unavailable"); return;
        case SignInRefusal::banned: fail(SignInStep::Banned, "banned"); return;
        case SignInRefusal::expired:
            fail(browser_back ? SignInStep::AppleUnfinished : SignInStep::Expired, "expired");
            return;
        case SignInRefusal::outdated: fail(failed, "game_outdated"); return;
        case SignInRefusal::phone_required:
        case SignInRefusal::phone_not_mobile:
        case SignInRefusal::phone_already_used: {
            phone_required_deadline = now() + kPhoneRequiredWait;
            const PhoneFailure failure = phone_failure(reason);
            fail(failure.step, failure.key);
            return;
        }
    }
    // Each listed reason returns inside the switch, so this line catches a value that none of the
    // cases names.
    fail(failed, "invalid_request");
}

// Run each frame while the browser is out. Unless it returns early to wait, it ends up with either
// a failure key or the text that arrived, and then closes the flow one way or the other.
void Front::wait_for_browser() {
    std::optional<std::string_view> failure;
    std::optional<std::string> arrived;
    if (!browser_hand_off) {
        // The deadline is tested before the channel is read, so an answer that is first looked at
        // after the deadline counts as expired.
        failure = "unavailable";
    } else if (now() >= browser_hand_off->deadline) {
        failure = "expired";
    } else {
        auto got = browser_hand_off->listener.results.try_receive();
        // An empty channel means the browser is still busy, so the next frame looks again. A
        // closed one can bring no answer any more and is handled as a failure below.
        if (!got && got.error() == channel::ReceiveError::empty) return;
        if (!got) {
            failure = "unavailable";  // the listener ended without an answer
        } else if (auto* handoff = std::get_if<BrowserReturn::Handoff>(&got->value)) {
            arrived = std::move(handoff->text);
        } else if (std::holds_alternative<BrowserReturn::Cancelled>(got->value)) {
            failure = "cancelled";
        } else {
            failure = "unavailable";
        }
    }
    // The flow is taken out whatever the outcome, so it can be finished at most once. If it is
    // already gone, even an answer that arrived is useless and the sign-in counts as expired.
    std::optional<PendingFlow> flow = std::exchange(pending_flow, std::nullopt);
    if (!flow) {
        fail(SignInStep::AppleUnfinished, failure.value_or("expired"));
        return;
    }
    if (failure) {
        fail(SignInStep::AppleUnfinished, *failure);
        return;
    }
    // Dropping the hand-off sets the listener's stop flag, as its one answer has been read.
    // BrowserReturned then tells apply_refusal that a refusal of the Finish job belongs to the
    // browser sign-in.
    browser_hand_off.reset();
    step = SignInStep::BrowserReturned;
    sign_in_message = strings::text("browser_returned");
    send_job(LoginRequest{LoginRequest::Finish{
        flow->flow_id, sign_in_value::SignInProof{sign_in_value::SignInProof::AppleWeb{std::move(*arrived), flow->state}}}});
}

void Front::apply_entry_messages() {
    for (EntryProgress& message : drain(entry_receiver)) {
        std::visit(Overloaded{
                       [&](EntryProgress::Progress& p) {
                           status_key = p.key;
                           progress = p.fraction;
                       },
                       [&](EntryProgress::Ready& ready) {
                           // The receiver can be reset here because drain() has already moved the
                           // messages out. The session token is copied, so the front stays signed
                           // in while the shell opens the world. If a configuration or the session
                           // is absent, no world request is made.
                           entry_receiver.reset();
                           progress = 1;
                           if (world_config && signin_config && session) {
                               // The packs folder goes with its flag: the world's hello follows it.
                               world_entry_request = WorldEntryRequest{*world_config, packs_folder, *signin_config,
                                                                       session->token, std::move(ready), packs_flag};
                           }
                       },
                       [&](EntryProgress::SignInAgain&) {
                           entry_receiver.reset();
                           // The stored device token is tried first, which spares the player a new
                           // sign-in. Only if that cannot be started does the sign-in screen open
                           // with a message.
                           if (!resume_with_device_token(true)) {
                               open_sign_in();
                               sign_in_message = strings::text("sign_in_again");
                           }
                       },
                       [&](EntryProgress::Failed& failed) {
                           entry_receiver.reset();
                           // The failure is written to the status fields before the update check
                           // begins, because the check saves those fields and they come back when
                           // it ends. It begins only with a sign-in configuration and a settings
                           // path, and not on top of one already showing.
                           outcome = true;
                           status_key = failed.key;
                           if (failed.key == "game_outdated" && signin_config && settings_path && !overlay_screen) {
                               begin_update_check();
                           }
                       },
                   },
                   message.value);
    }
}

void Front::apply_local_pack_messages() {
    for (LoadingProgress& message : drain(local_pack_receiver)) {
        std::visit(Overloaded{
                       [&](LoadingProgress::Progress& p) {
                           progress = p.fraction;
                           status_key = p.phase;
                           // The status is updated before this test, so the trace setting changes
                           // nothing on screen. Reading is traced only from a fraction of 0.6: a
                           // message at 0.3 writes no line, one at 0.6 writes progress=0.600.
                           // Phases other than these three are not traced.
                           if (!loading_trace) return;
                           std::string_view phase;
                           if (p.phase == "loading_verify") phase = "verify";
                           if (p.phase == "loading_decode") phase = "decode";
                           if (p.phase == "loading_read" && p.fraction >= 0.6f) phase = "read";
                           if (phase.empty()) return;
                           trace("quillmoor_loading event=worker_progress_received phase=" + std::string(phase) +
                                 " progress=" + fraction_text(p.fraction));
                       },
                       [&](LoadingProgress::Done& done) {
                           // The reader is finished but the loading is not: the scene still has to
                           // be uploaded, so the status changes to that and outcome stays
                           // untouched.
                           local_scene_result = std::move(done);
                           local_scene_ready = true;
                           status_key = "loading_upload";
                           local_pack_receiver.reset();
                       },
                       [&](LoadingProgress::Failed&) {
                           outcome = true;
                           status_key = "loading_failed";
                           local_pack_receiver.reset();
                       },
                   },
                   message.value);
    }
}

}  // namespace qm::front
