// test-labels: world_tells walk
// A walk on the loopback world server: the world's frames and acts reach the walk through the
// world network thread, the session thread and the receive step, and each family ends where
// the player meets it (chat lines, the HUD's lines, the queues, the stop reason, the mixer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "qm_client/strings/strings.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/frame/panel_handoff.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"
#include "tools/packgen/flight_routes_writer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

// The server's clock starts here and the ticks in the tests are offsets from it: the door's entry
// is at 1002, the flight's start at 1005.
constexpr std::uint32_t kFirstTick = 1000;
// The welcome and both snapshots place the own character here, so it stands still for the length
// of a test.
const Position kSpawn{0.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

// The bytes of a JSON body as they go on the wire, with no terminating zero.
std::vector<std::uint8_t> text_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A temporary file that takes the receive step's output, so a test can search what was written so
// far and let the walk go on writing.
struct Capture {
    std::FILE* file = std::tmpfile();
    ~Capture() { std::fclose(file); }
    std::string text() const {
        // What was written may still sit in the stream's buffer, and switching from writing to
        // reading needs a flush or a seek in between.
        std::fflush(file);
        std::rewind(file);
        std::string out;
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
        // Goes back to the end, so the next write is appended; C also asks for a seek between a
        // read and a following write on the same stream.
        std::fseek(file, 0, SEEK_END);
        return out;
    }
};

// Joins a loopback server to a walk with a running session thread. A test sends from the server,
// then waits in `until`, which runs the receive step on the test's side; nothing reaches the
// walk's received state between those waits. Failures are kept in `failure_` and looked at once
// the coroutine is over.
class WorldTellsTest : public world_client::testing::WorldClientFixture {
  protected:
    void SetUp() override {
        WorldClientFixture::SetUp();
        net::testing::WorldServerOptions options;
        options.hello = net::testing::default_server_hello();
        options.hello.clock_tick = kFirstTick;
        // Read before the options are moved into the server; the encoders need the same slot width
        // the hello announces.
        slot_bits_ = options.hello.slot_bits;
        server_ = &start_server(std::move(options));
        // The tests write their own snapshots, with sequence 1 on entering and 2 for the wolf's
        // move, so the server is told to send none.
        server_->set_snapshots(false);
        walk_.emplace(walk_testing::make_walk(session_testing::shared_sample_pack()));
        ASSERT_FALSE(walk_->loading_failure.has_value()) << *walk_->loading_failure;
        // The tests read the play state without asking whether it is there, so one is made when
        // the walk comes without it, before the session starts.
        if (!walk_->play) walk_->play.emplace(play::Play::create({}, {}));
        walk_testing::start_online(*walk_, config_for(server_->address()), tickets, pki());
        ASSERT_TRUE(walk_->session_thread.joinable());
    }
    void TearDown() override {
        // The walk goes first, so its session ends before the base fixture takes down what the
        // session talks to.
        EXPECT_TRUE(walk_testing::end_walk(walk_));
        WorldClientFixture::TearDown();
    }

    void send_event(const wire::ServerEvent& event) {
        // The kind and the body are encoded apart, as `send` takes them; kinds without a
        // ServerEvent here, such as mail and chat, are sent as raw bytes instead.
        server_->send(wire::encode::event_kind(event), wire::encode::encode_event(event, slot_bits_));
    }
    // The receive step runs until `done`, as the walk frame runs it.
    asio::awaitable<bool> until(std::function<bool()> done) {
        // Each poll applies the waiting events and only then asks `done`, so the condition sees
        // their effects. The wait gives up after 60 seconds and returns false. A failure does not
        // end the wait: it is stored, a later one replacing it, and the test reports it at its
        // end.
        co_return co_await eventually([&] {
            auto applied = receive::apply_world_events(*walk_, out_.file, err_.file);
            if (!applied) failure_ = applied.error();
            return done();
        }, 60s);
    }
    // `kind` is the index in WorldEvent, so applied(14) counts welcomes. An event with a refused
    // value in it still counts, as the discovery test relies on.
    std::uint64_t applied(std::size_t kind) const { return walk_->received.applied[kind]; }
    std::vector<std::string> chat() const {
        std::vector<std::string> out;
        for (const play::ChatLine& line : walk_->play->hud.chat.lines) out.push_back(line.text);
        return out;
    }
    // Compares whole lines, so a text that is only part of a line is not found.
    bool chat_has(std::string_view text) const {
        for (const std::string& line : chat()) {
            if (line == text) return true;
        }
        return false;
    }

    // The play requests the server read, in order.
    std::vector<PlayRequest> play_requests() const { return server_->log().play_requests; }

    // In the world: the welcome and a first snapshot.
    asio::awaitable<bool> enter() {
        // Nothing is sent before the server has the client joined; if that takes over 60 seconds
        // the test learns it from the false result.
        if (!co_await eventually([&] { return server_->joined(); }, 60s)) co_return false;
        send_event(wire::event::Welcome{session_testing::welcome_at(kSpawn)});
        wire::SnapshotHeader header;
        // Sequence 1 at the server's first tick; a later snapshot in the same test has to count on
        // from these.
        header.sequence = 1;
        header.tick = kFirstTick;
        header.aux16 = 4096;
        header.aux8 = 2;
        MoveState standing;
        standing.position = kSpawn;
        standing.grounded = true;
        // The list of other entities is empty, so this snapshot carries the own character's state
        // alone.
        server_->send_datagram(wire::testing::snapshot_datagram(header, wire::own_state::Full{0, standing}, {}, 8));
        // The snapshot comes as a datagram, beside the stream's events: its clock may be read
        // after them.
        co_return co_await until([&] {
            // Phase 2 is InWorld, and 14, 15 and 29 are the welcome, the own movement and the
            // snapshot's tick. Waiting for all of them lets a test start with the character placed
            // and the clock known.
            return walk_->phase.index() == 2 && applied(14) >= 1 && applied(15) >= 1 && applied(29) >= 1;
        });
    }

    // Not owned: it points at the server that start_server made in SetUp, and is null before that.
    net::testing::WorldServer* server_ = nullptr;
    std::uint8_t slot_bits_ = 8;
    // Empty until SetUp builds it, since it needs the base fixture's set-up to have run; TearDown
    // hands it to end_walk.
    std::optional<Walk> walk_;
    Capture out_;
    Capture err_;
    std::optional<Stopped> failure_;
};

// Sends one message of each sort and waits for their counts before looking at the chat and the
// HUD. The second half turns the warning that is left in the play state into a banner and a sound.
TEST_F(WorldTellsTest, NoticesLinesAndProgressReachChatAndHud) {
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter());
        EXPECT_GE(applied(44), 1u);  // the phase
        EXPECT_GE(applied(29), 1u);  // the tick clock of the snapshot

        send_event(wire::event::StringNotice{61001});
        send_event(wire::event::Announcement{wire::Announcement{wire::announcement::Info{"Market day"}}});
        send_event(wire::event::Announcement{wire::Announcement{wire::announcement::Warning{"Storm coming"}}});
        wire::event::Progress gain;
        // The banner groups the digits by thousands: 1234567 becomes "+1,234,567 XP".
        gain.value_a = 1234567;
        send_event(gain);
        const std::uint8_t mail[] = {9, 0, 0, 0, 0, 0, 0, 1};
        server_->send(wire::kKindNewMailNotice, mail);
        server_->send(wire::kKindChatEvent,
                      text_bytes(R"({"press":0,"channel":"Say","character":17,"name":"Ada","text":"hello","error":0})"));
        // Two announcements are needed, the info and the warning; with one, the check for the
        // warning's line could run before it came.
        EXPECT_TRUE(co_await until([&] { return applied(5) && applied(6) >= 2 && applied(41) && applied(12) && applied(10); }));
        EXPECT_TRUE(chat_has(strings::text("game_61001")));
        EXPECT_TRUE(chat_has("Market day"));
        EXPECT_TRUE(chat_has("Storm coming"));
        EXPECT_TRUE(chat_has(strings::text("new_mail")));
        EXPECT_TRUE(chat_has("hello"));
        EXPECT_EQ(walk_->play->hud.banner_in.text, "+1,234,567 XP");
        EXPECT_TRUE(walk_->play->world_warning);

        // The warning's cue goes through the sound library to the mixer.
        auto [mixer, commands] = audio::command_channel::unbounded<audio::MixerCommand>();
        // The walk gets the sending end and the test keeps `commands`, so what would go to the
        // mixer can be read here.
        walk_->frame.sound.mixer = std::move(mixer);
        walk_->frame.sound.library.add_builtin_cues();
        // Gives the warning's cue the sound of the library's first built-in one, so asking for it
        // has something to play. The right side is evaluated first, so begin() cannot be the new
        // entry; it needs the library to hold at least one cue.
        walk_->frame.sound.library.cues["notice_warning_appear"] = walk_->frame.sound.library.cues.begin()->second;
        // Takes the waiting cues and the warning out of the play state, which is why the cue list
        // is empty afterwards and the announcement has a body.
        tell_player(*walk_, FrameClock::now());
        EXPECT_TRUE(walk_->play->sound_cues.empty());
        // With no announcement the default one is compared, so the check fails instead of reading
        // an empty optional.
        EXPECT_EQ(walk_->play->hud.announcement.value_or(world_hud::Announcement{}).body, strings::text_with("announce_warning", {{"text", "Storm coming"}}));
        // Reads the channel until it is empty, since other commands may stand before or after the
        // one that plays the sound.
        bool played = false;
        while (auto command = commands.try_receive()) played = played || std::holds_alternative<audio::Play>(*command);
        EXPECT_TRUE(played);
    });
    EXPECT_FALSE(failure_) << (failure_ ? failure_->detail : "");
}

