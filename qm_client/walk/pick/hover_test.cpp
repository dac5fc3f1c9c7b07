// test-labels: pick
#include "qm_client/walk/pick/hover.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>

#include "qm_client/play/controller_notice.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

// A window that records what the walk asks of the system cursor.
struct GrabWindow : desktop::CursorWindow {
    // Grabs and warps are kept in call order, so a test can check the fallback sequence as well as
    // the last state.
    std::vector<desktop::CursorGrab> grabs;
    std::vector<std::array<std::int32_t, 2>> warps;
    // When false, only the locked grab is refused; confined and none still succeed.
    bool lockable = true;
    bool has_focus() const override { return true; }
    desktop::HardwareCursor make_cursor(const desktop::CursorLook&) override { return std::make_shared<int>(0); }
    void show_arrow() override {}
    void show_cursor(const desktop::HardwareCursor&) override {}
    void set_visible(bool) override {}
    bool set_grab(desktop::CursorGrab grab) override {
        grabs.push_back(grab);
        return grab != desktop::CursorGrab::locked || lockable;
    }
    void warp(std::int32_t x, std::int32_t y) override { warps.push_back({x, y}); }
};

struct HoverTest : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    std::shared_ptr<GrabWindow> window = std::make_shared<GrabWindow>();
    // One base instant for the whole test: later times are offsets from it passed in by hand, so
    // nothing waits on the real clock.
    WalkClock::time_point t0 = WalkClock::now();

    void SetUp() override {
        walk.play = play::Play::create({}, {});
        // Without a character, an open sheet or an open panel, cursor_glyph returns nothing and
        // there would be no shape to check.
        walk.play->snapshot.character = Character{};
        walk.play->panel_open = 0;
        walk.phase = phase::InWorld{};
        walk.window = window;
        walk.pointer.cursor = std::array{400.0, 300.0};
        // Outside the window the glyph is empty, so the pointer has to be inside as well as have a
        // position.
        walk.pointer_inside = true;
    }

    // Sets the state of a drag already under way, skipping the movement that would start one. The
    // origin is the point the cursor must come back to.
    void press_right() {
        walk.pointer.origin = walk.pointer.cursor;
        walk.pointer.right_held = true;
        walk.pointer.right_drag_started = true;
    }
};

TEST_F(HoverTest, ARightDragGrabsAndItsReleasePutsTheCursorBackWhereItWentDown) {
    press_right();
    point_at_world(walk, t0, 0.016);
    ASSERT_TRUE(walk.pointer_captured.has_value());
    EXPECT_EQ(window->grabs, (std::vector{desktop::CursorGrab::locked}));
    ASSERT_TRUE(walk.acting.pointer.glyph.has_value());
    EXPECT_EQ(walk.acting.pointer.glyph->shape, kGlyphDrag);
    // The cursor is moved by the system meanwhile; the drag ends.
    walk.pointer.cursor = std::array{900.0, 10.0};
    // Only the held flag is cleared; the started flag stays set, which shows that the drag needs
    // both.
    walk.pointer.right_held = false;
    point_at_world(walk, t0 + 16ms, 0.016);
    EXPECT_FALSE(walk.pointer_captured.has_value());
    EXPECT_EQ(window->grabs.back(), desktop::CursorGrab::none);
    EXPECT_EQ(window->warps, (std::vector<std::array<std::int32_t, 2>>{{400, 300}}));
    // The walk's own position is restored from 900, 10 as well, not just the window's cursor.
    EXPECT_EQ(walk.pointer.cursor, (std::array{400.0, 300.0}));
}

TEST_F(HoverTest, AGrabFallsBackToConfinedAndATalkOpeningMidDragReturnsAtOnce) {
    window->lockable = false;
    press_right();
    point_at_world(walk, t0, 0.016);
    EXPECT_EQ(window->grabs, (std::vector{desktop::CursorGrab::locked, desktop::CursorGrab::confined}));
    // The talk closes the world to the pointer while the right button is still down, so the return
    // comes from the gate and not from a release.
    townsfolk::begin_talk(walk.play->townsfolk_requests, 4, 2, 0);
    point_at_world(walk, t0 + 16ms, 0.016);
    EXPECT_FALSE(walk.pointer_captured.has_value());
    EXPECT_EQ(window->warps.size(), 1u);
    // Nothing released the button: the press was forgotten so that it cannot grab again after the
    // talk.
    EXPECT_FALSE(walk.pointer.right_held);
    EXPECT_FALSE(walk.pointer.origin.has_value());
}

TEST_F(HoverTest, AStillPointerIsPickedAtZeroAndAtOneHundredMilliseconds) {
    // Sixteen frames, 10 ms apart. The first picks; at 90 ms its cache is still fresh and at 100
    // ms it is not, so that frame picks again, and the second cache is only 50 ms old at the end.
    for (int ms = 0; ms <= 150; ms += 10) point_at_world(walk, t0 + std::chrono::milliseconds(ms), 0.01);
    EXPECT_EQ(walk.acting.pointer.picks, 2u);
    walk.pointer.cursor = std::array{401.0, 300.0};
    // The cache is 51 ms old and would still serve, but the pointer has moved by one unit, which
    // is enough for a third pick.
    point_at_world(walk, t0 + 151ms, 0.01);
    EXPECT_EQ(walk.acting.pointer.picks, 3u);
}

