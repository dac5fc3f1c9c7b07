/*
 * Builds what the macro editor shows and draws it. main_content picks a builder by the variant in
 * editor.screen, dialog_content does the same for the optional editor.dialog, and view passes both
 * results to the pane host and draws what the host then holds. The builders read the editor
 * through const references and return rows that carry MacroEditorCommand values, so a press is
 * described here but not acted on. Builders that dereference editor.edited rely on main_content
 * having checked it. view must set wide_layout before any content is built, because base takes the
 * pane width from it.
 */
#include <algorithm>

#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/panes/draw.hpp"
#include "qm_client/panes/updates.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::macro_editor {

namespace {

namespace row = pane::row;
using Item = MacroEditorCommand;
using pane::PaneTileContent;

// The result of icons::icon_for_name that tile_for reads as "no such icon", which makes it show
// letters instead.
constexpr std::uint8_t kNoIcon = 255;
// One character per key position within a tier, so position 4 is labelled Q. place_on_bar_screen
// lays out eight tiles to match.
constexpr std::string_view kKeyLabels = "1234QERF";

MacroEditorCommand command_for(Kind kind, std::uint64_t value = 0) { return MacroEditorCommand::of(kind, value); }
std::string text(std::string_view key) { return strings::text(key); }
std::string num(std::uint64_t n) { return std::to_string(n); }
// The modulo keeps the index inside the eight labels: 9 gives "2" rather than reading past the
// end.
std::string key_label(std::size_t k) { return std::string(1, kKeyLabels[k % 8]); }

row::Button<Item> button(std::string label, Kind kind, bool primary = false, bool dashed = false) {
    return row::Button<Item>{std::move(label), command_for(kind), primary, dashed};
}

row::ListItem<Item> list_item(std::string name, MacroEditorCommand item) {
    row::ListItem<Item> r;
    r.name = std::move(name);
    r.item = item;
    r.chevron = true;
    return r;
}

// The icon of the name when it is one, else the first two letters.
PaneTileContent tile_for(std::string_view icon, std::string_view name) {
    const std::uint8_t glyph = icons::icon_for_name(icon);
    if (glyph != kNoIcon) return PaneTileContent{PaneTileContent::Kind::Icon, glyph, {}};
    return PaneTileContent{PaneTileContent::Kind::Text, 0, first_two_letters(name)};
}

// The scope of a macro is stored in its id, as kCharacterBit. Comparing two bools covers both
// directions: an entry with the bit set matches the Character scope, and one without it matches
// when another scope is chosen.
bool in_scope(const MacroEditor& editor, const MacroListEntry& entry) {
    const bool character = (entry.id & kCharacterBit) != 0;
    return character == (editor.scope == MacroScope::Character);
}

// Gives the first entry of bar_slots that names this macro; if several do, the later ones are not
// reported. Slot numbers start at 1, as the sum in place_on_bar_screen shows, and an empty result
// means the macro is not on the bar.
std::optional<std::uint8_t> bar_slot_of(const MacroEditor& editor, std::uint32_t id) {
    const auto found = std::ranges::find(editor.bar_slots, id, &settings::BarSlot::macro_id);
    if (found == editor.bar_slots.end()) return std::nullopt;
    return found->slot;
}

// The pointer refers into editor.list, so it must not be kept across a change to that list. Null
// means no entry has this id.
const MacroListEntry* list_entry(const MacroEditor& editor, std::uint32_t id) {
    const auto found = std::ranges::find(editor.list, id, &MacroListEntry::id);
    return found == editor.list.end() ? nullptr : &*found;
}

// The common frame of the screens: title, a Back command and the width. Callers append their rows
// to the result.
PaneContent base(const MacroEditor& editor, std::string title) {
    PaneContent c;
    c.title = std::move(title);
    c.back = pane::PaneBack<Item>{text("back"), command_for(Kind::Back)};
    c.width = editor.wide_layout ? 720.0f : 560.0f;
    return c;
}

// Stands in when the screen needs an edited macro or a rule that is not there. It has no rows, but
// keeps Back so the player can still leave, and it ignores wide_layout.
PaneContent fallback() {
    PaneContent c;
    c.title = text("macro_list_title");
    c.back = pane::PaneBack<Item>{text("back"), command_for(Kind::Back)};
    c.width = 560.0f;
    return c;
}

PaneContent list_screen(const MacroEditor& editor) {
    PaneContent c = base(editor, text("macro_list_title"));
    if (editor.character_name) {
        // The scope's numeric value is used directly as the selected tab, so the order of the two
        // labels has to follow the order of the MacroScope values.
        c.rows.push_back(row::Tabs<Item>{{text("macro_account"), *editor.character_name}, command_for(Kind::Scope),
                                         static_cast<std::size_t>(editor.scope)});
    }
    const bool character = editor.scope == MacroScope::Character;
    // Counts the entries of the shown scope alone, since each scope has its own limit:
    // macro_limits[1] for the character, macro_limits[0] otherwise.
    const std::size_t n = static_cast<std::size_t>(
        std::ranges::count_if(editor.list, [&](const MacroListEntry& e) { return in_scope(editor, e); }));
    const std::uint16_t limit = editor.macro_limits[character ? 1 : 0];
    // The character wording needs a name to fill in, so a Character scope without a character name
    // falls back to the general sentence.
    const std::string saved = character && editor.character_name
                                  ? strings::text_with("macro_saved_for", {{"name", *editor.character_name}})
                                  : text("macro_saved_every");
    c.rows.push_back(row::Note{strings::text_with("macro_list_count", {{"saved", saved}, {"count", count_label(n, limit)}}), 0});
    if (editor.list_notice) {
        c.rows.push_back(row::Card<Item>{*editor.list_notice, std::nullopt, false,
                                         static_cast<std::uint8_t>(editor.list_notice_flag ? 1 : 0)});
    }
    for (const MacroListEntry& entry : editor.list) {
        if (!in_scope(editor, entry)) continue;
        // The command carries the macro's id and not its row position. Rows of the other scope are
        // skipped, so a position would not match an index in editor.list.
        row::ListItem<Item> r = list_item(entry.record.name, command_for(Kind::OpenMacro, entry.id));
        const std::size_t rules = entry.record.rules.size();
        const std::string rules_text = rules == 1 ? text("macro_rule_one") : strings::text_with("macro_rules", {{"count", num(rules)}});
        const std::optional<std::uint8_t> slot = bar_slot_of(editor, entry.id);
        r.detail = strings::text_with("macro_row_detail",
                                      {{"rules", rules_text}, {"place", slot ? place_text(*slot) : text("macro_not_on_bar")}});
        if (entry.device_only) r.value = row::Value{text("macro_not_saved_yet"), 2};
        r.tile = tile_for(entry.record.icon, entry.record.name);
        c.rows.push_back(std::move(r));
    }
    if (n == 0) {
        c.rows.push_back(row::Note{text("macro_none"), 0});
        c.rows.push_back(row::Note{text("macro_none_note"), 0});
    }
    // Uses >= so that a list already above its limit counts as full too. With a limit of 18, the
    // 18th macro dashes both buttons and adds the no-room line; a limit of 0 does so for an empty
    // list.
    const bool full = n >= limit;
    c.rows.push_back(button(text("macro_new"), Kind::NewMacro, true, full));
    c.rows.push_back(button(text("macro_new_opener"), Kind::NewOpener, false, full));
    c.rows.push_back(row::Note{text("macro_new_opener_note"), 0});
    if (full) c.rows.push_back(row::Note{text("macro_no_room_line"), 0});
    return c;
}

// Collects one phrase for each restriction and joins them with the "and" text. Keys and conditions
// left at "either" add nothing, so a rule without restrictions ends with no parts and reads as
// always. A held key plus swimming gives two parts and one joining text.
std::string condition_summary(const MacroEditor& editor, const MacroRule& rule) {
    std::vector<std::string> parts;
    for (std::size_t k = 0; k < 3; ++k) {
        if (rule.held[k] == kHeld) parts.push_back(strings::text_with("macro_when_held", {{"name", editor.held_key_labels[k]}}));
        if (rule.held[k] == kNotHeld) {
            parts.push_back(strings::text_with("macro_when_not_held", {{"name", editor.held_key_labels[k]}}));
        }
    }
    // Position in this table is the index into rule.conditions. rule_screen has a table in the
    // same order, and firing_rule reads conditions_now by the same index, so the order has to
    // change in all of them together.
    static constexpr std::array<std::string_view, 4> kConditions{"macro_mounted", "macro_swimming", "macro_climbing",
                                                                 "macro_indoors"};
    for (std::size_t c = 0; c < 4; ++c) {
        if (!rule.conditions[c]) continue;
        std::string t = text(kConditions[c]);
        // The label is written to stand alone, and here it lands inside a sentence. Taking
        // unsigned char matters: std::tolower is undefined for negative values, which bytes of
        // UTF-8 text above 127 would be as plain char.
        std::ranges::transform(t, t.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        parts.push_back(std::move(t));
    }
    if (parts.empty()) return text("macro_always");
    std::string joined;
    const std::string and_text = text("macro_when_and");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) joined += and_text;
        joined += parts[i];
    }
    return strings::text_with("macro_when", {{"conditions", joined}});
}