// Sends lists that hold a duplicate or a value out of range beside good ones, to show that the
// good values are kept and the bad one is written to the error output.
TEST_F(WorldTellsTest, PlacesAndQueuesAndOutOfRangeValues) {
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter());
        // The grid is 4 by 2, so it has cells 0 to 7, and one byte holds a bit for each.
        auto grid = wire::DiscoveryGrid::create(1, 2, 4, 2, std::vector<std::uint8_t>(1, 0));
        send_event(wire::event::DiscoveryGrid{*grid});
        // Cell 1 sets bit 1, which makes the byte 0x02; cell 8 is the first one past the grid and
        // is refused without costing cell 1 its place.
        send_event(wire::event::DiscoveredCells{{1, 8}});
        // Arrives as the known flight points, where each index is kept once in the order first
        // seen: 7, 7, 3 becomes 7, 3.
        send_event(wire::event::ShortList{{7, 7, 3}});
        wire::SpecialEvent festival;
        festival.name = "Lanterns";
        festival.start = 10;
        festival.end = 20;
        send_event(wire::event::SpecialEvents{{festival}});
        server_->send(wire::kKindServicePanel, text_bytes(R"({"deposits":[1,2,3],"durations":[1,2,3],)"
                                                          R"("body_chars":500,"subject_chars":64,"attachments":2,"kind":1})"));
        server_->send(wire::kKindTownsfolkEvent,
                      text_bytes(R"({"press":3,"conversation":3,"resident":99,"input_max_characters":120,"error":0,)"
                                 R"("state":{"Reply":{"reply":{"Text":"Well met"},"quick_picks":[{"Key":"townsfolk_goodbye"}]}}})"));
        // The grid and the cells are both of kind 4, so two are awaited; after the first one the
        // bits would still be 0.
        EXPECT_TRUE(co_await until([&] { return applied(4) >= 2 && applied(2) && applied(3) && applied(13) && applied(11); }));
        EXPECT_TRUE(walk_->received.discovery &&
                    walk_->received.discovery->bits == std::vector<std::uint8_t>{0x02});
        EXPECT_NE(err_.text().find("receive refused kind=4: cell 8 past the grid of 8\n"), std::string::npos);
        EXPECT_EQ(walk_->received.known_flight_points, (std::vector<std::uint16_t>{7, 3}));
        EXPECT_TRUE(walk_->received.special_events.size() == 1 && walk_->received.special_events[0].name == "Lanterns");
        EXPECT_EQ(walk_->play->market.panel.attachments, 2u);
        EXPECT_TRUE(walk_->play->townsfolk_events.size() == 1 && walk_->play->townsfolk_events[0].resident == 99);
    });
    EXPECT_FALSE(failure_) << (failure_ ? failure_->detail : "");
}

