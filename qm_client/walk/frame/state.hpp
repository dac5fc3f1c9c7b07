#pragma once

// What the walk frame keeps from one frame to the next: clocks, the own character's playback,
// the sound link, the measurement options and counters, the diagnostics clock, and, behind a
// box, what only the renderer-facing code reads (the follow camera's state and the frame's
// camera).

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "qm_client/walk/blows/blows.hpp"
#include "qm_client/walk/frame/sound_link.hpp"
#include "qm_client/walk/frame/utils.hpp"
#include "qm_client/walk/others/over_head.hpp"
#include "qm_client/walk/own/flight_heading.hpp"
#include "qm_client/walk/own/gait.hpp"
#include "qm_client/walk/own/playback.hpp"
#include "qm_client/walk/receive/kick_state.hpp"
#include "qm_client/walk/receive/world_event.hpp"
#include "qm_formats/overview.hpp"
#include "qm_proto/play/world_records.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::walk {

using FrameClock = std::chrono::steady_clock;

// Seconds from `from` to `to`; none pass backwards.
inline double seconds_between(FrameClock::time_point from, FrameClock::time_point to) {
    return to < from ? 0.0 : std::chrono::duration<double>(to - from).count();
}

// The renderer-facing part of the frame state (walk/frame/render.cpp).
struct FrameRender;
struct FrameRenderDrop {
    void operator()(FrameRender* render) const;
};
using FrameRenderBox = std::unique_ptr<FrameRender, FrameRenderDrop>;

// Measurement switches, set by the shell's options; all off by default.
struct MeasurementOptions {
    bool measure = false;
    std::uint32_t frames = 0;  // frames to sample
    bool offline_standing_check = false;
};

// What the diagnostic line and the title report of the own character.
struct OwnReport {
    MoveState state;
    std::uint32_t predicted_tick = 0;
    std::uint32_t acknowledged_tick = 0;
    std::uint64_t unanswered_inputs = 0;
    std::uint64_t compared = 0;
    std::uint64_t float_drift = 0;
    std::uint64_t late_input_corrections = 0;
    std::uint64_t over_5cm = 0;
    std::uint32_t stand_ins = 0;
    float correction_m = 0.0f;
    std::uint16_t mount_code = 0;
    std::uint64_t own_character = 0;
    std::array<float, 16> ground{};  // heights around the feet, which the ground arcs lie on
};

inline constexpr std::size_t kLaidGridCache = 32;

// A plant site and event form: tile x, tile z, chunk, key code.
using PlantKey = std::tuple<std::int32_t, std::int32_t, std::uint8_t, std::uint8_t>;

// The sky of the planet zoom's first half second: the place under the view, and the sun and
// moons on their way from where the loading screen drew them to where the sky has them.
struct EntrySky {
    PlanetPlace place;
    SkyBodies bodies;
    friend bool operator==(const EntrySky&, const EntrySky&) = default;
};

struct FrameState {
    // The clock every frame step reads; none: the steady clock. A run that must not hang on
    // how fast its frames come gives its own and steps it.
    std::function<FrameClock::time_point()> clock;
    // Clocks (step 1, 7 and the 2-second diagnostics).
    FrameClock::time_point world_map_tick;
    FrameClock::time_point frame_clock;
    FrameClock::time_point diagnostic_mark;
    double last_frame_ms = 0.0;
    double dt = 0.0;

    // The window as the shell last reported it; none: the walk runs without one.
    std::optional<WindowMetrics> window;
    // The window's diagnostic title, set every 2 s.
    std::string title;
    // The open panel as the last "walk_panel" line named it.
    std::string_view shown_panel = "none";
    float ui_scale = 1.0f;

    // Welcome values.
    std::uint32_t tick_rate = 20;
    std::uint8_t roll_ticks = 0;
    std::uint8_t roll_cooldown_ticks = 0;  // movement ticks between two rolls
    double own_heading = 0.0;
    double own_target_heading = 0.0;

    // The own character: its latest report, its track and the playback.
    std::optional<OwnReport> own;
    std::optional<std::uint32_t> track_first_tick;
    PlaybackTrack track;
    TickPlayback playback;
    std::optional<PlaybackFrame> shown;  // this frame's playback, when it gave one
    std::optional<FrameClock::time_point> tick_anchor_at;
    std::uint32_t tick_anchor = 0;
    std::optional<std::uint32_t> snapshot_tick;

