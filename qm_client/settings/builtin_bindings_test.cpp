// test-labels: controls
#include "qm_client/settings/builtin_bindings.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "qm_core/actions.hpp"
#include "qm_proto/settings/section_check.hpp"

namespace qm::settings {
namespace {

// Says which kind of target a row must have: an action id or a modifier number. The two number
// ranges overlap, so the number alone would not tell them apart.
enum class Target { action, modifier };

// One row as the program must read it: the control's name, context, held mask, target and,
// for an action, the vocabulary name of its id.
struct Row {
    // Spelled as in the table text and compared with what name_of gives for the parsed control, so
    // the name is checked in both directions.
    std::string_view control;
    // Table rows without a "context" key are expected to read as any; just two front rows name
    // one, "text".
    BindingContext context;
    // A bit mask that is 0 where the table row has no "held" key.
    std::uint8_t held;
    Target kind;
    // The action id or the modifier number, depending on kind. Modifier numbers must fit in 8
    // bits, because expect_rows narrows them.
    std::uint32_t value;
    // Left empty on modifier rows, where expect_rows does not look at it.
    std::string_view action_name;
};

// Written out by hand and not derived from the table, so an accidental edit of the JSON shows up
// as a mismatch. A deliberate change has to be made in both places, at the same position, along
// with the section counts and the total further down. Keyboard_r stands here twice: row 34 is the
// plain one (69) and row 36 needs held 1 (54).
constexpr Row kWalkRows[] = {
    {"keyboard_escape", BindingContext::any, 0, Target::action, 62, "action_cancel_or_menu"},
    {"keyboard_w", BindingContext::any, 0, Target::action, 21, "action_move_forward"},
    {"keyboard_s", BindingContext::any, 0, Target::action, 22, "action_move_backward"},
    {"keyboard_a", BindingContext::any, 0, Target::action, 23, "action_move_left"},
    {"keyboard_d", BindingContext::any, 0, Target::action, 24, "action_move_right"},
    {"keyboard_c", BindingContext::any, 0, Target::action, 25, "action_move_up"},
    {"keyboard_x", BindingContext::any, 0, Target::action, 26, "action_move_down"},
    {"touch_roll", BindingContext::any, 0, Target::action, 78, "action_roll"},
    {"keyboard_space", BindingContext::any, 0, Target::action, 27, "action_jump"},
    {"camera_horizontal", BindingContext::any, 0, Target::action, 28, "action_camera_yaw"},
    {"camera_vertical", BindingContext::any, 0, Target::action, 29, "action_camera_pitch"},
    {"camera_distance", BindingContext::any, 0, Target::action, 30, "action_camera_distance"},
    {"keyboard_caps_lock", BindingContext::any, 0, Target::action, 31, "action_move_slow"},
    {"keyboard_v", BindingContext::any, 0, Target::action, 32, "action_fly"},
    {"keyboard_g", BindingContext::any, 0, Target::action, 61, "action_interact"},
    {"keyboard_m", BindingContext::any, 0, Target::action, 60, "action_toggle_map"},
    {"keyboard_shift", BindingContext::any, 0, Target::modifier, 1, ""},
    {"keyboard_control", BindingContext::any, 0, Target::modifier, 2, ""},
    {"keyboard_b", BindingContext::any, 0, Target::action, 56, "action_toggle_bags"},
    {"keyboard_enter", BindingContext::any, 0, Target::action, 58, "action_toggle_chat"},
    {"keyboard_tab", BindingContext::any, 0, Target::action, 90, "action_target_next"},
    {"keyboard_shift_tab", BindingContext::any, 0, Target::action, 94, "action_target_previous"},
    {"keyboard_h", BindingContext::any, 0, Target::action, 77, "action_hud_focus"},
    {"keyboard_alt", BindingContext::any, 0, Target::action, 78, "action_roll"},
    {"pointer_back", BindingContext::any, 0, Target::action, 78, "action_roll"},
    {"pointer_middle", BindingContext::any, 0, Target::action, 95, "action_auto_run"},
    {"keyboard_l", BindingContext::any, 0, Target::action, 79, "action_calendar"},
    {"keyboard_digit1", BindingContext::any, 0, Target::action, 63, "action_hotbar_1"},
    {"keyboard_digit2", BindingContext::any, 0, Target::action, 64, "action_hotbar_2"},
    {"keyboard_digit3", BindingContext::any, 0, Target::action, 65, "action_hotbar_3"},
    {"keyboard_digit4", BindingContext::any, 0, Target::action, 66, "action_hotbar_4"},
    {"keyboard_q", BindingContext::any, 0, Target::action, 67, "action_hotbar_5"},
    {"keyboard_e", BindingContext::any, 0, Target::action, 68, "action_hotbar_6"},
    {"keyboard_r", BindingContext::any, 0, Target::action, 69, "action_hotbar_7"},
    {"keyboard_f", BindingContext::any, 0, Target::action, 70, "action_hotbar_8"},
    {"keyboard_r", BindingContext::any, 1, Target::action, 54, "action_mount"},
    {"gamepad_up", BindingContext::any, 0, Target::action, 21, "action_move_forward"},
    {"gamepad_down", BindingContext::any, 0, Target::action, 22, "action_move_backward"},
    {"gamepad_left", BindingContext::any, 0, Target::action, 23, "action_move_left"},
    {"gamepad_right", BindingContext::any, 0, Target::action, 24, "action_move_right"},
    {"gamepad_view", BindingContext::any, 0, Target::action, 77, "action_hud_focus"},
    {"gamepad_fly", BindingContext::any, 0, Target::action, 63, "action_hotbar_1"},
    {"gamepad_back", BindingContext::any, 0, Target::action, 64, "action_hotbar_2"},
    {"gamepad_confirm", BindingContext::any, 0, Target::action, 65, "action_hotbar_3"},
    {"gamepad_use", BindingContext::any, 0, Target::action, 66, "action_hotbar_4"},
    {"gamepad_dpad_up", BindingContext::any, 0, Target::action, 67, "action_hotbar_5"},
    {"gamepad_dpad_right", BindingContext::any, 0, Target::action, 68, "action_hotbar_6"},
    {"gamepad_dpad_down", BindingContext::any, 0, Target::action, 69, "action_hotbar_7"},
    {"gamepad_dpad_left", BindingContext::any, 0, Target::action, 70, "action_hotbar_8"},
    {"gamepad_descend", BindingContext::any, 0, Target::modifier, 1, ""},
    {"gamepad_ascend", BindingContext::any, 0, Target::modifier, 2, ""},
    {"gamepad_left_shoulder", BindingContext::any, 0, Target::action, 27, "action_jump"},
    {"gamepad_right_shoulder", BindingContext::any, 0, Target::action, 78, "action_roll"},
    {"gamepad_right_stick_click", BindingContext::any, 0, Target::action, 90, "action_target_next"},
    {"gamepad_mount", BindingContext::any, 0, Target::action, 61, "action_interact"},
};

// Rows 9 and 10 are the arrows in any context, and rows 32 and 33 the same arrows in the text
// context. These two are the only rows in the three arrays whose context is not any.
constexpr Row kFrontRows[] = {
    {"keyboard_page_up", BindingContext::any, 0, Target::action, 20, "action_scroll"},
    {"keyboard_page_down", BindingContext::any, 0, Target::action, 20, "action_scroll"},
    {"keyboard_tab", BindingContext::any, 0, Target::action, 1, "action_focus_next"},
    {"keyboard_shift_tab", BindingContext::any, 0, Target::action, 2, "action_focus_previous"},
    {"keyboard_enter", BindingContext::any, 0, Target::action, 9, "action_submit"},
    {"keyboard_escape", BindingContext::any, 0, Target::action, 4, "action_back"},
    {"keyboard_up", BindingContext::any, 0, Target::action, 5, "action_focus_up"},
    {"keyboard_down", BindingContext::any, 0, Target::action, 6, "action_focus_down"},
    {"keyboard_left", BindingContext::any, 0, Target::action, 7, "action_focus_left"},
    {"keyboard_right", BindingContext::any, 0, Target::action, 8, "action_focus_right"},
    {"keyboard_backspace", BindingContext::any, 0, Target::action, 11, "action_text_backspace"},
    {"keyboard_delete", BindingContext::any, 0, Target::action, 12, "action_text_delete"},
    {"keyboard_home", BindingContext::any, 0, Target::action, 13, "action_text_home"},
    {"keyboard_end", BindingContext::any, 0, Target::action, 14, "action_text_end"},
    {"keyboard_select_all", BindingContext::any, 0, Target::action, 17, "action_text_select_all"},
    {"keyboard_text", BindingContext::any, 0, Target::action, 10, "action_text_insert"},
    {"gamepad_up", BindingContext::any, 0, Target::action, 5, "action_focus_up"},
    {"gamepad_down", BindingContext::any, 0, Target::action, 6, "action_focus_down"},
    {"gamepad_left", BindingContext::any, 0, Target::action, 7, "action_focus_left"},
    {"gamepad_right", BindingContext::any, 0, Target::action, 8, "action_focus_right"},
    {"gamepad_confirm", BindingContext::any, 0, Target::action, 3, "action_confirm"},
    {"gamepad_back", BindingContext::any, 0, Target::action, 4, "action_back"},
    {"remote_up", BindingContext::any, 0, Target::action, 5, "action_focus_up"},
    {"remote_down", BindingContext::any, 0, Target::action, 6, "action_focus_down"},
    {"remote_left", BindingContext::any, 0, Target::action, 7, "action_focus_left"},
    {"remote_right", BindingContext::any, 0, Target::action, 8, "action_focus_right"},
    {"remote_confirm", BindingContext::any, 0, Target::action, 3, "action_confirm"},
    {"remote_back", BindingContext::any, 0, Target::action, 4, "action_back"},
    {"pointer_move", BindingContext::any, 0, Target::action, 18, "action_pointer_move"},
    {"pointer_activate", BindingContext::any, 0, Target::action, 19, "action_pointer_activate"},
    {"pointer_scroll", BindingContext::any, 0, Target::action, 20, "action_scroll"},
    {"keyboard_left", BindingContext::text, 0, Target::action, 15, "action_text_left"},
    {"keyboard_right", BindingContext::text, 0, Target::action, 16, "action_text_right"},
    {"gamepad_dpad_up", BindingContext::any, 0, Target::action, 5, "action_focus_up"},
    {"gamepad_dpad_down", BindingContext::any, 0, Target::action, 6, "action_focus_down"},
    {"gamepad_dpad_left", BindingContext::any, 0, Target::action, 7, "action_focus_left"},
    {"gamepad_dpad_right", BindingContext::any, 0, Target::action, 8, "action_focus_right"},
    {"remote_play_pause", BindingContext::any, 0, Target::action, 3, "action_confirm"},
};

// Rows 1 to 13 are the plain and modifier rows; rows 14 to 21 have held 4, rows 22 to 29 held 1
// and rows 30 to 37 held 2. Each of these groups runs through hotbar 1 to 8, so a change to one
// hotbar button usually means three edits here and three in the table.
constexpr Row kPresetRows[] = {
    {"gamepad_up", BindingContext::any, 0, Target::action, 21, "action_move_forward"},
    {"gamepad_down", BindingContext::any, 0, Target::action, 22, "action_move_backward"},
    {"gamepad_left", BindingContext::any, 0, Target::action, 23, "action_move_left"},
    {"gamepad_right", BindingContext::any, 0, Target::action, 24, "action_move_right"},
    {"gamepad_view", BindingContext::any, 0, Target::action, 77, "action_hud_focus"},
    {"gamepad_confirm", BindingContext::any, 0, Target::action, 27, "action_jump"},
    {"gamepad_back", BindingContext::any, 0, Target::action, 78, "action_roll"},
    {"gamepad_use", BindingContext::any, 0, Target::action, 61, "action_interact"},
    {"gamepad_fly", BindingContext::any, 0, Target::action, 90, "action_target_next"},
    {"gamepad_right_shoulder", BindingContext::any, 0, Target::action, 90, "action_target_next"},
    {"gamepad_descend", BindingContext::any, 0, Target::modifier, 1, ""},
    {"gamepad_left_shoulder", BindingContext::any, 0, Target::modifier, 2, ""},
    {"gamepad_ascend", BindingContext::any, 0, Target::modifier, 3, ""},
    {"gamepad_fly", BindingContext::any, 4, Target::action, 63, "action_hotbar_1"},
    {"gamepad_back", BindingContext::any, 4, Target::action, 64, "action_hotbar_2"},
    {"gamepad_confirm", BindingContext::any, 4, Target::action, 65, "action_hotbar_3"},
    {"gamepad_use", BindingContext::any, 4, Target::action, 66, "action_hotbar_4"},
    {"gamepad_dpad_up", BindingContext::any, 4, Target::action, 67, "action_hotbar_5"},
    {"gamepad_dpad_right", BindingContext::any, 4, Target::action, 68, "action_hotbar_6"},
    {"gamepad_dpad_down", BindingContext::any, 4, Target::action, 69, "action_hotbar_7"},
    {"gamepad_dpad_left", BindingContext::any, 4, Target::action, 70, "action_hotbar_8"},
    {"gamepad_fly", BindingContext::any, 1, Target::action, 63, "action_hotbar_1"},
    {"gamepad_back", BindingContext::any, 1, Target::action, 64, "action_hotbar_2"},
    {"gamepad_confirm", BindingContext::any, 1, Target::action, 65, "action_hotbar_3"},
    {"gamepad_use", BindingContext::any, 1, Target::action, 66, "action_hotbar_4"},
    {"gamepad_dpad_up", BindingContext::any, 1, Target::action, 67, "action_hotbar_5"},
    {"gamepad_dpad_right", BindingContext::any, 1, Target::action, 68, "action_hotbar_6"},
    {"gamepad_dpad_down", BindingContext::any, 1, Target::action, 69, "action_hotbar_7"},
    {"gamepad_dpad_left", BindingContext::any, 1, Target::action, 70, "action_hotbar_8"},
    {"gamepad_fly", BindingContext::any, 2, Target::action, 63, "action_hotbar_1"},
    {"gamepad_back", BindingContext::any, 2, Target::action, 64, "action_hotbar_2"},
    {"gamepad_confirm", BindingContext::any, 2, Target::action, 65, "action_hotbar_3"},
    {"gamepad_use", BindingContext::any, 2, Target::action, 66, "action_hotbar_4"},
    {"gamepad_dpad_up", BindingContext::any, 2, Target::action, 67, "action_hotbar_5"},
    {"gamepad_dpad_right", BindingContext::any, 2, Target::action, 68, "action_hotbar_6"},
    {"gamepad_dpad_down", BindingContext::any, 2, Target::action, 69, "action_hotbar_7"},
    {"gamepad_dpad_left", BindingContext::any, 2, Target::action, 70, "action_hotbar_8"},
};

// Compares by position and not by control, because controls repeat and their order decides
// lookups. Two rows that merely swap places therefore fail.
void expect_rows(const BindingList& got, std::span<const Row> want) {
    // Sizes must agree before the loop, which indexes got by the positions of want. A failed
    // ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const Row& r = want[i];
        const Binding& b = got[i];
        // Counts from 1 so that the trace matches the row's place in the table: index 35 of the
        // walk list is reported as "row 36 keyboard_r". The number is needed because the name
        // alone can fit several rows.
        SCOPED_TRACE("row " + std::to_string(i + 1) + " " + std::string(r.control));
        EXPECT_EQ(controls::name_of(b.control), r.control);
        EXPECT_EQ(b.context, r.context);
        EXPECT_EQ(b.held, r.held);
        // Both branches wrap the expected number in a BindingTarget, so a single comparison covers
        // the kind as well as the number: modifier 1 is not accepted where action 1 is expected.
        if (r.kind == Target::modifier) {
            // The explicit cast is there because braces refuse an implicit narrowing from 32 bits.
            // The modifier numbers in these arrays are 1 to 3, so nothing is lost.
            EXPECT_EQ(b.target,
                      BindingTarget(target::Modifier{static_cast<std::uint8_t>(r.value)}));
        } else {
            EXPECT_EQ(b.target, BindingTarget(target::Action{r.value}));
            // Ties the bare number in the table to its meaning. If the vocabulary gave id 78 to
            // something other than action_roll, the JSON would still parse, but this check would
            // fail.
            const auto entry = ActionVocabulary::find(r.value);
            // Must come before the entry is dereferenced. An id that is not found ends the helper
            // here, so the rows after it go unchecked in that run.
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->name_key, r.action_name);
        }
    }
}

