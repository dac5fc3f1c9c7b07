// test-labels: townsfolk play_state
#include "qm_client/play/townsfolk/input.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/townsfolk/testing/fixture.hpp"

namespace qm::townsfolk {
namespace {

using settings::Control;
using testing::said;
namespace k = command_kind;

const TownsfolkCommand kGoodbye = TownsfolkCommand::of(k::Goodbye);
const TownsfolkCommand kClose = TownsfolkCommand::of(k::Close);
const TownsfolkCommand kTranscript = TownsfolkCommand::of(k::Transcript);
TownsfolkCommand pick(std::uint64_t i) { return TownsfolkCommand::with_wide(k::QuickPick, i); }

// A talk with two quick picks on the Talk tab, laid out as a draw would leave it: the two
// picks at y 100 and 150, Goodbye at 200, the close button overlapping the first pick.
play::Play talk_with_layout() {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    // Selecting the Talk tab queues the greeting, so tests that start from this play already have
    // one request and count theirs from there.
    select_tab(p, tab::Talk, 0);
    apply_event(p, testing::reply(p, 1, said("Hi"), {said("one"), said("two")}));
    TownsfolkPanelLayout& l = p.townsfolk.layout;
    // The close button covers x 250 to 290 and y 90 to 130. It shares a corner with the first pick
    // and is listed last, so it wins there.
    l.hit_regions = {{pick(0), {0, 100, 300, 40}}, {pick(1), {0, 150, 300, 40}}, {kGoodbye, {0, 200, 100, 40}},
                     {kClose, {250, 90, 40, 40}}};
    // The focus order is separate from the hit regions: the transcript and the tabs can take the
    // focus here although no region is recorded for them.
    l.focus_order = {TownsfolkCommand::with_byte(k::Tab, 0), TownsfolkCommand::with_byte(k::Tab, 3), kTranscript,
                     pick(0), pick(1), kGoodbye, kClose};
    l.transcript_present = true;
    l.transcript_view = {0, 0, 300, 80};
    // Content 400 high in a view 80 high leaves a scroll range of 320, the limit that the scroll
    // test checks.
    l.transcript_content_height = 400;
    l.unit = 1.0f;
    return p;
}

void control(play::Play& p, Control c, std::optional<std::string> text = std::nullopt) {
    p.townsfolk_input({c, std::nullopt, std::move(text)}, 5);
}

TEST(TownsfolkInput, TheLaterOfOverlappingRegionsWinsAndEdgesHit) {
    const play::Play p = talk_with_layout();
    struct Case {
        std::array<float, 2> at;
        TownsfolkCommand hit;
    };
    // The point (260, 110) lies in both the first pick and Close. (300, 140) and (100, 240) are
    // exact far corners and still hit, while y 241 is one past Goodbye.
    for (const Case& c : {Case{{260, 110}, kClose}, Case{{10, 110}, pick(0)}, Case{{300, 140}, pick(0)},
                          Case{{100, 240}, kGoodbye}, Case{{100, 241}, {}}, Case{{NAN, 110}, {}}}) {
        EXPECT_EQ(region_at(p.townsfolk.layout, c.at), c.hit) << c.at[0] << "," << c.at[1];
    }
}

TEST(TownsfolkInput, AReleaseAppliesOnlyTheCommandHoveredLast) {
    struct Case {
        const char* name;
        std::vector<std::array<float, 2>> moves;  // the press, then moves
        std::array<float, 2> release;
        std::size_t lines;  // requests queued after the greeting
    };
    // The first case ends on a command other than the one pressed, yet still sends, because the
    // last move, not the press, decides what a release may apply.
    for (const Case& c : {Case{"press A, move to B, release on B", {{10, 110}, {10, 160}}, {10, 160}, 1},
                          Case{"press A, release on B", {{10, 110}}, {10, 160}, 0},
                          Case{"press and release on A", {{10, 110}}, {10, 110}, 1},
                          Case{"over nothing", {{500, 500}}, {500, 500}, 0}}) {
        // A fresh play per case keeps the queued requests and the hover of one case out of the
        // next.
        play::Play p = talk_with_layout();
        for (const auto& at : c.moves) EXPECT_TRUE(p.pointer_at(at)) << c.name;
        EXPECT_TRUE(p.pointer_release(c.release, 3)) << c.name;
        // The 1 is the greeting that talk_with_layout queued.
        EXPECT_EQ(p.townsfolk.requests.size(), 1 + c.lines) << c.name;
        EXPECT_TRUE(p.townsfolk.hovered.none()) << c.name;
        EXPECT_EQ(p.townsfolk.pointer_state, 2) << c.name;
    }
    play::Play p = talk_with_layout();
    p.pointer_at({10, 160});
    // The height 160 falls in the second pick, which spans 150 to 190, so "two" is the line that
    // lands in the transcript, with the pointer's source 1.
    p.pointer_release({10, 160}, 3);
    EXPECT_EQ(p.townsfolk.talk->transcript.back().text, "two");
    EXPECT_EQ(p.townsfolk.requests.back().source, 1u);
    end_talk(p, 0);
    EXPECT_FALSE(p.pointer_at({10, 110})) << "a closed panel leaves the pointer to the rest";
}

TEST(TownsfolkInput, TheFocusMovesAlongTheOrderAndWraps) {
    struct Case {
        const char* name;
        TownsfolkCommand from;
        Control control;
        TownsfolkCommand to;
    };
    // The order has seven entries with Close at index 6, so the next one is (6 + 1) % 7 = 0, the
    // first tab. Up from the second pick goes to the transcript instead of the first pick just
    // before it.
    for (const Case& c : {Case{"next wraps", kClose, Control::keyboard_tab, TownsfolkCommand::with_byte(k::Tab, 0)},
                          Case{"next from none", {}, Control::keyboard_tab, TownsfolkCommand::with_byte(k::Tab, 0)},
                          Case{"previous from none", {}, Control::keyboard_shift_tab, kClose},
                          Case{"down", pick(0), Control::keyboard_down, pick(1)},
                          Case{"up from a pick to the transcript", pick(1), Control::keyboard_up, kTranscript},
                          Case{"up from goodbye", kGoodbye, Control::keyboard_up, kTranscript},
                          Case{"left goes back", kGoodbye, Control::keyboard_left, pick(1)}}) {
        play::Play p = talk_with_layout();
        p.townsfolk.focus = c.from;
        // Editing starts switched on so that the check below proves that moving the focus ends it.
        p.editing = 1;
        control(p, c.control);
        EXPECT_EQ(p.townsfolk.focus, c.to) << c.name;
        EXPECT_TRUE(p.townsfolk.reveal_focus) << c.name;
        EXPECT_EQ(p.editing, 0) << c.name;
    }
}

TEST(TownsfolkInput, UpAndDownOnTheTranscriptScrollByAStepFirst) {
    play::Play p = talk_with_layout();
    p.townsfolk.focus = kTranscript;
    p.townsfolk.layout.unit = 2.0f;  // 44 u = 88 beats 0.6 x 80
    control(p, Control::keyboard_down);
    EXPECT_FLOAT_EQ(p.townsfolk.transcript_scroll, 88.0f);
    EXPECT_EQ(p.townsfolk.focus, kTranscript);
    p.townsfolk.layout.unit = 0.5f;  // 0.6 x 80 = 48 beats 22
    // The scroll goes from 88 to 88 - 48 = 40. The next press would reach -8 and stops at 0.
    control(p, Control::keyboard_up);
    EXPECT_FLOAT_EQ(p.townsfolk.transcript_scroll, 40.0f);
    control(p, Control::keyboard_up);
    EXPECT_FLOAT_EQ(p.townsfolk.transcript_scroll, 0.0f);
    control(p, Control::keyboard_up);  // already at the top: the focus moves instead
    // The transcript sits at index 2 of the order, so one step back lands on the tab command at
    // index 1.
    EXPECT_EQ(p.townsfolk.focus, TownsfolkCommand::with_byte(k::Tab, 3));
    // A hundred steps of 48 would be 4800; the result stops at 400 - 80 = 320.
    scroll(p, 100.0f);
    EXPECT_FLOAT_EQ(p.townsfolk.transcript_scroll, 320.0f) << "never past the content";
}

TEST(TownsfolkInput, ConfirmEnterEscapeAndTypedText) {
    play::Play p = talk_with_layout();
    // Input kind 1 is what makes focus_input open the on-screen keys instead of switching on
    // editing in place.
    p.hud.input_kind = 1;
    p.townsfolk.focus = TownsfolkCommand::of(k::FocusInput);
    control(p, Control::gamepad_confirm);
    EXPECT_TRUE(p.townsfolk.keyboard_open) << "the gamepad applies the field, which opens the keys";
    EXPECT_EQ(p.townsfolk.focus, TownsfolkCommand::with_word(k::Key, U'1'));
    control(p, Control::gamepad_right_shoulder);
    EXPECT_EQ(p.townsfolk.tab, tab::Talk) << "the shoulders wait while the keys are open";
    // The first Escape only closes the keys and hands the focus back to the field, so the talk
    // must still be there.
    control(p, Control::keyboard_escape);
    EXPECT_FALSE(p.townsfolk.keyboard_open);
    EXPECT_EQ(p.townsfolk.focus.kind, k::FocusInput);
    EXPECT_TRUE(p.townsfolk.talk.has_value());

    control(p, Control::keyboard_text, "hé!");
    EXPECT_EQ(p.townsfolk.talk->input, "hé!");
    // Backspace removes only the "!" here; the two bytes of "é" have to stay together in the text
    // that is sent.
    control(p, Control::keyboard_backspace);
    EXPECT_EQ(p.townsfolk.talk->input, "hé");
    control(p, Control::keyboard_enter);
    EXPECT_TRUE(p.townsfolk.talk->input.empty());
    // The two requests are the greeting and the line just sent.
    ASSERT_EQ(p.townsfolk.requests.size(), 2u);
    EXPECT_EQ(std::get<wire::townsfolk_action::Line>(p.townsfolk.requests.back().action).text, "hé");
    EXPECT_EQ(p.townsfolk.requests.back().source, 0u);

    control(p, Control::gamepad_right_shoulder);
    EXPECT_EQ(p.townsfolk.tab, tab::Overview) << "the last tab wraps to the first";
    // The shoulder press left the focus on a tab, with the keys closed and editing off, so this
    // Escape goes straight to ending the talk.
    control(p, Control::keyboard_escape);
    EXPECT_FALSE(p.townsfolk.panel_open) << "Escape otherwise ends the talk";
    EXPECT_EQ(p.panel_open, 0);
}

TEST(TownsfolkInput, TheWheelScrollsTheTranscriptUnderThePointerElseTheBody) {
    play::Play p = talk_with_layout();
    p.townsfolk.layout.body_view = {0, 0, 300, 200};
    p.townsfolk.layout.body_content_height = 1000;
    p.pointer = {10, 40};
    p.sheet_input(1.0f);
    // The step is 0.6 x 80 = 48, which beats 44 at unit 1.
    EXPECT_FLOAT_EQ(p.townsfolk.transcript_scroll, 48.0f);
    EXPECT_FLOAT_EQ(p.townsfolk.body_scroll, 0.0f);
    // The height 150 is below the transcript, so the body scrolls: 0.6 x 200 = 120 a step, and two
    // steps make 240.
    p.pointer = {10, 150};
    p.sheet_input(2.0f);
    EXPECT_FLOAT_EQ(p.townsfolk.body_scroll, 240.0f);
    p.sheet_input(-10.0f);
    EXPECT_FLOAT_EQ(p.townsfolk.body_scroll, 0.0f);
}

}  // namespace
}  // namespace qm::townsfolk
