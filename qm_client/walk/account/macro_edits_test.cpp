// test-labels: macro_editor walk verification
#include "qm_client/walk/account/macro_edits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/account/controls_edits.hpp"
#include "qm_client/walk/account/sync.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/menu/macros.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using settings_sync::Operation;
using settings_sync::Reply;
using settings_sync::SyncError;
namespace cmd = world_client::command;
namespace me = macro_editor;

me::MacroEditorCommand command(me::Kind kind, std::uint64_t value = 0) { return me::MacroEditorCommand::of(kind, value); }

// Drives the walk with no network: a test takes the queued requests, plays the account by sending
// replies, and calls the steps itself. sync_account takes the replies in, and run_macro_editor
// then hands the results to the editor, so an answer needs both calls, in that order, before the
// editor shows it.
class MacroEdits : public ::testing::Test {
  protected:
    void SetUp() override {
        walk_.loading_failure.reset();
        walk_.play.emplace(play::Play::create({}, {}));
    }
    // Takes the settings requests with their reply ends. Letting the returned vector go without
    // sending leaves those requests unanswered for good, which is how the tests lose an answer.
    std::vector<cmd::SettingsSync> take_requests() {
        std::vector<cmd::SettingsSync> out;
        auto link = walk_.host_link->lock();
        for (auto& c : link->commands) {
            if (auto* s = std::get_if<cmd::SettingsSync>(&c)) out.push_back(std::move(*s));
        }
        // Drops the other kinds of command as well, so a later call sees only what was queued
        // after this one.
        link->commands.clear();
        return out;
    }
    // A new macro named "Hop" that uses, saved.
    void save_new() {
        // The editor must already be open. The save stays in e.requests until the next
        // run_macro_editor, so a test can still change it there.
        me::MacroEditor& e = *walk_.macro_editor;
        me::execute(e, command(me::Kind::NewMacro));
        e.edited->name = "Hop";
        e.edited->rules = {me::MacroRule{{}, {me::MacroStep{MacroAction::Use{}, 0}}, {}, false, {}}};
        me::mark_changed(e);
        me::save(e);
    }

    // The new macro being saved is sent and the world drops it unanswered: kept on this device.
    void kept_here() {
        // The first run sends the write, dropping the requests loses its answer, the sync notices
        // the loss, and the second run shows the macro as kept here. Skipping the second run would
        // leave the editor waiting.
        run_macro_editor(walk_);
        take_requests().clear();
        sync_account(walk_, walk_.last_resync, err_);
        run_macro_editor(walk_);
    }
    // The next pass offers the oldest waiting write again; the account numbers it `id` (the
    // pass's reads go unanswered).
    void numbered_by_account(std::uint32_t id, std::string_view name) {
        // Five seconds after the last pass, another one is due.
        sync_account(walk_, walk_.last_resync + 5s, err_);
        for (cmd::SettingsSync& r : take_requests()) {
            const auto* write = std::get_if<Operation::WriteMacro>(&r.request.operation.value);
            if (write == nullptr) continue;
            // Checked on each write of the pass, so offering some other macro's write along with
            // the expected one would fail here.
            EXPECT_EQ(macros::decode_record(write->record)->name, name);
            Reply reply;
            reply.id = id;
            reply.current = settings_sync::Copy{1, write->record};
            std::move(r.reply).send(reply);
        }
        // At the time of the last pass no new one comes due, so this call just takes in the answer
        // sent above.
        sync_account(walk_, walk_.last_resync, err_);
    }

    // Declared before walk_, which is built from its path: members are made in this order and
    // destroyed in reverse.
    testing::TempFolder folder_;
    testing::TempFolder user_{testing::LocalAppData::here};
    Walk walk_ = walk_testing::make_walk(folder_.path());
    std::FILE* err_ = std::tmpfile();
};

