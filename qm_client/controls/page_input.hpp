#pragma once

// Everything that changes the controls page: focus movement, the commands of its rows and
// buttons, the key capture that records a new chord and its timer. Changes leave the page
// only as queued events.

#include <cstdint>
#include <optional>
#include <variant>

#include "qm_client/controls/controls_page.hpp"

namespace qm::controls {

enum class PaneInput : std::uint8_t { Up, Down, Left, Right, Confirm, Back };

// The navigation input a control press stands for, when it stands for one.
std::optional<PaneInput> pane_input_for(Control control);

namespace pane_event {
struct Activate {
    ControlsCommand command;
};
struct Choose {
    ControlsCommand command;
    std::size_t option = 0;
};
struct Step {
    ControlsCommand command;
    std::int32_t delta = 0;
};
struct Set {
    ControlsCommand command;
    float position = 0;  // 0 to 1
};
struct Back {};
}  // namespace pane_event
using PaneEvent = std::variant<pane_event::Activate, pane_event::Choose, pane_event::Step, pane_event::Set,
                               pane_event::Back>;

// Key and button navigation of the visible pane, as last composed; nothing before that.
void handle_pane_input(ControlsPage& page, PaneInput input);
// What the pointer on the page's panes asks: Activate as is, a cell as Choose, a slider's
// fraction as Set.
void apply_pane_action(ControlsPage& page, const pane::PaneAction<ControlsCommand>& action);
// The pointer on the page, in window pixels: a press, a move while pressed (slider drags and
// touch scrolls), and the release that activates what was pressed.
void pointer_press(ControlsPage& page, pane::Point position);
void pointer_drag(ControlsPage& page, pane::Point position);
void activate_row(ControlsPage& page, pane::Point position);
// The wheel on the visible pane, kept inside its rows.
void scroll_page(ControlsPage& page, float amount);
// The one place where commands take effect.
void apply_event(ControlsPage& page, const PaneEvent& event);
// A control pressed or released while the capture dialog is open.
void capture_input(ControlsPage& page, Control control, bool pressed);
// The capture's chord is pressed: takes it, or asks when another target has it.
void assign_capture(ControlsPage& page, Chord chord);
// Counts the capture down; at zero it ends with nothing changed.
void tick_capture(ControlsPage& page, float seconds);

}  // namespace qm::controls
