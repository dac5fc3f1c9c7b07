// test-labels: walk
#include "qm_client/walk/start/start.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <thread>

#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/calendar.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/chunk_file.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/overview_writer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace we = world_event;
namespace ev = world_client::event;

// An offline start at the sample pack's spawn: `start_a` is the height and `start_b` the z
// coordinate, while x comes out as 0. The other fields keep their defaults, so the clock follows
// the system time unless a test sets the flag.
OfflineStart sample_start() {
    OfflineStart start;
    start.start_a = packgen::kSampleSpawnHeight;
    start.start_b = packgen::kSampleSpawnZ;
    return start;
}

// The process's open sockets, by their inode text.
std::set<std::string> open_sockets() {
    // The link text names the socket's inode, not the descriptor number, so a socket closed and
    // replaced by another under the same number still changes the set.
    std::set<std::string> out;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor can be gone between the listing and this read; with an error code that
        // entry is skipped instead of throwing.
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(fd.path(), ec);
        if (!ec && target.string().starts_with("socket:")) out.insert(target.string());
    }
    return out;
}

TEST(WalkStartTest, HeadingsWrapIntoOneTurn) {
    // Degrees become degrees / 360 × 65536, wrapped into one turn: -90 gives -16384, which wraps
    // to 49152, and 900 is two and a half turns, so 32768. The last case shows that the fraction
    // is cut off: 359.999 gives about 65535.8, and rounding up would wrap it to 0.
    const std::pair<float, std::uint16_t> cases[] = {
        {0.0f, 0}, {-90.0f, 49152}, {360.0f, 0}, {90.0f, 16384}, {900.0f, 32768}, {-720.0f, 0}, {359.999f, 65535}};
    for (const auto& [degrees, heading] : cases) EXPECT_EQ(internal::offline_heading(degrees), heading) << degrees;
}

TEST(WalkStartTest, AFixedTimeOfDayCountsFromTheStartOfTheHalfDay) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'766'000'123));
    // Integer division drops the part of the half-day already gone: 1766000123 / 43200 is 40879,
    // so the half-day began at 1765972800, 27323 seconds before `now`.
    const std::int64_t half_day = 1'766'000'123 / 43'200 * 43'200;
    OfflineStart start;
    // Without the flag the clock is the system time in whole seconds, untouched by the time of
    // day.
    EXPECT_EQ(internal::offline_clock(start, now), 1'766'000'123);
    start.flags = kFixedTimeOfDay;
    // At 1800 seconds a unit, 12 adds 21600 and 24 adds the full 43200, which is the start of the
    // next half-day and is not wrapped back. NaN counts as 0.
    const std::pair<float, std::int64_t> cases[] = {
        {12.0f, half_day + 21'600}, {0.0f, half_day}, {std::nanf(""), half_day}, {24.0f, half_day + 43'200}};
    for (const auto& [time_of_day, clock] : cases) {
        start.time_of_day = time_of_day;
        EXPECT_EQ(internal::offline_clock(start, now), clock) << time_of_day;
    }
    // Far beyond what 64 bits hold once multiplied by 1800; the clock stops at the largest value
    // instead of overflowing.
    start.time_of_day = 1e30f;
    EXPECT_EQ(internal::offline_clock(start, now), std::numeric_limits<std::int64_t>::max());
    // The fixed time of day is still set at this point, so a system time before the epoch is
    // refused even when the clock would not follow it.
    const auto before_epoch = std::chrono::system_clock::time_point(-std::chrono::seconds(5));
    ASSERT_FALSE(internal::offline_clock(start, before_epoch).has_value());
    EXPECT_EQ(internal::offline_clock(start, before_epoch).error().text, kBeforeEpoch);
}

TEST(WalkStartTest, ScenarioNamesMatchExactly) {
    EXPECT_EQ(scenario_steps("door"), 20u);
    EXPECT_EQ(scenario_steps("ferry_moving"), 14u);
    // Case counts, and an unknown name gives no value rather than zero steps.
    EXPECT_EQ(scenario_steps("Door"), std::nullopt);
    EXPECT_EQ(scenario_steps(""), std::nullopt);
}

