#pragma once

// qm_client/walk/session holds the session thread: its record, loop, inbox, senders and prediction,
// the welcome, the world events, the continent loader and the observed characters.
//
// The session thread's record: everything it keeps from one pass to the next. Built by the
// walk's start, moved into the session thread and owned by it alone; the walk shares only the
// host link and the stop flag, which the record holds as shared handles.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "qm_client/walk/host/host_link.hpp"
#include "qm_client/walk/input/walk_input.hpp"
#include "qm_client/walk/receive/world_event.hpp"
#include "qm_client/walk/script/scenario.hpp"
#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/sky_clock.hpp"
#include "qm_client/walk/session/tick_map.hpp"
#include "qm_core/channel.hpp"
#include "qm_core/failure.hpp"
#include "qm_core/input_command.hpp"
#include "qm_core/move_state.hpp"
#include "qm_core/tiles.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_move/loading.hpp"
#include "qm_move/platforms.hpp"
#include "qm_move/trees.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"
#include "qm_net/world_client/messages.hpp"
#include "qm_proto/play/movement_records.hpp"
#include "qm_proto/play/sky_records.hpp"
#include "qm_proto/tables/flight_routes.hpp"

namespace qm::session {

inline constexpr std::string_view kPressNumberExhausted = "press number exhausted";

// What the world network thread, or an offline walk's start, puts in the session's inbox.
using NetworkEvent = world_client::WorldClientEvent;
using NetworkEventSender = channel::Sender<NetworkEvent>;
using CommandSender = channel::Sender<world_client::WorldCommand>;
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// The queues between the threads keep their newest entries: a reader that stalls loses the
// oldest ones, traced, rather than the process its memory, and no sender ever waits (the
// walk's own queue is walk::kMaxQueuedWorldEvents).
inline constexpr std::size_t kMaxQueuedNetworkEvents = 65'536;  // network thread to session
inline constexpr std::size_t kMaxQueuedCommands = 4'096;         // session to network thread

// The three queues' bounds as the walk's start made them; tests make them small.
struct QueueBounds {
    std::size_t network_events = kMaxQueuedNetworkEvents;
    std::size_t commands = kMaxQueuedCommands;
    std::size_t world_events = walk::kMaxQueuedWorldEvents;
};

// One load of the continent loader: the loaded continent or the text it failed with.
using LoaderResult = std::expected<LoadedContinent, Failure>;

// The snapshot header fields the session reads, under their meaning.
inline std::uint16_t snapshot_time_scale(const wire::SnapshotUpdate& u) { return u.aux16; }
inline bool snapshot_stand_in(const wire::SnapshotUpdate& u) { return u.aux_flag; }
inline bool snapshot_skip(const wire::SnapshotUpdate& u) { return u.part_index != 0; }
inline std::int8_t snapshot_buffer_hint(const wire::SnapshotUpdate& u) { return u.aux8; }

struct InputEntry {
    std::uint32_t tick = 0;
    InputCommand command;
};

struct SpeedEntry {
    std::uint8_t percentage = 100;
    bool roll_allowed = true;
};

struct ServerRoll {
    bool recorded = false;
    std::uint32_t tick = 0;
    RollParameters roll;
};

struct DisplayCorrection {
    Position offset;
    std::uint32_t decay_start_tick = 0;
    float decay_per_tick = 0.0f;
    std::uint32_t restart_tick = 0;
    std::uint16_t heading = 0;
};

using TreeStage = dynamic::ScheduledTreeStage;

// A switchable group's member, where the walk shows it.
struct SwitchMember {
    std::uint64_t id = 0;
    Position position;
};

struct Rider {
    std::shared_ptr<const FlightRoute> route;
    std::uint32_t departure = 0;
    std::uint32_t arrival = 0;
    bool reverse = false;
    std::uint8_t byte = 0;
};

struct AwaitedRequest {
    std::uint32_t press = 0;
    std::uint32_t walk_number = 0;
};

// The last world position of a replicated character.
struct Track {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::uint32_t tick = 0;
    std::optional<std::uint64_t> platform;
};

// How many play requests the session remembers the play state's numbers of.
inline constexpr std::size_t kMostPlayPresses = 4096;

struct Session {
    // Links to the other threads.
    channel::Receiver<NetworkEvent> inbox;
    walk::WorldEventSender events;
    CommandSender commands;
    host::SharedHostLink host_link;
    StopFlag stop_flag;
    // An offline walk's second sender into its own inbox, for its own acknowledgements.
    std::optional<NetworkEventSender> loopback;
    // The world network thread, waited for when the session ends; none offline.
    std::optional<std::thread> network_thread;
    std::optional<channel::Receiver<LoaderResult>> loader;
    std::filesystem::path packs_folder;
    // The world renderer's part of every load; absent, loads build the collision world only.
    std::optional<RenderStep> render;
    // The walk's clock, weather and view distance, kept up to date by the environment samples.
    walk::SkyClock sky_clock;