// A sequence is summed up by its number of steps, even when that is zero. Otherwise the first step
// speaks for the rule, and its detail is added only if it has one, which avoids a sentence with an
// empty place in it.
std::string action_summary(const MacroRule& rule) {
    if (rule.sequence) return strings::text_with("macro_steps_count", {{"count", num(rule.steps.size())}});
    if (rule.steps.empty()) return text("macro_no_action");
    const StepAction& action = rule.steps.front().command;
    const std::string detail = step_detail(action);
    if (detail.empty()) return action_label(action);
    return strings::text_with("macro_does", {{"action", action_label(action)}, {"detail", detail}});
}

// Finds the first rule, in list order, that the current keys and conditions satisfy. Order
// therefore decides: an unrestricted rule at the top hides those below it. The result is an index
// into rules, or empty when none fits.
std::optional<std::size_t> firing_rule(const MacroEditor& editor, const std::vector<MacroRule>& rules) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const MacroRule& r = rules[i];
        // A rule with kept codes is passed over whatever its conditions say, so a later rule can
        // be the one reported.
        if (!r.kept_codes.empty()) continue;
        bool holds = true;
        for (std::size_t k = 0; k < 3; ++k) {
            // Bit k of held_now is key k. With held_now at 5 (binary 101), keys 0 and 2 are down,
            // so a rule that wants key 2 not held fails while one that wants key 0 held passes. A
            // key set to neither value cannot fail the rule.
            const bool down = ((editor.held_now >> k) & 1u) != 0;
            if ((r.held[k] == kHeld && !down) || (r.held[k] == kNotHeld && down)) holds = false;
        }
        for (std::size_t c = 0; c < 4; ++c) {
            // A condition that is not set means "either", not "must be false", so only set ones
            // can rule the rule out.
            if (r.conditions[c] && !editor.conditions_now[c]) holds = false;
        }
        if (holds) return i;
    }
    return std::nullopt;
}

