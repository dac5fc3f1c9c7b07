// The bridge between the front and one world session: a requested world is started and loaded
// under the front's status screen, gets the window surface once it can be drawn, runs a world
// frame per redraw, lets the front show its settings page over the kept world and ends with a
// status key on the front and a line on standard error.

#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/capture_file.hpp"
#include "qm_client/desktop/headless.hpp"
#include "qm_client/desktop/line_format.hpp"
#include "qm_client/desktop/offline.hpp"
#include "qm_client/desktop/token_changes.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/account/settings_write.hpp"
#include "qm_client/walk/host/host.hpp"

namespace qm::desktop {

namespace {

std::chrono::nanoseconds since(Instant later, Instant earlier) {
    return later > earlier ? later - earlier : std::chrono::nanoseconds(0);
}

void write_line(std::FILE* err, std::string line) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
}

// The play state's calm effects (no flashing blows): with reduced motion, or when the
// settings ask for less flashing.
void calm_effects(walk::Walk& w) {
    if (w.play) w.frame.combat.flash_suppression = w.reduced_motion != 0 || w.interface.reduce_flashing ? 1 : 0;
}

bool reconnecting(const walk::Walk& walk) { return std::holds_alternative<walk::phase::Reconnecting>(walk.phase); }

// The front's settings as the walk takes them: the day theme resolved from the theme.
settings::Settings resolved(const front::Front& front) {
    settings::Settings s = front.settings;
    s.day_theme = s.theme == settings::Theme::system ? !front.automatic_night : s.theme == settings::Theme::day;
    return s;
}

// What the world start keeps of the request beside the built-in walk table.
struct StartValues {
    WorldStartRequest request;
    world_client::TicketSource tickets;
};

}  // namespace

walk::FrameIo DesktopApp::world_frame_io() {
    walk::FrameIo io;
    io.out = out;
    io.err = err;
    if (window) io.set_title = [w = window](const std::string& title) { w->set_title(title); };
    if (renderer) io.interface_renderer = renderer->interface_renderer();
    // "--capture-on world": the live frame once that many world frames are presented and the
    // arrival is over.
    if (options.capture && options.capture_on == std::string_view(kCaptureOnWorld) && !capture_done) {
        io.capture_at = options.exit_after_frames.value_or(60);
        io.capture_once_arrived = true;
        io.on_capture = [this](const front::FrontCapture& captured) {
            if (auto written = write_capture(*options.capture, captured, 1.0f, "world", false); !written) {
                write_line(err, std::string(kWorldCaptureFailed) + written.error());
                fatal_error = written.error();
            } else {
                write_line(out, line_format("capture={} width={} height={} format=rgba8", options.capture->string(),
                                            captured.width, captured.height));
            }
            capture_done = true;
        };
    }
    return io;
}

void DesktopApp::give_front_settings(walk::Walk& w) const {
    w.interface = resolved(front);
    w.input.camera_sensitivity = w.interface.camera_sensitivity;
    w.input.invert_pitch = w.interface.invert_y;
}

void DesktopApp::surface_came_back(std::array<std::uint32_t, 2> size) {
    front.window_size = {static_cast<float>(size[0]), static_cast<float>(size[1])};
}

void DesktopApp::poll_world(ActiveLoop& loop) {
    // Tokens first, so that one queued with the sign-in that granted a world is stored
    // before that world starts.
    apply_device_token_changes(front.device_token_changes, err);
    if (!renderer) return;
    if (!walk) {
        std::optional<WorldStartRequest> request = std::exchange(front.world_entry_request, std::nullopt);
        if (!request) return;
        front.world_phase = true;
        front.status_key = kWorldConnectingKey;
        auto started = start_world(std::move(*request), !options.tv_tier);
        if (!started) {
            write_line(err, std::string(kWorldCouldNotStart) + one_line(started.error()));
            front.show_status(walk::kWorldFailedKey);
            return;
        }
        walk.emplace(std::move(*started));
        world_notice_seen.reset();
    }
    switch (world_loading_frame()) {
        case LoadingStep::Waiting: return;
        case LoadingStep::Ended: drop_walk(); return;
        case LoadingStep::Live: break;
    }
    if (!window) return;
    window->set_visible(true);
    walk->window = window;
    walk->last_frame = clock();
    walk->pointer.cursor = cursor_position;
    walk->pointer_inside = cursor_inside;
    walk->cursor.applied = CursorLook{};
    loop.request_redraw();
}