// The play event goes out before the welcome and the first snapshot, then the world announces a
// countdown and closes; the walk has to connect the two.
TEST_F(WorldTellsTest, APlayEventBringsTheEntryGroundAndAStopKeepsItsWords) {
    run([&]() -> asio::awaitable<void> {
        // Waits for the join only: enter() would place the own character, and the play event must
        // come before that.
        EXPECT_TRUE(co_await eventually([&] { return server_->joined(); }, 60s));
        // The character comes with the play event before the own character is placed.
        server_->send(wire::kKindPlayEvent,
                      text_bytes(R"({"press":0,"characters":[],"items":[],"bank_open":false,"error":0,)"
                                 R"("character":{"id":5,"name":"Ana","position":[-0.5,2,600],"heading":0,"hp":10}})"));
        EXPECT_TRUE(co_await until([&] { return applied(9) >= 1; }));
        // The x of -0.5 lies in tile -1, so the tile is found by rounding down and not toward
        // zero, which would give 0.
        EXPECT_NE(err_.text().find("entry_ground accepted tile=TileKey { x: -1, z: 1 } tile_resident=false"),
                  std::string::npos)
            << err_.text();

        EXPECT_TRUE(co_await enter());
        send_event(wire::event::Announcement{wire::Announcement{
            wire::announcement::Countdown{"back at six", StopReason::Maintenance, 30}}});
        // The countdown must be applied before the close, because the stop takes its reason and
        // its words from it.
        EXPECT_TRUE(co_await until([&] { return walk_->play->world_stop.has_value(); }));
        // The world closes for a restart: the countdown becomes the stop's reason.
        server_->close(1, "restart");
        // Phase 3 is Reconnecting: this close makes the walk wait for the world to return, and
        // `failure_` stays empty.
        EXPECT_TRUE(co_await until([&] { return applied(7) >= 1 && walk_->phase.index() == 3; }));
        EXPECT_TRUE(walk_->stop_known);
        EXPECT_EQ(walk_->stop_notice, "back at six");
        EXPECT_EQ(host::status_key(*walk_), "world_stopped_maintenance");
    });
    EXPECT_FALSE(failure_) << (failure_ ? failure_->detail : "");
}