// Sets up one readable macro, one unreadable, and one with a write still waiting, then checks what
// the freshly opened editor shows of each.
TEST_F(MacroEdits, OpeningListsTheDecodableMacrosAndClosesTheControls) {
    walk_.account_copy.macros[3] = walk_testing::macro_copy("Three", 5);
    // These three bytes do not decode as a macro, so number 2 must be missing from the list.
    walk_.account_copy.macros[2] = settings_sync::Copy{1, {9, 9, 9}};
    walk_.account_copy.macros[1] = walk_testing::macro_copy("One", 2);
    // A write waiting over macro 3 is what makes its entry device_only, while macro 1 has none and
    // is not.
    walk_.account_copy.pending.push_back(Operation{Operation::WriteMacro{false, 3, 5, walk_testing::macro_copy("Three").value}});
    // Given out of order on purpose: the editor has to hold slot 2 before slot 4.
    walk_.action_bar_slots = {{4, 3}, {2, 1}};
    walk_.input.bindings = {};  // only key 2 is bound
    // Modifier numbers start at 1 and labels at 0, so Shift on modifier 2 shows up in
    // held_key_labels[1].
    walk_.input.bindings.push_back(settings::Binding{settings::Control::keyboard_shift, settings::BindingContext::any, 0,
                                                     settings::target::Modifier{2}});
    // The controls page is opened first, so that there is something for the editor to close.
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

// A caption names a key to hold, so a controller row for the same modifier must neither supply it
// nor hide the key row behind it.
TEST_F(MacroEdits, HeldKeyCaptionsComeFromKeyRowsOnly) {
    using settings::Binding;
    using settings::BindingContext;
    using settings::Control;
    const auto modifier = [](Control control, std::uint8_t n) {
        return Binding{control, BindingContext::any, 0, settings::target::Modifier{n}};
    };
    // The built-in keys with the controller's trigger layout, as the controls page switches to it.
    settings::BindingList trigger = walk_.input.bindings;
    // Only the controller rows are taken out before the preset's are added, so the keyboard rows
    // for Shift and Ctrl stay in the list.
    std::erase_if(trigger, [](const Binding& row) { return controls::is_gamepad_control(row.control); });
    for (const Binding& row : controls::controller_preset()) trigger.push_back(row);
    struct Case {
        const char* name;
        settings::BindingList bindings;
        std::array<std::string, 3> labels;
    };
    const std::string shift = controls::control_caption(Control::keyboard_shift);
    const std::string ctrl = controls::control_caption(Control::keyboard_control);
    // In the first case modifier 1 has a pad row ahead of its key row and still reads Shift, while
    // modifier 2 has a pad row alone and stays empty.
    const std::vector<Case> cases = {
        {"a pad row before a key row",
         {modifier(Control::gamepad_descend, 1), modifier(Control::keyboard_shift, 1), modifier(Control::gamepad_ascend, 2)},
         {shift, "", ""}},
        {"the trigger layout", trigger, {shift, ctrl, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk_.input.bindings = c.bindings;
        // Dropped so that the next opening builds its captions from this case's bindings and not
        // the last one's.
        walk_.macro_editor.reset();
        menu::open_macro_editor(walk_);
        ASSERT_TRUE(walk_.macro_editor);
        EXPECT_EQ(walk_.macro_editor->held_key_labels, c.labels);
    }
}

// Two runs are needed: the first makes the write and queues its result, the second hands that
// result to the editor. No request or sync step lies between them.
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

// The editor's list as (id, name, kept on this device).
std::vector<std::tuple<std::uint32_t, std::string, bool>> listed(const std::vector<me::MacroListEntry>& list) {
    std::vector<std::tuple<std::uint32_t, std::string, bool>> out;
    for (const me::MacroListEntry& entry : list) out.emplace_back(entry.id, entry.record.name, entry.device_only);
    return out;
}

// Further ones count down from here, so the second macro kept here gets 0x7FFF'FFFE. This leaves
// the low numbers to the account.
constexpr std::uint32_t kFirstKept = 0x7FFF'FFFFu;  // the number the list gives the first new macro kept here

// Leaves an edit, a delete and a new macro unanswered at the same time, and checks that the list
// shows all three as if they had gone through.
TEST_F(MacroEdits, TheListShowsSavesEditsAndDeletesTheAccountHasNotAnswered) {
    walk_.account_number = 77;
    walk_.account_copy.macros[1] = walk_testing::macro_copy("One", 2);
    walk_.account_copy.macros[2] = walk_testing::macro_copy("Two", 3);
    walk_.account_copy.macros[3] = walk_testing::macro_copy("Three", 4);
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    me::execute(e, command(me::Kind::OpenMacro, 1));
    e.edited->name = "Uno";
    me::mark_changed(e);
    me::save(e);
    // Carries the edit of macro 1 out before the test moves on to macro 2.
    run_macro_editor(walk_);
    me::stop_editing(e);
    me::execute(e, command(me::Kind::OpenMacro, 2));
    me::execute(e, command(me::Kind::Delete));
    // Delete alone only raises a dialog; its first choice is what queues the request.
    me::execute(e, command(me::Kind::DialogFirst));
    save_new();
    run_macro_editor(walk_);
    // One request each for the edit of 1, the delete of 2 and the new macro.
    EXPECT_EQ(take_requests().size(), 3u) << "all three went out, none answered";
    run_macro_editor(walk_);
    using Row = std::tuple<std::uint32_t, std::string, bool>;
    // Macro 2 is gone although its delete is unanswered, and 3 alone counts as held by the
    // account, since no write waits over it.
    EXPECT_EQ(listed(e.list), (std::vector<Row>{{1, "Uno", true}, {3, "Three", false}, {kFirstKept, "Hop", true}}));

    // Reopened, the edited macro is the one saved, on the version it was saved over.
    me::stop_editing(e);
    me::execute(e, command(me::Kind::OpenMacro, 1));
    ASSERT_TRUE(e.edited);
    EXPECT_EQ(e.edited->name, "Uno");
    // Still the account's version 2: an unanswered save does not raise it, and the next save has
    // to name the version it replaces.
    EXPECT_EQ(e.edited->version, 2);
    EXPECT_EQ(e.edited->save_state, me::MacroSaveState::DeviceOnly);
    me::stop_editing(e);
    me::execute(e, command(me::Kind::OpenMacro, kFirstKept));
    ASSERT_TRUE(e.edited) << "the new macro opens from its write";
    EXPECT_EQ(e.edited->name, "Hop");
}

// Without an account the device's file is the only store, so each claim is checked twice: on the
// walk that made the change, and on a second walk that can know it only from the file.
TEST_F(MacroEdits, AMacroKeptOfflineStaysOneMacroAndOutlivesTheWalk) {
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    save_new();
    run_macro_editor(walk_);
    run_macro_editor(walk_);
    ASSERT_EQ(e.edited->save_state, me::MacroSaveState::DeviceOnly);
    EXPECT_EQ(e.edited->id, kFirstKept) << "the editor keeps the number the list shows it by";
    // Saved again, twice: the one write changes.
    for (const char* name : {"Hop on", "Hop off"}) {
        // The macro keeps its number between saves, which is how a later save finds the waiting
        // write and replaces it.
        e.edited->name = name;
        me::mark_changed(e);
        me::save(e);
        run_macro_editor(walk_);
        run_macro_editor(walk_);
        EXPECT_EQ(e.edited->save_state, me::MacroSaveState::DeviceOnly);
    }
    // Three saves have been made by now, the first one included, and still one write waits.
    EXPECT_EQ(walk_.account_copy.pending.size(), 1u);
    using Row = std::tuple<std::uint32_t, std::string, bool>;
    EXPECT_EQ(listed(e.list), (std::vector<Row>{{kFirstKept, "Hop off", true}}));
    EXPECT_TRUE(take_requests().empty()) << "nothing offline is ever sent";

    // The next walk on this device lists it from the offline file.
    Walk next = walk_testing::make_walk(folder_.path());
    // With no account named, the book is filled from the offline file; this walk shares no memory
    // with the first.
    replace_macro_book(next, std::nullopt, {}, err_);
    EXPECT_EQ(listed(menu::macro_list(next)), (std::vector<Row>{{kFirstKept, "Hop off", true}}));

    // Deleted, its write goes: nothing is left to send or list.
    me::execute(e, command(me::Kind::Delete));
    // Confirms the delete dialog, as the delete is not queued before that.
    me::execute(e, command(me::Kind::DialogFirst));
    run_macro_editor(walk_);
    EXPECT_TRUE(walk_.account_copy.pending.empty());
    EXPECT_TRUE(e.list.empty());
    // Another fresh walk, to show that the delete reached the file and not just the first walk's
    // memory.
    Walk after = walk_testing::make_walk(folder_.path());
    replace_macro_book(after, std::nullopt, {}, err_);
    EXPECT_TRUE(menu::macro_list(after).empty());
}

// A save that did not reach the file would be lost with the walk, so the editor must call it not
// saved instead of kept on the device.
TEST_F(MacroEdits, AnOfflineSaveThatCannotReachTheDiskIsRefused) {
    // Creating a folder below the file's own path turns that path into a folder, so the file
    // cannot be written there.
    ASSERT_TRUE(files::create_folders(*settings::offline_file_path() / "in_the_way"));
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    save_new();
    run_macro_editor(walk_);
    run_macro_editor(walk_);
    EXPECT_EQ(e.edited->notice, strings::text("macro_refused_game"));
    EXPECT_EQ(e.edited->save_state, me::MacroSaveState::NotSaved);
    EXPECT_TRUE(walk_.account_copy.pending.empty()) << "not kept in memory either";
    EXPECT_TRUE(e.list.empty());
}

// A second write sent before the first has its number would go out as another new macro, so the
// later save has to wait and then go out under the number from the answer.
TEST_F(MacroEdits, ASaveOfANewMacroInFlightWaitsForItsNumber) {
    walk_.account_number = 77;
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    save_new();
    run_macro_editor(walk_);
    take_requests().clear();  // the world drops the request unanswered
    sync_account(walk_, walk_.created_at, err_);
    run_macro_editor(walk_);
    ASSERT_EQ(e.edited->save_state, me::MacroSaveState::DeviceOnly);
    ASSERT_EQ(e.edited->id, kFirstKept);

    // The next pass offers the write again; while it travels the macro is saved once more.
    sync_account(walk_, walk_.last_resync + 5s, err_);
    auto sent = take_requests();
    // The pass also sends reads, so the write has to be looked for among its requests.
    const auto resent = std::ranges::find_if(sent, [](const cmd::SettingsSync& r) {
        return std::holds_alternative<Operation::WriteMacro>(r.request.operation.value);
    });
    ASSERT_NE(resent, sent.end());
    e.edited->name = "Hop again";
    me::mark_changed(e);
    me::save(e);
    run_macro_editor(walk_);
    // The run has taken the save from the editor, but nothing leaves: the same macro's first write
    // is still on its way.
    EXPECT_TRUE(take_requests().empty()) << "it waits for the number";

    Reply numbered;
    numbered.id = 7;
    numbered.current = settings_sync::Copy{1, std::get<Operation::WriteMacro>(resent->request.operation.value).record};
    std::move(resent->reply).send(numbered);
    for (auto& r : sent) std::move(r.reply).send(Reply{});
    // One call does both: it takes in the number 7 and sends the save that was waiting for it.
    sync_account(walk_, walk_.last_resync, err_);
    const auto again = take_requests();
    ASSERT_EQ(again.size(), 1u);
    const auto& write = std::get<Operation::WriteMacro>(again[0].request.operation.value);
    // Neither value was known when the save was asked for; both come from the answer to the
    // earlier write.
    EXPECT_EQ(write.id, 7u);
    EXPECT_EQ(write.version, 1);
    EXPECT_EQ(macros::decode_record(write.record)->name, "Hop again");
    run_macro_editor(walk_);
    using Row = std::tuple<std::uint32_t, std::string, bool>;
    // Still marked as kept here, since the second write has no answer yet, but now listed under
    // the account's number.
    EXPECT_EQ(listed(e.list), (std::vector<Row>{{7, "Hop again", true}})) << "one macro, never two";
}

// The device's number means nothing outside this device, so a bar slot must not store it. The test
// tries the bar before and after the account gives a real number.
TEST_F(MacroEdits, AMacroKeptHereGoesOnTheBarOnceTheAccountNumbersIt) {
    walk_.account_number = 77;
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    save_new();
    kept_here();
    ASSERT_EQ(e.edited->save_state, me::MacroSaveState::DeviceOnly);
    ASSERT_EQ(e.edited->id, kFirstKept);

    // The device's number is no slot's to hold: the bar refuses it and says why.
    me::execute(e, command(me::Kind::PutOnBar));
    // The editor stays on the macro's own screen and does not go on to choosing a slot.
    EXPECT_TRUE(std::holds_alternative<me::screen::Macro>(e.screen));
    const me::PaneContent content = me::main_content(e);
    bool put_dashed = false;
    int says_why = 0;  // the answer's notice says it, and nothing says it again
    for (const me::PaneRow& row : content.rows) {
        if (const auto* b = std::get_if<pane::row::Button<me::MacroEditorCommand>>(&row); b && b->item) {
            // A dashed button is how the pane shows that the command is refused for now.
            put_dashed |= b->item->kind == me::Kind::PutOnBar && b->dashed;
        }
        // Adds 1 for each match, so the total shows whether the reason is given once, twice or not
        // at all.
        if (const auto* n = std::get_if<pane::row::Note>(&row)) says_why += n->text == strings::text("macro_device_line");
        if (const auto* c = std::get_if<pane::row::Card<me::MacroEditorCommand>>(&row)) {
            says_why += c->text == strings::text("macro_device_line");
        }
    }
    EXPECT_TRUE(put_dashed);
    EXPECT_EQ(says_why, 1);
    run_macro_editor(walk_);
    EXPECT_TRUE(walk_.action_bar_slots.empty());

    // Numbered by the account, the open macro follows, and its slot names the account's number.
    numbered_by_account(7, "Hop");
    // The sync has put the number in the account's copy; this run is what passes it on to the open
    // macro.
    run_macro_editor(walk_);
    EXPECT_EQ(e.edited->id, 7u);
    me::execute(e, command(me::Kind::PutOnBar));
    // Cells count from 0 and slots from 1, so cell 1 is slot 2 in the result below.
    me::apply_command(e, pane::action::Cell<me::MacroEditorCommand>{command(me::Kind::Key), 1});
    me::execute(e, command(me::Kind::PutInSlot));
    run_macro_editor(walk_);
    EXPECT_EQ(walk_.action_bar_slots, (std::vector<settings::BarSlot>{{2, 7}}));
    EXPECT_TRUE(walk_.macro_book.records.contains(7)) << "the slot fires it";
}

// Two macros wait here under device numbers when the account numbers one of them. The other must
// keep its own number and its own write, or a save could land on the wrong macro.
TEST_F(MacroEdits, ANumberTheDeviceGaveNamesOneMacroWhileEarlierOnesAreNumbered) {
    walk_.account_number = 77;
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    save_new();
    kept_here();
    me::stop_editing(e);
    // Written out because save_new would make a second macro named Hop.
    me::execute(e, command(me::Kind::NewMacro));
    e.edited->name = "Skip";
    e.edited->rules = {me::MacroRule{{}, {me::MacroStep{MacroAction::Attack{}, 0}}, {}, false, {}}};
    me::mark_changed(e);
    me::save(e);
    kept_here();
    using Row = std::tuple<std::uint32_t, std::string, bool>;
    // The list runs by number, and device numbers count down, so the newer Skip comes first.
    ASSERT_EQ(listed(e.list), (std::vector<Row>{{kFirstKept - 1, "Skip", true}, {kFirstKept, "Hop", true}}));

    // Hop is open by its old number when the account numbers it, and a change is saved at once.
    me::stop_editing(e);
    me::execute(e, command(me::Kind::OpenMacro, kFirstKept));
    // No editor step runs between this and the save below, so the save is asked for under the old
    // number and has to be led to 7.
    numbered_by_account(7, "Hop");
    e.edited->name = "Hop on";
    me::mark_changed(e);
    me::save(e);
    run_macro_editor(walk_);
    const auto sent = take_requests();
    ASSERT_EQ(sent.size(), 1u);
    const auto& write = std::get<Operation::WriteMacro>(sent[0].request.operation.value);
    EXPECT_EQ(write.id, 7u) << "the change goes to the macro the account numbered";
    EXPECT_EQ(macros::decode_record(write.record)->name, "Hop on");
    // Hop now sorts first as 7, while Skip has not moved up to the number that Hop gave back.
    EXPECT_EQ(listed(e.list), (std::vector<Row>{{7, "Hop on", true}, {kFirstKept - 1, "Skip", true}}))
        << "Skip keeps its write and its number";

    // Skip, opened by its number, saves over its own write only.
    me::stop_editing(e);
    me::execute(e, command(me::Kind::OpenMacro, kFirstKept - 1));
    ASSERT_TRUE(e.edited);
    e.edited->name = "Skip on";
    me::mark_changed(e);
    me::save(e);
    run_macro_editor(walk_);
    run_macro_editor(walk_);
    // Hop on is untouched, which shows that Skip's number led only to Skip's write.
    EXPECT_EQ(listed(e.list), (std::vector<Row>{{7, "Hop on", true}, {kFirstKept - 1, "Skip on", true}}));
}

// Sending the waiting save right behind a refusal would earn the same refusal again, so it has to
// be dropped and the editor told that nothing was saved.
TEST_F(MacroEdits, ASaveAskedForWhileTheLastTravelsWaitsOutItsRefusal) {
    walk_.account_number = 77;
    walk_.account_copy.macros[1] = walk_testing::macro_copy("One", 2);
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    me::execute(e, command(me::Kind::OpenMacro, 1));
    struct Case {
        SyncError reason;
        std::optional<std::string> notice;
        bool no_room;
    };
    // The two refusals show differently: rate as a notice on the macro, limit as a NoRoom dialog
    // with no notice.
    const Case cases[] = {
        {SyncError::rate, strings::text("macro_refused_rate"), false},
        {SyncError::limit, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        // The limit case has to raise its own dialog, so none may be left over from before.
        e.dialog.reset();
        // Each case needs a record that differs from the last: the name goes from One to One! and
        // then One!!.
        e.edited->name = e.edited->name + "!";
        me::mark_changed(e);
        me::save(e);
        run_macro_editor(walk_);
        auto sent = take_requests();
        ASSERT_EQ(sent.size(), 1u);
        me::save(e);  // again, unchanged, while the first travels
        run_macro_editor(walk_);
        EXPECT_TRUE(take_requests().empty());
        Reply refused;
        refused.reason = c.reason;
        std::move(sent[0].reply).send(refused);
        sync_account(walk_, walk_.last_resync, err_);
        // Run twice, so that a result or a send put off to the following frame would show up as
        // well.
        run_macro_editor(walk_);
        run_macro_editor(walk_);
        EXPECT_TRUE(take_requests().empty()) << "the waiting save does not go out behind the refusal";
        EXPECT_EQ(e.edited->save_state, me::MacroSaveState::NotSaved);
        EXPECT_EQ(e.edited->notice, c.notice);
        // Compared with a flag instead of simply expected, so the rate case also proves that no
        // dialog came up.
        EXPECT_EQ(e.dialog && std::holds_alternative<me::dialog::NoRoom>(*e.dialog), c.no_room);
    }
}

// Follows one save through the whole exchange: request, waiting write, answer, and the number the
// editor ends up with.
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
    // The write is stored as waiting even while it travels, so a lost answer does not lose the
    // save.
    EXPECT_EQ(walk_.account_copy.pending.size(), 1u);

    Reply reply;
    reply.id = 7;
    // The record goes back just as it came, so the number and version are all the client learns
    // from this answer.
    reply.current = settings_sync::Copy{1, write.record};
    std::move(sent[0].reply).send(reply);
    // Takes the answer from the request and queues it as a result; without it the run below would
    // have nothing to hand over.
    sync_account(walk_, walk_.last_resync, err_);
    run_macro_editor(walk_);
    const me::MacroEditor& e = *walk_.macro_editor;
    EXPECT_EQ(e.edited->save_state, me::MacroSaveState::Saved);
    EXPECT_EQ(e.edited->notice, "Hop is saved.");
    EXPECT_EQ(e.edited->id, 7u);
    ASSERT_EQ(e.list.size(), 1u);
    EXPECT_EQ(e.list[0].id, 7u);
}

// Covers a refusal made on this side: nothing is sent, yet the editor still has to get a reason
// through the same queue as an answer.
TEST_F(MacroEdits, AWriteTheCopyRefusesComesBackAsItsReason) {
    walk_.account_number = 77;
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    save_new();
    // Changed in the queue, after the save was asked for and before a run takes it out.
    std::get<me::request::Save>(e.requests.back()).id = 0;  // the copy refuses id 0
    run_macro_editor(walk_);
    EXPECT_TRUE(take_requests().empty());
    run_macro_editor(walk_);
    EXPECT_EQ(e.edited->notice, strings::text("macro_refused_game"));
    // The notice offers another try, because the change is still open in the editor and not stored
    // elsewhere.
    EXPECT_TRUE(e.edited->notice_retry);
}

// Covers the two requests that are not macro writes: a bar change becomes a whole settings
// section, and a close removes the editor at the end of the step.
TEST_F(MacroEdits, BarWritesAndCloseLeaveThroughTheFrame) {
    walk_.account_copy.macros[1] = walk_testing::macro_copy("One", 2);
    menu::open_macro_editor(walk_);
    me::MacroEditor& e = *walk_.macro_editor;
    me::execute(e, command(me::Kind::OpenMacro, 1));
    me::execute(e, command(me::Kind::PutOnBar));
    // No cell was chosen first, so the macro goes to slot 1, as the section's text shows.
    me::execute(e, command(me::Kind::PutInSlot));
    run_macro_editor(walk_);
    const auto bar = walk_.account_copy.sections.find("action_bar");
    ASSERT_EQ(walk_.account_copy.pending.size(), 1u);
    // std::get throws if the waiting operation is of another kind, so this line is a check too.
    const auto& section = std::get<Operation::WriteSection>(walk_.account_copy.pending[0].value);
    EXPECT_EQ(section.section, "action_bar");
    EXPECT_EQ(std::string(section.value.begin(), section.value.end()), R"([{"slot":1,"macro_id":1}])");
    (void)bar;
    me::stop_editing(e);
    // Only asks for the close; the editor is still there until the next run.
    me::go_back(e);
    run_macro_editor(walk_);
    EXPECT_FALSE(walk_.macro_editor);
    // Nothing was set aside either, so no later result needs to be held for an editor.
    EXPECT_FALSE(walk_.macro_editor_kept);
}

// The text line is compared character by character, because the device's text entry reads it as it
// stands: key order, escaped quotes and empty values all count.
TEST_F(MacroEdits, DeviceTextAsksAreNumberedInTurnAndGoWithTheEditor) {
    menu::open_macro_editor(walk_);
    walk_.macro_editor->requests.push_back(me::request::DeviceText{"Name", "Hop", false});
    walk_.macro_editor->requests.push_back(me::request::DeviceText{"Say \"this\"", "hi", true});
    // Both asks are handled in this one run and take the numbers 1 and 2, so only the second is
    // left to see.
    run_macro_editor(walk_);
    ASSERT_TRUE(walk_.device_text_request);
    EXPECT_EQ(walk_.device_text_request->id, 2u) << "the second ask replaces the first";
    EXPECT_TRUE(walk_.device_text_request->words);
    EXPECT_EQ(walk_.device_text_request->line,
              R"({"id":2,"kind":"keyboard","label":"Say \"this\"","text_kind":"words","value":"hi"})");
    // An empty value is still written out as "value":"" and not left away.
    walk_.macro_editor->requests.push_back(me::request::DeviceText{"Name", "", false});
    run_macro_editor(walk_);
    ASSERT_TRUE(walk_.device_text_request);
    EXPECT_EQ(walk_.device_text_request->line,
              R"({"id":3,"kind":"keyboard","label":"Name","text_kind":"name","value":""})");

    // Opening the editor again drops the ask; so does closing it.
    menu::open_macro_editor(walk_);
    EXPECT_FALSE(walk_.device_text_request);
    walk_.macro_editor->requests.push_back(me::request::DeviceText{"Name", "Hop", false});
    run_macro_editor(walk_);
    ASSERT_TRUE(walk_.device_text_request);
    // The counter belongs to the walk and not to the editor, so a late answer to an earlier ask
    // cannot carry the same number as this one.
    EXPECT_EQ(walk_.device_text_request->id, 4u) << "the count goes on across openings";
    me::go_back(*walk_.macro_editor);
    run_macro_editor(walk_);
    EXPECT_FALSE(walk_.macro_editor);
    EXPECT_FALSE(walk_.device_text_request);
}

// Setting aside differs from closing: the unfinished macro is kept, but only for the character it
// was opened with.
TEST_F(MacroEdits, TheMenuSetsTheEditorAsideForItsCharacter) {
    walk_.chosen_character = 5;
    menu::open_macro_editor(walk_);
    me::execute(*walk_.macro_editor, command(me::Kind::NewMacro));
    hud_input::set_aside_sheets(walk_);
    EXPECT_FALSE(walk_.macro_editor);
    // Returns early with no editor open, but not before it has refreshed macro_editor_kept.
    run_macro_editor(walk_);
    EXPECT_TRUE(walk_.macro_editor_kept) << "answers are kept while it is aside";
    menu::open_macro_editor(walk_);
    ASSERT_TRUE(walk_.macro_editor);
    EXPECT_TRUE(walk_.macro_editor->edited) << "the same character takes it back as it was";

    hud_input::set_aside_sheets(walk_);
    // Changed while the editor is aside, so the next opening finds one that belongs to character 5
    // and must not take it back.
    walk_.chosen_character = 6;
    menu::open_macro_editor(walk_);
    ASSERT_TRUE(walk_.macro_editor);
    EXPECT_FALSE(walk_.macro_editor->edited) << "another character starts afresh";
}

}  // namespace
}  // namespace qm::walk
