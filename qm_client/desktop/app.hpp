#pragma once

// qm_client/desktop holds the desktop program: its modes and options, start-up and configuration,
// the window and its event loop over SDL2, front frames, capture and measurement, the world
// lifecycle and the update hand-off.
//
// The desktop application state that the window event loop drives: front frames paced by
// its own clock, window events turned into front controls, the cursor, the trace lines, the
// measurement watchdog and exits, and the window made on the first resume.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qm_client/desktop/options.hpp"
#include "qm_client/desktop/world_steps.hpp"
#include "qm_client/front/front.hpp"
#include "qm_client/front/passkey/authenticator.hpp"
#include "qm_client/update/handoff.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/window/cursor.hpp"
#include "qm_client/window/event_loop.hpp"
#include "qm_formats/overview.hpp"
#include "qm_render/front/front_renderer.hpp"

namespace qm::desktop {

inline constexpr std::chrono::nanoseconds kFramePeriod{16'666'666};
inline constexpr std::chrono::milliseconds kHiddenWake{250};
inline constexpr std::chrono::milliseconds kStickRepeat{181};
inline constexpr float kStickThreshold = 0.65f;

inline constexpr std::string_view kNoWorldRenderer = "this renderer cannot draw a world";

// The game window as the handlers use it.
class SystemTheme;

class DesktopWindow : public CursorWindow {
public:
    virtual std::array<std::uint32_t, 2> inner_size() const = 0;
    virtual double scale_factor() const = 0;
    virtual bool visible() const = 0;
    virtual bool minimized() const = 0;
    virtual bool fullscreen() const = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    // The size the windowing layer reports at once, if it does.
    virtual std::optional<std::array<std::uint32_t, 2>> request_inner_size(std::uint32_t w, std::uint32_t h) = 0;
    virtual std::string id_text() const = 0;
    virtual std::string position_text() const = 0;
    // A window without a title bar keeps no title.
    virtual void set_title(const std::string& title) { (void)title; }
    // Whether the desktop's theme is dark now; none when the window cannot tell.
    virtual std::optional<bool> dark_theme() const { return std::nullopt; }
    // The watch on the desktop's settings, for its motion setting; none without one.
    virtual const SystemTheme* system_theme() const { return nullptr; }
};

// What draws and presents front frames in the window.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    // False when the surface gave no image to draw.
    virtual std::expected<bool, std::string> present(const front::FrontFrame& frame) = 0;
    virtual std::expected<front::FrontCapture, std::string> capture(const front::FrontFrame& frame) = 0;
    virtual void resize(std::uint32_t width, std::uint32_t height) = 0;
    virtual front::FrontRendererStatus status() const = 0;
    virtual void set_auto_fallback(bool allowed) = 0;
    // Uploads the loading screen's tile and waits for the GPU to take it.
    virtual std::expected<void, std::string> install_local_tile(const gpu::LocalMesh& tile) = 0;
    // Builds the live sky's globe from the packs folder's planet, when it holds one.
    virtual void load_planet(const std::optional<std::filesystem::path>& packs) = 0;
    // What a world's planet read builds the interface's globe with; none leaves it unread.
    virtual packs::GlobeBuilder globe_builder() { return {}; }
    // The interface renderer lent to the walk for the HUD over the world and the minimap's
    // picture; none without one.
    virtual front::FrontRenderer* interface_renderer() { return nullptr; }

    // The world's side. A presenter without a window surface hosts no world: it makes no
    // world renderer and lends nothing.
    virtual std::expected<walk::WorldRendererBox, std::string> create_world_renderer(bool desktop_tier) {
        (void)desktop_tier;
        return std::unexpected(std::string(kNoWorldRenderer));
    }
    virtual bool lend_surface_to_world(world::WorldRenderer& world) {
        (void)world;
        return false;
    }
    virtual std::optional<std::array<std::uint32_t, 2>> take_back_surface(world::WorldRenderer& world) {
        (void)world;
        return std::nullopt;
    }
};

enum class GamepadButton : std::uint8_t { south, east, dpad_up, dpad_right, dpad_down, dpad_left, other };
enum class GamepadAxis : std::uint8_t { left_x, left_y, other };
struct GamepadEvent {
    std::optional<GamepadButton> pressed;
    // An axis moved to a value in -1..1, positive up for the left stick's Y.
    std::optional<std::pair<GamepadAxis, float>> axis;
};

