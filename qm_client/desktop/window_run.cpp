/*
 * Runs the windowed game from SDL's start to SDL_Quit. run_window fills a DesktopApp with a clock,
 * channels, update services and the functions that make its window and renderer, then gives
 * control to run_loop, which passes each event to app.on_event. make_window_renderer builds the
 * GPU instance, the window's surface and the front renderer, and wraps them in a
 * RendererPresenter, which can also lend that surface to a world renderer and take it back.
 * PolledGamepads turns polled controller events into the front's own. The outcome is read from the
 * app before its world, renderer and window are released, in that order.
 */
#include "qm_client/desktop/window_run.hpp"

#include <SDL2/SDL.h>

#include <deque>

#include "qm_client/desktop/line_format.hpp"

#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/offline.hpp"
#include "qm_client/desktop/passkey_start.hpp"
#include "qm_client/desktop/sdl_events.hpp"
#include "qm_client/desktop/sdl_window.hpp"
#include "qm_client/platform/gamepads.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/update/check.hpp"
#include "qm_client/update/watcher.hpp"
#include "qm_core/env.hpp"
#include "qm_core/user_paths.hpp"
#include "qm_formats/overview.hpp"
#include "qm_render/gpu/surface.hpp"
#include "qm_render/world/pipeline_store.hpp"
#include "qm_render/world/prebuilt_spirv.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::desktop {

namespace {

// Puts one FrontRenderer behind the FramePresenter interface. A world renderer made here uses this
// renderer's device, so it must be gone before this object is.
class RendererPresenter final : public FramePresenter {
public:
    RendererPresenter(gpu::Instance instance, front::FrontRenderer renderer)
        : instance_(std::move(instance)), renderer_(std::move(renderer)) {}
    std::expected<bool, std::string> present(const front::FrontFrame& frame) override {
        return renderer_.present_frame(frame);
    }
    // The frame goes in by reference in a one-item list, so it is not copied and must live until
    // the call returns.
    std::expected<front::FrontCapture, std::string> capture(const front::FrontFrame& frame) override {
        return renderer_.capture_rgba({std::cref(frame)});
    }
    void resize(std::uint32_t width, std::uint32_t height) override { renderer_.resize(width, height); }
    front::FrontRendererStatus status() const override { return renderer_.status(); }
    void set_auto_fallback(bool allowed) override { renderer_.set_auto_fallback(allowed); }
    std::expected<void, std::string> install_local_tile(const gpu::LocalMesh& tile) override {
        return renderer_.install_local_tile(tile);
    }
    void load_planet(const std::optional<std::filesystem::path>& packs) override {
        packs::load_planet([this](const overview::Planet& planet, const overview::ContinentOverview& continent) {
            return renderer_.create_universe_globe(planet, continent);
        }, packs);
    }

