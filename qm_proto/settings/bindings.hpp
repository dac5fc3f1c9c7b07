#pragma once

// Input bindings: a control, optionally with modifiers held, tied to an action, a macro or
// a modifier. Every bindings text (the four "bindings." sections, the built-in tables) is
// read and validated by `settings::parse_bindings`; order matters, lookups take the first
// match.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_proto/json/record.hpp"
#include "qm_proto/settings/controls.hpp"

namespace qm::settings {

// Lookups, the walk's input and the controls page consider `any` bindings only; `text`
// ones belong to text editing.
enum class BindingContext : std::uint8_t { any = 0, text = 1 };

namespace target {
// An action of the vocabulary, by id.
struct Action {
    std::uint32_t action = 0;
    friend bool operator==(const Action&, const Action&) = default;
};
// A macro of the user's book; never 0.
struct Macro {
    std::uint32_t macro_id = 0;
    friend bool operator==(const Macro&, const Macro&) = default;
};
// While the control is pressed, modifier 1, 2 or 3 counts as held.
struct Modifier {
    std::uint8_t modifier = 0;
    friend bool operator==(const Modifier&, const Modifier&) = default;
};
}  // namespace target

using BindingTarget = std::variant<target::Action, target::Macro, target::Modifier>;

struct Binding {
    Control control = Control::keyboard_walk;
    BindingContext context = BindingContext::any;
    // Bit m - 1 stands for modifier m; at most 7.
    std::uint8_t held = 0;
    BindingTarget target;

    friend bool operator==(const Binding&, const Binding&) = default;
};

using BindingList = std::vector<Binding>;

inline constexpr std::string_view kNotArrayOfObjects = "bindings must be an array of objects";
inline constexpr std::string_view kUnreadableTarget =
    "data did not match any variant of untagged enum BindingTarget";
inline constexpr std::string_view kUnregisteredAction = "binding names an unregistered action";
inline constexpr std::string_view kUnknownModifier = "binding names an unknown modifier";
inline constexpr std::string_view kDuplicateBinding = "duplicate input binding";

// Reads and validates a bindings text. Every element is decoded before any is validated, so
// a decoding error anywhere wins over a validation error earlier in the list. JSON syntax
// errors carry their line and column; decoding errors do not.
std::expected<BindingList, std::string> parse_bindings(std::string_view text);

// The compact written form: "context" always, "held" only when not 0, then the target key.
std::string write_bindings(std::span<const Binding> list);

}  // namespace qm::settings

namespace qm::bindings {

// Puts the bindings of section `name` from `incoming` in place of the list's own, at the
// end; the list's other bindings keep their order, `incoming`'s other sections are dropped.
// Nothing is validated: `incoming` has passed `settings::parse_bindings`.
void replace_section(settings::BindingList& list, std::string_view name,
                     settings::BindingList incoming);

// The action of the first `any` binding of the control with nothing held; none when that
// binding is a macro or a modifier, or there is none.
std::optional<std::uint32_t> action_for_control(std::span<const settings::Binding> list,
                                                settings::Control control);

// Whether any control of the set, taken in ascending order, has action 61 (the one the mount
// control is bound to) as its first `any` binding with nothing held. A control bound to it
// only with a modifier held does not count; neither does one whose first such binding is a
// macro.
bool any_mount_binding(const std::set<settings::Control>& controls,
                       std::span<const settings::Binding> list);

}  // namespace qm::bindings

namespace qm::controls {

// The next binding of section `name` in list order, moving `cursor` past it; none (and an
// empty cursor) when no binding of the section is left.
std::optional<settings::Binding> next_in_section(std::span<const settings::Binding>& cursor,
                                                 std::string_view name);

}  // namespace qm::controls

namespace qm::json {

template <>
struct Enum<settings::BindingContext> {
    static constexpr std::array<std::string_view, 2> names{"any", "text"};
};

// The target's key sits beside the binding's own keys, so the binding has rules of its own.
template <>
struct Codec<settings::Binding> {
    static Status read(Value v, Source source, settings::Binding& out);
    static void write(Writer& w, const settings::Binding& value);
};

}  // namespace qm::json