// Gives a screen reader the label of the icon. A name that named_icons() does not contain is
// spoken as the letters choice.
std::string icon_spoken(std::string_view icon) {
    for (const NamedIcon& named : named_icons()) {
        if (named.name == icon) return text(named.label_key);
    }
    return text("macro_icon_letters");
}

// Counts UTF-8 code points by skipping continuation bytes, which have the form 10xxxxxx. "é" is C3
// A9: C3 is counted, A9 masked with C0 gives 80 and is skipped, so the result is 1. A combining
// mark counts as a character of its own.
std::size_t name_chars(std::string_view name) {
    std::size_t n = 0;
    for (const char ch : name) {
        if ((static_cast<unsigned char>(ch) & 0xC0u) != 0x80u) ++n;
    }
    return n;
}

// Requires editor.edited to be set, which main_content checks before calling.
PaneContent macro_screen(const MacroEditor& editor) {
    const EditedMacro& e = *editor.edited;
    PaneContent c = base(editor, text("macro_card_title"));
    // A save in progress still shows the not-saved badge, because the macro is not stored until
    // the state moves on.
    if (e.save_state == MacroSaveState::NotSaved || e.save_state == MacroSaveState::Saving) {
        c.badge = pane::PaneBadge{text("macro_badge_not_saved"), 2};
    } else if (e.save_state == MacroSaveState::DeviceOnly) {
        c.badge = pane::PaneBadge{text("macro_badge_device"), 2};
    }
    if (e.notice) {
        row::Card<Item> card{*e.notice, std::nullopt, e.notice_warning, e.notice_tone};
        if (e.notice_retry) card.button = row::CardButton<Item>{text("macro_try_again"), command_for(Kind::TryAgain)};
        c.rows.push_back(std::move(card));
    }
    // The count is in characters rather than bytes, so a name with accented letters is measured
    // the way the player sees it.
    c.rows.push_back(row::TextField<Item>{text("macro_name"), e.name, count_label(name_chars(e.name), kMaxNameChars),
                                          command_for(Kind::NameField), e.name_problem});
    if (e.name_problem) c.rows.push_back(row::Note{text("macro_give_name"), 3});
    row::ListItem<Item> icon = list_item(text("macro_icon"), command_for(Kind::ChooseIcon));
    // Passing the edited name lets the letters tile follow the name field before anything is
    // saved.
    icon.tile = tile_for(e.icon, e.name);
    icon.spoken_name = strings::text_with("spoken_icon_row", {{"icon", icon_spoken(e.icon)}});
    c.rows.push_back(std::move(icon));
    c.rows.push_back(row::Caption{strings::text_with("macro_rules_heading", {{"count", count_label(e.rules.size(), kMaxRules)}})});
    c.rows.push_back(row::Note{text("macro_rules_note"), 0});
    // Works on the edited rules, saved or not, against the live key and condition state. When it
    // is empty it compares unequal to every index below, so no row gets the mark and the "nothing
    // fires" note appears instead.
    const std::optional<std::size_t> fires = firing_rule(editor, e.rules);
    for (std::size_t i = 0; i < e.rules.size(); ++i) {
        row::ListItem<Item> r = list_item(action_summary(e.rules[i]), command_for(Kind::OpenRule, i));
        r.detail = condition_summary(editor, e.rules[i]);
        // The problem is tested first, so a faulty rule shows its error even when it is also the
        // one that would fire.
        if (e.problem != kNoProblem && e.problem_rule == i) {
            r.value = row::Value{text(e.problem == kProblemTooLong ? "macro_words_too_long" : "macro_needs_action"), 3};
            r.error = true;
        } else if (fires == i) {
            r.value = row::Value{text("macro_fires_now"), 1};
        }
        c.rows.push_back(std::move(r));
    }
    // A macro without rules gets no such note, since there is nothing that could fire.
    if (!e.rules.empty() && !fires) c.rows.push_back(row::Note{text("macro_nothing_fires"), 0});
    const bool full = e.rules.size() >= kMaxRules;
    c.rows.push_back(button(text("macro_add_rule"), Kind::AddRule, false, full));
    if (full) c.rows.push_back(row::Note{strings::text_with("macro_rules_limit", {{"count", num(kMaxRules)}}), 0});
    const bool saving = e.save_state == MacroSaveState::Saving;
    // Save is live only in the NotSaved state. It is dashed while saving, when the label changes
    // too, and also in the device-only state.
    c.rows.push_back(button(text(saving ? "macro_saving" : "macro_save"), Kind::Save, true,
                            e.save_state != MacroSaveState::NotSaved));
    // Without a bar id the macro cannot be named in a bar slot, so the button is dashed.
    const std::optional<std::uint32_t> on_bar = bar_id(e);
    c.rows.push_back(button(text("macro_put_on_bar"), Kind::PutOnBar, false, !on_bar));
    // An id separates a macro that has been stored from a new one. A new one has nothing to
    // delete, so it gets a note about saving first in place of the delete button.
    if (e.id) {
        if (on_bar) {
            const std::optional<std::uint8_t> slot = bar_slot_of(editor, *on_bar);
            c.rows.push_back(row::Note{slot ? place_text(*slot) : text("macro_not_on_bar"), 0});
        } else if (e.notice != text("macro_device_line")) {
            // The answer that kept it here says so in the notice above; once is enough.
            c.rows.push_back(row::Note{text("macro_device_line"), 0});
        }
        c.rows.push_back(button(text("macro_delete"), Kind::Delete));
    } else {
        c.rows.push_back(row::Note{text("macro_put_after_save"), 0});
    }
    return c;
}

