// test-labels: walk_frame panes
#include "qm_client/walk/hud_view/build_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/panes/canvas.hpp"
#include "qm_client/walk/account/controls_edits.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk_hud {
namespace {

bool has_text(const front::FrontFrame& frame, std::string_view text) {
    return std::any_of(frame.texts.begin(), frame.texts.end(), [&](const auto& t) { return t.text == text; });
}

TEST(HudView, TheControlsSheetIsDrawnOverTheHudWhileItIsOpen) {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    play::Play& play = walk.play.emplace(play::Play::create({}, {}));
    play.snapshot.character.emplace();  // a character in the world, no page over it: the HUD is composed
    play.panel_open = 0;
    const HudViewInput input{.surface = {1280, 720}};
    const auto closed = build_view(walk, input, play);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(has_text(closed->frame, "Controls"));
    EXPECT_FALSE(closed->sheet);

    walk::open_controls(walk);
    ASSERT_TRUE(walk.controls);
    struct Case {
        std::uint8_t input_kind;
        bool touch_note;
        bool cancel_button;
    };
    for (const Case c : {Case{hud_layout::kKeyboardMouse, false, true}, Case{hud_layout::kTouch, true, true},
                         Case{hud_layout::kGamepad, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.input_kind));
        play.hud_metrics.input_kind = c.input_kind;
        const auto open = build_view(walk, input, play);
        ASSERT_TRUE(open);
        // In a frame of its own over the HUD's: the HUD's texts would show through its boxes.
        ASSERT_TRUE(open->sheet);
        EXPECT_TRUE(has_text(*open->sheet, "Controls"));
        EXPECT_FALSE(has_text(open->frame, "Controls"));
        EXPECT_EQ(walk.controls->touch_note, c.touch_note);
        EXPECT_EQ(walk.controls->capture_cancel_button, c.cancel_button);
        // The sheet's list is laid out over the whole window, its pane drawn with its fill.
        ASSERT_TRUE(walk.controls->host.panes[controls::kMainPane]);
        const auto& pane = walk.controls->host.panes[controls::kMainPane]->layout.pane;
        EXPECT_TRUE(std::any_of(open->sheet->surfaces.begin(), open->sheet->surfaces.end(), [&](const auto& s) {
            return s.rect == pane && s.fill == pane::palette(play.hud.day).pane_fill;
        }));
    }
}

}  // namespace
}  // namespace qm::walk_hud
