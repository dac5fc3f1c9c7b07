#pragma once

// qm_client/panes holds the pane module: one titled, scrolled list of rows, laid out, drawn,
// announced and fed pointer input by the same code for every screen built from panes.
//
// The pane records. Everything is generic over the owner's item, the identity a focusable
// row, a cell or the back button stands for; an empty optional is "no item". Geometry is
// window pixels, x right and y down; rectangles are x, y, width, height and half-open.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qm::pane {

using Rect = std::array<float, 4>;
using Point = std::array<float, 2>;

// An item slot: none stands for a row without an item.
template <typename Item>
using Slot = std::optional<Item>;

// Two slots name the same item only when both hold one.
template <typename Item>
bool same_item(const Slot<Item>& a, const Slot<Item>& b) {
    return a.has_value() && b.has_value() && *a == *b;
}

// One chip of a chip run: a key cap, the "+" between the keys of a combination, or an empty cap.
struct PaneChip {
    enum class Kind : std::uint8_t { Key, Plus, Blank };
    Kind kind = Kind::Key;
    std::string text;  // Key only

    static PaneChip key(std::string text) { return {Kind::Key, std::move(text)}; }
    static PaneChip plus() { return {Kind::Plus, {}}; }
    static PaneChip blank() { return {Kind::Blank, {}}; }
    friend bool operator==(const PaneChip&, const PaneChip&) = default;
};
using ChipGroup = std::vector<PaneChip>;

// What a square tile shows.
struct PaneTileContent {
    enum class Kind : std::uint8_t { Icon, Text, Empty };
    Kind kind = Kind::Empty;
    std::uint8_t icon = 0;  // Icon only
    std::string text;       // Text only
    friend bool operator==(const PaneTileContent&, const PaneTileContent&) = default;
};

namespace row {

struct Caption {
    std::string text;
    friend bool operator==(const Caption&, const Caption&) = default;
};

struct Note {
    std::string text;
    std::uint8_t tone = 0;
    friend bool operator==(const Note&, const Note&) = default;
};

template <typename Item>
struct CardButton {
    std::string label;
    Item item;
    friend bool operator==(const CardButton&, const CardButton&) = default;
};

template <typename Item>
struct Card {
    std::string text;
    std::optional<CardButton<Item>> button;
    bool alert = false;
    std::uint8_t icon_tone = 0;  // 0 none, 1 to 4
    friend bool operator==(const Card&, const Card&) = default;
};

struct Value {
    std::string text;
    std::uint8_t tone = 0;
    friend bool operator==(const Value&, const Value&) = default;
};

template <typename Item>
struct ListItem {
    std::string name;
    std::string detail;  // empty for none
    std::vector<ChipGroup> chips;
    std::optional<std::string> dashed_tag;  // shown instead of the chips
    std::optional<Value> value;
    std::optional<std::string> spoken_name;  // read instead of the name and the detail
    std::optional<PaneTileContent> tile;
    Slot<Item> item;
    bool chevron = false;
    bool heading = false;  // the name in the medium face
    bool error = false;
    friend bool operator==(const ListItem&, const ListItem&) = default;
};

template <typename Item>
struct Slider {
    std::string name;
    std::string detail;
    std::string value_text;
    Slot<Item> item;
    float fill = 0;    // 0 to 1
    float marker = 0;  // 0 to 1
    friend bool operator==(const Slider&, const Slider&) = default;
};

template <typename Item>
struct Choice {
    std::string name;
    std::vector<std::string> options;
    Slot<Item> item;
    std::size_t selected = 0;
    friend bool operator==(const Choice&, const Choice&) = default;
};

template <typename Item>
struct Tabs {
    std::vector<std::string> options;
    Slot<Item> item;
    std::size_t selected = 0;
    friend bool operator==(const Tabs&, const Tabs&) = default;
};

template <typename Item>
struct Button {
    std::string label;
    Slot<Item> item;
    bool primary = false;
    bool dashed = false;  // shown, but takes no focus and no press
    friend bool operator==(const Button&, const Button&) = default;
};

template <typename Item>
struct TextField {
    std::string label;
    std::string value;
    std::string note;
    Slot<Item> item;
    bool error = false;
    friend bool operator==(const TextField&, const TextField&) = default;
};

struct ChipBox {
    std::string hint;  // shown while there are no chips
    std::vector<PaneChip> chips;
    friend bool operator==(const ChipBox&, const ChipBox&) = default;
};

struct Progress {
    float fraction = 0;
    friend bool operator==(const Progress&, const Progress&) = default;
};

struct Tile {
    std::string label;  // what the spoken texts read
    PaneTileContent content;
    bool disabled = false;
    friend bool operator==(const Tile&, const Tile&) = default;
};

template <typename Item>
struct TileGrid {
    std::vector<Tile> tiles;
    Slot<Item> item;
    std::size_t selected = 0;
    friend bool operator==(const TileGrid&, const TileGrid&) = default;
};

}  // namespace row

// The twelve row kinds, in the order of their kind numbers.
template <typename Item>
using PaneRow = std::variant<row::Caption, row::Note, row::Card<Item>, row::ListItem<Item>, row::Slider<Item>,
                             row::Choice<Item>, row::Tabs<Item>, row::Button<Item>, row::TextField<Item>,
                             row::ChipBox, row::Progress, row::TileGrid<Item>>;

