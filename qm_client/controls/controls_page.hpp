#pragma once

// qm_client/controls holds the in-world controls page: its record, its input and the controls'
// short labels.
//
// The in-world controls page: every rebindable play action with what it is bound to, and
// the camera values. A plain record owned by the walk; each frame it is composed into a
// main pane and, with a dialog open, a dialog pane, and its input operations change it and
// queue events that the walk drains and saves. The page never saves anything itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_client/panes/model.hpp"
#include "qm_proto/settings/bindings.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::controls {

using settings::Binding;
using settings::BindingList;
using settings::Control;

// What a binding triggers; modifiers compare by tier, actions and macros by id.
struct ControlTarget {
    enum class Kind : std::uint8_t { action, macro, modifier };
    Kind kind = Kind::action;
    std::uint8_t tier = 0;  // modifiers only: 1 to 3
    std::uint32_t id = 0;   // actions and macros only

    static ControlTarget action(std::uint32_t id) { return {Kind::action, 0, id}; }
    static ControlTarget modifier(std::uint8_t tier) { return {Kind::modifier, tier, 0}; }
    static ControlTarget of(const settings::BindingTarget& target);
    settings::BindingTarget binding_target() const;

    friend bool operator==(const ControlTarget& a, const ControlTarget& b) {
        if (a.kind != b.kind) return false;
        return a.kind == Kind::modifier ? a.tier == b.tier : a.id == b.id;
    }
};

// One way of pressing a target: a control with a held-modifier mask (bit m - 1: modifier m).
struct Chord {
    Control control = Control::keyboard_walk;
    std::uint8_t held = 0;
    friend bool operator==(const Chord&, const Chord&) = default;
};

enum class DeviceKind : std::uint8_t { keyboard_mouse = 0, controller = 1 };

// "bindings.gamepad" for the controller, "bindings.keyboard_mouse" otherwise.
std::string_view section_name(DeviceKind kind);
// Remote and touch controls belong to neither kind.
bool section_has_control(DeviceKind kind, Control control);

struct ControlsSection {
    std::string_view heading_key;
    std::vector<ControlTarget> targets;
};
// The groups of the main pane, in order.
const std::vector<ControlsSection>& section_names();

namespace dialog {
struct Details {
    ControlTarget target;
    friend bool operator==(const Details&, const Details&) = default;
};
struct Capture {
    ControlTarget target;
    std::optional<Chord> replaced;  // the chord Change replaces; none for Add another
    float seconds_left = 5.0f;
    std::uint8_t held = 0;          // the modifiers held so far
    std::optional<Control> lone_modifier;  // a modifier pressed first, with nothing else yet
    friend bool operator==(const Capture&, const Capture&) = default;
};
struct Conflict {
    ControlTarget target;
    ControlTarget other;  // who has the pressed chord now
    Chord pressed;
    std::optional<Chord> replaced;
    friend bool operator==(const Conflict&, const Conflict&) = default;
};
struct ResetAsk {
    friend bool operator==(const ResetAsk&, const ResetAsk&) = default;
};
}  // namespace dialog
using ControlsDialog = std::variant<dialog::Details, dialog::Capture, dialog::Conflict, dialog::ResetAsk>;

// What activating a focusable element does; only `Target` carries a value.
struct ControlsCommand {
    enum class Kind : std::uint8_t {
        Back, Sensitivity, Invert, Device, DeadZone, Preset, Target, Reset, Change, AddAnother,
        Clear, Default, Done, Cancel, Swap, ClearOther, ConfirmReset,
    };
    Kind kind = Kind::Back;
    ControlTarget target;  // Target only

    static ControlsCommand of(Kind kind) { return {kind, {}}; }
    static ControlsCommand for_target(ControlTarget target) { return {Kind::Target, target}; }

    friend bool operator==(const ControlsCommand& a, const ControlsCommand& b) {
        return a.kind == b.kind && (a.kind != Kind::Target || a.target == b.target);
    }
};