    // The returned function captures this presenter, so it must not be called once the presenter
    // is destroyed.
    packs::GlobeBuilder globe_builder() override {
        return [this](const overview::Planet& planet, const overview::ContinentOverview& continent) {
            return renderer_.create_universe_globe(planet, continent);
        };
    }
    // The pointer is borrowed: it points into this object and the caller must not delete it.
    front::FrontRenderer* interface_renderer() override { return &renderer_; }
    // Device, format and size all come from the front renderer, so the world's pictures suit the
    // surface it may later be lent. A failure goes back as its error text, with no renderer made.
    std::expected<walk::WorldRendererBox, std::string> create_world_renderer(bool desktop_tier) override {
        const gpu::SurfaceConfiguration& config = renderer_.config();
        // The driver's pipeline cache is kept in the user's cache folder when there is one.
        const std::optional<std::filesystem::path> cache = user_paths::cache_folder();
        // Its entry points were compiled when the program was built.
        const std::span<const gpu::PrebuiltEntry> prebuilt = world::prebuilt_world_spirv();
        auto made = cache ? world::create_world_renderer_kept(renderer_.device(), config.format, config.width,
                                                              config.height, desktop_tier, *cache, stderr,
                                                              prebuilt)
                          : world::create_world_renderer(renderer_.device(), config.format, config.width,
                                                         config.height, desktop_tier,
                                                         world::WorldBuild{.prebuilt = prebuilt});
        if (!made) return std::unexpected(std::move(made.error()));
        return walk::WorldRendererBox(new world::WorldRenderer(std::move(*made)));
    }
    // Moves the window's surface out of the front renderer and into the world renderer, together
    // with its configuration. take_back_surface is the way back. False means that the world has
    // received nothing.
    bool lend_surface_to_world(world::WorldRenderer& world) override {
        front::SurfaceSlot slot;
        // The world renderer rebuilds its own targets for the surface's size.
        if (!renderer_.lend_surface_to_world(slot, {world.width(), world.height()}, {})) return false;
        // Both are dereferenced on the next line, so an empty one has to end the call here.
        if (!slot.surface || !slot.config) return false;
        world.receive_surface(world::layer_window_surface(std::move(*slot.surface)), *slot.config);
        return true;
    }
    // Undoes the loan: the world gives up its surface, the layer's own surface is taken out of the
    // wrapper, and the front renderer receives it with the configuration the world had. Nothing is
    // returned when the world holds no surface or the wrapper gives none; otherwise the front
    // renderer's answer is passed on.
    std::optional<std::array<std::uint32_t, 2>> take_back_surface(world::WorldRenderer& world) override {
        auto lent = world.release_surface();
        if (!lent || !lent->surface) return std::nullopt;
        front::SurfaceSlot slot;
        slot.surface = lent->surface->layer_surface();
        if (!slot.surface) return std::nullopt;
        slot.config = lent->config;
        return renderer_.take_back_surface(slot);
    }

private:
    // Members are destroyed in reverse order, so the renderer goes before the instance it was
    // created from. Keep the instance declared first.
    gpu::Instance instance_;
    front::FrontRenderer renderer_;
};

// The front's pads read the polled controller layer: the window's event source empties SDL's
// queue every pass, so no controller event would be left in it to read.
class PolledGamepads final : public GamepadSource {
public:
    explicit PolledGamepads(gamepads::Gamepads pads) : pads_(std::move(pads)) {}

    // Gives out one event a call, oldest first, and polls the pads only when the queue has run
    // dry. A poll that brings nothing translate keeps, such as button releases alone, leaves the
    // queue empty and the caller gets none.
    std::optional<GamepadEvent> next() override {
        if (queue_.empty()) {
            for (const gamepads::GamepadEvent& event : pads_.poll()) translate(event);
        }
        if (queue_.empty()) return std::nullopt;
        GamepadEvent event = queue_.front();
        queue_.pop_front();
        return event;
    }

private:
    // Queues at most one front event for each polled one: either a button or an axis with its
    // value, with the other half left at its default. Kinds of event other than these two add
    // nothing.
    void translate(const gamepads::GamepadEvent& event) {
        namespace b = gamepads::button;
        if (const auto* button = std::get_if<gamepads::event::Button>(&event)) {
            // The front is told of presses only; a release is dropped here.
            if (!button->pressed) return;
            switch (button->button) {
                case b::south: queue_.push_back({GamepadButton::south, {}}); break;
                case b::east: queue_.push_back({GamepadButton::east, {}}); break;
                case b::dpad_up: queue_.push_back({GamepadButton::dpad_up, {}}); break;
                case b::dpad_right: queue_.push_back({GamepadButton::dpad_right, {}}); break;
                case b::dpad_down: queue_.push_back({GamepadButton::dpad_down, {}}); break;
                case b::dpad_left: queue_.push_back({GamepadButton::dpad_left, {}}); break;
                // A button without a case still counts as a press, so the front can notice that
                // the pad was used.
                default: queue_.push_back({GamepadButton::other, {}}); break;
            }
        } else if (const auto* axis = std::get_if<gamepads::event::Axis>(&event)) {
            // A left_x of 1 goes on as 1, while a left_y of 1 goes on as -1. An axis without a
            // case keeps its value but loses its name.
            switch (axis->axis) {
                case gamepads::axis::left_x: queue_.push_back({{}, std::pair{GamepadAxis::left_x, axis->value}}); break;
                // The pad's Y grows downwards.
                case gamepads::axis::left_y: queue_.push_back({{}, std::pair{GamepadAxis::left_y, -axis->value}}); break;
                default: queue_.push_back({{}, std::pair{GamepadAxis::other, axis->value}}); break;
            }
        }
    }

