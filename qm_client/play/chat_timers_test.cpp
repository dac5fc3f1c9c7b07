// test-labels: chat play_state
#include "qm_client/play/chat_timers.hpp"

#include <gtest/gtest.h>

namespace qm::chat_timers {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Each case counts from this one fixed instant, a thousand hours past the clock's epoch, so no
// result depends on when the test runs.
const Instant t0 = Instant{} + std::chrono::hours(1000);

// The input counts as open through the panel kind and `panel_open` together. `hud.chat.open` is
// left alone, because `advance` derives it from these two.
play::Play with_input_open() {
    play::Play p = play::Play::create({}, {});
    p.panel = play::panel_kind::Chat{};
    p.panel_open = 1;
    return p;
}

// The frame at t0 starts the pause. At 8 s without typing the close fade begins, and 0.2 s later
// the panel shuts; with flashing reduced, the frame at 8 s shuts it directly.
TEST(ChatTimers, AnIdleInputFadesThenCloses) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        play::Play p = with_input_open();
        advance(p, t0, reduce);
        EXPECT_TRUE(p.hud.chat.open);
        advance(p, t0 + milliseconds(7999), reduce);
        EXPECT_EQ(p.panel_open, 1);
        EXPECT_EQ(p.hud.chat.settled, 1);
        advance(p, t0 + seconds(8), reduce);
        if (reduce) {
            EXPECT_EQ(p.panel_open, 0);  // at once, no fade
            continue;
        }
        // `settled` is 0 only while the fade runs, so here the panel is still open but on its way
        // out.
        EXPECT_EQ(p.panel_open, 1);
        EXPECT_EQ(p.hud.chat.settled, 0);
        advance(p, t0 + seconds(8) + milliseconds(199), reduce);
        EXPECT_EQ(p.panel_open, 1);
        // The frame that ends the fade also drops `open` and puts `settled` back to 1, ready for
        // the next opening.
        advance(p, t0 + seconds(8) + milliseconds(200), reduce);
        EXPECT_EQ(p.panel_open, 0);
        EXPECT_FALSE(p.hud.chat.open);
        EXPECT_EQ(p.hud.chat.settled, 1);
    }
}

// Nothing tells `advance` about the key press; it sees that the text changed since the last frame.
// The pause so restarts at 7 s: at 14 s only 7 s have passed, and at 15 s the full 8 s are up and
// the fade starts.
TEST(ChatTimers, TypingRestartsThePause) {
    play::Play p = with_input_open();
    advance(p, t0, false);
    p.edit_text = "h";
    advance(p, t0 + seconds(7), false);
    advance(p, t0 + seconds(14), false);
    EXPECT_EQ(p.panel_open, 1);
    advance(p, t0 + seconds(15), false);
    EXPECT_EQ(p.hud.chat.settled, 0);
    // A pending completion keeps it open.
    play::Play q = with_input_open();
    q.hud.chat.completion_pending = true;
    advance(q, t0, false);
    advance(q, t0 + seconds(30), false);
    EXPECT_EQ(q.panel_open, 1);
}

// A due hide request is used up whether or not the box is pinned. Only a box that does hide loses
// its scroll position.
TEST(ChatTimers, TheBoxHidesUnlessPinned) {
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned);
        play::Play p = play::Play::create({}, {});
        p.panel_open = 0;
        play::ChatPanel& chat = p.hud.chat;
        chat.shown = true;
        chat.pinned = pinned;
        chat.scroll_back = 4;
        chat.shown_at = t0;
        chat.hide_at = t0;
        advance(p, t0 + milliseconds(399), false);
        EXPECT_TRUE(chat.shown);
        EXPECT_TRUE(chat.hide_at);
        advance(p, t0 + milliseconds(400), false);
        EXPECT_EQ(chat.shown, pinned);
        EXPECT_FALSE(chat.hide_at);
        EXPECT_EQ(chat.scroll_back, pinned ? 4u : 0u);
    }
}

// With the 15 s setting a line starts to fade at 15 s and takes one second, so at 15.5 s it is
// half gone. Reduced flashing jumps from full to gone at 15 s.
TEST(ChatTimers, LinesFadeAfterTheDelay) {
    struct Case {
        double age;
        bool reduce;
        float alpha;
        bool faded;
    };
    const Case cases[] = {
        {15.0, false, 1.0f, false}, {15.5, false, 0.5f, false}, {16.0, false, 0.0f, true},
        {14.9, true, 1.0f, false},  {15.0, true, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        play::Play p = play::Play::create({}, {});
        set_fade(p.hud.chat, settings::ChatFade::fifteen);
        p.hud.chat.lines.push_back(play::ChatLine{.text = "hi", .added_at = t0});
        const auto age = std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(c.age));
        advance(p, t0 + age, c.reduce);
        EXPECT_NEAR(p.hud.chat.lines[0].opacity, c.alpha, 1e-4);
        EXPECT_EQ(p.hud.chat.lines[0].faded, c.faded);
        // A line gone stays gone, whatever the setting says now.
        set_fade(p.hud.chat, settings::ChatFade::never);
        // The same instant again with fading off: `faded` must not change in either direction.
        advance(p, t0 + age, c.reduce);
        EXPECT_EQ(p.hud.chat.lines[0].faded, c.faded);
    }
    play::ChatPanel never;
    set_fade(never, settings::ChatFade::never);
    EXPECT_FALSE(never.fade_on);
    EXPECT_EQ(never.fade_seconds, 0.0f);
}

// The filter on Whisper clears only the middle counter, since only those lines are in view;
// without the filter all three are cleared.
TEST(ChatTimers, WhatIsShownIsRead) {
    play::Play p = with_input_open();
    p.hud.chat.unread = {3, 2, 1};
    p.hud.chat.filtered = true;
    p.hud.chat.channel = play::ChatChannel::Whisper;
    advance(p, t0, false);
    EXPECT_EQ(p.hud.chat.unread, (std::array<std::uint64_t, 3>{3, 0, 1}));
    p.hud.chat.filtered = false;
    advance(p, t0, false);
    EXPECT_EQ(p.hud.chat.unread, (std::array<std::uint64_t, 3>{0, 0, 0}));
}

TEST(ChatTimers, AFormFieldGoesWithItsPanel) {
    play::Play p = with_input_open();
    p.form_field = 2;
    p.edit_text = "12";
    advance(p, t0, false);
    EXPECT_EQ(p.form_field, play::kNoFormField);
    EXPECT_EQ(p.edit_text, "");
    // While its market panel is open the chat's clocks wait.
    p.panel = play::panel_kind::Market{};
    // The counters staying at 1 show that the chat's part of the step did not run.
    p.form_field = 1;
    p.hud.chat.unread = {1, 1, 1};
    advance(p, t0, false);
    EXPECT_EQ(p.form_field, 1);
    EXPECT_EQ(p.hud.chat.unread, (std::array<std::uint64_t, 3>{1, 1, 1}));
    // The on-screen keys over the chat panel are editing it: it stays.
    p.panel = play::panel_kind::Chat{};
    p.keyboard_open = 1;
    advance(p, t0, false);
    EXPECT_EQ(p.form_field, 1);
}

}  // namespace
}  // namespace qm::chat_timers
