#pragma once

// qm_client/panes holds the pane records that sheets hand the pane module.
//
// What a sheet hands the pane module for one pane: plain rows, in order, each focusable one
// carrying the sheet's own command. Layout, scrolling, drawing and hit tests belong to the
// pane module; a sheet builds these afresh every frame.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::panes {

// One key cap of a chord, or the separator drawn between two caps.
struct Chip {
    enum class Kind : std::uint8_t { key, separator };
    Kind kind = Kind::key;
    std::string text;  // empty for a separator, and for the cap still to be pressed
    friend bool operator==(const Chip&, const Chip&) = default;
};
using Chips = std::vector<Chip>;

struct Heading {
    std::string text;
    friend bool operator==(const Heading&, const Heading&) = default;
};
struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};
template <typename Command>
struct Notice {
    std::string text;
    std::uint8_t tone = 0;
    std::optional<Command> command;
    friend bool operator==(const Notice&, const Notice&) = default;
};
// A label and what it is bound to: the chords as chips, or the "not bound" text when there
// are none. Without a command it only shows.
template <typename Command>
struct BindingRow {
    std::string label;
    std::vector<Chips> chords;
    std::optional<std::string> not_bound;
    std::optional<Command> command;
    bool highlight = false;
    friend bool operator==(const BindingRow&, const BindingRow&) = default;
};
template <typename Command>
struct Slider {
    std::string label;
    std::optional<std::string> note;
    std::string value_text;
    Command command;
    float position = 0;      // 0 to 1
    float default_mark = 0;  // 0 to 1
    friend bool operator==(const Slider&, const Slider&) = default;
};
// A few options side by side.
template <typename Command>
struct Choice {
    std::string label;
    std::vector<std::string> options;
    std::size_t selected = 0;
    Command command;
    friend bool operator==(const Choice&, const Choice&) = default;
};
// One option shown at a time, stepped through.
template <typename Command>
struct Picker {
    std::string label;
    std::vector<std::string> options;
    std::size_t selected = 0;
    Command command;
    friend bool operator==(const Picker&, const Picker&) = default;
};
template <typename Command>
struct Button {
    std::string label;
    Command command;
    bool emphasised = false;
    bool disabled = false;
    friend bool operator==(const Button&, const Button&) = default;
};
struct Waiting {
    std::string text;
    Chips chips;  // the chord built so far
    friend bool operator==(const Waiting&, const Waiting&) = default;
};
struct Progress {
    float fraction = 0;  // 0 to 1
    friend bool operator==(const Progress&, const Progress&) = default;
};

template <typename Command>
using Row = std::variant<Heading, Text, Notice<Command>, BindingRow<Command>, Slider<Command>,
                         Choice<Command>, Picker<Command>, Button<Command>, Waiting, Progress>;

template <typename Command>
struct BackElement {
    std::string label;
    Command command;
    friend bool operator==(const BackElement&, const BackElement&) = default;
};

template <typename Command>
struct PaneSpec {
    std::string title;
    std::vector<Row<Command>> rows;
    std::optional<BackElement<Command>> back;
    float width = 0;  // layout units
    bool announce = false;  // read the text and waiting rows out when first shown
    friend bool operator==(const PaneSpec&, const PaneSpec&) = default;
};

// The command of a row that takes the focus; none for rows that only show, and for a
// disabled button.
template <typename Command>
std::optional<Command> focusable_command(const Row<Command>& row) {
    if (const auto* b = std::get_if<BindingRow<Command>>(&row)) return b->command;
    if (const auto* s = std::get_if<Slider<Command>>(&row)) return s->command;
    if (const auto* c = std::get_if<Choice<Command>>(&row)) return c->command;
    if (const auto* p = std::get_if<Picker<Command>>(&row)) return p->command;
    if (const auto* b = std::get_if<Button<Command>>(&row)) {
        if (!b->disabled) return b->command;
    }
    return std::nullopt;
}

// The focus order: the focusable rows in row order, then the back element.
template <typename Command>
std::vector<Command> focus_list(const PaneSpec<Command>& pane) {
    std::vector<Command> out;
    for (const auto& row : pane.rows) {
        if (auto command = focusable_command(row)) out.push_back(*command);
    }
    if (pane.back) out.push_back(pane.back->command);
    return out;
}

}  // namespace qm::panes
