/*
 * Keeps three binding lists as JSON text in the program and turns them into binding lists on
 * request. The table functions hand out views of the text without parsing it; read_builtin parses
 * a text and either returns the list or stops the program. controller_preset sits on top of both:
 * it parses its table on the first call, keeps the result and gives each caller a copy. Row order
 * is part of the data, because a control may appear in several rows and a lookup by control alone
 * takes the first.
 */
#include "qm_client/settings/builtin_bindings.hpp"

#include <string>

#include "qm_core/result.hpp"

namespace qm::bindings {
namespace {

// One row a line, in the order lookups see them.
constexpr std::string_view kWalkTable = R"([
{"control":"keyboard_escape","action":62},
{"control":"keyboard_w","action":21},
{"control":"keyboard_s","action":22},
{"control":"keyboard_a","action":23},
{"control":"keyboard_d","action":24},
{"control":"keyboard_c","action":25},
{"control":"keyboard_x","action":26},
{"control":"touch_roll","action":78},
{"control":"keyboard_space","action":27},
{"control":"camera_horizontal","action":28},
{"control":"camera_vertical","action":29},
{"control":"camera_distance","action":30},
{"control":"keyboard_caps_lock","action":31},
{"control":"keyboard_v","action":32},
{"control":"keyboard_g","action":61},
{"control":"keyboard_m","action":60},
{"control":"keyboard_shift","modifier":1},
{"control":"keyboard_control","modifier":2},
{"control":"keyboard_b","action":56},
{"control":"keyboard_enter","action":58},
{"control":"keyboard_tab","action":90},
{"control":"keyboard_shift_tab","action":94},
{"control":"keyboard_h","action":77},
{"control":"keyboard_alt","action":78},
{"control":"pointer_back","action":78},
{"control":"pointer_middle","action":95},
{"control":"keyboard_l","action":79},
{"control":"keyboard_digit1","action":63},
{"control":"keyboard_digit2","action":64},
{"control":"keyboard_digit3","action":65},
{"control":"keyboard_digit4","action":66},
{"control":"keyboard_q","action":67},
{"control":"keyboard_e","action":68},
{"control":"keyboard_r","action":69},
{"control":"keyboard_f","action":70},
{"control":"keyboard_r","held":1,"action":54},
{"control":"gamepad_up","action":21},
{"control":"gamepad_down","action":22},
{"control":"gamepad_left","action":23},
{"control":"gamepad_right","action":24},
{"control":"gamepad_view","action":77},
{"control":"gamepad_fly","action":63},
{"control":"gamepad_back","action":64},
{"control":"gamepad_confirm","action":65},
{"control":"gamepad_use","action":66},
{"control":"gamepad_dpad_up","action":67},
{"control":"gamepad_dpad_right","action":68},
{"control":"gamepad_dpad_down","action":69},
{"control":"gamepad_dpad_left","action":70},
{"control":"gamepad_descend","modifier":1},
{"control":"gamepad_ascend","modifier":2},
{"control":"gamepad_left_shoulder","action":27},
{"control":"gamepad_right_shoulder","action":78},
{"control":"gamepad_right_stick_click","action":90},
{"control":"gamepad_mount","action":61}
])";

// The plain keyboard_left and keyboard_right rows (actions 7 and 8) must stay above their "text"
// rows (15 and 16). A lookup that knows only the control stops at the first match, so swapping
// them would make the left arrow answer 15 instead of 7. Several controls may share an action:
// page up, page down and pointer scroll all give 20.
constexpr std::string_view kFrontTable = R"([
{"control":"keyboard_page_up","action":20},
{"control":"keyboard_page_down","action":20},
{"control":"keyboard_tab","action":1},
{"control":"keyboard_shift_tab","action":2},
{"control":"keyboard_enter","action":9},
{"control":"keyboard_escape","action":4},
{"control":"keyboard_up","action":5},
{"control":"keyboard_down","action":6},
{"control":"keyboard_left","action":7},
{"control":"keyboard_right","action":8},
{"control":"keyboard_backspace","action":11},
{"control":"keyboard_delete","action":12},
{"control":"keyboard_home","action":13},
{"control":"keyboard_end","action":14},
{"control":"keyboard_select_all","action":17},
{"control":"keyboard_text","action":10},
{"control":"gamepad_up","action":5},
{"control":"gamepad_down","action":6},
{"control":"gamepad_left","action":7},
{"control":"gamepad_right","action":8},
{"control":"gamepad_confirm","action":3},
{"control":"gamepad_back","action":4},
{"control":"remote_up","action":5},
{"control":"remote_down","action":6},
{"control":"remote_left","action":7},
{"control":"remote_right","action":8},
{"control":"remote_confirm","action":3},
{"control":"remote_back","action":4},
{"control":"pointer_move","action":18},
{"control":"pointer_activate","action":19},
{"control":"pointer_scroll","action":20},
{"control":"keyboard_left","context":"text","action":15},
{"control":"keyboard_right","context":"text","action":16},
{"control":"gamepad_dpad_up","action":5},
{"control":"gamepad_dpad_down","action":6},
{"control":"gamepad_dpad_left","action":7},
{"control":"gamepad_dpad_right","action":8},
{"control":"remote_play_pause","action":3}
])";

