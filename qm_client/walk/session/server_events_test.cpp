// test-labels: session_events
#include "qm_client/walk/session/server_events.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "qm_client/walk/session/loader.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/testing/session_rig.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/session/update.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/plant.hpp"
#include "qm_move/trees.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::session {
namespace {

using session_testing::places;
using session_testing::SessionRig;
using session_testing::text_of;
using session_testing::world_frame;
namespace wire_ev = wire::event;
namespace we = walk::world_event;
namespace cd = wire::combat_detail;

// Holds a session that is already connected, with the events of connecting taken away, so a test
// sees only what its own frames cause. Both helpers queue one event and run one update, whose
// result tells whether the session would go on.
class ServerEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rig_.send(session_testing::connected());
        ASSERT_TRUE(update(s()));
        rig_.take_events();
    }

    Session& s() { return *rig_.session; }

    // The frame through the inbox, as the world client passes it on.
    Outcome<void> frame(const wire::ServerEvent& event) {
        rig_.send(world_frame(event));
        return update(s());
    }
    // A value the decoder would not let through, handed over as the world client would.
    Outcome<void> unchecked(wire::ServerEvent event) {
        rig_.send(world_client::event::World{std::move(event)});
        return update(s());
    }

    SessionRig rig_ = SessionRig::make();
};

TEST_F(ServerEventsTest, SlotListSendsEachEntrysKindThenTheReleased) {
    // An entry is a slot, an entity, a kind and a word. Five entries give four events: slot 8
    // sends nothing, and kind 9 in slot 11, which has no case of its own, goes out as a build
    // code.
    ASSERT_TRUE(frame(wire_ev::SlotChanges{1,
                                      {},
                                      {{7, 100, 1, 5},
                                       {8, 200, 0, 0},
                                       {9, 300, 3, (2 << 14) | 77},
                                       {10, 400, 2, 4},
                                       {11, 500, 9, 6}}}));
    auto events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{35, 38, 37, 36}));
    EXPECT_EQ(std::get<we::CreatureCode>(events[0]).entity, 100u);
    EXPECT_EQ(std::get<we::CreatureCode>(events[0]).value, 5);
    // The word (2 << 14) | 77 comes apart into its low 14 bits, 77, and its top two, 2.
    EXPECT_EQ(std::get<we::Servitor>(events[1]).build, 77);
    EXPECT_EQ(std::get<we::Servitor>(events[1]).byte, 2);
    EXPECT_EQ(std::get<we::BuildCode>(events[3]).entity, 500u);
    EXPECT_EQ(s().slots.at(8), 200u) << "kind 0 with value 0 names the slot and sends nothing";

    // The tracks are planted by hand and their contents do not matter. 300 is the control: its
    // slot is not touched by the next frame, so its track has to stay.
    s().observed[100] = Track{1, 2, 3, 4, {}};
    s().observed[300] = Track{1, 2, 3, 4, {}};
    // Slot 7 changes hands; slot 99 was never assigned.
    ASSERT_TRUE(frame(wire_ev::SlotChanges{2, {7, 99}, {{7, 101, 1, 1}}}));
    events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{35, 31}));
    // The despawn empties slot 7 before 101 moves in, so 100 is listed once, as released and not
    // as displaced. The newcomer's code still comes before the list.
    EXPECT_EQ(std::get<we::CreatureCode>(events[0]).entity, 101u);
    EXPECT_EQ(std::get<we::Released>(events[1]).entities, (std::vector<std::uint64_t>{100}));
    EXPECT_EQ(s().slots.at(7), 101u);
    EXPECT_FALSE(s().observed.contains(100)) << "a released entity's track goes";
    EXPECT_TRUE(s().observed.contains(300));
}

