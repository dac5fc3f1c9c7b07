#pragma once

// qm_client/front holds the screens outside the world: the front record, its update and actions,
// the layout passes, input and text entry, the sign-in worker, passkeys, the browser sign-in
// hand-off and the entry notice.
//
// The front: the whole state of the screens outside the world (title, sign-in, the status
// screen of loading and world entry, settings, the local scene), the sign-in flow with its
// worker, and the small flags the layout and the input handling read. The desktop shell owns
// one, builds it once before the window opens and drives it on the main thread: `update`
// and the frame each front frame, `after_present` after each presented one.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/front/auth/job.hpp"
#include "qm_client/front/auth/runtime.hpp"
#include "qm_client/front/clock.hpp"
#include "qm_client/front/input.hpp"
#include "qm_client/front/notice/slot.hpp"
#include "qm_client/front/pack_threads.hpp"
#include "qm_client/front/pin_prompt.hpp"
#include "qm_client/front/records.hpp"
#include "qm_client/front/vocabulary.hpp"
#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/settings/account_copy.hpp"
#include "qm_core/channel.hpp"
#include "qm_core/result.hpp"
#include "qm_net/client_config.hpp"
#include "qm_proto/settings/bindings.hpp"
#include "qm_proto/settings/settings.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {

inline constexpr std::string_view kCannotStartWorker = "cannot start sign-in worker";

// Opens an address in the system browser; false when no browser opened.
using BrowserOpener = std::function<bool(std::string_view address)>;

// The threads the front starts. Each entry starts its thread detached; a thread that cannot
// be started stops the program.
struct FrontThreads {
    std::function<void(auth::WorkerStart)> sign_in_worker;
    std::function<void(net::ClientConfig, std::weak_ptr<notice::NoticeSlot>)> notice;
    // Account number, configuration, session token, read the account first.
    std::function<channel::Receiver<settings::AccountCopy>(std::uint64_t, net::ClientConfig, std::string, bool)>
        settings_worker;
    PackThreads packs;
    // Starts the hand-off listener for a browser flow's state, to end after the lifetime.
    std::function<std::expected<BrowserSignIn, std::string>(std::string state, std::chrono::seconds lifetime)>
        browser_sign_in;
    // Opens the flow's address, completed with the listener's port, through the opener and
    // gives the listener back; none when the address or the opener refused, after stopping
    // the listener.
    std::function<std::optional<BrowserSignIn>(const std::string& url, const BrowserOpener&, BrowserSignIn)>
        open_sign_in_page;
};

// What the front takes from outside: its clocks, its threads and where its standard-error
// lines go (each whole line without its line break).
struct FrontHooks {
    Clocks clocks;
    FrontThreads threads;
    std::function<void(std::string_view line)> write_line;

    // The program's: the system clocks, real threads (the hand-off listener on loopback
    // included), standard error.
    static FrontHooks system();
};

// What the front is built from (the desktop options).
struct FrontOptions {
    std::optional<net::ClientConfig> signin_config;
    std::optional<LocalTileSource> local_tile;
    std::optional<std::filesystem::path> settings_path;
    std::uint8_t platform_kind = 1;  // 1 the desktop; 2 a TV platform
};

inline constexpr std::uint8_t kNoPlatformRequest = 254;
inline constexpr std::uint8_t kPasskeySheetRequest = 255;

struct Front {
    // Screen and status.
    FrontScreen screen = FrontScreen::Title;
    FrontScreen return_screen = FrontScreen::Title;  // where Back from Settings goes
    std::optional<FrontScreen> overlay_screen;       // saved while the update check shows
    std::string status_key = "loading_read";
    std::string status_detail;
    float progress = 0;
    bool outcome = false;  // the status key names an outcome, not a step in progress
    std::optional<std::uint32_t> queue_position;
    std::optional<SavedStatus> saved_status;
    bool update_check_request = false;  // taken by the shell
    bool update_check_flag = false;     // raised from inside the front
    // Shown on the card screens after the entry notice: set when the start-up update check
    // ends (the game must move before it can update), replaced by the next one.
    std::optional<std::string> notice_text;
    bool world_phase = false;
    bool over_the_world = false;
    bool local_read_requested = false;
    bool local_scene_pending = false;
    bool local_scene_ready = false;
    std::optional<LoadingProgress::Done> local_scene_result;  // taken by the shell
    bool local_scene_trace_pending = false;
    bool loading_trace = false;