enum class PaneRowKind : std::uint8_t {
    Caption, Note, Card, ListItem, Slider, Choice, Tabs, Button, TextField, ChipBox, Progress, TileGrid,
};

template <typename Item>
PaneRowKind kind_of(const PaneRow<Item>& row) {
    return static_cast<PaneRowKind>(row.index());
}

// The row's item: a card's button, a button that is not dashed, the item of the other
// focusable kinds; none for captions, notes, chip boxes and progress bars.
template <typename Item>
Slot<Item> row_item(const PaneRow<Item>& r) {
    return std::visit(
        [](const auto& v) -> Slot<Item> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, row::Card<Item>>) {
                if (v.button) return v.button->item;
                return std::nullopt;
            } else if constexpr (std::is_same_v<V, row::Button<Item>>) {
                if (v.dashed) return std::nullopt;
                return v.item;
            } else if constexpr (requires { v.item; }) {
                return v.item;
            } else {
                return std::nullopt;
            }
        },
        r);
}

struct PaneBadge {
    std::string text;
    std::uint8_t tone = 0;
    friend bool operator==(const PaneBadge&, const PaneBadge&) = default;
};

template <typename Item>
struct PaneBack {
    std::string label;
    Item item;
    friend bool operator==(const PaneBack&, const PaneBack&) = default;
};

template <typename Item>
struct PaneContent {
    std::string title;
    std::vector<PaneRow<Item>> rows;
    std::optional<PaneBadge> badge;
    std::optional<PaneBack<Item>> back;
    float width = 0;    // text units; a card's width comes from the device instead
    bool card = false;  // wrapped title, fixed width, centred in the area
    friend bool operator==(const PaneContent&, const PaneContent&) = default;
};

struct PaneContext {
    std::optional<Point> pointer;
    std::optional<std::array<float, 2>> band;  // top, bottom; device class 0 only
    std::array<float, 2> window{};              // width, height
    Rect area{};
    float scale = 1;         // s
    float text_factor = 1;   // e / s
    float touch_height = 0;  // d
    bool day = false;
    bool pointer_held = false;
    std::uint8_t device_class = 0;  // 0 desktop, 1 TV, 2 a system safe area
    std::uint8_t input_kind = 0;    // 3 touch
};

inline constexpr std::uint8_t kTouchInput = 3;

template <typename Item>
struct PaneRowBox {
    std::vector<Rect> parts;  // the hit areas inside the row: a button, a track, options, tabs, tiles
    Slot<Item> item;
    std::uint64_t row = 0;  // index into the content's rows
    Rect rect{};
    bool stacked = false;  // the controls moved below the name
};

template <typename Item>
struct PaneLayout {
    std::vector<PaneRowBox<Item>> rows;
    Rect back_rect{};
    Slot<Item> back_item;
    Rect pane{};
    Rect viewport{};
    Rect title{};
    float content_height = 0;
};

template <typename Item>
struct Pane {
    PaneContent<Item> content;
    PaneLayout<Item> layout;
};

namespace action {
template <typename Item>
struct Activate {
    Item item;
    friend bool operator==(const Activate&, const Activate&) = default;
};
template <typename Item>
struct Cell {
    Item item;
    std::uint64_t index = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};
template <typename Item>
struct Step {
    Item item;
    std::int32_t step = 0;
    friend bool operator==(const Step&, const Step&) = default;
};
template <typename Item>
struct Fraction {
    Item item;
    float fraction = 0;
    friend bool operator==(const Fraction&, const Fraction&) = default;
};
struct Back {
    friend bool operator==(const Back&, const Back&) = default;
};
}  // namespace action

template <typename Item>
using PaneAction = std::variant<action::Activate<Item>, action::Cell<Item>, action::Step<Item>,
                                action::Fraction<Item>, action::Back>;

namespace hit {
template <typename Item>
struct OnItem {
    Item item;
    bool slider = false;
    float fraction = 0;
    friend bool operator==(const OnItem&, const OnItem&) = default;
};
template <typename Item>
struct OnCell {
    Item item;
    std::uint64_t index = 0;
    friend bool operator==(const OnCell&, const OnCell&) = default;
};
struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
};
}  // namespace hit

template <typename Item>
using PaneHit = std::variant<hit::OnItem<Item>, hit::OnCell<Item>, hit::Nothing>;

template <typename Item>
struct PanePress {
    PaneHit<Item> hit = ::qm::pane::hit::Nothing{};
    std::uint64_t pane = 0;
    Point position{};
    bool dragging = false;
    bool slider = false;
};

struct AnnouncedPane {
    std::size_t index = 0;
    std::optional<std::string> title;
};

// What an owner keeps of its panes from frame to frame.
template <typename Item>
struct PaneHost {
    std::optional<PanePress<Item>> press;
    std::vector<std::string> spoken;  // oldest first, at most the newest 8 after each update
    std::array<std::optional<Pane<Item>>, 2> panes;
    std::optional<std::string> announced_notice;
    AnnouncedPane announced_pane;
    std::optional<std::string> announced_focus;
    std::optional<PaneContext> context;
    std::array<Slot<Item>, 2> focus;
    std::array<float, 2> scroll{};
};

// Pane 1 when it is there, else pane 0.
template <typename Item>
std::size_t top_pane(const PaneHost<Item>& host) {
    return host.panes[1] ? 1 : 0;
}

}  // namespace qm::pane
