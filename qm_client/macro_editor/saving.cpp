/*
 * Saves the edited macro, settles the answer, and builds some of the editor's rows and texts. save
 * checks name and rules, encodes the record and queues a request under a new number, one save in
 * flight at a time. apply_save_result accepts the answer with that number and passes it to
 * apply_reply if the macro is still as it was sent, or to settle_behind if it was edited since.
 * save_in_flight, sent, save_waiting and leave_after_save carry the state from one to the other.
 */
#include <algorithm>

#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/panes/layout.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::macro_editor {

namespace {

namespace row = pane::row;
using Item = MacroEditorCommand;
using settings_sync::SyncError;

constexpr std::uint8_t kToneInfo = 1;
constexpr std::uint8_t kToneQuiet = 2;
constexpr std::uint8_t kToneWarning = 3;

bool blank(std::string_view text) { return text_rules::trim_white_space(text).empty(); }

// Needs an edited macro. It has to come after refuse_save, which sets the main pane's scroll to 0
// and would undo the scrolling done here.
void point_at_rule(MacroEditor& editor, std::size_t rule, std::uint8_t problem) {
    editor.edited->problem_rule = rule;
    editor.edited->problem = problem;
    editor.host.focus[kMainPane] = MacroEditorCommand::of(Kind::OpenRule, rule);
    pane::scroll_to_focus(editor.host, kMainPane);
}

// The first rule problem, in rule and step order: a missing action, or words too long.
std::optional<std::pair<std::size_t, std::uint8_t>> rule_problem(const std::vector<MacroRule>& rules) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].steps.empty()) return std::pair{i, kProblemNoAction};
        for (const MacroStep& step : rules[i].steps) {
            // Destination 0 stands for none chosen, as in step_detail and step_state, so the step
            // counts as having no action.
            if (const auto* flight = std::get_if<MacroAction::Flight>(&step.command); flight && flight->destination == 0) {
                return std::pair{i, kProblemNoAction};
            }
            if (const auto* say = std::get_if<MacroAction::Say>(&step.command)) {
                // Blank words count as a missing action even when they are also too long, so this
                // test comes before the length.
                if (blank(say->words)) return std::pair{i, kProblemNoAction};
                if (say->words.size() > kMaxWordsBytes) return std::pair{i, kProblemTooLong};
            }
        }
    }
    return std::nullopt;
}

void keep_on_edited(MacroEditor& editor) {
    EditedMacro& e = *editor.edited;
    // Reached only from apply_reply, while the macro still equals what was sent, so its present
    // content can serve as the baseline.
    editor.baseline = MacroBaseline{e.name, e.icon, e.rules};
    editor.dialog.reset();
    editor.host.scroll[kMainPane] = 0;
}

// The answer to the save in flight after the macro changed meanwhile: the account's id and
// version stay with the macro, so that the next save updates it instead of making another.
void take_numbers(EditedMacro& e, const settings_sync::Reply& reply) {
    if (reply.reason) return;
    if (reply.id) {
        e.id = reply.id;
        e.unnumbered = false;
    }
    if (reply.current) e.version = reply.current->version;
}

// The answer to the save in flight for a macro edited since. A save that landed, on the account
// or on this device, carried what the account is to hold from now on: that is the baseline the
// macro is compared with. A refused one leaves the account's copy, and the baseline, as it was.
void settle_behind(MacroEditor& editor, const settings_sync::Reply& reply, const std::optional<MacroBaseline>& sent) {
    EditedMacro& e = *editor.edited;
    const bool kept_here = reply.reason == SyncError::unavailable;
    if (!reply.reason) {
        take_numbers(e, reply);
    } else if (kept_here && !e.id && reply.id) {
        // This id is not the account's. The unnumbered mark makes bar_id withhold it until a later
        // answer or take_account_number brings the account's own.
        e.id = reply.id;
        e.unnumbered = true;
    }
    const bool landed = !reply.reason || kept_here;
    // The baseline has to move before the comparison below. Say the baseline was "A", "AB" was
    // sent and "A" was typed back since: once the save lands, "AB" is the baseline and the macro
    // counts as not saved, though it matches the old one.
    if (landed && sent) editor.baseline = *sent;
    if (edited_differs(editor)) {
        e.save_state = MacroSaveState::NotSaved;
    } else if (landed) {
        e.save_state = kept_here ? MacroSaveState::DeviceOnly : MacroSaveState::Saved;
    } else {
        // The save was refused, but the macro is back at the old baseline, so there is nothing
        // left to save.
        e.save_state = MacroSaveState::Unchanged;
    }
}

