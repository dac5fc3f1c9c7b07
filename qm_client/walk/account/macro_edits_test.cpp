// test-labels: macro_editor walk
#include "qm_client/walk/account/macro_edits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/account/controls_edits.hpp"
#include "qm_client/walk/account/sync.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/menu/macros.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using settings_sync::Operation;
using settings_sync::Reply;
namespace cmd = world_client::command;
namespace me = macro_editor;

me::MacroEditorCommand command(me::Kind kind, std::uint64_t value = 0) { return me::MacroEditorCommand::of(kind, value); }

class MacroEdits : public ::testing::Test {
  protected:
    void SetUp() override {
        walk_.loading_failure.reset();
        walk_.play.emplace(play::Play::create({}, {}));
    }
    std::vector<cmd::SettingsSync> take_requests() {
        std::vector<cmd::SettingsSync> out;
        auto link = walk_.host_link->lock();
        for (auto& c : link->commands) {
            if (auto* s = std::get_if<cmd::SettingsSync>(&c)) out.push_back(std::move(*s));
        }
        link->commands.clear();
        return out;
    }
    // A new macro named "Hop" that uses, saved.
    void save_new() {
        me::MacroEditor& e = *walk_.macro_editor;
        me::execute(e, command(me::Kind::NewMacro));
        e.edited->name = "Hop";
        e.edited->rules = {me::MacroRule{{}, {me::MacroStep{MacroAction::Use{}, 0}}, {}, false, {}}};
        me::mark_changed(e);
        me::save(e);
    }

    testing::TempFolder folder_;
    testing::TempFolder user_{testing::LocalAppData::here};
    Walk walk_ = walk_testing::make_walk(folder_.path());
    std::FILE* err_ = std::tmpfile();
};

TEST_F(MacroEdits, OpeningListsTheDecodableMacrosAndClosesTheControls) {
    walk_.account_copy.macros[3] = walk_testing::macro_copy("Three", 5);
    walk_.account_copy.macros[2] = settings_sync::Copy{1, {9, 9, 9}};
    walk_.account_copy.macros[1] = walk_testing::macro_copy("One", 2);
    walk_.account_copy.pending.push_back(Operation{Operation::WriteMacro{false, 3, 5, walk_testing::macro_copy("Three").value}});
    walk_.action_bar_slots = {{4, 3}, {2, 1}};
    walk_.input.bindings = {};  // only key 2 is bound
    walk_.input.bindings.push_back(settings::Binding{settings::Control::keyboard_shift, settings::BindingContext::any, 0,
                                                     settings::target::Modifier{2}});
    walk_.controls = controls::open_page({controls::DeviceKind::keyboard_mouse}, controls::DeviceKind::keyboard_mouse, {}, {}, {});
    menu::open_macro_editor(walk_);
    ASSERT_TRUE(walk_.macro_editor);
    EXPECT_FALSE(walk_.controls);
    const me::MacroEditor& e = *walk_.macro_editor;
    ASSERT_EQ(e.list.size(), 2u);
    EXPECT_EQ(e.list[0].id, 1u);
    EXPECT_FALSE(e.list[0].device_only);
    EXPECT_EQ(e.list[1].id, 3u);
    EXPECT_TRUE(e.list[1].device_only);
    EXPECT_EQ(e.list[1].version, 5);
    EXPECT_FALSE(e.character_name);
    EXPECT_EQ(e.held_key_labels[0], "");
    EXPECT_EQ(e.held_key_labels[1], controls::control_caption(settings::Control::keyboard_shift));
    EXPECT_EQ(e.held_key_labels[2], "");
    EXPECT_EQ(e.bar_slots, (std::vector<settings::BarSlot>{{2, 1}, {4, 3}}));
    EXPECT_TRUE(walk_.macro_editor_kept);

    // The controls page closes the editor in turn.
    open_controls(walk_);
    EXPECT_TRUE(walk_.controls);
    EXPECT_FALSE(walk_.macro_editor);
}

