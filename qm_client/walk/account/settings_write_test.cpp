// test-labels: walk verification
#include "qm_client/walk/account/settings_write.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qm_client/front/testing/harness.hpp"
#include "qm_client/settings/settings_file.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

using settings_sync::Operation;
namespace cmd = world_client::command;

std::vector<std::uint8_t> interface_bytes(float sensitivity) {
    settings::Settings settings;
    settings.camera_sensitivity = sensitivity;
    const std::string text = settings.serialize();
    return {text.begin(), text.end()};
}

class SettingsWriteTest : public ::testing::Test {
  protected:
    void SetUp() override { walk_.account_number = 77; }

    // The section writes queued on the link since the last call, in order.
    std::vector<Operation::WriteSection> take_writes() {
        std::vector<Operation::WriteSection> out;
        auto link = walk_.host_link->lock();
        for (auto& command : link->commands) {
            const Operation& op = std::get<cmd::SettingsSync>(command).request.operation;
            out.push_back(std::get<Operation::WriteSection>(op.value));
        }
        link->commands.clear();
        return out;
    }

    testing::TempFolder folder_;
    testing::TempFolder user_{testing::LocalAppData::here};
    Walk walk_ = walk_testing::make_walk(folder_.path());
};

TEST_F(SettingsWriteTest, AnAcceptedWriteIsSavedAppliedAndSentOverTheHeldVersion) {
    apply_settings_section(walk_, "interface", interface_bytes(2.0f));
    auto writes = take_writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].section, "interface");
    EXPECT_EQ(writes[0].version, 0);  // the copy does not hold the section yet
    EXPECT_EQ(writes[0].value, interface_bytes(2.0f));
    EXPECT_FLOAT_EQ(walk_.input.camera_sensitivity, 2.0f);  // the action bar's refresh took it
    const auto saved = settings::AccountCopy::deserialize(*settings::file_path(77));
    EXPECT_EQ(saved.pending, walk_.account_copy.pending);
    ASSERT_EQ(saved.pending.size(), 1u);

    // A later write goes over whatever version the copy holds by then.
    walk_.account_copy.sections["interface"] = settings_sync::Copy{4, interface_bytes(2.0f)};
    apply_settings_section(walk_, "interface", interface_bytes(1.5f));
    writes = take_writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].version, 4);
    EXPECT_EQ(walk_.account_copy.pending.size(), 1u);  // it replaced the waiting one
}

TEST_F(SettingsWriteTest, ARefusedWriteChangesNothingAndSendsNothing) {
    apply_settings_section(walk_, "interface", std::vector<std::uint8_t>(65537, ' '));
    apply_settings_section(walk_, "no_such_section", interface_bytes(2.0f));
    EXPECT_TRUE(take_writes().empty());
    EXPECT_TRUE(walk_.account_copy.pending.empty());
    EXPECT_TRUE(walk_.in_flight_syncs.empty());
    EXPECT_FALSE(std::filesystem::exists(*settings::file_path(77)));
}

TEST_F(SettingsWriteTest, WithoutAnAccountTheWriteIsSentAndSavedInTheOfflineCopyAlone) {
    walk_.account_number.reset();
    apply_settings_section(walk_, "interface", interface_bytes(2.0f));
    const auto writes = take_writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].section, "interface");
    EXPECT_EQ(writes[0].version, 0);
    EXPECT_EQ(writes[0].value, interface_bytes(2.0f));

    // The user's settings folder holds the offline copy and nothing else: no account's file,
    // no characters' file beside it.
    const std::filesystem::path folder = user_.path() / "Quillmoor" / "settings";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"offline.json"});
    EXPECT_EQ(settings::offline_file_path(), folder / "offline.json");
    // It holds the write as waiting for the account, as the walk's copy does.
    const auto saved = settings::AccountCopy::deserialize(folder / "offline.json");
    const std::vector<Operation> waiting{Operation{Operation::WriteSection{"interface", 0, interface_bytes(2.0f)}}};
    EXPECT_EQ(saved.pending, waiting);
    EXPECT_EQ(walk_.account_copy.pending, waiting);
}

TEST_F(SettingsWriteTest, SettingsSavedOverTheWorldOutliveTheWalksSavesWithTheLoginServerDown) {
    front::testing::Harness h;
    // The front's own settings file stays in the test's folder.
    front::Front f = h.make(front::FrontOptions{front::testing::test_config(), std::nullopt,
                                                user_.path() / "front-settings.json", 1});
    f.signed_in = true;
    f.session = front::Front::Session{"session-S", h.unix_now + 3600};
    f.account_number = 77;
    f.walk_takes_interface = true;  // the shell says so while a walk runs
    f.show(front::FrontScreen::Settings);
    f.over_the_world = true;
    f.activate(front::FrontAction::plain(front::ActionKind::TextLarger));
    const float chosen = f.settings.text_scale;
    EXPECT_TRUE(h.settings_starts.empty()) << "no settings worker, so nothing waits on the login server";
    EXPECT_FALSE(std::filesystem::exists(*settings::file_path(77))) << "the walk's copy is the one that changes";
    ASSERT_TRUE(f.interface_for_walk);

    // The walk's next frame takes it; its later saves, for its own changes, keep it.
    apply_settings_section(walk_, "interface", *std::exchange(f.interface_for_walk, std::nullopt));
    apply_settings_section(walk_, "action_bar", {'[', ']'});
    const auto saved = settings::interface_from_sections(settings::AccountCopy::deserialize(*settings::file_path(77)));
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->text_scale, chosen);
    EXPECT_FLOAT_EQ(walk_.interface.text_scale, chosen);
    const auto writes = take_writes();
    ASSERT_EQ(writes.size(), 2u) << "both go to the world";
    EXPECT_EQ(writes[0].section, "interface");
}

// A front file another build wrote may hold a volume above the account's 100: a change on the
// settings page over the world still reaches the walk's copy, with that volume brought into
// range there and kept as it was in the front file.
TEST_F(SettingsWriteTest, AFrontVolumeOutOfTheAccountsRangeDoesNotStopLaterChangesOverTheWorld) {
    front::testing::Harness h;
    const auto front_file = user_.path() / "front-settings.json";
    front::Front f = h.make(front::FrontOptions{front::testing::test_config(), std::nullopt, front_file, 1});
    f.settings.volumes.master = 150;  // as that file reads
    f.signed_in = true;
    f.session = front::Front::Session{"session-S", h.unix_now + 3600};
    f.account_number = 77;
    f.walk_takes_interface = true;
    f.show(front::FrontScreen::Settings);
    f.over_the_world = true;
    f.activate(front::FrontAction::plain(front::ActionKind::TextLarger));
    const float chosen = f.settings.text_scale;
    ASSERT_TRUE(f.interface_for_walk);
    apply_settings_section(walk_, "interface", *std::exchange(f.interface_for_walk, std::nullopt));
    EXPECT_EQ(take_writes().size(), 1u);
    EXPECT_FLOAT_EQ(walk_.interface.text_scale, chosen);
    const auto saved = settings::interface_from_sections(settings::AccountCopy::deserialize(*settings::file_path(77)));
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->text_scale, chosen);
    EXPECT_EQ(saved->volumes.master, 100);
    EXPECT_EQ(settings::read_settings_file(front_file).volumes.master, 150);
}

}  // namespace
}  // namespace qm::walk