TEST(WalkStartTest, TheOfflineMessagesAreWhatAServerWouldSend) {
    // Heading and time of day are set away from their defaults, so that the values found in the
    // messages below can only have come from this start.
    OfflineStart start = sample_start();
    start.heading_degrees = -90.0f;
    start.flags = kFixedTimeOfDay;
    start.time_of_day = 12.0f;
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'766'000'123));
    auto messages = internal::offline_messages(session_testing::shared_sample_pack(), start, now);
    ASSERT_TRUE(messages.has_value()) << messages.error().full_text();
    // Must be an ASSERT, because the lines below index up to 5. Each `std::get` then checks the
    // order as well, since it throws when a message of another kind stands in that place.
    ASSERT_EQ(messages->size(), 6u);
    const auto& hello = std::get<ev::Connected>((*messages)[0]);
    EXPECT_EQ(hello.hello.character_id, 1u);
    EXPECT_EQ(hello.hello.tick_hz, 20);
    EXPECT_EQ(hello.hello.clock_rate, 4096);
    EXPECT_FALSE(hello.resumed);
    // The hello has to carry the stamp of the very folder the walk plays on, so it is compared
    // with the manifest read from disk.
    const auto manifest = packs::read_folder_manifest(session_testing::shared_sample_pack());
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(hello.stamp, manifest->stamp);

    const auto& welcome = std::get<wire::event::Welcome>(std::get<ev::World>((*messages)[1]).event).record;
    // -90 degrees in 65536ths of a turn; the character entry below must carry the same heading as
    // the welcome.
    EXPECT_EQ(welcome->heading, 49152);
    EXPECT_EQ(welcome->state.position, (Position{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ}));
    EXPECT_TRUE(welcome->state.grounded);
    EXPECT_EQ(welcome->mover.roll_landing_divisor, 2);
    EXPECT_TRUE(welcome->mover.may_fly);
    EXPECT_TRUE(check_mover(welcome->mover).has_value());
    EXPECT_EQ(welcome->sky.planet_radius_m, packgen::sample_planet(0).radius);

    const auto& play = std::get<ev::Play>((*messages)[2]).event;
    ASSERT_EQ(play.characters.size(), 1u);
    EXPECT_EQ(play.characters[0].name, kOfflineCharacterName);
    // The character in play is also the single entry of the list, equal in every field that its
    // comparison covers.
    EXPECT_EQ(play.character, play.characters[0]);
    EXPECT_EQ(play.characters[0].heading, 49152);

    const auto& environment =
        std::get<wire::event::Environment>(std::get<ev::World>((*messages)[3]).event).record;
    // The half-day's start 1765972800 plus 12 × 1800 gives 1765994400. The calendar date must be
    // derived from this clock and not from `now`.
    const std::int64_t clock = 1'766'000'123 / 43'200 * 43'200 + 21'600;
    EXPECT_EQ(environment->unix_seconds, clock);
    EXPECT_EQ(environment->calendar.date.year, calendar::civil_from_unix(clock).year);

    // The sample's resident: a townsfolk entry of the slot list, and its place in the snapshot.
    const auto& slots = std::get<wire::event::SlotChanges>(std::get<ev::World>((*messages)[4]).event);
    EXPECT_EQ(slots.spawned, (std::vector<wire::SlotSpawn>{{0, packgen::kSampleResident, 2, packgen::kSampleResidentCode}}));
    EXPECT_TRUE(slots.despawned.empty());

    const auto& snapshot = std::get<ev::ReplicaSample>((*messages)[5]).sample;
    // The first snapshot carries the whole own state, and its position must equal the welcome's,
    // so that the character starts where it was welcomed.
    ASSERT_TRUE(std::holds_alternative<wire::own_state::Full>(snapshot.own_state));
    EXPECT_EQ(std::get<wire::own_state::Full>(snapshot.own_state).state.position, welcome->state.position);
    ASSERT_EQ(snapshot.changed.size(), 1u);
    const wire::ChangedSlot& resident = snapshot.changed[0];
    EXPECT_EQ(resident.entity_id, packgen::kSampleResident);
    // The same slot number and entity id as in the slot list above; that is how the movement
    // sample and the townsfolk entry belong together.
    EXPECT_EQ(resident.slot, 0);
    // Sample positions are whole numbers of 1/64, so a coordinate of 1.5 would be sent as 96.
    EXPECT_EQ(resident.record.x, static_cast<std::int32_t>(packgen::kSampleResidentAhead * 64));
    EXPECT_EQ(resident.record.y, static_cast<std::int32_t>(packgen::kSampleSpawnHeight * 64));
    EXPECT_EQ(resident.record.z, static_cast<std::int32_t>(packgen::kSampleSpawnZ * 64));
    EXPECT_EQ(resident.record.heading, 512);  // half a turn in ten bits
}

