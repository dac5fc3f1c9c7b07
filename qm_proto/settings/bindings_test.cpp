// test-labels: controls
#include "qm_proto/settings/bindings.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qm::settings {
namespace {

using C = Control;

// Builds the expected row directly, without any check, so the lookup tests can also use lists that
// parse_bindings would refuse.
Binding action(Control c, std::uint32_t id, std::uint8_t held = 0,
               BindingContext context = BindingContext::any) {
    return Binding{c, context, held, target::Action{id}};
}
Binding macro(Control c, std::uint32_t id, std::uint8_t held = 0) {
    return Binding{c, BindingContext::any, held, target::Macro{id}};
}
Binding modifier(Control c, std::uint8_t m, std::uint8_t held = 0) {
    return Binding{c, BindingContext::any, held, target::Modifier{m}};
}

// Wraps the keys of one binding as an array holding one object, so a case shows only what it is
// about.
std::string one(const std::string& body) { return "[{" + body + "}]"; }

// Accepted texts, compared row by row with lists built by hand. They cover the edges of the
// ranges: held 7 is the three modifiers together, and action 95 passes here while 96 is refused in
// the next test.
TEST(ParseBindings, ReadsValidTextsInArrayOrder) {
    struct Case {
        const char* name;
        std::string text;
        BindingList want;
    };
    // An enum value may be a plain string or an object with one key and a null value:
    // {"text":null} reads as "text". Context and held left out give the same row as "any" and 0
    // written in full. One control may appear twice as long as its context or held mask differs,
    // as keyboard_r does with held 0 and held 1.
    const Case cases[] = {
        {"empty", "[]", {}},
        {"empty with white space", " \n\t[ ]\r\n", {}},
        {"held 7, action 95, modifier 3",
         R"([{"control":"keyboard_w","held":7,"action":95},)"
         R"({"control":"keyboard_shift","modifier":3}])",
         {action(C::keyboard_w, 95, 7), modifier(C::keyboard_shift, 3)}},
        {"one control under two held masks",
         R"([{"control":"keyboard_r","action":69},{"control":"keyboard_r","held":1,"action":54}])",
         {action(C::keyboard_r, 69), action(C::keyboard_r, 54, 1)}},
        {"one control in two contexts",
         R"([{"control":"keyboard_left","action":7},)"
         R"({"control":"keyboard_left","context":"text","action":15}])",
         {action(C::keyboard_left, 7), action(C::keyboard_left, 15, 0, BindingContext::text)}},
        {"one-key object forms and keys in any order",
         one(R"("action":21,"context":{"text":null},"held":0,"control":{"keyboard_w":null})"),
         {action(C::keyboard_w, 21, 0, BindingContext::text)}},
        {"explicit defaults",
         one(R"("control":"pointer_back","context":"any","held":0,"action":78)"),
         {action(C::pointer_back, 78)}},
        {"largest macro id",
         one(R"("control":"keyboard_z","macro_id":4294967295)"),
         {macro(C::keyboard_z, 4294967295u)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_bindings(c.text);
        // Stops the test on a refusal, since dereferencing an expected that holds an error is
        // undefined.
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, c.want);
    }
}

// Refusals whose wording belongs to the bindings code itself. They arise at three stages: the
// shape of the array, the target key of a row, and validation.
TEST(ParseBindings, RefusesWithItsOwnFixedTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::string_view want;
    };
    // Range faults share texts by stage, not by field: macro 0 and modifier 4 give the same
    // message as action 96. The key "actions" counts as an unknown key, so the row has no readable
    // target. Leaving out context and held does not make a different chord, because the defaults
    // are filled in before rows are compared; two rows with only a control and a target clash
    // whatever their targets are.
    const Case cases[] = {
        {"top-level object", R"({"control":"keyboard_w","action":21})", kNotArrayOfObjects},
        {"top-level string", R"("keyboard_w")", kNotArrayOfObjects},
        {"array holding a number", "[1]", kNotArrayOfObjects},
        {"array holding an array", R"([["keyboard_w",21]])", kNotArrayOfObjects},
        {"a number after a good row", R"([{"control":"keyboard_w","action":21},5])",
         kNotArrayOfObjects},
        // Every element must be an object before any is decoded.
        {"a number after an undecodable row", R"([{"control":"nope"},5])", kNotArrayOfObjects},
        {"no target", one(R"("control":"keyboard_w")"), kUnreadableTarget},
        {"two targets", one(R"("control":"keyboard_w","action":21,"macro_id":5)"),
         kUnreadableTarget},
        {"modifier and action", one(R"("control":"keyboard_w","modifier":1,"action":21)"),
         kUnreadableTarget},
        {"an unknown key", one(R"("control":"keyboard_w","action":21,"extra":null)"),
         kUnreadableTarget},
        {"an unknown key only", one(R"("control":"keyboard_w","actions":21)"), kUnreadableTarget},
        {"one target key twice", one(R"("control":"keyboard_w","action":21,"action":22)"),
         kUnreadableTarget},
        {"action 0", one(R"("control":"keyboard_w","action":0)"), kUnregisteredAction},
        {"action 96", one(R"("control":"keyboard_w","action":96)"), kUnregisteredAction},
        {"macro 0", one(R"("control":"keyboard_w","macro_id":0)"), kUnregisteredAction},
        {"modifier 0", one(R"("control":"keyboard_w","modifier":0)"), kUnregisteredAction},
        {"modifier 4", one(R"("control":"keyboard_w","modifier":4)"), kUnregisteredAction},
        {"held 8", one(R"("control":"keyboard_w","held":8,"action":21)"), kUnknownModifier},
        {"held 255", one(R"("control":"keyboard_w","held":255,"action":21)"), kUnknownModifier},
        {"target checked before held", one(R"("control":"keyboard_w","held":8,"action":0)"),
         kUnregisteredAction},
        {"same chord, other target",
         R"([{"control":"keyboard_w","action":21},{"control":"keyboard_w","macro_id":4}])",
         kDuplicateBinding},
        {"identical rows",
         R"([{"control":"keyboard_w","action":21},{"control":"keyboard_w","action":21}])",
         kDuplicateBinding},
        {"same chord with context and held given and left out",
         R"([{"control":"keyboard_w","held":1,"context":"text","action":21},)"
         R"({"control":"keyboard_s","action":22},)"
         R"({"control":"keyboard_w","held":1,"context":"text","action":22}])",
         kDuplicateBinding},
        // Validation runs in list order: the first failing row decides.
        {"duplicate before an unknown modifier",
         R"([{"control":"keyboard_w","action":21},{"control":"keyboard_w","action":21},)"
         R"({"control":"keyboard_s","held":9,"action":21}])",
         kDuplicateBinding},
        {"unknown modifier before a duplicate",
         R"([{"control":"keyboard_s","held":9,"action":21},{"control":"keyboard_w","action":21},)"
         R"({"control":"keyboard_w","action":21}])",
         kUnknownModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_bindings(c.text);
        ASSERT_FALSE(got);
        // Equality, not a search, so these texts must arrive with nothing added, not even a
        // position.
        EXPECT_EQ(got.error(), c.want);
    }
}

// Here the JSON is well formed and the outer shape is right, but a value or key of one row cannot
// be decoded. The message comes from the JSON layer, so a case pins only the part that names the
// culprit.
TEST(ParseBindings, DecodingRefusalsAreTheDecodersOwnWithoutAPosition) {
    struct Case {
        const char* name;
        std::string text;
        std::string_view contains;
    };
    // The numbers sit just outside the field's type: 256 for 8 bits, 4294967296 for 32 bits, and
    // negatives for unsigned fields. A fraction is refused even when it is whole, as 1.0 is. In
    // the last case row one would fail validation with action 0, but row two cannot be decoded,
    // and decoding of the whole list comes first.
    const Case cases[] = {
        {"no control", one(R"("action":21)"), "missing field `control`"},
        {"unknown control", one(R"("control":"keyboard_ww","action":21)"),
         "unknown variant `keyboard_ww`"},
        {"unknown context", one(R"("control":"keyboard_w","context":"menu","action":21)"),
         "unknown variant `menu`"},
        {"control twice", one(R"("control":"keyboard_w","control":"keyboard_s","action":21)"),
         "duplicate field `control`"},
        {"control as a number", one(R"("control":9,"action":21)"), "invalid type"},
        {"held 256", one(R"("control":"keyboard_w","held":256,"action":21)"), "256"},
        {"held negative", one(R"("control":"keyboard_w","held":-1,"action":21)"), "-1"},
        {"held as a fraction", one(R"("control":"keyboard_w","held":1.0,"action":21)"), "u8"},
        {"modifier 256", one(R"("control":"keyboard_w","modifier":256)"), "256"},
        {"action beyond 32 bits", one(R"("control":"keyboard_w","action":4294967296)"),
         "4294967296"},
        {"macro negative", one(R"("control":"keyboard_w","macro_id":-5)"), "-5"},
        {"action as a string", one(R"("control":"keyboard_w","action":"21")"), "u32"},
        // All decoding comes before any validation.
        {"late decoding error beats early validation error",
         R"([{"control":"keyboard_w","action":0},{"control":"nowhere","action":21}])",
         "unknown variant `nowhere`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_bindings(c.text);
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().find(c.contains), std::string::npos) << got.error();
        // The parser hands on the message alone, so a position showing up here would mean the
        // error text had changed its form.
        EXPECT_EQ(got.error().find(" at line "), std::string::npos) << got.error();
        // A bad value under a known target key must keep its own message and not collapse into the
        // general one about the target.
        EXPECT_NE(got.error(), kUnreadableTarget);
    }
}

// Only failures of the JSON parser itself carry a position, and they come before any look at the
// rows.
TEST(ParseBindings, SyntaxErrorsCarryTheirLineAndColumn) {
    struct Case {
        const char* name;
        std::string text;
        std::string_view position;
    };
    // Lines and columns count from 1, and a text that ends too soon is faulted one past its last
    // character: "[" gives column 2, two spaces give column 3. In "[] []" the second array starts
    // at column 4. The last case leaves the column open and checks only that the line break was
    // counted.
    const Case cases[] = {
        {"empty text", "", " at line 1 column 1"},
        {"only white space", "  ", " at line 1 column 3"},
        {"not JSON", "bindings", " at line 1 column 1"},
        {"unclosed array", "[", " at line 1 column 2"},
        {"JSON followed by text", "[] []", " at line 1 column 4"},
        {"fault on the second line", "[\n  {\"control\": }]", " at line 2 column "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_bindings(c.text);
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().find(c.position), std::string::npos) << got.error();
    }
}

// Pins the exact bytes: key order, no white space, context present even when it is "any", held
// present only when it is not 0.
TEST(WriteBindings, WritesTheCompactFormAndReadsBack) {
    struct Case {
        const char* name;
        BindingList list;
        std::string want;
    };
    const Case cases[] = {
        {"empty", {}, "[]"},
        {"held action",
         {action(C::keyboard_r, 54, 1)},
         R"([{"control":"keyboard_r","context":"any","held":1,"action":54}])"},
        {"text context",
         {action(C::keyboard_left, 15, 0, BindingContext::text)},
         R"([{"control":"keyboard_left","context":"text","action":15}])"},
        {"every target",
         {modifier(C::gamepad_descend, 1), macro(C::keyboard_z, 9, 4), action(C::touch_roll, 78)},
         R"([{"control":"gamepad_descend","context":"any","modifier":1},)"
         R"({"control":"keyboard_z","context":"any","held":4,"macro_id":9},)"
         R"({"control":"touch_roll","context":"any","action":78}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write_bindings(c.list), c.want);
        // Parses the expected literal, so a wrong writer and a wrong reader cannot cancel each
        // other out.
        const auto back = parse_bindings(c.want);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, c.list);
    }
}

// Checks both halves of the replacement: which rows leave the list, and which incoming rows join
// it and in what order.
TEST(ReplaceSection, PutsTheIncomingSectionInPlaceOfTheOldAtTheEnd) {
    // Rows of four sections are interleaved on purpose for the order checks: gamepad rows stand at
    // the second and fourth place, so removing them shows whether the others close up in order.
    const BindingList list{
        action(C::keyboard_w, 21),   action(C::gamepad_up, 21), action(C::touch_roll, 78),
        action(C::gamepad_down, 22), action(C::keyboard_s, 22), action(C::remote_up, 5),
    };
    struct Case {
        const char* name;
        std::string_view section;
        BindingList incoming;
        BindingList want;
    };
    // In the first case the two gamepad rows go, four rows stay in order, and gamepad_view and
    // gamepad_up follow them; the incoming keyboard_a is dropped as it is of another section. When
    // the incoming rows hold nothing of the named section, its old rows still go, so touch_roll
    // disappears. A name that matches no section changes nothing, since no row is erased and none
    // is added.
    const Case cases[] = {
        {"gamepad, an incoming keyboard row dropped",
         kGamepadSection,
         {action(C::keyboard_a, 23), action(C::gamepad_view, 77), action(C::gamepad_up, 63, 4)},
         {action(C::keyboard_w, 21), action(C::touch_roll, 78), action(C::keyboard_s, 22),
          action(C::remote_up, 5), action(C::gamepad_view, 77), action(C::gamepad_up, 63, 4)}},
        {"gamepad, nothing incoming",
         kGamepadSection,
         {},
         {action(C::keyboard_w, 21), action(C::touch_roll, 78), action(C::keyboard_s, 22),
          action(C::remote_up, 5)}},
        {"keyboard and mouse",
         kKeyboardMouseSection,
         {action(C::pointer_back, 78), action(C::gamepad_left, 23)},
         {action(C::gamepad_up, 21), action(C::touch_roll, 78), action(C::gamepad_down, 22),
          action(C::remote_up, 5), action(C::pointer_back, 78)}},
        {"touch, incoming of other sections only",
         kTouchSection,
         {action(C::keyboard_w, 27)},
         {action(C::keyboard_w, 21), action(C::gamepad_up, 21), action(C::gamepad_down, 22),
          action(C::keyboard_s, 22), action(C::remote_up, 5)}},
        {"a name that is no section", "bindings", {action(C::keyboard_w, 27)}, list},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, because replace_section edits its list in place.
        BindingList got = list;
        bindings::replace_section(got, c.section, c.incoming);
        EXPECT_EQ(got, c.want);
    }
}

// A row counts only with context any and held 0. Others are passed over, and the first one that
// counts settles the answer even when it is not an action.
TEST(ActionForControl, TakesOnlyTheFirstAnyBindingWithNothingHeld) {
    struct Case {
        const char* name;
        BindingList list;
        std::optional<std::uint32_t> want;
    };
    // With rows action 21 held 1, action 22 in text, macro 3 and action 23 held 2, the first two
    // are skipped and the macro ends the search with no action. In the case that wants 7, the text
    // row comes first and must not stop the search.
    const Case cases[] = {
        {"action", {action(C::keyboard_s, 22), action(C::keyboard_w, 21)}, 21},
        {"no binding", {action(C::keyboard_s, 22)}, std::nullopt},
        {"empty list", {}, std::nullopt},
        {"macro beside held and text actions",
         {action(C::keyboard_w, 21, 1), action(C::keyboard_w, 22, 0, BindingContext::text),
          macro(C::keyboard_w, 3), action(C::keyboard_w, 23, 2)},
         std::nullopt},
        {"modifier beside a held action",
         {modifier(C::keyboard_w, 1), action(C::keyboard_w, 21, 2)},
         std::nullopt},
        {"only held and text actions",
         {action(C::keyboard_w, 21, 1), action(C::keyboard_w, 22, 0, BindingContext::text)},
         std::nullopt},
        {"text action before the any one",
         {action(C::keyboard_w, 15, 0, BindingContext::text), action(C::keyboard_w, 7)},
         7},
        // The lists given here need not be valid; the first match is final.
        {"a later action after a macro",
         {macro(C::keyboard_w, 3), action(C::keyboard_w, 21)},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bindings::action_for_control(c.list, C::keyboard_w), c.want);
    }
}

// Applies the first-plain-binding rule to a set of controls: one control that leads to action 61
// is enough, wherever it stands in the set.
TEST(AnyMountBinding, LooksAtEachControlsFirstPlainBinding) {
    using Set = std::set<C>;
    struct Case {
        std::string_view name;
        Set controls;
        BindingList list;
        bool want;
    };
    // Having action 61 somewhere in the list is not enough. With 69 ahead of 61 on the same
    // control the answer is false, and a macro ahead of it has the same effect. An empty set is
    // false whatever the list holds. In the last case keyboard_w leads to 21, so the search has to
    // go on to gamepad_mount.
    const Case cases[] = {
        {"an empty set", {}, {action(C::keyboard_r, 61)}, false},
        {"a plain mount binding",
         {C::keyboard_w, C::keyboard_r},
         {action(C::keyboard_r, 61)},
         true},
        {"mount only with a modifier held", {C::keyboard_r}, {action(C::keyboard_r, 61, 1)}, false},
        {"mount only while typing",
         {C::keyboard_r},
         {action(C::keyboard_r, 61, 0, BindingContext::text)},
         false},
        {"another action bound first",
         {C::keyboard_r},
         {action(C::keyboard_r, 69), action(C::keyboard_r, 61)},
         false},
        {"a macro bound first",
         {C::keyboard_r},
         {macro(C::keyboard_r, 3), action(C::keyboard_r, 61)},
         false},
        {"a later control of the set",
         {C::keyboard_w, C::gamepad_mount},
         {action(C::keyboard_w, 21), action(C::gamepad_mount, 61)},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bindings::any_mount_binding(c.controls, c.list), c.want);
    }
}

// Collecting until nothing comes back must give the rows of one section in list order, with both
// gamepad_up rows kept because the walk does not merge equal controls.
TEST(NextInSection, WalksOneSectionInListOrder) {
    const BindingList list{action(C::gamepad_up, 21),    action(C::keyboard_w, 21),
                           action(C::gamepad_view, 77),  action(C::remote_back, 4),
                           action(C::gamepad_up, 63, 4), action(C::keyboard_s, 22)};
    struct Case {
        std::string_view section;
        BindingList want;
    };
    const Case cases[] = {
        {kGamepadSection,
         {action(C::gamepad_up, 21), action(C::gamepad_view, 77), action(C::gamepad_up, 63, 4)}},
        {kKeyboardMouseSection, {action(C::keyboard_w, 21), action(C::keyboard_s, 22)}},
        {kRemoteSection, {action(C::remote_back, 4)}},
        {kTouchSection, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // The cursor is a view that the walk shrinks; the list itself stays whole, so a new case
        // can start again from its front.
        std::span<const Binding> cursor(list);
        BindingList got;
        while (auto b = controls::next_in_section(cursor, c.section)) got.push_back(*b);
        EXPECT_EQ(got, c.want);
        // The last call runs through the trailing rows of other sections. For the remote section
        // the match is fourth of six, and the two rows after it are consumed while looking for
        // another.
        EXPECT_TRUE(cursor.empty());
        // Asking again with an empty cursor is allowed and still gives nothing.
        EXPECT_FALSE(controls::next_in_section(cursor, c.section));
    }
}

// A caller may stop partway and carry on later, so the cursor must consume the skipped rows and
// the match but nothing beyond it.
TEST(NextInSection, LeavesTheCursorJustPastTheBindingReturned) {
    const BindingList list{action(C::keyboard_w, 21), action(C::gamepad_up, 21),
                           action(C::keyboard_s, 22)};
    std::span<const Binding> cursor(list);
    // keyboard_w is skipped and gamepad_up returned, so two of the three rows are used up.
    const auto first = controls::next_in_section(cursor, kGamepadSection);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, action(C::gamepad_up, 21));
    // ASSERT, because calling front() on an empty span is undefined.
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor.front(), action(C::keyboard_s, 22));
}

}  // namespace
}  // namespace qm::settings
