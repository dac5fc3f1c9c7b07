// test-labels: screen_layout
#include "qm_client/front/layout/loading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "qm_client/front/front.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::front::layout {
namespace {

using testing::Harness;

// Covers the three states of the card's size: widened until the text fits, full width with
// scrolling content, and content short enough to ignore the scroll offset.
TEST(LoadingLayout, TheStatusCardGrowsInFifteenPercentStepsThenScrolls) {
    Harness h;
    Front f = h.make({});
    f.show_status("world_failed");
    std::string detail;
    for (int i = 0; i < 100; ++i) detail += "The world refused the entry with a long reason. ";
    f.status_detail = detail;
    const Metrics m = metrics(f, false);
    // Repeats the starting width of status_card, so the two must be changed together.
    const float start = std::min(420.0f * m.s * m.ts, m.content_width);
    const ChoiceSection section = status_section(f);
    ASSERT_TRUE(section.detail);

    const Pass pass = layout_front(f);
    const Rect card = *pass.frame.backdrop_rect;
    // The width is one of the steps, and the step before it did not fit.
    float width = start;
    while (width < card[2] - 0.01f) width = std::min(width * 1.15f, m.content_width);
    EXPECT_FLOAT_EQ(card[2], width);
    EXPECT_GT(card[2], start);
    const float A = m.cb - m.top;
    // Dividing by 1.15 gives back the previous step, provided that the last step was not cut off
    // at the content width.
    EXPECT_GT(fit_text_width(section, card[2] / 1.15f, m).total, A);

    // Still too tall at the content width: the card fills the room and its content scrolls.
    for (int i = 0; i < 3; ++i) detail += detail;
    // Three doublings make the text eight times as long, too tall even at the widest card.
    f.status_detail = detail;
    const Pass full = layout_front(f);
    EXPECT_FLOAT_EQ(full.frame.backdrop_rect->at(2), m.content_width);
    EXPECT_FLOAT_EQ(full.frame.backdrop_rect->at(3), A);
    f.scroll_offset = 50;
    const Pass scrolled = layout_front(f);
    // Buttons scrolled out of the card keep their rects, so the count does not depend on the
    // offset.
    ASSERT_EQ(full.rects.size(), scrolled.rects.size());
    ASSERT_FALSE(full.rects.empty());
    EXPECT_FLOAT_EQ(scrolled.rects[0][1], full.rects[0][1] - 50.0f);

    // Content that fits does not move with the scroll offset.
    f.status_detail = "short";
    // The offset is still 50 here; the next layout uses 0 and must give the same rects.
    const Pass fits = layout_front(f);
    f.scroll_offset = 0;
    EXPECT_EQ(layout_front(f).rects, fits.rects);
}

TEST(LoadingLayout, ProgressAboveOneShowsItsPercentAndAFullBar) {
    Harness h;
    Front f = h.make({});
    f.show_status("loading_packs_check");
    f.outcome = false;
    // Above 1 on purpose: the text must follow the value while the fill stops at the track.
    f.progress = 1.3f;
    ASSERT_TRUE(status_section(f).show_progress);
    const Pass pass = layout_front(f);
    const auto percent = std::find_if(pass.frame.texts.begin(), pass.frame.texts.end(),
                                      [](const FrontText& t) { return t.text == "130%"; });
    ASSERT_NE(percent, pass.frame.texts.end());
    EXPECT_EQ(percent->align, 2);
    // The fill stops at the track's width.
    const auto track = std::find_if(pass.frame.surfaces.begin(), pass.frame.surfaces.end(),
                                    [&](const FrontSurface& s) { return s.rect[1] + s.rect[3] <= percent->rect[1] && s.border_width == 1 && s.rect[3] < 20; });
    // The card's own panel also has a border of 1, but it reaches below the percent line, so the
    // search passes over it and finds the track.
    ASSERT_NE(track, pass.frame.surfaces.end());
    // status_card adds the fill straight after the track, which makes it the next surface.
    const FrontSurface& fill = *(track + 1);
    EXPECT_EQ(fill.rect[2], track->rect[2]);
}

TEST(LoadingLayout, UnderTheShellsUpdateCheckTheProgressScreenIsClassic) {
    Harness h;
    Front f = h.make({});
    f.show_update_check();
    // With an overlay screen saved and this flag off, shows_cards is false and layout_pass picks
    // progress_screen over status_card.
    f.update_check_flag = false;
    ASSERT_TRUE(f.overlay_screen);
    ASSERT_EQ(f.screen, FrontScreen::Loading);
    f.progress = 0.25f;
    const Metrics m = metrics(f, false);
    EXPECT_FALSE(m.card_regime);
    // 0.8 is the lower clamp of the classic scale, reached at window heights of 720 and below.
    EXPECT_FLOAT_EQ(m.s, 0.8f);
    const Pass pass = layout_front(f);
    EXPECT_TRUE(pass.rects.empty());
    EXPECT_TRUE(pass.frame.controls.empty());
    EXPECT_FALSE(pass.frame.backdrop_rect);
    // Three centred lines (the title, the percent, an empty detail) and the version label.
    ASSERT_EQ(pass.frame.texts.size(), 4u);
    EXPECT_EQ(pass.frame.texts[0].text, strings::text(f.status_key));
    EXPECT_EQ(pass.frame.texts[1].text, "25%");
    EXPECT_EQ(pass.frame.texts[2].text, "");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pass.frame.texts[i].align, 1);
        EXPECT_FLOAT_EQ(pass.frame.texts[i].rect[0], m.mx);
    }
    EXPECT_LT(pass.frame.texts[0].rect[1], pass.frame.texts[1].rect[1]);
    // The lowest line ends one gap above the space of a button row, which stays reserved although
    // this screen has no buttons.
    EXPECT_FLOAT_EQ(pass.frame.texts[2].rect[1] + 1.8f * m.T + m.g, m.H - m.my - m.B);
}

TEST(LoadingLayout, TheLocalScenesButtonsShareTheBottomRow) {
    Harness h;
    Front f = h.make({});
    f.screen = FrontScreen::LocalScene;
    // Narrow enough for half the content width to win over the cap of 270. At text scale 1 without
    // insets, mx is 25.6 and g 8, so each button is (248.8 - 8) / 2 = 120.4 wide.
    f.window_size = {300, 720};
    const Metrics m = metrics(f, false);
    const Pass pass = layout_front(f);
    ASSERT_EQ(pass.rects.size(), 2u);
    EXPECT_FLOAT_EQ(pass.rects[0][2], (m.content_width - m.g) / 2.0f);
    EXPECT_EQ(pass.rects[0][1], pass.rects[1][1]);
    // Both buttons end on the bottom margin, whatever height their labels ask for.
    EXPECT_FLOAT_EQ(pass.rects[0][1] + pass.rects[0][3], m.H - m.my);
    EXPECT_EQ(pass.frame.controls.size(), 2u);
}

}  // namespace
}  // namespace qm::front::layout
