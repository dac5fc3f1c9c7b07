// test-labels: table_records settings
#include "qm_proto/settings/settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace qm::settings {
namespace {

// Checks how a Settings record becomes JSON text and is read back. The tests build records by
// changing fields on a default one, compare serialize() with exact text, then hand text to
// deserialize() and compare the result with a whole record or expect a refusal. This constant
// anchors the written form: its fifteen keys appear even at their defaults, while five later ones
// appear only when changed. The comparison is by string, so key order, spacing and number format,
// such as 1.0 rather than 1, all count.
constexpr const char* kDefaultText =
    R"({"text_scale":1.0,"hud_scale":1.0,"camera_sensitivity":1.0,"invert_y":false,)"
    R"("gamepad_deadzone":0.15,"remote_walk_mode":"steer","reduce_flashing":false,)"
    R"("day_theme":false,"theme":"system","plate_own":false,"plate_players":true,)"
    R"("plate_residents":true,"plate_creatures":true,"minimap_turns":false,)"
    R"("clock_12_hour":false})";

// The default text with `tail` in place of its closing brace.
std::string default_text_with(const std::string& tail) {
    // The tail must bring its own leading comma: given ,"chat_fade":"never" the result ends in
    // "clock_12_hour":false,"chat_fade":"never"}. Popping one character is enough because the
    // constant ends exactly at its closing brace.
    std::string text = kDefaultText;
    text.pop_back();
    return text + tail + "}";
}

// Starts from a default record, so a case names just the fields that matter to it and the
// comparison still covers the untouched ones.
Settings with(const std::function<void(Settings&)>& change) {
    Settings s;
    change(s);
    return s;
}

TEST(Settings, DefaultRecordWritesOnlyTheAlwaysWrittenKeysAndReadsFromNothing) {
    EXPECT_EQ(Settings{}.serialize(), kDefaultText);
    // An empty object, an empty array and the full default text must all give the same record. The
    // third text also shows that white space around the record is accepted.
    for (const char* text : {"{}", "[]", " {} \n", kDefaultText}) {
        SCOPED_TRACE(text);
        const auto got = Settings::deserialize(text);
        // Stops before the dereference below if the read failed. The streamed operand is evaluated
        // only on failure, so error() is not called on a successful result.
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(*got, Settings{});
    }
}

// Pins the rule for the five keys after clock_12_hour: a field at its default leaves no key, and a
// missing key reads as that default, so nothing is lost on the way back.
TEST(Settings, LaterKeysAreWrittenOnlyAwayFromTheirDefaultsAndReadBack) {
    struct Case {
        const char* name;
        Settings value;
        std::string written;
    };
    const Case cases[] = {
        {"thirty", with([](Settings& s) { s.chat_fade = ChatFade::thirty; }),
         default_text_with(R"(,"chat_fade":"thirty")")},
        {"never", with([](Settings& s) { s.chat_fade = ChatFade::never; }),
         default_text_with(R"(,"chat_fade":"never")")},
        {"flags", with([](Settings& s) {
             s.dock_stacked = true;
             s.sequence_fixed_icon = true;
             s.cues_on_change = true;
         }),
         default_text_with(
             R"(,"dock_stacked":true,"sequence_fixed_icon":true,"cues_on_change":true)")},
        {"one flag", with([](Settings& s) { s.sequence_fixed_icon = true; }),
         default_text_with(R"(,"sequence_fixed_icon":true)")},
        {"one level", with([](Settings& s) { s.volumes.voices = 99; }),
         default_text_with(
             R"(,"volumes":{"master":100,"effects":100,"creatures":100,"voices":99,)"
             R"("interface":100})")},
        {"levels at the ends", with([](Settings& s) {
             // 0 and 255 are the ends of an unsigned byte. Both are written as they are, although
             // 255 lies above the default of 100.
             s.volumes.master = 0;
             s.volumes.interface = 255;
         }),
         default_text_with(
             R"(,"volumes":{"master":0,"effects":100,"creatures":100,"voices":100,)"
             R"("interface":255})")},
        {"early fields", with([](Settings& s) {
             // 1.25 is exact in binary. These keys keep their places in the text whatever they
             // hold, so the expected text is spelled out in full instead of going through
             // default_text_with.
             s.text_scale = 1.25f;
             s.invert_y = true;
             s.remote_walk_mode = RemoteWalkMode::strafe;
             s.theme = Theme::night;
             s.plate_players = false;
             s.clock_12_hour = true;
         }),
         R"({"text_scale":1.25,"hud_scale":1.0,"camera_sensitivity":1.0,"invert_y":true,)"
         R"("gamepad_deadzone":0.15,"remote_walk_mode":"strafe","reduce_flashing":false,)"
         R"("day_theme":false,"theme":"night","plate_own":false,"plate_players":false,)"
         R"("plate_residents":true,"plate_creatures":true,"minimap_turns":false,)"
         R"("clock_12_hour":true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.serialize(), c.written);
        // Reads the expected text, not the output of serialize(), so a fault in the writer cannot
        // hide one in the reader.
        const auto back = Settings::deserialize(c.written);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, c.value);
    }
}

// JSON has no token for NaN or infinity, so the writer puts the field's default in their place and
// the text stays readable.
TEST(Settings, NonFiniteScalesAreWrittenAsTheirDefaults) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Settings value;
        // Kept apart from value because the replaced field comes back as its default, and because
        // NaN compares unequal even to itself.
        Settings read_back;
    };
    const Case cases[] = {
        {"nan text scale", with([&](Settings& s) { s.text_scale = kNan; }), Settings{}},
        {"infinite hud scale", with([&](Settings& s) { s.hud_scale = kInf; }), Settings{}},
        {"negative infinite sensitivity", with([&](Settings& s) { s.camera_sensitivity = -kInf; }),
         Settings{}},
        {"nan dead zone beside a kept scale", with([&](Settings& s) {
             // Only the bad field falls back: the dead zone returns to its default while
             // text_scale keeps 2.0.
             s.gamepad_deadzone = kNan;
             s.text_scale = 2.0f;
         }),
         with([](Settings& s) { s.text_scale = 2.0f; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.value.serialize();
        // The reader refuses null for a scale, as ReadingRules shows, so a null here would make
        // the whole record unreadable.
        EXPECT_EQ(text.find("null"), std::string::npos) << text;
        const auto back = Settings::deserialize(text);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, c.read_back);
    }
    // A number beyond the float range reads as an infinity; the range repair is not here.
    const auto huge = Settings::deserialize(R"({"text_scale":1e40})");
    // 1e40 is above the largest float, about 3.4e38, yet the read succeeds. Callers can therefore
    // receive an infinity and have to do their own range check.
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->text_scale, kInf);
}