// Counts rows by the section their control belongs to. A section with no rows gets no key at all,
// so comparing whole maps also catches a row that lands in an unexpected section. The keys are
// views, so the names section_of returns have to outlive the map.
std::map<std::string_view, int> rows_per_section(const BindingList& list) {
    std::map<std::string_view, int> count;
    // A section met for the first time starts from zero, since the map's operator[]
    // value-initialises the count.
    for (const Binding& b : list) ++count[controls::section_of(b.control)];
    return count;
}

// Holds each table against its hand-written rows and then against the number of rows per device
// section.
TEST(BuiltinBindings, EachTableReadsToExactlyItsRowsInOrder) {
    struct Case {
        const char* name;
        std::string_view text;
        std::span<const Row> rows;
        std::map<std::string_view, int> sections;
    };
    // The section counts add up to each table's size: 35 + 19 + 1 = 55 for the walk, 21 + 10 + 7 =
    // 38 for the front and 37 for the preset. The walk's 35 takes in the three camera rows and the
    // two pointer rows besides the keyboard ones.
    const Case cases[] = {
        {"walk",
         bindings::walk_table(),
         kWalkRows,
         {{kKeyboardMouseSection, 35}, {kGamepadSection, 19}, {kTouchSection, 1}}},
        {"front",
         bindings::front_table(),
         kFrontRows,
         {{kKeyboardMouseSection, 21}, {kGamepadSection, 10}, {kRemoteSection, 7}}},
        {"controller preset",
         bindings::controller_preset_table(),
         kPresetRows,
         {{kGamepadSection, 37}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the parser directly and not read_builtin, so a broken table gives a test failure
        // with the parser's text instead of ending the test process.
        const auto got = parse_bindings(c.text);
        ASSERT_TRUE(got) << got.error();
        expect_rows(*got, c.rows);
        // Still runs when expect_rows has given up early, so a missing row is also reported by the
        // section that lost it.
        EXPECT_EQ(rows_per_section(*got), c.sections);
    }
    // Fixes the totals as plain numbers. Adding or removing a row means updating these along with
    // the arrays and the section counts.
    EXPECT_EQ(std::size(kWalkRows), 55u);
    EXPECT_EQ(std::size(kFrontRows), 38u);
    EXPECT_EQ(std::size(kPresetRows), 37u);
}

// Guards the row order within the tables. action_for_control is given just a list and a control,
// with no context and no held mask, so for a control with several rows the answer depends on which
// comes first.
TEST(BuiltinBindings, FirstMatchLookupsSeeThePlainRows) {
    struct Case {
        const char* name;
        std::string_view text;
        Control control;
        // Empty means the lookup must find no action, as for a control whose row is a modifier.
        std::optional<std::uint32_t> want;
    };
    // Three cases have rival rows. Keyboard_r must give 69 from row 34 and not 54 from row 36; the
    // front's left arrow must give 7 from row 9 and not 15 from row 32; the preset's gamepad_fly
    // must give 90 from row 9 and not 63 from the held rows 14, 22 and 30.
    const Case cases[] = {
        {"walk r without a modifier", bindings::walk_table(), Control::keyboard_r, 69},
        {"walk shift is a modifier", bindings::walk_table(), Control::keyboard_shift, std::nullopt},
        {"walk alt rolls", bindings::walk_table(), Control::keyboard_alt, 78},
        {"front left moves focus, not the caret", bindings::front_table(), Control::keyboard_left,
         7},
        {"preset fly targets", bindings::controller_preset_table(), Control::gamepad_fly, 90},
        {"preset left shoulder is a modifier", bindings::controller_preset_table(),
         Control::gamepad_left_shoulder, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = parse_bindings(c.text);
        ASSERT_TRUE(list) << list.error();
        EXPECT_EQ(bindings::action_for_control(*list, c.control), c.want);
    }
}

// No preset row may ask for two modifiers together. The loop can run straight over the returned
// list because the range keeps that temporary alive until the loop ends.
TEST(BuiltinBindings, PresetHoldsOneModifierAtATime) {
    for (const Binding& b : controls::controller_preset()) {
        SCOPED_TRACE(controls::name_of(b.control));
        // Counts the bits set in the mask: 0 for a plain row and 1 for masks 1, 2 and 4. A mask of
        // 3 would count 2 and fail.
        EXPECT_LE(std::popcount(b.held), 1);
    }
}

// Shows that a caller may edit the list it was given without changing what later callers see.
TEST(BuiltinBindings, ControllerPresetIsANewListOnEveryCall) {
    BindingList first = controls::controller_preset();
    // Has to hold before front and pop_back below, which need a list that is not empty.
    ASSERT_EQ(first.size(), 37u);
    // Taken before the edits, as the value later calls are compared with.
    const BindingList untouched = first;
    // One edit changes a row in place and the next changes the length, so both kinds of change are
    // shown not to leak into the kept preset.
    first.front().target = target::Action{95};
    first.pop_back();
    EXPECT_EQ(controls::controller_preset(), untouched);
    // The comparison above only shows that two calls agree; this one holds the later call against
    // the written rows too.
    expect_rows(controls::controller_preset(), kPresetRows);
}

// On success the stop text must have no effect on the result. The walk table is therefore read
// under both of its stop texts, and each read must equal a direct parse.
TEST(BuiltinBindings, ReadBuiltinGivesTheListOfATableThatReads) {
    struct Case {
        std::string_view text;
        std::string_view stop;
    };
    const Case cases[] = {
        {bindings::walk_table(), bindings::kWalkTableStop},
        {bindings::walk_table(), bindings::kWalkTableMapStop},
        {bindings::front_table(), bindings::kFrontTableStop},
        {bindings::controller_preset_table(), bindings::kControllerPresetStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        EXPECT_EQ(bindings::read_builtin(c.text, c.stop), parse_bindings(c.text).value());
    }
}

// Each statement runs in a child process that has to die, and its error output is matched against
// the pattern. The leading ^ and the closing \n pin both ends of the message: the stop text comes
// first and the reader's text ends the line. GoogleTest runs suites whose name ends in DeathTest
// before the others.
TEST(BuiltinBindingsDeathTest, ATableThatDoesNotReadStopsTheProgramNamingTheTable) {
    // Valid JSON of the wrong shape: the array holds a number where an object is needed.
    EXPECT_DEATH(bindings::read_builtin("[1]", bindings::kFrontTableStop),
                 "^valid bundled front bindings: bindings must be an array of objects\n");
    // The right shape with a known control, but 0 is not a registered action id, so the reader
    // rejects a row that is sound in every other way.
    EXPECT_DEATH(bindings::read_builtin(R"([{"control":"keyboard_w","action":0}])",
                                        bindings::kWalkTableMapStop),
                 "^bundled walk bindings: binding names an unregistered action\n");
    // Text that is not complete JSON. The pattern leaves the wording open and pins just the
    // position: the input is one character long, so the error falls at column 2, right after it.
    EXPECT_DEATH(bindings::read_builtin("[", bindings::kControllerPresetStop),
                 "^valid bundled controller preset: .* at line 1 column 2\n");
}

// The device sections of the built-in walk table, as the controls page saves them.
TEST(SectionCheck, TheWalkTableSectionsPass) {
    constexpr SyncLimits kLimits{1024, 65536};
    // Wraps a section name and its text in a write operation. The text is copied byte by byte into
    // a vector, so the operation does not depend on the string passed in.
    const auto write = [](std::string_view section, const std::string& value) {
        return settings_sync::Operation{settings_sync::Operation::WriteSection{
            std::string(section), 0, std::vector<std::uint8_t>(value.begin(), value.end())}};
    };
    // The stop text here is a label of this test's own; it would appear only if the table did not
    // parse.
    const BindingList walk = bindings::read_builtin(bindings::walk_table(), "walk table");
    // These are the three sections the walk table has rows in. Adding the remote section would
    // fail the check for empty rows below.
    for (std::string_view section : {kKeyboardMouseSection, kGamepadSection, kTouchSection}) {
        SCOPED_TRACE(section);
        BindingList rows;
        // Picks out the section's rows in table order, so keyboard_r without a modifier still
        // comes before keyboard_r with held 1 in the written text.
        for (const auto& b : walk) {
            if (controls::section_matches(b.control, section)) rows.push_back(b);
        }
        // Without this, a section that matched nothing would send an empty list to the check, and
        // the result would say nothing about the table's rows.
        ASSERT_FALSE(rows.empty());
        // Goes the whole way from parsed rows back to text through write_bindings, so it covers
        // the written form of the bindings and not the original table text.
        EXPECT_EQ(check_section(write(section, write_bindings(rows)), kLimits), kAccepted);
    }
}

}  // namespace
}  // namespace qm::settings