// Follows play requests from the pending list through the hand-off to the server and back as
// refusals, matched to a slot by press number.
TEST_F(WorldTellsTest, AFreshPlayStateAsksOneListAndARefusedSlotPressMarksItsSlotOnly) {
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter());
        // The fresh connection forgot the old one: the restarted play state asks for the list once.
        EXPECT_GE(applied(43), 1u);
        play::Play& p = *walk_->play;
        EXPECT_EQ(p.pending_actions.size(), 1u);
        // A googletest ASSERT leaves with a plain return, which a coroutine may not contain, so
        // the check is an EXPECT and the test leaves by co_return before it reads an element.
        if (p.pending_actions.size() != 1u) co_return;
        EXPECT_TRUE(std::holds_alternative<play_intent::List>(p.pending_actions.front().action));
        EXPECT_TRUE(hand_off_panels(*walk_, WalkClock::now()));
        // Only the server's log is watched here; the receive step does not run, so no answer is
        // applied until the next `until`.
        EXPECT_TRUE(co_await eventually([&] { return !play_requests().empty(); }, 60s));
        EXPECT_EQ(play_requests().size(), 1u);
        EXPECT_TRUE(std::holds_alternative<play_intent::List>(play_requests().front().action));

        // Two clicks on slot 2 ask for ability 1 twice; the world refuses both. The slot
        // awaits the second press and shows why; the first one's refusal finds no slot.
        Combat combat;
        combat.abilities.resize(3);
        p.snapshot.combat = combat;
        // Set before the two presses are handed off, so that both are answered with this code.
        server_->set_play_error(61001);
        world_hud::apply_hud_action(p, world_hud::HudAction{4, 2}, 0);
        world_hud::apply_hud_action(p, world_hud::HudAction{4, 2}, 0);
        // Turns the two clicks into pending actions; the count of 2 after it also shows that the
        // hand-off took the list request away.
        take_action_events(*walk_, WalkClock::now());
        EXPECT_EQ(p.pending_actions.size(), 2u);
        if (p.pending_actions.size() != 2u) co_return;
        // Copied now because the hand-off takes the presses out of the pending list, and the error
        // text below is checked for this number.
        const std::uint32_t first = p.pending_actions[0].press;
        // The second click overwrote the first one's number, so only the second answer can match
        // the slot.
        EXPECT_EQ(p.hud.slot_presses[2], p.pending_actions[1].press);
        EXPECT_TRUE(hand_off_panels(*walk_, WalkClock::now()));
        EXPECT_TRUE(co_await until([&] { return applied(1) >= 2; }));
        EXPECT_EQ(play_requests().size(), 3u);
        if (play_requests().size() != 3u) co_return;
        EXPECT_EQ(play_requests().back().action, PlayIntent{play_intent::Ability{1}});
        EXPECT_NE(err_.text().find("receive refused kind=1: no slot awaits press " + std::to_string(first) + "\n"),
                  std::string::npos)
            << err_.text();
        EXPECT_EQ(walk_->play->hud.slots[2].state, world_hud::kSlotRefused);
        EXPECT_EQ(walk_->play->hud.notice, strings::game_text(61001));
        // Both presses are forgotten once answered, including the one whose refusal found no slot.
        EXPECT_TRUE(walk_->received.action_presses.empty());
    });
    EXPECT_FALSE(failure_) << (failure_ ? failure_->detail : "");
}