    gamepads::Gamepads pads_;
    std::deque<GamepadEvent> queue_;
};

// Each step needs the one before it: the surface is made from the instance, and the renderer from
// both. The first failure ends the work and its text is returned.
std::expected<std::unique_ptr<FramePresenter>, std::string> make_window_renderer(DesktopWindow& window,
                                                                                 std::uint32_t width,
                                                                                 std::uint32_t height) {
    auto instance = gpu::Instance::create(front::instance_descriptor());
    if (!instance) return std::unexpected(instance.error());
    // The cast is not checked, so the window must really be an SdlWindow. run_window sets this
    // function beside make_sdl_window, and the two have to be changed together.
    auto surface = gpu::Surface::create(*instance, static_cast<SdlWindow&>(window).handle());
    if (!surface) return std::unexpected("game window surface: " + surface.error());
    auto renderer = front::FrontRenderer::create(*instance, std::move(*surface), width, height);
    if (!renderer) return std::unexpected(renderer.error());
    return std::make_unique<RendererPresenter>(std::move(*instance), std::move(*renderer));
}

// The update thread, the helper's start and the watcher of the real program.
UpdateServices system_update_services() {
    // The functions below capture nothing, so they stay valid after this function returns,
    // wherever the app keeps them.
    UpdateServices services;
    services.spawn_update_thread = [](const std::filesystem::path& settings, const net::ClientConfig& config) {
        return std::optional(update::start(config, settings, {}));
    };
    // The flag only picks the word handed to the helper, "signin" or "startup". The program's own
    // arguments go along with it.
    services.start_helper = [](const UpdateStaged& staged, bool signin) -> std::expected<void, Error> {
        const std::vector<std::string> arguments = update::own_arguments();
        // The helper goes on alone: its handle is let go and the game only waits to end.
        auto helper = update::hand_off_to_helper(staged, signin ? "signin" : "startup", arguments);
        if (!helper) return std::unexpected(Error{helper.error().full_text(), {}});
        return {};
    };
    // The result has three states: an error text when reading failed, an empty optional when there
    // is no number, or the number itself. Failure and absence must stay apart.
    services.read_handoff = [](const std::filesystem::path& folder)
        -> std::expected<std::optional<std::uint32_t>, std::string> {
        auto named = update::read_handoff(folder);
        if (!named) return std::unexpected(named.error().full_text());
        return *named;
    };
    services.spawn_handoff_thread = [](std::uint32_t helper, const std::filesystem::path& folder) {
        // WatchJob takes the folder first and the helper second, the reverse of this function's
        // own parameters.
        return update::spawn_handoff_thread(update::WatchJob{folder, helper});
    };
    return services;
}

}  // namespace

