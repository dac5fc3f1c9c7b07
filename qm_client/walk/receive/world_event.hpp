#pragma once

// What the session thread tells the walk: one WorldEvent per message on the walk's event
// channel, whose variant index is the event's number everywhere in the walk and the session.
// The last message of a session that failed is a Stopped in place of an event.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_core/move_state.hpp"
#include "qm_core/tiles.hpp"
#include "qm_move/loading.hpp"
#include "qm_move/world.hpp"
#include "qm_proto/play/sky_records.hpp"
#include "qm_proto/play/world_records.hpp"
#include "qm_proto/services/market_reply.hpp"
#include "qm_proto/tables/flight_routes.hpp"
#include "qm_proto/wire/chat_frames.hpp"
#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/play_frames.hpp"
#include "qm_proto/wire/replica.hpp"
#include "qm_proto/wire/schema.hpp"

namespace qm::walk {

// Where the session's connection stands; the variant index is the phase number.
namespace phase {
struct Entering {
    friend bool operator==(const Entering&, const Entering&) = default;
};
struct Queued {
    std::uint32_t position = 0;
    friend bool operator==(const Queued&, const Queued&) = default;
};
struct InWorld {
    friend bool operator==(const InWorld&, const InWorld&) = default;
};
struct Reconnecting {
    friend bool operator==(const Reconnecting&, const Reconnecting&) = default;
};
}  // namespace phase

using SessionPhase = std::variant<phase::Entering, phase::Queued, phase::InWorld, phase::Reconnecting>;

// "Entering", "Queued(3)", "InWorld", "Reconnecting".
std::string to_string(const SessionPhase& phase);

// Why a session stopped: `label` is a strings-table key, `detail` the text shown with it.
struct Stopped {
    std::string detail;
    std::string_view label;
    friend bool operator==(const Stopped&, const Stopped&) = default;
};

// "Stopped { label: \"world_failed\", detail: \"...\" }".
std::string to_string(const Stopped& stopped);

namespace world_event {

// 0: a door or lift switched at a tick; `stamp` is the frame's own.
struct SwitchChange {
    std::uint64_t key = 0;
    std::uint32_t tick = 0;
    bool on = false;
    std::uint32_t stamp = 0;
};
// 1: the answer to a play request the walk numbered; or, naming `macro` instead, the end of
// that macro's sequence step in flight that no world will answer (its press was forgotten),
// never ok.
struct RequestFinished {
    std::uint32_t request = 0;
    std::uint32_t code = 0;
    bool ok = false;
    std::optional<std::uint32_t> macro{};
};
// 2: the flight points the character knows.
struct KnownFlightPoints {
    std::vector<std::uint16_t> points;
};
// 3
struct SpecialEvents {
    std::vector<wire::SpecialEvent> events;
};
// 4: a new grid (with no cells) or discovered cells (with no grid).
struct Discovery {
    std::vector<std::uint32_t> cells;
    std::optional<wire::DiscoveryGrid> grid;
};
// 5: a system line or the world's stop value.
struct SystemLine {
    std::uint32_t code = 0;
};
// 6
struct Announcement {
    wire::Announcement announcement;
};
// 7: the server announced that it is stopping.
struct Stopping {};
// 8
struct FlightStart {
    std::uint64_t entity = 0;
    std::shared_ptr<const FlightRoute> route;
    std::uint32_t departure = 0;
    std::uint32_t arrival = 0;
    std::uint8_t reverse = 0;
    std::uint8_t byte = 0;
};
// 9: `press` is the play state's own number of the answered request, 0 for none; `macro` the
// macro whose sequence step it answers.
struct Play {
    wire::PlayEvent event;
    std::optional<std::uint32_t> macro{};
};
// 10: `press` is the walk's number of the answered request, 0 for none; `macro` as in Play.
struct Chat {
    wire::ChatEvent event;
    std::optional<std::uint32_t> macro{};
};
// 11
struct Townsfolk {
    wire::TownsfolkEvent event;
};
// 12
struct NewMail {};
// 13
struct ServicePanel {
    qm::ServicePanel panel;
};
// 14: what the walk keeps of the welcome.
struct Welcome {
    std::uint32_t tick_hz = 0;
    std::uint16_t heading = 0;  // 65536 to a turn
    std::uint8_t roll_ticks = 0;
    std::uint8_t roll_cooldown_ticks = 0;
};

// The roll the walk shows for the own character.
struct DisplayRoll {
    bool present = false;
    std::uint16_t heading = 0;
    std::uint8_t ticks = 0;
};

// 15: the own character's predicted movement and the prediction's counters.
struct OwnMovement {
    MoveState state;
    std::chrono::steady_clock::time_point at;
    DisplayRoll roll;
    std::uint64_t own_character = 0;
    std::array<float, 16> ground{};  // heights around the feet, relative to them
    std::uint64_t unanswered_inputs = 0;
    std::uint64_t compared = 0;
    std::uint64_t float_drift = 0;
    std::uint64_t corrections_from_late_input = 0;
    std::uint64_t corrections_over_5cm = 0;
    Position shown;
    std::uint32_t authoritative_tick = 0;
    std::uint32_t predicted_tick = 0;
    std::uint32_t acknowledged_steps = 0;
    std::uint32_t server_stand_in_inputs = 0;
    std::uint32_t steps_taken = 0;
    float correction_distance = 0.0f;
    float time_scale = 1.0f;
    std::uint16_t mount_code = 0;
};
// 16: the walk's part of a continent load.
struct ContinentLoaded {
    session::ContinentGpu gpu;
    TileKey tile;
    std::map<std::uint64_t, session::PlantTile> plant_tiles;
    std::map<std::uint64_t, session::SiteTile> site_tiles;
    std::uint64_t scene_tiles = 0;
    double load_ms = 0.0;
    session::StreamTimes times;  // the background's breakdown
};
// 17: the trunks applied and the acknowledged switch states, in id order.
struct DynamicStates {
    std::vector<TrunkChange> trunks;
    std::vector<std::pair<std::uint64_t, bool>> switches;
};

struct PlatformView {
    std::uint64_t id = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::uint16_t word16 = 0;
};
struct SwitchMemberView {
    std::uint64_t id = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool off = false;
    bool under_feet = false;
};
// 18
struct DynamicView {
    std::vector<std::uint64_t> off;
    std::vector<PlatformView> platforms;
    std::vector<SwitchMemberView> members;
};
// 19
struct ScriptedRunEnded {
    std::uint32_t steps = 0;
};
// 20
struct Sky {
    SkySettings sky;
};
// 21
struct Environment {
    std::shared_ptr<const qm::Environment> record;
};
// 22
struct PlantStates {
    wire::event::ChunkPlants plants;
};
// 23
struct Litter {
    wire::LitterMover mover;
};
// 24: the kick list with its tick widened around the authoritative tick.
struct LitterKick {
    std::uint32_t tick = 0;
    wire::event::LitterKickList kicks;
};

struct FilteredEntry {
    std::uint64_t entity = 0;
    std::uint16_t value = 0;
    // Present when the entry's flag byte is not 0.
    struct Extra {
        std::uint32_t value32 = 0;
        std::uint8_t kind = 0;
        std::uint8_t flag = 0;
    };
    std::optional<Extra> extra;
};
// 25
struct FilteredEntries {
    std::vector<FilteredEntry> entries;
};
// 26: the authoritative tick before a correction.
struct Corrected {
    std::uint32_t tick = 0;
};
// 27: the own character stepped into another ground cell.
struct GroundCell {
    std::uint64_t own_character = 0;
    std::uint32_t tick = 0;
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint32_t cell = 0;
    std::uint32_t speed = 0;  // hundredths of a metre a second
    std::uint8_t direction = 0;
};
// 28
struct FilteredEntriesAt {
    std::vector<FilteredEntry> entries;
    std::uint32_t tick = 0;
};
// 29
struct SnapshotTick {
    std::chrono::steady_clock::time_point received;
    std::uint32_t tick = 0;
};
// 30: the snapshot's entity movements, positions relative where the world sent them so.
struct Movements {
    std::vector<wire::ChangedSlot> entries;
};
// 31
struct Released {
    std::vector<std::uint64_t> entities;
};
// 32
struct GearLook {
    std::uint64_t entity = 0;
    std::uint32_t stamp = 0;
    std::array<std::uint16_t, 7> items{};
};

// An area effect on the ground: a whole disc, a sector around the heading, or a strip from
// the centre along the heading.
struct AreaEffect {
    float duration = 0.0f;  // seconds
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;        // metres; a strip's length
    float width = 0.0f;         // metres; a strip's, else 0
    std::uint16_t heading = 0;  // 65536 to a turn
    std::uint16_t angle = 0;    // degrees, a sector's
    bool full = false;
    friend bool operator==(const AreaEffect&, const AreaEffect&) = default;
};

// A combat line with its actors resolved to entities (0 where unknown) and, where its type
// has them, its time in seconds and its lengths and place in metres.
struct CombatItem {
    std::uint8_t kind = 0;  // the item kind of the line's type
    std::uint64_t source = 0;
    std::uint64_t target = 0;
    std::optional<float> seconds;
    std::optional<float> distance;  // a roll's
    std::optional<Position> position;
    std::optional<AreaEffect> area;
    wire::CombatLine line;  // as sent
};
// 33
struct CombatItems {
    std::uint32_t tick = 0;
    std::vector<CombatItem> items;
};

// The ground under an area effect, sampled on a grid over its shape.
struct LayGrid {
    std::vector<float> heights;  // (rows + 1) x (steps + 1); NaN where no ground
    std::uint64_t rows = 0;
    std::uint64_t steps = 0;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::array<float, 25>> refined;
};
struct LaidArea {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
    float width = 0.0f;
    std::uint16_t heading = 0;
    std::uint16_t angle = 0;
    bool full = false;
    std::shared_ptr<const LayGrid> grid;
};
// 34
struct LaidAreas {
    std::vector<LaidArea> areas;
};
// 35 to 38, 40: a code of one entity.
struct CreatureCode {
    std::uint64_t entity = 0;
    std::uint16_t value = 0;
};
struct BuildCode {
    std::uint64_t entity = 0;
    std::uint16_t value = 0;
};
struct TownsfolkCode {
    std::uint64_t entity = 0;
    std::uint16_t value = 0;
};
struct Servitor {
    std::uint64_t entity = 0;
    std::uint16_t build = 0;
    std::uint8_t byte = 0;
};
// 39
struct Name {
    std::uint64_t entity = 0;
    std::string name;
};
struct Level {
    std::uint64_t entity = 0;
    std::uint16_t value = 0;
};
// 41
struct Progress {
    wire::event::Progress progress;
};

struct SightResult {
    std::uint64_t id = 0;
    bool clear = false;
    friend bool operator==(const SightResult&, const SightResult&) = default;
};
// 42: the walk's line-of-sight checks answered, in their order.
struct SightResults {
    std::vector<SightResult> results;
};
// 43: a fresh connection; the walk forgets what the old one told it.
struct SessionReset {};
// 44
struct Phase {
    SessionPhase phase;
};
// 45: a request that never left for the world, `reason` saying why, so that what waits for
// it waits no more: a play request or a chat line by the play state's own press, or a
// townsfolk request by the townsfolk panel's press.
struct NotSent {
    enum Kind : std::uint8_t { PlayRequest = 0, ChatLine = 1, TownsfolkRequest = 2 };
    // The game message it is refused with: "That action is not available."
    static constexpr std::uint32_t kCode = 61030;
    std::uint32_t press = 0;
    Kind kind = PlayRequest;
    std::string reason;
};

}  // namespace world_event

using WorldEvent = std::variant<
    world_event::SwitchChange, world_event::RequestFinished, world_event::KnownFlightPoints,
    world_event::SpecialEvents, world_event::Discovery, world_event::SystemLine,
    world_event::Announcement, world_event::Stopping, world_event::FlightStart, world_event::Play,
    world_event::Chat, world_event::Townsfolk, world_event::NewMail, world_event::ServicePanel,
    world_event::Welcome, world_event::OwnMovement, world_event::ContinentLoaded,
    world_event::DynamicStates, world_event::DynamicView, world_event::ScriptedRunEnded,
    world_event::Sky, world_event::Environment, world_event::PlantStates, world_event::Litter,
    world_event::LitterKick, world_event::FilteredEntries, world_event::Corrected,
    world_event::GroundCell, world_event::FilteredEntriesAt, world_event::SnapshotTick,
    world_event::Movements, world_event::Released, world_event::GearLook,
    world_event::CombatItems, world_event::LaidAreas, world_event::CreatureCode,
    world_event::BuildCode, world_event::TownsfolkCode, world_event::Servitor, world_event::Name,
    world_event::Level, world_event::Progress, world_event::SightResults,
    world_event::SessionReset, world_event::Phase, world_event::NotSent, Stopped>;

// The number of event kinds; a WorldEvent holding a Stopped has this index.
inline constexpr std::size_t kWorldEventKinds = 46;

using WorldEventSender = channel::Sender<WorldEvent>;

// The session's queue to the walk keeps this many events, the newest.
inline constexpr std::size_t kMaxQueuedWorldEvents = 65'536;
using WorldEventReceiver = channel::Receiver<WorldEvent>;

}  // namespace qm::walk