// Sends one event of each family, pairs it with the kind it should arrive as, and then looks at
// what each one changed in the walk; a second snapshot moves one of the entities.
TEST_F(WorldTellsTest, EntitiesDoorsWeatherBlowsAndLitterReachTheWalk) {
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter());
        EXPECT_GE(applied(20), 1u);  // the welcome's sky
        wire::event::SlotChanges spawn;
        spawn.tick = kFirstTick;
        // Each row is a slot, an entity, a number that picks the sort of code, and the code. The
        // four rows differ in that number, so this one event brings kinds 35 to 38.
        spawn.spawned = {{1, 500, 1, 7}, {2, 501, 2, 8}, {3, 502, 3, 9}, {4, 503, 0, 10}};
        wire::event::SlotChanges despawn;
        despawn.tick = kFirstTick;
        // Slot 4 is entity 503, the one expected to be gone at the end.
        despawn.despawned = {4};
        auto environment = std::make_shared<qm::Environment>();
        environment->unix_seconds = 1'800'000'000;
        environment->rain = 0.5f;
        wire::event::TimedFlagUpdate door;
        door.stamp = kFirstTick;
        door.entry = wire::TimedFlagEntry{kFirstTick + 2, 77, true};
        wire::event::CombatLines blows;
        blows.stamp = kFirstTick;
        blows.lines = {wire::CombatLine{}};
        // Each event and the kind it becomes at the receive step.
        const std::pair<wire::ServerEvent, std::size_t> table[] = {
            {spawn, 35},
            {wire::event::SlotName{1, "Grey wolf"}, 39},
            {wire::event::SlotValue{1, 12}, 40},
            {wire::event::SlotRecord{1, 5, {}}, 32},
            {despawn, 31},
            {wire::event::Environment{environment}, 21},
            {door, 0},
            {blows, 33},
            {wire::event::PlantStatesB{{wire::PlantStateEntry{1, 2, kFirstTick, 3, 1, 0}}}, 25},
            {wire::event::PlantStatesA{{wire::PlantStateEntry{1, 2, kFirstTick, 4, 1, 2}}}, 28},
            {wire::event::LitterKickList{0, {}}, 24},
        };
        // The order of the table matters: the name, the level and the look address slot 1 and need
        // the spawn first, and the despawn needs its slot filled.
        for (const auto& [event, kind] : table) send_event(event);
        EXPECT_TRUE(co_await until([&] {
            for (const auto& [event, kind] : table) {
                if (applied(kind) == 0) return false;
            }
            // These three kinds come from the same spawn as 35, so the table has no row for them.
            return applied(36) && applied(37) && applied(38);
        }));
        // Asks again kind by kind, so that after a timed-out wait the output names the kinds that
        // did not come.
        for (const auto& [event, kind] : table) EXPECT_GE(applied(kind), 1u) << "kind " << kind;

        // The entity table: codes, name, level; the released one is gone.
        const EntityTable& e = walk_->entities;
        EXPECT_TRUE(e.contains(500));
        // Leaves before at(), which would throw for an entity that is not in the table.
        if (!(e.contains(500))) co_return;
        EXPECT_EQ(e.at(500).secondary_code, 7);
        EXPECT_EQ(e.at(500).name, "Grey wolf");
        EXPECT_EQ(e.at(500).tag_value, 12);
        EXPECT_EQ(e.at(500).looks.size(), 1u);
        EXPECT_TRUE(e.contains(501) && e.at(501).primary_code == 8);
        EXPECT_TRUE(e.contains(502) && e.at(502).servitor_value != 0);
        EXPECT_FALSE(e.contains(503));
        // The weather, the door's push and the blow's line.
        EXPECT_TRUE(walk_->frame.environment);
        if (!(walk_->frame.environment)) co_return;
        EXPECT_FLOAT_EQ(walk_->sky_clock.rain, 0.5f);
        EXPECT_NE(std::find(walk_->frame.own_gait.requests.begin(), walk_->frame.own_gait.requests.end(), "door_push"),
                  walk_->frame.own_gait.requests.end());
        EXPECT_EQ(walk_->frame.combat_lines.size(), 1u);

        // The wolf moves 5 m from the own character in the next snapshot.
        wire::SnapshotHeader header;
        // One sequence number and one tick past the snapshot sent on entering, so it is the newer
        // of the two.
        header.sequence = 2;
        header.tick = kFirstTick + 1;
        header.aux16 = 4096;
        header.aux8 = 2;
        MoveState standing;
        standing.position = kSpawn;
        standing.grounded = true;
        wire::MoveRecord wolf;
        // Positions go in 64ths of a metre, so 5 m is 320; the own character stands at x 0.
        wolf.x = 5 * 64;
        wolf.y = static_cast<std::int32_t>(kSpawn.y * 64);
        wolf.z = static_cast<std::int32_t>(kSpawn.z * 64);
        // The wolf is named by slot 1, which the spawn tied to entity 500.
        server_->send_datagram(wire::testing::snapshot_datagram(header, wire::own_state::Full{0, standing},
                                                                {{1, wolf, std::nullopt}}, slot_bits_));
        // The track is awaited as well as the count, since a count alone does not tell that this
        // entity was in the snapshot.
        EXPECT_TRUE(co_await until([&] { return applied(30) >= 1 && !walk_->entities[500].track.empty(); }));
        EXPECT_EQ(walk_->entities[500].track.back().movement.x, wolf.x);
    });
    EXPECT_FALSE(failure_) << (failure_ ? failure_->detail : "");
}

