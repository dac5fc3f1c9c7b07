// test-labels: hud_input walk_input
#include "qm_client/walk/hud_input/pointer_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace qm::hud_input {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One press or release, `at` after the start; `motion` raw counts of motion first, as the raw
// motion handler adds them while the right button is held.
struct Step {
    std::uint8_t button = kRightButton;
    bool pressed = true;
    std::chrono::nanoseconds at{};
    double motion = 0.0;
};

// The steps run in order on a fresh PointerState, and only the last result is compared; the
// earlier ones set up the state.
struct TapCase {
    const char* name;
    std::vector<Step> steps;
    bool tap;  // on the last step
};

// The cases at 400 ms and one nanosecond later pin the time limit as inclusive; 5 and 6 counts
// show that a drag starts only past the threshold. Every case ends with both buttons up, which the
// loop relies on.
TEST(TrackPress, OnlyAShortStillRightPressIsATap) {
    const std::vector<TapCase> cases{
        {"quick still press", {{kRightButton, true, 0ns}, {kRightButton, false, 390ms}}, true},
        {"exactly 0.4 s", {{kRightButton, true, 0ns}, {kRightButton, false, 400ms}}, true},
        {"just past 0.4 s", {{kRightButton, true, 0ns}, {kRightButton, false, 400ms + 1ns}}, false},
        {"dragged 6 counts", {{kRightButton, true, 0ns}, {kRightButton, false, 390ms, 6.0}}, false},
        {"5 counts is still", {{kRightButton, true, 0ns}, {kRightButton, false, 390ms, 5.0}}, true},
        {"left held meanwhile",
         {{kRightButton, true, 0ns}, {kLeftButton, true, 100ms}, {kLeftButton, false, 200ms},
          {kRightButton, false, 300ms}},
         false},
        {"clock went backwards", {{kRightButton, true, 1s}, {kRightButton, false, 0ns}}, true},
        {"left release", {{kLeftButton, true, 0ns}, {kLeftButton, false, 10ms}}, false},
        {"release without press", {{kRightButton, false, 10ms}}, false},
    };
    // One base for all the cases: steps are offsets from it, so a release at 0ns after a press at
    // 1s gives a backwards clock without any waiting.
    const Clock::time_point start = Clock::now();
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.name);
        PointerState p;
        PressResult last;
        for (const Step& s : c.steps) {
            // The raw motion handler's rule: past 5 counts the press has started a drag.
            if (s.motion > 0.0 && p.right_held) {
                // Added before the step's own event, so motion on a release still counts for the
                // press it ends: 6.0 is past 5.0, the flag is set and the release is no tap.
                p.right_drag_distance += s.motion;
                if (p.right_drag_distance > kDragThreshold) p.right_drag_started = true;
            }
            last = track_press(p, s.button, s.pressed, start + s.at);
        }
        EXPECT_EQ(last.tap, c.tap);
        EXPECT_FALSE(last.any_held);
        EXPECT_FALSE(p.right_pressed_at.has_value());
    }
}

TEST(TrackPress, OriginFollowsTheFirstButtonOfAPress) {
    const Clock::time_point now = Clock::now();
    PointerState p;
    p.cursor = std::array{10.0, 20.0};
    EXPECT_TRUE(track_press(p, kLeftButton, true, now).any_held);
    ASSERT_TRUE(p.origin.has_value());
    EXPECT_EQ(*p.origin, (std::array{10.0, 20.0}));
    // A second button keeps the first one's origin.
    p.cursor = std::array{50.0, 60.0};
    track_press(p, kRightButton, true, now);
    EXPECT_EQ(*p.origin, (std::array{10.0, 20.0}));
    // Overlapping holds mark the right press as a drag at once, with no motion at all.
    EXPECT_TRUE(p.right_drag_started);
    track_press(p, kLeftButton, false, now);
    // The right button is still down, so the origin outlives the button that set it.
    EXPECT_TRUE(p.origin.has_value());
    EXPECT_FALSE(track_press(p, kRightButton, false, now).any_held);
    EXPECT_FALSE(p.origin.has_value());

    // Another button settles the flags only.
    p.left_held = true;
    p.right_held = true;
    // Cleared by hand so that only the next call can set it: button 2 matches neither button
    // branch but still reaches the overlap check.
    p.right_drag_started = false;
    EXPECT_TRUE(track_press(p, 2, true, now).any_held);
    EXPECT_TRUE(p.right_drag_started);
}

TEST(TrackPress, ResetForgetsPressesButKeepsTheCursor) {
    PointerState p;
    p.cursor = std::array{1.0, 2.0};
    track_press(p, kRightButton, true, Clock::now());
    // Made non-zero so that the 0.0 expected below proves the reset and not the initial value.
    p.left_drag_distance = 3.0;
    reset_press_tracking(p);
    EXPECT_FALSE(p.right_held);
    EXPECT_FALSE(p.origin.has_value());
    EXPECT_FALSE(p.right_pressed_at.has_value());
    EXPECT_EQ(p.left_drag_distance, 0.0);
    EXPECT_TRUE(p.cursor.has_value());
}

}  // namespace
}  // namespace qm::hud_input