class GamepadSource {
public:
    virtual ~GamepadSource() = default;
    virtual std::optional<GamepadEvent> next() = 0;
};

// The passkey ceremony in flight: setting `cancel` ends the worker's wait, and the key's own
// cancel ends a call that the key holds open.
struct PasskeyWorker {
    std::uint64_t request = 0;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::array<std::uint8_t, 16> cancellation_id{};
    std::shared_ptr<passkey::Authenticator> authenticator;  // set by the starter
    bool stopped = false;

    // The front no longer waits: the worker answers Cancelled. Once is enough.
    void stop();
};
// Starts the worker for a request; it later sends its reply on `replies` and its questions
// for the player on `prompts`. Without a window it answers Unavailable.
using PasskeyStarter =
    std::function<void(front::PasskeyRequest request, PasskeyWorker& worker, bool window_available,
                       channel::Sender<front::PasskeyReply> replies, channel::Sender<front::PasskeyPrompt> prompts)>;

// What creating the window and its renderer gives on the first resume.
struct MadeWindow {
    std::shared_ptr<DesktopWindow> window;
    std::unique_ptr<FramePresenter> renderer;
};
using WindowMaker = std::function<std::expected<std::shared_ptr<DesktopWindow>, std::string>(
    std::uint32_t width, std::uint32_t height, bool windowed)>;
using RendererMaker = std::function<std::expected<std::unique_ptr<FramePresenter>, std::string>(
    DesktopWindow& window, std::uint32_t width, std::uint32_t height)>;

struct DesktopApp {
    DesktopOptions options;
    front::Front front;
    Clock clock;
    std::FILE* out = stdout;
    std::FILE* err = stderr;

    std::shared_ptr<DesktopWindow> window;
    std::unique_ptr<FramePresenter> renderer;
    WindowMaker make_window;
    RendererMaker make_renderer;
    std::unique_ptr<GamepadSource> gamepads;
    PasskeyStarter start_passkey;
    std::optional<std::filesystem::path> window_preference;

    std::array<std::uint32_t, 2> stored_size{1280, 720};
    std::optional<std::string> fatal_error;

    // Front frame clock and visibility.
    Instant next_frame_due{};
    bool redraw_pending = false;
    bool occluded = false;
    bool zero_sized = false;
    bool suspended = false;

    // Measurement.
    Instant measurement_start{};
    Instant last_completed_frame{};
    std::optional<std::chrono::seconds> wall_clock_limit;
    std::vector<double> gpu, backdrop_gpu, client_cpu, menu_cpu;
    std::uint64_t last_gpu_sample = 0;
    std::uint64_t presented_frames = 0;
    bool capture_done = false;

    // Trace.
    bool trace = false;
    Instant last_heartbeat{};
    std::uint64_t keyboard_events = 0, ime_commits = 0, pointer_presses = 0, redraw_events = 0, draw_attempts = 0;

    // Input.
    Modifiers modifiers;
    std::optional<std::array<double, 2>> cursor_position;
    bool cursor_inside = false;
    bool front_pointer_inside = false;
    bool front_pointer_pressed = false;
    bool ime_composing = false;
    CursorState front_cursor;

    // Window mode.
    bool applied_windowed = false;
    bool restore_size_pending = false;

    // Front frame.
    Instant last_front_frame{};
    // The system's motion setting when last read, so that a live world follows its changes
    // while a choice of the front stands until the system's next change.
    std::optional<bool> system_motion;
    // The last front frame presented: a world's entry starts from it.
    std::optional<front::FrontFrame> last_front_picture;
    Instant last_stick_step{};
    channel::Sender<front::PasskeyReply> passkey_reply_sender;
    channel::Receiver<front::PasskeyReply> passkey_reply_receiver;
    channel::Sender<front::PasskeyPrompt> passkey_prompt_sender;
    channel::Receiver<front::PasskeyPrompt> passkey_prompt_receiver;
    std::optional<PasskeyWorker> passkey_worker;
    std::optional<std::uint64_t> pending_passkey;

