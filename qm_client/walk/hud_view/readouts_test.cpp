// test-labels: world_hud hud_draw walk_frame service_points verification
// The HUD's readouts from the walk's own state, through the receive step, the macro presses
// and the HUD view: the level row and the menu header, the roll button, refused presses, macro
// steps, the target's aim reading, the minimap's spots and its pointer highlight, the compass
// place and the moonlight.
#include "qm_client/walk/hud_view/build_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/hud_view/overlays.hpp"
#include "qm_client/walk/input/macro_activations.hpp"
#include "qm_client/walk/menu/menu.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/sky.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::walk_hud {
namespace {

namespace we = walk::world_event;
using namespace std::chrono_literals;

// Matches a whole drawn text, not a part of one: "Level 7" is not found in a frame whose text
// reads "Ada · Level 7". A check for the level row can therefore not be met by the menu's title.
bool shows_text(const front::FrontFrame& frame, std::string_view text) {
    return std::ranges::any_of(frame.texts, [&](const front::FrontText& t) { return t.text == text; });
}

// Finds a part inside a longer text. The absence check on the experience line needs this, since an
// exact match would miss the words within a line that also holds figures.
bool shows_text_with(const front::FrontFrame& frame, std::string_view part) {
    return std::ranges::any_of(frame.texts, [&](const front::FrontText& t) { return t.text.find(part) != std::string::npos; });
}

// Counts the marks whose kind equals an icon's code, so a spot's figure is told apart by its
// picture. The cast is there because std::ranges::count gives a signed number.
std::size_t figures_of(const front::FrontFrame& frame, std::uint8_t kind) {
    return static_cast<std::size_t>(std::ranges::count(frame.marks, kind, &front::FrontMark::kind));
}

// A walk with a play and a named character but no world content, no own report and no sky. Tests
// write the state they are about into the walk or the play, call view(), then read the drawn frame
// or play().hud.
struct Readouts : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    HudViewInput input{.surface = {1280, 720}};

    // The play has to be emplaced first, since play() dereferences the optional. The window size
    // noted at the end is the same 1280 by 720 as the input's surface; change the two together.
    void SetUp() override {
        play::Play& play = walk.play.emplace(play::Play::create({}, {}));
        play.walk_bindings = walk.entry.walk_bindings;  // as the walk copies them in
        Character ada;
        ada.id = 7;
        ada.name = "Ada";
        play.snapshot.character = ada;
        play.panel_open = 0;
        play::note_window(play, 1280, 720, 1.0);
    }

    play::Play& play() { return *walk.play; }

    // Building the view also brings play().hud up to date from the walk, so several tests call
    // this and drop the frame. ADD_FAILURE is used because ASSERT macros cannot return from a
    // function with a value; without it, an empty frame would satisfy the checks that a text is
    // absent.
    front::FrontFrame view() {
        std::optional<HudView> v = build_view(walk, input, play(), walk::FrameClock::now());
        if (!v) {
            ADD_FAILURE() << "no HUD view";
            return {};
        }
        return std::move(v->frame);
    }

    // Sends the event through the real receive step instead of setting the fields it fills. A
    // failed ASSERT here leaves this helper alone; the calling test runs on.
    void receive(walk::WorldEvent event) {
        ASSERT_TRUE(receive::apply_world_event(walk, std::move(event), std::tmpfile(), std::tmpfile()));
    }

    // The title is the first text of the sheet that starts with the character's name. No sheet or
    // no such text gives nullopt, which never equals the expected string. The menu stays open
    // afterwards, so a test may draw the sheet again without opening it.
    std::optional<std::string> menu_title() {
        walk.reduced_motion = 1;
        menu::open(walk);
        const std::optional<menu::Sheet> sheet = menu::draw_sheet(walk, play());
        if (!sheet) return std::nullopt;
        for (const front::FrontText& t : sheet->frame.texts) {
            if (t.text.starts_with("Ada")) return t.text;
        }
        return std::nullopt;
    }
};

