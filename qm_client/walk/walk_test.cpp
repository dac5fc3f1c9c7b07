// test-labels: walk
#include "qm_client/walk/walk.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace qm::walk {
namespace {

using walk_testing::macro_copy;
namespace we = world_event;

TEST(WalkTest, ANewWalkIsEnteringWithTheEntrysBindingsAndItsDefaults) {
    const testing::TempFolder folder;
    session_testing::write_sample_pack(folder.path());
    Walk walk = walk_testing::make_walk(folder.path());
    // The streamed text is evaluated only when the check fails, which is when loading_failure
    // holds a value, so the dereference never meets an empty optional.
    EXPECT_FALSE(walk.loading_failure.has_value()) << *walk.loading_failure;
    // The play state is built from the pack's item tables, with the walk's own rows and the
    // entry's flag.
    ASSERT_TRUE(walk.play.has_value());
    EXPECT_FALSE(walk.play->item_table.items.empty());
    EXPECT_EQ(walk.play->item_names.size(), walk.play->item_table.items.size());
    EXPECT_EQ(walk.play->walk_bindings, walk.entry.walk_bindings);
    // The two play values both derive from the entry's flag: left unset as here they are 1 and 2,
    // while an entry_flag of 1 makes them 0 and 0, as ASetEntryFlagReachesThePlayStateNegated
    // checks.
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
        // The inner block ends the life of the guard before the walk itself is destroyed.
        auto link = walk.host_link->lock();
        EXPECT_TRUE(link->commands.empty());
        EXPECT_EQ(link->press_count, 0u);
    }
}

// The sample pack in a folder of its own, changed by `spoil` and listed again.
void spoiled_sample(const std::filesystem::path& folder, const std::function<void(const std::filesystem::path&)>& spoil) {
    // The shared pack is copied because other tests read it too; spoiling it in place would carry
    // one case's damage into the next.
    std::filesystem::copy(session_testing::shared_sample_pack(), folder, std::filesystem::copy_options::recursive);
    spoil(folder);
    // The manifest is written after the spoiling so that it lists the folder as it now stands, and
    // the load fails on the item tables rather than on a stale list. A failed ASSERT leaves only
    // this helper, and the calling test runs on.
    ASSERT_TRUE(packgen::write_folder_manifest(folder).has_value());
}

// Gives the walk an offline start, so that a missing session thread after start() comes from the
// loading failure and not from an entry without a start.
OfflineStart offline_at_spawn() {
    OfflineStart start;
    start.start_a = packgen::kSampleSpawnHeight;
    start.start_b = packgen::kSampleSpawnZ;
    return start;
}

// The walk made no play state and keeps "loading_failed (reason)" with a reason in it.
void expect_loading_failed(const Walk& walk) {
    EXPECT_FALSE(walk.play.has_value());
    ASSERT_TRUE(walk.loading_failure.has_value());
    const std::string head = strings::text(kLoadingFailedKey) + " (";
    EXPECT_TRUE(walk.loading_failure->starts_with(head)) << *walk.loading_failure;
    EXPECT_TRUE(walk.loading_failure->ends_with(")")) << *walk.loading_failure;
    // The head ends in " (" and one more character closes the bracket, so a bare "()" has exactly
    // head.size() + 1 characters. With a head of 6, a length of 7 means an empty reason and fails;
    // 8 or more passes.
    EXPECT_GT(walk.loading_failure->size(), head.size() + 1);
}

