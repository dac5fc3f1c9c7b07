// test-labels: shell
#include "qm_client/desktop/front_start.hpp"

#include <gtest/gtest.h>

#include "qm_client/front/testing/harness.hpp"

namespace qm::desktop {
namespace {

using front::FrontScreen;

// Both tests start from this record and add their own steps. The options left alone here keep the
// defaults of StartUp, which is how the second test can expect reduce_flashing and tv_like to come
// out false.
StartUp started_online() {
    StartUp s;
    s.front.signin = front::testing::test_config();
    s.front.settings_path = "/nowhere/front-settings.json";
    s.front.local_tile = LocalTileRequest{.tile = "tile.bin", .sha256 = std::nullopt};
    return s;
}

TEST(FrontStart, TheOptionsAreCopiedInAndTheStepsAppliedInOrder) {
    StartUp s = started_online();
    s.front.tv_tier = true;
    s.front.single_pass = true;
    s.front.reduce_flashing = true;
    s.front.text_scale = 1.5f;
    // The order of these steps carries the test. ShowSettings stores the current screen in
    // return_screen before it switches, so Title is kept; the update check then covers the
    // settings page, which moves to overlay_screen while screen becomes Loading.
    s.front_steps.emplace_back(front_step::SetWorldEntry{WorldEntry{front::testing::test_config(), "/packs", 1}});
    s.front_steps.emplace_back(front_step::ShowSettings{});
    s.front_steps.emplace_back(front_step::ShowUpdateCheck{});
    front::testing::Harness h;
    auto made = build_front(s, h.hooks());
    ASSERT_TRUE(made.has_value());
    const front::Front& f = *made;
    EXPECT_TRUE(f.tv_like);
    EXPECT_TRUE(f.single_pass);
    EXPECT_TRUE(f.settings.reduce_flashing);
    EXPECT_EQ(f.settings.text_scale, 1.5f);
    ASSERT_TRUE(f.world_config);
    EXPECT_EQ(f.packs_folder, "/packs");
    EXPECT_EQ(f.packs_flag, 1);
    ASSERT_TRUE(f.local_tile);
    EXPECT_EQ(f.local_tile->tile, "tile.bin");
    EXPECT_EQ(f.return_screen, FrontScreen::Title);
    EXPECT_EQ(f.overlay_screen, FrontScreen::Settings) << "the check shows over the settings page";
    EXPECT_EQ(f.screen, FrontScreen::Loading);
    EXPECT_EQ(f.status_key, "update_checking");
    EXPECT_FALSE(f.update_check_request) << "the start-up starts this check itself";
    EXPECT_FALSE(f.update_check_flag);
    // Building the front has queued no work, even with the update check on show.
    EXPECT_TRUE(h.jobs().empty());
}

TEST(FrontStart, TheSignInScreenAndTheDeviceToken) {
    StartUp s = started_online();
    s.front_steps.emplace_back(front_step::OpenSignIn{});
    s.front_steps.emplace_back(front_step::SignInWithDeviceToken{std::string(64, 'a')});
    front::testing::Harness h;
    auto made = build_front(s, h.hooks());
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->screen, FrontScreen::SignIn);
    EXPECT_TRUE(made->device_sign_in_in_flight);
    // The jobs are read only after build_front returns: the device token step has queued one
    // exchange, numbered 1, and opening the sign-in screen before it has added none.
    const auto sent = front::testing::exchanges(h.jobs());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].number, 1u);
    EXPECT_FALSE(made->settings.reduce_flashing);
    EXPECT_FALSE(made->tv_like);
}

}  // namespace
}  // namespace qm::desktop
