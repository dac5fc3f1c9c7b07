/*
 * Turns macro steps into what the editor shows: a label for the action, a detail beside it, a mark
 * of how complete it is, and the actions offered for a step. The functions share no state and can
 * be called in any order. Wording comes from the string table by key, except for the words of a
 * Say step and the letters cut from a name.
 */
#include <string>

#include "qm_client/macro_editor/editor.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/actions.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::macro_editor {

std::string action_label(const StepAction& action) {
    return std::visit(Overloaded{
                          [](const MacroAction::Use&) { return strings::text("action_use"); },
                          [](const MacroAction::Mount&) { return strings::text("action_mount"); },
                          [](const MacroAction::Say&) { return strings::text("action_chat_say"); },
                          [](const MacroAction::Flight&) { return strings::text("action_take_flight"); },
                          [](const MacroAction::Action& a) {
                              // A code the vocabulary does not know still gets a label, the same
                              // one a Use step has.
                              const std::optional<ActionEntry> entry = ActionVocabulary::find(a.code);
                              return strings::text(entry ? entry->name_key : std::string_view("action_use"));
                          },
                          [](const MacroAction::Attack&) { return strings::text("hud_attack"); },
                          [](const MacroAction::Ability& a) {
                              // Indexes start at 0 and the shown number at 1, so index 3 reads as
                              // 4.
                              return strings::text_with("macro_ability", {{"n", std::to_string(a.index + 1)}});
                          },
                      },
                      action);
}

std::string step_detail(const StepAction& action) {
    if (const auto* say = std::get_if<MacroAction::Say>(&action)) return say->words;
    if (const auto* flight = std::get_if<MacroAction::Flight>(&action); flight != nullptr && flight->destination != 0) {
        return strings::text_with("flight_point", {{"point", std::to_string(flight->destination)}});
    }
    return {};
}

// 0 means something is still missing, 1 words over the byte limit, 2 complete. rule_problem
// applies the same tests when the macro is saved.
std::uint8_t step_state(const StepAction& action) {
    if (const auto* flight = std::get_if<MacroAction::Flight>(&action)) return flight->destination != 0 ? 2 : 0;
    if (const auto* say = std::get_if<MacroAction::Say>(&action)) {
        // Blank is tested before length: spaces alone count as missing, however many there are.
        if (text_rules::trim_white_space(say->words).empty()) return 0;
        return say->words.size() > kMaxWordsBytes ? 1 : 2;
    }
    return 2;
}

std::string count_label(std::uint64_t n, std::uint16_t count) {
    return strings::text_with("macro_count", {{"n", std::to_string(n)}, {"count", std::to_string(count)}});
}

std::vector<ActionPick> pick_list() {
    return {
        {MacroAction::Use{}, std::nullopt},
        {MacroAction::Say{}, "macro_pick_words"},
        {MacroAction::Flight{0}, "macro_pick_destination"},
        {MacroAction::Attack{}, std::nullopt},
        {MacroAction::Ability{0}, std::nullopt},
        {MacroAction::Ability{1}, std::nullopt},
        {MacroAction::Ability{2}, std::nullopt},
        {MacroAction::Ability{3}, std::nullopt},
    };
}

// Counts decoded characters, not bytes, so a letter of several bytes is not cut in half: "éab"
// gives the three bytes of "éa". A shorter name comes back whole, and text that does not decode
// ends the result early.
std::string first_two_letters(std::string_view name) {
    const std::string_view trimmed = text_rules::trim_white_space(name);
    std::size_t pos = 0;
    for (int i = 0; i < 2 && pos < trimmed.size(); ++i) {
        if (!text_rules::decode_next(trimmed, pos)) break;
    }
    return std::string(trimmed.substr(0, pos));
}

}  // namespace qm::macro_editor
