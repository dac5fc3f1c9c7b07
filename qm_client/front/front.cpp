/*
 * Holds the front's state and moves it between the title, sign-in, loading and local-scene
 * screens. Slow work goes through the hooks to other threads: sign-in jobs leave by job_sender
 * with a number from job_counter and replies come back by reply_receiver, while pack work hands
 * back a receiver of its own. The in-flight flags say what is being waited for. Token changes and
 * platform requests are only queued here. A screen change goes through show, which clears the
 * per-screen state, so anything meant to last on the new screen must be set after it.
 */
#include "qm_client/front/front.hpp"

#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#include "qm_client/actions/action_state.hpp"
#include "qm_client/front/auth/worker.hpp"
#include "qm_client/front/browser_sign_in/address.hpp"
#include "qm_client/front/browser_sign_in/listener.hpp"
#include "qm_client/front/device_token.hpp"
#include "qm_client/front/notice/thread.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_client/settings/worker.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/env.hpp"
#include "qm_core/spawn.hpp"

namespace qm::front {

namespace {

void write_stderr_line(std::string_view line) {
    // Text and line end go out in a single fwrite, so output from another thread cannot land
    // between them.
    std::string whole(line);
    whole.push_back('\n');
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

FrontHooks FrontHooks::system() {
    FrontHooks hooks;
    hooks.clocks = Clocks::system();
    hooks.threads.sign_in_worker = [](auth::WorkerStart start) {
        // The lambda is mutable because the start data is moved out of its capture; the thread
        // body can therefore run only once.
        spawn_detached([start = std::move(start)]() mutable { auth::run_worker(std::move(start)); });
    };
    // The thread gets a weak reference to the slot, so a running fetch does not by itself keep the
    // slot alive.
    hooks.threads.notice = [](net::ClientConfig config, std::weak_ptr<notice::NoticeSlot> slot) {
        spawn_detached([config = std::move(config), slot = std::move(slot)]() mutable {
            notice::fetch_thread(std::move(config), std::move(slot));
        });
    };
    // One worker thread and login connection for the session's runs.
    hooks.threads.settings_worker = [workers = std::make_shared<settings::SessionWorkers>()](
                                        std::uint64_t account, net::ClientConfig config, std::string token,
                                        bool read_first) {
        // The closure owns the workers through a shared pointer, so copies of these hooks use the
        // same set, which lives until the last copy goes.
        return workers->spawn_worker(account, std::move(config), std::move(token), read_first);
    };
    hooks.threads.packs = system_pack_threads();
    hooks.threads.browser_sign_in = [](std::string state,
                                       std::chrono::seconds lifetime) -> std::expected<BrowserSignIn, std::string> {
        auto started = browser_sign_in::start(std::move(state), lifetime);
        // Callers get the failure as plain message text, not as the listener's own error type.
        if (!started) return std::unexpected(started.error().message());
        return std::move(*started);
    };
    hooks.threads.open_sign_in_page = [](const std::string& url, const BrowserOpener& opener,
                                         BrowserSignIn listener) -> std::optional<BrowserSignIn> {
        return browser_sign_in::open_sign_in_page(url, opener, std::move(listener));
    };
    hooks.write_line = write_stderr_line;
    return hooks;
}

Result<Front> Front::create(FrontOptions options, FrontHooks hooks) {
    Front f;
    f.front_bindings = actions::front_bindings().bindings;
    f.settings = settings::read_settings_file(options.settings_path);
    f.sign_in_message = strings::text("sign_in_intro");
    f.notice_slot = std::make_shared<notice::NoticeSlot>();
    // The notice fetch starts before the sign-in runtime and does not depend on it. Without a
    // login configuration it is not started at all.
    if (options.signin_config) hooks.threads.notice(*options.signin_config, f.notice_slot);

    auto runtime = auth::Runtime::start();
    if (!runtime) return std::unexpected(kCannotStartWorker);
    auto [job_sender, job_receiver] = channel::unbounded<auth::AuthJob>();
    auto [reply_sender, reply_receiver] = channel::unbounded<auth::AuthReply>();
    // The configuration is copied here and moved into the front only further down; the other order
    // would give the worker a moved-from value.
    hooks.threads.sign_in_worker(auth::WorkerStart{std::move(*runtime), std::move(job_receiver),
                                                   std::move(reply_sender), options.signin_config});
    f.job_sender = std::move(job_sender);
    f.reply_receiver = std::move(reply_receiver);

    f.loading_trace = env::is_one("QUILLMOOR_TRACE_LOADING");
    f.platform_kind = options.platform_kind;
    f.native_apple = options.platform_kind != 1;
    f.tv_like = options.platform_kind == 2;
    // The default opener opens nothing and says so by returning false.
    f.browser_opener = [](std::string_view) { return false; };
    f.signin_config = std::move(options.signin_config);
    f.settings_path = std::move(options.settings_path);
    f.local_tile = std::move(options.local_tile);
    // Moved last, because the thread hooks are still called above.
    f.hooks = std::move(hooks);
    return f;
}

// Status key, progress and outcome are left alone, so a caller may set them before or after this
// call.
void Front::show(FrontScreen to) {
    screen = to;
    over_the_world = false;
    local_scene_trace_pending = false;
    per_screen_flag = false;
    manual_scroll = false;
    focus_index = 0;
    scroll_offset = 0;
}

void Front::show_status(std::string_view key) {
    world_phase = false;
    status_detail.clear();
    if (key == "main_menu") {
        show(FrontScreen::Title);
        return;
    }
    // A lost world session is first met with a new device sign-in. If one is running or could be
    // started, the loading screen shows progress 0 and no outcome; otherwise the key itself is
    // shown as the final outcome at progress 1.
    if (key == "world_session_ended" && resume_with_device_token(true)) {
        status_key = "loading_packs_check";
        progress = 0;
        outcome = false;
    } else {
        status_key = key;
        progress = 1;
        outcome = true;
    }
    show(FrontScreen::Loading);
}

void Front::open_sign_in() {
    browser_hand_off.reset();
    add_method = false;
    phone_required_deadline.reset();

    send_cancel();
    // The cancel goes to the worker, while this clears only the flags on this side.
    forget_job();
    pending_platform_request.kind = kNoPlatformRequest;
    pin_prompt.reset();
    platform_requests.clear();

    pending_flow.reset();
    passkey_offer = false;
    not_allowed_code.reset();

    // The device token is not cleared here; sign_out drops it itself before it calls this.
    signed_in = false;
    session.reset();
    account_number.reset();
    account_copy = settings::AccountCopy{};
    settings_receiver.reset();
    attempts_left.reset();

    entry_fields = {};
    method_tab = 1;
    device_sign_in_ended = false;
    step = SignInStep::Entry;
    sign_in_message = strings::text("sign_in_intro");
    show(FrontScreen::SignIn);
    // Has to come after the resets above: a request still pending would block this one, and it
    // copies the field's text and picks its label from add_method.
    if (platform_kind == 2) request_text_entry(kEmailField);
}

void Front::fail(SignInStep at, std::string_view key) {
    browser_hand_off.reset();
    pending_flow.reset();
    pending_platform_request.kind = kNoPlatformRequest;
    pin_prompt.reset();
    forget_job();

    step = at;
    sign_in_message = strings::text(key);
    // Focus returns to the start, but show is not called, so the current screen and its scroll
    // position stay.
    focus_index = 0;
    // A live passkey offer or a running phone-number wait keeps the connection for the next job.
    const bool phone_wait = phone_required_deadline && now() < *phone_required_deadline;
    if (!passkey_offer && !phone_wait) send_cancel();

    // An outdated client leads on to the update check. The overlay test keeps a second check from
    // overwriting the screen saved by the first.
    if (key == "game_outdated" && signin_config && settings_path && !overlay_screen) begin_update_check();
}

void Front::show_update_check() {
    // The screen and the status must be saved before show and the lines after it replace them.
    overlay_screen = screen;
    saved_status = SavedStatus{queue_position, status_key, progress, outcome};
    show(FrontScreen::Loading);
    status_key = "update_checking";
    outcome = false;
    queue_position.reset();
    progress = 0;
}

void Front::begin_update_check() {
    show_update_check();
    update_check_flag = true;
    update_check_request = true;
}

void Front::start_update_check() {
    if (!signin_config || !settings_path || overlay_screen) return;
    begin_update_check();
}

void Front::sign_in_with_device_token(std::string token) {
    // One job at a time: a sign-in that is not possible now is dropped without a message. Callers
    // learn the result from device_sign_in_in_flight.
    if (!signin_config || signed_in || job_in_flight || !device_token::is_token(token)) return;
    device_sign_in_in_flight = true;
    device_retry.reset();
    // The token was taken by value, so a caller may pass the stored one itself; it is copied here
    // because the request below moves it away.
    device_token = token;
    send_job(sign_in_value::LoginRequest{sign_in_value::LoginRequest::Device{std::move(token)}}, 1);
}

bool Front::resume_with_device_token(bool enter_after) {
    if (!device_token) return false;
    // The wish to enter is only ever added here: a later call with false does not undo an earlier
    // true.
    enter_after_sign_in = enter_after_sign_in || enter_after;
    if (device_sign_in_in_flight) return true;
    // sign_in_with_device_token refuses while signed_in is set, so the flag has to go first.
    signed_in = false;
    session.reset();
    sign_in_with_device_token(*device_token);
    return device_sign_in_in_flight;
}

void Front::take_identity(sign_in_value::SignInIdentity identity) {
    phone_required_deadline.reset();
    account_name = std::move(identity.display_name);
    for (EntryField& field : entry_fields) field = EntryField{};
    const auto& expiry = identity.passkey_offer_expires_at;
    // The offer must end strictly later than now: one that expires at second 1000 is already gone
    // at second 1000.
    passkey_offer = expiry && *expiry > unix_now();
    passkey_offer_expiry = expiry.value_or(0);
}

void Front::request_text_entry(std::uint8_t field) {
    // One request at a time. The range check also protects the index into entry_fields below.
    if (pending_platform_request.kind != kNoPlatformRequest || field > kCodeField) return;
    // Jobs and platform requests draw from the same counter, so no number is given to both.
    const std::uint64_t n = ++job_counter;
    std::string_view key = "code";
    if (field == kPhoneField) key = "phone";
    if (field == kEmailField) key = add_method ? "email" : "phone_or_email";
    pending_platform_request = PendingPlatformRequest{n, field};
    platform_requests.push_back(TextEntryRequest{strings::text(key), entry_fields[field].text, n, field});
}

void Front::start_entry() {
    // All three are needed: the login configuration, the world's, and a session whose token goes
    // with the check.
    if (!signin_config || !world_config || !session) return;
    entry_receiver = hooks.threads.packs.entry_check(
        EntryStart{*signin_config, world_config->world, session->token, packs_folder, packs_flag});
    show(FrontScreen::Loading);
    status_key = "loading_packs_check";
    outcome = false;
    progress = 0;
}

void Front::toggle_stay_signed_in() {
    keep_signed_in = !keep_signed_in;
    // The token stays in memory when the choice is switched off, so switching it on again can
    // store it once more. With no token to store, a deletion is queued instead.
    if (keep_signed_in && device_token) {
        device_token_changes.push_back(DeviceTokenChange{DeviceTokenChange::Store{*device_token}});
    } else {
        device_token_changes.push_back(DeviceTokenChange{DeviceTokenChange::Delete{}});
    }
}

void Front::sign_out() {
    // Session and token are taken out first, because open_sign_in clears the session and the
    // logout below still needs both.
    std::optional<Session> ended = std::exchange(session, std::nullopt);
    std::optional<std::string> forgotten = std::exchange(device_token, std::nullopt);
    enter_after_sign_in = false;
    device_retry.reset();
    account_name.reset();
    device_token_changes.push_back(DeviceTokenChange{DeviceTokenChange::Delete{}});
    open_sign_in();
    // Set after open_sign_in, which puts the introduction text in its place.
    sign_in_message = strings::text("signed_out");
    if (!ended) return;
    // The server forgets the session and the token; no answer is awaited.
    const std::uint64_t n = ++job_counter;
    // Sent without send_job, so no job counts as in flight and the user can start a new sign-in at
    // once.
    job_sender.send(auth::AuthJob{auth::AuthJob::Exchange{
        sign_in_value::LoginRequest{sign_in_value::LoginRequest::Logout{std::move(ended->token), std::move(forgotten)}},
        n, 1}});
    send_cancel();
}

void Front::send_job(sign_in_value::LoginRequest request, std::uint8_t fresh) {
    const std::uint64_t n = ++job_counter;
    job_in_flight = true;
    // Kept as the number of the latest job, the same one that travels with the request.
    job_number = n;
    // A worker that has ended takes nothing; the flag then waits for a reset.
    job_sender.send(auth::AuthJob{auth::AuthJob::Exchange{std::move(request), n, fresh}});
}

void Front::send_cancel() { job_sender.send(auth::AuthJob{auth::AuthJob::Cancel{}}); }

// Tells the worker nothing; a caller that also wants the job stopped sends the cancel itself.
void Front::forget_job() {
    job_in_flight = false;
    device_sign_in_in_flight = false;
    recheck_in_flight = false;
}

void Front::trace(std::string_view line) const {
    // The hook may be unset, and calling an empty std::function throws.
    if (hooks.write_line) hooks.write_line(line);
}

// Waits for a frame to be presented before moving on, so the loading screen is seen before the
// read starts and again before the local scene replaces it. Each call takes at most one of these
// steps, and a finished load goes before a requested read.
void Front::after_present() {
    if (screen == FrontScreen::LocalScene && local_scene_trace_pending) {
        trace("quillmoor_loading event=surface_submission_acknowledged screen=LocalScene");
        local_scene_trace_pending = false;
        return;
    }
    if (screen != FrontScreen::Loading) return;
    if (local_scene_pending) {
        if (loading_trace) trace("quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=1.000");
        local_scene_pending = false;
        show(FrontScreen::LocalScene);
        // Set after show, which clears this flag; the trace line then follows the scene's own
        // first frame.
        local_scene_trace_pending = loading_trace;
    } else if (local_read_requested) {
        if (loading_trace) trace("quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=0.000");
        local_read_requested = false;
        // With no local tile there is nothing to read, so the loading screen ends in an outcome
        // and no reader is started.
        if (!local_tile) {
            outcome = true;
            status_key = "no_content";
        } else {
            local_pack_receiver = hooks.threads.packs.local_pack_reader(*local_tile);
        }
    }
}

}  // namespace qm::front
