/*
 * Converts between macro steps and a plain form of kind, value and gate. macro_step_value finds a
 * step by its running number across a macro's rules and hands it to value_of; step_of_value goes
 * the other way. Kind numbers and value types have to agree in both directions, or a step is lost
 * on the way back. decode_macro_entry stands apart and turns a stored record into a macro with its
 * number.
 */
#include "qm_client/macro_editor/macro_entries.hpp"

#include "qm_core/overloaded.hpp"

namespace qm::walk {

namespace {

// The type of the value matters as much as the kind: step_of_value asks for a 16-bit destination,
// a 32-bit code and an 8-bit index, and finds nothing under another type.
StepValue value_of(const MacroAction& action) {
    using A = MacroAction;
    StepValue v = std::visit(Overloaded{
                                 [](const A::Use&) { return StepValue{0, std::monostate{}}; },
                                 [](const A::Mount&) { return StepValue{1, std::monostate{}}; },
                                 [](const A::Say& s) { return StepValue{2, s.words}; },
                                 [](const A::Flight& f) { return StepValue{3, f.destination}; },
                                 [](const A::Action& a) { return StepValue{4, a.code}; },
                                 [](const A::Attack&) { return StepValue{5, std::monostate{}}; },
                                 [](const A::Ability& a) { return StepValue{6, a.index}; },
                             },
                             action.command);
    // The gate belongs to the action, not to its command, so it is added here once for every kind.
    v.flag = action.gate;
    return v;
}

template <typename T>
const T* carried(const StepValue& value) {
    return std::get_if<T>(&value.value);
}

}  // namespace

std::optional<StepValue> macro_step_value(std::size_t row, std::size_t column, std::span<const MacroRow> rows) {
    if (row >= rows.size()) return std::nullopt;
    // Steps still to skip. With rules of 1, 3 and 2 steps, column 4 leaves 3 after the first rule
    // and 0 after the second, which picks the first step of the third.
    std::size_t left = column;
    for (const MacroRule& rule : rows[row].record.rules) {
        const MacroAction* step = std::visit(Overloaded{
                                                 [&](const MacroRule::Single& s) -> const MacroAction* {
                                                     return left == 0 ? &s.action : nullptr;
                                                 },
                                                 [&](const MacroRule::Sequence& s) -> const MacroAction* {
                                                     return left < s.steps.size() ? &s.steps[left] : nullptr;
                                                 },
                                             },
                                             rule.body);
        if (step != nullptr) return value_of(*step);
        // Reached only when the step lies past this rule, so left is at least the count taken off
        // and the unsigned value cannot wrap. An empty sequence takes off nothing.
        left -= std::visit(Overloaded{
                               [](const MacroRule::Single&) -> std::size_t { return 1; },
                               [](const MacroRule::Sequence& s) -> std::size_t { return s.steps.size(); },
                           },
                           rule.body);
    }
    return std::nullopt;
}

std::optional<MacroAction> step_of_value(const StepValue& value) {
    using A = MacroAction;
    std::optional<A::Command> command;
    switch (value.kind) {
        case 0: command = A::Use{}; break;
        case 1: command = A::Mount{}; break;
        case 5: command = A::Attack{}; break;
        case 2:
            // Kind and value are separate fields that need not fit each other, so the type is
            // checked before use; a mismatch leaves command empty.
            if (const auto* words = carried<std::string>(value)) command = A::Say{*words};
            break;
        case 3:
            if (const auto* to = carried<std::uint16_t>(value)) command = A::Flight{*to};
            break;
        case 4:
            if (const auto* code = carried<std::uint32_t>(value)) command = A::Action{*code};
            break;
        case 6:
            if (const auto* index = carried<std::uint8_t>(value)) command = A::Ability{*index};
            break;
        default: break;
    }
    if (!command) return std::nullopt;
    return A{std::move(*command), value.flag};
}

std::optional<std::pair<MacroRecord, std::uint32_t>> decode_macro_entry(std::uint32_t id,
                                                                         const settings_sync::Copy& stored) {
    auto record = macros::decode_record(stored.value);
    if (!record) return std::nullopt;
    return std::pair{std::move(*record), id};
}

}  // namespace qm::walk