TEST_F(Readouts, TheLevelRowAndTheMenuHeaderHoldTheLevelTheWorldLastGave) {
    wire::PlayEvent played;
    // A copy, so that the level reaches the snapshot through the event and not by this test's own
    // hand.
    Character ada = *play().snapshot.character;
    ada.level = 7;
    played.character = ada;
    receive(we::Play{played});
    // ASSERT and not EXPECT, because the next line dereferences the row.
    ASSERT_TRUE(play().hud.level_row);
    EXPECT_EQ(play().hud.level_row->needed, 0u) << "no record carries the experience totals";
    EXPECT_TRUE(shows_text(view(), "Level 7"));
    EXPECT_EQ(menu_title(), "Ada · Level 7");
    {
        const std::optional<menu::Sheet> sheet = menu::draw_sheet(walk, play());
        ASSERT_TRUE(sheet);
        EXPECT_FALSE(shows_text_with(sheet->frame, "highest level")) << "no experience line under the title";
    }

    // A level reached moves both on.
    wire::event::Progress reached;
    reached.word16 = 1;
    // The 8 here is the level that the row and the title are expected to show next.
    reached.word32 = 8;
    receive(we::Progress{reached});
    EXPECT_TRUE(shows_text(view(), "Level 8"));
    EXPECT_EQ(menu_title(), "Ada · Level 8");

    // A play event without a character takes the row away.
    receive(we::Play{wire::PlayEvent{}});
    EXPECT_FALSE(play().hud.level_row);
}

