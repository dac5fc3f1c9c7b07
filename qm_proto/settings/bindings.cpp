/*
 * Turns a bindings text into a checked list and back, and answers questions about a list already
 * read. Control goes from parse_bindings through the JSON parser to the Binding codec at the end
 * of the file, which folds a flat object's target key into the variant, and then to validate,
 * which sees a row beside the rows before it. Writing runs the same codec the other way. The
 * lookups and the section walk validate nothing and depend on list order.
 */
#include "qm_proto/settings/bindings.hpp"

#include <utility>

#include "qm_core/actions.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_proto/settings/error_text.hpp"

namespace qm::settings {
namespace {

// Three modifiers give three bits: 1 + 2 + 4 = 7.
constexpr std::uint8_t kMostHeld = 7;

// Returns the refusal text, or nothing for a good row. The checks run target, held, duplicate, so
// a row with held 8 and action 0 is refused for its action.
std::optional<std::string_view> validate(const Binding& b, std::span<const Binding> earlier) {
    const bool exists = std::visit(
        Overloaded{
            [](const target::Action& a) { return ActionVocabulary::find(a.action).has_value(); },
            [](const target::Macro& m) { return m.macro_id != 0; },
            [](const target::Modifier& m) { return m.modifier >= 1 && m.modifier <= 3; },
        },
        b.target);
    // One text serves the three kinds of target: macro 0 and modifier 4 are also reported as an
    // unregistered action.
    if (!exists) return kUnregisteredAction;
    if (b.held > kMostHeld) return kUnknownModifier;
    for (const Binding& e : earlier) {
        // The target is left out of the comparison: one control, context and held mask can lead to
        // one thing only.
        if (e.control == b.control && e.context == b.context && e.held == b.held)
            return kDuplicateBinding;
    }
    return std::nullopt;
}

}  // namespace

std::expected<BindingList, std::string> parse_bindings(std::string_view text) {
    // Nesting is not limited here; the Binding reader calls check_depth on its own element.
    auto doc = json::parse(text, json::ParseOptions{.max_depth = json::kNoDepthLimit});
    if (!doc) return std::unexpected(error_text(doc.error()));
    const json::Value root = doc->root();
    if (!root.is_array()) return std::unexpected(std::string(kNotArrayOfObjects));
    // A pass of its own, ahead of decoding, so [{"control":"nope"},5] is refused for the 5 and not
    // for the unknown control.
    for (json::Value e : root.elements()) {
        if (!e.is_object()) return std::unexpected(std::string(kNotArrayOfObjects));
    }
    BindingList list;
    list.reserve(root.size());
    for (json::Value e : root.elements()) {
        // Decodes in place into a fresh default Binding, so keys left out keep their defaults.
        // Only the message is passed on; the fault's offset is dropped.
        if (auto s = json::read_value(e, list.emplace_back()); !s)
            return std::unexpected(std::move(s.error().message));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        // first(i) holds just the rows that have already passed, so a row is not compared with
        // itself and the later of two equal chords is the one refused.
        if (auto problem = validate(list[i], std::span(list).first(i)))
            return std::unexpected(std::string(*problem));
    }
    return list;
}

std::string write_bindings(std::span<const Binding> list) {
    json::Writer w;
    w.begin_array();
    for (const Binding& b : list) json::write_value(w, b);
    w.end_array();
    return std::move(w).take();
}

}  // namespace qm::settings

namespace qm::bindings {

// The old rows go first; appending before erasing would delete the new ones too. With no matching
// incoming row the section ends up empty.
void replace_section(settings::BindingList& list, std::string_view name,
                     settings::BindingList incoming) {
    std::erase_if(list, [&](const settings::Binding& b) {
        return controls::section_matches(b.control, name);
    });
    for (settings::Binding& b : incoming) {
        if (controls::section_matches(b.control, name)) list.push_back(std::move(b));
    }
}

std::optional<std::uint32_t> action_for_control(std::span<const settings::Binding> list,
                                                settings::Control control) {
    for (const settings::Binding& b : list) {
        if (b.control != control || b.context != settings::BindingContext::any || b.held != 0)
            continue;
        if (const auto* a = std::get_if<settings::target::Action>(&b.target)) return a->action;
        // The first plain binding is final: a macro here hides an action further down.
        return std::nullopt;
    }
    return std::nullopt;
}

bool any_mount_binding(const std::set<settings::Control>& controls,
                       std::span<const settings::Binding> list) {
    constexpr std::uint32_t kMountAction = 61;
    for (const settings::Control control : controls) {
        // An empty optional compares unequal to 61, so unbound controls and macros need no case of
        // their own.
        if (action_for_control(list, control) == kMountAction) return true;
    }
    return false;
}

}  // namespace qm::bindings