    // Server parameters and clock.
    std::uint32_t tick_hz = 0;
    float time_scale = 1.0f;
    std::uint32_t last_snapshot_tick = 0;
    std::uint32_t clock_base_tick = 0;
    std::uint64_t clock_base = 0;
    std::uint64_t own_character = 0;
    std::optional<Mover> server_mover;
    std::optional<MoveTuning> tuning;
    formats::MountTable mounts;
    std::map<std::uint64_t, std::shared_ptr<const FlightRoute>> flight_routes;
    // The welcome's sky, and where on the planet it places the character (latitude, longitude).
    std::optional<SkySettings> sky;
    std::array<float, 2> observer_place{};
    // The first tick of the last fresh connection: tick-keyed maps are ordered from it.
    std::uint32_t tick_origin = 0;

    // Own movement.
    std::optional<MoveState> own_state;
    std::optional<MoveState> authoritative_state;
    std::uint32_t authoritative_tick = 0;
    std::uint32_t own_state_tick = 0;
    std::uint32_t predicted_tick = 0;
    std::deque<InputEntry> input_history;
    TickMap<MoveState> predicted_states;
    TickMap<std::uint16_t> mount_codes;
    TickMap<SpeedEntry> speed_by_tick;
    ServerRoll server_roll;
    std::optional<std::uint32_t> first_input;
    DisplayCorrection display_correction;
    std::int8_t buffer_hint = 0;

    // World state.
    std::optional<CollisionWorld> world;
    std::optional<TileKey> world_loaded;
    // Of each loaded client tile with trees: its species slots and its tree sites.
    PlantBuckets site_tiles;
    std::map<std::uint64_t, std::uint8_t> switch_states;
    std::map<std::uint64_t, TreeStage> tree_stages;
    // Keyed by (offset of the tick from tick_origin, key), so that they run in time order.
    dynamic::SwitchSchedule pending_switches;
    dynamic::TreeSchedule pending_tree_stages;
    // What the prediction changed ahead of the server: tree sites and switches.
    std::set<std::uint64_t> tree_cache;
    std::set<std::uint64_t> switch_cache;
    std::vector<std::uint64_t> switch_ids;  // the world's ordinary switches, in its order
    std::vector<SwitchMember> switch_members;
    std::map<std::uint64_t, Rider> riders;
    std::map<std::uint16_t, std::uint64_t> slots;  // replication slot to entity

    // Numbered requests.
    std::uint32_t press_counter = 0;
    // The play state's own number of each play request in flight but Say and Whisper, by the
    // session's press; the oldest goes once kMostPlayPresses wait.
    std::map<std::uint32_t, std::uint32_t> play_presses;
    // The macro of each sequence step in flight, by its press: its answer lets the macro go on.
    std::map<std::uint32_t, std::uint32_t> macro_presses;
    std::map<std::uint32_t, std::uint32_t> numbered_presses;
    std::optional<AwaitedRequest> awaited_request;

    // Prediction counters.
    std::uint64_t compared = 0;
    std::uint64_t float_drift = 0;
    std::uint64_t corrections_from_late_input = 0;
    std::uint64_t corrections_over_5cm = 0;
    std::uint32_t server_stand_in_inputs = 0;
    float correction_distance = 0.0f;
    std::uint32_t late_changes = 0;
    std::uint32_t late_change_corrections_over_5cm = 0;

    // Observed characters.
    std::map<std::uint64_t, Track> observed;
    std::uint64_t states = 0;
    double widest_step_m_per_tick = 0.0;
    std::uint32_t frame_changes = 0;
    double widest_step_at_frame_change_m_per_tick = 0.0;

    // Flags.
    bool recovering = false;
    bool stand_in_seen = false;
    bool new_own_state = false;
    bool ready = false;
    bool ended = false;
    // A queue lost entries and the world was asked for a new session; until it starts, no
    // other is asked for.
    bool resync_pending = false;
    QueueBounds bounds;

    // Movement steps.
    std::uint32_t steps_taken = 0;
    std::uint32_t resync_count = 0;
    bool free_flight = false;

    // The automatic input sources a walk's start may set (walk/script); none in play.
    std::optional<walk::WalkInput> scripted_input;
    std::uint32_t scripted_step_count = 0;
    std::optional<script::Scenario> scenario;
    script::ScenarioState scenario_state;

    // The session thread's own pacing.
    bool primed = false;
    std::uint32_t adjust_countdown = 0;
    std::uint32_t catch_up_steps = 0;
};

struct SessionLinks {
    channel::Receiver<NetworkEvent> inbox;
    walk::WorldEventSender events;
    CommandSender commands;
    host::SharedHostLink host_link;
    StopFlag stop_flag;
    std::optional<NetworkEventSender> loopback;
    std::optional<std::thread> network_thread;
};

// A record with every map empty, every optional none and every counter, tick and flag 0.
std::unique_ptr<Session> make_session(SessionLinks links);

// What a fresh connection (not a resumed one) forgets; the tick-keyed maps it keeps are
// ordered from `first_tick` from now on.
void reset_for_fresh_connection(Session& session, std::uint32_t first_tick);

// The next press number, stored back; refuses to wrap with kPressNumberExhausted.
Outcome<std::uint32_t> next_press(Session& session);

// The key of a pending change at `tick` for `key`.
inline std::pair<std::uint32_t, std::uint64_t> pending_key(const Session& session, std::uint32_t tick,
                                                           std::uint64_t key) {
    return {tick - session.tick_origin, key};
}
inline std::uint32_t pending_tick(const Session& session, const std::pair<std::uint32_t, std::uint64_t>& key) {
    return key.first + session.tick_origin;
}

}  // namespace qm::session
