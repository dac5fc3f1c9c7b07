// test-labels: hud_review hud_draw world_hud walk_frame faults verification
// The HUD's pills and boxes as the review pictures and the walk's HUD view draw them: which
// line takes the level banner's large pill, and which of the painter's colours each border
// takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/hud/review/cases.hpp"
#include "qm_client/hud/review/frame.hpp"
#include "qm_client/hud/review/scene.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/hud_view/build_view.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::desktop {
namespace {

using hud_layout::HudFrame;
using hud_layout::Rect;
using world_hud::WorldHudState;

// Compares all four channels, alpha included, and allows a small difference for float arithmetic.
bool same_colour(const front::Colour& a, const front::Colour& b) {
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(a[i] - b[i]) > 1e-4f) return false;
    }
    return true;
}

// Position and size must all agree to within a hundredth of a pixel, as the drawn rectangle and
// the layout's box may differ by rounding.
bool placed_at(const front::Rect& r, const Rect& box) {
    return std::fabs(r[0] - box.x) < 0.01f && std::fabs(r[1] - box.y) < 0.01f && std::fabs(r[2] - box.width) < 0.01f &&
           std::fabs(r[3] - box.height) < 0.01f;
}

// A banner line's text item and the bordered pill it sits in, 20 u in and 8 u down.
struct BannerPill {
    // Both pointers lead into the searched frame, so the frame must outlive this value. They are
    // null together when no pill was found.
    const front::FrontText* text = nullptr;
    const front::FrontSurface* box = nullptr;
};

// Looks for the text first, then for a bordered surface whose corner lies at the fixed distance
// from it. With u at 1.5 the box starts 30 px left of the text and 12 px above it. Surfaces
// without a border are passed over, even at the right place.
BannerPill banner_pill(const front::FrontFrame& f, std::string_view text, float u) {
    for (const front::FrontText& t : f.texts) {
        if (t.text != text) continue;
        for (const front::FrontSurface& s : f.surfaces) {
            if (s.border_width > 0 && std::fabs(s.rect[0] + 20 * u - t.rect[0]) < 0.01f &&
                std::fabs(s.rect[1] + 8 * u - t.rect[1]) < 0.01f) {
                return {&t, &s};
            }
        }
    }
    // A line drawn without a pill and a line not drawn at all give the same empty answer.
    return {};
}

// The drawn frame with the layout it was made for, so that a test can look up a box in one and
// find it in the other.
struct ReviewPicture {
    front::FrontFrame frame;
    HudFrame hud;
};

// The change is made to the sample scene before the frame is drawn from it. The layout is then
// asked for with the same metrics, so its boxes match the drawn ones.
ReviewPicture review_picture(std::size_t interactive, bool day, const std::function<void(WorldHudState&)>& change) {
    hud_layout::HudMetrics m = review::interactive_metrics(interactive).metrics;
    WorldHudState s = review::sample_scene(m);
    change(s);
    front::FrontFrame frame = review::scene_frame(m, day, s);
    return {std::move(frame), hud_layout::hud_frame(m)};
}

// The level-up picture: the level banner in the large serif pill with the accent border; the
// experience line the walk shows with it goes in the small pill below.
TEST(ReviewPills, TheLevelUpSceneShowsTheLevelBannerInTheLargePill) {
    // The line is built from the string table, so the search below uses the same wording as the
    // text put into the banner.
    const std::string gain = strings::text_with("xp_gain", {{"amount", "300"}});
    for (const bool day : {true, false}) {
        for (const bool with_gain : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (day ? "day" : "night")
                                              << (with_gain ? ", with the experience line" : ", the scene alone"));
            const ReviewPicture p = review_picture(0, day, [&](WorldHudState& s) {
                review::apply_scene_value(s, "level", "up");
                // The gain takes the first banner slot here, and still the level must get the
                // large pill and come first.
                if (with_gain) s.banners[0] = {gain, 1.0f};
            });
            const float u = p.hud.unit;
            // Text grows with the unit and the text factor together, while borders and gaps follow
            // the unit alone. With a unit of 2 and a factor of 1.1, the level's text is 17 x 2.2 =
            // 37.4 high.
            const float ut = u * p.hud.text_factor;
            const parts::HudTheme& theme = parts::theme_for(day);
            const BannerPill level = banner_pill(p.frame, "Level 5", u);
            ASSERT_NE(level.box, nullptr) << "the level banner has its pill";
            EXPECT_EQ(level.text->font, text::FontChoice::SerifSemibold);
            EXPECT_FLOAT_EQ(level.text->size, 17 * ut);
            EXPECT_TRUE(same_colour(level.box->border, theme.accent));
            EXPECT_FLOAT_EQ(level.box->border_width, 1.5f * u);
            // The pill's top lies 24% down the content area: with content from 10 and 500 high,
            // that is 10 + 120 = 130.
            EXPECT_FLOAT_EQ(level.box->rect[1], p.hud.content.y + 0.24f * p.hud.content.height) << "it comes first";

            const BannerPill small = banner_pill(p.frame, gain, u);
            if (!with_gain) {
                EXPECT_EQ(small.box, nullptr) << "the scene's experience line is the level row's";
                // Without the gain there is no small pill, and the checks below would follow a
                // null pointer.
                continue;
            }
            ASSERT_NE(small.box, nullptr);
            EXPECT_EQ(small.text->font, text::FontChoice::InterMedium);
            EXPECT_FLOAT_EQ(small.text->size, 13 * ut);
            EXPECT_TRUE(same_colour(small.box->border, theme.control_edge));
            EXPECT_FLOAT_EQ(small.box->border_width, u);
            // The small pill hangs 8 units under the large one: a large pill at 100 and 40 high,
            // with a unit of 1, puts it at 148.
            EXPECT_FLOAT_EQ(small.box->rect[1], level.box->rect[1] + level.box->rect[3] + 8 * u);
        }
    }
}