namespace qm::controls {

std::optional<settings::Binding> next_in_section(std::span<const settings::Binding>& cursor,
                                                 std::string_view name) {
    while (!cursor.empty()) {
        const settings::Binding& b = cursor.front();
        // Moves on before testing, so skipped rows are consumed too. The reference stays valid
        // because it points into the caller's list, not into the span.
        cursor = cursor.subspan(1);
        if (section_matches(b.control, name)) return b;
    }
    return std::nullopt;
}

}  // namespace qm::controls

namespace qm::json {

namespace {

constexpr std::array<std::string_view, 3> kTargetKeys{"action", "macro_id", "modifier"};

bool is_target_key(std::string_view key) {
    for (std::string_view k : kTargetKeys) {
        if (k == key) return true;
    }
    return false;
}

}  // namespace

Status Codec<settings::Binding>::read(Value v, Source source, settings::Binding& out) {
    if (!v.is_object()) return std::unexpected(refusal::invalid_type(v, "struct Binding"));
    if (auto s = check_depth(v); !s) return s;
    bool control_seen = false;
    bool context_seen = false;
    bool held_seen = false;
    // The target reads only from exactly one target key and no key of any other name.
    std::optional<Member> target;
    // Only noted during the loop, so a fault in the binding's own keys, or a missing control, is
    // reported ahead of an unreadable target.
    bool target_readable = true;
    for (Member m : v.members()) {
        const std::string_view key = m.key();
        bool* seen = nullptr;
        Status s;
        if (key == "control") {
            seen = &control_seen;
        } else if (key == "context") {
            seen = &context_seen;
        } else if (key == "held") {
            seen = &held_seen;
        } else {
            // A second target key, even the same one again, spoils the target instead of counting
            // as a duplicate field.
            if (target || !is_target_key(key)) target_readable = false;
            target = m;
            continue;
        }
        if (*seen) return std::unexpected(refusal::duplicate_field(m.value(), key));
        *seen = true;
        if (key == "control") {
            s = read_value(m.value(), out.control, source);
        } else if (key == "context") {
            s = read_value(m.value(), out.context, source);
        } else {
            s = read_value(m.value(), out.held, source);
        }
        if (!s) return s;
    }
    // Context and held may be absent; control may not.
    if (!control_seen) return std::unexpected(refusal::missing_field(v, "control"));
    if (!target || !target_readable)
        return std::unexpected(Fault{std::string(settings::kUnreadableTarget), v.offset()});
    const std::string_view key = target->key();
    const Value value = target->value();
    if (key == "action") {
        settings::target::Action a{};
        if (auto s = read_value(value, a.action, source); !s) return s;
        out.target = a;
    } else if (key == "macro_id") {
        settings::target::Macro m{};
        if (auto s = read_value(value, m.macro_id, source); !s) return s;
        out.target = m;
    } else {
        // Reads at the field's own width: 256 fails here as a decoding error, while 4 gets through
        // and is left to validate.
        settings::target::Modifier m{};
        if (auto s = read_value(value, m.modifier, source); !s) return s;
        out.target = m;
    }
    return {};
}

void Codec<settings::Binding>::write(Writer& w, const settings::Binding& value) {
    w.begin_object();
    w.key("control");
    write_value(w, value.control);
    w.key("context");
    write_value(w, value.context);
    // Left out at 0 because the reader's default is 0, so the text still reads back equal.
    if (value.held != 0) {
        w.key("held");
        write_value(w, value.held);
    }
    std::visit(qm::Overloaded{
                   [&](const settings::target::Modifier& m) {
                       w.key("modifier");
                       write_value(w, m.modifier);
                   },
                   [&](const settings::target::Macro& m) {
                       w.key("macro_id");
                       write_value(w, m.macro_id);
                   },
                   [&](const settings::target::Action& a) {
                       w.key("action");
                       write_value(w, a.action);
                   },
               },
               value.target);
    w.end_object();
}

}  // namespace qm::json
