// test-labels: macro_editor verification
#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/macro_editor/macro_entries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_client/strings/strings.hpp"

namespace qm::macro_editor {
namespace {

using settings_sync::Operation;
using settings_sync::Reply;
using settings_sync::SyncError;

MacroEditorCommand cmd(Kind kind, std::uint64_t value = 0) { return MacroEditorCommand::of(kind, value); }

// Gate 0 equals kNewStepGate, so steps made here compare equal to those the editor makes itself.
MacroStep step(StepAction action) { return MacroStep{std::move(action), 0}; }

::qm::MacroRule single(StepAction action, std::vector<MacroCondition> conditions = {}) {
    return ::qm::MacroRule{std::move(conditions), ::qm::MacroRule::Single{step(std::move(action))}};
}

// A stored account or character macro at version 4. Tests rely on that number coming back in
// requests, as in request::Delete{4, 1} for macro 1. Without rules given, the macro gets one
// unconditional rule that uses.
MacroListEntry entry(std::uint32_t id, std::string name, std::vector<::qm::MacroRule> rules = {}) {
    if (rules.empty()) rules.push_back(single(MacroAction::Use{}));
    return MacroListEntry{MacroRecord{std::move(name), "", std::move(rules)}, 4, id, false};
}

// Device class 0 gives the narrow layout and 1 the wide one, which
// ViewDrawsBothPanesAndSetsTheLayout checks through wide_layout.
pane::PaneContext context(std::uint8_t device_class = 0) {
    pane::PaneContext c;
    c.window = {1280, 720};
    c.area = {0, 0, 1280, 720};
    c.device_class = device_class;
    return c;
}

// One empty write stands for the answer to new and stored macros alike. What ties an answer to its
// save in these tests is the number passed beside the reply, not the contents of this operation.
Operation write_op() { return Operation{Operation::WriteMacro{false, std::nullopt, 0, {}}}; }

// An editor on the Macro screen of a new macro named "Hop" whose one rule uses, laid out once.
MacroEditor editing(std::vector<MacroListEntry> list = {}) {
    MacroEditor e = open(std::move(list), "Brin");
    execute(e, cmd(Kind::NewMacro));
    e.edited->name = "Hop";
    // The fields go in by position: kept codes, steps, conditions, sequence, held keys. Reordering
    // MacroRule's members would change what such initialisers mean throughout these tests.
    e.edited->rules.push_back(MacroRule{{}, {step(MacroAction::Use{})}, {}, false, {}});
    // Writing to e.edited directly bypasses the commands that track changes. This call compares
    // the macro with its baseline and leaves it NotSaved, which save needs in order to send
    // anything.
    mark_changed(e);
    return e;
}

// The requests of the given kind.
template <typename R>
std::vector<R> requests_of(const MacroEditor& e) {
    // Nothing in the tests drains the queue, so requests pile up in the order they were made:
    // back() is the newest and the size counts every one since the last clear.
    std::vector<R> out;
    for (const MacroEditorRequest& r : e.requests) {
        if (const auto* v = std::get_if<R>(&r)) out.push_back(*v);
    }
    return out;
}

// Saves and returns the number of the newest Save request, to be handed to apply_save_result. Call
// it with no save in flight: a save that has to wait queues no request, and the number returned
// would be the earlier save's. Without a request it records a failure and returns 0, the number
// for an unknown save.
std::uint32_t saved_now(MacroEditor& e) {
    save(e);
    const auto saves = requests_of<request::Save>(e);
    EXPECT_FALSE(saves.empty());
    return saves.empty() ? 0 : saves.back().save;
}

template <typename Row>
std::vector<Row> rows_of(const PaneContent& c) {
    std::vector<Row> out;
    for (const PaneRow& r : c.rows) {
        if (const auto* v = std::get_if<Row>(&r)) out.push_back(*v);
    }
    return out;
}

// Finds the first button by kind alone, ignoring the payload, so it cannot tell apart two buttons
// of one kind. An empty result means the content has no such button, which some tests check for.
std::optional<pane::row::Button<MacroEditorCommand>> button(const PaneContent& c, Kind kind) {
    for (const auto& b : rows_of<pane::row::Button<MacroEditorCommand>>(c)) {
        if (b.item && b.item->kind == kind) return b;
    }
    return std::nullopt;
}

TEST(MacroEditorState, StoredConditionCodesOpenAsChoicesAndKeptCodesGoBackOnSave) {
    using C = MacroCondition;
    // Modifier1Held becomes kHeld at index 0 and Modifier2NotHeld becomes kNotHeld at index 1. No
    // code names the third modifier, so it stays kEither. Flying has no choice in the editor and
    // is carried as its code, 12.
    MacroListEntry stored = entry(9, "Keys", {single(MacroAction::Mount{}, {C::Modifier1Held, C::Modifier2NotHeld, C::Flying})});
    MacroEditor e = open({stored}, std::nullopt);
    execute(e, cmd(Kind::OpenMacro, 9));
    ASSERT_TRUE(e.edited);
    const MacroRule& rule = e.edited->rules.at(0);
    EXPECT_EQ(rule.held, (std::array<std::uint8_t, 3>{kHeld, kNotHeld, kEither}));
    EXPECT_EQ(rule.kept_codes, std::vector<std::uint8_t>{12});
    EXPECT_FALSE(rule.sequence);
    EXPECT_EQ(e.edited->save_state, MacroSaveState::Unchanged);
    EXPECT_EQ(e.edited->id, 9u);
    EXPECT_FALSE(e.edited->character);

    // A change and its undo leave the macro unchanged; a real change can be saved.
    apply_command(e, pane::action::Step<MacroEditorCommand>{cmd(Kind::Condition, 0), 1});  // not on the Rule screen
    EXPECT_EQ(e.edited->save_state, MacroSaveState::Unchanged);
    e.edited->name = "Keys2";
    mark_changed(e);
    save(e);
    const auto saves = requests_of<request::Save>(e);
    ASSERT_EQ(saves.size(), 1u);
    const auto decoded = macros::decode_record(saves[0].record);
    ASSERT_TRUE(decoded);
    // Flying comes last here, although record_entries puts kept codes first. The comparison is
    // with the order the encoded record gives back, so it differs from the one in
    // RecordEntriesFollowTheRulesChoices.
    EXPECT_EQ(decoded->rules.at(0).conditions, (std::vector<C>{C::Modifier1Held, C::Modifier2NotHeld, C::Flying}));
    EXPECT_EQ(saves[0].id, 9u);
    EXPECT_EQ(saves[0].version, 4);
}

TEST(MacroEditorState, CharacterMacrosOpenInTheirScopeAndNewOnesTakeTheCurrentScope) {
    MacroEditor e = open({entry(kCharacterBit | 3, "Mine")}, "Brin");
    execute(e, cmd(Kind::OpenMacro, kCharacterBit | 3));
    EXPECT_TRUE(e.edited->character);
    stop_editing(e);
    // Cell 1 of the Scope tabs is the character's. A new macro has no id whose bit 31 could tell
    // its owner, so it takes the scope chosen in the list.
    apply_command(e, pane::action::Cell<MacroEditorCommand>{cmd(Kind::Scope), 1});
    execute(e, cmd(Kind::NewMacro));
    EXPECT_TRUE(e.edited->character);
    MacroListEntry kept = entry(5, "Kept");
    kept.device_only = true;
    e.list = {kept};
    stop_editing(e);
    execute(e, cmd(Kind::OpenMacro, 5));
    EXPECT_EQ(e.edited->save_state, MacroSaveState::DeviceOnly);
}

TEST(MacroEditorBar, PuttingOnAndTakingOffWritesTheWholeBar) {
    struct Case {
        const char* name;
        // Each pair is a slot from 1 to 24 and the macro on it. Tier and key count from 0, so the
        // slot is tier * 8 + key + 1: tier 1 with key 0 is slot 9, and tier 2 with key 7 is slot
        // 24.
        std::vector<settings::BarSlot> bar;
        std::uint8_t tier, key;
        std::vector<settings::BarSlot> after;
        std::size_t writes;
    };
    // Putting the macro where it already is sends nothing. In the second case macro 1 leaves slot
    // 9 for slot 3 and pushes macro 2 off the bar, because a slot holds one macro and a macro has
    // one slot.
    const std::vector<Case> cases = {
        {"same slot", {{9, 1}}, 1, 0, {{9, 1}}, 0},
        {"moves and takes the slot's place", {{3, 2}, {9, 1}}, 0, 2, {{3, 1}}, 1},
        {"empty bar", {}, 2, 7, {{24, 1}}, 1},
    };
    for (const Case& c : cases) {
        MacroEditor e = open({entry(1, "One"), entry(2, "Two")}, std::nullopt);
        e.bar_slots = c.bar;
        execute(e, cmd(Kind::OpenMacro, 1));
        execute(e, cmd(Kind::PutOnBar));
        // This reference points into the screen variant, so the tier and key have to be written
        // before PutInSlot is executed, which may replace the screen.
        auto& place = std::get<screen::PlaceOnBar>(e.screen);
        place.tier = c.tier;
        place.key = c.key;
        execute(e, cmd(Kind::PutInSlot));
        EXPECT_EQ(e.bar_slots, c.after) << c.name;
        EXPECT_EQ(requests_of<request::WriteActionBar>(e).size(), c.writes) << c.name;
        if (c.writes != 0) {
            EXPECT_EQ(requests_of<request::WriteActionBar>(e).back().slots, c.after) << c.name;
            EXPECT_EQ(e.edited->notice, strings::text_with("macro_placed", {{"name", "One"}, {"place", place_text(c.after[0].slot)}}));
        }
    }
}

TEST(MacroEditorBar, PlaceOnBarOffersTheMacrosSlotOrTheFirstFreeOne) {
    MacroEditor e = open({entry(1, "One"), entry(2, "Two"), entry(4, "Four")}, std::nullopt);
    // Slots 1 and 2 hold listed macros. Slot 3 names a macro the list does not have and therefore
    // counts as free, so the offer is tier 0, key 2.
    e.bar_slots = {{1, 2}, {2, 4}, {3, 77}};  // 77 is not listed
    execute(e, cmd(Kind::OpenMacro, 1));
    execute(e, cmd(Kind::PutOnBar));
    EXPECT_EQ(std::get<screen::PlaceOnBar>(e.screen), (screen::PlaceOnBar{0, 2}));
    go_back(e);
    e.bar_slots.clear();
    // Fills all 24 slots with listed macros other than macro 1. With neither a slot of its own nor
    // a free one, the offer falls back to the first slot, tier 0 and key 0. Macro 4 is repeated
    // just to fill the bar.
    for (std::uint8_t s = 1; s <= 24; ++s) e.bar_slots.push_back({s, s == 1 ? 2u : 4u});
    execute(e, cmd(Kind::PutOnBar));
    EXPECT_EQ(std::get<screen::PlaceOnBar>(e.screen), (screen::PlaceOnBar{0, 0}));
    // A macro never saved has no bar.
    stop_editing(e);
    execute(e, cmd(Kind::NewMacro));
    execute(e, cmd(Kind::PutOnBar));
    // Without an account id there is nothing a bar slot could name, so the command leaves the
    // Macro screen as it is.
    EXPECT_TRUE(std::holds_alternative<screen::Macro>(e.screen));
}

TEST(MacroEditorBar, DeletingQueuesDeleteThenTheBarAndLeavesANotice) {
    MacroEditor e = open({entry(1, "One"), entry(2, "Two")}, std::nullopt);
    e.bar_slots = {{5, 1}, {6, 2}};
    execute(e, cmd(Kind::OpenMacro, 1));
    execute(e, cmd(Kind::Delete));
    ASSERT_TRUE(e.dialog);
    // The focus starts on the closing button, so pressing Confirm right after the dialog appears
    // does not delete the macro.
    EXPECT_EQ(e.host.focus[kDialogPane], cmd(Kind::DialogClose));
    execute(e, cmd(Kind::DialogFirst));
    ASSERT_EQ(e.requests.size(), 2u);
    // The delete carries the version the macro was opened at, 4, and its id. The bar write follows
    // with the whole remaining bar rather than the one removed slot.
    EXPECT_EQ(std::get<request::Delete>(e.requests[0]), (request::Delete{4, 1}));
    EXPECT_EQ(std::get<request::WriteActionBar>(e.requests[1]).slots, (std::vector<settings::BarSlot>{{6, 2}}));
    EXPECT_EQ(e.list.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<screen::List>(e.screen));
    EXPECT_EQ(e.list_notice, strings::text_with("macro_deleted", {{"name", "One"}, {"place", place_text(5)}}));

    // Clearing the queue makes the check below speak for the new macro alone. It has no id and no
    // slot, so deleting it asks nothing of the account, and the notice has an empty name and no
    // place.
    e.requests.clear();
    execute(e, cmd(Kind::NewMacro));
    execute(e, cmd(Kind::Delete));
    execute(e, cmd(Kind::DialogFirst));
    EXPECT_TRUE(e.requests.empty());
    EXPECT_EQ(e.list_notice, strings::text_with("macro_deleted_plain", {{"name", ""}}));
}

TEST(MacroEditorSave, ChecksComeInOrderAndPointAtTheCause) {
    struct Case {
        const char* name;
        std::string macro_name;
        std::vector<MacroRule> rules;
        std::string notice;
        std::optional<MacroEditorCommand> focus;
        std::uint8_t problem;
    };
    const auto say = [](std::string words) { return MacroRule{{}, {step(MacroAction::Say{std::move(words)})}, {}, false, {}}; };
    const MacroRule empty{};
    const MacroRule no_flight{{}, {step(MacroAction::Use{}), step(MacroAction::Flight{0})}, {}, true, {}};
    // Each row names the first refusal expected. A blank name comes before anything about the
    // rules, and the row with 4000 passes the editor's own checks but gives no record that can be
    // sent. Notices count rules from 1 while the focus uses the index, so rule "2" goes with
    // OpenRule 1.
    const std::vector<Case> cases = {
        {"blank name", "   ", {say("hi")}, strings::text("macro_refused_name"), cmd(Kind::NameField), kNoProblem},
        {"long words before an empty rule", "A", {say(std::string(256, 'w')), empty},
         strings::text("macro_refused_long"), cmd(Kind::OpenRule, 0), kProblemTooLong},
        {"spaces count as no words", "A", {say(std::string(300, ' '))},
         strings::text_with("macro_refused_rule", {{"n", "1"}}), cmd(Kind::OpenRule, 0), kProblemNoAction},
        {"a flight without a point", "A", {say("ok"), no_flight},
         strings::text_with("macro_refused_rule", {{"n", "2"}}), cmd(Kind::OpenRule, 1), kProblemNoAction},
        {"128 two-byte characters are 256 bytes", "A", {say([] { std::string s; for (int i = 0; i < 128; ++i) s += "é"; return s; }())},
         strings::text("macro_refused_long"), cmd(Kind::OpenRule, 0), kProblemTooLong},
        {"an unknown vocabulary action", "A", {MacroRule{{}, {step(MacroAction::Action{4000})}, {}, false, {}}},
         strings::text("macro_refused_game"), std::nullopt, kNoProblem},
    };
    for (const Case& c : cases) {
        MacroEditor e = editing();
        e.edited->name = c.macro_name;
        e.edited->rules = c.rules;
        mark_changed(e);
        // Set beforehand to show that a refusal clears it. Otherwise a later successful save would
        // close the macro although the player had been brought back to mend it.
        e.leave_after_save = true;
        save(e);
        EXPECT_TRUE(e.requests.empty()) << c.name;
        EXPECT_EQ(e.edited->save_state, MacroSaveState::NotSaved) << c.name;
        EXPECT_EQ(e.edited->notice, c.notice) << c.name;
        EXPECT_TRUE(e.edited->notice_warning) << c.name;
        EXPECT_EQ(e.edited->problem, c.problem) << c.name;
        EXPECT_FALSE(e.leave_after_save) << c.name;
        if (c.focus) { EXPECT_EQ(e.host.focus[kMainPane], c.focus) << c.name; }
        // Trying again is offered for the refusal that points at no field. The others name
        // something the player has to change first.
        EXPECT_EQ(e.edited->notice_retry, c.notice == strings::text("macro_refused_game")) << c.name;
    }
    // 255 bytes pass, untrimmed names are kept as typed.
    MacroEditor e = editing();
    // The name is trimmed for the blank check alone, and the leading spaces still reach the
    // record.
    e.edited->name = "  Hop";
    e.edited->rules = {say(std::string(255, 'w'))};
    mark_changed(e);
    save(e);
    ASSERT_EQ(requests_of<request::Save>(e).size(), 1u);
    EXPECT_EQ(macros::decode_record(requests_of<request::Save>(e)[0].record)->name, "  Hop");
    EXPECT_EQ(e.edited->save_state, MacroSaveState::Saving);
}

TEST(MacroEditorSave, RecordEntriesFollowTheRulesChoices) {
    MacroRule r;
    r.kept_codes = {12};
    // An either choice writes no code, so the three held keys give two: Modifier1NotHeld and
    // Modifier3Held. The conditions follow in their fixed order, of which positions 0 and 3 are
    // mounted and indoors.
    r.held = {kNotHeld, kEither, kHeld};
    r.conditions = {true, false, false, true};
    r.steps = {step(MacroAction::Use{}), step(MacroAction::Attack{}), step(MacroAction::Mount{})};
    // The second rule has no steps and is dropped, so an entry's index need not equal the rule's
    // index in the editor. The kept code comes first in the entry, then the held keys, then the
    // conditions.
    const auto entries = record_entries({r, MacroRule{}});
    ASSERT_EQ(entries.size(), 1u) << "a rule with no steps gives no entry";
    using C = MacroCondition;
    EXPECT_EQ(entries[0].conditions, (std::vector<C>{C::Flying, C::Modifier1NotHeld, C::Modifier3Held, C::Mounted, C::Indoors}));
    EXPECT_EQ(std::get<::qm::MacroRule::Single>(entries[0].body).action, step(MacroAction::Use{}))
        << "not a sequence: the first step alone";
}

TEST(MacroEditorSave, RepliesMapToStatesNoticesAndDialogs) {
    const MacroRecord other{"Theirs", "", {single(MacroAction::Attack{})}};
    const settings_sync::Copy good{9, *macros::encode_record(other)};
    // Three bytes that do not decode as a record, for a conflict whose other copy cannot be shown.
    const settings_sync::Copy bad{9, {1, 2, 3}};
    struct Case {
        const char* name;
        Reply reply;
        MacroSaveState state;
        std::optional<std::string> notice;
        bool retry;
        // The position in the MacroEditorDialog variant: 4 is NoRoom, 5 Gone and 6 Conflict.
        // Changing the order of the variant's alternatives means changing these numbers too.
        std::optional<std::size_t> dialog;
        std::optional<MacroEditorCommand> dialog_focus;
    };
    const auto reason = [](SyncError r, std::optional<settings_sync::Copy> current = std::nullopt) {
        Reply reply;
        reply.reason = r;
        reply.current = std::move(current);
        return reply;
    };
    // A reply without a reason is a success. Its copy has version 3 and no record bytes, so the
    // editor has to take the saved content from what it sent and just the id and version from the
    // reply.
    Reply ok;
    ok.id = 7;
    ok.current = settings_sync::Copy{3, {}};
    const std::vector<Case> cases = {
        {"saved", ok, MacroSaveState::Saved, strings::text_with("macro_saved", {{"name", "Hop"}}), false, {}, {}},
        {"invalid", reason(SyncError::invalid), MacroSaveState::NotSaved, strings::text("macro_refused_game"), true, {}, {}},
        {"reserved", reason(SyncError::reserved), MacroSaveState::NotSaved, strings::text("macro_refused_game"), true, {}, {}},
        {"size", reason(SyncError::size), MacroSaveState::NotSaved, strings::text("macro_refused_long"), false, {}, {}},
        {"conflict", reason(SyncError::conflict, good), MacroSaveState::NotSaved, {}, false, 6, cmd(Kind::DialogFirst)},
        {"conflict that does not decode", reason(SyncError::conflict, bad), MacroSaveState::NotSaved,
         strings::text("macro_refused_game"), true, {}, {}},
        {"limit", reason(SyncError::limit), MacroSaveState::NotSaved, {}, true, 4, {}},
        {"missing", reason(SyncError::missing), MacroSaveState::NotSaved, {}, false, 5, cmd(Kind::DialogSecond)},
        {"unavailable", reason(SyncError::unavailable), MacroSaveState::DeviceOnly, strings::text("macro_device_line"), false, {}, {}},
        {"rate", reason(SyncError::rate), MacroSaveState::NotSaved, strings::text("macro_refused_rate"), false, {}, {}},
    };
    for (const Case& c : cases) {
        MacroEditor e = editing();
        // With leaving requested, a success closes the macro, while every refusal in the table has
        // to keep it open and drop the request.
        e.leave_after_save = true;
        const std::uint32_t n = saved_now(e);
        const std::vector<MacroRule> rules = e.edited->rules;
        apply_save_result(e, write_op(), c.reply, n);
        if (c.state == MacroSaveState::Saved) {
            EXPECT_FALSE(e.edited) << "a successful save with leave set closes the macro";
            continue;
        }
        ASSERT_TRUE(e.edited) << c.name;
        EXPECT_EQ(e.edited->save_state, c.state) << c.name;
        EXPECT_EQ(e.edited->notice, c.notice) << c.name;
        if (c.notice) { EXPECT_EQ(e.edited->notice_retry, c.retry) << c.name; }
        EXPECT_EQ(e.dialog ? std::optional<std::size_t>(e.dialog->index()) : std::nullopt, c.dialog) << c.name;
        if (c.dialog_focus) { EXPECT_EQ(e.host.focus[kDialogPane], c.dialog_focus) << c.name; }
        EXPECT_FALSE(e.leave_after_save) << c.name;
        EXPECT_EQ(e.edited->rules, rules) << c.name << ": no answer changes the rules";
        EXPECT_EQ(e.edited->name, "Hop") << c.name;
    }
    // Success without leaving: the numbers and the baseline move.
    MacroEditor e = editing();
    // saved_now runs while the arguments are evaluated, so the save is already in flight when
    // apply_save_result starts.
    apply_save_result(e, write_op(), ok, saved_now(e));
    EXPECT_EQ(e.edited->save_state, MacroSaveState::Saved);
    EXPECT_EQ(e.edited->id, 7u);
    EXPECT_EQ(e.edited->version, 3);
    EXPECT_FALSE(edited_differs(e));
    // No id and no copy keep both.
    apply_command(e, pane::action::Activate<MacroEditorCommand>{cmd(Kind::AddRule)});
    e.edited->rules.back().steps = {step(MacroAction::Attack{})};
    mark_changed(e);
    // A default Reply has no reason, no id and no copy. It still counts as a success, and id 7 and
    // version 3 from the earlier answer have to survive it, or the next save would no longer name
    // the same macro.
    apply_save_result(e, write_op(), Reply{}, saved_now(e));
    EXPECT_EQ(e.edited->id, 7u);
    EXPECT_EQ(e.edited->version, 3);
    EXPECT_EQ(e.edited->save_state, MacroSaveState::Saved);
}

TEST(MacroEditorSave, KeepingTheOtherCopyOpensItsOwnSteps) {
    MacroEditor e = open({entry(1, "Mine", {single(MacroAction::Say{"mine"}), single(MacroAction::Ability{2})})}, "Brin");
    execute(e, cmd(Kind::OpenMacro, 1));
    e.edited->name = "Mine too";
    mark_changed(e);
    // Two rules of the same shapes as the stored macro's but with other words and another ability,
    // so steps taken from the list by mistake would show up in the comparison.
    const MacroRecord other{"Theirs", "", {single(MacroAction::Say{"theirs"}), single(MacroAction::Ability{5})}};
    Reply conflict;
    conflict.reason = SyncError::conflict;
    conflict.current = settings_sync::Copy{9, *macros::encode_record(other)};
    apply_save_result(e, write_op(), conflict, saved_now(e));
    ASSERT_TRUE(e.dialog && std::holds_alternative<dialog::Conflict>(*e.dialog));
    execute(e, cmd(Kind::DialogSecond));
    ASSERT_TRUE(e.edited);
    EXPECT_EQ(e.edited->name, "Theirs");
    EXPECT_EQ(e.edited->rules, (std::vector<MacroRule>{rule_from_record(other.rules[0]), rule_from_record(other.rules[1])}))
        << "the other device's steps, not the list's";
    // Taking the other copy also takes its version, 9. Keeping the old version 4 would leave the
    // macro behind the copy now shown.
    EXPECT_EQ(e.edited->version, 9);
    EXPECT_EQ(e.edited->id, 1u);
}

TEST(MacroEditorSave, OnlyTheAnswerToTheSaveInFlightActs) {
    Reply ok;
    ok.id = 7;
    ok.current = settings_sync::Copy{2, {}};

    // A delete's answer, an answer with another number, an answer to nothing.
    MacroEditor e = editing();
    const std::uint32_t n = saved_now(e);
    // The number fits but the operation is a delete, and in the next call the operation fits but
    // the number does not. Both have to match before the macro is touched, so it stays Saving and
    // without an id.
    apply_save_result(e, Operation{Operation::DeleteMacro{7, 1}}, ok, n);
    apply_save_result(e, write_op(), ok, n + 1);
    EXPECT_EQ(e.edited->save_state, MacroSaveState::Saving);
    EXPECT_FALSE(e.edited->id);

    // An edit during the save: the answer no longer makes it Saved, but the account's id stays.
    e.edited->name = "Hopper";
    mark_changed(e);
    apply_save_result(e, write_op(), ok, n);
    EXPECT_EQ(e.edited->save_state, MacroSaveState::NotSaved);
    EXPECT_EQ(e.edited->id, 7u);
    // The id and version are taken even though the content has moved on. Without them the next
    // save would create a second macro instead of updating this one.
    EXPECT_EQ(e.edited->version, 2);
    save(e);
    EXPECT_EQ(requests_of<request::Save>(e).back().id, 7u) << "the next save updates the same macro";

    // A's answer never reaches B.
    MacroEditor two = editing({entry(3, "Bee")});
    const std::uint32_t a = saved_now(two);
    go_back(two);
    ASSERT_TRUE(two.dialog);
    execute(two, cmd(Kind::DialogSecond));  // leave without waiting
    execute(two, cmd(Kind::OpenMacro, 3));
    // This answer belongs to a macro that was left while its save travelled. Applied to the open
    // one, it would give macro 3 the id 7 and a notice about another macro.
    apply_save_result(two, write_op(), ok, a);
    EXPECT_EQ(two.edited->id, 3u);
    EXPECT_EQ(two.edited->save_state, MacroSaveState::Unchanged);
    EXPECT_FALSE(two.edited->notice);

    // A second save waits for the first one's answer and then builds on its id.
    MacroEditor w = editing();
    const std::uint32_t first = saved_now(w);
    w.edited->name = "Hop2";
    mark_changed(w);
    // The second save has to wait because the macro has no id yet. Sent at once it would also ask
    // for a new macro. After the answer it goes out by itself with id 7 and a number of its own.
    save(w);
    EXPECT_EQ(requests_of<request::Save>(w).size(), 1u);
    apply_save_result(w, write_op(), ok, first);
    const auto saves = requests_of<request::Save>(w);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[1].id, 7u);
    EXPECT_NE(saves[1].save, first);
}

// A stored macro whose rule is switched to "mounted" on the Rule screen, or back off.
void set_mounted(MacroEditor& e, bool on) {
    // Starts and ends on the Macro screen and works on rule 0. It goes through the Rule screen's
    // own commands, so the save state is updated as it would be for a player. Condition 0 is
    // mounted.
    execute(e, cmd(Kind::OpenRule, 0));
    apply_command(e, pane::action::Step<MacroEditorCommand>{cmd(Kind::Condition, 0), on ? 1 : -1});
    apply_command(e, pane::action::Back{});
}

std::optional<std::string> badge_of(const MacroEditor& e) {
    const PaneContent c = main_content(e);
    return c.badge ? std::optional<std::string>(c.badge->text) : std::nullopt;
}

TEST(MacroEditorSave, AnEditUndoneWhileASaveTravelsStillAsksOnLeavingAndMovesTheBaselineOnItsAnswer) {
    Reply ok;
    ok.id = 1;
    ok.current = settings_sync::Copy{5, {}};
    Reply unavailable;
    unavailable.reason = SyncError::unavailable;
    Reply rate;
    rate.reason = SyncError::rate;
    struct Case {
        const char* name;
        Reply reply;
        MacroSaveState state;     // after the answer
        bool baseline_mounted;    // the baseline is the copy that was on its way
        bool back_asks;
    };
    // The macro is saved mounted and switched back before the answer. If the mounted copy was
    // taken, by the account or this device, it becomes the baseline, so the unmounted macro shown
    // is NotSaved and Back asks. If it was refused, the baseline stays the opened, unmounted
    // macro, nothing differs and Back closes at once.
    const std::vector<Case> cases = {
        {"saved", ok, MacroSaveState::NotSaved, true, true},
        {"kept on this device", unavailable, MacroSaveState::NotSaved, true, true},
        {"refused", rate, MacroSaveState::Unchanged, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacroEditor e = open({entry(1, "Hop")}, "Brin");
        execute(e, cmd(Kind::OpenMacro, 1));
        set_mounted(e, true);
        execute(e, cmd(Kind::Save));
        const std::uint32_t n = requests_of<request::Save>(e).back().save;
        set_mounted(e, false);  // back as opened, while the mounted copy is on its way
        ASSERT_TRUE(std::holds_alternative<screen::Macro>(e.screen));
        // The macro equals its baseline here, but the copy on its way does not. Comparing with the
        // baseline alone would hide the badge and let Back close the macro without asking.
        EXPECT_EQ(badge_of(e), strings::text("macro_badge_not_saved"));
        EXPECT_FALSE(button(main_content(e), Kind::Save)->dashed) << "this copy can be saved after the other";
        apply_command(e, pane::action::Back{});
        ASSERT_TRUE(e.edited) << "a save on its way keeps the macro open";
        EXPECT_TRUE(e.dialog && std::holds_alternative<dialog::Leave>(*e.dialog));
        execute(e, cmd(Kind::DialogClose));

        apply_save_result(e, write_op(), c.reply, n);
        ASSERT_TRUE(e.edited);
        EXPECT_EQ(e.edited->save_state, c.state);
        EXPECT_EQ(badge_of(e), c.state == MacroSaveState::NotSaved ? std::optional(strings::text("macro_badge_not_saved"))
                                                                   : std::nullopt);
        ASSERT_TRUE(e.baseline);
        EXPECT_EQ(e.baseline->rules.at(0).conditions[0], c.baseline_mounted);
        EXPECT_FALSE(e.edited->rules.at(0).conditions[0]) << "no answer changes the rules";
        apply_command(e, pane::action::Back{});
        EXPECT_EQ(e.dialog.has_value(), c.back_asks);
        EXPECT_EQ(e.edited.has_value(), c.back_asks);
    }
}

TEST(MacroEditorSave, LeavingWithASaveWhileOneTravelsSavesWhatIsShownThenCloses) {
    Reply ok;
    ok.id = 1;
    ok.current = settings_sync::Copy{5, {}};
    Reply rate;
    rate.reason = SyncError::rate;

    // Save mounted, undo, Back, and save on leaving: this copy goes out once the first is
    // answered, and its answer closes the macro.
    MacroEditor e = open({entry(1, "Hop")}, "Brin");
    execute(e, cmd(Kind::OpenMacro, 1));
    set_mounted(e, true);
    execute(e, cmd(Kind::Save));
    const std::uint32_t first = requests_of<request::Save>(e).back().save;
    set_mounted(e, false);
    apply_command(e, pane::action::Back{});
    ASSERT_TRUE(e.dialog && std::holds_alternative<dialog::Leave>(*e.dialog));
    // Saving from the Leave dialog cannot send yet. It marks a save as waiting and the macro as
    // leaving, and both have to last through the first answer.
    execute(e, cmd(Kind::DialogFirst));
    EXPECT_EQ(requests_of<request::Save>(e).size(), 1u) << "one save at a time";
    apply_save_result(e, write_op(), ok, first);
    const auto saves = requests_of<request::Save>(e);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_TRUE(macros::decode_record(saves[1].record)->rules.at(0).conditions.empty()) << "the copy shown";
    // The waiting save is built after the first answer, so it carries the new version 5 and not
    // the version the macro was opened at.
    EXPECT_EQ(saves[1].version, 5);
    ASSERT_TRUE(e.edited);
    apply_save_result(e, write_op(), ok, saves[1].save);
    EXPECT_FALSE(e.edited);

    // The first save refused while the macro is back as the account holds it: nothing is left
    // to save, and the macro closes as asked.
    MacroEditor r = open({entry(1, "Hop")}, "Brin");
    // The same steps with a refusal: the mounted copy never becomes the baseline, so the waiting
    // save finds no difference. It sends nothing and still has to carry out the leaving.
    execute(r, cmd(Kind::OpenMacro, 1));
    set_mounted(r, true);
    execute(r, cmd(Kind::Save));
    const std::uint32_t refused = requests_of<request::Save>(r).back().save;
    set_mounted(r, false);
    apply_command(r, pane::action::Back{});
    execute(r, cmd(Kind::DialogFirst));
    apply_save_result(r, write_op(), rate, refused);
    EXPECT_EQ(requests_of<request::Save>(r).size(), 1u);
    EXPECT_FALSE(r.edited);

    // Edited back to the copy on its way, the macro is that save's again: its answer is its own.
    MacroEditor s = open({entry(1, "Hop")}, "Brin");
    execute(s, cmd(Kind::OpenMacro, 1));
    set_mounted(s, true);
    execute(s, cmd(Kind::Save));
    const std::uint32_t n = requests_of<request::Save>(s).back().save;
    set_mounted(s, false);
    // The macro now equals the copy being sent, not the baseline, and returns from NotSaved to
    // Saving. The answer can then mark it Saved with the usual notice.
    set_mounted(s, true);
    EXPECT_EQ(s.edited->save_state, MacroSaveState::Saving);
    EXPECT_EQ(button(main_content(s), Kind::Save)->label, strings::text("macro_saving"));
    apply_save_result(s, write_op(), ok, n);
    EXPECT_EQ(s.edited->save_state, MacroSaveState::Saved);
    EXPECT_EQ(s.edited->notice, strings::text_with("macro_saved", {{"name", "Hop"}}));
    EXPECT_EQ(badge_of(s), std::nullopt);
}

TEST(MacroEditorSave, PlaceTextNamesTierAndKey) {
    // Slots count from 1, so slot 10 is (10 - 1) / 8 = tier 1 and (10 - 1) % 8 = key index 1,
    // shown as key 2. The eighth key is F. Outside the range, 0 reads as slot 1, and 26 gives key
    // index 25 % 8 = 1 with the tier held at the last one.
    const std::vector<std::pair<std::uint8_t, std::string>> cases = {
        {0, "Base tier, key 1"}, {1, "Base tier, key 1"}, {8, "Base tier, key F"}, {9, "Shift tier, key 1"},
        {10, "Shift tier, key 2"}, {17, "Ctrl tier, key 1"}, {24, "Ctrl tier, key F"}, {26, "Ctrl tier, key 2"},
    };
    // The slot is widened to int so that a failure prints a number instead of a character.
    for (const auto& [slot, text] : cases) EXPECT_EQ(place_text(slot), text) << int{slot};
}

TEST(MacroEditorCommands, NewOpenerStaysUnchangedYetAsksOnLeavingAndNewStepsEncodeGateZero) {
    MacroEditor e = open({}, std::nullopt);
    execute(e, cmd(Kind::NewOpener));
    ASSERT_TRUE(e.edited);
    EXPECT_EQ(e.edited->name, strings::text("macro_opener_name"));
    // The save state says Unchanged although the opener already has content its baseline lacks.
    // Leaving therefore has to compare the content and not trust the state, or the new opener
    // would be lost without a question.
    EXPECT_EQ(e.edited->save_state, MacroSaveState::Unchanged);
    EXPECT_EQ(e.host.focus[kMainPane], cmd(Kind::NameField));
    go_back(e);
    EXPECT_TRUE(e.dialog && std::holds_alternative<dialog::Leave>(*e.dialog));
    e.dialog.reset();
    save(e);
    const auto saves = requests_of<request::Save>(e);
    ASSERT_EQ(saves.size(), 1u);
    const auto decoded = macros::decode_record(saves[0].record);
    ASSERT_TRUE(decoded);
    const auto& steps = std::get<::qm::MacroRule::Sequence>(decoded->rules.at(0).body).steps;
    ASSERT_EQ(steps.size(), 3u);
    for (const MacroStep& s : steps) EXPECT_EQ(s.gate, kNewStepGate);
}

TEST(MacroEditorCommands, StepsAreAddedEditedAndMovedThroughTheirScreens) {
    MacroEditor e = editing();
    execute(e, cmd(Kind::OpenRule, 0));
    // A Step on the switch turns the sequence on here even with an amount of 0. In the Cell
    // actions further down the number is a position instead, and 0 means off.
    apply_command(e, pane::action::Step<MacroEditorCommand>{cmd(Kind::Sequence), 0});
    EXPECT_TRUE(e.edited->rules[0].sequence);
    // Adding a Say step opens the EditStep screen; Back adds nothing, blank words add nothing.
    execute(e, cmd(Kind::AddStep));
    // PickRow takes a position in the picker: 1 is the words to say and 3, used below, is the
    // attack. Reordering the picker's list would break this test.
    execute(e, cmd(Kind::PickRow, 1));
    ASSERT_TRUE(std::holds_alternative<screen::EditStep>(e.screen));
    EXPECT_EQ(e.host.focus[kMainPane], cmd(Kind::WordsField));
    // A new step lives in the EditStep screen alone until Done, so going back drops it and the
    // rule keeps its single step.
    go_back(e);
    EXPECT_EQ(e.edited->rules[0].steps.size(), 1u);
    execute(e, cmd(Kind::AddStep));
    execute(e, cmd(Kind::PickRow, 1));
    execute(e, cmd(Kind::Done));
    EXPECT_TRUE(std::holds_alternative<screen::EditStep>(e.screen));
    insert_text(e, "hi");
    EXPECT_EQ(e.edited->save_state, MacroSaveState::NotSaved);
    execute(e, cmd(Kind::Done));
    ASSERT_EQ(e.edited->rules[0].steps.size(), 2u);
    EXPECT_EQ(e.edited->rules[0].steps[1].command, StepAction{MacroAction::Say{"hi"}});
    // The focus goes to the row of the step just added, index 1, and not to the top of the Rule
    // screen.
    EXPECT_EQ(e.host.focus[kMainPane], cmd(Kind::StepMenu, 1));
    // The step's menu: change its action through the picker and back.
    execute(e, cmd(Kind::StepMenu, 1));
    execute(e, cmd(Kind::ChangeStep));
    ASSERT_TRUE(std::holds_alternative<screen::EditStep>(e.screen));
    execute(e, cmd(Kind::PickAction));
    go_back(e);
    execute(e, cmd(Kind::Back));
    ASSERT_TRUE(std::holds_alternative<screen::PickAction>(e.screen)) << "Back on the step's picker does nothing";
    // In mode 2 the step being edited is set aside while the picker is open. Choosing a row puts
    // the new action into that copy, and the rule itself changes when Done is executed.
    EXPECT_EQ(std::get<screen::PickAction>(e.screen).mode, 2u);
    execute(e, cmd(Kind::PickRow, 3));
    ASSERT_TRUE(std::holds_alternative<screen::EditStep>(e.screen));
    EXPECT_EQ(std::get<screen::EditStep>(e.screen).step.command, StepAction{MacroAction::Attack{}});
    execute(e, cmd(Kind::Done));
    EXPECT_EQ(e.edited->rules[0].steps[1].command, StepAction{MacroAction::Attack{}});
    // Moving a step keeps the dialog on it; switching the sequence off asks first.
    execute(e, cmd(Kind::StepMenu, 1));
    execute(e, cmd(Kind::MoveUp));
    EXPECT_EQ(std::get<dialog::StepMenu>(*e.dialog).step, 0u);
    EXPECT_EQ(e.edited->rules[0].steps[0].command, StepAction{MacroAction::Attack{}});
    execute(e, cmd(Kind::Done));
    // Switching off with two steps would lose one, so the editor asks first. Closing the dialog
    // leaves both the switch and the steps alone, and its first button does the cut.
    apply_command(e, pane::action::Cell<MacroEditorCommand>{cmd(Kind::Sequence), 0});
    ASSERT_TRUE(e.dialog && std::holds_alternative<dialog::KeepFirst>(*e.dialog));
    execute(e, cmd(Kind::DialogClose));
    EXPECT_TRUE(e.edited->rules[0].sequence);
    EXPECT_EQ(e.edited->rules[0].steps.size(), 2u);
    apply_command(e, pane::action::Cell<MacroEditorCommand>{cmd(Kind::Sequence), 0});
    execute(e, cmd(Kind::DialogFirst));
    EXPECT_FALSE(e.edited->rules[0].sequence);
    EXPECT_EQ(e.edited->rules[0].steps.size(), 1u);
}

TEST(MacroEditorCommands, BackClimbsAndNoRoomTakesOnlyItsCloseCommands) {
    MacroEditor e = open({entry(1, "One")}, std::nullopt);
    execute(e, cmd(Kind::OpenMacro, 1));
    go_back(e);
    EXPECT_TRUE(std::holds_alternative<screen::List>(e.screen));
    EXPECT_FALSE(e.dialog);
    execute(e, cmd(Kind::OpenMacro, 1));
    // Adding a rule opens the Rule screen, so it takes one step back to reach the Macro screen and
    // a second one to be asked about the unsaved rule.
    execute(e, cmd(Kind::AddRule));
    go_back(e);
    go_back(e);
    ASSERT_TRUE(e.dialog && std::holds_alternative<dialog::Leave>(*e.dialog));
    EXPECT_EQ(e.host.focus[kDialogPane], cmd(Kind::DialogFirst));
    e.dialog = dialog::NoRoom{};
    // None of these commands may reach the macro behind the dialog or close the dialog, including
    // the first and second buttons that other dialogs answer to.
    for (const Kind k : {Kind::DialogFirst, Kind::DialogSecond, Kind::Save, Kind::AddRule, Kind::Remove}) {
        execute(e, cmd(k));
        EXPECT_TRUE(e.dialog) << int(k);
    }
    execute(e, cmd(Kind::Done));
    EXPECT_FALSE(e.dialog);
    stop_editing(e);
    go_back(e);
    EXPECT_EQ(requests_of<request::Close>(e).size(), 1u);
}

TEST(MacroEditorInput, NavigationMovesTheFocusAndStepsTheIconGrid) {
    MacroEditor e = editing();
    execute(e, cmd(Kind::ChooseIcon));
    front::FrontFrame frame;
    // Moving the focus works on the laid-out rows, so view has to run before the first input and
    // again after the highlighted tile is changed by hand.
    view(e, frame, context());
    ASSERT_EQ(e.host.focus[kMainPane], cmd(Kind::IconTiles));
    auto& icon = std::get<screen::PickIcon>(e.screen);
    icon.highlighted = 19;
    view(e, frame, context());
    // Tile 19 is the last of the 20. Right neither wraps to the first tile nor leaves the grid,
    // whereas Down from the last line hands the focus to the next item.
    handle_input(e, NavInput::Right);
    EXPECT_EQ(std::get<screen::PickIcon>(e.screen).highlighted, 19u);
    handle_input(e, NavInput::Down);  // the last line: the focus moves on
    EXPECT_EQ(e.host.focus[kMainPane], cmd(Kind::UseIcon));
    handle_input(e, NavInput::Up);
    EXPECT_EQ(e.host.focus[kMainPane], cmd(Kind::IconTiles));
    std::get<screen::PickIcon>(e.screen).highlighted = 0;
    view(e, frame, context());
    handle_input(e, NavInput::Down);
    // How far one line down goes depends on how many tiles the layout puts in a row, so the test
    // asks just for some progress.
    EXPECT_GT(std::get<screen::PickIcon>(e.screen).highlighted, 0u) << "a step down the grid";
    handle_input(e, NavInput::Confirm);
    EXPECT_TRUE(std::holds_alternative<screen::Macro>(e.screen));
    // Index 0 is the tile without a named icon, and indexes 1 to 19 stand for the names. Any tile
    // below the first line therefore has to leave a name behind.
    EXPECT_FALSE(e.edited->icon.empty());
}

TEST(MacroEditorText, TypingKeepsTheLimitsAndErasesWholeCharacters) {
    MacroEditor e = editing();
    e.host.focus[kMainPane] = cmd(Kind::NameField);
    e.edited->name = std::string(31, 'n');
    // 31 characters leave room for one more under the limit of 32, so "x" is kept and the rest
    // dropped instead of refusing the whole input.
    insert_text(e, "xyz");
    EXPECT_EQ(e.edited->name, std::string(31, 'n') + "x");
    e.edited->name = "ab";
    // Tabs and line breaks are removed from the text, and the characters around them are kept.
    insert_text(e, "c\td\ne");
    EXPECT_EQ(e.edited->name, "abcde");
    // The emoji is one character of four bytes. Erasing by bytes would leave a broken sequence at
    // the end of the name.
    insert_text(e, "😀");
    erase_last_char(e);
    EXPECT_EQ(e.edited->name, "abcde");
    e.edited->notice = "old";
    e.edited->name.clear();
    erase_last_char(e);
    EXPECT_FALSE(e.edited->notice) << "erasing nothing still clears the notice";

    // Words on the EditStep screen: cut on a character boundary, and the macro is untouched.
    e.screen = screen::EditStep{step(MacroAction::Say{std::string(1019, 'w')}), 0, 1};
    e.host.focus[kMainPane] = cmd(Kind::WordsField);
    const MacroSaveState before = e.edited->save_state;
    // 1019 bytes plus the two of "é" would pass the limit of 1020. The character is left out whole
    // rather than cut to its first byte.
    insert_text(e, "é");
    EXPECT_EQ(std::get<MacroAction::Say>(std::get<screen::EditStep>(e.screen).step.command).words.size(), 1019u);
    EXPECT_EQ(e.edited->save_state, before);
    // Any other focus takes nothing.
    e.host.focus[kMainPane] = cmd(Kind::Save);
    insert_text(e, "q");
    erase_last_char(e);
    EXPECT_EQ(std::get<MacroAction::Say>(std::get<screen::EditStep>(e.screen).step.command).words.size(), 1019u);
}

TEST(MacroEditorLabels, ActionsStepsAndCounts) {
    EXPECT_EQ(action_label(MacroAction::Action{999999}), strings::text("action_use"));
    EXPECT_EQ(action_label(MacroAction::Ability{0}), strings::text_with("macro_ability", {{"n", "1"}}));
    // The index is an 8-bit number shown from 1, so the addition has to happen in a wider type:
    // 255 must read as 256, not 0.
    EXPECT_EQ(action_label(MacroAction::Ability{255}), strings::text_with("macro_ability", {{"n", "256"}}));
    EXPECT_EQ(step_detail(MacroAction::Flight{0}), "");
    EXPECT_EQ(step_detail(MacroAction::Flight{7}), strings::text_with("flight_point", {{"point", "7"}}));
    // The states are 0 for nothing to do, 1 for too long and 2 for ready, with 0 and 1 matching
    // the problem constants. Blank words are judged after trimming but length before it, so 250
    // letters and 6 spaces make 256 bytes and are too long.
    const std::vector<std::pair<StepAction, std::uint8_t>> states = {
        {MacroAction::Say{"   "}, 0}, {MacroAction::Say{std::string(255, 'a')}, 2},
        {MacroAction::Say{std::string(250, 'a') + std::string(6, ' ')}, 1}, {MacroAction::Flight{0}, 0},
        {MacroAction::Flight{3}, 2}, {MacroAction::Use{}, 2},
    };
    for (const auto& [action, state] : states) EXPECT_EQ(step_state(action), state);
    EXPECT_EQ(count_label(1234, 8), strings::text_with("macro_count", {{"n", "1234"}, {"count", "8"}}));
    // Letters are counted as characters after trimming: "É" takes two bytes and still counts as
    // one.
    EXPECT_EQ(first_two_letters("  Éva "), "Év");
    EXPECT_EQ(first_two_letters("x"), "x");
    EXPECT_EQ(first_two_letters(""), "");
}

TEST(MacroEditorView, ListScreenByScopeAndCharacter) {
    MacroEditor alone = open({entry(1, "One")}, std::nullopt);
    const PaneContent none = main_content(alone);
    EXPECT_TRUE(rows_of<pane::row::Tabs<MacroEditorCommand>>(none).empty());
    EXPECT_NE(rows_of<pane::row::Note>(none).at(0).text.find(strings::text("macro_saved_every")), std::string::npos);

    std::vector<MacroListEntry> list;
    // Sixty macros with bit 31 set reach kCharacterLimit exactly. The three without it have to
    // stay out of that count, and the sixty out of the account's.
    for (std::uint32_t i = 1; i <= 60; ++i) list.push_back(entry(kCharacterBit | i, "C" + std::to_string(i)));
    for (std::uint32_t i = 1; i <= 3; ++i) list.push_back(entry(i, "A" + std::to_string(i)));
    MacroEditor e = open(list, "Brin");
    e.scope = MacroScope::Character;
    PaneContent full = main_content(e);
    EXPECT_EQ(rows_of<pane::row::Tabs<MacroEditorCommand>>(full).size(), 1u);
    // A full scope still shows both buttons, drawn dashed, with a note at the end giving the
    // reason. The account's scope, at 3 of 120, stays open for new macros.
    EXPECT_TRUE(button(full, Kind::NewMacro)->dashed);
    EXPECT_TRUE(button(full, Kind::NewOpener)->dashed);
    EXPECT_EQ(rows_of<pane::row::Note>(full).back().text, strings::text("macro_no_room_line"));
    e.scope = MacroScope::Account;
    const PaneContent account = main_content(e);
    EXPECT_EQ(rows_of<pane::row::ListItem<MacroEditorCommand>>(account).size(), 3u);
    EXPECT_FALSE(button(account, Kind::NewMacro)->dashed);
    EXPECT_NE(rows_of<pane::row::Note>(account).at(0).text.find(count_label(3, 120)), std::string::npos);
}

TEST(MacroEditorView, SaveButtonFollowsTheSaveState) {
    struct Case {
        MacroSaveState state;
        std::string label;
        bool dashed;
        std::optional<std::string> badge;
    };
    // Save is solid in one state only, when there is something unsaved and this copy is not on its
    // way. While saving, the not-saved badge stays, because nothing has been confirmed yet.
    const std::vector<Case> cases = {
        {MacroSaveState::Unchanged, strings::text("macro_save"), true, {}},
        {MacroSaveState::NotSaved, strings::text("macro_save"), false, strings::text("macro_badge_not_saved")},
        {MacroSaveState::Saving, strings::text("macro_saving"), true, strings::text("macro_badge_not_saved")},
        {MacroSaveState::Saved, strings::text("macro_save"), true, {}},
        {MacroSaveState::DeviceOnly, strings::text("macro_save"), true, strings::text("macro_badge_device")},
    };
    for (const Case& c : cases) {
        MacroEditor e = editing();
        // Set after the macro was marked changed, so the content is built from this state and not
        // from one the editor worked out.
        e.edited->save_state = c.state;
        const PaneContent content = main_content(e);
        const auto save_button = button(content, Kind::Save);
        ASSERT_TRUE(save_button);
        EXPECT_EQ(save_button->label, c.label);
        EXPECT_EQ(save_button->dashed, c.dashed);
        EXPECT_EQ(content.badge ? std::optional<std::string>(content.badge->text) : std::nullopt, c.badge);
        // Never saved: no bar, no delete.
        EXPECT_TRUE(button(content, Kind::PutOnBar)->dashed);
        EXPECT_FALSE(button(content, Kind::Delete));
    }
}

TEST(MacroEditorView, KeptOnThisDeviceIsSaidOnce) {
    const std::string line = strings::text("macro_device_line");
    // How often the built Macro screen says it, in its notice card and its notes.
    const auto said = [&](MacroEditor& e) {
        front::FrontFrame frame;
        view(e, frame, context());
        EXPECT_TRUE(e.host.panes[kMainPane]);
        // Typed as std::size_t because both returns of the lambda must deduce the same type.
        if (!e.host.panes[kMainPane]) return std::size_t{0};
        std::size_t n = 0;
        for (const PaneRow& row : e.host.panes[kMainPane]->content.rows) {
            if (const auto* card = std::get_if<pane::row::Card<MacroEditorCommand>>(&row)) n += card->text == line;
            if (const auto* note = std::get_if<pane::row::Note>(&row)) n += note->text == line;
        }
        return n;
    };
    // A new macro whose save the account could not take: the device numbers it.
    MacroEditor fresh = editing();
    Reply kept;
    kept.reason = SyncError::unavailable;
    // The largest number without bit 31, so it does not read as a character's macro. It comes from
    // the device, not the account, and the bar cannot use it.
    kept.id = 0x7FFF'FFFFu;
    apply_save_result(fresh, write_op(), kept, saved_now(fresh));
    ASSERT_EQ(fresh.edited->notice, line);
    EXPECT_EQ(said(fresh), 1u);
    // Opened again from the list, with no notice: the note under the bar button says it.
    MacroListEntry listed = entry(0x7FFF'FFFFu, "Hop");
    listed.device_only = true;
    listed.unnumbered = true;
    MacroEditor again = open({listed}, "Brin");
    execute(again, cmd(Kind::OpenMacro, 0x7FFF'FFFFu));
    // The notice belongs to the editing session and is gone when the macro is opened again, so the
    // note has to say the line instead. With the notice showing, the note must stay silent or the
    // line would appear twice.
    ASSERT_FALSE(again.edited->notice);
    EXPECT_EQ(said(again), 1u);
}

TEST(MacroEditorView, DialogsNameTheMacroAndItsSlot) {
    MacroEditor e = open({entry(1, "One")}, std::nullopt);
    e.bar_slots = {{10, 1}};
    execute(e, cmd(Kind::OpenMacro, 1));
    execute(e, cmd(Kind::Delete));
    const auto content = dialog_content(e);
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->card);
    EXPECT_EQ(rows_of<pane::row::Note>(*content).at(0).text, "Shift tier, key 2 becomes empty. This cannot be undone.");
    e.dialog.reset();
    EXPECT_FALSE(dialog_content(e));
    // The step menu's move buttons.
    e.edited->rules[0] = MacroRule{{}, {step(MacroAction::Use{}), step(MacroAction::Attack{}), step(MacroAction::Mount{})}, {}, true, {}};
    // Each row gives the step's index and whether moving up and down are dashed. Of three steps,
    // the first cannot go up and the last, index 2, cannot go down.
    for (const auto& [at, up, down] : std::vector<std::tuple<std::size_t, bool, bool>>{{0, true, false}, {2, false, true}}) {
        e.dialog = dialog::StepMenu{0, at};
        const auto menu = *dialog_content(e);
        EXPECT_EQ(button(menu, Kind::MoveUp)->dashed, up);
        EXPECT_EQ(button(menu, Kind::MoveDown)->dashed, down);
    }
    e.dialog = dialog::KeepFirst{0};
    EXPECT_EQ(rows_of<pane::row::Note>(*dialog_content(e)).at(0).text, strings::text_with("macro_keep_first_body", {{"count", "3"}}));
}

TEST(MacroEditorView, FiringRuleAndProblemMarks) {
    MacroEditor e = editing();
    MacroRule swim;
    swim.conditions[1] = true;
    swim.steps = {step(MacroAction::Use{})};
    MacroRule kept = swim;
    kept.conditions = {};
    // The rule has no visible condition, yet the editor holds a code it cannot show as a choice.
    // It must not be marked as the firing rule, or the mark would ignore a condition the record
    // still has.
    kept.kept_codes = {12};
    MacroRule always;
    always.steps = {step(MacroAction::Attack{})};
    e.edited->rules = {swim, kept, always};
    const auto values = [](const PaneContent& c) {
        std::vector<std::optional<std::string>> out;
        for (const auto& r : rows_of<pane::row::ListItem<MacroEditorCommand>>(c)) {
            if (r.item && r.item->kind == Kind::OpenRule) out.push_back(r.value ? std::optional(r.value->text) : std::nullopt);
        }
        return out;
    };
    const std::string fires = strings::text("macro_fires_now");
    // conditions_now is all false, so the swimming rule does not match and the rule with the kept
    // code is passed over. The mark lands on the third rule, the first one known to match.
    EXPECT_EQ(values(main_content(e)), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, fires}));
    e.edited->problem = kProblemNoAction;
    e.edited->problem_rule = 2;
    // A rule has room for one mark, and the problem takes the place of the firing text.
    EXPECT_EQ(values(main_content(e)).back(), strings::text("macro_needs_action"));
    e.edited->rules = {swim};
    e.edited->problem = kNoProblem;
    EXPECT_EQ(rows_of<pane::row::Note>(main_content(e)).back().text, strings::text("macro_put_after_save"));
    bool nothing = false;
    for (const auto& n : rows_of<pane::row::Note>(main_content(e))) nothing |= n.text == strings::text("macro_nothing_fires");
    EXPECT_TRUE(nothing);
}

TEST(MacroEditorView, ViewDrawsBothPanesAndSetsTheLayout) {
    MacroEditor e = editing();
    front::FrontFrame frame;
    view(e, frame, context(1));
    EXPECT_TRUE(e.wide_layout);
    EXPECT_EQ(e.host.panes[kMainPane]->content.width, 720.0f);
    const std::size_t alone = frame.surfaces.size();
    EXPECT_GT(alone, 0u);
    // The new macro differs from its baseline, so going back opens the Leave dialog, and the next
    // view has two panes to build.
    go_back(e);  // Leave
    front::FrontFrame both;
    view(e, both, context(0));
    EXPECT_TRUE(e.host.panes[kDialogPane]);
    EXPECT_FALSE(e.wide_layout);
    // The pointer on the dialog's first button saves.
    const auto& layout = e.host.panes[kDialogPane]->layout;
    pane::Point at{};
    for (const auto& box : layout.rows) {
        if (box.item == cmd(Kind::DialogFirst)) at = {box.rect[0] + box.rect[2] / 2, box.rect[1] + box.rect[3] / 2};
    }
    // A press and a release on the same button carry out its command. The first button of the
    // Leave dialog saves and remembers to leave, so one Save is queued and the macro stays open
    // until the answer.
    pointer_pressed(e, at);
    pointer_released(e, at);
    EXPECT_EQ(requests_of<request::Save>(e).size(), 1u);
    EXPECT_TRUE(e.leave_after_save);
}

}  // namespace
}  // namespace qm::macro_editor

