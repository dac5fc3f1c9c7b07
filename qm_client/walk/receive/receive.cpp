#include "qm_client/walk/receive/receive.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "qm_client/play/chat.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/receive/entities.hpp"
#include "qm_client/walk/receive/environment.hpp"
#include "qm_client/walk/receive/kicks.hpp"
#include "qm_client/walk/receive/notices.hpp"
#include "qm_client/walk/receive/places.hpp"
#include "qm_client/walk/receive/plants.hpp"
#include "qm_client/walk/receive/play_events.hpp"
#include "qm_core/tiles.hpp"
#include "qm_move/text.hpp"
#include "qm_render/scene/forest.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::receive {

namespace {

namespace we = walk::world_event;
using walk::FrameClock;
using walk::seconds_between;
using walk::FrameState;

// More than this many ticks between the newest sample and a new one restarts the track.
constexpr double kTrackRestartTicks = 8.0;
// A state reported again this close to the stored one moves it and the states after it.
constexpr double kTrackShiftMetres = 4.0;

void write(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

void welcome(walk::Walk& walk, const we::Welcome& w) {
    FrameState& f = walk.frame;
    f.tick_rate = w.tick_hz;
    f.roll_ticks = w.roll_ticks;
    f.roll_cooldown_ticks = w.roll_cooldown_ticks;
    const double heading = std::fmod(w.heading * 2.0 * std::numbers::pi / 65536.0, 2.0 * std::numbers::pi);
    f.own_heading = heading;
    f.own_target_heading = heading;
    walk.input.auto_walk_heading.reset();
    // A new session faces where the world says: no turn left over from the last one.
    walk.input.facing.reset();
    walk.input.target_facing.reset();
    walk.walk_to.reset();
}

void own_movement(walk::Walk& walk, const we::OwnMovement& m) {
    FrameState& f = walk.frame;
    // Every press from now on says how far the own movement had got when it was made.
    walk.action_stamp = m.predicted_tick;
    f.own = walk::OwnReport{m.state,
                            m.predicted_tick,
                            m.authoritative_tick,
                            m.unanswered_inputs,
                            m.compared,
                            m.float_drift,
                            m.corrections_from_late_input,
                            m.corrections_over_5cm,
                            m.server_stand_in_inputs,
                            m.correction_distance,
                            m.mount_code,
                            m.own_character,
                            m.ground};
    // The characters' clips run on the world's clock: at a slower time scale the steps slow
    // with the movement they show.
    if (std::isfinite(m.time_scale) && m.time_scale > 0.0f) f.animation_speed = m.time_scale;

    walk::PlaybackSample sample;
    if (!f.track_first_tick || f.track.empty()) f.track_first_tick = m.predicted_tick;
    sample.tick = static_cast<std::int32_t>(m.predicted_tick - *f.track_first_tick);
    if (!f.track.empty() && std::fabs(f.track.back().tick - sample.tick) > kTrackRestartTicks) {
        f.track.clear();
        f.track_first_tick = m.predicted_tick;
        sample.tick = 0.0;
    }
    sample.position = {m.shown.x, m.shown.y, m.shown.z};
    // The roll under way, for the playback's roll pose.
    sample.heading = m.state.roll.direction;
    sample.steps = m.state.roll.ticks_left;
    if (f.dynamic_view) {
        sample.colliders.reserve(f.dynamic_view->platforms.size());
        for (const we::PlatformView& p : f.dynamic_view->platforms) sample.colliders.push_back({p.id, {p.x, p.y, p.z}});
    }
    // A tick reported again takes its state's place and, within 4 m of it, moves the later
    // states by as much: the world corrected that state, and what followed it followed from it.
    // Farther off only the newest is replaced; a new tick older than the newest is too late.
    const auto same =
        std::ranges::find_if(f.track, [&](const walk::PlaybackSample& s) { return s.tick == sample.tick; });
    const bool newest = same == f.track.end() || std::next(same) == f.track.end();
    bool corrected = false;
    if (same != f.track.end()) {
        const walk::DPoint shift{sample.position[0] - same->position[0], sample.position[1] - same->position[1],
                                 sample.position[2] - same->position[2]};
        const bool close_by = std::hypot(shift[0], shift[1], shift[2]) <= kTrackShiftMetres;
        if (!close_by && !newest) return;
        if (close_by) {
            for (auto later = std::next(same); later != f.track.end(); ++later) {
                for (std::size_t i = 0; i < 3; ++i) later->position[i] += shift[i];
            }
        }
        *same = std::move(sample);
        corrected = true;
    } else if (!f.track.empty() && f.track.back().tick > sample.tick) {
        return;
    } else {
        f.track.push_back(std::move(sample));
    }
    if (newest) f.playback.newest_arrival = seconds_between(walk.created_at, m.at);
    walk::trim_track(f.track, f.playback.playback_time);
    if (corrected) walk::ease_correction(f.playback, f.track, f.roll_ticks);
}

// A continent's GPU data reaches the renderer; without a renderer it goes with the event.
std::expected<void, walk::Stopped> continent_loaded(walk::Walk& walk, we::ContinentLoaded& loaded, std::FILE* out,
                                                    FrameClock::time_point now) {
    FrameState& f = walk.frame;
    f.continent_tile = loaded.tile;
    f.plant_tiles = std::move(loaded.plant_tiles);
    f.site_tiles = std::move(loaded.site_tiles);
    world::WorldRenderer* renderer = walk.world_renderer.get();
    if (renderer == nullptr) return {};
    const FrameClock::time_point start = FrameClock::now();
    walk::install_continent(*renderer, std::move(loaded.gpu));
    if (!f.planet_loaded && !walk.entry.packs_folder.empty() && f.planet_globe) {
        // A globe that does not build ends the walk with its text; a planet that is not there
        // only leaves the globe out.
        std::optional<std::string> refused;
        packs::load_planet([&](const overview::Planet& planet, const overview::ContinentOverview& continent) {
            auto built = f.planet_globe(planet, continent);
            if (!built) refused = built.error();
            return built;
        }, walk.entry.packs_folder);
        f.planet_loaded = true;
        if (refused && !walk.loading_failure) walk.loading_failure = std::move(*refused);
    }
    // The new forest catches up with what the world told the old one.
    if (auto replayed = replay_plant_map(walk, now); !replayed) return replayed;
    const world::PipelineTimes made = renderer->take_pipeline_times();
    write(out, "m3b_stream_upload tile=" + move::to_string(loaded.tile) +
                   " resident_tiles=" + std::to_string(loaded.scene_tiles) +
                   " background_ms=" + walk::fixed_text(loaded.load_ms, 3) +
                   " activation_ms=" + walk::fixed_text(seconds_between(start, FrameClock::now()) * 1000.0, 3) +
                   " tiles_ms=" + walk::fixed_text(loaded.times.tiles_ms, 3) +
                   " meshes_ms=" + walk::fixed_text(loaded.times.meshes_ms, 3) +
                   " upload_ms=" + walk::fixed_text(loaded.times.upload_ms, 3) +
                   " pipelines_ms=" + walk::fixed_text(loaded.times.pipelines_ms + made.pipelines_ms, 3) +
                   " shader_ms=" + walk::fixed_text(made.shader_ms, 3) +
                   " driver_ms=" + walk::fixed_text(made.driver_ms, 3) + "\n");
    restart_kicks(f, kick_continent(walk));
    return {};
}

void snapshot_tick(walk::Walk& walk, const we::SnapshotTick& s) {
    FrameState& f = walk.frame;
    f.snapshot_tick = s.tick;
    if (f.tick_anchor_at) {
        const double lag = tick_lag(f.tick_anchor, s.tick, seconds_between(*f.tick_anchor_at, s.received), f.tick_rate);
        if (lag >= -40.0 && lag <= 0.0 && f.tick_rate != 0) {
            const double shift = lag / f.tick_rate * -0.01;
            *f.tick_anchor_at += std::chrono::duration_cast<FrameClock::duration>(std::chrono::duration<double>(shift));
            return;
        }
    }
    f.tick_anchor_at = s.received;
    f.tick_anchor = s.tick;
}

void phase(walk::Walk& walk, const we::Phase& p, std::FILE* out, FrameClock::time_point now) {
    if (p.phase != walk.phase) write(out, "walk link=" + walk::to_string(p.phase) + "\n");
    walk.phase = p.phase;
    if (std::holds_alternative<walk::phase::Reconnecting>(p.phase)) {
        // Everything held is let go, walking on its own included, so nothing carries on into
        // the world that comes back; the heading stays, so the character does not turn.
        std::uint16_t heading = 0;
        std::int16_t pitch = 0;
        {
            host::HostLink::Lock lock(*walk.host_link);
            heading = lock->input.heading;
            pitch = lock->input.pitch;
        }
        host::release_input(walk, now);
        walk.input.auto_run = false;
        host::HostLink::Lock lock(*walk.host_link);
        lock->input.heading = heading;
        lock->input.pitch = pitch;
    } else if (std::holds_alternative<walk::phase::InWorld>(p.phase)) {
        walk.stop_known = false;
        walk.stop_kind = 255;
        walk.stop_notice.clear();
    }
}

// The world's answer to a macro's sequence step, or the session's word that none will come:
// the macro's next press goes on from a taken step, or offers a refused one again.
void finish_macro_step(walk::Walk& walk, std::optional<std::uint32_t> macro, bool taken) {
    if (macro) walk.macro_book.finish(*macro, taken);
}

// A play event reaches the panels (its character's id was checked by the entry step).
void play_event(walk::Walk& walk, wire::PlayEvent played, FrameClock::time_point now) {
    if (played.character) walk.chosen_character = played.character->id;
    if (!walk.play) return;
    walk.play->apply_play_event(std::move(played), now);
    if (walk.play->snapshot.character) {
        show_level(*walk.play, walk.play->snapshot.character->level);
    } else {
        walk.play->hud.level_row.reset();
    }
}

// A fresh connection: what the old one told the walk is forgotten.
void reset(walk::Walk& walk, FrameClock::time_point now) {
    FrameState& f = walk.frame;
    f.own_gait.requests.clear();
    f.own.reset();
    // Nothing of the new session's movement is known yet.
    walk.action_stamp = 0;
    f.track.clear();
    f.track_first_tick.reset();
    f.playback = walk::TickPlayback{};
    f.shown.reset();
    f.tick_anchor_at.reset();
    f.snapshot_tick.reset();
    f.dynamic_states.reset();
    f.dynamic_view.reset();
    f.dynamic_states_fresh = true;
    f.dynamic_view_fresh = true;
    f.scripted_steps.reset();
    f.plant_tiles.clear();
    f.site_tiles.clear();
    f.flights.clear();
    f.deferred_plants.clear();
    f.plant_map.clear();
    f.walkers.clear();
    f.jolt.reset();
    // The continent stays; its forest goes back to the pack's and its kicks are dropped.
    if (walk.world_renderer) forest::reset_world(walk.world_renderer->continent());
    reset_kicks(f);
    {
        host::HostLink::Lock lock(*walk.host_link);
        lock->commands.clear();
    }
    {
        host::HostLink::Lock lock(*walk.host_link);
        lock->play_requests.clear();
    }
    if (walk.play) walk.play->restart(now);
    walk.entities.clear();
    // The arrival under way was the old connection's: the next one opens its own entry.
    walk.entry_state.reset();
}


}  // namespace

double tick_lag(std::uint32_t anchor_tick, std::uint32_t tick, double seconds_since_anchor, std::uint32_t rate) {
    const double ticks = static_cast<std::int32_t>(tick - anchor_tick);
    return ticks - seconds_since_anchor * rate;
}

std::expected<void, walk::Stopped> apply_world_event(walk::Walk& walk, walk::WorldEvent event, std::FILE* out,
                                                     std::FILE* err) {
    FrameState& f = walk.frame;
    const FrameClock::time_point now = walk::frame_now(f);
    if (event.index() < walk::kReceiveKinds) ++walk.received.applied[event.index()];
    switch (event.index()) {
        case 0: door_push(walk); break;
        case 1: {
            const we::RequestFinished& done = std::get<1>(event);
            if (done.macro) {
                finish_macro_step(walk, done.macro, done.ok);
            } else {
                action_refused(walk, done, err, now);
            }
            break;
        }
        case 2: {
            auto& points = std::get<2>(event).points;
            auto names = known_flight_points(walk, points, err, now);
            if (walk.play) walk.play->apply_list_update(std::move(points), std::move(names));
            break;
        }
        case 3: special_events(walk, std::move(std::get<3>(event).events)); break;
        case 4: discovery(walk, std::move(std::get<4>(event)), err, now); break;
        case 5: system_line(walk, std::get<5>(event).code, now); break;
        case 6: announcement(walk, std::move(std::get<6>(event).announcement), now); break;
        case 7: world_stopping(walk); break;
        case 9: {
            // Whether the event may place the character is judged before the play state takes
            // it; the entry ground is laid after.
            wire::PlayEvent& played = std::get<9>(event).event;
            finish_macro_step(walk, std::get<9>(event).macro, played.error == 0);
            auto candidate = entry_candidate(walk, played);
            if (!candidate) return std::unexpected(std::move(candidate.error()));
            std::optional<wire::PlayEvent> entry;
            if (*candidate) entry = played;
            play_event(walk, std::move(played), now);
            if (entry) receive_entry_ground(walk, *entry, true, err, now);
            break;
        }
        case 11: townsfolk_event(walk, std::move(std::get<11>(event).event), err, now); break;
        case 12: new_mail(walk, now); break;
        case 13: service_event(walk, std::move(std::get<13>(event).panel)); break;
        case 41: progress(walk, std::move(std::get<41>(event).progress), now); break;        case 14: welcome(walk, std::get<14>(event)); break;
        case 15: own_movement(walk, std::get<15>(event)); break;
        case 16: return continent_loaded(walk, std::get<16>(event), out, now);
        case 17:
            f.dynamic_states = std::move(std::get<17>(event));
            f.dynamic_states_fresh = true;
            break;
        case 18:
            f.dynamic_view = std::move(std::get<18>(event));
            f.dynamic_view_fresh = true;
            break;
        case 19: f.scripted_steps = std::get<19>(event).steps; break;
        case 20: f.sky = std::get<20>(event).sky; break;
        case 21:
            // The sky shown now is where the new weather blends in from.
            if (f.environment) {
                walk.received.sky_from = walk::sky_from(walk.sky_clock);
            } else {
                walk.received.sky_from.reset();
            }
            f.environment = std::move(std::get<21>(event).record);
            f.environment_at = now;
            if (f.environment) walk::apply_environment(walk.sky_clock, *f.environment, 0.0, walk.received.sky_from);
            break;
        case 22: defer_plant_event(f, std::move(std::get<22>(event).plants)); break;
        case 8: {
            auto& flight = std::get<8>(event);
            f.flights[flight.entity] = flight::RouteEntry{std::move(flight.route), flight.departure, flight.reverse};
            break;
        }
        case 23:
        case 24:
        case 25:
        case 26:
        case 28: apply_kick_event(walk, event); break;
        case 27: {
            // A cell no tile has is no kick.
            constexpr auto cells = static_cast<std::uint32_t>(tiles::kCellsPerSide * tiles::kCellsPerSide);
            if (const std::uint32_t cell = std::get<27>(event).cell; cell >= cells) {
                refuse(walk, 27, "cell " + std::to_string(cell) + " past the tile's " + std::to_string(cells), err, now);
                break;
            }
            apply_kick_event(walk, event);
            break;
        }
        case 29: snapshot_tick(walk, std::get<29>(event)); break;
        case 30: apply_entity_event(walk.entities, std::move(std::get<30>(event))); break;
        case 31: apply_entity_event(walk.entities, std::get<31>(event)); break;
        case 32:
            apply_entity_event(walk.entities, std::get<32>(event), walk.play ? &walk.play->item_table : nullptr);
            break;
        case 10: {
            we::Chat& chat = std::get<10>(event);
            finish_macro_step(walk, chat.macro, chat.event.error == 0);
            chat_line(walk, std::move(chat.event), now);
            break;
        }
        case 33: append_combat_lines(f, std::move(std::get<33>(event))); break;
        case 34: append_laid_areas(f, std::move(std::get<34>(event))); break;
        case 35: apply_entity_event(walk.entities, std::get<35>(event)); break;
        case 36: apply_entity_event(walk.entities, std::get<36>(event)); break;
        case 37: apply_entity_event(walk.entities, std::get<37>(event)); break;
        case 38: apply_entity_event(walk.entities, std::get<38>(event)); break;
        case 39: apply_entity_event(walk.entities, std::move(std::get<39>(event))); break;
        case 40: apply_entity_event(walk.entities, std::get<40>(event)); break;
        case 42: apply_entity_event(walk.entities, std::get<42>(event)); break;
        case 43: reset(walk, now); break;
        case 44: phase(walk, std::get<44>(event), out, now); break;
        case 45: not_sent(walk, std::get<45>(event), now); break;
        case walk::kWorldEventKinds: return std::unexpected(std::move(std::get<walk::Stopped>(event)));
        default: break;  // handled by their own steps, dropped until then
    }
    return {};
}

std::expected<void, walk::Stopped> apply_world_events(walk::Walk& walk, std::FILE* out, std::FILE* err) {
    const std::uint64_t plants_dropped = walk.frame.plants_dropped;
    std::expected<void, walk::Stopped> applied;
    // Without a channel only the waiting plant events are looked at.
    while (applied && walk.events_rx) {
        auto event = walk.events_rx->try_receive();
        if (!event) break;
        applied = apply_world_event(walk, std::move(*event), out, err);
    }
    trace_plant_drops(walk.frame, plants_dropped, err);
    if (!applied) return applied;
    return apply_due_plant_events(walk, walk::frame_now(walk.frame));
}

}  // namespace qm::receive