// Appends the extra rows an action needs below its name: the words of a Say, the destination of a
// Flight. Other actions add none. rule_screen and edit_step_screen share it, so a single action
// and a step are edited with the same rows.
void step_rows(const StepAction& action, std::vector<PaneRow>& rows) {
    if (const auto* say = std::get_if<MacroAction::Say>(&action)) {
        words_rows(say->words, rows);
    } else if (std::holds_alternative<MacroAction::Flight>(action)) {
        rows.push_back(destination_row(action));
    }
}

// Needs editor.edited and an r below the number of rules; main_content checks both. r counts from
// 0 and the title from 1, so r = 0 of three rules is titled as rule 1 of 3.
PaneContent rule_screen(const MacroEditor& editor, std::size_t r) {
    const EditedMacro& e = *editor.edited;
    const MacroRule& rule = e.rules[r];
    PaneContent c = base(editor, strings::text_with("macro_rule_title", {{"n", num(r + 1)}, {"count", num(e.rules.size())}}));
    if (rule.sequence && rule.steps.empty()) {
        c.rows.push_back(row::Card<Item>{text("macro_steps_empty_line"), std::nullopt, false, 2});
    }
    c.rows.push_back(row::Caption{text("macro_when_heading")});
    for (std::size_t k = 0; k < 3; ++k) {
        // rule.held[k] is passed as the selected option, so its stored values have to follow the
        // order of the options: either, held, not held.
        c.rows.push_back(row::Choice<Item>{editor.held_key_labels[k],
                                           {text("macro_either"), text("macro_held"), text("macro_not_held")},
                                           command_for(Kind::HeldChoice, k), rule.held[k]});
    }
    static constexpr std::array<std::string_view, 4> kConditions{"macro_mounted", "macro_swimming", "macro_climbing",
                                                                 "macro_indoors"};
    for (std::size_t k = 0; k < 4; ++k) {
        // Only two options here: a condition can be required or ignored, but a rule cannot ask for
        // it to be absent.
        c.rows.push_back(row::Choice<Item>{text(kConditions[k]), {text("macro_either"), text("macro_yes")},
                                           command_for(Kind::Condition, k), rule.conditions[k] ? 1u : 0u});
    }
    c.rows.push_back(row::Caption{text("macro_do_heading")});
    // A rule that is not a sequence is edited in place through its first step. A sequence lists
    // its steps further down, and its actions are changed through the step menu.
    if (!rule.sequence) {
        row::ListItem<Item> action = list_item(text("macro_action"), command_for(Kind::PickAction));
        if (!rule.steps.empty()) {
            action.detail = action_label(rule.steps.front().command);
        } else {
            action.value = row::Value{text("macro_needs_action"), 3};
        }
        c.rows.push_back(std::move(action));
        if (!rule.steps.empty()) step_rows(rule.steps.front().command, c.rows);
    }
    c.rows.push_back(row::Choice<Item>{text("macro_sequence"), {text("controls_off"), text("controls_on")},
                                       command_for(Kind::Sequence), rule.sequence ? 1u : 0u});
    c.rows.push_back(row::Note{text("macro_sequence_note"), 0});
    const std::size_t steps = rule.steps.size();
    if (rule.sequence) {
        c.rows.push_back(row::Caption{strings::text_with("macro_steps_heading", {{"count", count_label(steps, kMaxSteps)}})});
        for (std::size_t j = 0; j < steps; ++j) {
            const StepAction& action = rule.steps[j].command;
            const std::string label = action_label(action);
            row::ListItem<Item> r = list_item(strings::text_with("macro_step", {{"n", num(j + 1)}, {"action", label}}),
                                              command_for(Kind::StepMenu, j));
            r.detail = step_detail(action);
            // The mark always sits on the first step; it does not follow how far the sequence has
            // run.
            if (j == 0) r.value = row::Value{text("macro_next_press"), 0};
            // The spoken name is put together from position, action and detail, such as "title,
            // action, detail". The detail is added only when present, so the speech has no
            // trailing comma.
            std::string spoken = strings::text_with("macro_step_title", {{"n", num(j + 1)}, {"count", num(steps)}});
            spoken += ", " + label;
            if (!r.detail.empty()) spoken += ", " + r.detail;
            r.spoken_name = std::move(spoken);
            c.rows.push_back(std::move(r));
        }
        if (steps == 0) c.rows.push_back(row::Note{text("macro_no_steps"), 0});
        // The button is dashed at the limit and the note below gives the number, so the player can
        // tell why no step can be added.
        c.rows.push_back(button(text("macro_add_step"), Kind::AddStep, false, steps >= kMaxSteps));
        if (steps >= kMaxSteps) {
            c.rows.push_back(row::Note{strings::text_with("macro_steps_limit", {{"count", num(kMaxSteps)}}), 0});
        }
    }
    // Done is dashed in two cases: a sequence with no steps, or a single Say whose step_state is
    // not 2. The steps inside a sequence are not examined here; edit_step_screen applies the
    // step_state test to them one at a time.
    bool done_dashed = rule.sequence && steps == 0;
    if (!rule.sequence && steps > 0 && std::holds_alternative<MacroAction::Say>(rule.steps.front().command) &&
        step_state(rule.steps.front().command) != 2) {
        done_dashed = true;
    }
    c.rows.push_back(button(text("controls_done"), Kind::Done, true, done_dashed));
    c.rows.push_back(button(text("macro_move_up"), Kind::MoveUp, false, r == 0));
    // Written as r + 1 >= size and not r >= size - 1, because the unsigned subtraction would wrap
    // around for an empty list.
    c.rows.push_back(button(text("macro_move_down"), Kind::MoveDown, false, r + 1 >= e.rules.size()));
    c.rows.push_back(button(text("macro_remove_rule"), Kind::Remove));
    return c;
}