// The HUD's roll state is derived anew from the own report at each view. State 0 is ready, 1
// cooling down and 2 barred; the reason tells mounted, swimming, climbing and flying apart as 0 to
// 3 and matters for a barred roll.
TEST_F(Readouts, TheRollButtonFollowsTheOwnCharacter) {
    // Rate and cooldown turn ticks into seconds: 20 ticks left at 20 a second are 1.0 s, and the
    // full 40 ticks are 2.0 s.
    walk.frame.tick_rate = 20;
    walk.frame.roll_cooldown_ticks = 40;
    struct Case {
        const char* what;
        std::uint16_t mount;
        MoveMode mode;
        std::uint8_t cooldown_left;
        world_hud::RollState roll;
    };
    // The mounted row also has 20 ticks of cooldown left, yet expects state 2 with both times
    // zero: being barred goes before cooling down.
    const Case cases[] = {
        {"ready", 0, MoveMode::Walk, 0, {0, 0, 0.0f, 0.0f}},
        {"mounted", 3, MoveMode::Walk, 20, {2, 0, 0.0f, 0.0f}},
        {"swimming", 0, MoveMode::Swim, 0, {2, 1, 0.0f, 0.0f}},
        {"climbing", 0, MoveMode::Climb, 0, {2, 2, 0.0f, 0.0f}},
        {"flying", 0, MoveMode::Fly, 0, {2, 3, 0.0f, 0.0f}},
        {"falling is no reason", 0, MoveMode::Fall, 0, {0, 0, 0.0f, 0.0f}},
        {"cooling: 20 ticks of 40 at 20 Hz", 0, MoveMode::Walk, 20, {1, 0, 1.0f, 2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh report for each case, so that no mount, mode or cooldown carries over from the
        // case before.
        walk::OwnReport own;
        own.mount_code = c.mount;
        own.state.mode = c.mode;
        own.state.roll.cooldown_left = c.cooldown_left;
        walk.frame.own = own;
        const front::FrontFrame frame = view();
        const world_hud::RollState& roll = play().hud.roll;
        EXPECT_EQ(roll.state, c.roll.state);
        EXPECT_EQ(roll.reason, c.roll.reason);
        EXPECT_FLOAT_EQ(roll.left, c.roll.left);
        EXPECT_FLOAT_EQ(roll.length, c.roll.length);
        // The roll pill beside the bar counts the cooldown down in tenths.
        EXPECT_EQ(shows_text(frame, "1.0 s"), c.roll.state == 1);
    }
}

TEST_F(Readouts, ARefusedRollShowsItsReasonOverTheBarForThreeSeconds) {
    walk::OwnReport own;
    own.state.mode = MoveMode::Swim;
    walk.frame.own = own;
    // Drawn for its effect on the play: the action below is given the play and not the walk, so
    // the swimming has to be carried over into the HUD first.
    view();
    world_hud::apply_hud_action(play(), world_hud::HudAction{21, 0}, 0);
    // A refused press leaves no request behind to be sent; the notice is its whole effect here.
    EXPECT_FALSE(play().hud.roll_request);
    const std::string reason = "You cannot roll while swimming.";
    ASSERT_EQ(play().hud.notice, reason);
    EXPECT_TRUE(shows_text(view(), reason));
    // The two ages stand on either side of the three-second limit. At 2900 ms there are 100 ms to
    // spare for building the view; 3000 ms is already past, since the limit itself no longer
    // shows.
    for (const auto& [age, shown] : {std::pair{2900ms, true}, std::pair{3000ms, false}}) {
        SCOPED_TRACE(age.count());
        // The notice is dated back instead of waited for, which replaces the one the refused press
        // left.
        world_hud::show_notice(play(), reason, world_hud::HudClock::now() - age);
        EXPECT_EQ(shows_text(view(), reason), shown);
    }
}

TEST_F(Readouts, ASequenceOnTheBarShowsItsSecondStepAfterOnePress) {
    constexpr std::uint32_t kMacro = 5;
    MacroRecord record;
    record.name = "Steps";
    record.icon = "leaf";
    const MacroAction step{MacroAction::Action{5}, 0};  // a focus move: done at once
    // One rule without conditions, holding the same step three times, so that the position in the
    // sequence is the one thing that can change between presses.
    record.rules = {MacroRule{{}, MacroRule::Sequence{{step, step, step}}}};
    walk.macro_book.records[kMacro] = record;
    // The slot names the macro by its number, which has to be the key its record is stored under
    // above.
    walk.action_bar_slots = {settings::BarSlot{1, kMacro}};
    walk.frame.own = walk::OwnReport{};
    view();
    // Steps are counted from 1: before a press the slot announces the first.
    EXPECT_EQ(play().hud.slots[0].next_step, 1);

    // One press, queued and then run by hand, as no walk frame runs in this test. The slot shows
    // the new step after the next view, not at once.
    walk.input.macro_queue.push_back(walk::QueuedMacro{kMacro, 0});
    walk::run_macro_activations(walk, walk::WalkClock::now());
    const front::FrontFrame frame = view();
    EXPECT_EQ(play().hud.slots[0].next_step, 2);
    EXPECT_EQ(play().hud.slots[0].step_count, 3);
    EXPECT_TRUE(shows_text(frame, "2/3"));
}

// A dead target has no aim reading: the plate over the body is no target's any more.
TEST_F(Readouts, TheTargetsAimReadsItsStatusInPlaceOfItsHealthAndADeadTargetHasNone) {
    // An empty scene, and no entity 41 in the walk: the lookup by entity finds no name, so the aim
    // text falls back on the name in the target frame, "Boar".
    const scene::Scene scene;
    struct Case {
        std::uint8_t state;
        const char* reading;  // none: no aim
    };
    // State 0 reads the health, 3 puts its status in the health's place, and 2 is the dead target,
    // for which target_aim returns before it makes any text.
    for (const Case c : {Case{0, "30 / 80"}, Case{2, nullptr}, Case{3, "Returning"}}) {
        SCOPED_TRACE(static_cast<int>(c.state));
        Combat combat;
        CombatTarget target;
        target.entity = 41;
        target.name = "Boar";
        target.hp = 30;
        target.max_hp = 80;
        target.state = c.state;
        combat.target = target;
        play().hud.combat = world_hud::TimedCombat{combat, world_hud::HudClock::now()};
        // target_aim needs both the combat and the target frame; the view makes the frame from the
        // combat set just above.
        view();
        const std::optional<TargetAim> aim = target_aim(walk, play(), scene);
        if (c.reading == nullptr) {
            EXPECT_FALSE(aim);
            continue;
        }
        ASSERT_TRUE(aim);
        EXPECT_EQ(aim->entity, 41u);
        // The reading comes first and the name after the arrow, as in "30 / 80  → Boar".
        EXPECT_EQ(aim->text, std::string(c.reading) + "  → Boar");
    }
    // With the combat gone the view has no target frame to build either, and the aim is none
    // rather than the last one kept.
    play().hud.combat.reset();
    view();
    EXPECT_FALSE(target_aim(walk, play(), scene));
}

// Spots are measured from the player, who stands at the origin here, so a spot's coordinates are
// also its offset in metres.
TEST_F(Readouts, TheMinimapMarksTheNearestSpots) {
    input.minimap_picture = true;
    const std::uint8_t bank = icons::icon_for_name("bank");
    const std::uint8_t mailbox = icons::icon_for_name("mailbox");
    // In the spots below the last number picks the figure: 0 draws a bank, 2 a mailbox.
    struct Case {
        const char* what;
        std::vector<pick::InteractionSpot> spots;
        std::size_t banks;
        std::size_t mailboxes;
    };
    std::vector<pick::InteractionSpot> crowd;
    // A grid of 8 by 5 banks, from (-4, -2) for i = 0 to (3, 2) for i = 39. All lie within a few
    // metres, so range leaves none out and the limit of 32 alone decides. The division i / 8 has
    // to stay a whole-number one to give rows.
    for (int i = 0; i < 40; ++i) crowd.push_back({static_cast<float>(i % 8) - 4, 0, static_cast<float>(i / 8) - 2, 2, 0});
    // A coordinate that is not finite has no distance to compare; such a spot must be neither
    // drawn nor counted, whichever axis it is on.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"a bank 30 m off", {{30, 0, 0, 2, 0}}, 1, 0},
        {"a bank 200 m off", {{200, 0, 0, 2, 0}}, 0, 0},
        {"a figure per kind", {{0, 0, 20, 2, 2}, {0, 0, -20, 2, 0}}, 1, 1},
        {"a spot at no place", {{nan, 0, 10, 2, 2}, {10, 0, std::numeric_limits<float>::infinity(), 2, 2}}, 0, 0},
        {"the nearest 32 of 40", crowd, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        walk.spots = c.spots;
        // Built directly and not by view(), which hands back the frame without the stats checked
        // below.
        const std::optional<HudView> v = build_view(walk, input, play(), walk::FrameClock::now());
        ASSERT_TRUE(v);
        EXPECT_EQ(figures_of(v->frame, bank), c.banks);
        EXPECT_EQ(figures_of(v->frame, mailbox), c.mailboxes);
        // The walk's line counts what the minimap drew.
        EXPECT_EQ(v->stats.minimap_markers, c.banks + c.mailboxes);
    }
}

TEST_F(Readouts, TheCompassPointsAtTheNearestServiceOrTownOfTheMap) {
    using map::MapService;
    const auto bank = [](double x, double z) { return MapService{"map_bank", x, z, 17}; };
    const auto mailbox = [](double x, double z) { return MapService{"map_mailbox", x, z, 18}; };
    const auto place = [](std::string name, float x, float z, formats::PlaceKind kind) {
        return formats::PlaceLabel{.name = std::move(name), .position = {x, z}, .kind = kind};
    };
    const auto stats_place = [&] {
        const std::optional<HudView> v = build_view(walk, input, play(), walk::FrameClock::now());
        return v ? v->stats.place : std::nullopt;
    };

    // The compass points at the nearest marker, once the world has given its sky.
    walk.world_map.services = {mailbox(200, 0), bank(0, 30)};
    EXPECT_FALSE(shows_text(view(), "30 m")) << "no sky yet";
    // The nearest place is worked out even without a sky; what waits for the sky is drawing and
    // naming it.
    ASSERT_TRUE(play().hud.place);
    EXPECT_EQ(stats_place(), std::nullopt) << "the compass names nothing yet";
    walk.frame.environment = std::make_shared<const Environment>();
    const front::FrontFrame frame = view();
    EXPECT_TRUE(shows_text(frame, "30 m"));
    EXPECT_TRUE(shows_text(frame, "000°")) << "due north, +z, where the heading counts from";
    EXPECT_FLOAT_EQ(play().hud.place->distance, 30.0f);
    EXPECT_EQ(play().hud.place->label, "Bank");
    EXPECT_EQ(stats_place(), "Bank");
    // The marker's bearing, as the heading counts (from +z, clockwise through +x); of two as
    // near, the first, services before towns; regions are no markers.
    struct Bearing {
        const char* what;
        std::vector<MapService> services;
        std::vector<formats::PlaceLabel> places;
        float bearing;
        const char* label;
    };
    // Bearings run from +z through +x: (30, 0) is 90 degrees, (0, -30) is 180 and (-30, 0) is 270.
    // In the rows with equal distances the two markers lie in different directions, so the bearing
    // as well as the label shows which was taken.
    const Bearing bearings[] = {
        {"a bank south", {bank(0, -30)}, {}, 180.0f, "Bank"},
        {"a mailbox east", {mailbox(30, 0)}, {}, 90.0f, "Mailbox"},
        {"two as near", {mailbox(-20, 0), bank(0, 20)}, {}, 270.0f, "Mailbox"},
        {"a town nearer than the bank", {bank(0, 40)}, {place("Tarnford", -30, 0, formats::PlaceKind::town)}, 270.0f,
         "Tarnford"},
        {"a service and a town as near", {bank(0, 30)}, {place("Tarnford", 30, 0, formats::PlaceKind::town)}, 0.0f,
         "Bank"},
        {"a region over the player", {bank(0, 25)}, {place("Stillwater", 0, 1, formats::PlaceKind::region)}, 0.0f,
         "Bank"},
        {"a town alone", {}, {place("Tarnford", 0, -10, formats::PlaceKind::town)}, 180.0f, "Tarnford"},
    };
    for (const Bearing& b : bearings) {
        SCOPED_TRACE(b.what);
        // Both lists are replaced in each case, or a town of one case would compete in the next.
        walk.world_map.services = b.services;
        walk.world_map.places = b.places;
        view();
        ASSERT_TRUE(play().hud.place);
        EXPECT_FLOAT_EQ(play().hud.place->bearing, b.bearing);
        EXPECT_EQ(play().hud.place->label, b.label);
    }
    walk.world_map.services.clear();
    // A region alone, close to the player: the place must be cleared, not left at the last case's
    // town.
    walk.world_map.places = {place("Stillwater", 0, 1, formats::PlaceKind::region)};
    view();
    EXPECT_FALSE(play().hud.place) << "no marker left to point at";
    EXPECT_EQ(stats_place(), std::nullopt);
}

TEST_F(Readouts, ThePointerOverTheMinimapLightsItAndAPressOnItDarkensIt) {
    input.minimap_picture = true;
    // The panel's box is known after a first view has laid it out; the pointer positions below are
    // computed from it.
    view();
    // A reference to the walk's live state, so that the later check of `pressed` sees what the
    // events changed.
    const hud_input::MinimapState& shown = walk.hud_state.minimap;
    ASSERT_TRUE(shown.shown);
    const front::Rect panel{shown.frame.x, shown.frame.y, shown.frame.width, shown.frame.height};
    // The window's events reach the walk as the live world's dispatcher hands them on.
    desktop::ActiveLoop loop{[] { return walk::WalkClock::now(); }};
    const walk::WorldInputConsumers consumers;
    const auto send = [&](const desktop::WindowEvent& event) {
        walk::world_input_event(walk, loop, event, consumers, [](std::uint32_t, std::uint32_t) {});
    };
    // The opacity of the box drawn over the whole panel last, past the panel's own fill.
    const auto highlight = [&]() -> std::optional<float> {
        const front::FrontFrame frame = view();
        std::vector<const front::FrontSurface*> over;
        for (const front::FrontSurface& s : frame.surfaces) {
            if (s.rect == panel) over.push_back(&s);
        }
        if (over.size() < 2) return std::nullopt;
        return over.back()->fill[3];
    };
    namespace wev = desktop::window_event;
    const double cx = shown.frame.x + shown.frame.width / 2, cy = shown.frame.y + shown.frame.height / 2;

    EXPECT_FALSE(highlight()) << "no pointer yet";
    send(wev::PointerMoved{shown.frame.x - 30.0, cy});
    EXPECT_FALSE(highlight()) << "beside the panel";
    send(wev::PointerMoved{cx, cy});
    // A pointer resting on the panel gives 0.06, a held press 0.16. Letting go over the panel must
    // return to 0.06 and not to none, as the pointer is still there.
    EXPECT_EQ(highlight(), std::optional<float>(0.06f));
    send(wev::Button{desktop::MouseButton::left, true});
    ASSERT_TRUE(shown.pressed);
    EXPECT_EQ(highlight(), std::optional<float>(0.16f));
    send(wev::Button{desktop::MouseButton::left, false});
    EXPECT_EQ(highlight(), std::optional<float>(0.06f));
    send(wev::PointerLeft{});
    EXPECT_FALSE(highlight()) << "the pointer left the window";
}

// Compares two skies at the same hour and season: the walk's, with its moons darkened, and the
// built-in one in a separate play. A HUD that ignored the walk's sky would follow the built-in
// moons and pass the first step.
TEST_F(Readouts, TheMoonlightComesFromTheWorldsSky) {
    // Moons that reflect nothing light the night at most to the first step, when one is up; the
    // built-in moons reach further at some hour of the day.
    SkySettings dark;
    dark.orbits = kDefaultOrbits;
    for (MoonOrbit& moon : dark.orbits.moons) moon.albedo = 0.0;
    dark.planet_radius_m = 100000.0;
    walk.frame.sky = dark;
    bool differs = false;
    // Steps through 0.0 to 23.5 hours and stops at the first hour where the built-in sky goes past
    // step 1, since that hour is enough to tell the two skies apart.
    for (int half_hours = 0; half_hours < 48 && !differs; ++half_hours) {
        walk.sky_clock.clock_position = half_hours / 2.0;
        SkyState built_in;
        built_in.hour = static_cast<float>(walk.sky_clock.clock_position);
        built_in.season = static_cast<float>(walk.sky_clock.season_position);
        // A play of its own as the control, so that refreshing it leaves the HUD under test alone.
        play::Play plain = play::Play::create({}, {});
        world_hud::refresh(plain, 0.0, built_in, false, {}, {}, world_hud::HudClock::now());
        view();
        EXPECT_LE(play().hud.moonlight, 1) << half_hours;
        differs = plain.hud.moonlight > 1;
    }
    // Guards the test itself: were the built-in moons never brighter than step 1, the limit
    // checked in the loop would prove nothing.
    EXPECT_TRUE(differs) << "the built-in sky never lit past the first step";
    EXPECT_EQ(sky_of(walk).orbits, dark.orbits);
}

// Breath held under water, through the walk frame: the gauge shows while the character lives and
// not while it is down, and comes back with it.
TEST(BreathGauge, ShowsUnderWaterButNotWhileTheCharacterIsDown) {
    // A walk whose content loads, so that its frames run.
    walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));
    play.panel_open = 0;
    play::note_window(play, 1280, 720, 1.0);
    Character ada;
    ada.id = 7;
    ada.name = "Ada";
    play.snapshot.character = ada;
    std::FILE* quiet = std::tmpfile();
    const walk::FrameIo io = walk_testing::quiet_io(quiet, quiet);
    // 10 s of 20 left, running down: below full whenever the frame comes.
    const auto under_water = [&](std::int32_t hp) {
        wire::PlayEvent played;
        played.character = *play.snapshot.character;
        played.character->hp = hp;
        played.breath = Breath{100, 200, 100, true};
        const auto applied = receive::apply_world_event(walk, we::Play{played}, quiet, quiet);
        EXPECT_TRUE(applied) << (applied ? std::string() : applied.error().detail);
        const walk::FrameResult framed = walk::frame(walk, false, io);
        EXPECT_TRUE(framed) << (framed ? std::string() : framed.error().detail);
        std::optional<HudView> view = build_view(walk, HudViewInput{.surface = {1280, 720}}, play, walk::FrameClock::now());
        return view ? std::move(view->frame) : front::FrontFrame{};
    };
    // Either text counts as the gauge, so the check does not hang on which of the two the breath
    // left calls for.
    const auto gauge = [](const front::FrontFrame& frame) {
        return shows_text(frame, strings::text("hud_breath")) || shows_text(frame, strings::text("hud_breath_out"));
    };
    EXPECT_TRUE(gauge(under_water(50)));
    EXPECT_FALSE(gauge(under_water(0)));
    // The breath is taken out of the HUD state itself, not merely left undrawn, although the event
    // still carried it.
    EXPECT_FALSE(play.hud.breath.has_value());
    // The same event with health again brings the gauge back, so being down leaves nothing behind
    // that hides it.
    EXPECT_TRUE(gauge(under_water(50)));
    // Closed last, because `io` and the receive step in every round above use this file.
    std::fclose(quiet);
}

}  // namespace
}  // namespace qm::walk_hud