// The walk's services over the editor's list.
namespace qm::walk {
namespace {

MacroAction gated_step(MacroAction::Command command, std::uint8_t gate = 0) { return MacroAction{std::move(command), gate}; }

TEST(MacroEntriesTest, StepValuesCountTheRulesStepsInOrder) {
    MacroRecord record;
    // In this namespace MacroRule is the stored rule with a Single or Sequence body, not the
    // editor's rule of the same name used in the tests above.
    record.rules.push_back(MacroRule{{}, MacroRule::Single{gated_step(MacroAction::Say{"hello"}, 1)}});
    record.rules.push_back(MacroRule{
        {}, MacroRule::Sequence{{gated_step(MacroAction::Ability{3}), gated_step(MacroAction::Flight{12}), gated_step(MacroAction::Attack{})}}});
    const std::vector<MacroRow> rows{MacroRow{record, 1, 5, false}};
    // Every value reads back as the step it came from.
    for (std::size_t column = 0; column < 4; ++column) {
        const auto value = macro_step_value(0, column, rows);
        ASSERT_TRUE(value);
        // Columns run on across the rules: column 0 is the single step of rule 0, and columns 1 to
        // 3 are steps 0 to 2 of rule 1, hence column - 1.
        const MacroAction& stored = column == 0 ? std::get<MacroRule::Single>(record.rules[0].body).action
                                                : std::get<MacroRule::Sequence>(record.rules[1].body).steps[column - 1];
        EXPECT_EQ(step_of_value(*value), stored);
    }
    // The value's first number decides which type its payload must have. Number 2 needs a string,
    // so a byte is refused rather than converted, and the number 7 below gives no step either.
    EXPECT_FALSE(step_of_value(StepValue{2, std::uint8_t{1}, 0})) << "words of the wrong form";
    EXPECT_FALSE(step_of_value(StepValue{7, std::monostate{}, 0}));
    EXPECT_EQ(macro_step_value(0, 0, rows), (StepValue{2, std::string("hello"), 1}));
    EXPECT_EQ(macro_step_value(0, 1, rows), (StepValue{6, std::uint8_t{3}, 0}));
    EXPECT_EQ(macro_step_value(0, 2, rows), (StepValue{3, std::uint16_t{12}, 0}));
    EXPECT_EQ(macro_step_value(0, 3, rows), (StepValue{5, std::monostate{}, 0}));
    // The two rules hold four steps, so column 4 is past the end, and row 1 is past the single
    // macro. Both give an empty result instead of reading out of range.
    EXPECT_FALSE(macro_step_value(0, 4, rows).has_value());
    EXPECT_FALSE(macro_step_value(1, 0, rows).has_value());
}

TEST(MacroEntriesTest, AStoredEntryDecodesWithItsNumberOrNotAtAll) {
    MacroRecord charge;
    charge.name = "Charge";
    charge.rules.push_back(MacroRule{{}, MacroRule::Single{gated_step(MacroAction::Attack{})}});
    const auto bytes = macros::encode_record(charge);
    ASSERT_TRUE(bytes);
    const auto decoded = decode_macro_entry(0x8000'0002u, settings_sync::Copy{1, *bytes});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->first.name, "Charge");
    // The number is handed back as it was given, bit 31 included, so a character's macro remains
    // recognisable next to its decoded record.
    EXPECT_EQ(decoded->second, 0x8000'0002u);
    EXPECT_FALSE(decode_macro_entry(1, settings_sync::Copy{1, {'n', 'o', 't'}}).has_value());
}

}  // namespace
}  // namespace qm::walk
