// test-labels: controls
#include "qm_proto/settings/controls.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace qm::settings {
namespace {

// Every control as bindings texts name it: code, then name.
constexpr const char* kExpectedList =
    "0 keyboard_walk, 1 keyboard_shift, 2 keyboard_control, 3 keyboard_alt, 4 keyboard_r, "
    "5 keyboard_caps_lock, 6 gamepad_left_shoulder, 7 gamepad_right_shoulder, "
    "8 remote_long_press, 9 keyboard_w, 10 keyboard_a, 11 keyboard_s, 12 keyboard_d, "
    "13 keyboard_space, 14 keyboard_q, 15 keyboard_e, 16 keyboard_f, 17 keyboard_m, "
    "18 keyboard_g, 19 camera_horizontal, 20 camera_vertical, 21 camera_distance, "
    "22 keyboard_up, 23 keyboard_down, 24 keyboard_left, 25 keyboard_right, 26 keyboard_tab, "
    "27 keyboard_shift_tab, 28 keyboard_enter, 29 keyboard_escape, 30 keyboard_backspace, "
    "31 keyboard_delete, 32 keyboard_home, 33 keyboard_end, 34 keyboard_select_all, "
    "35 keyboard_text, 36 keyboard_page_up, 37 keyboard_page_down, 38 gamepad_ascend, "
    "39 gamepad_descend, 40 gamepad_fly, 41 gamepad_use, 42 gamepad_mount, 43 gamepad_up, "
    "44 gamepad_down, 45 gamepad_left, 46 gamepad_right, 47 gamepad_confirm, 48 gamepad_back, "
    "49 remote_up, 50 remote_down, 51 remote_left, 52 remote_right, 53 remote_confirm, "
    "54 remote_back, 55 pointer_move, 56 pointer_activate, 57 pointer_scroll, "
    "58 keyboard_digit1, 59 keyboard_digit2, 60 keyboard_digit3, 61 keyboard_digit4, "
    "62 keyboard_digit5, 63 keyboard_digit6, 64 keyboard_digit7, 65 keyboard_digit8, "
    "66 keyboard_digit9, 67 keyboard_digit0, 68 keyboard_minus, 69 keyboard_equal, "
    "70 keyboard_b, 71 keyboard_v, 72 keyboard_x, 73 keyboard_c, 74 pointer_secondary, "
    "75 gamepad_dpad_up, 76 gamepad_dpad_right, 77 gamepad_dpad_down, 78 gamepad_dpad_left, "
    "79 gamepad_view, 80 remote_play_pause, 81 keyboard_z, 82 gamepad_right_stick_click, "
    "83 touch_roll, 84 remote_double_click, 85 keyboard_h, 86 keyboard_i, 87 keyboard_j, "
    "88 keyboard_k, 89 keyboard_l, 90 keyboard_n, 91 keyboard_o, 92 keyboard_t, 93 keyboard_u, "
    "94 keyboard_y, 95 pointer_back, 96 pointer_middle";

// An unchecked cast, so callers keep to codes below kControlCount; name_of refuses others.
Control control(unsigned code) { return static_cast<Control>(code); }

// Holds the enum, the name array and the JSON forms against a list written out by hand, so that a
// swapped or renumbered entry fails even though it compiles.
TEST(Controls, EveryCodeHasItsNameAndReadsFromItInBothForms) {
    std::istringstream in(kExpectedList);
    std::string item;
    unsigned count = 0;
    // Items after the first begin with a space, which the extraction below skips: " 1
    // keyboard_shift" gives 1 and "keyboard_shift".
    while (std::getline(in, item, ',')) {
        std::istringstream fields(item);
        unsigned code = 0;
        std::string name;
        fields >> code >> name;
        SCOPED_TRACE(item);
        // The list must count up from 0 without gaps. A mismatch ends the test, since the
        // following items would be compared against the wrong codes.
        ASSERT_EQ(code, count++);
        EXPECT_EQ(controls::name_of(control(code)), name);
        // A control reads both as a plain string and as an object with the name as its one key and
        // null as its value, such as {"keyboard_walk":null}.
        for (const std::string& text : {'"' + name + '"', "{\"" + name + "\":null}"}) {
            const auto got = json::read<Control>(text);
            ASSERT_TRUE(got) << got.error().message;
            EXPECT_EQ(*got, control(code));
        }
        // Writing has one form, the plain string.
        EXPECT_EQ(json::write(control(code)), '"' + name + '"');
    }
    // Catches a list that ends early, which the loop alone would accept.
    EXPECT_EQ(count, kControlCount);
}

TEST(Controls, SectionsFollowTheDeviceOfEachControl) {
    // The codes are spelled out instead of being derived from the prefixes, so the test does not
    // repeat the rule it checks.
    const std::set<unsigned> gamepad{6,  7,  38, 39, 40, 41, 42, 43, 44, 45,
                                     46, 47, 48, 75, 76, 77, 78, 79, 82};
    const std::set<unsigned> remote{8, 49, 50, 51, 52, 53, 54, 80, 84};
    std::size_t keyboard_mouse = 0;
    for (unsigned code = 0; code < kControlCount; ++code) {
        SCOPED_TRACE(controls::name_of(control(code)));
        // Keyboard and mouse is the expected section for a code that is in neither set and is not
        // touch_roll, as in section_of.
        std::string_view want = kKeyboardMouseSection;
        if (gamepad.contains(code)) {
            want = kGamepadSection;
        } else if (remote.contains(code)) {
            want = kRemoteSection;
        } else if (code == 83) {
            want = kTouchSection;
        } else {
            // Counted so that the totals below account for the whole enum.
            ++keyboard_mouse;
        }
        EXPECT_EQ(controls::section_of(control(code)), want);
        EXPECT_TRUE(controls::section_matches(control(code), want));
        EXPECT_EQ(controls::is_gamepad_control(control(code)), gamepad.contains(code));
        EXPECT_EQ(controls::is_not_gamepad_control(control(code)), !gamepad.contains(code));
    }
    EXPECT_EQ(gamepad.size(), 19u);
    EXPECT_EQ(remote.size(), 9u);
    // 19 gamepad, 9 remote, 1 touch and 68 others make the 97 controls.
    EXPECT_EQ(keyboard_mouse, 68u);
}

// Names the controls whose section cannot be read directly from their prefix, with one remote and
// one touch control for contrast.
TEST(Controls, PointerAndCameraControlsStayWithTheKeyboard) {
    struct Case {
        Control control;
        std::string_view section;
    };
    const Case cases[] = {
        {Control::pointer_back, kKeyboardMouseSection},
        {Control::pointer_middle, kKeyboardMouseSection},
        {Control::pointer_secondary, kKeyboardMouseSection},
        {Control::camera_horizontal, kKeyboardMouseSection},
        {Control::camera_vertical, kKeyboardMouseSection},
        {Control::camera_distance, kKeyboardMouseSection},
        {Control::remote_long_press, kRemoteSection},
        {Control::touch_roll, kTouchSection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(controls::name_of(c.control));
        EXPECT_EQ(controls::section_of(c.control), c.section);
    }
}

TEST(Controls, SectionNamesCompareAsWholeTexts) {
    // Near misses of "bindings.gamepad": the first is a beginning of it and the last extends it,
    // so a comparison by prefix in either direction would wrongly match. Letter case and a
    // trailing space count as well.
    for (std::string_view name : {"bindings.game", "bindings.gamepad ", "gamepad", "",
                                  "Bindings.gamepad", "bindings.gamepads"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(controls::section_matches(Control::gamepad_up, name));
    }
    // The exact name must match, or a function that always answered false would pass the loop
    // above.
    EXPECT_TRUE(controls::section_matches(Control::gamepad_up, "bindings.gamepad"));
}

TEST(Controls, AnUnknownNameIsRefusedWithTheListOfNames) {
    // In turn: names are case-sensitive, a well-formed but unlisted name is refused, the object
    // form takes null and not 1, and a number is not read as a code.
    for (const char* text : {R"("keyboard_W")", R"("gamepad_a")", R"({"keyboard_w":1})", "4"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(json::read<Control>(text));
    }
    // A name with a non-ASCII letter must still produce the full message.
    const auto got = json::read<Control>(R"("keyboard_ä")");
    ASSERT_FALSE(got);
    for (std::string_view name : kControlNames) {
        // The backquotes are part of the search, so `keyboard_shift` is not found merely inside
        // `keyboard_shift_tab`.
        EXPECT_NE(got.error().message.find('`' + std::string(name) + '`'), std::string::npos)
            << name;
    }
}

}  // namespace
}  // namespace qm::settings
