// test-labels: world_tells walk
// The kinds the session thread makes of its own world (flights it placed, the continent it
// loaded, its collision world's switches and platforms, a scripted run, plant and litter events,
// its own kicks, laid ground marks and line-of-sight answers), each through the receive step's
// handler to where the walk keeps it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qm_client/walk/receive/kicks.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

namespace we = world_event;

// The kicker given both to the own kicks and to the note that confirms one of them. The two must
// agree, since a prediction is matched by tick and kicker.
constexpr std::uint64_t kOwnId = 77;

// Reads the stream from its start whatever was read before, so a second call returns the earlier
// lines again along with the newer ones. It leaves the position at the end, where the next write
// goes on.
std::string read_all(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buf[512];
    // Appends just the n bytes each read gave, so a short last block adds nothing stale from the
    // buffer. An empty stream gives 0 at once and the result is an empty string.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) out.append(buf, n);
    return out;
}

// Every test gets its own walk and its own pair of streams. The order of the members matters: the
// walk is made from the folder's path, so the folder is built first and, as members go in reverse,
// removed after the walk.
struct SessionEvents : ::testing::Test {
    testing::TempFolder packs;
    Walk walk = walk_testing::make_walk(packs.path());
    // Takes the place of stdout, and the next one of stderr, so a test can read back what a
    // handler printed. A tmpfile is deleted when it is closed.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ~SessionEvents() override {
        std::fclose(out);
        std::fclose(err);
    }
    // Applies one event and expects it not to end the session. The event is moved on, so the
    // fixture keeps no share of what it holds, which the use counts checked below rely on. A
    // failed assertion here leaves only this helper; the test itself runs on.
    void apply(WorldEvent event) {
        auto applied = receive::apply_world_event(walk, std::move(event), out, err);
        ASSERT_TRUE(applied) << applied.error().detail;
    }
};

// A route with nothing but its id set, by which the tests tell routes apart. The returned pointer
// to const shares its count with every copy, so use_count shows who still holds the route.
std::shared_ptr<const FlightRoute> route(std::uint64_t id) {
    auto r = std::make_shared<FlightRoute>();
    r->path.id = id;
    return r;
}

// The world's note of a kick. The offsets 1 and 2 and the cell come back as the KickKey, the tick,
// amount and code as the kick_value: kicker 77, tick 1001, cell 300 are found under {1, 2, 300}
// with kick_value(1001, 90, 3).
we::Litter confirmed_kick(std::uint64_t kicker, std::uint32_t tick, std::uint16_t cell) {
    wire::LitterMover m;
    m.mover_id = kicker;
    m.offset_a = 1;
    m.offset_b = 2;
    m.word16 = cell;
    m.first_amount = 90;
    m.first_code = 3;
    m.first_tick = tick;
    m.end_tick = tick + 2;
    return we::Litter{m};
}