// A slot taken without a release: its old entity is no longer replicated, so it goes as if
// released, unless it still holds a slot (or holds the same one again).
TEST_F(ServerEventsTest, ANewcomerInAnOccupiedSlotEndsTheEntityItDisplaced) {
    // Kind 0 with word 0 throughout, which sends nothing, so Released is the only event that can
    // show up in this test.
    ASSERT_TRUE(frame(wire_ev::SlotChanges{1, {}, {{7, 100, 0, 0}, {8, 200, 0, 0}, {9, 300, 0, 0}}}));
    rig_.take_events();
    s().observed[100] = Track{1, 2, 3, 4, {}};
    s().observed[300] = Track{1, 2, 3, 4, {}};
    // 100 is displaced; 200 is named again in its own slot; 300 moves from slot 9 to 12 while
    // 400 takes slot 9.
    ASSERT_TRUE(frame(wire_ev::SlotChanges{2, {}, {{7, 101, 0, 0}, {8, 200, 0, 0}, {12, 300, 0, 0}, {9, 400, 0, 0}}}));
    auto events = rig_.take_events();
    // 300 was displaced from slot 9 as well, but slot 12 names it by the end of the frame, so
    // neither the list nor the tracks lose it.
    ASSERT_EQ(places(events), (std::vector<std::size_t>{31}));
    EXPECT_EQ(std::get<we::Released>(events[0]).entities, (std::vector<std::uint64_t>{100}));
    EXPECT_FALSE(s().observed.contains(100));
    EXPECT_TRUE(s().observed.contains(300));
    // Released and displaced in one event: named once.
    ASSERT_TRUE(frame(wire_ev::SlotChanges{3, {12}, {{9, 500, 0, 0}}}));
    events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{31}));
    EXPECT_EQ(std::get<we::Released>(events[0]).entities, (std::vector<std::uint64_t>{300, 400}));
}

TEST_F(ServerEventsTest, SlotEventsOfUnknownSlotsAreDropped) {
    // Slot 7 names 100 and slot 8 names nobody. Each kind of slot event below is sent once for
    // either, and the ones for slot 8 must succeed without sending anything.
    ASSERT_TRUE(frame(wire_ev::SlotChanges{1, {}, {{7, 100, 0, 0}}}));
    ASSERT_TRUE(frame(wire_ev::SlotName{7, "Ada"}));
    ASSERT_TRUE(frame(wire_ev::SlotName{8, "Nobody"}));
    ASSERT_TRUE(frame(wire_ev::SlotValue{7, 12}));
    ASSERT_TRUE(frame(wire_ev::SlotValue{8, 13}));
    ASSERT_TRUE(frame(wire_ev::SlotRecord{7, 0xABCD, {1, 2, 3, 4, 5, 6, 7}}));
    ASSERT_TRUE(frame(wire_ev::SlotRecord{8, 0xABCD, {}}));
    const auto events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{39, 40, 32}));
    EXPECT_EQ(std::get<we::Name>(events[0]).name, "Ada");
    EXPECT_EQ(std::get<we::Name>(events[0]).entity, 100u);
    EXPECT_EQ(std::get<we::Level>(events[1]).value, 12);
    EXPECT_EQ(std::get<we::GearLook>(events[2]).stamp, 0xABCDu);
    // The last of the seven words, which shows that the whole row was passed on.
    EXPECT_EQ(std::get<we::GearLook>(events[2]).items[6], 7);
}

// The frames are handled one by one but their events are taken together at the end, so the test
// also fixes the order across updates.
TEST_F(ServerEventsTest, ForwardedFramesReachTheWalkUnchanged) {
    ASSERT_TRUE(frame(wire_ev::ShortList{{4, 9}}));
    ASSERT_TRUE(frame(wire_ev::DiscoveredCells{{3, 0xFFFFF}}));
    ASSERT_TRUE(frame(wire_ev::StringNotice{77}));
    ASSERT_TRUE(frame(wire_ev::Progress{1, 2, 3, 4, 5, std::nullopt}));
    wire::LitterMover mover;
    mover.mover_id = 5;
    mover.first_amount = 1;
    mover.first_tick = 40;
    mover.end_tick = 42;
    // A copy that differs only in its id, so the two litter events can be told apart and their
    // order checked.
    wire::LitterMover other = mover;
    other.mover_id = 6;
    ASSERT_TRUE(frame(wire_ev::LitterMoversA{{mover, other}}));
    const auto events = rig_.take_events();
    // Five frames give six events, since the two movers of one frame are sent separately.
    ASSERT_EQ(places(events), (std::vector<std::size_t>{2, 4, 5, 41, 23, 23}));
    EXPECT_EQ(std::get<we::KnownFlightPoints>(events[0]).points, (std::vector<std::uint16_t>{4, 9}));
    EXPECT_EQ(std::get<we::Discovery>(events[1]).cells, (std::vector<std::uint32_t>{3, 0xFFFFF}));
    // A grid and a list of cells share one world event; the cells arrive with no grid at all, not
    // with an empty one.
    EXPECT_FALSE(std::get<we::Discovery>(events[1]).grid.has_value());
    EXPECT_EQ(std::get<we::SystemLine>(events[2]).code, 77u);
    EXPECT_EQ(std::get<we::Progress>(events[3]).progress.value_c, 4u);
    EXPECT_EQ(std::get<we::Litter>(events[4]).mover, mover);
    EXPECT_EQ(std::get<we::Litter>(events[5]).mover, other);
}

