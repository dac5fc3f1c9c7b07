// test-labels: chat hud world_client gpu unfed_state
// The chat box's pin over an online walk on the software device, driven through the in-world
// dispatcher with the desktop's consumers: Enter opens the chat line, a click on the drawn pin
// button pins the box, and when the untouched line closes itself the pinned box stays shown;
// unpinned, it goes with the line.
#include <gtest/gtest.h>

#include "qm_client/desktop/testing/driven_walk.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::desktop {
namespace {

using ChatPin = desktop_testing::DrivenGpuWalk;

constexpr Position kStand{256.0f, packgen::kSampleSpawnHeight, packgen::kSampleSpawnZ};

TEST_F(ChatPin, APinnedBoxOutlastsTheLinesIdleCloseAndAnUnpinnedOneGoesWithIt) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        if (!co_await in_world(server, kStand)) co_return;
        const auto stand = [&] { stand_at(kStand); };
        const play::ChatPanel& chat = walk_->play->hud.chat;
        // Opens the line with Enter, then clicks the pin button as the HUD last drew it; true
        // once the line has closed itself, the frame's "walk_panel" lines telling when.
        const auto pin_and_wait = [&](bool pinned) -> asio::awaitable<bool> {
            const std::size_t opens = panel_lines("chat");
            const std::size_t closes = panel_lines("none");
            key("Enter");
            const bool opened = co_await frames_until([&] {
                const auto& kept = walk_->play->hud.kept_frame;
                return panel_lines("chat") > opens && kept && kept->chat_toggle_button.has_value();
            }, stand);
            EXPECT_TRUE(opened) << printed();
            if (!opened) co_return false;
            const hud_layout::Rect pin = *walk_->play->hud.kept_frame->chat_toggle_button;
            click({pin.x + pin.width / 2, pin.y + pin.height / 2});
            EXPECT_EQ(chat.pinned, pinned) << "the click missed the pin";
            const bool shut = co_await frames_until([&] { return panel_lines("none") > closes; }, stand);
            EXPECT_TRUE(shut) << printed();
            co_return shut;
        };

        if (!co_await pin_and_wait(true)) co_return;
        EXPECT_EQ(walk_->play->panel_open, 0);
        EXPECT_TRUE(chat.shown) << "the pinned box went with the line";
        EXPECT_TRUE(co_await frames_until([] { return true; }, stand));
        EXPECT_TRUE(chat.shown);

        if (!co_await pin_and_wait(false)) co_return;
        EXPECT_FALSE(chat.shown) << "the unpinned box stayed";
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::desktop