    // Clock, window and input.
    double clock = 0;
    std::array<float, 2> window_size{1280, 720};
    std::array<float, 2> pointer{0.5f, 0.5f};
    bool hover = false;
    std::uint64_t hover_region = 0;
    std::uint64_t focus_index = 0;
    float scroll_offset = 0;
    bool manual_scroll = false;
    bool per_screen_flag = false;
    bool pointer_mode = false;
    bool gamepad_mode = false;
    bool caps = false;
    std::optional<std::uint8_t> focused_text_field;
    std::uint8_t method_tab = 1;
    bool reduce_motion = false;
    bool automatic_night = true;
    bool single_pass = false;
    std::uint32_t slow_frames = 0;
    bool hud_backed = false;
    // Metrics to lay the settings page out with; nothing sets them yet.
    std::optional<hud_layout::HudMetrics> hud_metrics;
    bool quit_request = false;
    std::uint8_t windowed_preference = 2;  // 0 off, 1 on, 2 not offered
    std::uint8_t platform_kind = 1;
    bool tv_like = false;
    bool native_apple = false;
    bool apple_web = false;
    settings::Settings settings;
    settings::BindingList front_bindings;

    // Sign-in.
    struct Session {
        std::string token;
        std::uint64_t expires = 0;  // Unix seconds
    };
    struct RefusalWait {
        Instant at;
        std::uint64_t seconds = 0;
    };
    struct PendingPlatformRequest {
        std::uint64_t number = 0;
        std::uint8_t kind = kNoPlatformRequest;  // 0 to 2 a text field, 255 the passkey sheet
    };
    SignInStep step = SignInStep::Entry;
    std::string sign_in_message;
    std::array<EntryField, 3> entry_fields;
    std::optional<MethodName> current_method;
    std::optional<PendingFlow> pending_flow;
    std::optional<std::string> not_allowed_code;
    bool passkey_offer = false;
    std::uint64_t passkey_offer_expiry = 0;  // Unix seconds
    bool add_method = false;
    bool signed_in = false;
    std::optional<Session> session;
    std::optional<std::uint64_t> account_number;
    std::optional<std::string> account_name;
    std::optional<std::uint32_t> attempts_left;
    std::optional<RefusalWait> refusal_wait;
    std::optional<Instant> not_allowed_recheck;
    std::optional<Instant> phone_required_deadline;
    bool keep_signed_in = true;
    bool device_sign_in_ended = false;
    std::optional<std::string> device_token;
    bool device_sign_in_in_flight = false;
    std::optional<Instant> device_retry;
    std::uint32_t device_retry_attempts = 0;
    bool enter_after_sign_in = false;
    bool recheck_in_flight = false;
    PendingPlatformRequest pending_platform_request;
    std::deque<PlatformRequest> platform_requests;       // taken by the shell
    // The passkey worker's open PIN question; dropping it answers the worker "cancelled".
    std::optional<PinPrompt> pin_prompt;
    std::deque<DeviceTokenChange> device_token_changes;  // taken by the shell
    std::optional<BrowserHandOff> browser_hand_off;
    BrowserOpener browser_opener;
    // An address recorded for the platform to open (the test-release app's link); nothing on
    // the desktop opens it.
    std::optional<std::string> address_to_open;

    // Workers and configuration.
    channel::Sender<auth::AuthJob> job_sender;
    channel::Receiver<auth::AuthReply> reply_receiver;
    bool job_in_flight = false;
    std::uint64_t job_number = 0;
    std::uint64_t job_counter = 0;
    std::shared_ptr<notice::NoticeSlot> notice_slot;
    std::optional<channel::Receiver<settings::AccountCopy>> settings_receiver;
    settings::AccountCopy account_copy;
    // Set by the shell while a walk runs: the walk keeps the account's copy then, so the
    // settings page's "interface" write waits here for it, instead of going to the file and a
    // settings worker whose copy the walk's next save would overwrite.
    bool walk_takes_interface = false;
    std::optional<std::vector<std::uint8_t>> interface_for_walk;
    std::optional<channel::Receiver<LoadingProgress>> local_pack_receiver;
    std::optional<channel::Receiver<EntryProgress>> entry_receiver;
    std::optional<WorldEntryRequest> world_entry_request;  // taken by the shell
    std::optional<net::ClientConfig> signin_config;
    std::optional<net::ClientConfig> world_config;
    std::filesystem::path packs_folder;
    std::uint8_t packs_flag = 0;  // 1: the packs folder was named on the command line
    std::optional<std::filesystem::path> settings_path;
    std::optional<LocalTileSource> local_tile;

    FrontHooks hooks;

    // Builds the front and starts its threads: the sign-in worker always, the notice thread
    // with a sign-in configuration. Fails only with kCannotStartWorker.
    static Result<Front> create(FrontOptions options, FrontHooks hooks = FrontHooks::system());

