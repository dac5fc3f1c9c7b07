// test-labels: screen_layout
#include "qm_client/front/layout/pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::front::layout {
namespace {

using testing::Harness;

// Rectangles are compared exactly, with no tolerance, so this holds only while a pass gives the
// control the very rectangle it records for the element.
bool has_control_at(const FrontFrame& frame, const Rect& r) {
    return std::any_of(frame.controls.begin(), frame.controls.end(), [&](const FrontControl& c) { return c.rect == r; });
}

// The expected sizes follow from a scale of 720 / 1080 = 0.667: the text size 11.33 is 17 times
// it, the spacing 5.33 is 8 times it and the side margin 18.67 is 28 times it.
TEST(FrontLayout, TitleAt1280By720IsTheCardRegimeWithItsSizes) {
    Harness h;
    Front f = h.make({});
    const Metrics m = metrics(f, false);
    EXPECT_TRUE(m.card_regime);
    EXPECT_NEAR(m.s, 0.667f, 0.001f);
    EXPECT_NEAR(m.T, 11.33f, 0.01f);
    EXPECT_NEAR(m.g, 5.33f, 0.01f);
    EXPECT_NEAR(m.B, 27.3f, 0.05f);
    EXPECT_FLOAT_EQ(m.mx, 28.0f * m.s);

    const Pass pass = layout_front(f);
    ASSERT_TRUE(pass.frame.backdrop_rect);
    const Rect card = *pass.frame.backdrop_rect;
    EXPECT_FLOAT_EQ(card[2], 240.0f);
    // The card is centred at 72% of the content width, 120 being half its 240. The clamp keeps it
    // inside the side margins, so here its left edge may lie between 18.67 and 1280 - 18.67 - 240
    // = 1021.33.
    const float want_x = std::clamp(m.mx + 0.72f * m.content_width - 120.0f, m.mx, m.W - m.mx - 240.0f);
    EXPECT_FLOAT_EQ(card[0], want_x);
    EXPECT_EQ(pass.frame.surfaces.front().rect, card);

    // Every element has a rectangle and, all being in view, a control.
    const auto actions = screen_actions(f);
    // Rectangles and actions are matched by index, so the counts must agree before anything is
    // read from either list.
    ASSERT_EQ(pass.rects.size(), actions.size());
    for (const Rect& r : pass.rects) {
        EXPECT_TRUE(has_control_at(pass.frame, r));
        EXPECT_FLOAT_EQ(r[0], card[0] + 20.0f * m.s);
        EXPECT_GE(r[1], card[1]);
        EXPECT_LE(r[1] + r[3], card[1] + card[3]);
    }
    // The focus point is the focused element's centre, x mirrored.
    ASSERT_TRUE(pass.frame.still_pointer);
    const Rect& r = pass.rects[0];
    // The point is a fraction of the window, and only x is flipped: a centre at x = 960 of 1280
    // gives 1 - 0.75 = 0.25, while y stays a plain fraction from the top.
    EXPECT_FLOAT_EQ((*pass.frame.still_pointer)[0], 1.0f - (r[0] + r[2] / 2.0f) / 1280.0f);
    EXPECT_FLOAT_EQ((*pass.frame.still_pointer)[1], (r[1] + r[3] / 2.0f) / 720.0f);
    EXPECT_EQ(pass.frame.scene, 0);
    EXPECT_EQ(pass.frame.viewport, (Point{1280, 720}));
}

// Only the screen changes between rounds, and each round lays out the same front twice. A pass
// that kept state between calls would show up as differing rectangles.
TEST(FrontLayout, PassesArePureFunctionsOfTheFront) {
    Harness h;
    Front f = h.make({});
    for (FrontScreen screen : {FrontScreen::Title, FrontScreen::SignIn, FrontScreen::Loading, FrontScreen::Settings,
                               FrontScreen::LocalScene}) {
        SCOPED_TRACE(static_cast<int>(screen));
        f.screen = screen;
        const Pass a = layout_front(f);
        const Pass b = layout_front(f);
        EXPECT_EQ(a.rects, b.rects);
        // The loop below indexes both lists by the first one's count, so a mismatch has to stop
        // the test here.
        ASSERT_EQ(a.frame.controls.size(), b.frame.controls.size());
        for (std::size_t i = 0; i < a.frame.controls.size(); ++i) EXPECT_EQ(a.frame.controls[i].rect, b.frame.controls[i].rect);
    }
}

TEST(FrontLayout, AnOverlappingNoticeTakesTheCompactPassWithTheCardBelowIt) {
    Harness h;
    Front f = h.make({});
    // A card as wide as the content, so the box cannot stay beside it.
    f.window_size = {300, 300};
    f.settings.text_scale = 3.0f;
    f.status_detail = "A status line long enough to fill the card from its top down to its bottom edge.";
    {
        // The lock lives only in this block, so it is released before the passes below read the
        // notice.
        std::lock_guard lock(f.notice_slot->mutex);
        f.notice_slot->notice = notice::WorldNotice{notice::NoticeSeverity::warning, "The bridge is closed tonight."};
    }
    // Both passes are called directly because layout_front returns just the chosen one. Comparing
    // its rectangles with the compact pass then shows which one it took.
    const Pass first = layout_pass(f, false);
    ASSERT_TRUE(first.overlap);
    const Pass compact = layout_pass(f, true);
    EXPECT_FALSE(compact.overlap);
    const Pass chosen = layout_front(f);
    EXPECT_EQ(chosen.rects, compact.rects);
    ASSERT_TRUE(chosen.frame.backdrop_rect);
    // The notice box is the first surface after the card's; the card starts below it.
    const Rect card = *chosen.frame.backdrop_rect;
    // The box is found by position: it starts higher than the card and left of the card's right
    // edge. The card's own surface cannot match, since its top is not above itself.
    const auto box = std::find_if(chosen.frame.surfaces.begin(), chosen.frame.surfaces.end(),
                                  [&](const FrontSurface& s) { return s.rect[1] < card[1] && s.rect[0] < card[0] + card[2]; });
    ASSERT_NE(box, chosen.frame.surfaces.end());
    EXPECT_GE(card[1], box->rect[1] + box->rect[3]);

    // Without a notice there is nothing to retry.
    {
        std::lock_guard lock(f.notice_slot->mutex);
        f.notice_slot->notice.reset();
    }
    EXPECT_FALSE(layout_pass(f, false).overlap);
}

TEST(FrontLayout, AFocusPastTheElementsHasNoFocusPointAndGoesBackToTheFirst) {
    Harness h;
    Front f = h.make({});
    // The title offers four actions at most, so 40 is past the end. layout_front takes a const
    // front and can only leave the focus point out; scroll_focus_into_view is what changes the
    // index.
    f.focus_index = 40;
    const Pass pass = layout_front(f);
    EXPECT_FALSE(pass.frame.still_pointer);
    scroll_focus_into_view(f);
    EXPECT_EQ(f.focus_index, 0u);
}

TEST(FrontLayout, ScrolledOutElementsKeepRectanglesButDrawNoControl) {
    Harness h;
    Front f = h.make({});
    const Pass still = layout_front(f);
    f.scroll_offset = 400;
    const Pass scrolled = layout_front(f);
    // The rectangles stay one per action even when nothing is drawn, so an index still names the
    // same element after scrolling. Scrolling by 400 moves each top up by 400 and leaves the width
    // alone.
    ASSERT_EQ(scrolled.rects.size(), still.rects.size());
    EXPECT_TRUE(scrolled.frame.controls.empty());
    for (std::size_t i = 0; i < still.rects.size(); ++i) {
        EXPECT_NEAR(scrolled.rects[i][1], still.rects[i][1] - 400.0f, 0.001f);
        EXPECT_EQ(scrolled.rects[i][2], still.rects[i][2]);
    }
}

TEST(FrontLayout, ScrollIntoViewBringsALowFocusUp) {
    Harness h;
    Front f = h.make({});
    // The long status text pushes the buttons down until the last one lies below the visible part,
    // which the assertion before the scroll confirms.
    for (int i = 0; i < 200; ++i) f.status_detail += "A long status line. ";
    f.focus_index = screen_actions(f).size() - 1;
    const Pass before = layout_front(f);
    const float H = 720;
    const float m = std::max(safe_area(f)[0], safe_area(f)[2]);
    const Rect low = before.rects[f.focus_index];
    ASSERT_GT(low[1] + low[3], H - m - 8.0f);
    scroll_focus_into_view(f);
    // The offset grows by the overshoot alone. With an inset of 18.67 the limit is 720 - 18.67 - 8
    // = 693.33, so a button ending at 800 would need a scroll of 106.67.
    EXPECT_NEAR(f.scroll_offset, (low[1] + low[3]) - (H - m - 8.0f), 0.001f);
    // Set by hand, the scroll stays.
    f.manual_scroll = true;
    f.focus_index = 0;
    const float kept = f.scroll_offset;
    scroll_focus_into_view(f);
    EXPECT_EQ(f.scroll_offset, kept);
}

TEST(FrontLayout, LogoPairAndTexts) {
    std::vector<FrontEmblem> logo;
    push_logo(logo, 10, 20, 600, 50, true);
    ASSERT_EQ(logo.size(), 2u);
    // l = min(600 / 300, 50 / 50) = 1: the pair is 300 wide, centred in 600.
    EXPECT_EQ(logo[0].kind, 1);
    // Centring puts the mark at 10 + (600 - 300) / 2 = 160.
    EXPECT_EQ(logo[0].rect, (Rect{160, 20, 48, 50}));
    EXPECT_EQ(logo[1].kind, 0);
    EXPECT_FLOAT_EQ(logo[1].rect[0], 160 + 62);
    EXPECT_FLOAT_EQ(logo[1].rect[0] + logo[1].rect[2], 160 + 300);
    // The wordmark is 300 - 62 = 238 wide and 238 * 57 / 300 = 45.22 high. Centred on the mark's
    // 50 and lowered by 2, it starts at y = 24.39.
    EXPECT_FLOAT_EQ(logo[1].rect[1], 20 + (50 - 238 * 57 / 300.0f) / 2 + 2);

    FrontFrame frame;
    push_clipped_text(frame, "in", {0, 90, 50, 20}, 12, 100, 200);   // overlaps the band's top
    push_clipped_text(frame, "out", {0, 200, 50, 20}, 12, 100, 200);  // starts at its bottom
    ASSERT_EQ(frame.texts.size(), 1u);
    // The clip starts at the band's top, 100, and not at the text's own 90. A text starting
    // exactly at the band's bottom counts as outside.
    EXPECT_EQ(frame.texts[0].clip, (Rect{0, 100, 50, 100}));
    EXPECT_TRUE(frame.texts[0].wrap);

    EXPECT_EQ(format_or_copy(std::nullopt, "message"), "message");
    EXPECT_EQ(format_or_copy(std::string("detail"), "message"), "detail\nmessage");
}

TEST(FrontLayout, SafeInsetsAndVersionLabelFollowTheRegime) {
    Harness h;
    Front f = h.make({});
    EXPECT_FLOAT_EQ(safe_area(f)[0], 28.0f * 720 / 1080);
    f.tv_like = true;
    // Index 1 is the right inset: 80 * 720 / 1080 = 53.33 on a TV, against 18.67 on a desktop.
    EXPECT_FLOAT_EQ(safe_area(f)[1], 80.0f * 720 / 1080);
    f.tv_like = false;
    f.screen = FrontScreen::LocalScene;
    EXPECT_EQ(safe_area(f), (std::array<float, 4>{}));
    // The shell's own update check covers the title: classic, no insets.
    f.screen = FrontScreen::Title;
    f.overlay_screen = FrontScreen::Title;
    EXPECT_EQ(safe_area(f), (std::array<float, 4>{}));
    // With this flag set, the same covered title has insets again, so the overlay screen alone
    // does not decide the regime.
    f.update_check_flag = true;
    EXPECT_NE(safe_area(f)[0], 0.0f);

    // The settings page's frame takes the HUD's insets whatever the layout used.
    f.overlay_screen.reset();
    // The overlay must be cleared first, so that the settings page itself is what gets framed.
    f.screen = FrontScreen::Settings;
    const FrontFrame frame = f.frame();
    for (float inset : frame.safe_insets) EXPECT_FLOAT_EQ(inset, 28.0f * 720 / 1080);
    // No version label on the overlay.
    const auto has_label = [](const FrontFrame& fr) {
        return std::any_of(fr.texts.begin(), fr.texts.end(),
                           [](const FrontText& t) { return t.text == strings::release_version_label(); });
    };
    EXPECT_TRUE(has_label(layout_front(f).frame));
    f.screen = FrontScreen::Overlay;
    EXPECT_FALSE(has_label(layout_front(f).frame));
}

}  // namespace
}  // namespace qm::front::layout