std::expected<walk::Walk, Error> DesktopApp::start_world(WorldStartRequest request, bool desktop_tier) {
    if (request.ready && request.ready->world) {
        request.world_config.server = request.ready->world->server;
        request.world_config.server_name = request.ready->world->server_name;
    }
    world_client::TicketSource tickets = ticket_source(
        request.ready, steps.ticket_job(TicketJob{request.signin_config, request.session_token, request.packs_folder,
                                                  request.entry_flag, request.world_config.world}));
    auto start = settings::default_settings(StartValues{std::move(request), std::move(tickets)});
    if (!start) return std::unexpected(Error{std::move(start.error()), {}});

    walk::WalkEntry entry;
    entry.packs_folder = std::move(start->start.request.packs_folder);
    entry.client_config = std::move(start->start.request.world_config);
    entry.walk_bindings = std::move(start->bindings);
    entry.offline = start->start.request.offline;
    entry.sign_in_factory = std::move(start->start.tickets);
    entry.entry_flag = start->start.request.entry_flag;
    entry.desktop_tier = desktop_tier;
    entry.scenario = start->start.request.movement_scenario;
    // The scripted input runs beside a scenario until the scenario ends it.
    if (entry.scenario || start->start.request.scripted_steps) {
        entry.scripted_input = true;
        entry.scripted_value = start->start.request.scripted_steps.value_or(std::numeric_limits<std::uint32_t>::max());
    }
    walk::Walk w = steps.new_walk(std::move(entry), err);
    // The walk outlives no renderer: the program drops it first.
    w.frame.planet_globe = renderer->globe_builder();
    // The entry starts from the picture the player last saw, and from where its planet, sun and
    // moons stood.
    if (last_front_picture) {
        if (const front::FrontRenderer* ui = renderer->interface_renderer()) {
            w.frame.globe_anchor = ui->globe_anchor(*last_front_picture);
            w.frame.kept_cosmos = ui->cosmos_uniforms(*last_front_picture);
        }
        w.frame.kept_front = std::exchange(last_front_picture, std::nullopt);
    }
    give_front_settings(w);
    walk::replace_macro_book(w, front.account_number, front.account_copy);
    // The front reads the system's setting as it draws; a world started before its first frame
    // would go on without it.
    if (read_system_motion()) front.reduce_motion = true;
    w.reduced_motion = front.reduce_motion ? 1 : 0;
    calm_effects(w);

    auto world_renderer = steps.create_world_renderer(*renderer, desktop_tier);
    if (!world_renderer) return std::unexpected(Error{std::move(world_renderer.error()), {}});
    steps.start(w, std::move(*world_renderer));
    if (front.world_phase) {
        front.status_key = kWorldConnectingKey;
        front.queue_position.reset();
    }
    w.live = false;
    w.kept = false;
    w.reconnect_since.reset();
    w.unreachable_since.reset();
    return w;
}

void DesktopApp::hand_interface_to_walk(walk::Walk& w) {
    if (auto interface = std::exchange(front.interface_for_walk, std::nullopt)) {
        walk::apply_settings_section(w, "interface", std::move(*interface));
    }
}

