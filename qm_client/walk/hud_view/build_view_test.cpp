// test-labels: walk_frame panes verification
#include "qm_client/walk/hud_view/build_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/panes/canvas.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/account/controls_edits.hpp"
#include "qm_client/walk/hud_input/calendar.hpp"
#include "qm_client/walk/pick/hover.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_core/calendar.hpp"

namespace qm::walk_hud {
namespace {

// The match is on a whole text entry, so a longer label that merely contains the word isn't found.
// The negative checks below therefore rule out the title itself, not each text that mentions it.
bool has_text(const front::FrontFrame& frame, std::string_view text) {
    return std::any_of(frame.texts.begin(), frame.texts.end(), [&](const auto& t) { return t.text == text; });
}

// One walk goes through all the steps: a view with the sheet closed, then three with it open. The
// sheet isn't reopened between input kinds, so the flags checked in each pass have to be worked
// out again by build_view from the current input kind.
TEST(HudView, TheControlsSheetIsDrawnOverTheHudWhileItIsOpen) {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));
    play.snapshot.character.emplace();  // a character in the world, no page over it: the HUD is composed
    play.panel_open = 0;
    const HudViewInput input{.surface = {1280, 720}};
    const auto closed = build_view(walk, input, play, walk::FrameClock::now());
    ASSERT_TRUE(closed);
    EXPECT_FALSE(has_text(closed->frame, "Controls"));
    EXPECT_FALSE(closed->sheet);

    walk::open_controls(walk);
    ASSERT_TRUE(walk.controls);
    // The touch note belongs to touch alone, while the cancel button is there for touch and for
    // keyboard and mouse but not for a gamepad.
    struct Case {
        std::uint8_t input_kind;
        bool touch_note;
        bool cancel_button;
    };
    for (const Case c : {Case{hud_layout::kKeyboardMouse, false, true}, Case{hud_layout::kTouch, true, true},
                         Case{hud_layout::kGamepad, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.input_kind));
        play.hud_metrics.input_kind = c.input_kind;
        const auto open = build_view(walk, input, play, walk::FrameClock::now());
        ASSERT_TRUE(open);
        // In a frame of its own over the HUD's: the HUD's texts would show through its boxes.
        ASSERT_TRUE(open->sheet);
        EXPECT_TRUE(has_text(*open->sheet, "Controls"));
        EXPECT_FALSE(has_text(open->frame, "Controls"));
        EXPECT_EQ(walk.controls->touch_note, c.touch_note);
        EXPECT_EQ(walk.controls->capture_cancel_button, c.cancel_button);
        // The sheet's list is laid out over the whole window, its pane drawn with its fill.
        ASSERT_TRUE(walk.controls->host.panes[controls::kMainPane]);
        const auto& pane = walk.controls->host.panes[controls::kMainPane]->layout.pane;
        // Rectangle and fill must match on the same surface; a surface of the right size in
        // another colour doesn't count. The palette is picked by the HUD's own day flag, so the
        // expected fill follows the theme that was drawn.
        EXPECT_TRUE(std::any_of(open->sheet->surfaces.begin(), open->sheet->surfaces.end(), [&](const auto& s) {
            return s.rect == pane && s.fill == pane::palette(play.hud.day).pane_fill;
        }));
    }
}

// The tests below share this start: a character in the world, no panel page, a 1280 by 720
// surface. gtest builds a new fixture for each test, so what one test changes in the walk or the
// play state doesn't reach the next.
struct HudViewRoad : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    HudViewInput input{.surface = {1280, 720}};

    void SetUp() override {
        play::Play& play = walk.play.emplace(play::Play::create({}, {}));
        play.snapshot.character.emplace();
        play.panel_open = 0;
    }

    // Valid only after SetUp has put a play state into the walk, since the optional is
    // dereferenced unchecked.
    play::Play& play() { return *walk.play; }

    // Stands for one world frame at the present time. It also changes the walk and the play state,
    // so some tests call it for those effects and drop the result.
    std::optional<HudView> view() { return build_view(walk, input, play(), walk::FrameClock::now()); }
};

