// test-labels: world_menu world_client gpu verification
// The controller notice over an online walk's world on the software device, drawn by the
// walk's own frames: the interface's text scale changed while in the world (as the settings
// page changes it), a click through the in-world dispatcher on the OK button as the frame
// draws it puts the notice away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qm_client/desktop/testing/driven_walk.hpp"
#include "qm_client/play/controller_notice.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::desktop {
namespace {

using NoticeInTheWorld = desktop_testing::DrivenGpuWalk;

TEST_F(NoticeInTheWorld, AClickOnTheDrawnOkPutsTheNoticeAwayAtEveryTextScale) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        const bool arrived =
            co_await in_world(server, Position{256.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ});
        EXPECT_TRUE(arrived);
        if (!arrived) co_return;
        for (const float scale : {1.0f, 1.5f, 2.0f}) {
            SCOPED_TRACE(::testing::Message() << "text scale " << scale);
            walk_->interface.text_scale = scale;
            controller_notice::raise(*walk_->play);
            EXPECT_TRUE(co_await frames_until([] { return true; }));
            // The notice as the world frame draws it: at the surface's size and the text scale.
            const std::optional<front::FrontFrame> drawn =
                controller_notice::draw(*walk_->play, {static_cast<float>(kWidth), static_cast<float>(kHeight)}, scale);
            EXPECT_TRUE(drawn.has_value());
            if (!drawn) co_return;
            const std::string ok = strings::text("controller_notice_ok");
            const auto label = std::ranges::find(drawn->texts, ok, &front::FrontText::text);
            EXPECT_NE(label, drawn->texts.end());
            if (label == drawn->texts.end()) co_return;
            click({label->rect[0] + label->rect[2] / 2, label->rect[1] + label->rect[3] / 2});
            EXPECT_EQ(walk_->play->notice_shown, 0);
            EXPECT_TRUE(co_await frames_until([] { return true; }));
        }
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::desktop