// Shows the step held by the screen itself, on.step, and not the one in the rule. The rule only
// supplies the count, and a missing macro or rule counts as zero steps, so this screen needs no
// check in main_content.
PaneContent edit_step_screen(const MacroEditor& editor, const screen::EditStep& on) {
    std::size_t steps = 0;
    if (editor.edited && on.rule < editor.edited->rules.size()) steps = editor.edited->rules[on.rule].steps.size();
    // A step being added lies one past the end and must be counted as well. With three steps,
    // index 3 gives max(4, 3), so "4 of 4", while changing index 1 gives max(2, 3), so "2 of 3".
    const std::size_t count = std::max(on.step_index + 1, steps);
    PaneContent c = base(editor, strings::text_with("macro_step_title", {{"n", num(on.step_index + 1)}, {"count", num(count)}}));
    row::ListItem<Item> action = list_item(text("macro_action"), command_for(Kind::PickAction));
    action.detail = action_label(on.step.command);
    c.rows.push_back(std::move(action));
    step_rows(on.step.command, c.rows);
    // Here the step_state test applies to any kind of action, unlike in rule_screen, where only a
    // Say can dash Done.
    c.rows.push_back(button(text("controls_done"), Kind::Done, true, step_state(on.step.command) != 2));
    return c;
}