TEST_F(ServerEventsTest, EntryFiltersKeepTheExtraOnlyForFlaggedEntries) {
    // Set by hand because the tick of the first list is taken from the session and not from the
    // frame.
    s().authoritative_tick = 500;
    // The fields are the two key halves, tick, index, code and state. Both codes are below 8, so
    // both entries pass the filter; only the state, 4 against 0, decides about the extra.
    const wire::PlantStateEntry flagged{0x11, 0x22, 480, 9, 3, 4};
    const wire::PlantStateEntry plain{0x33, 0, 490, 10, 1, 0};
    ASSERT_TRUE(frame(wire_ev::PlantStatesA{{flagged, plain}}));
    ASSERT_TRUE(frame(wire_ev::PlantStatesB{{plain}}));
    const auto events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{28, 25}));
    const auto& at = std::get<we::FilteredEntriesAt>(events[0]);
    // The list carries the session's tick, 500, while the extra below keeps the entry's own, 480.
    EXPECT_EQ(at.tick, 500u);
    ASSERT_EQ(at.entries.size(), 2u);
    // The second key is the high half: 0x22 shifted up by 32 bits, joined with 0x11.
    EXPECT_EQ(at.entries[0].entity, 0x2200000011u);
    EXPECT_EQ(at.entries[0].value, 9);
    ASSERT_TRUE(at.entries[0].extra.has_value());
    EXPECT_EQ(at.entries[0].extra->value32, 480u);
    EXPECT_EQ(at.entries[0].extra->kind, 3);
    EXPECT_EQ(at.entries[0].extra->flag, 4);
    EXPECT_FALSE(at.entries[1].extra.has_value());
    // The second form goes through the same filter but carries no tick.
    EXPECT_EQ(std::get<we::FilteredEntries>(events[1]).entries.size(), 1u);
}

TEST_F(ServerEventsTest, AnEnvironmentSampleIsTheSessionsBeforeTheWalkSeesIt) {
    auto sample = std::make_shared<Environment>();
    sample->unix_seconds = 946728000 + 43200 + 3600;  // an hour and a half-day past 2000-01-01 12:00
    sample->wind_direction = 16384;
    // Above the range the session's sky keeps: the sky shows 1.0 for it below, while the record
    // the walk receives still has 2.0.
    sample->cloud_cover = 2.0f;
    sample->rain = 0.25f;
    ASSERT_TRUE(frame(wire_ev::Environment{sample}));
    const auto events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{21}));
    // The forwarded record equals the sample in each field, so bringing the session's clock up to
    // date has not altered it.
    EXPECT_EQ(*std::get<we::Environment>(events[0]).record, *sample);
    const walk::SkyClock& sky = s().sky_clock;
    EXPECT_EQ(sky.unix_seconds, sample->unix_seconds);
    EXPECT_DOUBLE_EQ(sky.clock_position, 2.0);  // an hour into the half-day
    EXPECT_NEAR(sky.season_position, 280.0 / 90.0, 0.05);  // early January
    // 16384 is a quarter of 65536 and comes out as a quarter turn in radians.
    EXPECT_FLOAT_EQ(sky.wind_direction, 1.5707964f);
    EXPECT_EQ(sky.cloud_cover, 1.0f);
    EXPECT_EQ(sky.rain, 0.25f);
}