    // The per-frame tick: the clock, the workers' answers and the front's timers.
    void update(float dt);
    // After a presented front frame: the local scene's steps and their trace lines.
    void after_present();

    // Shows a screen, resetting the screen's own state (focus, scroll and the per-screen
    // flags).
    void show(FrontScreen to);
    void show_status(std::string_view key);
    // A full reset to a fresh, signed-out sign-in screen; the device token is kept.
    void open_sign_in();
    // Ends the flow at a step with a message.
    void fail(SignInStep at, std::string_view key);
    void sign_in_with_device_token(std::string token);
    // Whether a device sign-in is in flight afterwards.
    bool resume_with_device_token(bool enter_after);
    void take_identity(sign_in_value::SignInIdentity identity);
    void request_text_entry(std::uint8_t field);
    void start_entry();
    // The update check, asked for from inside the front.
    void start_update_check();
    // The status screen "update_checking" over the current screen, as the shell shows it
    // when it starts the check itself at program start.
    void show_update_check();

    // The keep-signed-in choice flipped: the stored token is written again or removed.
    void toggle_stay_signed_in();
    // Forgets the session and the device token, here and on the server, and opens the
    // sign-in screen.
    void sign_out();

    // Carries out one element of a screen. Settings, Back and ReturnTitle act at any time;
    // every other element waits while a job is in flight or the passkey sheet is open.
    void activate(const FrontAction& action);
    // Starts a sign-in flow of the method, or adds the method while the add-method flag is set.
    void start_method(MethodName name);
    // Finishes the pending flow with the proof; without one the flow has expired.
    void finish_flow(sign_in_value::SignInProof proof);
    // The passkey worker's answer to the sheet request `number`; any other is dropped.
    void on_passkey_reply(std::uint64_t number, PasskeyReply reply);
    // The passkey worker's question while the sheet is open: a PIN to type, or a touch of the
    // key. One for another request is dropped, which cancels that worker's ceremony.
    void on_passkey_prompt(PasskeyPrompt prompt);
    // Typing into the PIN field while it is open.
    void type_pin(std::string_view text);
    void erase_pin();
    // What the PIN field shows: a bullet a character.
    std::string pin_display() const;
    // Opens the sign-in screen to add the method to the signed-in account.
    void start_add_method(MethodName name);
    // Leaves the add-method flow: its job, requests and pending flow are dropped.
    void end_add_method();
    void back();
    // The number was refused for a text code: start again from an empty phone field.
    void phone_required();
    // Whole seconds of the last refusal's wait not yet gone.
    std::uint64_t refusal_wait_left() const;
    // A code flow is held back by a refusal wait.
    bool code_retry_pending() const;
    // After every change of the settings.
    void save_settings();
    // A newer account copy (a settings worker's, or the one a walk kept): the front's from
    // now on, and its "interface" settings the front's when they read.
    void take_account_copy(settings::AccountCopy copy);

    // The frame of the screen as it stands, laid out afresh.
    FrontFrame frame() const;

    // One control event from the shell: its binding, then the input it makes.
    void on_key(const ControlEvent& event);
    void run_binding(std::uint32_t action, const ControlEvent& event);
    void handle_input(const FrontInput& input);
    // Moves the focus by `step` elements, wrapping both ways.
    void move_focus(std::int64_t step);
    // Scrolls within the page's range, by hand.
    void scroll_by(float amount);
    // The shell's answer to the text entry request `number`; no text when none was typed.
    void set_text_field(std::uint64_t number, std::optional<std::string> text);
    // The on-screen keyboard's keys, on the focused text field.
    void keyboard_action(const FrontAction& action);

    // Sends an exchange under a new number and waits for its answer.
    void send_job(sign_in_value::LoginRequest request, std::uint8_t fresh = 0);
    void send_cancel();
    // No answer is awaited any more: the job in flight, and what it was, are forgotten.
    void forget_job();

    Instant now() const { return hooks.clocks.monotonic(); }
    std::uint64_t unix_now() const { return hooks.clocks.unix_seconds(); }

private:
    void begin_update_check();
    void trace(std::string_view line) const;
    void apply_device_answer(std::optional<auth::LoginResponse> response);
    void apply_flow_answer(std::optional<auth::LoginResponse> response);
    void apply_refusal(const sign_in_value::LoginResponse::Rejected& rejected, bool recheck);
    void apply_started(sign_in_value::LoginResponse::Started started);
    void start_settings_worker();
    void submit_pin();
    void focus_first_start();
    void wait_for_browser();
    void apply_entry_messages();
    void apply_local_pack_messages();
};

}  // namespace qm::front