// A pack without a residents file has nobody standing in it; a refused one starts nothing.
TEST(WalkStartTest, ResidentsComeOnlyFromAResidentsFileTheStartAccepts) {
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'766'000'123));
    // Makes a step that overwrites the residents file with `text`. The text is copied into a
    // string because the returned function is kept in the table and runs later than this call.
    const auto with = [](std::string_view text) {
        return [text = std::string(text)](const std::filesystem::path& f) { std::ofstream(f / "residents.json") << text; };
    };
    // An empty `refusal` means the pack is accepted with `messages` messages; otherwise it is the
    // beginning of the expected failure text, and `messages` is not looked at.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        std::size_t messages;
        std::string refusal;
    };
    // Five messages are the usual six without the slot list, which is left out both when the file
    // is missing and when its list is empty. The own character case uses id 1, the id the offline
    // hello gives the player.
    const Case cases[] = {
        {"no residents file", [](const std::filesystem::path& f) { std::filesystem::remove(f / "residents.json"); }, 5, ""},
        {"nobody", with("[]"), 5, ""},
        {"not a list", with(R"({"id": 9})"), 0, std::string(kResidentsRefused) + ": "},
        {"no code", with(R"([{"id": 9, "code": 0, "position": [0, 0, 0]}])"),
         0, std::string(kResidentsRefused) + ": "},
        {"the own character", with(R"([{"id": 1, "code": 1, "position": [0, 0, 0]}])"), 0,
         std::string(kResidentsRefused) + ": " + std::string(kResidentIsOwnCharacter)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils its own copy, since the sample pack is shared with other tests and must
        // stay as it is.
        const testing::TempFolder folder;
        std::filesystem::copy(session_testing::shared_sample_pack(), folder.path(), std::filesystem::copy_options::recursive);
        c.spoil(folder.path());
        // Lists the folder again after the change. With the old manifest the pack could be refused
        // for a file that no longer matches, before its residents are judged.
        ASSERT_TRUE(packgen::write_folder_manifest(folder.path()).has_value());
        const auto messages = internal::offline_messages(folder.path(), sample_start(), now);
        if (c.refusal.empty()) {
            ASSERT_TRUE(messages.has_value()) << messages.error().full_text();
            ASSERT_EQ(messages->size(), c.messages);
            // The snapshot still comes last when nobody stands in the pack, only without changed
            // slots.
            EXPECT_TRUE(std::get<ev::ReplicaSample>(messages->back()).sample.changed.empty());
            continue;
        }
        ASSERT_FALSE(messages.has_value());
        // Only the beginning is compared, because a detail of the particular mistake may follow
        // the prefix.
        EXPECT_TRUE(messages.error().full_text().starts_with(c.refusal)) << messages.error().full_text();
        // The walk keeps the refusal as its loading failure and starts no thread.
        Walk walk = walk_testing::make_walk(folder.path());
        walk.entry.offline = sample_start();
        start(walk);
        ASSERT_TRUE(walk.loading_failure.has_value());
        // Both ways in must give the same words: the messages called directly, and the start that
        // stores the failure in the walk.
        EXPECT_EQ(*walk.loading_failure, messages.error().full_text());
        EXPECT_FALSE(walk.session_thread.joinable());
    }
}

