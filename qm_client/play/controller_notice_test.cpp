// test-labels: world_menu play_state
#include "qm_client/play/controller_notice.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "qm_client/play/world_hud_compose.hpp"

namespace qm::controller_notice {
namespace {

using namespace std::chrono_literals;

// Only the id and the name are set, which is all these cases tell characters apart by.
Character character(std::int64_t id, std::string name) {
    Character c;
    c.id = id;
    c.name = std::move(name);
    return c;
}

// A play state on a 1920 x 1080 desktop at UI scale 1, laid out at text scale 1.
struct NoticeTest : ::testing::Test {
    // One instant is taken per test and handed to the calls, so the fades are measured from it and
    // not from the running clock.
    play::Play play = play::Play::create({}, {});
    play::PlayClock::time_point now = play::PlayClock::now();

    // The last layout's size and scale are filled in by hand because `on_button` lays the notice
    // out from them. A character in play keeps the notice centred; the list cases clear it.
    void SetUp() override {
        play::note_window(play, 1920, 1080, 1.0);
        play.layout_size = {1920.0f, 1080.0f};
        play.layout_ui_scale = 1.0f;
        play.snapshot.character = character(7, "Ada");
    }
};

// The unit is 1.75 pixels: 360 units make 630, the 44 unit button 77, and the 16 units of padding
// on either side take 56 off the button's width.
TEST_F(NoticeTest, AtScaleOneThePanelIsAtMost630WideAndItsButton77High) {
    const NoticeLayout l = layout(play, {1920, 1080}, 1.0f);
    EXPECT_FLOAT_EQ(l.unit, 1.75f);
    EXPECT_FLOAT_EQ(l.panel[2], 630.0f);
    EXPECT_FLOAT_EQ(l.button[3], 77.0f);
    EXPECT_FLOAT_EQ(l.button[2], 630.0f - 56.0f);
    // Centred in the window inside its safe area.
    EXPECT_FLOAT_EQ(l.panel[0] + l.panel[2] / 2, 960.0f);
    // A narrow window gives the panel what is left inside the insets.
    EXPECT_FLOAT_EQ(layout(play, {400, 1080}, 1.0f).panel[2], 400.0f - 2 * l.side_inset);
}

TEST_F(NoticeTest, TheRemoteScrollsTallTextIn44PixelStepsUnderAStillButton) {
    // At this height the fixed parts take 217 pixels (124 units), which leaves 83 at most for the
    // three texts.
    const std::array<float, 2> short_window{1920, 300};
    const NoticeLayout top = layout(play, short_window, 1.0f);
    scroll(play, kScrollStep);
    const NoticeLayout one = layout(play, short_window, 1.0f);
    EXPECT_FLOAT_EQ(one.texts[0].rect[1], top.texts[0].rect[1] - 44.0f);
    EXPECT_EQ(one.button, top.button);
    ASSERT_TRUE(one.texts[0].clip.has_value());
    // The clip stays with the panel while the text moves, 52 units below the panel's top.
    EXPECT_FLOAT_EQ((*one.texts[0].clip)[1], one.panel[1] + 52 * one.unit);
    // Past the overflow nothing moves further; scrolling up stops at the top.
    play.notice_scroll = 1e6f;
    const NoticeLayout far = layout(play, short_window, 1.0f);
    play.notice_scroll = 1e6f + 44.0f;
    // Both offsets lie beyond the overflow, so the last text must land on the same spot.
    EXPECT_EQ(layout(play, short_window, 1.0f).texts[2].rect, far.texts[2].rect);
    // From 50, one step up leaves 6, and the next would give -38 but stops at 0.
    play.notice_scroll = 50.0f;
    scroll(play, -kScrollStep);
    scroll(play, -kScrollStep);
    EXPECT_EQ(play.notice_scroll, 0.0f);
}

// All four edges belong to the button, and half a pixel beyond one does not.
TEST_F(NoticeTest, AReleaseOnTheButtonsEdgeDismissesAndJustOutsideDoesNot) {
    raise(play, now);
    const front::Rect b = layout(play, play.layout_size, 1.0f).button;
    struct Case {
        const char* name;
        float x, y;
        bool on;
    };
    const Case cases[] = {
        {"left edge", b[0], b[1] + 10, true},
        {"right edge", b[0] + b[2], b[1] + 10, true},
        {"top edge", b[0] + 10, b[1], true},
        {"bottom edge", b[0] + 10, b[1] + b[3], true},
        {"just left", b[0] - 0.5f, b[1] + 10, false},
        {"just below", b[0] + 10, b[1] + b[3] + 0.5f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(on_button(play, {c.x, c.y}), c.on) << c.name;
    lower(play, now);
    // The point is well inside the button, so only the notice being down can make this false.
    EXPECT_FALSE(on_button(play, {b[0] + 10, b[1] + 10}));
}

// The opacity is read from the panel's fill, the first surface of the frame. Having no frame is
// kept apart from a frame at zero, since the fade out must end with nothing drawn.
TEST_F(NoticeTest, ItFadesInAndOutAndWithReducedMotionComesAndGoesAtOnce) {
    raise(play, now);
    const auto fill_alpha = [&](play::PlayClock::time_point at) -> std::optional<float> {
        const std::optional<front::FrontFrame> f = draw(play, {1920, 1080}, 1.0f, at);
        if (!f) return std::nullopt;
        return f->surfaces.front().fill[3];
    };
    // Half of the 80 ms fade: 1 - 0.5^3 = 0.875.
    EXPECT_NEAR(fill_alpha(now + 40ms).value_or(-1), 0.875f, 1e-5);
    EXPECT_NEAR(fill_alpha(now + 1s).value_or(-1), 1.0f, 1e-5);
    dismiss(play, now + 1s);
    // Halfway out is the mirror of halfway in, 1 - 0.875. At the full 80 ms no frame comes back.
    EXPECT_NEAR(fill_alpha(now + 1s + 40ms).value_or(-1), 0.125f, 1e-5);
    EXPECT_FALSE(fill_alpha(now + 1s + 80ms).has_value());

    // With reduced motion the time of the change no longer matters: the notice is full in the
    // frame it is raised and gone in the frame it is dismissed.
    play.hud.reduced_motion = true;
    raise(play, now);
    EXPECT_NEAR(fill_alpha(now).value_or(-1), 1.0f, 1e-5);
    dismiss(play, now);
    EXPECT_FALSE(fill_alpha(now).has_value());
}

// The fixture has a character in play, so the dismissal sets the flag for the world.
TEST_F(NoticeTest, DismissingInTheWorldHandsOnToTheMenu) {
    raise(play, now);
    dismiss(play, now);
    EXPECT_EQ(play.notice_shown, 0);
    EXPECT_EQ(play.notice_dismissed_in_world, 1);
    EXPECT_EQ(play.notice_changed_at, now);
}

// With no row focused, the choice falls to the selected character, or to the first one when the
// selected id is not listed: 9 is missing, so 3 is chosen. An empty list leaves the selection as
// it was.
TEST_F(NoticeTest, DismissingOnTheListSelectsACharacterAndFocusesItsRow) {
    struct Case {
        const char* name;
        std::vector<Character> list;
        std::optional<std::uint64_t> selected;
        std::optional<std::uint64_t> chosen;
    };
    const Case cases[] = {
        {"selected and listed", {character(3, "Bo"), character(5, "Cy")}, 5, 5},
        {"selected but gone", {character(3, "Bo"), character(5, "Cy")}, 9, 3},
        {"none selected", {character(3, "Bo"), character(5, "Cy")}, std::nullopt, 3},
        {"empty list", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play.snapshot.character.reset();
        play.snapshot.characters = c.list;
        play.selected_character = c.selected;
        // The focus on no row that selects anybody, through the rebuild too.
        play.focus = 1000;
        play.rebuild_rows();
        play.focus = play.rows.size();
        raise(play, now);
        dismiss(play, now);
        EXPECT_EQ(play.notice_dismissed_in_world, 0);
        if (!c.chosen) {
            EXPECT_EQ(play.selected_character, c.selected);
            continue;
        }
        EXPECT_EQ(play.selected_character, c.chosen);
        // The choice must show in the rows too: the focus has moved from past the end to the row
        // that selects the chosen character.
        ASSERT_LT(play.focus, play.rows.size());
        const auto* intent = std::get_if<PlayIntent>(&play.rows[play.focus].action);
        ASSERT_NE(intent, nullptr);
        const auto* select = std::get_if<play_intent::Select>(intent);
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(select->character, static_cast<std::int64_t>(*c.chosen));
    }
}

// The focus is on 5 while 3 is selected, and 5 wins. The notice was never raised here, so the
// choice does not depend on it being up.
TEST_F(NoticeTest, AFocusedSelectRowWinsOverTheSelection) {
    play.snapshot.character.reset();
    play.snapshot.characters = {character(3, "Bo"), character(5, "Cy")};
    play.selected_character = 3;
    play.rebuild_rows();
    play.focus_row_with_action(play::RowAction{PlayIntent{play_intent::Select{5}}});
    dismiss(play, now);
    EXPECT_EQ(play.selected_character, 5u);
}

// The steps share one play state and run in order, each as one frame, so a step's result depends
// on those before it. Kind 2 is the remote.
TEST_F(NoticeTest, ItRisesWhenTheInputTurnsToARemoteWithNoController) {
    struct Step {
        std::uint8_t kind;
        bool controller;
        bool dismiss_first;
        std::uint8_t shown;
    };
    const Step steps[] = {
        {0, false, false, 0},  // keyboard and mouse
        {2, true, false, 0},   // a remote beside a controller
        {0, false, false, 0},
        {2, false, false, 1},  // the remote alone
        {2, false, true, 0},   // dismissed, it stays down while the remote goes on
        {1, false, false, 0},
        {2, false, false, 1},  // and comes back when the input turns to the remote again
    };
    for (const Step& s : steps) {
        // The dismissal comes before the frame's input, so the step shows that a remote still in
        // use does not raise the notice again.
        if (s.dismiss_first) dismiss(play, now);
        play.hud.input_kind = s.kind;
        follow_input(play, s.controller, now);
        EXPECT_EQ(play.notice_shown, s.shown) << int{s.kind} << s.controller;
    }
}

}  // namespace
}  // namespace qm::controller_notice