void apply_reply(MacroEditor& editor, const settings_sync::Reply& reply) {
    EditedMacro& e = *editor.edited;
    if (!reply.reason) {
        take_numbers(e, reply);
        e.save_state = MacroSaveState::Saved;
        e.notice = strings::text_with("macro_saved", {{"name", e.name}});
        e.notice_warning = false;
        e.notice_retry = false;
        e.notice_tone = kToneInfo;
        keep_on_edited(editor);
        // Has to be the last step: stop_editing resets editor.edited, and e refers into it.
        if (std::exchange(editor.leave_after_save, false)) stop_editing(editor);
        return;
    }
    switch (*reply.reason) {
        case SyncError::invalid:
        case SyncError::reserved: refuse_save(editor, "macro_refused_game", kToneWarning, true); return;
        case SyncError::size: refuse_save(editor, "macro_refused_long", kToneWarning, false); return;
        case SyncError::conflict: {
            e.save_state = MacroSaveState::NotSaved;
            editor.leave_after_save = false;
            std::optional<MacroRecord> other;
            if (reply.current) {
                // The dialog needs the other copy in readable form. When there is none, or it does
                // not decode, the conflict ends as a plain refusal below.
                if (auto decoded = macros::decode_record(reply.current->value)) other = std::move(*decoded);
            }
            if (!other) {
                refuse_save(editor, "macro_refused_game", kToneWarning, true);
                return;
            }
            editor.dialog = dialog::Conflict{std::move(*other), reply.current->version};
            editor.host.focus[kDialogPane] = MacroEditorCommand::of(Kind::DialogFirst);
            pane::scroll_to_focus(editor.host, kDialogPane);
            return;
        }
        case SyncError::limit:
            refuse_save(editor, "macro_refused_game", kToneWarning, true);
            // refuse_save writes a notice and closes any dialog, so the notice is dropped and
            // NoRoom set only after that call.
            editor.edited->notice.reset();
            editor.dialog = dialog::NoRoom{};
            return;
        case SyncError::missing:
            e.save_state = MacroSaveState::NotSaved;
            editor.leave_after_save = false;
            editor.dialog = dialog::Gone{};
            editor.host.focus[kDialogPane] = MacroEditorCommand::of(Kind::DialogSecond);
            pane::scroll_to_focus(editor.host, kDialogPane);
            return;
        case SyncError::unavailable:
            // A new macro kept on this device is listed by a number of the device's: the
            // next save changes that one instead of making another.
            if (!e.id && reply.id) {
                e.id = reply.id;
                e.unnumbered = true;
            }
            e.save_state = MacroSaveState::DeviceOnly;
            e.notice = strings::text("macro_device_line");
            e.notice_warning = false;
            e.notice_retry = false;
            e.notice_tone = kToneQuiet;
            keep_on_edited(editor);
            // A macro kept only on this device stays open, even when leaving was asked for along
            // with the save.
            editor.leave_after_save = false;
            return;
        case SyncError::rate: refuse_save(editor, "macro_refused_rate", kToneQuiet, false); return;
    }
}

}  // namespace