// The command value is the position in pick_list(), so it has meaning only against a list in that
// same order.
PaneContent pick_action_screen(const MacroEditor& editor) {
    PaneContent c = base(editor, text("macro_pick_title"));
    c.rows.push_back(row::Caption{text("macro_pick_world")});
    const std::vector<ActionPick> picks = pick_list();
    for (std::size_t p = 0; p < picks.size(); ++p) {
        row::ListItem<Item> r = list_item(action_label(picks[p].action), command_for(Kind::PickRow, p));
        if (picks[p].detail_key) r.detail = text(*picks[p].detail_key);
        c.rows.push_back(std::move(r));
    }
    return c;
}

PaneContent pick_destination_screen(const MacroEditor& editor) {
    PaneContent c = base(editor, text("flight_destinations"));
    if (editor.flight_points.empty()) c.rows.push_back(row::Note{text("macro_no_destinations"), 0});
    for (const std::uint16_t q : editor.flight_points) {
        // The command carries the flight point itself, not its position, so it stays right if
        // flight_points is reordered.
        c.rows.push_back(list_item(strings::text_with("flight_point", {{"point", num(q)}}), command_for(Kind::Destination, q)));
    }
    return c;
}

// Tile 0 is the letters choice and the named icons follow, so on.highlighted is one more than the
// index in named_icons(): 3 selects the icon at index 2. Adding a tile in front would shift that
// numbering.
PaneContent pick_icon_screen(const MacroEditor& editor, const screen::PickIcon& on) {
    PaneContent c = base(editor, text("macro_icon_title"));
    c.rows.push_back(row::Note{text("macro_icon_note"), 0});
    row::TileGrid<Item> grid;
    grid.item = command_for(Kind::IconTiles);
    grid.selected = on.highlighted;
    // main_content does not check editor.edited for this screen, so the letters are left empty
    // when there is no macro.
    grid.tiles.push_back(row::Tile{text("macro_icon_letters"),
                                   PaneTileContent{PaneTileContent::Kind::Text, 0,
                                                   editor.edited ? first_two_letters(editor.edited->name) : std::string()},
                                   false});
    for (const NamedIcon& named : named_icons()) {
        grid.tiles.push_back(row::Tile{text(named.label_key), PaneTileContent{PaneTileContent::Kind::Icon, named.glyph, {}}, false});
    }
    c.rows.push_back(std::move(grid));
    c.rows.push_back(button(text("macro_use_icon"), Kind::UseIcon, true));
    return c;
}

