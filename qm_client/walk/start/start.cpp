/*
 * Brings a walk up to the point where a session thread is running. Online, it creates the command
 * and event queues and starts the world network thread; offline, it reads the content folder and
 * writes the opening messages itself, queued before the session exists. Both ways meet in one
 * session, which takes over the queue ends and the network thread, while the walk keeps the
 * receiving end of the world events. A start that fails on the offline content leaves its text in
 * the walk and starts no session.
 */
#include "qm_client/walk/start/start.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <system_error>
#include <thread>
#include <utility>

#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/script/scenario.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/thread.hpp"
#include "qm_core/calendar.hpp"
#include "qm_core/result.hpp"
#include "qm_core/scenario_starts.hpp"
#include "qm_core/sky_state.hpp"
#include "qm_core/spawn.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/residents.hpp"
#include "qm_render/character/workers.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk {

namespace {

namespace ev = world_client::event;

constexpr std::int64_t kHalfDaySeconds = 43'200;
// The hello, the play event and the resident check must agree on this id: a resident carrying it
// is refused.
constexpr std::uint64_t kOfflineCharacterId = 1;
// The slot list's entry kind of a townsperson.
constexpr std::uint8_t kTownsfolkSlotKind = 2;

// The planet of the folder, which must hold exactly one continent.
std::expected<std::pair<formats::Manifest, overview::Planet>, Failure> read_offline_planet(
    const std::filesystem::path& folder) {
    auto manifest = packs::read_folder_manifest(folder);
    if (!manifest) return std::unexpected(manifest.error());
    const formats::ManifestChunk* chunk = formats::find_chunk(*manifest, kPlanetFileName);
    if (chunk == nullptr) return std::unexpected(Failure::of(kNoPlanetFile));
    auto bytes = packs::read_verified_chunk(folder, *chunk);
    if (!bytes) return std::unexpected(Failure::of(packs::error_text(bytes.error())));
    auto planet = overview::read_planet(*bytes);
    if (!planet) return std::unexpected(Failure::of(planet.error()));
    // offline_messages takes places.front() without looking, and relies on this check.
    if (planet->places.size() != 1) return std::unexpected(Failure::of(kOneContinent));
    return std::pair{std::move(*manifest), std::move(*planet)};
}

// The pack's residents; none when the manifest lists no residents file.
std::expected<std::vector<formats::Resident>, Failure> read_offline_residents(const std::filesystem::path& folder,
                                                                               const formats::Manifest& manifest) {
    const formats::ManifestChunk* chunk = formats::find_chunk(manifest, formats::kResidentsFileName);
    if (chunk == nullptr) return std::vector<formats::Resident>{};
    const auto refused = [](std::string_view why) { return std::unexpected(Failure::with_cause(kResidentsRefused, Failure::of(why))); };
    auto bytes = packs::read_verified_chunk(folder, *chunk);
    if (!bytes) return refused(packs::error_text(bytes.error()));
    auto residents =
        formats::read_residents(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!residents) return refused(residents.error().message);
    // One clash refuses the whole file; the resident is not just left out.
    for (const formats::Resident& r : *residents) {
        if (r.id == kOfflineCharacterId) return refused(kResidentIsOwnCharacter);
    }
    return std::move(*residents);
}

// Each resident in a slot of its own, as the world's slot list names townsfolk.
wire::event::SlotChanges resident_slots(const std::vector<formats::Resident>& residents) {
    wire::event::SlotChanges slots;
    // The list index is the slot number. resident_movements numbers the same list the same way, so
    // both must be given the residents in the same order.
    for (std::size_t i = 0; i < residents.size(); ++i) {
        slots.spawned.push_back(wire::SlotSpawn{static_cast<std::uint16_t>(i), residents[i].id, kTownsfolkSlotKind,
                                                residents[i].code});
    }
    return slots;
}

// Where each resident stands, as a snapshot's movement entries carry it (1/64 m, ten-bit
// headings).
std::vector<wire::ChangedSlot> resident_movements(const std::vector<formats::Resident>& residents) {
    std::vector<wire::ChangedSlot> changed;
    for (std::size_t i = 0; i < residents.size(); ++i) {
        const formats::Resident& r = residents[i];
        wire::MoveRecord record;
        // Rounds to the nearest 1/64 m: 10.51 m is 672.64 steps and becomes 673, where a plain
        // cast would give 672.
        record.x = static_cast<std::int32_t>(std::lround(double{r.position[0]} * 64.0));
        record.y = static_cast<std::int32_t>(std::lround(double{r.position[1]} * 64.0));
        record.z = static_cast<std::int32_t>(std::lround(double{r.position[2]} * 64.0));
        // Drops the low six bits of a 16-bit heading: 16384, a quarter turn, becomes 256 of 1024.
        record.heading = static_cast<std::uint16_t>(r.heading >> 6);
        changed.push_back(wire::ChangedSlot{record, r.id, 0, static_cast<std::uint16_t>(i)});
    }
    return changed;
}

// Offline no world supplies these movement values. The braces fill the fields by position, so
// reordering the fields in one of these types would silently give a number another meaning.
Mover offline_mover() {
    Mover mover;
    mover.body = {0.4f, 1.8f, 0.4f, 0.3f, 0.05f, 0.70710677f, 9.81f, 5.0f, 1.0f};
    mover.speeds = {6.0f, 6.0f, 3.0f, 2.5f, 14.0f};
    mover.may_fly = true;
    mover.roll = RollParameters{5.0f, 16, 40, 6};
    mover.roll_landing_divisor = 2;
    mover.roll_double_click_seconds = 0.3f;
    return mover;
}

// Used for the welcome and for the first snapshot, so both put the character at the same spot in
// the same state.
MoveState standing_at(const Position& at) {
    MoveState state;
    state.position = at;
    state.grounded = true;
    state.mode = MoveMode::Walk;
    return state;
}

// Ties a session to the walk. The session receives the queue ends it is to own, with a loopback
// sender only offline and a network thread only online. Host link, stop flag and sky clock come
// from the walk, which keeps the receiver of the world events.
std::unique_ptr<session::Session> build_session(Walk& walk, channel::Receiver<session::NetworkEvent> inbox,
                                                session::CommandSender commands,
                                                std::optional<session::NetworkEventSender> loopback,
                                                std::optional<std::thread> network_thread,
                                                const session::QueueBounds& bounds) {
    auto [events_tx, events_rx] = channel::newest<WorldEvent>(bounds.world_events);
    walk.events_rx = std::move(events_rx);
    auto session = session::make_session(session::SessionLinks{std::move(inbox), std::move(events_tx),
                                                               std::move(commands), walk.host_link, walk.stop_flag,
                                                               std::move(loopback), std::move(network_thread)});
    session->bounds = bounds;
    session->packs_folder = walk.entry.packs_folder;
    session->sky_clock = walk.sky_clock;
    // With a renderer every continent load also builds what the renderer draws.
    if (walk.world_renderer) session->render = continent_render_step(*walk.world_renderer);
    // Only tests and measurement runs set these; the shell's world entry never does.
    if (walk.entry.scenario) session->scenario = script::builtin_scenario(*walk.entry.scenario);
    if (walk.entry.scripted_input) {
        session->scripted_input = WalkInput::with_bindings(walk.entry.walk_bindings);
        session->scripted_step_count = walk.entry.scripted_value;
    }
    return session;
}

// The session moves into the thread, which owns it from then on, so nothing here may touch it
// after the call. A thread the system refuses is treated as a failed check, not as a loading
// failure.
void spawn_session(Walk& walk, std::unique_ptr<session::Session> session) {
    try {
        walk.session_thread =
            std::thread([session = std::move(session)]() mutable { session::thread_main(std::move(session)); });
    } catch (const std::system_error&) {
        check(false, kSpawnFailed);
    }
}

}  // namespace