TEST_F(ServerEventsTest, LitterKickTicksAreWidenedAroundTheAuthoritativeTick) {
    // The low byte is 0x05 throughout. From 0x1FF it lies 6 ahead, across the carry; from 0x180 it
    // lies 123 behind; from 0xFFFFFFF0 it lies 21 ahead, across the wrap of the 32-bit counter.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x1FF, 0x205}, {0x180, 0x105}, {0x105, 0x105}, {0x00, 0x05}, {0xFFFFFFF0u, 0x05}};
    for (const auto& [authoritative, widened] : cases) {
        SCOPED_TRACE(authoritative);
        s().authoritative_tick = authoritative;
        ASSERT_TRUE(frame(wire_ev::LitterKickList{0x05, {}}));
        const auto events = rig_.take_events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(std::get<we::LitterKick>(events[0]).tick, widened);
    }
}

TEST_F(ServerEventsTest, FlightsArriveAfterTheirLengthInServerTicks) {
    FlightRoute route;
    route.points = {1, 2};
    route.path.id = 77;
    // The nodes add up to 60 + 40 + 0 = 100 path ticks, which is five seconds at 20 a second.
    route.path.path = {{{0, 0, 0}, 0, 0, 60}, {{10, 0, 0}, 0, 0, 40}, {{20, 0, 0}, 0, 0, 0}};
    s().flight_routes[77] = std::make_shared<const FlightRoute>(route);
    struct Case {
        std::uint16_t tick_hz;
        std::uint32_t departure;
        std::uint32_t arrival;
    };
    // Five seconds are 150, 100 and 35 ticks at the three rates. The last case departs 16 ticks
    // before the counter wraps, so it arrives at 150 - 16 = 134.
    const Case cases[] = {{30, 1000, 1150}, {20, 1000, 1100}, {7, 1000, 1035}, {30, 0xFFFFFFF0u, 134}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick_hz);
        // Connects again to set the rate. The message stays queued until frame runs the update, so
        // one update handles both and the phase event comes ahead of the flight.
        rig_.send(session_testing::connected(c.tick_hz, true));
        ASSERT_TRUE(frame(wire_ev::KeyedBlock{900, c.departure, 77, true, 3, 8}));
        const auto events = rig_.take_events();
        ASSERT_EQ(events.size(), 2u);  // the phase, then the flight
        const auto& start = std::get<we::FlightStart>(events[1]);
        EXPECT_EQ(start.entity, 900u);
        EXPECT_EQ(start.departure, c.departure);
        EXPECT_EQ(start.arrival, c.arrival);
        EXPECT_EQ(start.reverse, 1);
        EXPECT_EQ(start.byte, 8);
        EXPECT_EQ(s().riders.at(900).arrival, c.arrival);
        EXPECT_TRUE(s().mount_codes.empty()) << "another character's flight";
    }
    // The product needs 48 bits, so this fails if the multiplication is ever done in 32. The
    // quotient is too large as well and is cut to 32 bits on both sides of the comparison.
    EXPECT_EQ(flight_arrival(5, std::numeric_limits<std::uint32_t>::max(), 65535), 5 + static_cast<std::uint32_t>((std::uint64_t{0xFFFFFFFF} * 65535 + 19) / 20));

    // 42 is the own character. The rate is still 30 from the last case, so the 100 path ticks end
    // 150 ticks after the departure, at 2150.
    ASSERT_TRUE(frame(wire_ev::KeyedBlock{42, 2000, 77, false, 9, 0}));
    EXPECT_EQ(*s().mount_codes.find(2000), 9) << "the own character mounts at the departure";
    EXPECT_EQ(*s().mount_codes.find(2150), 0) << "and is on foot at the arrival";
    // Route 78 was never added, so the update itself fails with the refusal.
    EXPECT_EQ(text_of(frame(wire_ev::KeyedBlock{42, 2000, 78, false, 9, 0})), kUnknownFlightRoute);
}