TEST(WalkTest, ItemTablesThatDoNotLoadKeepTheWalkFromStarting) {
    const auto write = [](const char* name, std::string_view bytes) {
        // The inner lambda copies name and bytes because it runs after write has returned. The
        // bytes are only a view, which holds here as the callers pass literals. Opening without
        // append replaces the old content, so "" leaves an empty file.
        return [=](const std::filesystem::path& f) { std::ofstream(f / name, std::ios::binary) << bytes; };
    };
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> spoil;
    } cases[] = {
        {"a broken items.bin", write("items.bin", "QMIT broken")},
        {"an empty items.bin", write("items.bin", "")},
        {"names without items", [](const std::filesystem::path& f) { std::filesystem::remove(f / "items.bin"); }},
        {"names that are not JSON", write("item-names.json", "{")},
        {"no item tables at all",
         [](const std::filesystem::path& f) {
             std::filesystem::remove(f / "items.bin");
             std::filesystem::remove(f / "item-names.json");
             std::filesystem::remove(f / "townsfolk.json");
         }},
    };
    for (const auto& c : cases) {
        // All cases share the same checks, so the trace is what tells which one failed.
        SCOPED_TRACE(c.name);
        const testing::TempFolder folder;
        spoiled_sample(folder.path(), c.spoil);
        Walk walk = walk_testing::make_walk(folder.path());
        expect_loading_failed(walk);

        const auto before = walk.loading_clock;
        walk.entry.offline = offline_at_spawn();
        start(walk);
        EXPECT_FALSE(walk.session_thread.joinable());
        EXPECT_FALSE(walk.events_rx.has_value());
        // Equality is accepted because start() can finish before the clock has moved on.
        EXPECT_GE(walk.loading_clock, before);
    }
}

// Without a manifest either, the reason is the folder's own.
TEST(WalkTest, AFolderWithNothingInItKeepsTheWalkFromStarting) {
    const testing::TempFolder folder;
    Walk walk = walk_testing::make_walk(folder.path() / "absent");
    expect_loading_failed(walk);
    walk.entry.offline = offline_at_spawn();
    start(walk);
    EXPECT_FALSE(walk.session_thread.joinable());
    EXPECT_FALSE(walk.events_rx.has_value());
}

TEST(WalkTest, AGamepadLayerThatDoesNotOpenLeavesOneLineAndNoGamepads) {
    // Static storage lets the lambda below write to it with an empty capture list.
    static std::optional<gamepads::GamepadSettings> asked;
    const GamepadOpen refuse = [](gamepads::GamepadSettings settings) -> std::expected<gamepads::Gamepads, std::string> {
        asked = settings;
        return std::unexpected(std::string("no joystick driver"));
    };
    const testing::TempFolder folder;
    session_testing::write_sample_pack(folder.path());
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    const Walk walk = Walk::create(walk_testing::entry_on(folder.path()), err, refuse);
    // The stream stands at its end after the write, and C requires a repositioning between writing
    // and reading on the same stream.
    std::rewind(err);
    std::string written(256, '\0');
    // The buffer is cut to the count really read, so the comparison covers the whole output: the
    // expected line has 40 characters, and a second line within the 256 would make it fail.
    written.resize(std::fread(written.data(), 1, written.size(), err));
    std::fclose(err);
    EXPECT_EQ(written, "Gamepad unavailable: no joystick driver\n");
    EXPECT_FALSE(walk.gamepads.has_value());
    // The walk goes on with everything else, and asked with its own thresholds.
    EXPECT_TRUE(walk.play.has_value());
    ASSERT_TRUE(asked.has_value());
    EXPECT_FLOAT_EQ(asked->press_threshold, 0.75f);
    EXPECT_FLOAT_EQ(asked->release_threshold, 0.65f);
}

TEST(WalkTest, ASetEntryFlagReachesThePlayStateNegated) {
    const testing::TempFolder folder;
    session_testing::write_sample_pack(folder.path());
    WalkEntry entry = walk_testing::entry_on(folder.path());
    // The flag has to be set before create(), which builds the play state from the entry.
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
    // The three numbers sit at the edges of the split: 2^31 - 1 is the last one kept for the
    // account, while 2^31 and 2^32 - 1, both with the top bit set, are dropped.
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
        // The test shares ownership of the flag, so it can still be read after every walk that
        // held it is gone.
        flag = walk.stop_flag;
        Walk moved = std::move(walk);
        {
            [[maybe_unused]] Walk gone = std::move(moved);
        }
        EXPECT_TRUE(flag->load());
        // The flag is lowered again so that the two moved-from walks, destroyed at the end of this
        // block, would show up in the last check if either of them still raised it.
        flag->store(false);
    }
    EXPECT_FALSE(flag->load());
}

}  // namespace
}  // namespace qm::walk