// Needs editor.edited, which main_content checks. Slots are numbered from 1 across the tiers,
// eight to a tier: tier 1 with key 2 is 1 * 8 + 2 + 1 = slot 11, labelled "3".
PaneContent place_on_bar_screen(const MacroEditor& editor, const screen::PlaceOnBar& on) {
    const EditedMacro& e = *editor.edited;
    PaneContent c = base(editor, strings::text_with("macro_place_title", {{"name", e.name}}));
    c.rows.push_back(row::Tabs<Item>{{text("bar_tier_base"), text("bar_tier_shift"), text("bar_tier_ctrl")}, command_for(Kind::Tier), on.tier});
    // Looks up the slot's macro id first and then the macro in the list. A slot whose macro is not
    // listed gives null as well, and so is shown as empty.
    const auto holder = [&](std::size_t slot) -> const MacroListEntry* {
        const auto found = std::ranges::find(editor.bar_slots, slot, &settings::BarSlot::slot);
        return found == editor.bar_slots.end() ? nullptr : list_entry(editor, found->macro_id);
    };
    row::TileGrid<Item> grid;
    grid.item = command_for(Kind::Key);
    grid.selected = on.key;
    for (std::size_t k = 0; k < 8; ++k) {
        const MacroListEntry* other = holder(on.tier * 8 + k + 1);
        if (other != nullptr) {
            grid.tiles.push_back(row::Tile{strings::text_with("spoken_slot_holds", {{"n", key_label(k)}, {"other", other->record.name}}),
                                           tile_for(other->record.icon, other->record.name), false});
        } else {
            grid.tiles.push_back(row::Tile{strings::text_with("spoken_slot_empty", {{"n", key_label(k)}}), PaneTileContent{}, false});
        }
    }
    c.rows.push_back(std::move(grid));
    const std::size_t slot = static_cast<std::size_t>(on.tier) * 8 + on.key + 1;
    const std::optional<std::uint32_t> on_bar = bar_id(e);
    // The macro's present slot may lie on another tier than the one shown. It stays empty for a
    // macro without a bar id.
    const std::optional<std::uint8_t> own = on_bar ? bar_slot_of(editor, *on_bar) : std::nullopt;
    // When the chosen key already holds this macro, the note says so and the put button is dashed.
    // This is tested before the holder lookup, which would otherwise announce the macro as
    // replacing itself.
    const bool here = own && *own == slot;
    if (here) {
        c.rows.push_back(row::Note{strings::text_with("macro_place_here", {{"name", e.name}}), 0});
    } else if (const MacroListEntry* other = holder(slot)) {
        c.rows.push_back(row::Note{strings::text_with("macro_place_takes",
                                                      {{"n", key_label(on.key)}, {"other", other->record.name}, {"name", e.name}}),
                                   0});
    }
    c.rows.push_back(row::Button<Item>{strings::text_with("macro_put_in", {{"n", key_label(on.key)}}), command_for(Kind::PutInSlot), true, here});
    // Offered whenever the macro is on the bar at all, not just when the chosen key is its own.
    if (own) c.rows.push_back(button(text("macro_take_off"), Kind::TakeOff));
    return c;
}

}  // namespace

// Dispatches on the current screen and guards the builders that dereference editor.edited. Screens
// without a guard here cope with a missing macro themselves or never read it.
PaneContent main_content(const MacroEditor& editor) {
    return std::visit(Overloaded{
                          [&](const screen::List&) { return list_screen(editor); },
                          [&](const screen::Macro&) { return editor.edited ? macro_screen(editor) : fallback(); },
                          [&](const screen::Rule& on) {
                              // The screen stores the rule as an index, so it is checked against
                              // the present rules as well; one past the end would read outside the
                              // vector.
                              if (!editor.edited || on.rule >= editor.edited->rules.size()) return fallback();
                              return rule_screen(editor, on.rule);
                          },
                          [&](const screen::EditStep& on) { return edit_step_screen(editor, on); },
                          [&](const screen::PickAction&) { return pick_action_screen(editor); },
                          [&](const screen::PickDestination&) { return pick_destination_screen(editor); },
                          [&](const screen::PickIcon& on) { return pick_icon_screen(editor, on); },
                          [&](const screen::PlaceOnBar& on) {
                              return editor.edited ? place_on_bar_screen(editor, on) : fallback();
                          },
                      },
                      editor.screen);
}