TEST_F(ServerEventsTest, MountChangesAreTheOwnCharactersOnly) {
    // The two frames differ only in the key. 7 is another character and leaves no trace; 42 is the
    // own one and has its code stored under tick 300.
    ASSERT_TRUE(frame(wire_ev::KeyedWords{7, 300, 4}));
    EXPECT_TRUE(s().mount_codes.empty());
    ASSERT_TRUE(frame(wire_ev::KeyedWords{42, 300, 4}));
    EXPECT_EQ(*s().mount_codes.find(300), 4);
    // The walk is not told of a mount change, not even of the own character's.
    EXPECT_TRUE(rig_.take_events().empty());
}

TEST_F(ServerEventsTest, SwitchChangesWaitForTheirTickAndLateOnesRepredict) {
    // Leaves a gap of ten ticks that are predicted but not yet confirmed. A change inside it is
    // late, provided that primed is set; otherwise late_change_if passes on no change.
    s().authoritative_tick = 100;
    s().predicted_tick = 110;
    s().primed = true;
    ASSERT_TRUE(frame(wire_ev::TimedFlagUpdate{5, std::nullopt}));
    EXPECT_TRUE(rig_.take_events().empty()) << "no state, nothing happens";

    ASSERT_TRUE(frame(wire_ev::TimedFlagUpdate{5, wire::TimedFlagEntry{105, 0x42, true}}));
    auto events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{0}));
    const auto& change = std::get<we::SwitchChange>(events[0]);
    EXPECT_EQ(change.key, 0x42u);
    // 105 is the tick the switch turns at; the 5 checked below is the stamp of the update that
    // announced it.
    EXPECT_EQ(change.tick, 105u);
    EXPECT_TRUE(change.on);
    EXPECT_EQ(change.stamp, 5u);
    EXPECT_TRUE(s().pending_switches.at(pending_key(s(), 105, 0x42)));
    EXPECT_EQ(s().late_changes, 1u);

    // Already known: not late again. A change after the predicted tick waits quietly.
    ASSERT_TRUE(frame(wire_ev::TimedFlags{{{105, 0x42, true}, {120, 0x43, false}}}));
    EXPECT_EQ(s().late_changes, 1u);
    EXPECT_FALSE(s().pending_switches.at(pending_key(s(), 120, 0x43)));
    // 108 is not after the predicted 110 and has not been seen before, so it counts as late.
    ASSERT_TRUE(frame(wire_ev::TimedFlags{{{108, 0x44, true}}}));
    EXPECT_EQ(s().late_changes, 2u);

    s().primed = false;  // prediction has not begun: nothing to predict again
    ASSERT_TRUE(frame(wire_ev::TimedFlags{{{101, 0x45, true}}}));
    EXPECT_EQ(s().late_changes, 2u);
}

TEST_F(ServerEventsTest, WorldStatesMergeIntoWhatIsKnown) {
    // Neither key is in the frame below. They must still be there afterwards, because the lists
    // are merged and do not replace what is known.
    s().switch_states[0x50] = 1;
    s().tree_stages[0x60] = TreeStage{1, 3};
    // The lists are flags, tree sites, timed flags and timed tree changes. The first two go
    // straight into the states in force; the timed ones, for 420 and 430, are still waiting under
    // their ticks afterwards.
    ASSERT_TRUE(frame(wire_ev::SiteLists{400, 0x123456789, {{0x51, true}}, {{0x61, 1, 4}}, {{420, 0x52, false}},
                                    {{430, 0x62, 1, 5}}}));
    EXPECT_EQ(s().clock_base_tick, 400u);
    EXPECT_EQ(s().clock_base, 0x123456789u);
    EXPECT_EQ(s().switch_states, (std::map<std::uint64_t, std::uint8_t>{{0x50, 1}, {0x51, 1}}));
    EXPECT_EQ(s().tree_stages.at(0x60), (TreeStage{1, 3}));
    EXPECT_EQ(s().tree_stages.at(0x61), (TreeStage{1, 4}));
    EXPECT_FALSE(s().pending_switches.at(pending_key(s(), 420, 0x52)));
    EXPECT_EQ(s().pending_tree_stages.at(pending_key(s(), 430, 0x62)), (TreeStage{1, 5}));
    EXPECT_TRUE(rig_.take_events().empty()) << "without a world there is nothing to switch";
}

