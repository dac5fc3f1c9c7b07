// test-labels: world_menu world_client gpu townsfolk walk_input verification
// The controller notice raised over an open townsfolk talk in an online walk on the software
// device, drawn by the walk's own frames and clicked through the in-world dispatcher: the
// notice goes alone over the world, the panel not drawn over it, and once its OK button has
// put it away, a click on the panel while it fades out does nothing. Once it has faded, the
// panel's Goodbye ends the talk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "qm_client/desktop/testing/driven_walk.hpp"
#include "qm_client/play/controller_notice.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/pick/hover.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
namespace k = townsfolk::command_kind;

class NoticeOverTheTownsfolkPanel : public desktop_testing::TownsfolkGpuWalk {
  protected:
    std::array<float, 2> size() const { return {static_cast<float>(kWidth), static_cast<float>(kHeight)}; }

    // The talk opened with a right click on the resident.
    asio::awaitable<bool> talk() {
        const auto at = resident_on_screen();
        EXPECT_TRUE(at.has_value());
        if (!at) co_return false;
        click(*at, MouseButton::right);
        co_return co_await frames([&] {
            const townsfolk::Townsfolk& t = walk_->play->townsfolk;
            return t.panel_open && t.talk && !t.layout.hit_regions.empty();
        });
    }
};

TEST_F(NoticeOverTheTownsfolkPanel, TheNoticeIsTopmostAndAClickWhileItFadesOutPicksNothing) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        // The resident stands off the camera's axis, clear of the notice's button.
        if (!co_await beside_resident(server, 0.8)) co_return;
        const bool talking = co_await talk();
        EXPECT_TRUE(talking);
        if (!talking) co_return;
        play::Play& p = *walk_->play;
        const float scale = walk_->interface.text_scale;
        const auto goodbye = region_of(townsfolk::TownsfolkCommand::of(k::Goodbye));
        EXPECT_TRUE(goodbye.has_value());
        if (!goodbye) co_return;
        // Raised over the panel (reduced motion: at once): the frames draw the notice alone
        // over the world, the panel's frame no longer composed over it, and so recording none
        // of its regions.
        controller_notice::raise(p);
        p.townsfolk.layout.hit_regions.clear();
        int drawn_frames = 0;
        EXPECT_TRUE(co_await frames([&] { return ++drawn_frames == 4; }));
        EXPECT_TRUE(controller_notice::draw(p, size(), scale).has_value());
        EXPECT_TRUE(p.townsfolk.layout.hit_regions.empty()) << "the panel is drawn over the notice";
        EXPECT_TRUE(p.townsfolk.panel_open && p.townsfolk.talk) << "the talk stays open under the notice";

        // With motion the notice fades out over 80 ms once put away.
        walk_->reduced_motion = 0;
        EXPECT_TRUE(co_await frames([&] { return !p.hud.reduced_motion; }));
        const std::string ok_text = strings::text("controller_notice_ok");
        const std::optional<front::FrontFrame> drawn = controller_notice::draw(p, size(), scale);
        EXPECT_TRUE(drawn.has_value());
        if (!drawn) co_return;
        const auto label = std::ranges::find(drawn->texts, ok_text, &front::FrontText::text);
        EXPECT_NE(label, drawn->texts.end());
        if (label == drawn->texts.end()) co_return;
        const std::array<float, 2> ok{label->rect[0] + label->rect[2] / 2, label->rect[1] + label->rect[3] / 2};

        click(ok);
        EXPECT_EQ(p.notice_shown, 0) << "the OK button put it away";
        // Half way through the fade, as the dispatcher's clock tells it: a second click on
        // the button's place over the world, and one on the panel's Goodbye.
        EXPECT_TRUE(p.notice_changed_at.has_value()) << "putting it away starts the fade";
        if (!p.notice_changed_at) co_return;
        const walk::WalkClock::time_point fading = *p.notice_changed_at + 40ms;
        EXPECT_TRUE(walk::notice_holds_cursor(p, fading));
        loop_ = ActiveLoop{[fading] { return fading; }};
        click(ok);
        click(*goodbye);
        EXPECT_TRUE(p.townsfolk.talk.has_value()) << "the panel took no click while the notice fades";

        // Once it has faded, the panel takes the same click.
        loop_ = ActiveLoop{[] { return walk::WalkClock::now(); }};
        EXPECT_TRUE(co_await frames([&] { return !controller_notice::draw(p, size(), scale).has_value(); }));
        EXPECT_TRUE(co_await frames([&] { return !p.townsfolk.layout.hit_regions.empty(); }))
            << "the panel is drawn again once the notice is gone";
        click(*goodbye);
        EXPECT_TRUE(co_await frames([&] { return !p.townsfolk.panel_open; })) << "Goodbye ends the talk once it is gone";
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::desktop