namespace page_event {
struct SaveBindings {
    std::string section;
    BindingList rows;  // the list's rows of that section, in list order
    friend bool operator==(const SaveBindings&, const SaveBindings&) = default;
};
struct SaveCamera {
    float sensitivity = 1.0f;
    float dead_zone = 0.15f;
    bool invert = false;
    friend bool operator==(const SaveCamera&, const SaveCamera&) = default;
};
struct Close {
    friend bool operator==(const Close&, const Close&) = default;
};
}  // namespace page_event
using ControlsPageEvent = std::variant<page_event::SaveBindings, page_event::SaveCamera, page_event::Close>;

// The page's panes carry its commands as their items.
using PaneContent = pane::PaneContent<ControlsCommand>;
using PaneRow = pane::PaneRow<ControlsCommand>;
using PaneHost = pane::PaneHost<ControlsCommand>;
inline constexpr std::size_t kMainPane = 0;
inline constexpr std::size_t kDialogPane = 1;

// Tone of a notice after a change, and when nothing changed.
inline constexpr std::uint8_t kToneChanged = 1;
inline constexpr std::uint8_t kToneUnchanged = 4;

struct StatusNotice {
    std::string text;
    std::uint8_t tone = kToneChanged;
    friend bool operator==(const StatusNotice&, const StatusNotice&) = default;
};

struct CameraValues {
    float sensitivity = 1.0f;  // 0.25 to 3.0
    float dead_zone = 0.15f;   // 0.05 to 0.4
    bool invert = false;
};

struct ControlsPage {
    std::vector<DeviceKind> offered;  // never empty
    DeviceKind shown = DeviceKind::keyboard_mouse;
    BindingList bindings;  // the player's whole list, edited in place
    BindingList defaults;  // the built-in list
    float sensitivity = 1.0f;
    float dead_zone = 0.15f;
    bool invert = false;
    bool controller_present = true;
    bool touch_note = false;
    bool capture_cancel_button = true;
    bool wide = false;
    std::optional<ControlsDialog> dialog;
    std::optional<StatusNotice> notice;
    std::optional<ControlTarget> highlight;
    std::vector<ControlsPageEvent> events;
    // Both panes as last composed, their focus and scroll, the press and the spoken texts.
    PaneHost host;
};

ControlsPage open_page(std::vector<DeviceKind> offered, DeviceKind preferred, BindingList bindings,
                       BindingList defaults, CameraValues camera);

// Texts.
std::string device_name(DeviceKind kind);
std::string target_label(const ControlTarget& target);
std::string control_caption(Control control);
std::vector<std::string> modifier_captions(const ControlsPage& page, std::uint8_t held);
std::string chord_caption(const ControlsPage& page, const Chord& chord);
// Key chips joined by "+" chips: the held modifiers, then the control.
pane::ChipGroup chord_chips(const ControlsPage& page, const Chord& chord);

// The target's chords in the shown section, fewest modifiers first, list order otherwise.
std::vector<Chord> filter_bindings(const ControlsPage& page, const ControlTarget& target);
// The same from the built-in list.
std::vector<Chord> builtin_chords(const ControlsPage& page, const ControlTarget& target);
// The first of `filter_bindings`, the one Change replaces.
std::optional<Chord> first_binding(const ControlsPage& page, const ControlTarget& target);
// Whether the list's controller rows are exactly the built-in controller preset.
bool is_trigger_preset(const BindingList& list);

// The "Now" row that dialogs open with: the target's chords, or "Not bound"; it takes no focus.
pane::row::ListItem<ControlsCommand> now_row(const ControlsPage& page, const ControlTarget& target);
PaneContent main_pane(const ControlsPage& page);
std::optional<PaneContent> dialog_pane(const ControlsPage& page);

// One frame's composition short of drawing: the wide flag from the area, both panes built,
// their focus kept or repaired, laid out in `context` and announced.
void compose(ControlsPage& page, const pane::PaneContext& context);
// Composes the page and draws its panes into the frame: the main pane, and the dialog pane
// over it while one is open.
void build_pane(ControlsPage& page, front::FrontFrame& frame, const pane::PaneContext& context);

}  // namespace qm::controls
