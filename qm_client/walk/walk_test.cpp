// test-labels: walk
#include "qm_client/walk/walk.hpp"

#include <gtest/gtest.h>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

using walk_testing::macro_copy;

TEST(WalkTest, ANewWalkIsEnteringWithTheEntrysBindingsAndItsDefaults) {
    const testing::TempFolder folder;
    session_testing::write_sample_pack(folder.path());
    Walk walk = walk_testing::make_walk(folder.path());
    EXPECT_FALSE(walk.loading_failure.has_value()) << *walk.loading_failure;
    // The play state is built from the pack's item tables, with the walk's own rows and the
    // entry's flag.
    ASSERT_TRUE(walk.play.has_value());
    EXPECT_FALSE(walk.play->item_table.items.empty());
    EXPECT_EQ(walk.play->item_names.size(), walk.play->item_table.items.size());
    EXPECT_EQ(walk.play->walk_bindings, walk.entry.walk_bindings);
    EXPECT_EQ(walk.play->entry_flag_clear, 1);
    EXPECT_EQ(walk.play->entry_flag_code, 2);
    EXPECT_EQ(walk.play->pending_actions.size(), 1u);
    EXPECT_EQ(walk.phase, SessionPhase{phase::Entering{}});
    EXPECT_EQ(walk.stop_kind, 255);
    EXPECT_FALSE(walk.stop_known);
    EXPECT_EQ(walk.input.bindings, walk.entry.walk_bindings);
    EXPECT_FALSE(walk.input.bindings.empty());
    EXPECT_DOUBLE_EQ(walk.input.camera_pitch, -0.15);
    EXPECT_DOUBLE_EQ(walk.input.camera_distance, 6.0);
    EXPECT_EQ(walk.input.caps_lock_state, kCapsLockUnknown);
    EXPECT_EQ(walk.request_counter, 0u);
    EXPECT_FALSE(walk.session_thread.joinable());
    EXPECT_FALSE(walk.stop_flag->load());
    {
        auto link = walk.host_link->lock();
        EXPECT_TRUE(link->commands.empty());
        EXPECT_EQ(link->press_count, 0u);
    }
}

TEST(WalkTest, ItemTablesThatDoNotLoadKeepTheWalkFromStarting) {
    const testing::TempFolder folder;
    Walk walk = walk_testing::make_walk(folder.path());
    EXPECT_FALSE(walk.play.has_value());
    ASSERT_TRUE(walk.loading_failure.has_value());
    const std::string head = strings::text(kLoadingFailedKey) + " (";
    EXPECT_TRUE(walk.loading_failure->starts_with(head)) << *walk.loading_failure;
    EXPECT_TRUE(walk.loading_failure->ends_with(")")) << *walk.loading_failure;
    EXPECT_GT(walk.loading_failure->size(), head.size() + 1);

    const auto before = walk.loading_clock;
    walk.entry.offline = OfflineStart{};
    start(walk);
    EXPECT_FALSE(walk.session_thread.joinable());
    EXPECT_FALSE(walk.events_rx.has_value());
    EXPECT_GE(walk.loading_clock, before);
}

TEST(WalkTest, ASetEntryFlagReachesThePlayStateNegated) {
    const testing::TempFolder folder;
    session_testing::write_sample_pack(folder.path());
    WalkEntry entry = walk_testing::entry_on(folder.path());
    entry.entry_flag = 1;
    std::FILE* sink = std::tmpfile();
    const Walk walk = Walk::create(std::move(entry), sink);
    std::fclose(sink);
    ASSERT_TRUE(walk.play.has_value()) << walk.loading_failure.value_or("");
    EXPECT_EQ(walk.play->entry_flag_clear, 0);
    EXPECT_EQ(walk.play->entry_flag_code, 0);
}

TEST(WalkTest, TheAccountCopyComesWithoutCharacterMacros) {
    const testing::TempFolder folder;
    Walk walk = walk_testing::make_walk(folder.path());
    settings::AccountCopy copy;
    copy.macros.emplace(2'147'483'647u, macro_copy("kept"));
    copy.macros.emplace(2'147'483'648u, macro_copy("a character's"));
    copy.macros.emplace(4'294'967'295u, macro_copy("a character's too"));
    replace_macro_book(walk, 12, copy);
    EXPECT_EQ(walk.account_number, 12u);
    EXPECT_EQ(walk.account_copy.macros, (settings_sync::MacroMap{{2'147'483'647u, macro_copy("kept")}}));
    // The action bar is rebuilt from it.
    EXPECT_EQ(walk.action_bar_slots, (std::vector<settings::BarSlot>{{5, 2'147'483'647u}}));
    EXPECT_TRUE(walk.macro_book.records.contains(2'147'483'647u));
}

TEST(WalkTest, DroppingTheWalkRaisesTheStopFlagAndAMovedWalkDoesNot) {
    const testing::TempFolder folder;
    std::shared_ptr<std::atomic<bool>> flag;
    {
        Walk walk = walk_testing::make_walk(folder.path());
        flag = walk.stop_flag;
        Walk moved = std::move(walk);
        {
            [[maybe_unused]] Walk gone = std::move(moved);
        }
        EXPECT_TRUE(flag->load());
        flag->store(false);
    }
    EXPECT_FALSE(flag->load());
}

}  // namespace
}  // namespace qm::walk
