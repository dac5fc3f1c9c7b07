// test-labels: settings
#include "qm_proto/settings/interface.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_proto/json/reader.hpp"

namespace qm::settings {
namespace {

// Turns a parse error into a Fault, so that tests see one error type whether the text or the
// record is at fault. The document stays alive until deserialize has returned.
std::expected<Interface, json::Fault> read(const std::string& text) {
    auto doc = json::parse(text);
    if (!doc) return std::unexpected(json::Fault{doc.error().message, 0});
    return Interface::deserialize(doc->root());
}

TEST(Interface, ReadsItsTwentyOneKeysAndRefusesOthers) {
    struct Case {
        const char* text;
        bool accepted;
    };
    // Refusal reaches into nested values: "music" is not a volume. Enum names are case-sensitive
    // and their object form takes exactly one key, null does not stand for a bool, and 40.0 is not
    // accepted as a whole-number level.
    const Case cases[] = {
        {"{}", true},
        {R"({"single_pass":true,"text_scale":2.0})", true},
        {R"({"future":1})", false},
        {R"({"volumes":{"music":1}})", false},
        {R"({"theme":"Night"})", false},
        {R"({"theme":{"night":null}})", true},
        {R"({"chat_fade":{"never":null,"thirty":null}})", false},
        {R"({"invert_y":null})", false},
        {R"({"volumes":{"master":40.0}})", false},
        {"[]", false},
        {R"("interface")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read(c.text).has_value(), c.accepted);
    }
    const auto got = read(R"({"single_pass":true,"theme":{"night":null},"volumes":{"voices":3}})");
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->single_pass);
    EXPECT_EQ(got->theme, Theme::night);
    // Voices is the fourth level; the levels the text leaves out are 100.
    EXPECT_EQ(got->volumes, (Volumes{100, 100, 100, 3, 100}));
    // Keys missing from the text keep the defaults of Settings.
    EXPECT_EQ(got->plate_players, true);
    EXPECT_FLOAT_EQ(got->gamepad_deadzone, 0.15f);
}

TEST(Interface, AnUnknownKeyIsRefusedNamingTheKeysOfTheRecordInOrder) {
    // The valid first key does not help: one unknown key refuses the whole record. The expected
    // message also fixes the place of "single_pass", right after "reduce_flashing".
    const auto got = read(R"({"text_scale":1.0,"future":1})");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message,
              "unknown field `future`, expected one of `text_scale`, `hud_scale`, "
              "`camera_sensitivity`, `invert_y`, `gamepad_deadzone`, `remote_walk_mode`, "
              "`reduce_flashing`, `single_pass`, `day_theme`, `theme`, `plate_own`, "
              "`plate_players`, `plate_residents`, `plate_creatures`, `minimap_turns`, "
              "`clock_12_hour`, `chat_fade`, `dock_stacked`, `sequence_fixed_icon`, "
              "`cues_on_change`, `volumes`");
}

TEST(Interface, ARepeatedKeyCountsWithItsLastValue) {
    // The first text_scale, 5, is read without complaint, since deserialize checks types and names
    // but not ranges.
    const auto got = read(R"({"text_scale":5,"text_scale":1.5,"volumes":{"master":1},)"
                          R"("volumes":{"effects":2}})");
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->text_scale, 1.5f);
    // The later object stands alone: its missing levels are 100, not the earlier ones.
    EXPECT_EQ(got->volumes, (Volumes{100, 2, 100, 100, 100}));
    // Every occurrence is read and must be valid, so a good first value does not rescue a bad
    // second one.
    EXPECT_FALSE(read(R"({"theme":"day","theme":"Day"})"));
}

// The same key that Interface reads is passed over by Settings, leaving no trace in the result.
TEST(Interface, SettingsSkipsTheKeyThatOnlyTheTwinKnows) {
    const auto s = Settings::deserialize(R"({"single_pass":true,"hud_scale":1.25})");
    ASSERT_TRUE(s);
    Settings expected;
    expected.hud_scale = 1.25f;
    EXPECT_EQ(*s, expected);
}

}  // namespace
}  // namespace qm::settings