// A flight the world starts on one of the pack's routes, and the line-of-sight answers the
// walk asks of the session's own world, reach the walk's flights and entity table.
TEST_F(WorldTellsTest, AFlightOnThePacksRouteAndTheSessionsSightAnswersReachTheWalk) {
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter());
        wire::event::SlotChanges spawn;
        spawn.tick = kFirstTick;
        spawn.spawned = {{1, 500, 1, 7}};
        send_event(spawn);
        wire::event::KeyedBlock flight;
        // The key is the entity that flies, the 32-bit word its starting tick, the 64-bit value
        // the route's id, and the flag the direction: true arrives as reverse 1.
        flight.key = 500;
        flight.word32 = kFirstTick + 5;
        flight.value64 = packgen::kSampleRouteId;
        flight.flag = true;
        send_event(flight);
        EXPECT_TRUE(co_await until([&] { return applied(8) >= 1 && walk_->entities.contains(500); }));
        EXPECT_EQ(walk_->frame.flights.count(500), 1u);
        if (walk_->frame.flights.count(500) == 0) co_return;
        const flight::RouteEntry& entry = walk_->frame.flights.at(500);
        // The message carried only the id, so a route here shows that it was looked up in the
        // pack.
        EXPECT_TRUE(entry.route && entry.route->path.id == packgen::kSampleRouteId);
        EXPECT_EQ(entry.start_tick, kFirstTick + 5);
        EXPECT_EQ(entry.reverse, 1);

        // High above any ground the segment is clear; an id the walk does not know is dropped.
        walk_->host_link->lock()->segment_checks = {{500, {0, 900, 0}, {3, 900, 0}}, {501, {0, 900, 0}, {3, 900, 0}}};
        EXPECT_TRUE(co_await until([&] { return applied(42) >= 1; }));
        EXPECT_EQ(walk_->entities.at(500).highlight, 1);
        // Asks with contains(), because the index operator would add the entity it is meant to
        // find absent.
        EXPECT_FALSE(walk_->entities.contains(501));
    });
    EXPECT_FALSE(failure_) << (failure_ ? failure_->detail : "");
}

}  // namespace
}  // namespace qm::walk