TEST_F(ServerEventsTest, TreeStateBytes) {
    struct Case {
        std::uint8_t byte;
        std::optional<TreeState> state;
        std::string_view refusal;
    };
    // The cases stand at the edges: 0x00 and 0x7F for the lowest and highest growing tree, 0xF0 as
    // the one byte for an empty site, and 0x80 and 0xEF as the first and last bytes of the unknown
    // stages 8 to 14.
    const Case cases[] = {
        {0x23, TreeState{2, 3}, {}},   {0x00, TreeState{0, 0}, {}},
        {0x7F, TreeState{7, 15}, {}},  {0xF0, TreeState{15, 0}, {}},
        {0xF1, std::nullopt, plant::kEmptySiteSlot}, {0x80, std::nullopt, plant::kUnknownStage},
        {0xEF, std::nullopt, plant::kUnknownStage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        const auto state = read_tree_state(c.byte);
        if (c.state) {
            EXPECT_EQ(state, *c.state);
        } else {
            EXPECT_EQ(state.error(), c.refusal);
        }
    }
}

TEST_F(ServerEventsTest, CombatLinesLayTheirAreasOnlyOnALoadedWorld) {
    // Names entity 700 in slot 3. Slot 4 stays free, so the second line below has a source that
    // cannot be resolved.
    ASSERT_TRUE(frame(wire_ev::SlotChanges{1, {}, {{3, 700, 0, 0}}}));
    // The kind byte is taken from the detail's place in the variant, so the two cannot disagree.
    const auto line = [](wire::CombatDetail detail, wire::CombatActor a, wire::CombatActor b) {
        return wire::CombatLine{12, a, b, static_cast<std::uint8_t>(detail.index()), detail};
    };
    // The coordinates are in 64ths: 100 * 64 comes out as 100.0 in the area checked below.
    const cd::Kind10 disc{true, {100 * 64, 10 * 64, 400 * 64}, 0, 8, 0, 0, 40};
    const wire_ev::CombatLines lines{
        90,
        {line(cd::Kind0{40}, wire::combat_actor::Slot{3}, wire::combat_actor::Absent{}),
         line(disc, wire::combat_actor::Slot{4}, wire::combat_actor::Unslotted{}),
         line(cd::Kind11{0, 20}, wire::combat_actor::Slot{3}, wire::combat_actor::Absent{})}};
    ASSERT_TRUE(frame(lines));
    auto events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{33})) << "no world, no laid areas";
    const auto& items = std::get<we::CombatItems>(events[0]);
    EXPECT_EQ(items.tick, 90u);
    ASSERT_EQ(items.items.size(), 3u);
    EXPECT_EQ(items.items[0].source, 700u);
    // The line names no target, and an absent one stands for the own character, 42.
    EXPECT_EQ(items.items[0].target, 42u);
    EXPECT_EQ(items.items[0].seconds, 2.0f);
    EXPECT_EQ(items.items[1].kind, 9);
    EXPECT_EQ(items.items[1].source, 0u) << "slot 4 names nobody";
    ASSERT_TRUE(items.items[1].area.has_value());
    EXPECT_EQ(*items.items[1].area, (we::AreaEffect{2.0f, 100.0f, 10.0f, 400.0f, 2.0f, 0.0f, 0, 0, true}));
    EXPECT_EQ(items.items[2].kind, 10);
    // The 20 of the line is in eighths, so it comes out as 2.5.
    EXPECT_EQ(items.items[2].distance, 2.5f);
    // The third line has an absent target too, so its roll is recorded for the own character, at
    // the tick of the whole event.
    ASSERT_TRUE(s().server_roll.recorded) << "a roll of the own character";
    EXPECT_EQ(s().server_roll.tick, 90u);
    EXPECT_EQ(s().server_roll.roll, (RollParameters{2.5f, 1, 0, 0}));

    // The same lines are sent again, now with ground to sample. The laid areas have to come before
    // the items they belong to.
    s().world = session_testing::block_world();
    ASSERT_TRUE(frame(lines));
    events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{34, 33}));
    const auto& laid = std::get<we::LaidAreas>(events[0]).areas;
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_TRUE(laid[0].full);
    EXPECT_EQ(laid[0].grid->rows, 4u);
    // The height is read from the ground of the loaded world.
    EXPECT_EQ(laid[0].grid->heights[0], packgen::kGroundHeight);

    // The world is still loaded, but this line carries no area, so not even an empty list of areas
    // is sent.
    ASSERT_TRUE(frame(wire_ev::CombatLines{91, {lines.lines[0]}}));
    EXPECT_EQ(places(rig_.take_events()), (std::vector<std::size_t>{33})) << "no area effect";
}