// Ten plain rows and three modifier rows come first, then the same eight buttons three times, for
// held 4, 1 and 2. Each group maps fly, back, confirm, use and the d-pad (up, right, down, left)
// to actions 63 to 70 in that order. Held is a bit mask, not a modifier number, which is why the
// third value is 4 and not 3. The d-pad has no plain row here. Gamepad_fly has four rows, and its
// plain one (90) must stay first for lookups by control alone.
constexpr std::string_view kControllerPreset = R"([
{"control":"gamepad_up","action":21},
{"control":"gamepad_down","action":22},
{"control":"gamepad_left","action":23},
{"control":"gamepad_right","action":24},
{"control":"gamepad_view","action":77},
{"control":"gamepad_confirm","action":27},
{"control":"gamepad_back","action":78},
{"control":"gamepad_use","action":61},
{"control":"gamepad_fly","action":90},
{"control":"gamepad_right_shoulder","action":90},
{"control":"gamepad_descend","modifier":1},
{"control":"gamepad_left_shoulder","modifier":2},
{"control":"gamepad_ascend","modifier":3},
{"control":"gamepad_fly","held":4,"action":63},
{"control":"gamepad_back","held":4,"action":64},
{"control":"gamepad_confirm","held":4,"action":65},
{"control":"gamepad_use","held":4,"action":66},
{"control":"gamepad_dpad_up","held":4,"action":67},
{"control":"gamepad_dpad_right","held":4,"action":68},
{"control":"gamepad_dpad_down","held":4,"action":69},
{"control":"gamepad_dpad_left","held":4,"action":70},
{"control":"gamepad_fly","held":1,"action":63},
{"control":"gamepad_back","held":1,"action":64},
{"control":"gamepad_confirm","held":1,"action":65},
{"control":"gamepad_use","held":1,"action":66},
{"control":"gamepad_dpad_up","held":1,"action":67},
{"control":"gamepad_dpad_right","held":1,"action":68},
{"control":"gamepad_dpad_down","held":1,"action":69},
{"control":"gamepad_dpad_left","held":1,"action":70},
{"control":"gamepad_fly","held":2,"action":63},
{"control":"gamepad_back","held":2,"action":64},
{"control":"gamepad_confirm","held":2,"action":65},
{"control":"gamepad_use","held":2,"action":66},
{"control":"gamepad_dpad_up","held":2,"action":67},
{"control":"gamepad_dpad_right","held":2,"action":68},
{"control":"gamepad_dpad_down","held":2,"action":69},
{"control":"gamepad_dpad_left","held":2,"action":70}
])";

}  // namespace

// The three accessors return views of string literals, so the text stays valid for the whole run
// and a call costs no parsing or copying.
std::string_view walk_table() { return kWalkTable; }
std::string_view front_table() { return kFrontTable; }
std::string_view controller_preset_table() { return kControllerPreset; }

// Parsing happens on every call, so a caller that needs the list often should keep it, as
// controller_preset does.
settings::BindingList read_builtin(std::string_view table, std::string_view stop) {
    auto list = settings::parse_bindings(table);
    // The message is put together only on failure. For the text "[1]" and the front table's stop
    // it reads "valid bundled front bindings: bindings must be an array of objects". The call must
    // not return, since the next line takes the list out of the result.
    if (!list) qm::fail_invariant(std::string(stop) + ": " + list.error());
    // Dereferencing the named result gives an lvalue, so without the move the whole list would be
    // copied out of a local that is about to end.
    return std::move(*list);
}

}  // namespace qm::bindings

namespace qm::controls {

// The static is initialised by the first call, so a preset that does not parse stops the program
// then and not at startup. The language makes that initialisation run once even when threads
// arrive together.
settings::BindingList controller_preset() {
    // Read once: the controls page asks for it on every compose.
    static const settings::BindingList preset =
        bindings::read_builtin(bindings::controller_preset_table(), bindings::kControllerPresetStop);
    // Returned by value: the caller gets its own copy to edit, and the kept list stays as parsed.
    return preset;
}

}  // namespace qm::controls
