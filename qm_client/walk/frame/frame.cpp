#include "qm_client/walk/frame/frame.hpp"

#include <algorithm>
#include <chrono>
#include <numbers>
#include <utility>

#include "qm_client/play/announcements.hpp"
#include "qm_client/play/chat_timers.hpp"
#include "qm_client/play/controller_notice.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/account/controls_edits.hpp"
#include "qm_client/walk/account/macro_edits.hpp"
#include "qm_client/walk/account/sync.hpp"
#include "qm_client/walk/blows/walk_blows.hpp"
#include "qm_client/walk/frame/entry.hpp"
#include "qm_client/walk/frame/panel_handoff.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_client/walk/input/gamepad_step.hpp"
#include "qm_client/walk/input/input_handoff.hpp"
#include "qm_client/walk/input/intentions.hpp"
#include "qm_client/walk/pick/hover.hpp"
#include "qm_client/walk/pick/reach.hpp"
#include "qm_client/walk/input/macro_activations.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/resident.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk {

namespace {

std::string_view panel_name(const Walk& walk) {
    if (!walk.play) return "none";
    const play::Play& p = *walk.play;
    if (p.townsfolk.panel_open) return "townsfolk";
    if (p.panel_open == 0) return "none";
    return std::visit(Overloaded{
                          [](const play::panel_kind::Items&) { return std::string_view("items"); },
                          [](const play::panel_kind::Characters&) { return std::string_view("characters"); },
                          [](const play::panel_kind::Flight&) { return std::string_view("flights"); },
                          [](const play::panel_kind::Market&) { return std::string_view("market"); },
                          [](const play::panel_kind::Chat&) { return std::string_view("chat"); },
                      },
                      p.panel);
}

void report_panel(Walk& walk, std::FILE* out) {
    const std::string_view shown = panel_name(walk);
    if (shown == walk.frame.shown_panel || out == nullptr) return;
    walk.frame.shown_panel = shown;
    const std::string line = "walk_panel kind=" + std::string(shown) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

}  // namespace

void tell_player(Walk& walk, FrameClock::time_point now) {
    play::Play& p = *walk.play;
    chat_timers::set_fade(p.hud.chat, walk.interface.chat_fade);
    chat_timers::advance(p, now, walk.interface.reduce_flashing || walk.reduced_motion != 0);
    announcements::update(p, now);
    p.entry_banner = announcements::stamp_entry(p);
    p.hud.announcement = announcements::hud_card(p);
    SoundLink& sound = walk.frame.sound;
    for (const std::string_view name : std::exchange(p.sound_cues, {})) {
        if (!sound.mixer) continue;
        if (std::optional<audio::PlaySound> voice = sound.library.voice(name, audio::SoundPlacement{})) {
            sound.mixer->send(audio::Play{std::move(*voice)});
        }
    }
}

double world_seconds(const FrameState& frame, FrameClock::time_point now) {
    if (frame.environment && frame.environment_at) {
        return static_cast<double>(frame.environment->unix_seconds) + seconds_between(*frame.environment_at, now);
    }
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::max(std::chrono::duration<double>(since_epoch).count(), 0.0);
}

std::string diagnostic_title(const FrameState& frame, const SessionPhase& phase) {
    const OwnReport own = frame.own.value_or(OwnReport{});
    const DPoint at = frame.playback.displayed.value_or(
        DPoint{own.state.position.x, own.state.position.y, own.state.position.z});
    std::string title = "Calunde — tick " + std::to_string(own.predicted_tick) + " · " + fixed_text(at[0], 1) + ", " +
                        fixed_text(at[1], 1) + ", " + fixed_text(at[2], 1) + " · " +
                        strings::move_mode_name(own.state.mode) + " · pending " +
                        std::to_string(own.unanswered_inputs) + " · corrections " +
                        std::to_string(own.float_drift + own.late_input_corrections) + "/" +
                        std::to_string(own.compared) + " · others " + std::to_string(frame.entity_count);
    if (std::holds_alternative<phase::Reconnecting>(phase)) title += " · reconnecting";
    return title;
}

std::string walk_tick_line(const FrameState& frame) {
    const OwnReport own = frame.own.value_or(OwnReport{});
    const Position& p = own.state.position;
    const std::string platform =
        own.state.platform ? "Some(" + std::to_string(*own.state.platform) + ")" : std::string("None");
    const std::string tile = frame.continent_tile ? std::to_string(frame.continent_tile->x) + "," +
                                                        std::to_string(frame.continent_tile->z)
                                                  : std::string("none");
    return "walk tick=" + std::to_string(own.predicted_tick) + " acknowledged=" + std::to_string(own.acknowledged_tick) +
           " position=(" + fixed_text(p.x, 3) + "," + fixed_text(p.y, 3) + "," + fixed_text(p.z, 3) + ") mode=" +
           strings::move_mode_name(own.state.mode) + " platform=" + platform + " compared=" +
           std::to_string(own.compared) + " float_drift=" + std::to_string(own.float_drift) +
           " late_input_corrections=" + std::to_string(own.late_input_corrections) +
           " over_5cm=" + std::to_string(own.over_5cm) + " stand_ins=" + std::to_string(own.stand_ins) +
           " correction_m=" + fixed_text(own.correction_m, 6) + " others=" + std::to_string(frame.entity_count) +
           " loaded_tile=" + tile + " plants_dropped=" + std::to_string(frame.plants_dropped) + " rss_mb=" + std::to_string(resident::resident_megabytes()) + "\n";
}

void hand_off_sound(FrameState& frame, const std::filesystem::path& pack_folder, const DPoint& shown,
                    double camera_yaw, const settings::Volumes& volumes, const FrameIo& io) {
    if (!frame.sound_folder || *frame.sound_folder != pack_folder) {
        start_sound(frame.sound, pack_folder, io.err, io.start_output);
        frame.sound_folder = pack_folder;
    }
    const std::array<std::uint8_t, 5> settings{volumes.master, volumes.effects, volumes.creatures, volumes.voices,
                                               volumes.interface};
    frame.sound.update_listener({shown[0], shown[1] + 1.5, shown[2]}, camera_yaw, volume_fractions(settings));
}

gait::GaitInput own_gait_input(const PlaybackFrame& shown, const MoveState& state, double facing_heading,
                               bool face_heading) {
    gait::GaitInput in;
    for (std::size_t i = 0; i < 3; ++i) in.velocity[i] = shown.velocity[i] - shown.platform_velocity[i];
    in.vertical_speed = state.vertical_speed;
    in.grounded = state.grounded;
    in.mode = state.mode;
    in.heading = static_cast<float>(facing_heading + std::numbers::pi / 2);
    in.roll = shown.roll;
    in.face_heading = face_heading;
    return in;
}

const flight::RouteEntry* own_route(const FrameState& f) {
    if (!f.own || !f.own->state.platform) return nullptr;
    return flight::route_of(f.flights, true, *f.own->state.platform, f.own->own_character);
}

std::optional<gait::RouteTiming> route_timing(const flight::RouteEntry* entry) {
    if (entry == nullptr || !entry->route) return std::nullopt;
    gait::RouteTiming timing{entry->start_tick, 0};
    for (const PathNode& node : entry->route->path.path) {
        timing.length_twentieths += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    }
    return timing;
}

void animate_own(FrameState& f, const WalkInput& input, gait::Clips clips, const OwnStance& stance) {
    if (!f.own || !f.shown) return;
    gait::note_get_up(f.own_gait, stance.down);
    const StanceClips overrides = stance_clips(stance);
    f.own_gait.idle_override = overrides.idle ? std::optional<std::string>(*overrides.idle) : std::nullopt;
    f.own_gait.walk_override = overrides.walk ? std::optional<std::string>(*overrides.walk) : std::nullopt;
    f.own_gait.roll_override = overrides.roll ? std::optional<std::string>(*overrides.roll) : std::nullopt;
    // A selected target in sight, or one being turned to, keeps the character on its heading.
    const bool face = stance.target_known || input.target_facing.has_value();
    gait::GaitInput in = own_gait_input(*f.shown, f.own->state, input.facing.value_or(input.move_heading), face);
    in.velocity = gait::world_velocity(in.velocity, f.animation_speed);
    f.own_pose = gait::choose_clip(f.own_gait, clips, in, f.dt * f.animation_speed);
    f.own_draw_heading = f.own_pose.facing;
    // On a flight route the character faces its direction of travel.
    if (const flight::RouteEntry* route = own_route(f)) {
        if (auto heading = flight::pose_at_tick(*route, f.own->predicted_tick, f.tick_rate)) {
            f.own_draw_heading = *heading + std::numbers::pi / 2;
        }
    }
}

namespace {

// Where the HUD's chat lies, for the surface the HUD lays out on and then for the window the
// panels lay out in, so that the panels drawn after it keep their top clear of it.
void keep_clear_of_chat(Walk& walk) {
    play::Play& play = *walk.play;
    const float scale = walk.interface.text_scale;
    if (const world::WorldRenderer* renderer = walk.world_renderer.get()) {
        play.chat_block_frame({static_cast<float>(renderer->width()), static_cast<float>(renderer->height())}, scale);
    }
    std::array<float, 2> size = play.layout_size;
    if (walk.frame.window) size = {static_cast<float>(walk.frame.window->width), static_cast<float>(walk.frame.window->height)};
    play.chat_block_frame(size, scale);
}

}  // namespace

FrameResult frame(Walk& walk, bool live, const FrameIo& io) {
    FrameState& f = walk.frame;

    // 1. World map clock and the held pan; the map itself is drawn by its own step.
    {
        const FrameClock::time_point tick = frame_now(f);
        const double map_elapsed = seconds_between(f.world_map_tick, tick);
        f.world_map_tick = tick;
        world_map::held_pan(walk, map_elapsed);
    }

    // 2. Render scale.
    if (f.window) f.ui_scale = static_cast<float>(render_scale(*f.window));

    // 3. Caps Lock.
    if (io.caps_lock) {
        if (const std::optional<bool> caps = io.caps_lock()) walk.input.caps_lock_state = *caps ? kCapsLockOn : kCapsLockOff;
    } else {
        store_caps_lock(walk);
    }

    // 4. Receive: a loading failure first, before anything is drained.
    if (walk.loading_failure) return std::unexpected(Stopped{*walk.loading_failure, kWorldFailedKey});
    // The record is chosen on the frame's clock; how long receiving took is the machine's time.
    const FrameClock::time_point receive_start = frame_now(f);
    const FrameClock::time_point receive_began = FrameClock::now();
    if (auto received = receive::apply_world_events(walk, io.out, io.err); !received) {
        return std::unexpected(std::move(received.error()));
    }
    if (MeasurementRecord* record = measurement_record(f.entry_measurement, receive_start)) {
        record->receive_ms_sum += seconds_between(receive_began, FrameClock::now()) * 1000.0;
    }

    // 5. World clock.
    FrameClock::time_point now = frame_now(f);
    f.world_seconds = world_seconds(f, now);

    // 7. Frame time: the full interval is reported, the step is clamped.
    now = frame_now(f);
    const double elapsed = seconds_between(f.frame_clock, now);
    f.last_frame_ms = elapsed * 1000.0;
    f.frame_clock = now;
    f.dt = std::min(elapsed, 0.1);
    if (live) {
        start_entry_when_live(walk, now);
        measure_entry(walk, now, f.last_frame_ms, io.out);
    }

    // The pointer over the world: the camera drag's grab, the cursor and the hover pick.
    point_at_world(walk, now, f.dt);

    // 8. Gamepads, before the entry: a tap during the arrival skips it.
    gamepad_step(walk, now, f.dt);
    // A remote with no controller in sight: the world asks for one.
    if (walk.play) controller_notice::follow_input(*walk.play, walk.hud_state.active_gamepad.has_value(), now);

    // 9. Entry: until the ground under the arriving character is ready, the backdrop.
    if (std::optional<FrameResult> waiting = wait_for_ground(walk, now, live, io)) return std::move(*waiting);

    // 11. What lies in reach and the prompt for it; the chat's clocks, the announcements and
    // the interface cues they queued.
    pick::things_in_reach(walk, now);
    if (walk.play) tell_player(walk, now);

    // 12. The panels' requests go to the session thread.
    if (auto handed = hand_off_panels(walk, now); !handed) return std::unexpected(std::move(handed.error()));

    // The menu's Settings: the world frame hands the window to the front's settings page.
    if (std::exchange(walk.menu.settings_requested, false)) walk.show_front_request = 1;

    // The combat the world reported, after the receive step and the panels.
    blows::present_blows(walk, now);

    // 13, 14. The target cycle, the HUD's interact and action-bar presses, a click waiting to
    // act and the walk-to.
    act_on_intentions(walk, now);

    // 15. The account copy kept in step with the account.
    sync_account(walk, now, io.err);

    // 16. The macros fired since the last frame, and the controls sheet's edits.
    run_macro_activations(walk, now);
    tick_controls(walk, now);
    run_macro_editor(walk);

    // 16, 17. The walk input advances and the frame's movement input goes to the session thread.
    hand_off_input(walk, now);

    // 18. A loading frame draws nothing.
    if (!live) return {};
    // Each change of the open panel is told beside the drawn frames, for the runs that drive
    // the program from outside.
    if (walk.world_renderer) report_panel(walk, io.out);

    // 19. The chat block and the panels' top reserve.
    if (walk.play) keep_clear_of_chat(walk);

    // 20. A covering play page draws without the world; everything else takes the world road.
    if (internal::covering_page(walk) && io.interface_renderer != nullptr) {
        // The page hides the minimap the last world frame placed: a click there is the page's.
        walk.hud_state.minimap.shown = false;
        return internal::page_road(walk, now, io);
    }
    return internal::world_road(walk, now, io);
}

}  // namespace qm::walk
