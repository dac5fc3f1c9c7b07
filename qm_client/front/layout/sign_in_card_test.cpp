// test-labels: screen_layout
#include "qm_client/front/layout/sign_in_card.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/labels.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::front::layout {
namespace {

using testing::Harness;
using K = ActionKind;

FrontAction sign_in_method(sign_in_value::SignInKind name) { return FrontAction::method_button(name); }

// The sign-in card's body laid out over a hand-made action list at the entry step.
struct Laid {
    FrontFrame frame;
    // One rectangle per action, in the order of the actions: rects[2] is where actions[2] landed,
    // and the tests index on that.
    std::vector<Rect> rects;
};
Laid lay_out(const Front& f, const std::vector<FrontAction>& actions) {
    Laid out;
    const Metrics m = metrics(f, false);
    const Palette pal = palette(true);
    // The body writes through out.frame and out.rects, so both are complete once sign_in_card
    // returns. Passing the actions by hand lets a test choose exactly which buttons stand on the
    // card.
    internal::Body body{f, m, pal, true, out.frame, out.rects, actions};
    internal::sign_in_card(body);
    return out;
}

// The sign-in screen in the classic regime: the plain look the shell's update check leaves.
Front classic_sign_in(Harness& h, float width, float text_scale = 2.0f) {
    Front f = h.make({});
    f.open_sign_in();
    f.overlay_screen = FrontScreen::Title;
    f.window_size = {width, 900};
    f.settings.text_scale = text_scale;
    return f;
}

TEST(SignInCard, MethodButtonsTakeTwoColumnsUnlessALabelIsWiderThanHalf) {
    Harness h;
    const std::vector<FrontAction> actions{FrontAction::text_field(1), FrontAction::plain(K::Continue),
                                           sign_in_method(sign_in_value::kPasskey),
                                           sign_in_method(sign_in_value::kApple),
                                           FrontAction::plain(K::OpenSettings), FrontAction::plain(K::Back)};
    // Skips the text field and Continue and stops before OpenSettings, so just the two method
    // buttons are measured. It points into actions, which must outlive it unchanged.
    const std::span<const FrontAction> buttons(actions.data() + 2, 2);
    struct Case {
        float text_scale;
        bool one_column;
    };
    // The card widens faster than its labels with the text scale.
    for (const Case c : {Case{2, false}, Case{1, true}}) {
        SCOPED_TRACE(c.text_scale);
        const Front f = classic_sign_in(h, 1400, c.text_scale);
        const Metrics m = metrics(f, false);
        ASSERT_FALSE(m.card_regime);
        const Laid laid = lay_out(f, actions);
        ASSERT_EQ(laid.rects.size(), actions.size());
        const Rect& a = laid.rects[2];
        const Rect& b = laid.rects[3];
        // The width the buttons share: the card's surface less 48 scaled units. With a surface of
        // 448, a scale of 1 and a gap of 8, w is 400 and a half column is (400 - 8) / 2 = 196.
        const float w = laid.frame.surfaces.front().rect[2] - 48.0f * m.s;
        // Ties the shared rule to the drawing: its answer must match the columns that the
        // rectangles below show.
        EXPECT_EQ(any_row_exceeds_width(f, buttons, (w - m.g) / 2.0f, m.T), c.one_column);
        if (c.one_column) {
            EXPECT_FLOAT_EQ(a[2], w);
            EXPECT_EQ(a[0], b[0]);
            EXPECT_GT(b[1], a[1]);
        } else {
            EXPECT_FLOAT_EQ(a[2], (w - m.g) / 2.0f);
            EXPECT_EQ(a[1], b[1]);
            EXPECT_FLOAT_EQ(b[0], a[0] + a[2] + m.g);
        }
    }
}

TEST(SignInCard, AnOddCountsLastButtonTakesTheFullWidth) {
    Harness h;
    const Front f = classic_sign_in(h, 1400);
    const std::vector<FrontAction> actions{FrontAction::text_field(1), FrontAction::plain(K::Continue),
                                           sign_in_method(sign_in_value::kPasskey),
                                           sign_in_method(sign_in_value::kPasskeyCreate),
                                           sign_in_method(sign_in_value::kApple), FrontAction::plain(K::Back)};
    const Laid laid = lay_out(f, actions);
    const Metrics m = metrics(f, false);
    const float w = laid.frame.surfaces.front().rect[2] - 48.0f * m.s;
    EXPECT_FLOAT_EQ(laid.rects[2][2], (w - m.g) / 2.0f);
    EXPECT_FLOAT_EQ(laid.rects[3][2], (w - m.g) / 2.0f);
    // Three buttons make one row of two and a last one alone, which stretches over both columns
    // from the left edge.
    EXPECT_FLOAT_EQ(laid.rects[4][2], w);
    EXPECT_EQ(laid.rects[4][0], laid.rects[2][0]);
    EXPECT_FLOAT_EQ(laid.rects[4][1], laid.rects[2][1] + laid.rects[2][3] + m.g);
    // The last button is measured at the full width, the others at half.
    const std::span<const FrontAction> buttons(actions.data() + 2, 3);
    // The first button's height is the tallest of the three, with m.B as the minimum, so a tall
    // last button raises the row above it as well.
    EXPECT_FLOAT_EQ(laid.rects[2][3], tallest_method_button(f, buttons, (w - m.g) / 2.0f, w, false, m.T, m.B));
}

TEST(SignInCard, ShortContentShrinksTheCardCentredBetweenTopAndContentBottom) {
    Harness h;
    Front f = h.make({});
    f.open_sign_in();
    const Metrics m = metrics(f, false);
    ASSERT_TRUE(m.card_regime);
    const Pass pass = layout_front(f);
    ASSERT_TRUE(pass.frame.backdrop_rect);
    const Rect card = *pass.frame.backdrop_rect;
    // Without room to spare the next check would prove nothing: a card of the full height m.cb -
    // m.top gives exactly m.top from the same formula.
    ASSERT_LT(card[3], m.cb - m.top);
    // With m.top 100, m.cb 700 and a card 400 high, the card's top is (700 + 100 - 400) / 2 = 200,
    // which leaves 100 free above and below.
    EXPECT_NEAR(card[1], (m.cb + m.top - card[3]) / 2.0f, 0.01f);
    // Everything moved with it: the elements lie inside the card.
    for (const Rect& r : pass.rects) {
        EXPECT_GE(r[1], card[1]);
        EXPECT_LE(r[1] + r[3], card[1] + card[3] + 0.01f);
    }
    // The back button sits at the right end of the title row.
    const std::vector<FrontAction> actions = screen_actions(f);
    // Rectangles follow the order of screen_actions for the same front, so Back's place in this
    // list is also its place in pass.rects.
    const auto back = std::find(actions.begin(), actions.end(), FrontAction::plain(K::Back)) - actions.begin();
    EXPECT_FLOAT_EQ(pass.rects[back][0] + pass.rects[back][2], card[0] + card[2] - 20.0f * m.s);
    // Scrolled, the card keeps its full height.
    f.scroll_offset = 5;
    EXPECT_FLOAT_EQ(layout_front(f).frame.surfaces.front().rect[3], m.cb - m.top);
}

TEST(SignInCard, KeyboardColumnsStayBetweenFourAndTen) {
    Harness h;
    Front f = h.make({});
    struct Case {
        float width;
        float text_scale;
        std::uint64_t columns;
    };
    // Going from width 300 to 200 no longer lowers the count, and going from scale 0.5 to 0.1 no
    // longer raises it, so both limits are held; 1280 gives a value in between.
    for (const Case c : {Case{200, 1, 4}, Case{300, 1, 4}, Case{1280, 1, 9}, Case{4000, 0.5f, 10}, Case{4000, 0.1f, 10}}) {
        SCOPED_TRACE(c.width);
        f.window_size = {c.width, 720};
        f.settings.text_scale = c.text_scale;
        EXPECT_EQ(keyboard_columns(f), c.columns);
    }
}

TEST(SignInCard, TheKeyboardsFieldIsDrawnButIsNoElement) {
    Harness h;
    Front f = h.make({});
    f.open_sign_in();
    f.entry_fields[1] = EntryField{"ada@example.org", 3, false};
    f.focused_text_field = 1;
    const Pass pass = layout_front(f);
    const std::vector<FrontAction> actions = screen_actions(f);
    // 44 keys at 0 to 43, then the four function keys at 44 to 47; the indexes below rest on this
    // order.
    ASSERT_EQ(actions.size(), 48u);
    ASSERT_EQ(pass.rects.size(), actions.size());
    // The field has no action and so no rectangle of its own in pass.rects; it has to be found by
    // its style among the drawn controls.
    const auto field = std::find_if(pass.frame.controls.begin(), pass.frame.controls.end(),
                                    [](const FrontControl& c) { return c.kind == kStyleTextField; });
    ASSERT_NE(field, pass.frame.controls.end());
    EXPECT_EQ(field->label, "ada@example.org");
    EXPECT_EQ(field->caret, 3u);
    EXPECT_TRUE(std::none_of(pass.rects.begin(), pass.rects.end(), [&](const Rect& r) { return r == field->rect; }));

    // The keys run in rows of the column count, the function keys in one row below.
    const Metrics m = metrics(f, false);
    const std::uint64_t c = keyboard_columns(f);
    EXPECT_NEAR(pass.rects[c][1], pass.rects[0][1] + m.B + m.g, 0.001f);
    EXPECT_EQ(pass.rects[c][0], pass.rects[0][0]);
    // With 9 columns the 44 keys need ceil(4.89) = 5 rows, the last one partly filled, so the
    // function keys start five steps of m.B + m.g below the first key.
    EXPECT_FLOAT_EQ(pass.rects[44][1], pass.rects[0][1] + (m.B + m.g) * std::ceil(44.0f / float(c)));
    EXPECT_FLOAT_EQ(pass.rects[47][0] + pass.rects[47][2], pass.rects[0][0] + field->rect[2]);
}

}  // namespace
}  // namespace qm::front::layout