// Broken planet packs fail the start with their texts, and no thread starts.
TEST(WalkStartTest, ABrokenPlanetPackStartsNothing) {
    // `relist` says whether the manifest is written again after the spoiling. With it the planet
    // file itself is judged; without it the listed hash no longer fits.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
        bool relist;
        std::string text;
    };
    overview::Planet two = packgen::sample_planet(0);
    // Adding a copy of the vector's own first element is allowed even when the vector has to grow.
    // The copy then moves to continent 1, which gives the planet a second continent.
    two.places.push_back(two.places.front());
    two.places.back().continent = 1;
    // The last two cases write the same four bytes and differ only in `relist`: listed again, the
    // file fails as a truncated record; not listed again, it fails on its hash before its content
    // matters.
    const Case cases[] = {
        {"two continents",
         [&](const std::filesystem::path& f) {
             const auto bytes = packgen::write_planet(two);
             // The stream is a temporary that closes at the end of this statement, so the bytes
             // are on disk before the folder is listed again.
             std::ofstream(f / "planet.bin", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
         },
         true, std::string(kOneContinent)},
        {"no planet", [](const std::filesystem::path& f) { std::filesystem::remove(f / "planet.bin"); }, true,
         std::string(kNoPlanetFile)},
        {"not a planet", [](const std::filesystem::path& f) { std::ofstream(f / "planet.bin") << "QMPL"; }, true,
         std::string(formats::kTruncatedRecord)},
        {"changed after listing", [](const std::filesystem::path& f) { std::ofstream(f / "planet.bin") << "QMPL"; },
         false, "pack hash mismatch: planet.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempFolder folder;
        std::filesystem::copy(session_testing::shared_sample_pack(), folder.path(), std::filesystem::copy_options::recursive);
        c.spoil(folder.path());
        if (c.relist) {
            ASSERT_TRUE(packgen::write_folder_manifest(folder.path()).has_value());
        }
        Walk walk = walk_testing::make_walk(folder.path());
        // Making the walk succeeds even on these packs, so the failure checked below can only come
        // from `start`.
        ASSERT_FALSE(walk.loading_failure.has_value()) << *walk.loading_failure;
        walk.entry.offline = sample_start();
        start(walk);
        ASSERT_TRUE(walk.loading_failure.has_value());
        EXPECT_EQ(*walk.loading_failure, c.text);
        EXPECT_FALSE(walk.session_thread.joinable());
        // The session's channels are not set up either, so code that reads events has to check
        // `events_rx` first.
        EXPECT_FALSE(walk.events_rx.has_value());
    }
}

// Collects the walk's events until `done` says so; a minute without is a failure.
template <typename Done>
bool drain_until(Walk& walk, std::vector<WorldEvent>& seen, Done done) {
    // A steady clock, so that a change of the system time neither shortens nor stretches the
    // minute.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < give_up) {
        while (auto event = walk.events_rx->try_receive()) {
            seen.push_back(std::move(*event));
            // Returns at the first event that satisfies `done` and leaves later ones in the
            // channel, where the next call finds them.
            if (done(seen.back())) return true;
        }
        // Reached only when the channel is empty, so waiting for the session thread does not keep
        // a core busy.
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

TEST(WalkStartTest, AnOfflineWalkOnTheSampleWalksWithoutAnyNetwork) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_FALSE(walk.loading_failure.has_value()) << *walk.loading_failure;
    walk.entry.offline = sample_start();
    // Taken before the start, so that any socket the walk opened and still held would show up as a
    // difference at the end.
    const std::set<std::string> sockets = open_sockets();
    start(walk);
    ASSERT_TRUE(walk.session_thread.joinable());
    ASSERT_TRUE(walk.events_rx.has_value());

    const Position spawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};
    std::vector<WorldEvent> seen;
    // Both flags stay set once seen, so the phase and the welcome may come in either order; the
    // wait ends at the first own movement at the spawn after both.
    bool in_world = false, welcomed = false;
    ASSERT_TRUE(drain_until(walk, seen, [&](const WorldEvent& e) {
        if (const auto* p = std::get_if<we::Phase>(&e)) in_world = in_world || p->phase.index() == 2;
        if (std::holds_alternative<we::Welcome>(e)) welcomed = true;
        const auto* own = std::get_if<we::OwnMovement>(&e);
        return in_world && welcomed && own && own->state.position == spawn;
    })) << "no own movement at the spawn";
    // The search result is used without comparing it to the end, because the wait above succeeds
    // only after a welcome has been put into `seen`.
    EXPECT_EQ(std::get<we::Welcome>(*std::find_if(seen.begin(), seen.end(),
                                                  [](const WorldEvent& e) { return std::holds_alternative<we::Welcome>(e); }))
                  .tick_hz,
              20u);

    // Forward held in the link: every step goes further from the spawn, and nothing is corrected.
    walk.host_link->lock()->input = session_testing::walking(0);
    std::vector<we::OwnMovement> moves;
    // Starts the record afresh, so the check for corrections further down covers the walking part
    // only.
    seen.clear();
    ASSERT_TRUE(drain_until(walk, seen, [&](const WorldEvent& e) {
        const auto* own = std::get_if<we::OwnMovement>(&e);
        // Reports still at the spawn come from before the held input took effect and would break
        // the rule that each distance is greater than the last.
        if (!own || own->state.position == spawn) return false;
        // Each tick once: acknowledgements report the same tick again.
        if (moves.empty() || own->predicted_tick != moves.back().predicted_tick) moves.push_back(*own);
        return moves.size() >= 12;
    }));
    for (std::size_t i = 1; i < moves.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(moves[i].predicted_tick, moves[i - 1].predicted_tick);
        // Distance over the ground only; the height is compared separately and has to stay at the
        // spawn's.
        const auto distance = [&](const we::OwnMovement& m) {
            return std::hypot(m.state.position.x - spawn.x, m.state.position.z - spawn.z);
        };
        EXPECT_GT(distance(moves[i]), distance(moves[i - 1]));
        // Stricter than the check for rising ticks: no tick may be skipped between two reports, so
        // twelve moves are twelve ticks in a row.
        EXPECT_EQ(moves[i].predicted_tick, moves[i - 1].predicted_tick + 1);
        EXPECT_FLOAT_EQ(moves[i].state.position.y, spawn.y);  // flat ground
        EXPECT_EQ(moves[i].float_drift, 0u);
        EXPECT_EQ(moves[i].corrections_over_5cm, 0u);
    }
    // Without at least one comparison, the zero drift and zero corrections above would prove
    // nothing.
    EXPECT_GT(moves.back().compared, 0u);
    for (const WorldEvent& e : seen) EXPECT_FALSE(std::holds_alternative<we::Corrected>(e));
    // The very same sockets as before the start, none added and none closed.
    EXPECT_EQ(open_sockets(), sockets);

    // The drop returns at once; the session thread ends on its own and lets go of the link.
    std::weak_ptr<host::HostLink> link = walk.host_link;
    ::testing::internal::CaptureStdout();
    { [[maybe_unused]] Walk dropped = std::move(walk); }
    // The weak pointer does not keep the link alive, so it expires when the last owner lets go.
    // With the walk gone, that is the session thread, and the wait ends as soon as it has finished
    // with the link.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!link.expired() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(link.expired());
    // Read only after the wait, so that it includes what the session thread prints on its way out.
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The `m4_watch` text must be there, which shows that the capture caught the session's output
    // and gives the missing `walk resync` below its meaning.
    EXPECT_NE(out.find("m4_watch"), std::string::npos) << out;
    EXPECT_EQ(out.find("walk resync"), std::string::npos) << out;
}

}  // namespace
}  // namespace qm::walk