// One table of accepted and refused texts. A refusal gives no partial record, even when just one
// key is at fault. The row with 21 array elements counts on the record having twenty fields, so a
// new field means extending that row.
TEST(Settings, ReadingRules) {
    struct Case {
        const char* text;
        std::optional<Settings> expected;  // none: refused
    };
    const Case cases[] = {
        // Unknown keys are skipped at the top level, whatever they hold, but not in "volumes".
        {R"({"future":{"a":[1,null]},"single_pass":true})", Settings{}},
        {R"({"volumes":{"future":1}})", std::nullopt},
        {R"({"future":1,"volumes":{"master":100,"future":1}})", std::nullopt},
        {R"({"future":[1,)", std::nullopt},
        // Names are exact; the one-key object with null is the same name.
        {R"({"theme":"night"})", with([](Settings& s) { s.theme = Theme::night; })},
        {R"({"theme":{"night":null}})", with([](Settings& s) { s.theme = Theme::night; })},
        {R"({"theme":"Night"})", std::nullopt},
        {R"({"theme":{"night":1}})", std::nullopt},
        {R"({"theme":{"night":{}}})", std::nullopt},
        {R"({"theme":{"night":null,"day":null}})", std::nullopt},
        {R"({"theme":{}})", std::nullopt},
        {R"({"theme":2})", std::nullopt},
        {R"({"chat_fade":{"never":null}})",
         with([](Settings& s) { s.chat_fade = ChatFade::never; })},
        {R"({"chat_fade":"sixty"})", std::nullopt},
        {R"({"remote_walk_mode":"strafe"})",
         with([](Settings& s) { s.remote_walk_mode = RemoteWalkMode::strafe; })},
        {R"({"remote_walk_mode":"Steer"})", std::nullopt},
        // Levels: any u8, no range check; the rest keep 100.
        {R"({"volumes":{"master":40}})", with([](Settings& s) { s.volumes.master = 40; })},
        {R"({"volumes":{"effects":255,"voices":150}})", with([](Settings& s) {
             s.volumes.effects = 255;
             s.volumes.voices = 150;
         })},
        {R"({"volumes":[1,2]})", with([](Settings& s) {
             // The array form of the levels goes by position: 1 is master, 2 is effects, and the
             // other three stay at 100. Six elements are too many for five levels and are refused.
             s.volumes.master = 1;
             s.volumes.effects = 2;
         })},
        {R"({"volumes":[1,2,3,4,5,6]})", std::nullopt},
        {R"({"volumes":{"master":300}})", std::nullopt},
        {R"({"volumes":{"master":256}})", std::nullopt},
        {R"({"volumes":{"master":-1}})", std::nullopt},
        {R"({"volumes":{"master":40.0}})", std::nullopt},
        {R"({"volumes":{"master":40.5}})", std::nullopt},
        {R"({"volumes":{"master":1,"master":1}})", std::nullopt},
        // Scales take any number, integers included, and no range check.
        {R"({"text_scale":2,"hud_scale":5,"gamepad_deadzone":0})", with([](Settings& s) {
             // Integer text is converted to float, and 5 is kept as 5.0 without clamping.
             s.text_scale = 2.0f;
             s.hud_scale = 5.0f;
             s.gamepad_deadzone = 0.0f;
         })},
        {R"({"camera_sensitivity":"1.0"})", std::nullopt},
        // Booleans are true and false only; null stands nowhere in this record.
        {R"({"invert_y":1})", std::nullopt},
        {R"({"invert_y":null})", std::nullopt},
        {R"({"text_scale":null})", std::nullopt},
        {R"({"theme":null})", std::nullopt},
        {R"({"volumes":null})", std::nullopt},
        // A key twice refuses, even with equal values.
        {R"({"theme":"day","theme":"day"})", std::nullopt},
        // The array form: field values in order, a short array filled with defaults.
        {"[2.0,1.5]", with([](Settings& s) {
             // Two elements fill the first two fields in written order, and the remaining eighteen
             // keep their defaults.
             s.text_scale = 2.0f;
             s.hud_scale = 1.5f;
         })},
        {R"([1.0,1.0,1.0,false,0.15,"steer",false,false,"system",false,true,true,true,false,)"
         R"(false,"fifteen",false,false,false,[100,100,100,100,100],0])",
         std::nullopt},
        // The text is one record and nothing else.
        {"null", std::nullopt},
        {R"("interface")", std::nullopt},
        {"", std::nullopt},
        {"{} x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = Settings::deserialize(c.text);
        // A mismatch can go either way, so the message asks for error() only when there is no
        // value. ASSERT leaves the test, so rows after a failing one do not run.
        ASSERT_EQ(got.has_value(), c.expected.has_value())
            << (got ? std::string("read") : got.error().message);
        // Past the check above, a read value means the row expects one too, so both dereferences
        // are valid.
        if (got) {
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

// Sets all twenty fields away from their defaults, so a field that either form drops shows up as a
// difference. Add new fields here and to the array text below, in the order they are written.
TEST(Settings, ArrayFormReadsLikeTheObject) {
    const Settings every = with([](Settings& s) {
        s.text_scale = 0.75f;
        s.hud_scale = 1.5f;
        s.camera_sensitivity = 3.0f;
        s.invert_y = true;
        // 0.4 has no exact binary form, so equality holds only if the reader rounds the text to
        // the same float as this literal.
        s.gamepad_deadzone = 0.4f;
        s.remote_walk_mode = RemoteWalkMode::strafe;
        s.reduce_flashing = true;
        s.day_theme = true;
        s.theme = Theme::day;
        s.plate_own = true;
        s.plate_players = false;
        s.plate_residents = false;
        s.plate_creatures = false;
        s.minimap_turns = true;
        s.clock_12_hour = true;
        s.chat_fade = ChatFade::never;
        s.dock_stacked = true;
        s.sequence_fixed_icon = true;
        s.cues_on_change = true;
        // Five different numbers, so two levels read in the wrong order would be noticed.
        s.volumes = {1, 2, 3, 4, 5};
    });
    // Mixes the accepted spellings on purpose: an integer for a float, the one-key object for
    // theme, and a nested array for the levels.
    const auto from_array = Settings::deserialize(
        R"([0.75,1.5,3,true,0.4,"strafe",true,true,{"day":null},true,false,false,false,true,)"
        R"(true,"never",true,true,true,[1,2,3,4,5]])");
    ASSERT_TRUE(from_array) << from_array.error().message;
    EXPECT_EQ(*from_array, every);
    // No later key is at its default here, so serialize() writes all twenty keys and the object
    // path is covered in full.
    const auto from_object = Settings::deserialize(every.serialize());
    ASSERT_TRUE(from_object) << from_object.error().message;
    EXPECT_EQ(*from_object, every);
}

}  // namespace
}  // namespace qm::settings