std::optional<std::uint32_t> scenario_steps(std::string_view name) {
    const auto scenario = script::builtin_scenario(name);
    if (!scenario) return std::nullopt;
    return static_cast<std::uint32_t>(scenario->count);
}

void start(Walk& walk, WorldRendererBox renderer) {
    internal::start(walk, std::move(renderer), internal::StartSeams{});
}

namespace internal {

// Turns degrees into 65536ths of a turn, rounding down. fmod keeps the sign, so a negative angle
// gets one turn added: -90 degrees becomes 270, about 49152 units. A tiny negative angle can round
// up to a full turn in that addition and give 65536, which does not fit in 16 bits; the clamp
// holds it at 65535.
std::uint16_t offline_heading(float degrees) {
    constexpr double kTurn = 2.0 * std::numbers::pi;
    double h = std::fmod(static_cast<double>(degrees) * std::numbers::pi / 180.0, kTurn);
    if (h < 0.0) h += kTurn;
    const double units = std::clamp(h * 65536.0 / kTurn, 0.0, 65535.0);
    return static_cast<std::uint16_t>(units);
}

// Gives real Unix seconds or, with the fixed time flag, the start of the current UTC half day plus
// time_of_day half hours. At 100000 s the half day starts at 86400; a time_of_day of 3 adds 5400
// and gives 91800.
std::expected<std::int64_t, Failure> offline_clock(const OfflineStart& offline,
                                                   std::chrono::system_clock::time_point now) {
    const auto since = now.time_since_epoch();
    if (since < std::chrono::system_clock::duration::zero()) return std::unexpected(Failure::of(kBeforeEpoch));
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    if ((offline.flags & kFixedTimeOfDay) == 0) return seconds;
    const std::int64_t half_day = seconds / kHalfDaySeconds * kHalfDaySeconds;
    const double add = static_cast<double>(offline.time_of_day) * 1800.0;
    // A NaN adds nothing; the sum saturates like any other clock value.
    if (!(add > 0.0)) return half_day;
    // The comparison is made in double before the cast, because casting a value beyond the int64
    // range is undefined. Infinity ends up here too and gives the maximum.
    const double room = static_cast<double>(std::numeric_limits<std::int64_t>::max() - half_day);
    if (add >= room) return std::numeric_limits<std::int64_t>::max();
    return half_day + static_cast<std::int64_t>(add);
}

// Builds the whole opening of an offline session, or a failure and no messages. The steps that can
// fail, reading the planet, the clock and the residents, come before the first message is made.
// The messages then run in order: connection, welcome, own character, environment, resident slots,
// and a snapshot that refers to those slots.
std::expected<std::vector<session::NetworkEvent>, Failure> offline_messages(
    const std::filesystem::path& packs_folder, const OfflineStart& offline,
    std::chrono::system_clock::time_point now, std::optional<Position> place) {
    auto read = read_offline_planet(packs_folder);
    if (!read) return std::unexpected(read.error());
    auto& [manifest, planet] = *read;
    const std::uint16_t heading = offline_heading(offline.heading_degrees);
    auto clock = offline_clock(offline, now);
    if (!clock) return std::unexpected(clock.error());
    auto residents = read_offline_residents(packs_folder, manifest);
    if (!residents) return std::unexpected(residents.error());
    // A given place wins over the start values; without one x is 0, start_a is y and start_b is z.
    const Position at = place.value_or(Position{0.0f, static_cast<float>(offline.start_a), offline.start_b});

    std::vector<session::NetworkEvent> out;
    ev::Connected connected;
    connected.hello.character_id = kOfflineCharacterId;
    connected.hello.clock_tick = 0;
    connected.hello.schema = 35;
    connected.hello.tick_hz = 20;
    connected.hello.clock_rate = 4096;
    connected.hello.characters = 0;
    connected.hello.radius_m = 0;
    connected.hello.word16_a = 64;
    connected.hello.byte8 = 0;
    connected.hello.slot_bits = 10;
    connected.hello.word16_b = 8;
    connected.stamp = manifest.stamp;
    connected.resumed = false;
    out.emplace_back(std::move(connected));

    auto welcome = std::make_shared<Welcome>();
    welcome->state = standing_at(at);
    welcome->mover = offline_mover();
    welcome->sky.orbits = kDefaultOrbits;
    welcome->sky.planet_radius_m = planet.radius;
    welcome->sky.continent = planet.places.front();
    welcome->heading = heading;
    out.emplace_back(ev::World{wire::ServerEvent{wire::event::Welcome{std::move(welcome)}}});

    // Carries the same id, position and heading as the hello and the welcome; differing values
    // would describe two characters.
    Character character;
    character.id = static_cast<std::int64_t>(kOfflineCharacterId);
    character.name = std::string(kOfflineCharacterName);
    character.position = at;
    character.hp = 100;
    character.heading = heading;
    character.level = 1;
    wire::PlayEvent play;
    play.characters.push_back(character);
    play.character = character;
    out.emplace_back(ev::Play{std::move(play)});

    auto environment = std::make_shared<Environment>();
    // Date and seconds come from the same clock value, so they cannot disagree. A clock of 91800
    // gives 2 January 1970.
    environment->unix_seconds = *clock;
    environment->litter_epoch_unix = *clock;
    const CivilDate date = calendar::civil_from_unix(*clock);
    environment->calendar.unix_seconds = *clock;
    environment->calendar.date = GregorianDate{date.year, date.month, date.day};
    out.emplace_back(ev::World{wire::ServerEvent{wire::event::Environment{std::move(environment)}}});

    // Comes before the snapshot, whose movement entries name residents by these slots. With no
    // residents the message is left out.
    if (!residents->empty()) out.emplace_back(ev::World{wire::ServerEvent{resident_slots(*residents)}});

    wire::SnapshotUpdate snapshot;
    snapshot.own_state = wire::own_state::Full{0, standing_at(at)};
    snapshot.changed = resident_movements(*residents);
    snapshot.tick = 0;
    snapshot.sequence = 0;
    snapshot.aux16 = 4096;  // time scale 1.0
    snapshot.part_count = 1;
    snapshot.aux8 = 2;  // no change of pace
    out.emplace_back(ev::ReplicaSample{std::move(snapshot), std::chrono::steady_clock::now(), 0});
    return out;
}

// Each return sets loading_clock, whether a session was started or loading_failure holds the
// reason why not. The seams let a caller replace the network thread's body, the queue bounds and
// the offline command sender.
void start(Walk& walk, WorldRendererBox renderer, const StartSeams& seams) {
    // The character packs load beside the session, whatever becomes of the start.
    if (renderer) workers::spawn_pack_loader(renderer->people_packs(), walk.entry.packs_folder);
    // The pack loader has to be started first, since this move empties the local box.
    if (renderer) walk.world_renderer = std::move(renderer);
    if (walk.loading_failure) {
        walk.loading_clock = WalkClock::now();
        return;
    }

    std::optional<std::thread> network_thread;
    std::optional<session::NetworkEventSender> loopback;
    session::CommandSender commands;
    channel::Receiver<session::NetworkEvent> inbox;
    if (!walk.entry.offline) {
        auto [commands_tx, commands_rx] = channel::newest<world_client::WorldCommand>(seams.bounds.commands);
        auto [inbox_tx, inbox_rx] = channel::newest<session::NetworkEvent>(seams.bounds.network_events);
        // The configuration is copied from the entry, while the queue ends move into the thread. A
        // non-zero entry_flag asks for the larger hello.
        network::WorldThreadStart thread_start{std::move(inbox_tx), walk.entry.client_config,
                                               walk.entry.sign_in_factory, std::move(commands_rx),
                                               walk.entry.entry_flag != 0};
        try {
            network_thread.emplace([body = seams.network_thread, s = std::move(thread_start)]() mutable {
                body(std::move(s));
            });
        } catch (const std::system_error&) {
            check(false, kSpawnFailed);
        }
        commands = std::move(commands_tx);
        inbox = std::move(inbox_rx);
    } else {
        // A scenario's character stands where its script starts.
        const std::optional<Position> place =
            walk.entry.scenario ? scenario_starts::start_of(*walk.entry.scenario) : std::nullopt;
        auto messages =
            offline_messages(walk.entry.packs_folder, *walk.entry.offline, std::chrono::system_clock::now(), place);
        if (!messages) {
            walk.loading_failure = messages.error().full_text();
            walk.loading_clock = WalkClock::now();
            return;
        }
        // The session's commands go nowhere: the receiving end is gone at once.
        commands = seams.offline_commands ? *seams.offline_commands
                                          : channel::unbounded<world_client::WorldCommand>().first;
        // Unbounded, because all messages are sent before there is a session to read them. The
        // sender is kept as the loopback, so the inbox stays open after the last of them.
        auto [inbox_tx, inbox_rx] = channel::unbounded<session::NetworkEvent>();
        for (auto& message : *messages) inbox_tx.send(std::move(message));
        loopback = std::move(inbox_tx);
        inbox = std::move(inbox_rx);
    }

    spawn_session(walk, build_session(walk, std::move(inbox), std::move(commands), std::move(loopback),
                                      std::move(network_thread), seams.bounds));
    walk.loading_clock = WalkClock::now();
}

}  // namespace internal
}  // namespace qm::walk