// A failed SDL start ends the run at once. After that, the app's fatal error comes before the
// result of the offline run or the world check, and success is returned when neither reports
// anything.
std::expected<void, Error> run_window(StartUp started, front::Front front) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::unexpected(Error{SDL_GetError(), {}});
    // Controllers are optional: a failure here is only remembered, and the game runs without them.
    const bool pads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // These three outlive the inner block, because the app is destroyed at its end and the results
    // are still needed after SDL_Quit.
    std::optional<std::string> fatal;
    std::optional<OfflineRun> offline;
    std::expected<void, Error> ended;
    {
        // A steady clock does not jump when the system time is set, so frame times and the time
        // limit stay right. The app and run_loop use the same one.
        const Clock clock = [] { return std::chrono::steady_clock::now(); };
        SdlEventSource source;
        DesktopApp app{.options = std::move(started.options), .front = std::move(front), .clock = clock};
        const Instant start = clock();
        // The options were moved into the app just above, so from here on they are read through
        // this reference and not from started.
        const auto& o = app.options;
        // A time limit is set just for runs that should end by themselves: a fixed number of
        // frames, a measurement, or a capture with capture_on unset. With timeout_seconds at 30
        // such a run gets 30 seconds; ordinary play keeps the default.
        if (o.exit_after_frames || o.measure_frames || (o.capture && !o.capture_on)) {
            app.wall_clock_limit = std::chrono::seconds(o.timeout_seconds);
        }
        // Replies and prompts travel in two separate channels, and the app holds both ends of
        // each.
        auto [sender, receiver] = channel::unbounded<front::PasskeyReply>();
        app.passkey_reply_sender = std::move(sender);
        app.passkey_reply_receiver = std::move(receiver);
        auto [prompt_sender, prompt_receiver] = channel::unbounded<front::PasskeyPrompt>();
        app.passkey_prompt_sender = std::move(prompt_sender);
        app.passkey_prompt_receiver = std::move(prompt_receiver);
        app.start_passkey = security_key_starter();
        app.update_services = system_update_services();
        app.pending_device_token = std::move(started.pending_device_token);
        // The update services are set before this call, so the check finds them in place.
        if (started.update_check) app.start_startup_check();
        if (pads) {
            // Opening can fail even when SDL's controller part has started. app.gamepads then
            // stays empty, as it does without that part.
            if (auto polled = gamepads::Gamepads::open(walk::kWalkGamepadSettings)) {
                app.gamepads = std::make_unique<PolledGamepads>(std::move(*polled));
            }
        }
        app.stored_size = {o.width, o.height};
        app.applied_windowed = started.windowed;
        app.window_preference = started.window_preference;
        // These two are only stored; nothing in this function makes the window or the renderer
        // directly.
        app.make_window = make_sdl_window;
        app.make_renderer = make_window_renderer;
        // One reading of the clock serves all these times, so the first intervals are measured
        // from the same instant.
        app.measurement_start = app.last_completed_frame = app.last_front_frame = app.next_frame_due = start;
        app.last_stick_step = start;
        app.trace = env::is_one("QUILLMOOR_TRACE_DESKTOP");
        app.last_heartbeat = start;
        // This comes after the fields above are filled, since it works on the whole app. Its
        // result is kept for finish_offline_run after the loop.
        if (o.offline) offline = prepare_offline_run(app);
        // Control stays here until the run is over. The function holds the app by reference, which
        // is sound because the app outlives the loop.
        run_loop(source, [&app](ActiveLoop& loop, const LoopEvent& event) { app.on_event(loop, event); }, clock);
        fatal = app.fatal_error;
        // An offline run is settled by its own check, even if a world is held too. With neither,
        // ended keeps its default, which is success.
        if (offline) {
            ended = finish_offline_run(app, *offline);
        } else if (app.walk) {
            // A world still held at the end is waited for; one that ended the program (a failed
            // prediction check) names why.
            ended = check_animated_character(*app.walk, o.exit_after_frames || o.measure_frames);
        }
        // The world goes before the renderer whose device it shares (a live one holds the
        // surface), and the renderer before its window.
        app.walk.reset();
        app.renderer.reset();
        app.window.reset();
    }
    // The block has closed by now, so the app, its pads and the event source are destroyed while
    // SDL is still running.
    SDL_Quit();
    if (fatal) return std::unexpected(Error{*fatal, {}});
    return ended;
}

}  // namespace qm::desktop