// Every box the frame drawing borders with its panel edge takes the painter's control border,
// the lighter one, not the painter's chip border.
TEST(ReviewPills, BordersTakeThePaintersColourOfTheSameValue) {
    // Each case names a scene change and the layout box whose border it brings out. The box is
    // chosen by a function because the layout exists only after the picture is made.
    struct Case {
        const char* what;
        std::size_t interactive;
        std::function<void(WorldHudState&)> change;
        std::function<std::optional<Rect>(const HudFrame&)> box;
    };
    const auto none = [](WorldHudState&) {};
    const auto prompt = [](const HudFrame& h) { return h.center_pill; };
    const Case cases[] = {
        {"prompt row", 0, none, prompt},
        {"downed card", 0, [](WorldHudState& s) { review::apply_scene_value(s, "breath", "downed"); }, prompt},
        {"progress panel", 0, [](WorldHudState& s) { review::apply_scene_value(s, "fight", "cast"); },
         [](const HudFrame& h) { return h.pill_label; }},
        {"rail", 0, none, [](const HudFrame& h) { return h.rail; }},
        {"interface button", 1, none, [](const HudFrame& h) { return h.interface_button; }},
    };
    for (const bool day : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << (day ? " by day" : " at night"));
            const ReviewPicture p = review_picture(c.interactive, day, c.change);
            const std::optional<Rect> box = c.box(p.hud);
            // A layout without the wanted box means that the scene did not show the part, so the
            // test stops before using it.
            ASSERT_TRUE(box.has_value());
            const front::FrontSurface* drawn = nullptr;
            for (const front::FrontSurface& s : p.frame.surfaces) {
                // The loop does not stop at a match, so of several bordered surfaces at the same
                // place the last in the list is checked.
                if (placed_at(s.rect, *box) && s.border_width > 0) drawn = &s;
            }
            ASSERT_NE(drawn, nullptr);
            EXPECT_TRUE(same_colour(drawn->border, parts::theme_for(day).control_edge));
        }
    }
}

// A level reached with its experience, from the world's record through the receive step to
// the HUD view the walk draws.
TEST(WalkLevelPills, ALevelReachedWithExperienceShowsTheLevelInTheLargePillAndTheGainBelow) {
    // The pack folder does not exist, so the test depends on no game data.
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));
    play.walk_bindings = walk.entry.walk_bindings;
    Character ada;
    ada.id = 7;
    ada.name = "Ada";
    // The record below carries level 5, so starting at 4 makes it a real rise.
    ada.level = 4;
    play.snapshot.character = ada;
    play.panel_open = 0;
    play::note_window(play, 1280, 720, 1.0);

    wire::event::Progress reached;
    // The two numbers show up again in the texts looked for below: 300 as "+300 XP" and 5 as
    // "Level 5".
    reached.value_a = 300;
    reached.word16 = 1;
    reached.word32 = 5;
    // The record goes through the same receive step as the world's events, and what that step
    // prints goes to temporary files.
    ASSERT_TRUE(receive::apply_world_event(walk, walk::world_event::Progress{reached}, std::tmpfile(), std::tmpfile()));

    const std::optional<walk_hud::HudView> view = walk_hud::build_view(walk, {.surface = {1280, 720}}, play, walk::frame_now(walk.frame));
    ASSERT_TRUE(view.has_value());
    // The unit and text factor come from the layout kept in the play state, read after build_view,
    // so the sizes below are those of this view.
    ASSERT_TRUE(play.hud.kept_frame.has_value());
    const float u = play.hud.kept_frame->unit;
    const float ut = u * play.hud.kept_frame->text_factor;
    const parts::HudTheme& theme = parts::theme_for(view->frame.day);

    const BannerPill level = banner_pill(view->frame, "Level 5", u);
    ASSERT_NE(level.box, nullptr);
    EXPECT_EQ(level.text->font, text::FontChoice::SerifSemibold);
    EXPECT_FLOAT_EQ(level.text->size, 17 * ut);
    EXPECT_FLOAT_EQ(level.box->border_width, 1.5f * u);
    // Only red, green and blue are compared here, so the border's alpha is left open, unlike in
    // same_colour.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(level.box->border[i], theme.accent[i]);

    const BannerPill gain = banner_pill(view->frame, "+300 XP", u);
    ASSERT_NE(gain.box, nullptr);
    EXPECT_EQ(gain.text->font, text::FontChoice::InterMedium);
    EXPECT_FLOAT_EQ(gain.text->size, 13 * ut);
    EXPECT_FLOAT_EQ(gain.box->border_width, u);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(gain.box->border[i], theme.control_edge[i]);
    EXPECT_FLOAT_EQ(gain.box->rect[1], level.box->rect[1] + level.box->rect[3] + 8 * u) << "the gain sits under it";
}

}  // namespace
}  // namespace qm::desktop