LoadingStep DesktopApp::world_loading_frame() {
    walk::Walk& w = *walk;
    hand_interface_to_walk(w);
    if (w.live) return LoadingStep::Live;
    if (w.kept) {
        const Instant now = clock();
        if (since(now, w.last_frame) >= kWorldFramePeriod) {
            w.last_frame = now;
            if (auto updated = steps.frame(w, false, world_frame_io()); !updated) {
                w.kept = false;
                world_failed(world_error(updated.error()));
                return LoadingStep::Ended;
            }
        }
        if (front.screen == front::FrontScreen::SignIn || front.screen == front::FrontScreen::Settings) {
            return LoadingStep::Waiting;
        }
        // The front has left its screens over the world.
        w.kept = false;
        give_front_settings(w);
        w.last_frame = clock();
        if (steps.readiness(w).renderer && steps.lend_surface(*renderer, w)) {
            w.live = true;
            return LoadingStep::Live;
        }
    }
    // Nobody waits on the status screen for this world any more.
    if (!front.world_phase) return LoadingStep::Ended;
    if (world_stop_status()) return LoadingStep::Ended;
    if (w.loading_failure) {
        world_failed(WorldError{Error{*w.loading_failure, {}}, std::nullopt});
        return LoadingStep::Ended;
    }
    if (auto received = steps.receive(w, out); !received) {
        world_failed(world_error(received.error()));
        return LoadingStep::Ended;
    }
    // The walk's frame runs without drawing, 16 ms apart, so the panels' first requests (the
    // character list) reach the session before anything is shown.
    if (const Instant now = clock(); since(now, w.last_frame) >= kWorldFramePeriod) {
        w.last_frame = now;
        if (auto updated = steps.frame(w, false, world_frame_io()); !updated) {
            world_failed(world_error(updated.error()));
            return LoadingStep::Ended;
        }
    }
    const WorldReadiness ready = steps.readiness(w);
    // An open play page in the world is shown before any character is placed.
    const bool page = w.play && w.play->panel_open != 0 && !std::holds_alternative<play::panel_kind::Chat>(w.play->panel) &&
                      std::holds_alternative<walk::phase::InWorld>(w.phase);
    if (page) {
        if (!ready.renderer) return LoadingStep::Waiting;
    } else if (!w.frame.own || !ready.renderer || !ready.continent) {
        if (front.world_phase) {
            front.status_key = host::status_key(w);
            const auto* queued = std::get_if<walk::phase::Queued>(&w.phase);
            front.queue_position = queued ? std::optional<std::uint32_t>(queued->position) : std::nullopt;
        }
        return LoadingStep::Waiting;
    }
    if (reconnecting(w)) {
        if (front.world_phase) {
            front.status_key = host::status_key(w);
            front.queue_position.reset();
        }
        return LoadingStep::Waiting;
    }
    if (!steps.lend_surface(*renderer, w)) return LoadingStep::Waiting;
    w.live = true;
    w.reconnect_since.reset();
    front.world_phase = false;
    front.status_detail.clear();
    return LoadingStep::Live;
}