// The block's tree, loaded from the sample pack: its key and its chunk.
class TreeEventsTest : public ServerEventsTest {
  protected:
    // Connects through the base fixture, then loads a real pack, so that tile 0, 0 has its tree
    // sites and a world is there to refuse bad stages. The pack must be written and its folder set
    // before the loader starts.
    void SetUp() override {
        ServerEventsTest::SetUp();
        session_testing::write_sample_pack(pack_.path());
        s().packs_folder = pack_.path();
        spawn_loader(s(), 0, 0);
        ASSERT_EQ(text_of(session_testing::update_until_loaded(s())), "");
        rig_.take_events();
        const plant::PlantSites& sites = s().site_tiles.at({0, 0}).sites;
        // The tree's grid index is known but not its chunk, so the chunks are searched for it.
        for (std::uint32_t chunk = 0; chunk < plant::kChunkCount; ++chunk) {
            for (const plant::PlantSite& site : plant::chunk_sites(sites, chunk)) {
                if (site.grid_index != packgen::kTreeGridIndex) continue;
                chunk_ = chunk;
                sites_in_chunk_ = plant::chunk_sites(sites, chunk).size();
            }
        }
        // The tests send one state byte for this chunk, so it must hold exactly one site. The
        // check also fails if the tree was not found, as the count is then still 0.
        ASSERT_EQ(sites_in_chunk_, 1u);
        key_ = *plant::tree_switch_id(0, 0, packgen::kTreeGridIndex);
        // 100 is also the default tick of plants(), so a list sent without a tick is in force at
        // once, and one for 101 has to wait.
        s().authoritative_tick = 100;
        s().predicted_tick = 100;
    }

    // Builds a state list of plant class 0, the class whose states set trees, for the chunk found
    // in SetUp. One byte fits its single site; another number of bytes makes the counts differ.
    wire_ev::ChunkPlants plants(std::vector<std::uint8_t> states, std::uint32_t tick = 100, std::int32_t tile_x = 0) {
        return wire_ev::ChunkPlants{static_cast<std::uint32_t>(tile_x), 0, static_cast<std::uint8_t>(chunk_), tick,
                               wire::chunk_plant::States{0, std::move(states)}};
    }

    qm::testing::TempFolder pack_;
    std::uint32_t chunk_ = 0;
    std::size_t sites_in_chunk_ = 0;
    std::uint64_t key_ = 0;
};

TEST_F(TreeEventsTest, ChunkStatesSetTheTreeStagesAndAreForwarded) {
    // 0x20 is stage 2 in slot 0, and the tile's table gives the tree's species for that slot.
    ASSERT_EQ(text_of(frame(plants({0x20}))), "");
    EXPECT_EQ(s().tree_stages.at(key_), (TreeStage{packgen::kTreeSpecies, 2}));
    auto events = rig_.take_events();
    ASSERT_EQ(places(events), (std::vector<std::size_t>{22}));

    // An empty site keeps the species it had; a later tick waits for it.
    ASSERT_EQ(text_of(frame(plants({0xF0}, 101))), "");
    EXPECT_EQ(s().tree_stages.at(key_), (TreeStage{packgen::kTreeSpecies, 2}));
    EXPECT_EQ(s().pending_tree_stages.at(pending_key(s(), 101, key_)), (TreeStage{packgen::kTreeSpecies, 15}));

    // Another tile, the other plant classes and other forms are only forwarded.
    ASSERT_EQ(text_of(frame(plants({0x20, 0x20}, 100, 5))), "");
    ASSERT_EQ(text_of(frame(wire_ev::ChunkPlants{0, 0, static_cast<std::uint8_t>(chunk_), 100,
                                            wire::chunk_plant::States{1, {0x10, 0x10}}})),
              "");
    EXPECT_EQ(places(rig_.take_events()), (std::vector<std::size_t>{22, 22, 22}));
}