// Empty when no dialog is open, which is how view knows to show none. The name is blank when there
// is no edited macro, so the titles still build.
std::optional<PaneContent> dialog_content(const MacroEditor& editor) {
    if (!editor.dialog) return std::nullopt;
    const std::string name = editor.edited ? editor.edited->name : std::string();
    PaneContent c;
    c.width = 360.0f;
    c.card = true;
    const auto body = [&](std::string t) { c.rows.push_back(row::Note{std::move(t), 0}); };
    // DialogFirst and DialogSecond say which answer was pressed, not what it does: the first
    // deletes in one dialog and saves in another. The command can only be understood together with
    // the open dialog.
    const auto add = [&](std::string_view key, Kind kind, bool primary = false, bool dashed = false) {
        c.rows.push_back(button(text(key), kind, primary, dashed));
    };
    // Null means that the macro or the rule is missing, and both callers then treat the rule as
    // having zero steps. The pointer refers into the edited macro and is used only while this
    // content is built.
    const auto rule_steps = [&](std::size_t r) -> const std::vector<MacroStep>* {
        if (!editor.edited || r >= editor.edited->rules.size()) return nullptr;
        return &editor.edited->rules[r].steps;
    };
    std::visit(Overloaded{
                   [&](const dialog::Delete&) {
                       c.title = strings::text_with("macro_delete_ask", {{"name", name}});
                       std::optional<std::uint8_t> slot;
                       if (editor.edited && editor.edited->id) slot = bar_slot_of(editor, *editor.edited->id);
                       body(slot ? strings::text_with("macro_delete_body", {{"name", name}, {"place", place_text(*slot)}})
                                 : strings::text_with("macro_delete_body_plain", {{"name", name}}));
                       add("macro_delete", Kind::DialogFirst);
                       add("cancel", Kind::DialogClose);
                   },
                   [&](const dialog::Leave&) {
                       c.title = strings::text_with("macro_leave_ask", {{"name", name}});
                       body(text("macro_leave_body"));
                       add("macro_save", Kind::DialogFirst, true);
                       add("macro_leave", Kind::DialogSecond);
                       add("macro_keep_editing", Kind::DialogClose);
                   },
                   [&](const dialog::StepMenu& menu) {
                       const std::vector<MacroStep>* steps = rule_steps(menu.rule);
                       const std::size_t count = steps ? steps->size() : 0;
                       // The step index is compared with the count before it is used, so a step
                       // that no longer exists leaves the action name blank instead of reading
                       // past the end.
                       const std::string label = steps && menu.step < count ? action_label((*steps)[menu.step].command) : std::string();
                       c.title = strings::text_with("macro_step", {{"n", num(menu.step + 1)}, {"action", label}});
                       add("controls_change", Kind::ChangeStep, true);
                       // These are the command kinds that rule_screen sends to move or remove a
                       // rule. Here they concern the step, and no step index travels with them.
                       add("macro_move_up", Kind::MoveUp, false, menu.step == 0);
                       // With a count of 0 the comparison is false, so the button is dashed for a
                       // missing rule too.
                       add("macro_move_down", Kind::MoveDown, false, !(menu.step + 1 < count));
                       add("macro_remove_step", Kind::Remove);
                       add("controls_done", Kind::Done);
                   },
                   [&](const dialog::KeepFirst& keep) {
                       const std::vector<MacroStep>* steps = rule_steps(keep.rule);
                       c.title = text("macro_keep_first_ask");
                       body(strings::text_with("macro_keep_first_body", {{"count", num(steps ? steps->size() : 0)}}));
                       add("macro_keep_first", Kind::DialogFirst);
                       add("cancel", Kind::DialogClose);
                   },
                   [&](const dialog::NoRoom&) {
                       c.title = text("macro_no_room");
                       // Reads the limit with the same index as list_screen, so the number quoted
                       // here agrees with the count shown there.
                       const bool character = editor.scope == MacroScope::Character;
                       body(strings::text_with(character ? "macro_no_room_character" : "macro_no_room_account",
                                               {{"count", num(editor.macro_limits[character ? 1 : 0])}}));
                       add("controls_done", Kind::Done, true);
                   },
                   [&](const dialog::Gone&) {
                       c.title = strings::text_with("macro_gone", {{"name", name}});
                       body(text("macro_gone_body"));
                       add("macro_save_new", Kind::DialogFirst);
                       add("macro_let_go", Kind::DialogSecond);
                   },
                   [&](const dialog::Conflict&) {
                       c.title = strings::text_with("macro_conflict", {{"name", name}});
                       body(text("macro_conflict_body"));
                       add("macro_keep_this", Kind::DialogFirst);
                       add("macro_keep_other", Kind::DialogSecond);
                   },
               },
               *editor.dialog);
    return c;
}

void view(MacroEditor& editor, front::FrontFrame& frame, const pane::PaneContext& context) {
    // Must come before main_content, since base reads it; set later, the width would lag one call
    // behind the device class.
    editor.wide_layout = context.device_class != 0;
    PaneContent main = main_content(editor);
    std::optional<PaneContent> dialog = dialog_content(editor);
    // The content is moved into the host, so main and dialog must not be read after this. Drawing
    // below uses the host's panes, which also hold the layout and focus.
    pane::set_panes(editor.host, context, std::move(main), std::move(dialog));
    std::optional<pane::Rect> cover;
    // The main pane is told which area the dialog covers. The dialog is drawn after it, so that it
    // lies on top, and has nothing covering it.
    if (editor.host.panes[kDialogPane]) cover = pane::cover_of(editor.host.panes[kDialogPane]->layout.pane);
    if (const auto& p = editor.host.panes[kMainPane]) {
        pane::draw(frame, p->content, p->layout, context, editor.host.focus[kMainPane], cover);
    }
    if (const auto& p = editor.host.panes[kDialogPane]) {
        pane::draw(frame, p->content, p->layout, context, editor.host.focus[kDialogPane], std::nullopt);
    }
}

}  // namespace qm::macro_editor
