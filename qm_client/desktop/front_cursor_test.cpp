// test-labels: desktop front screen_layout verification
// The pointer's shape over the program's front frame: the text cursor over a text field, the
// pressed shape while a button is held over a button, the arrow elsewhere and over what takes
// no press.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/testing/fake_window.hpp"
#include "qm_client/front/layout/pass.hpp"
#include "qm_client/ui/hit_regions.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"

namespace qm::desktop {
namespace {

using namespace window_event;
using front::FrontAction;

using testing::KeepingPresenter;

class FrontCursor : public ::testing::Test {
protected:
    void SetUp() override {
        quiet = std::tmpfile();
        ASSERT_TRUE(testing::quiet_app(app, harness, quiet, std::make_shared<testing::FakeWindow>()));
        auto p = std::make_unique<KeepingPresenter>();
        presenter = p.get();
        app->renderer = std::move(p);
        // The sign-in card with the e-mail tab.
        app->front.show(front::FrontScreen::SignIn);
        app->front.method_tab = front::kEmailField;
    }
    void TearDown() override { std::fclose(quiet); }

    // The element's rectangle as the front lays it out now.
    std::optional<front::Rect> element(const FrontAction& wanted) const {
        const std::vector<FrontAction> actions = front::layout::screen_actions(app->front);
        const front::layout::Pass pass = front::layout::layout_front(app->front);
        for (std::size_t i = 0; i < actions.size() && i < pass.rects.size(); ++i) {
            if (actions[i] == wanted) return pass.rects[i];
        }
        return std::nullopt;
    }
    static std::array<double, 2> centre(const front::Rect& r) {
        return {double{r[0] + r[2] / 2}, double{r[1] + r[3] / 2}};
    }

    // The window's events as the loop hands them over, then one front frame: the shape the
    // frame asked of the cursor.
    std::uint8_t shape_after(std::span<const WindowEvent> events) {
        auto loop = ActiveLoop([this] { return harness.now; });
        for (const WindowEvent& e : events) app->window_event(loop, e);
        harness.advance(std::chrono::milliseconds(17));
        EXPECT_TRUE(app->front_frame().value_or(false));
        return app->front_cursor.desired.shape;
    }

    front::testing::Harness harness;
    std::optional<DesktopApp> app;
    KeepingPresenter* presenter = nullptr;
    std::FILE* quiet = nullptr;
};

TEST_F(FrontCursor, TheTextCursorOverTheEmailFieldThePressOverAButtonAndTheArrowElsewhere) {
    const std::optional<front::Rect> field = element(FrontAction::text_field(front::kEmailField));
    ASSERT_TRUE(field) << "the sign-in card offers the e-mail field";
    // A press that is never released on Continue leaves the card as it stands: its button stays put.
    const FrontAction method = FrontAction::plain(front::ActionKind::Continue);
    const std::optional<front::Rect> button = element(method);
    ASSERT_TRUE(button) << "the sign-in card offers Continue";
    const auto [fx, fy] = centre(*field);
    const auto [bx, by] = centre(*button);

    struct Case {
        const char* name;
        std::vector<WindowEvent> events;
        std::uint8_t shape;
    };
    const Case cases[] = {
        {"over the e-mail field", {PointerMoved{fx, fy}}, 6},
        {"on the field's left edge", {PointerMoved{(*field)[0], fy}}, 6},
        {"over a button, not pressed", {PointerMoved{bx, by}}, 2},
        {"over a button while pressed", {Button{MouseButton::left, true}}, 3},
        {"still held, moved off the card", {PointerMoved{2, 2}}, 2},
        {"released over empty space", {Button{MouseButton::left, false}}, 2},
        {"over the field while held", {Button{MouseButton::left, true}, PointerMoved{fx, fy}}, 6},
        {"the right button is no press", {Button{MouseButton::left, false}, PointerMoved{bx, by},
                                          Button{MouseButton::right, true}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape_after(c.events), c.shape);
        ASSERT_EQ(app->front.screen, front::FrontScreen::SignIn);
        ASSERT_EQ(element(method), button) << "the button stayed where it was pressed";
    }
    // The frame handed to the renderer carries the regions the cursor was read from.
    ASSERT_TRUE(presenter->last);
    EXPECT_TRUE(std::ranges::any_of(presenter->last->hit_regions, [&](const front::HitRegion& r) {
        return r.rect == *field && r.kind == ui::kRegionTextField && r.flags == 0;
    }));
}

TEST_F(FrontCursor, WhileASignInJobIsInFlightItsDisabledElementsShowTheArrow) {
    const std::optional<front::Rect> field = element(FrontAction::text_field(front::kEmailField));
    const std::optional<front::Rect> button = element(FrontAction::plain(front::ActionKind::Continue));
    ASSERT_TRUE(field && button);
    app->front.job_in_flight = true;
    const auto [fx, fy] = centre(*field);
    const auto [bx, by] = centre(*button);
    EXPECT_EQ(shape_after(std::vector<WindowEvent>{PointerMoved{fx, fy}}), 2) << "the field takes no press";
    EXPECT_EQ(shape_after(std::vector<WindowEvent>{PointerMoved{bx, by}, Button{MouseButton::left, true}}), 2) << "nor does the button";
}

}  // namespace
}  // namespace qm::desktop