    // Self-update.
    UpdateServices update_services;
    std::optional<channel::Receiver<UpdateProgress>> update_receiver;
    bool front_update_check = false;  // the running check is the front's, not the start-up's
    std::set<std::uint32_t> failed_releases;  // releases whose check or download failed in this run
    std::optional<UpdateStaged> handed_off_update;
    std::optional<std::string> pending_device_token;  // held back while the start-up check runs
    bool readiness_done = false;

    // The world session, absent while no world exists (desktop/world_lifecycle.cpp).
    std::optional<walk::Walk> walk;
    // The entry notice slot's change count the world last copied; none for a new world.
    std::optional<std::uint64_t> world_notice_seen;
    WorldSteps steps = system_world_steps();

    // Every notification of the loop.
    void on_event(ActiveLoop& loop, const LoopEvent& event);
    void window_event(ActiveLoop& loop, const WindowEvent& event);
    void front_window_event(ActiveLoop& loop, const WindowEvent& event);
    void resumed(ActiveLoop& loop);
    void about_to_wait(ActiveLoop& loop);
    void heartbeat(ActiveLoop& loop);
    void front_redraw(ActiveLoop& loop);
    std::expected<bool, std::string> front_frame();

    // The update steps of a front frame: the update thread's messages, the front's own
    // request for a check, and the relaunched game's readiness after its first frame.
    void drain_updates();
    void take_update_request();
    void readiness_after_first_frame();
    // Starts the check that the program runs at start, when it has an update thread.
    void start_startup_check();

    // A live world's input (app_world_input.cpp): its window events, past the handlers the
    // front shares, and the raw device events that turn its camera.
    walk::WorldInputConsumers world_consumers;
    void world_input_event(ActiveLoop& loop, walk::Walk& walk, const WindowEvent& event);
    void device_event(walk::Walk& walk, const DeviceEvent& event);
    // The world lifecycle: after each front-side event and in each about-to-wait without a
    // live world, the token queue is carried out and a requested world started and loaded.
    void poll_world(ActiveLoop& loop);
    // A started walk for the request (not live, not kept), or why it could not start.
    std::expected<walk::Walk, Error> start_world(WorldStartRequest request, bool desktop_tier);
    LoadingStep world_loading_frame();
    // One world frame on a redraw while the world is live.
    WorldFrameResult world_frame();
    // True when the reconnecting world has ended with a status on the front.
    bool world_stop_status();
    // Writes the error's line and shows its status on the front.
    void world_failed(const WorldError& error);
    // The front's clocks, flags and cursor after the surface came back from the world.
    void back_to_front(ActiveLoop& loop);
    // Drops the ended walk; the account copy it kept goes back to the front, which hands it
    // to the next world.
    void drop_walk();

    bool hidden() const;
    // The system's motion setting now, noted as the last one read.
    bool read_system_motion();
    // The front's motion flag after a change of the system's setting since the last read.
    bool follow_system_motion();
    void print_measurement_summary();
    std::string heartbeat_line() const;

private:
    void trace_line(const std::string& line);
    void send(const front::ControlEvent& event) { front.on_key(event); }
    void poll_gamepads(Instant now);
    void service_platform_requests();
    void take_local_tile();
    // The start-up check ends; `notice` replaces the front's notice text.
    void finish_startup_check(std::optional<std::string> notice = std::nullopt);
    void front_check_failed(std::string_view key);
    void hand_over(UpdateStaged staged);
    walk::FrameIo world_frame_io();
    void give_front_settings(walk::Walk& walk) const;
    // The settings page's "interface" write, waiting on the front, becomes the walk's.
    void hand_interface_to_walk(walk::Walk& walk);
    void surface_came_back(std::array<std::uint32_t, 2> size);
};

// The control a key press makes on the front, if any.
std::optional<front::ControlEvent> key_control(const window_event::Key& key, Modifiers modifiers, bool composing,
                                               float window_height);
// The scroll amount of one wheel event (positive down).
float wheel_amount(const window_event::Wheel& wheel);
// The gamepad control of one event, given the time since the stick's last control; sets
// `stick_step` when a stick movement counts.
std::optional<settings::Control> gamepad_control(const GamepadEvent& event, std::chrono::nanoseconds since_stick,
                                                 bool& stick_step);

}  // namespace qm::desktop
