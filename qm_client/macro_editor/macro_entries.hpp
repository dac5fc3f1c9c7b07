#pragma once

// Macros as the walk stores them and as the macro editor lists them: a stored entry decoded
// with its number, and the value of one step of a listed macro. The walk's services, kept
// beside the editor that reads its list and steps through them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "qm_client/macro_editor/editor.hpp"
#include "qm_core/macros.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm::walk {

// One macro of the editor's list.
using MacroRow = macro_editor::MacroListEntry;

// A step's value by kind: 0 use, 1 mount and 5 attack carry nothing, 2 the words said, 3 the
// flight destination, 4 the interface action, 6 the ability; each with the step's gate.
struct StepValue {
    std::uint8_t kind = 0;
    std::variant<std::monostate, std::string, std::uint16_t, std::uint32_t, std::uint8_t> value;
    std::uint8_t flag = 0;
    friend bool operator==(const StepValue&, const StepValue&) = default;
};

// Step `column` of the macro in `row`, its rules' steps counted in order; none past the list or
// the macro's steps.
std::optional<StepValue> macro_step_value(std::size_t row, std::size_t column, std::span<const MacroRow> rows);
// The step a value stands for, with its gate; none for a kind without a step or a value of the
// wrong form.
std::optional<MacroAction> step_of_value(const StepValue& value);

// A stored macro decoded and paired with its number; none when the record does not decode.
std::optional<std::pair<MacroRecord, std::uint32_t>> decode_macro_entry(std::uint32_t id,
                                                                         const settings_sync::Copy& stored);

}  // namespace qm::walk
