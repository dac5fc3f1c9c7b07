// test-labels: macro_editor panes gpu
// The macro editor drawn by the interface renderer: the List with its deletion notice, and the
// Leave dialog over an edited macro.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/panes/canvas.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::macro_editor {
namespace {

// The fixture's capture size, the frame's viewport and the pane context all take these two
// numbers, so a rectangle from a pane's layout can be used directly as pixel coordinates in the
// capture.
constexpr std::uint32_t kWidth = 960;
constexpr std::uint32_t kHeight = 600;

MacroListEntry entry(std::uint32_t id, std::string name, std::string icon) {
    ::qm::MacroRule rule{{}, ::qm::MacroRule::Single{MacroStep{MacroAction::Use{}, 0}}};
    return MacroListEntry{MacroRecord{std::move(name), std::move(icon), {rule}}, 1, id, false};
}

class EditorCapture : public front::testing::FrontTest {
  protected:
    std::array<std::uint32_t, 2> size() const override { return {kWidth, kHeight}; }

    // Builds and lays out the panes through view, then renders that frame. The still frame, the
    // clock at 0 and the clear backdrop keep time and the scene out of the compared colours. Code
    // that reads editor_.host.panes has to call this first. On a failed capture it records the
    // failure and returns an empty capture.
    front::FrontCapture draw(std::string_view name) {
        front::FrontFrame frame;
        frame.viewport = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
        frame.scene = 2;
        frame.still = true;
        frame.clock = 0.0;
        frame.backdrop_alpha = 0.0f;
        view(editor_, frame, context_);
        auto capture = renderer().capture_rgba({std::cref(frame)});
        // The streamed message is evaluated only when the expectation fails, so error() is not
        // asked of a capture that holds a value.
        EXPECT_TRUE(capture.has_value()) << capture.error();
        if (!capture) return {};
        front::testing::write_review_png(*capture, name);
        return std::move(*capture);
    }

    // Returns the distance of the best matching pixel in the area, where a pixel's distance is its
    // largest difference over red, green and blue. An ink channel of 0.5 becomes 128, so a pixel
    // of 120 there is at least 8 away. One matching pixel is enough for a low result, and an area
    // of no pixels gives 255. The area has to lie inside the capture.
    static int nearest_to(const front::FrontCapture& capture, pane::Rect area, const front::Colour& ink) {
        int best = 255;
        for (auto y = static_cast<std::uint32_t>(area[1]); y < static_cast<std::uint32_t>(area[1] + area[3]); ++y) {
            for (auto x = static_cast<std::uint32_t>(area[0]); x < static_cast<std::uint32_t>(area[0] + area[2]); ++x) {
                const auto p = front::testing::pixel_at(capture, x, y);
                int worst = 0;
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p[c]) - int(std::lround(ink[c] * 255))));
                best = std::min(best, worst);
            }
        }
        return best;
    }

    // The laid-out row of the first Card of a pane.
    pane::Rect card_rect(std::size_t which) const {
        // The pane must already have been laid out by draw, since the optional is dereferenced
        // unchecked. A layout box does not hold its row but the row's index in the content, hence
        // the lookup.
        const auto& p = *editor_.host.panes[which];
        for (const auto& box : p.layout.rows) {
            if (std::holds_alternative<pane::row::Card<MacroEditorCommand>>(p.content.rows.at(box.row))) return box.rect;
        }
        ADD_FAILURE() << "no card";
        return {};
    }

    pane::PaneContext context_{.window = {static_cast<float>(kWidth), static_cast<float>(kHeight)},
                               .area = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)}};
    MacroEditor editor_ = open({entry(1, "Mount up", "mount"), entry(2, "Opener", "")}, "Brin");
    const pane::Palette& colours_ = pane::palette(false);
};

TEST_F(EditorCapture, TheListShowsItsDeletionNoticeOnTheCardFill) {
    editor_.list_notice = "Gone is deleted.";
    editor_.list_notice_flag = true;
    const front::FrontCapture capture = draw("macro_list");
    // Stops here when draw gave back an empty capture, before any pixel is read from it.
    ASSERT_EQ(capture.width, kWidth);
    ASSERT_TRUE(editor_.host.panes[kMainPane]);
    EXPECT_FALSE(editor_.host.panes[kDialogPane]);
    const pane::Rect card = card_rect(kMainPane);
    // Inside the card, right of its text's start and below its top edge.
    EXPECT_LE(nearest_to(capture, {card[0] + card[2] - 12, card[1] + card[3] / 2, 2, 2}, colours_.control_hover), 2);
    const pane::Rect list = editor_.host.panes[kMainPane]->layout.pane;
    EXPECT_LE(nearest_to(capture, {list[0] + 4, list[1] + list[3] / 2, 2, 2}, colours_.pane_fill), 2);
}

TEST_F(EditorCapture, LeaveLiesOverTheEditedMacro) {
    execute(editor_, MacroEditorCommand::of(Kind::OpenMacro, 1));
    editor_.edited->name = "Mount up!";
    // The name was written straight into the edited macro, so the save state has to be worked out
    // again by hand. The changed name is what makes go_back ask below instead of closing the
    // macro.
    mark_changed(editor_);
    draw("macro_card");  // lays the main pane out first, as a frame would
    go_back(editor_);
    ASSERT_TRUE(editor_.dialog && std::holds_alternative<dialog::Leave>(*editor_.dialog));
    const front::FrontCapture capture = draw("macro_leave");
    ASSERT_TRUE(editor_.host.panes[kDialogPane]);
    const pane::Rect dialog = editor_.host.panes[kDialogPane]->layout.pane;
    const pane::Rect list = editor_.host.panes[kMainPane]->layout.pane;
    EXPECT_LT(dialog[2], list[2]) << "the dialog is a card narrower than the macro";
    // This sample lies 7 pixels above the dialog's lower edge and the next one 4 pixels inside the
    // main pane's left edge, places meant to show bare pane fill. The tolerance of 2 out of 255
    // leaves room for rounding in the renderer.
    EXPECT_LE(nearest_to(capture, {dialog[0] + 10, dialog[1] + dialog[3] - 7, 2, 2}, colours_.pane_fill), 2);
    EXPECT_LE(nearest_to(capture, {list[0] + 4, list[1] + list[3] / 2, 2, 2}, colours_.pane_fill), 2);
    EXPECT_EQ(editor_.host.focus[kDialogPane], MacroEditorCommand::of(Kind::DialogFirst));
}

}  // namespace
}  // namespace qm::macro_editor