TEST_F(MacroEdits, OfflineSaveIsKeptOnTheDeviceAtOnce) {
    menu::open_macro_editor(walk_);
    save_new();
    run_macro_editor(walk_);
    EXPECT_TRUE(take_requests().empty()) << "no account: nothing is sent";
    run_macro_editor(walk_);
    const me::EditedMacro& e = *walk_.macro_editor->edited;
    EXPECT_EQ(e.save_state, me::MacroSaveState::DeviceOnly);
    EXPECT_EQ(e.notice, strings::text("macro_device_line"));
}

TEST_F(MacroEdits, OnlineSaveSendsOneWriteAndTheAnswerNumbersTheMacro) {
    walk_.account_number = 77;
    menu::open_macro_editor(walk_);
    save_new();
    run_macro_editor(walk_);
    auto sent = take_requests();
    ASSERT_EQ(sent.size(), 1u);
    const auto& write = std::get<Operation::WriteMacro>(sent[0].request.operation.value);
    EXPECT_FALSE(write.id);
    EXPECT_EQ(macros::decode_record(write.record)->name, "Hop");
    EXPECT_EQ(walk_.account_copy.pending.size(), 1u);

    Reply reply;
    reply.id = 7;
    reply.current = settings_sync::Copy{1, write.record};
    std::move(sent[0].reply).send(reply);
    sync_account(walk_, walk_.last_resync, err_);
    run_macro_editor(walk_);
    const me::MacroEditor& e = *walk_.macro_editor;
    EXPECT_EQ(e.edited->save_state, me::MacroSaveState::Saved);
    EXPECT_EQ(e.edited->notice, "Hop is saved.");
    EXPECT_EQ(e.edited->id, 7u);
    ASSERT_EQ(e.list.size(), 1u);
    EXPECT_EQ(e.list[0].id, 7u);
}

TEST_F(MacroEdits, AWriteTheCopyRefusesComesBackAsItsReason) {
    walk_.account_number = 77;
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    save_new();
    std::get<me::request::Save>(e.requests.back()).id = 0;  // the copy refuses id 0
    run_macro_editor(walk_);
    EXPECT_TRUE(take_requests().empty());
    run_macro_editor(walk_);
    EXPECT_EQ(e.edited->notice, strings::text("macro_refused_game"));
    EXPECT_TRUE(e.edited->notice_retry);
}

TEST_F(MacroEdits, BarWritesAndCloseLeaveThroughTheFrame) {
    walk_.account_copy.macros[1] = walk_testing::macro_copy("One", 2);
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    me::execute(e, command(me::Kind::OpenMacro, 1));
    me::execute(e, command(me::Kind::PutOnBar));
    me::execute(e, command(me::Kind::PutInSlot));
    run_macro_editor(walk_);
    const auto bar = walk_.account_copy.sections.find("action_bar");
    ASSERT_EQ(walk_.account_copy.pending.size(), 1u);
    const auto& section = std::get<Operation::WriteSection>(walk_.account_copy.pending[0].value);
    EXPECT_EQ(section.section, "action_bar");
    EXPECT_EQ(std::string(section.value.begin(), section.value.end()), R"([{"slot":1,"macro_id":1}])");
    (void)bar;
    me::stop_editing(e);
    me::go_back(e);
    run_macro_editor(walk_);
    EXPECT_FALSE(walk_.macro_editor);
    EXPECT_FALSE(walk_.macro_editor_kept);
}

TEST_F(MacroEdits, TheMenuSetsTheEditorAsideForItsCharacter) {
    walk_.chosen_character = 5;
    menu::open_macro_editor(walk_);
    me::execute(*walk_.macro_editor, command(me::Kind::NewMacro));
    hud_input::set_aside_sheets(walk_);
    EXPECT_FALSE(walk_.macro_editor);
    run_macro_editor(walk_);
    EXPECT_TRUE(walk_.macro_editor_kept) << "answers are kept while it is aside";
    menu::open_macro_editor(walk_);
    ASSERT_TRUE(walk_.macro_editor);
    EXPECT_TRUE(walk_.macro_editor->edited) << "the same character takes it back as it was";

    hud_input::set_aside_sheets(walk_);
    walk_.chosen_character = 6;
    menu::open_macro_editor(walk_);
    ASSERT_TRUE(walk_.macro_editor);
    EXPECT_FALSE(walk_.macro_editor->edited) << "another character starts afresh";
}

}  // namespace
}  // namespace qm::walk