// Each kind, applied in this order to one walk, is counted and found where it goes.
TEST_F(SessionEvents, EachKindTheSessionMakesLandsWhereTheWalkReadsIt) {
    apply(we::Welcome{20, 0, 8, 0});
    // Anchors the walk at tick 1000. The kicks at 1001 and 1004 lie just ahead of it, while the
    // plant event stamped 5000 is far enough off to be kept waiting.
    apply(we::SnapshotTick{FrameClock::now(), 1000});
    apply(we::CreatureCode{5, 11});  // an entity for the sight answers
    auto loaded_gpu = std::make_shared<int>(1);

    struct Row {
        const char* what;
        std::size_t kind;
        // A function and not a stored event, so each event is built when its row runs and is gone
        // before the check. An event kept in the table would hold its share of the GPU data and
        // the count could not fall back to 1.
        std::function<WorldEvent()> event;
        std::function<void(const Walk&)> check;
    };
    // The kick rows lean on each other: 1001 and 1004 are predicted, the world's note takes 1001
    // away, and the correction at 1002 then drops 1004, the one left after it. Moving or removing
    // one of them changes what the later ones find.
    const Row rows[] = {
        {"a flight places its entity on the route", 8,
         [] { return we::FlightStart{9, route(400), 1200, 1260, 1, 0}; },
         [](const Walk& w) {
             ASSERT_EQ(w.frame.flights.count(9), 1u);
             EXPECT_EQ(w.frame.flights.at(9).route->path.id, 400u);
             EXPECT_EQ(w.frame.flights.at(9).start_tick, 1200u);
             EXPECT_EQ(w.frame.flights.at(9).reverse, 1);
         }},
        {"a continent without a renderer keeps its tile and plant maps", 16,
         [&] {
             we::ContinentLoaded c;
             // Raises the count to 2 until the event is destroyed. The check after it sees 1 only
             // if the handler kept no copy.
             c.gpu.data = loaded_gpu;
             c.tile = TileKey{3, -2};
             c.plant_tiles[7] = {};
             c.site_tiles[8] = {};
             c.scene_tiles = 9;
             return c;
         },
         [&](const Walk& w) {
             EXPECT_EQ(w.frame.continent_tile, (TileKey{3, -2}));
             EXPECT_EQ(w.frame.plant_tiles.count(7), 1u);
             EXPECT_EQ(w.frame.site_tiles.count(8), 1u);
             EXPECT_EQ(loaded_gpu.use_count(), 1);  // the GPU data went with the event
         }},
        {"the switch states replace the last ones", 17,
         [] { return we::DynamicStates{{TrunkChange{31, 0.4f, 6.0f}}, {{40, true}, {41, false}}}; },
         [](const Walk& w) {
             ASSERT_TRUE(w.frame.dynamic_states);
             EXPECT_EQ(w.frame.dynamic_states->trunks.size(), 1u);
             EXPECT_EQ(w.frame.dynamic_states->switches,
                       (std::vector<std::pair<std::uint64_t, bool>>{{40, true}, {41, false}}));
         }},
        {"the collision world's view replaces the last one", 18,
         [] {
             return we::DynamicView{{50}, {we::PlatformView{60, 1.0, 2.0, 3.0, 0x4000}}, {}};
         },
         [](const Walk& w) {
             ASSERT_TRUE(w.frame.dynamic_view);
             EXPECT_EQ(w.frame.dynamic_view->off, std::vector<std::uint64_t>{50});
             EXPECT_EQ(w.frame.dynamic_view->platforms.size(), 1u);
         }},
        {"a scripted run's steps", 19, [] { return we::ScriptedRunEnded{42}; },
         [](const Walk& w) { EXPECT_EQ(w.frame.scripted_steps, 42u); }},
        {"a plant event not yet due waits", 22,
         [] { return we::PlantStates{wire::event::ChunkPlants{2, 3, 7, 5000, wire::chunk_plant::States{1, {0}}}}; },
         [](const Walk& w) {
             ASSERT_EQ(w.frame.deferred_plants.size(), 1u);
             EXPECT_EQ(w.frame.deferred_plants.front().stamp, 5000u);
         }},
        {"the own kick is predicted", 27, [] { return we::GroundCell{kOwnId, 1001, 1, 2, 300, 400, 2}; },
         [](const Walk& w) {
             EXPECT_EQ(w.frame.predicted_kicks.count(1001), 1u);
             EXPECT_EQ(w.frame.kick_cells.count(KickKey{1, 2, 300}), 1u);
         }},
        {"a later own kick is predicted beside it", 27, [] { return we::GroundCell{kOwnId, 1004, 1, 2, 301, 400, 2}; },
         [](const Walk& w) { EXPECT_EQ(w.frame.predicted_kicks.size(), 2u); }},
        {"the world's kick of the same tick and kicker confirms the prediction", 23,
         [] { return confirmed_kick(kOwnId, 1001, 300); },
         [](const Walk& w) {
             EXPECT_EQ(w.frame.predicted_kicks.count(1001), 0u);
             // One effect, though the kick of 1004 is still predicted at this point: the entry
             // belongs to the confirmed kick, and the waiting prediction has none here.
             EXPECT_EQ(w.frame.kick_effects.size(), 1u);
             EXPECT_EQ(w.frame.kick_cells.at(KickKey{1, 2, 300}), kick_value(1001, 90, 3));
         }},
        {"a correction drops the predictions after its tick", 26, [] { return we::Corrected{1002}; },
         [](const Walk& w) { EXPECT_TRUE(w.frame.predicted_kicks.empty()); }},
        {"laid ground marks reach the blows' cache", 34,
         [] { return we::LaidAreas{{we::LaidArea{1.0f}, we::LaidArea{2.0f}}}; },
         [](const Walk& w) {
             ASSERT_EQ(w.frame.laid_grids.size(), 2u);
             EXPECT_EQ(w.frame.laid_grids.back().x, 2.0f);
         }},
        {"line of sight marks the entities it names that exist", 42,
         [] { return we::SightResults{{{5, true}, {6, true}}}; },
         [](const Walk& w) {
             EXPECT_EQ(w.entities.at(5).highlight, 1);
             EXPECT_EQ(w.entities.count(6), 0u);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Compared by difference, not with a fixed count, because a kind may come more than once:
        // 27 stands in two rows.
        const std::uint64_t before = walk.received.applied[row.kind];
        apply(row.event());
        EXPECT_EQ(walk.received.applied[row.kind], before + 1);
        row.check(walk);
    }
    // Nothing of this is said to the player on either stream.
    EXPECT_EQ(read_all(out), "");
    // Read once after all rows, so a line printed by any of them fails here, though without naming
    // the row.
    EXPECT_EQ(read_all(err), "");
}

// A second flight of the same entity replaces the first and lets its route go.
TEST_F(SessionEvents, ANewFlightReplacesTheEntitysLastAndReleasesItsRoute) {
    std::shared_ptr<const FlightRoute> first = route(400);
    apply(we::FlightStart{9, first, 1200, 1260, 0, 0});
    apply(we::FlightStart{10, route(401), 1300, 1360, 0, 0});
    // One share is the test's own and one the flight's. The flight of entity 10 in between leaves
    // it alone.
    EXPECT_EQ(first.use_count(), 2);
    apply(we::FlightStart{9, route(402), 1400, 1460, 1, 0});
    EXPECT_EQ(first.use_count(), 1);
    ASSERT_EQ(walk.frame.flights.size(), 2u);
    EXPECT_EQ(walk.frame.flights.at(9).route->path.id, 402u);
    EXPECT_EQ(walk.frame.flights.at(9).start_tick, 1400u);
    EXPECT_EQ(walk.frame.flights.at(10).route->path.id, 401u);
}

// A kick in a cell no tile has is refused with its line, once a second, and changes nothing.
TEST_F(SessionEvents, AnOwnKickPastTheTilesCellsIsRefusedWithItsLine) {
    // A tile has 256 * 256 = 65536 cells, numbered 0 to 65535, so this is the first number past
    // the end. Cut to 16 bits it would become 0 and pass for a real cell.
    apply(we::GroundCell{kOwnId, 1001, 0, 0, 65536, 400, 2});
    apply(we::GroundCell{kOwnId, 1002, 0, 0, 70000, 400, 2});
    EXPECT_TRUE(walk.frame.predicted_kicks.empty());
    EXPECT_TRUE(walk.frame.kick_cells.empty());
    // Only the first refusal has its line; the one for 70000 falls within the same second and is
    // held back. The test therefore needs both kicks applied within a second.
    EXPECT_EQ(read_all(err), "receive refused kind=27: cell 65536 past the tile's 65536\n");
    // The last cell of the tile is still taken, which pins the limit from the other side.
    apply(we::GroundCell{kOwnId, 1003, 0, 0, 65535, 400, 2});
    EXPECT_EQ(walk.frame.predicted_kicks.count(1003), 1u);
}

// A fresh connection forgets what the session's own world told the walk.
TEST_F(SessionEvents, AWorldResetForgetsFlightsViewsRunsAndMarks) {
    apply(we::FlightStart{9, route(400), 1200, 1260, 0, 0});
    apply(we::DynamicStates{{}, {{40, true}}});
    apply(we::DynamicView{{50}, {}, {}});
    apply(we::ScriptedRunEnded{42});
    apply(we::PlantStates{wire::event::ChunkPlants{2, 3, 7, 5000, wire::chunk_plant::States{1, {0}}}});
    apply(we::LaidAreas{{we::LaidArea{1.0f}}});
    // The state before the reset is not checked here; that these kinds are stored at all is shown
    // by the first test.
    apply(we::SessionReset{});
    EXPECT_TRUE(walk.frame.flights.empty());
    EXPECT_FALSE(walk.frame.dynamic_states);
    EXPECT_FALSE(walk.frame.dynamic_view);
    EXPECT_FALSE(walk.frame.scripted_steps);
    EXPECT_TRUE(walk.frame.deferred_plants.empty());
    EXPECT_TRUE(walk.frame.laid_grids.empty());
}

// The session's answer to a macro's sequence step closes the step in the walk's book: taken,
// the next press goes on; refused, it offers the step again; an answer naming no macro leaves
// the step waiting.
TEST_F(SessionEvents, AnAnsweredMacroStepLetsItsSequenceGoOn) {
    constexpr std::uint32_t kMacro = 8;
    MacroRule rule;
    rule.body = MacroRule::Sequence{
        {MacroAction{MacroAction::Use{}}, MacroAction{MacroAction::Mount{}}, MacroAction{MacroAction::Say{"hi"}}}};
    walk.macro_book.records[kMacro] = MacroRecord{"seq", "", {rule}};
    // Gives the command of the step now due, or nothing while an earlier step still waits for its
    // answer. Each press that gives a command therefore needs an answer before the next one can.
    const auto press = [&] { return walk.macro_book.press(kMacro, 0, false, MoveMode::Walk, false); };
    // Error 0 means the step was taken, another value that it was refused. Without a macro the
    // answer belongs to no sequence.
    const auto answer = [&](std::optional<std::uint32_t> macro, std::uint32_t error) {
        wire::PlayEvent played;
        played.error = error;
        apply(we::Play{played, macro});
    };

    ASSERT_EQ(press(), MacroAction::Command{MacroAction::Use{}});
    answer(std::nullopt, 0);
    EXPECT_EQ(press(), std::nullopt) << "still waiting for its own answer";
    answer(kMacro + 1, 0);
    EXPECT_EQ(press(), std::nullopt) << "another macro's answer";
    answer(kMacro, 61001);
    ASSERT_EQ(press(), MacroAction::Command{MacroAction::Use{}}) << "refused, offered again";
    answer(kMacro, 0);
    ASSERT_EQ(press(), MacroAction::Command{MacroAction::Mount{}});
    answer(kMacro, 0);
    ASSERT_EQ(press(), MacroAction::Command{MacroAction::Say{"hi"}});
    // The Say is closed by the chat line that carries the macro's id, not by a Play answer as the
    // two steps before it. It is the last of three steps, so the next press gives the Use again.
    wire::ChatEvent line;
    line.text = "hi";
    apply(we::Chat{line, kMacro});
    EXPECT_EQ(press(), MacroAction::Command{MacroAction::Use{}}) << "the chat line took the Say; the sequence starts over";
}

// A state reported again moves the own track's states from it on by the difference, when it
// lies within 4 m of the stored one.
TEST_F(SessionEvents, AStateReportedAgainNearByMovesTheTrackFromIt) {
    struct Report {
        std::uint32_t tick;
        float x;
    };
    struct Case {
        const char* what;
        std::vector<Report> reports;
        std::vector<double> xs;  // of the track, oldest first
    };
    // In the first case tick 101 moves from 1 to 1.5, so 102 gains the same 0.5 and becomes 2.5,
    // while 100 lies before it and stays. 5.5 is 4.5 m from 1, past the limit, so nothing moves; 9
    // is 8 m off, but 101 is the newest state there and is replaced.
    const Case cases[] = {
        {"within 4 m it moves the state and the later ones",
         {{100, 0}, {101, 1}, {102, 2}, {101, 1.5f}},
         {0, 1.5, 2.5}},
        {"exactly 4 m away still moves them", {{100, 0}, {101, 1}, {102, 2}, {100, 4}}, {4, 5, 6}},
        {"farther off an older state stays as it was", {{100, 0}, {101, 1}, {102, 2}, {101, 5.5f}}, {0, 1, 2}},
        {"farther off the newest is replaced", {{100, 0}, {101, 1}, {101, 9}}, {0, 9}},
        {"a new tick older than the newest comes too late", {{100, 0}, {102, 2}, {101, 1}}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one walk, and states left from the last case would be matched by tick
        // with the reports of this one.
        walk.frame.track.clear();
        for (const Report& r : c.reports) {
            we::OwnMovement m;
            m.predicted_tick = r.tick;
            m.authoritative_tick = r.tick;
            m.shown = Position{r.x, 10.0f, 100.0f};
            m.state.position = m.shown;
            m.at = FrameClock::now();
            apply(m);
        }
        std::vector<double> xs;
        for (const PlaybackSample& sample : walk.frame.track) {
            xs.push_back(sample.position[0]);
            EXPECT_NEAR(sample.position[2], 100.0, 1e-9);  // only x moved
        }
        // Stops before the loop when the lengths differ, as the loop indexes both lists by the
        // track's length.
        ASSERT_EQ(xs.size(), c.xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.xs[i], 1e-6) << i;
    }
}

// A kick note that names no kicker is the kick of the nearest walker of its kind to the cell.
TEST_F(SessionEvents, AnUnnamedKickIsTheNearestWalkerOfItsKind) {
    apply(we::Welcome{20, 0, 8, 0});
    apply(we::SnapshotTick{FrameClock::now(), 400});
    walk.frame.own = OwnReport{};
    // This place lies in tile 0, 0, the tile in which the kick is expected below.
    walk.frame.own->state.position = Position{100.0f, 0.0f, 300.0f};
    // Cells are 2 m wide, 256 to a row: column 50 gives x = 50 * 2 + 1 = 101 and row 150 gives z =
    // 150 * 2 + 1 = 301. The number is 38450, which fits 16 bits.
    constexpr std::uint16_t kCell = 50 + 256 * 150;  // its centre lies at (101, 301) m
    constexpr std::uint64_t kCreature = 5;
    constexpr std::uint64_t kFartherCreature = 6;
    constexpr std::uint64_t kPerson = 7;
    constexpr std::uint64_t kSampledCreature = 8;
    // The id expected when no walker fits. The kind fills the low 8 bits and the cell the 16
    // above, so each pair has its own id; inverting sets the top 40 bits, far from the small ids
    // used here.
    const auto made_up = [](std::uint8_t kind) { return ~(std::uint64_t{kCell} * 256 + kind); };
    // Indexing creates the entity if it is missing. The person comes into being this way alone,
    // with no creature code, unlike the two creatures.
    const auto shown_at = [this](std::uint64_t id, double x, double z) {
        walk.entities[id].shown_position = DPoint{x, 0.0, z};
    };
    struct Case {
        const char* what;
        std::function<void()> place;
        std::uint8_t kind;
        std::uint64_t kicker;
    };
    // From the cell's centre the creatures stand 2 m and 4 m away and the person 0 m. The person
    // is the nearest of all, so a search that ignored the kind would fail the creature's case.
    const auto two_creatures_and_a_person = [&] {
        apply(we::CreatureCode{kCreature, 11});
        apply(we::CreatureCode{kFartherCreature, 11});
        shown_at(kCreature, 103.0, 301.0);
        shown_at(kFartherCreature, 101.0, 305.0);
        shown_at(kPerson, 101.0, 301.0);
    };
    const Case cases[] = {
        {"the nearer creature", two_creatures_and_a_person, receive::kWalkerCreature, kCreature},
        {"the person on the cell", two_creatures_and_a_person, receive::kWalkerPerson, kPerson},
        {"no townsperson about: a made-up kicker", two_creatures_and_a_person, receive::kWalkerTownsperson,
         made_up(receive::kWalkerTownsperson)},
        {"a creature known by its newest sample only",
         [&] {
             two_creatures_and_a_person();
             apply(we::CreatureCode{kSampledCreature, 11});
             wire::MoveRecord m;
             // In 64ths of a metre: x is 101 and z is 301.5, half a metre from the centre and so
             // nearer than the creature at 2 m. No shown position is set, which leaves this sample
             // as its only place.
             m.x = 101 * 64;
             m.z = 301 * 64 + 32;
             walk.entities[kSampledCreature].track.push_back(TrackSample{399, m});
         },
         receive::kWalkerCreature, kSampledCreature},
        {"a creature without a place is passed over", [&] { apply(we::CreatureCode{kCreature, 11}); },
         receive::kWalkerCreature, made_up(receive::kWalkerCreature)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the sampled creature of one case would win the next, which expects no
        // creature with a place. The effects and cells are cleared too, so that the checks see
        // this case's kick alone.
        walk.entities.clear();
        walk.frame.kick_effects.clear();
        walk.frame.kick_cells.clear();
        c.place();
        we::LitterKick notes;
        notes.tick = 398;
        notes.kicks.entries.push_back(wire::litter_kick::Plain{false, false, kCell, 3, 40, c.kind, std::nullopt});
        // Picks the alternative by its index, so a change in the order of WorldEvent's kinds has
        // to be followed here.
        apply(WorldEvent{std::in_place_index<24>, std::move(notes)});
        ASSERT_EQ(walk.frame.kick_effects.size(), 1u);
        // Effects are keyed by tick and kicker, so the key itself shows whom the kick was given
        // to.
        EXPECT_EQ(walk.frame.kick_effects.begin()->first, (std::pair<std::uint32_t, std::uint64_t>{398, c.kicker}));
        EXPECT_EQ(walk.frame.kick_cells.at(KickKey{0, 0, kCell}), kick_value(398, 40, 3));
    }
}

}  // namespace
}  // namespace qm::walk
