// test-labels: pick walk_input townsfolk verification
// The walk's cursor over the panels drawn over the world: the controller notice's OK button and
// the townsfolk panel's buttons show the press while the primary button is held, the arrow
// otherwise; the panel's input field shows the text cursor; a fading notice takes no press.
#include <gtest/gtest.h>

#include <chrono>

#include "qm_client/play/controller_notice.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/townsfolk/testing/fixture.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/pick/hover.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

struct NoticeCursor : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    WalkClock::time_point t0 = WalkClock::now();

    void SetUp() override { walk_testing::in_world_with_pointer(walk, 1280, 720); }

    // The glyph the walk hands to its cursor with the pointer at `at`.
    std::int8_t shape_at(std::array<float, 2> at, bool held, WalkClock::time_point now) {
        walk.pointer.cursor = std::array{double{at[0]}, double{at[1]}};
        walk.left_button_down = held;
        point_at_world(walk, now, 0.016);
        return walk.acting.pointer.glyph ? walk.acting.pointer.glyph->shape : kNoGlyph;
    }
};

TEST_F(NoticeCursor, OverTheOkButtonThePointerShowsTheShapeOfTheNoticesRegions) {
    play::Play& play = *walk.play;
    controller_notice::raise(play, t0);
    const WalkClock::time_point up = t0 + 1s;
    const controller_notice::NoticeLayout laid =
        controller_notice::layout(play, play.hud_metrics.size, walk.interface.text_scale);
    const front::Rect& b = laid.button;
    const front::Rect& panel = laid.panel;
    const std::array<float, 2> middle{b[0] + b[2] / 2, b[1] + b[3] / 2};
    struct Case {
        const char* name;
        std::array<float, 2> at;
        bool held;
        std::int8_t shape;
    };
    const Case cases[] = {
        {"on the button", middle, false, kGlyphPointer},
        {"on the button, held", middle, true, kGlyphPress},
        {"on its top-left corner, held", {b[0], b[1]}, true, kGlyphPress},
        {"just right of it, held", {b[0] + b[2] + 0.5f, middle[1]}, true, kGlyphPointer},
        {"on the panel's text, held", {panel[0] + panel[2] / 2, panel[1] + 8}, true, kGlyphPointer},
    };
    const std::optional<front::FrontFrame> drawn =
        controller_notice::draw(play, play.hud_metrics.size, walk.interface.text_scale, up);
    ASSERT_TRUE(drawn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape_at(c.at, c.held, up), c.shape);
        EXPECT_EQ(c.shape, cursor_in_regions(drawn->hit_regions, c.held, c.at)) << "the scan of the drawn frame";
    }

    // Dismissed, the button fades out and takes no press: the arrow, held or not.
    controller_notice::dismiss(play, up);
    const WalkClock::time_point fading = up + 40ms;
    ASSERT_TRUE(notice_holds_cursor(play, fading));
    EXPECT_EQ(shape_at(middle, true, fading), kGlyphPointer);
}

TEST_F(NoticeCursor, OverTheTownsfolkPanelItsButtonsShowThePressAndItsFieldTheTextCursor) {
    walk.play = townsfolk::testing::talk_play();
    play::Play& play = *walk.play;
    play.snapshot.character = Character{};
    townsfolk::begin_talk(play, 7, 1, 0);
    townsfolk::apply_event(play, townsfolk::testing::reply(play, 1, townsfolk::testing::said("Hi"), {}));
    play.townsfolk.talk->in_reach = true;
    // A resident who takes a typed line: the panel shows its input field.
    play.townsfolk.talk->input_max_characters = 120;
    play.townsfolk.talk->short_answers = false;
    play.townsfolk.tab = townsfolk::tab::Talk;
    // The panel as the frame drew it: its regions are what the next frame's pointer reads.
    const std::optional<front::FrontFrame> drawn =
        townsfolk::panel_frame(play, play.hud_metrics.size, walk.interface.text_scale);
    ASSERT_TRUE(drawn);
    const auto region = [&](std::uint8_t command) -> std::optional<front::Rect> {
        for (const townsfolk::TownsfolkHitRegion& r : play.townsfolk.layout.hit_regions) {
            if (r.command.kind == command) return front::Rect{r.rect.x, r.rect.y, r.rect.width, r.rect.height};
        }
        return std::nullopt;
    };
    const std::optional<front::Rect> close = region(townsfolk::command_kind::Close);
    const std::optional<front::Rect> field = region(townsfolk::command_kind::FocusInput);
    ASSERT_TRUE(close && field) << "the panel offers Close and the input field";
    const auto middle = [](const front::Rect& r) { return std::array{r[0] + r[2] / 2, r[1] + r[3] / 2}; };
    struct Case {
        const char* name;
        std::array<float, 2> at;
        bool held;
        std::int8_t shape;
    };
    const Case cases[] = {
        {"on Close", middle(*close), false, kGlyphPointer},
        {"on Close, held", middle(*close), true, kGlyphPress},
        {"on the input field", middle(*field), false, kGlyphText},
        {"on the input field, held", middle(*field), true, kGlyphText},
    };
    const WalkClock::time_point now = t0 + 1s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape_at(c.at, c.held, now), c.shape);
        EXPECT_EQ(c.shape, cursor_in_regions(drawn->hit_regions, c.held, c.at)) << "the scan of the drawn frame";
    }
}

}  // namespace
}  // namespace qm::walk