    // What the world sends whole.
    std::optional<world_event::DynamicStates> dynamic_states;
    std::optional<world_event::DynamicView> dynamic_view;
    // Set when the states or the view above change, until the camera has taken them in.
    bool dynamic_states_fresh = false;
    bool dynamic_view_fresh = false;
    std::optional<std::uint32_t> scripted_steps;
    std::optional<SkySettings> sky;
    std::shared_ptr<const qm::Environment> environment;
    std::optional<FrameClock::time_point> environment_at;
    std::optional<TileKey> continent_tile;
    // The interface renderer's globe for the planet pack, set by whoever holds that renderer;
    // the planet is read for it once, with the first continent the world renderer takes.
    packs::GlobeBuilder planet_globe;
    bool planet_loaded = false;
    std::map<std::uint64_t, session::PlantTile> plant_tiles;
    std::map<std::uint64_t, session::SiteTile> site_tiles;
    flight::RidingRoutes flights;
    // World plant events waiting for their tick, and the last applied one of each site and form.
    std::deque<wire::event::ChunkPlants> deferred_plants;
    std::map<PlantKey, wire::event::ChunkPlants> plant_map;
    // Waiting plant events that a full queue let go, over the walk's whole life.
    std::uint64_t plants_dropped = 0;
    // Kicked ground litter (walk/receive/kick_state.hpp).
    KickCells kick_cells;
    KickEffects kick_effects;
    PredictedKicks predicted_kicks;
    // Combat lines waiting for the blows presentation, and the newest laid ground marks it
    // fits its ground arcs onto (at most kLaidGridCache, oldest first).
    std::deque<world_event::CombatItem> combat_lines;
    std::deque<world_event::LaidArea> laid_grids;
    // What the combat presentation keeps: its lines, cues, blows, impacts and floaters.
    blows::CombatState combat;
    // The over-head plates as the last frames drew them, and the counts of the next
    // "walk_markers" line.
    markers::PlateCache plates;
    markers::MarkerCounts marker_counts;

    // Camera and sound (camera and sound hand-off).
    float animation_clock = 0.0f;
    std::optional<CameraJolt> jolt;
    ServicesCache services;
    SoundLink sound;
    std::optional<std::filesystem::path> sound_folder;
    double world_seconds = 0.0;
    // Set while the planet zoom is the camera.
    std::uint8_t zoom_active = 0;
    // The last front frame before the world took the surface, and where its planet stood
    // (centre in device units, radius over the height): the entry starts from that picture.
    std::optional<front::FrontFrame> kept_front;
    std::optional<std::array<float, 3>> globe_anchor;
    // The lines of failed people figures and software cursors already written on the error
    // output.
    std::vector<std::string> overlay_failures_said;
    // Where that picture drew the sun and the three moons: each one's centre in device units
    // and its radius over the height, the sun first.
    std::optional<std::array<float, 12>> kept_cosmos;
    // Set while the zoom's first half second blends the sky in from that picture.
    std::optional<EntrySky> entry_sky;

    // The own character's clips and heading this frame.
    gait::GaitState own_gait;
    gait::GaitPose own_pose;
    double own_draw_heading = 0.0;
    // The world's time scale from the latest own movement report: the gaits' clips advance by
    // the frame step times this.
    float animation_speed = 1.0f;

    // Characters handed to the renderer.
    std::map<std::uint64_t, std::uint32_t> walkers;
    std::uint64_t entity_count = 0;
    std::uint64_t entity_peak = 0;
    // Where the next frame's line-of-sight checks start in the entity table.
    std::uint64_t sight_counter = 0;

    // Presented frames and measurement.
    MeasurementOptions measurement;
    MeasurementWindow entry_measurement;
    std::uint64_t presented_frames = 0;
    std::uint64_t visible_frames = 0;
    std::uint64_t world_frames_drawn = 0;  // frames whose world road reached the submit
    std::vector<float> frame_samples;
    std::optional<std::array<double, 2>> sample_start;
    bool world_map_toggle = false;
    // The HUD view asked to open the calendar at today's world date.
    bool open_calendar_now = false;

    FrameRenderBox render;
};

// The time on the frame's clock.
inline FrameClock::time_point frame_now(const FrameState& frame) {
    return frame.clock ? frame.clock() : FrameClock::now();
}

}  // namespace qm::walk