TEST_F(HoverTest, ThePickCacheIsFreshForExactlyThisPointUnder100Ms) {
    // The last two values are the detail, 0, and the shape, 2, in that order.
    const PickCache cache{{5.0, 6.0}, t0, 0, 2};
    EXPECT_TRUE(pick_cache_fresh({5.0, 6.0}, cache, t0 + 99ms));
    EXPECT_FALSE(pick_cache_fresh({5.0, 6.0}, cache, t0 + 100ms));
    // No time has passed here, so the tiny difference in position alone makes the cache stale.
    EXPECT_FALSE(pick_cache_fresh({5.0, 6.000001}, cache, t0));
    EXPECT_TRUE(pick_cache_fresh({5.0, 6.0}, cache, t0 - 1s));
}

TEST_F(HoverTest, TheCursorSizeClampsTheHudScale) {
    walk.frame.ui_scale = 2.0f;
    // The base is 2 * 32 = 64. Scales 2.0 and 1.5 both give 96, and 0.5 and 0.75 both give 48,
    // which pins the two ends of the clamp.
    const std::pair<float, float> cases[] = {{2.0f, 96.0f}, {1.5f, 96.0f}, {0.5f, 48.0f}, {0.75f, 48.0f}, {1.0f, 64.0f}};
    for (const auto& [scale, size] : cases) {
        SCOPED_TRACE(scale);
        walk.interface.hud_scale = scale;
        // The time does not advance between cases, so later ones may reuse the cached pick; the
        // size still changes because it is worked out outside the cache.
        point_at_world(walk, t0, 0.01);
        ASSERT_TRUE(walk.acting.pointer.glyph.has_value());
        EXPECT_FLOAT_EQ(walk.acting.pointer.glyph->size, size);
    }
}

TEST_F(HoverTest, AGamepadHidesTheSystemCursorAndNoGlyphIsDrawn) {
    walk.play->hud.input_kind = 1;
    point_at_world(walk, t0, 0.01);
    EXPECT_FALSE(walk.acting.pointer.glyph.has_value());
    // An empty glyph alone could also mean the system arrow, so the hidden state is checked both
    // here and in the look the cursor was given.
    EXPECT_EQ(walk.acting.pointer.system_cursor, kSystemHidden);
    EXPECT_EQ(walk.cursor.desired.shape, desktop::kLookHidden);
}

TEST(CursorInRegionsTest, TheLastRegionUnderThePointerDecides) {
    using R = front::HitRegion;
    // A region is its rectangle, its kind and its flags; kind 3 is the text field.
    const R field{{0, 0, 100, 20}, 3, 0};
    const R inert_field{{0, 0, 100, 20}, 3, 1};
    const R button{{10, 0, 30, 20}, 0, 0};
    const R held_marked{{10, 0, 30, 20}, 0, 2};
    struct Case {
        const char* name;
        std::vector<R> regions;
        bool held;
        std::array<float, 2> at;
        std::uint8_t shape;
    };
    // The point 20, 5 lies in the field and in both buttons, so the order in the list, which is
    // the drawing order, decides those cases. The point 100, 20 is the field's far corner and
    // still counts as inside.
    const Case cases[] = {
        {"no region", {}, false, {5, 5}, kGlyphPointer},
        {"beside every region", {field}, true, {101, 5}, kGlyphPointer},
        {"a text field", {field}, false, {5, 5}, kGlyphText},
        {"a text field with its flag", {inert_field}, false, {5, 5}, kGlyphPointer},
        {"its far edges are inside", {field}, false, {100, 20}, kGlyphText},
        {"a button, not held", {field, button}, false, {20, 5}, kGlyphPointer},
        {"a button, held: flag xor 3", {field, button}, true, {20, 5}, 3},
        {"a flagged button, held", {field, held_marked}, true, {20, 5}, 1},
        {"the field drawn over the button", {button, field}, true, {20, 5}, kGlyphText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cursor_in_regions(c.regions, c.held, c.at), c.shape);
    }
}