WorldFrameResult DesktopApp::world_frame() {
    walk::Walk& w = *walk;
    hand_interface_to_walk(w);
    // No front frame runs under a live world: the world reads the system's setting itself.
    w.reduced_motion = follow_system_motion() ? 1 : 0;
    calm_effects(w);
    if (window) {
        const auto [width, height] = window->inner_size();
        w.frame.window = walk::WindowMetrics{width, height, window->scale_factor(), window->has_focus()};
    }
    w.last_frame = clock();
    // The front's entry notice, for the banners over the world: read every frame, which keeps
    // it fetched, and copied when it changed.
    if (w.play && front.notice_slot) {
        if (auto changed = notice::read_changed_notice(*front.notice_slot, w.last_frame, world_notice_seen)) {
            w.play->entry_notice = std::move(changed->notice);
        }
    }
    if (auto drawn = steps.frame(w, true, world_frame_io()); !drawn) {
        world_failed(world_error(drawn.error()));
        return WorldFrameResult::Ended;
    }
    if (world_stop_status()) return WorldFrameResult::Ended;

    // The in-world menu asked for the settings page.
    if (std::exchange(w.show_front_request, 0) != 0 && w.live && steps.readiness(w).renderer) {
        if (const auto size = steps.take_back_surface(*renderer, w)) {
            w.live = false;
            surface_came_back(*size);
            w.kept = true;
            // The page starts from what the world uses now: the camera set on its controls
            // page and any section synced since it began. Closing the page hands the front's
            // settings back, and each change there saves them whole.
            front.settings = w.interface;
            front.return_screen = front.screen;
            front.show(front::FrontScreen::Settings);
            front.over_the_world = true;
            return WorldFrameResult::FrontShown;
        }
    }

    if (std::exchange(w.status_request, 0) == 0) {
        if (!reconnecting(w)) {
            w.reconnect_since.reset();
            return WorldFrameResult::Stay;
        }
        const Instant now = clock();
        if (!w.reconnect_since) w.reconnect_since = now;
        if (since(now, *w.reconnect_since) < kReconnectShown && !w.stop_known) return WorldFrameResult::Stay;
    }

    // The status goes over the world, which keeps loading behind it.
    if (!w.live || !steps.readiness(w).renderer) return WorldFrameResult::Stay;
    const auto size = steps.take_back_surface(*renderer, w);
    if (!size) return WorldFrameResult::Stay;
    w.live = false;
    surface_came_back(*size);
    steps.release_input(w);
    std::string_view key = kWorldConnectingKey;
    if (std::holds_alternative<walk::phase::Queued>(w.phase)) key = kWorldQueueKey;
    if (reconnecting(w)) key = host::status_key(w);
    front.status_key = key;
    front.progress = 1;
    front.outcome = false;
    front.show(front::FrontScreen::Loading);
    front.world_phase = true;
    front.status_detail = w.stop_known ? w.stop_notice : std::string();
    return WorldFrameResult::FrontShown;
}

bool DesktopApp::world_stop_status() {
    walk::Walk& w = *walk;
    if (!reconnecting(w)) {
        w.unreachable_since.reset();
        return false;
    }
    std::string_view key;
    if (w.stop_known && w.stop_kind == kStopUpdate) {
        key = kWorldStoppedUpdateKey;
    } else if (w.stop_known && w.stop_kind != kStopRestart && w.stop_kind != kStopNone) {
        key = kWorldStoppedMaintenanceKey;
    } else {
        const Instant now = clock();
        if (!w.unreachable_since) w.unreachable_since = now;
        if (since(now, *w.unreachable_since) < kUnreachableAfter) return false;
        key = kWorldUnreachableKey;
    }
    write_line(err, std::string(kWorldNotWaitedFor) + std::string(key));
    std::string detail = w.stop_known ? w.stop_notice : std::string();
    if (w.live && steps.readiness(w).renderer) {
        if (const auto size = steps.take_back_surface(*renderer, w)) surface_came_back(*size);
    }
    w.live = false;
    steps.release_input(w);
    front.show_status(key);
    front.status_detail = std::move(detail);
    return true;
}

void DesktopApp::world_failed(const WorldError& error) {
    write_line(err, std::string(kWorldEnded) + one_line(error.error));
    walk::Walk& w = *walk;
    if (w.live && steps.readiness(w).renderer) {
        if (const auto size = steps.take_back_surface(*renderer, w)) surface_came_back(*size);
    }
    w.live = false;
    front.show_status(error.status_key ? std::string_view(*error.status_key) : walk::kWorldFailedKey);
}

void DesktopApp::drop_walk() {
    // The walk saved every change to the account's file as it went, and its pending writes
    // are still unanswered: the front's own copy is older than both.
    if (walk && walk->account_number && walk->account_number == front.account_number) {
        front.take_account_copy(std::move(walk->account_copy));
    }
    walk.reset();
}

void DesktopApp::back_to_front(ActiveLoop& loop) {
    front_pointer_inside = cursor_inside;
    front_cursor.applied = CursorLook{};
    const Instant now = clock();
    last_front_frame = now;
    next_frame_due = now;
    redraw_pending = false;
    occluded = false;
    zero_sized = false;
    suspended = false;
    if (!window) return;
    // A camera drag the world held the cursor for ends with the world.
    window->set_grab(CursorGrab::none);
    window->set_title(strings::text("title"));
    loop.request_redraw();
}

}  // namespace qm::desktop