// The phase alone decides world_link: 0 in the world, 1 while reconnecting, 3 while entering or
// queued. world_link_ready repeats that value only when both a clock and a snapshot are there, and
// is 3 otherwise. Reconnecting thus gives 1 and 1 with both, but 1 and 3 with neither.
TEST_F(HudViewRoad, TheLinkStatusWaitsForAReadyWorld) {
    struct Case {
        const char* name;
        walk::SessionPhase phase;
        bool clock;
        bool snapshot;
        std::uint8_t link;
        std::uint8_t ready;
    };
    const Case cases[] = {
        {"in the world, ready", walk::phase::InWorld{}, true, true, 0, 0},
        {"in the world without a clock", walk::phase::InWorld{}, false, true, 0, 3},
        {"in the world before a snapshot", walk::phase::InWorld{}, true, false, 0, 3},
        {"reconnecting, ready", walk::phase::Reconnecting{}, true, true, 1, 1},
        {"reconnecting, not ready", walk::phase::Reconnecting{}, false, false, 1, 3},
        {"entering", walk::phase::Entering{}, true, true, 3, 3},
        {"queued", walk::phase::Queued{4}, false, false, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.phase = c.phase;
        // The rows share one walk, so both marks are cleared first; otherwise the row without a
        // clock would inherit the time set by the row before it.
        walk.frame.environment_at.reset();
        walk.frame.snapshot_tick.reset();
        if (c.clock) walk.frame.environment_at = walk::FrameClock::now();
        if (c.snapshot) walk.frame.snapshot_tick = 12;
        ASSERT_TRUE(view());
        EXPECT_EQ(play().hud.world_link, c.link);
        EXPECT_EQ(play().hud.world_link_ready, c.ready);
    }
}

TEST_F(HudViewRoad, TheCursorFollowsTheRegionsOfTheMapScreenAndThePickOverTheWorld) {
    front::FrontFrame map;
    // The last two regions share one rectangle, x 500 to 580 and y 100 to 140, so the point 520,
    // 120 lies in both. The first region covers x 100 to 300 and is hit by 150, 120; the point 50,
    // 50 is outside them all.
    map.hit_regions = {{{100, 100, 200, 40}, 3, 0}, {{500, 100, 80, 40}, 0, 0}, {{500, 100, 80, 40}, 3, 1}};
    walk.pointer_inside = true;
    struct Case {
        const char* name;
        std::array<double, 2> at;
        bool held;
        std::uint8_t shape;
    };
    const Case cases[] = {
        {"over no region", {50, 50}, true, walk::kGlyphPointer},
        {"over the search field", {150, 120}, false, walk::kGlyphText},
        {"over a field with its flag, drawn over a button", {520, 120}, true, walk::kGlyphPointer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.pointer.cursor = c.at;
        walk.left_button_down = c.held;
        input.map_frame = map;
        const std::optional<HudView> shown = view();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->cursor_shape, c.shape);
    }
    // Without a pointer there is no shape at all.
    walk.pointer_inside = false;
    input.map_frame = map;
    EXPECT_EQ(view()->cursor_shape, kNoCursorShape);

    // Over the world the pointer keeps what its pick showed.
    input.map_frame.reset();
    walk.pointer_inside = true;
    walk.pointer.cursor = std::array{640.0, 200.0};
    // With the map frame gone, the shape comes from the glyph left by the pick: shape 1 is passed
    // on as it is, and an empty glyph falls back to the plain pointer.
    walk.acting.pointer.glyph = walk::CursorGlyph{.shape = 1};
    EXPECT_EQ(view()->cursor_shape, 1);
    walk.acting.pointer.glyph.reset();
    EXPECT_EQ(view()->cursor_shape, walk::kGlyphPointer);
}

// The request travels in three steps: the button's release sets open_calendar_request, the HUD
// view turns it into open_calendar_now, and the calendar's own input code opens the card. The test
// checks the state after each step, because a request taken too early or twice would show only
// there.
TEST_F(HudViewRoad, TheMinimapsCalendarButtonOpensTheCalendarAtTodaysWorldDate) {
    // The world's clock on 25 June 2026, its sky clock held at the northern summer solstice
    // (21 June): the sky decides the day.
    auto env = std::make_shared<Environment>();
    // Midnight of the day plus 43200 seconds is noon UTC.
    env->unix_seconds = calendar::day_start(calendar::days_from_civil(2026, 6, 25)) + 43200;
    walk.frame.environment = env;
    walk.frame.environment_at = walk::FrameClock::now();
    walk::apply_state_sample(walk.sky_clock, *env);
    // Set after the sample is applied, so that these values replace whatever it left in the sky
    // clock.
    walk.sky_clock.season_position = 1.0;
    walk.sky_clock.clock_position = 6.0;

    // The third of the minimap's buttons, pressed and released on it.
    map::WorldMapState& m = walk.world_map;
    m.button_rects_valid = true;
    m.button_rects = {{{0, 0, 40, 40}, {100, 0, 40, 40}, {200, 0, 40, 40}}};
    m.button_pressed = true;
    // Press and release must land on the same button: 210, 10 here and 220, 20 below both lie in
    // the third rectangle, x 200 to 240 and y 0 to 40.
    m.press_position = {210, 10};
    world_map::pointer_released(walk, {220, 20});
    EXPECT_TRUE(play().hud.open_calendar_request);
    EXPECT_FALSE(walk.calendar.open) << "the HUD view takes the request";

    // A panel page keeps it waiting.
    play().panel_open = 1;
    play().panel = play::panel_kind::Chat{};
    view();
    EXPECT_TRUE(play().hud.open_calendar_request);
    EXPECT_FALSE(walk.frame.open_calendar_now);

    play().panel_open = 0;
    // With the page closed, the waiting request is taken by the very next view, without a second
    // press.
    ASSERT_TRUE(view());
    EXPECT_FALSE(play().hud.open_calendar_request);
    ASSERT_TRUE(walk.frame.open_calendar_now);
    view();
    EXPECT_TRUE(walk.frame.open_calendar_now) << "handed over once; the walk frame clears it";

    hud_input::open_calendar_today(walk, walk::FrameClock::now());
    EXPECT_TRUE(walk.calendar.open);
    // The 21st, not the 25th of the clock's own seconds, shows that the selected day follows the
    // season's position.
    EXPECT_EQ(calendar::civil_from_days(walk.calendar.selected_day), (CivilDay{2026, 6, 21}));
}

// The HUD's request and the map's own button step one shared mode, so the steps add up across
// both: 0 to 1 by request, 1 to 2 by button, 2 back to 0 by request.
TEST_F(HudViewRoad, TheHudsSecondRequestStepsTheMapsModeOnceAsItsSecondButtonDoes) {
    map::WorldMapState& m = walk.world_map;
    ASSERT_EQ(m.button_mode, 0);
    world_hud::apply_hud_action(play(), world_hud::HudAction{2, 0}, 0);
    ASSERT_TRUE(play().hud.second_request);
    ASSERT_TRUE(view());
    EXPECT_FALSE(play().hud.second_request);
    EXPECT_EQ(m.button_mode, 1);
    // A second view without a new request must leave the mode at 1; a request that stayed set
    // would step it in every frame.
    view();
    EXPECT_EQ(m.button_mode, 1) << "handed back once";

    // The second button of the map, pressed and released on it, steps the same mode.
    m.button_rects_valid = true;
    m.button_rects = {{{0, 0, 40, 40}, {100, 0, 40, 40}, {200, 0, 40, 40}}};
    m.button_pressed = true;
    m.press_position = {110, 10};
    // The button steps the mode on release, with no view in between, whereas the HUD's request
    // waits for the next view.
    world_map::pointer_released(walk, {120, 20});
    EXPECT_EQ(m.button_mode, 2);
    world_hud::apply_hud_action(play(), world_hud::HudAction{2, 0}, 0);
    view();
    EXPECT_EQ(m.button_mode, 0) << "after 2 comes 0";
}

}  // namespace
}  // namespace qm::walk_hud