TEST_F(HoverTest, TheControllerNoticeHoldsTheCursorWhileItShowsAndAsItFadesOut) {
    play::Play& play = *walk.play;
    // The region and the button cover the same square, so the shape tells which one was asked:
    // text comes from the notice's regions, press from the buttons.
    const std::vector<front::HitRegion> regions{{{0, 0, 100, 100}, 3, 0}};
    const std::vector<ui::Rect> buttons{{0, 0, 100, 100}};
    walk.left_button_down = true;
    struct Case {
        const char* name;
        bool shown;
        std::chrono::milliseconds since_change;
        bool reduced_motion;
        std::uint8_t shape;
    };
    // The 5000 ms case shows that age does not matter while the notice is up; 79 and 80 ms sit on
    // either side of the end of the fade.
    const Case cases[] = {
        {"shown", true, 5000ms, false, kGlyphText},
        {"fading out", false, 79ms, false, kGlyphText},
        {"faded out", false, 80ms, false, kGlyphPress},
        {"down with reduced motion: no fade", false, 10ms, true, kGlyphPress},
        {"shown with reduced motion", true, 10ms, true, kGlyphText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play.notice_shown = c.shown ? 1 : 0;
        play.notice_changed_at = t0 - c.since_change;
        play.hud.reduced_motion = c.reduced_motion;
        EXPECT_EQ(cursor_over_regions(walk, regions, buttons, {50, 50}, t0), c.shape);
    }
    // Without the notice a button shows the press only while the button is held.
    play.notice_shown = 0;
    walk.left_button_down = false;
    EXPECT_EQ(cursor_over_regions(walk, regions, buttons, {50, 50}, t0), kGlyphPointer);
    walk.left_button_down = true;
    // A button's right edge is outside, while a hit region's far edges are inside: the two use
    // different tests.
    EXPECT_EQ(cursor_over_regions(walk, regions, buttons, {100, 50}, t0), kGlyphPointer) << "right edge outside";

    // The walk's cursor over a HUD piece: the press shape, but the notice over it shows none.
    play::note_window(play, 1280, 720, 1.0);
    // The HUD hit test reads the frame kept by compose, so there must be one before the pointer
    // can land on a slot.
    ASSERT_TRUE(world_hud::compose(play, {1280, 720}, 1.0f));
    ASSERT_TRUE(play.hud.kept_frame && !play.hud.kept_frame->slots.empty());
    const hud_layout::Rect& slot = play.hud.kept_frame->slots.front().rect;
    walk.pointer.cursor = std::array{double{slot.x + slot.width / 2}, double{slot.y + slot.height / 2}};
    // The left button is still down from above. The last case also left reduced motion on, so the
    // notice that went down 10 ms ago does not hold the cursor and the slot is reached.
    point_at_world(walk, t0, 0.01);
    ASSERT_TRUE(walk.acting.pointer.glyph);
    EXPECT_EQ(walk.acting.pointer.glyph->shape, kGlyphPress);
    controller_notice::raise(play, t0);
    point_at_world(walk, t0 + 1ms, 0.01);
    ASSERT_TRUE(walk.acting.pointer.glyph);
    // The button is still held over the same slot, but the raised notice now decides, and none of
    // its regions asks for another shape at this point.
    EXPECT_EQ(walk.acting.pointer.glyph->shape, kGlyphPointer);
}

TEST(CursorForTargetTest, ShapeByReachAndBadgeByKind) {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    using namespace pick;
    const TreeEntry site{TreeTag::site, 8, {}, 1.0f, 1};
    const TreeEntry landmark{TreeTag::landmark, 0, {}, 1.0f, 1};
    struct Case {
        const char* name;
        PickTarget target;
        std::pair<std::uint8_t, std::uint8_t> cursor;
    };
    // Landmark trees and creatures share badge 2. Creature 9 is not in this walk, so its reach
    // check fails and the shape is 0. The spot rows run through kinds 0 to 4 and so cover the
    // whole badge table.
    const Case cases[] = {
        {"plant in reach", target::Plant{1, true}, {1, 0}},
        {"plant beyond", target::Plant{1, false}, {0, 0}},
        {"tree", target::Tree{site, true}, {1, 1}},
        {"landmark tree", target::Tree{landmark, false}, {0, 2}},
        {"resident", target::Resident{4, 2, true}, {1, 3}},
        {"creature out of sight", target::Creature{9}, {0, 2}},
        {"near door", target::Door{DoorState{1, {}, 0, 1}}, {1, 5}},
        {"bank", target::Spot{0, 0, true}, {1, 6}},
        {"flight", target::Spot{0, 1, false}, {0, 9}},
        {"mailbox", target::Spot{0, 2, true}, {1, 7}},
        {"auctioneer", target::Spot{0, 3, true}, {1, 8}},
        {"shrine", target::Spot{0, 4, true}, {1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cursor_for_target(walk, c.target), c.cursor);
    }
}

TEST(WarpPointTest, RoundsAndClampsToTheI32RangeWithNaNAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves round away from zero, so 12.5 becomes 13, and -3.4 goes to the nearer -3.
    EXPECT_EQ(warp_point({12.5, -3.4}), (std::array<std::int32_t, 2>{13, -3}));
    EXPECT_EQ(warp_point({1e12, -1e12}), (std::array<std::int32_t, 2>{std::numeric_limits<std::int32_t>::max(),
                                                                       std::numeric_limits<std::int32_t>::min()}));
    // Each coordinate is converted by itself: the NaN becomes 0 and the 7 beside it is kept.
    EXPECT_EQ(warp_point({nan, 7.0}), (std::array<std::int32_t, 2>{0, 7}));
}

}  // namespace
}  // namespace qm::walk