TEST_F(TreeEventsTest, ChunkStatesThatDisagreeWithThePackEndTheSession) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> states;
        std::string_view refusal;
    };
    // The cases share one session. Each is refused before a stage is stored, so none leaves
    // anything behind for the next.
    const Case cases[] = {
        {"two states for one site", {0x20, 0x20}, kTreeSiteCountDiffers},
        {"a slot without a species", {0x23}, kTreeStateAbsentSlot},
        {"an empty site naming a slot", {0xF1}, plant::kEmptySiteSlot},
        {"an unknown stage", {0x80}, plant::kUnknownStage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(unchecked(plants(c.states))), c.refusal);
        EXPECT_TRUE(rig_.take_events().empty()) << "nothing forwarded";
    }
}

TEST_F(TreeEventsTest, TilesBeyondTheSwitchKeysAndStagesTheWorldRefusesEndTheSession) {
    // The far tile borrows the sites of tile 0, 0. Its list then gets past the lookup and the
    // count check, and fails only when the switch key is made.
    s().site_tiles[{40000, 0}] = s().site_tiles.at({0, 0});
    EXPECT_EQ(text_of(frame(plants({0x20}, 100, 40000))), plant::kTileOutsideSwitchRange);
    // Tick 100 is the authoritative one, so stage 9 goes to the loaded world at once and is
    // refused there. For tick 101 it is put into the pending map and does not reach the world.
    EXPECT_EQ(text_of(unchecked(wire_ev::TreeSiteUpdate{{100, key_, packgen::kTreeSpecies, 9}})), dynamic::kInvalidTreeStage);
    EXPECT_EQ(text_of(unchecked(wire_ev::TreeSiteUpdate{{101, key_, packgen::kTreeSpecies, 9}})), "")
        << "a later stage only waits";
}

TEST_F(TreeEventsTest, TreeStagesApplyAtTheAuthoritativeTickAndWaitAfterIt) {
    // A change at exactly the authoritative tick is in force at once and leaves nothing pending.
    ASSERT_TRUE(frame(wire_ev::TreeSiteUpdate{{100, key_, packgen::kTreeSpecies, 3}}));
    EXPECT_EQ(s().tree_stages.at(key_), (TreeStage{packgen::kTreeSpecies, 3}));
    EXPECT_TRUE(s().pending_tree_stages.empty());

    ASSERT_TRUE(frame(wire_ev::TreeSiteUpdate{{101, key_, packgen::kTreeSpecies, 4}}));
    // The stage in force stays at 3 while stage 4 waits for tick 101.
    EXPECT_EQ(s().tree_stages.at(key_), (TreeStage{packgen::kTreeSpecies, 3}));
    EXPECT_EQ(s().pending_tree_stages.at(pending_key(s(), 101, key_)), (TreeStage{packgen::kTreeSpecies, 4}));

    // Prediction had reached tick 105: a change at 103 comes late.
    s().primed = true;
    s().predicted_tick = 105;
    // 103 is past the authoritative 100, so the stage waits, and yet it counts as late because 105
    // has been predicted. The change at 106 lies beyond both ticks and leaves the count at 1.
    ASSERT_TRUE(frame(wire_ev::TreeSiteUpdate{{103, key_, packgen::kTreeSpecies, 5}}));
    EXPECT_EQ(s().late_changes, 1u);
    ASSERT_TRUE(frame(wire_ev::TreeSiteUpdate{{106, key_, packgen::kTreeSpecies, 5}}));
    EXPECT_EQ(s().late_changes, 1u);
}

}  // namespace
}  // namespace qm::session