// The reverse of rule_from_record. Conditions come out in a fixed order, kept codes first, then
// keys, then the four flags, whatever order they were stored in. A plain rule without steps is
// left out; save has already refused such a rule before it calls this.
std::vector<::qm::MacroRule> record_entries(const std::vector<MacroRule>& rules) {
    std::vector<::qm::MacroRule> out;
    for (const MacroRule& rule : rules) {
        ::qm::MacroRule entry;
        for (const std::uint8_t code : rule.kept_codes) entry.conditions.push_back(static_cast<MacroCondition>(code));
        // Codes 0 to 2 say that key k is held, 3 to 5 that it is not: key 1 gives code 1 or 4. A
        // key in neither state adds no condition.
        for (std::uint8_t k = 0; k < 3; ++k) {
            if (rule.held[k] == kHeld) entry.conditions.push_back(static_cast<MacroCondition>(k));
            if (rule.held[k] == kNotHeld) entry.conditions.push_back(static_cast<MacroCondition>(k + 3));
        }
        constexpr std::array<MacroCondition, 4> flags{MacroCondition::Mounted, MacroCondition::Swimming,
                                                      MacroCondition::Climbing, MacroCondition::Indoors};
        for (std::size_t c = 0; c < 4; ++c) {
            if (rule.conditions[c]) entry.conditions.push_back(flags[c]);
        }
        // The flag decides the form, not the number of steps, so a sequence of one step is still
        // written as a sequence.
        if (rule.sequence) {
            entry.body = ::qm::MacroRule::Sequence{rule.steps};
        } else if (!rule.steps.empty()) {
            entry.body = ::qm::MacroRule::Single{rule.steps.front()};
        } else {
            continue;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

void save(MacroEditor& editor) {
    if (!editor.edited) return;
    // One save at a time: a second waits for the first one's answer, which may number the macro.
    if (editor.save_in_flight) {
        editor.save_waiting = true;
        return;
    }
    // A copy, so that what is read below stays as it was on entry while refuse_save changes the
    // live macro.
    const EditedMacro e = *editor.edited;
    if (blank(e.name)) {
        refuse_save(editor, "macro_refused_name", kToneWarning, false);
        editor.edited->name_problem = true;
        editor.host.focus[kMainPane] = MacroEditorCommand::of(Kind::NameField);
        pane::scroll_to_focus(editor.host, kMainPane);
        return;
    }
    if (const auto problem = rule_problem(e.rules)) {
        const auto [rule, kind] = *problem;
        if (kind == kProblemNoAction) {
            refuse_save(editor, "macro_refused_rule", kToneWarning, false);
            // Replaces the notice refuse_save has just written with one that names the rule,
            // counted from 1: index 0 shows as 1.
            editor.edited->notice = strings::text_with("macro_refused_rule", {{"n", std::to_string(rule + 1)}});
        } else {
            refuse_save(editor, "macro_refused_long", kToneWarning, false);
        }
        point_at_rule(editor, rule, kind);
        return;
    }
    const MacroRecord record{e.name, e.icon, record_entries(e.rules)};
    auto encoded = macros::encode_record(record);
    if (!encoded) {
        if (encoded.error() == MacroRecordError::TooLarge) {
            refuse_save(editor, "macro_refused_long", kToneWarning, false);
        } else {
            refuse_save(editor, "macro_refused_game", kToneWarning, true);
        }
        return;
    }
    EditedMacro& live = *editor.edited;
    live.save_state = MacroSaveState::Saving;
    live.notice.reset();
    live.name_problem = false;
    live.problem = kNoProblem;
    // After UINT32_MAX comes 1, so 0 is never given out. The new number lets apply_save_result
    // tell this save's answer from that of an earlier one.
    editor.last_save = editor.last_save == UINT32_MAX ? 1 : editor.last_save + 1;
    editor.save_in_flight = editor.last_save;
    // What this save carries. mark_changed compares later edits with it, and settle_behind makes
    // it the baseline once the save has landed.
    editor.sent = MacroBaseline{e.name, e.icon, e.rules};
    editor.requests.push_back(request::Save{std::move(*encoded), e.id, e.version, e.character, editor.last_save});
}

void apply_save_result(MacroEditor& editor, const settings_sync::Operation& operation,
                       const settings_sync::Reply& reply, std::uint32_t save_number) {
    if (!std::holds_alternative<settings_sync::Operation::WriteMacro>(operation.value)) return;
    // Only the answer to the save in flight counts. edit_macro and stop_editing clear that number,
    // so a late answer for a macro no longer open ends here.
    if (!editor.edited || !editor.save_in_flight || *editor.save_in_flight != save_number) return;
    // Cleared before the answer is applied: the call to save below would otherwise find a save in
    // flight and merely set save_waiting again.
    editor.save_in_flight.reset();
    const std::optional<MacroBaseline> sent = std::exchange(editor.sent, std::nullopt);
    const bool waiting = std::exchange(editor.save_waiting, false);
    // mark_changed keeps Saving only while the macro equals what was sent, so this state tells
    // whether the answer is about the macro as it stands.
    const bool own = editor.edited->save_state == MacroSaveState::Saving;
    if (own) {
        apply_reply(editor, reply);
        return;
    }
    settle_behind(editor, reply, sent);
    // A save asked for meanwhile goes out only for a macro changed since: when the answer was the
    // macro's own, a refusal's notice or dialog tells the user what to do before saving again.
    if (!waiting) return;
    // leave_after_save stays set on this branch, so the answer to the new save can still close the
    // macro.
    if (editor.edited->save_state == MacroSaveState::NotSaved) {
        save(editor);
    } else if (std::exchange(editor.leave_after_save, false) && editor.edited->save_state != MacroSaveState::DeviceOnly) {
        // Asked to save and leave, and the account already holds the macro as it stands.
        stop_editing(editor);
    }
}

// Besides the notice, this cancels a planned leave, closes the dialog and shows the macro screen
// from its top. A caller that wants a dialog, a scrolled focus or another notice sets it after
// this call. Without an edited macro only the notice part is skipped.
void refuse_save(MacroEditor& editor, std::string_view key, std::uint8_t tone, bool retry) {
    if (editor.edited) {
        EditedMacro& e = *editor.edited;
        e.save_state = MacroSaveState::NotSaved;
        e.notice = strings::text(key);
        e.notice_warning = tone == kToneWarning;
        e.notice_retry = retry;
        e.notice_tone = tone;
    }
    editor.leave_after_save = false;
    editor.dialog.reset();
    editor.screen = screen::Macro{};
    editor.return_screen.reset();
    editor.host.scroll[kMainPane] = 0;
}

// Length is counted in bytes, and the note gives the excess: words 3 bytes over the limit show 3.
void words_rows(const std::string& words, std::vector<PaneRow>& rows) {
    const std::size_t length = words.size();
    const bool long_words = length > kMaxWordsBytes;
    rows.push_back(row::TextField<Item>{strings::text("macro_words"), words, count_label(length, kMaxWordsBytes),
                                        MacroEditorCommand::of(Kind::WordsField), long_words});
    if (long_words) {
        rows.push_back(row::Note{
            strings::text_with("macro_words_long", {{"count", std::to_string(length - kMaxWordsBytes)}}), kToneWarning});
    } else if (blank(words)) {
        rows.push_back(row::Note{strings::text("macro_words_empty"), kToneWarning});
    }
}

PaneRow destination_row(const StepAction& action) {
    row::ListItem<Item> r;
    r.name = strings::text("macro_destination");
    r.detail = step_detail(action);
    // step_detail gives an empty text for destination 0, and that is what brings up the warning.
    if (r.detail.empty()) r.value = row::Value{strings::text("macro_needs_action"), kToneWarning};
    r.item = MacroEditorCommand::of(Kind::PickDestination);
    r.chevron = true;
    return r;
}

std::string place_text(std::uint8_t slot) {
    static constexpr std::array<std::string_view, 3> kTiers{"bar_tier_base", "bar_tier_shift", "bar_tier_ctrl"};
    static constexpr std::string_view kKeys = "1234QERF";
    // Slots count from 1, eight keys to a tier, and 0 is read as 1. Slot 12 gives b = 11, so tier
    // 1 and key index 3: the shift tier's "4".
    const unsigned b = slot == 0 ? 0u : slot - 1u;
    // The cap keeps the index inside kTiers for slots past 24.
    const unsigned tier = std::min(b / 8, 2u);
    return strings::text_with("macro_place",
                              {{"set", strings::text(kTiers[tier])}, {"slot", std::string(1, kKeys[b % 8])}});
}

}  // namespace qm::macro_editor
