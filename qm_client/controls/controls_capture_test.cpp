// test-labels: controls_page panes gpu
// The controls page drawn by the interface renderer: the list under the Details dialog, and
// the Invert switch turned on by a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qm_client/controls/controls_page.hpp"
#include "qm_client/controls/page_input.hpp"
#include "qm_client/panes/canvas.hpp"
#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::controls {
namespace {

constexpr std::uint32_t kWidth = 960;
constexpr std::uint32_t kHeight = 600;

class ControlsCapture : public front::testing::FrontTest {
  protected:
    std::array<std::uint32_t, 2> size() const override { return {kWidth, kHeight}; }

    front::FrontCapture draw(std::string_view name) {
        front::FrontFrame frame;
        frame.viewport = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
        frame.scene = 2;
        frame.still = true;
        frame.clock = 0.0;
        frame.backdrop_alpha = 0.0f;  // the panes over a black target
        build_pane(page_, frame, context_);
        auto capture = renderer().capture_rgba({std::cref(frame)});
        EXPECT_TRUE(capture.has_value()) << capture.error();
        if (!capture) return {};
        front::testing::write_review_png(*capture, name);
        return std::move(*capture);
    }

    // The pixel within `area` nearest to `ink`: its largest channel difference.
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

    const pane::PaneRowBox<ControlsCommand>& box_of(std::size_t which, const ControlsCommand& command) const {
        for (const auto& box : page_.host.panes[which]->layout.rows) {
            if (box.item == command) return box;
        }
        ADD_FAILURE() << "no row";
        return page_.host.panes[which]->layout.rows.front();
    }

    pane::PaneContext context_{.window = {static_cast<float>(kWidth), static_cast<float>(kHeight)},
                               .area = {0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)}};
    ControlsPage page_ = open_page({DeviceKind::keyboard_mouse, DeviceKind::controller}, DeviceKind::keyboard_mouse,
                                   bindings::read_builtin(bindings::walk_table(), bindings::kWalkTableStop),
                                   bindings::read_builtin(bindings::walk_table(), bindings::kWalkTableStop), {});
    const pane::Palette& colours_ = pane::palette(false);
};

TEST_F(ControlsCapture, TheDetailsDialogLiesOverTheListWithItsFocusOutline) {
    apply_event(page_, pane_event::Activate{ControlsCommand::for_target(ControlTarget::action(61))});
    const front::FrontCapture capture = draw("details");
    ASSERT_EQ(capture.width, kWidth);
    ASSERT_TRUE(page_.host.panes[kDialogPane]);
    const pane::Rect dialog = page_.host.panes[kDialogPane]->layout.pane;
    const pane::Rect list = page_.host.panes[kMainPane]->layout.pane;
    // Both panes' fill, clear of their rows: the dialog's bottom padding, the list's left one.
    EXPECT_LE(nearest_to(capture, {dialog[0] + 10, dialog[1] + dialog[3] - 7, 2, 2}, colours_.pane_fill), 2);
    EXPECT_LE(nearest_to(capture, {list[0] + 4, list[1] + list[3] / 2, 2, 2}, colours_.pane_fill), 2);
    // The focus outline runs just outside the Change button.
    const pane::Rect change = box_of(kDialogPane, ControlsCommand::of(ControlsCommand::Kind::Change)).rect;
    EXPECT_LE(nearest_to(capture, {change[0] - 2, change[1] + change[3] / 2 - 2, 2, 4}, colours_.accent), 24);
}

TEST_F(ControlsCapture, AClickOnTheInvertSwitchTurnsItsTrackToTheAccent) {
    const front::FrontCapture off = draw("off");
    ASSERT_EQ(off.width, kWidth);
    const auto& invert = box_of(kMainPane, ControlsCommand::of(ControlsCommand::Kind::Invert));
    ASSERT_EQ(invert.parts.size(), 2u);
    const pane::Rect on = invert.parts[1];
    // The track ends at the right edge of the second option, 46 by 26 px around its middle.
    const float right = on[0] + on[2];
    const float middle = invert.parts[0][1] + invert.parts[0][3] / 2;
    // Off, the knob sits at the left end; on, at the right: each probe is clear of it.
    const pane::Rect track_right{right - 12, middle - 2, 3, 4};
    const pane::Rect track_left{right - 40, middle - 2, 3, 4};
    EXPECT_LE(nearest_to(off, track_right, colours_.control_hover), 2);
    pointer_press(page_, {on[0] + on[2] / 2, on[1] + on[3] / 2});
    activate_row(page_, {on[0] + on[2] / 2, on[1] + on[3] / 2});
    ASSERT_TRUE(page_.invert);
    const front::FrontCapture on_capture = draw("on");
    ASSERT_EQ(on_capture.width, kWidth);
    EXPECT_LE(nearest_to(on_capture, track_left, colours_.accent), 2);
}

}  // namespace
}  // namespace qm::controls
