#pragma once

// The settings page as its own panel over a running world: option rows with segmented
// choices, value steppers and on/off switches in one or two columns, the account block with
// its add-a-method buttons, and Back. Every change is applied to the front's settings at
// once and saved (`Front::save_settings`); the page itself keeps nothing between frames.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm_client/front/vocabulary.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::panels {
struct PanelCanvas;
}

namespace qm::front {

struct Front;

namespace settings_page {

struct Segmented {
    std::vector<std::string> choices;
    std::size_t selected = 0;
};
struct Stepper {
    std::string value;     // "text_size_value" with the percentage
    bool lowest = false;   // smaller does nothing more
    bool highest = false;  // larger does nothing more
};
struct Switch {
    bool on = false;
};

// One row of the panel: the option's text, its control and the actions it carries (one, or
// for a stepper smaller then larger, as they stand left to right).
struct SettingsRow {
    std::string label;
    std::variant<Segmented, Stepper, Switch> control;
    std::vector<FrontAction> actions;
};

// The panel, rather than the list form, shows: the page over a running world, with no
// overlay screen and the on-screen keyboard closed.
bool is_open(const Front& front);

// The two row groups: theme, clock, chat fade, text and HUD size; then windowed (while
// offered), reduce flashing and the eight toggles.
std::array<std::vector<SettingsRow>, 2> rows(const Front& front);

// The sizes of one pass at scale t, with o = t x the text scale.
struct Sizes {
    float t = 1;
    float o = 1;
    float label = 15;    // option labels, Inter Regular
    float choice = 13;   // segmented choices and button labels, Inter Medium
    float value = 15;    // the stepper's value, Inter Medium
    float small = 12;    // overline, account text
    float row = 40;      // one-line row height
    float button = 28;   // control height
};
Sizes sizes(float t, float text_scale);

// A row's width with its label and control side by side.
float natural_width(const SettingsRow& row, const Sizes& z);
// The control's own width.
float control_width(const SettingsRow& row, const Sizes& z);
// The largest natural width of a group.
float widest_row(const std::vector<SettingsRow>& rows, const Sizes& z);
// One line of row height when the row fits the width; otherwise its label sits above the
// control and the row grows by a label line and 4t.
float row_height(const SettingsRow& row, float width, const Sizes& z);

// Where the rows go this frame and what they draw with.
struct RowPlace {
    float x = 0;
    float y = 0;  // the first row's top, scrolled
    float width = 0;
    float band_top = 0;  // only what lies in the band is drawn
    float band_bottom = 0;
};

// Draws the group's rows and records each action's rectangle at its place in the action
// list; returns the group's height.
float draw_rows(panels::PanelCanvas& canvas, const Front& front, const std::vector<SettingsRow>& rows,
                const RowPlace& place, const Sizes& z, const std::vector<FrontAction>& actions,
                std::vector<Rect>& rects);

// The panel laid out: its frame, one hit region per entry of the action list in its order,
// the band its list scrolls in (x, y, width, height), and the fit ratio (available height
// over the content's).
struct PageLayout {
    FrontFrame frame;
    std::vector<Rect> rects;
    Rect band{};
    float fit = 1;
    float scale = 1;
    std::uint32_t passes = 1;  // layout passes it took
    std::uint8_t columns = 1;
};

// One pass at scale t.
PageLayout layout_at(const Front& front, float t);
// The pass at the starting scale, shrunk (to no less than 80 % of it, in at most three
// further passes) while the content does not fit.
PageLayout layout(const Front& front);

// A pointer press on a segmented row, at a fraction across its region: picks the segment
// under the pointer and saves. False (and nothing changed) for every other action.
bool choose_segment(Front& front, ActionKind action, std::uint64_t toggle, float fraction);

// Each AddMethod action of the list with its button's text.
std::vector<std::pair<FrontAction, std::string>> method_labels(const std::vector<FrontAction>& actions);

// The position of the first entry of the same kind (with the same toggle index, method or
// key for the kinds that carry one); none when the list has no such entry.
std::optional<std::size_t> action_index(const std::vector<FrontAction>& actions, const FrontAction& action);

// The text of a size row: the scale as a whole percentage.
std::string percent_text(float scale);

}  // namespace settings_page
}  // namespace qm::front
