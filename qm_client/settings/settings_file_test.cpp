// test-labels: settings
#include "qm_client/settings/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_core/user_paths.hpp"
#include "qm_client/settings/builtin_bindings.hpp"

namespace qm::settings {
namespace {

namespace fs = std::filesystem;

// Starts from the defaults, so a case spells out only the fields it expects to differ.
Settings with(const std::function<void(Settings&)>& change) {
    Settings s;
    change(s);
    return s;
}

class SettingsFile : public ::testing::Test {
  protected:
    fs::path path() const { return *user_paths::user_folder() / "front-settings.json"; }
    // Replaces the file's text and reads it back, so one test can run many texts in turn. A failed
    // write could also read as the defaults, and the EXPECTs are what tell that apart from a
    // refused text.
    Settings read_text(const std::string& text) const {
        EXPECT_TRUE(files::create_folders(path().parent_path()));
        EXPECT_TRUE(files::write_file(path(), text));
        return read_settings_file(path());
    }
    qm::testing::TempFolder folder_{qm::testing::LocalAppData::here};
};

TEST_F(SettingsFile, UnreadableOrRefusedFilesGiveTheDefaults) {
    EXPECT_EQ(read_settings_file(std::nullopt), Settings{});
    EXPECT_EQ(read_settings_file(path()), Settings{});  // missing
    // A refusal covers the whole text: in the last entry the hud_scale of 1.2 would be valid
    // alone, yet it is dropped along with the null volumes. The number's spelling counts too,
    // since a master volume of 40.0 is refused here while 40 is accepted in the next test.
    const char* refused[] = {
        "",
        "null",
        R"("text")",
        "[1.0",
        R"({"theme":"Night"})",
        R"({"theme":{"night":1}})",
        R"({"theme":{"night":null,"day":null}})",
        R"({"theme":{}})",
        R"({"volumes":{"music":40}})",
        R"({"volumes":{"master":256}})",
        R"({"volumes":{"master":40.5}})",
        R"({"volumes":{"master":40.0}})",
        R"({"volumes":{"master":-1}})",
        R"({"text_scale":1.0,"text_scale":1.5})",
        R"({"invert_y":null})",
        R"({"invert_y":1})",
        R"({"text_scale":"1"})",
        R"({} {})",
        R"({"hud_scale":1.2,"volumes":null})",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_text(text), Settings{});
    }
    // A folder where the file should be.
    fs::remove(path());
    // Possible only after the remove above, as the last refused text still held this name.
    fs::create_directory(path());
    EXPECT_EQ(read_settings_file(path()), Settings{});
}

TEST_F(SettingsFile, ReadValuesAreRepairedIntoTheirRanges) {
    struct Case {
        const char* text;
        Settings expected;
    };
    // Out-of-range scales are accepted and clamped, unlike an out-of-range volume, which refuses
    // the file. A text_scale of 5 becomes 2.0, whereas a master volume of 150 is kept as read.
    const Case cases[] = {
        {R"({"text_scale":5})", with([](Settings& s) { s.text_scale = 2.0f; })},
        {R"({"text_scale":0.1})", with([](Settings& s) { s.text_scale = 0.75f; })},
        {R"({"text_scale":1e40})", Settings{}},  // infinite as a float: the default, not 2.0
        {R"({"text_scale":-1e40})", Settings{}},
        {R"({"hud_scale":1.6,"camera_sensitivity":0})", with([](Settings& s) {
             // Each scale is repaired on its own: in one read 1.6 comes down to 1.5 and 0 goes up
             // to 0.25.
             s.hud_scale = 1.5f;
             s.camera_sensitivity = 0.25f;
         })},
        {R"({"camera_sensitivity":3.5})", with([](Settings& s) { s.camera_sensitivity = 3.0f; })},
        {R"({"gamepad_deadzone":0})", with([](Settings& s) { s.gamepad_deadzone = 0.05f; })},
        {R"({"gamepad_deadzone":0.5})", with([](Settings& s) { s.gamepad_deadzone = 0.4f; })},
        {R"({"theme":{"night":null}})", with([](Settings& s) { s.theme = Theme::night; })},
        {R"({"volumes":{"master":40}})", with([](Settings& s) { s.volumes.master = 40; })},
        {R"({"volumes":{"master":150}})", with([](Settings& s) { s.volumes.master = 150; })},
        {R"({"single_pass":true,"future":[1,{"a":null}]})", Settings{}},
        {R"( {"remote_walk_mode":"strafe","chat_fade":"never"} )", with([](Settings& s) {
             s.remote_walk_mode = RemoteWalkMode::strafe;
             s.chat_fade = ChatFade::never;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Exact comparison suits the clamped scales, because std::clamp returns the bound itself
        // and the expected value is the same float literal.
        EXPECT_EQ(read_text(c.text), c.expected);
    }
}

TEST_F(SettingsFile, WrittenFileReadsBackAndCreatesItsFolders) {
    // The text_scale of 1.3 lies between 0.75 and 2.0, so the repair on reading leaves it alone
    // and the round trip can compare equal.
    const Settings s = with([](Settings& v) {
        v.text_scale = 1.3f;
        v.theme = Theme::day;
        v.day_theme = true;
        v.chat_fade = ChatFade::thirty;
        v.volumes.effects = 0;
        v.cues_on_change = true;
    });
    const fs::path deep = folder_.path() / "a" / "b" / "front-settings.json";
    write_settings_file(s, deep);
    EXPECT_EQ(read_settings_file(deep), s);
    EXPECT_EQ(files::read_file(deep), s.serialize());

    // The second write goes over an existing file, and none of the values from s may survive it.
    write_settings_file(Settings{}, deep);
    EXPECT_EQ(read_settings_file(deep), Settings{});
    // Only the file itself is left in its folder.
    std::size_t entries = 0;
    // A temporary file left behind by either write would show up here as a second entry.
    for (const auto& e : fs::directory_iterator(deep.parent_path())) {
        ++entries;
        EXPECT_EQ(e.path(), deep);
    }
    // Also catches an empty folder, for which the loop body would check nothing.
    EXPECT_EQ(entries, 1u);

    // No path, and a path that cannot be written: nothing happens and nothing is reported.
    write_settings_file(s, std::nullopt);
    fs::create_directory(folder_.path() / "blocked");
    fs::create_directory(folder_.path() / "blocked" / "front-settings.json");
    // The inner folder keeps the target non-empty, so a plain remove or rename cannot clear it
    // away. As the write returns nothing, its survival is what shows that the target was left
    // alone.
    fs::create_directory(folder_.path() / "blocked" / "front-settings.json" / "x");
    write_settings_file(s, folder_.path() / "blocked" / "front-settings.json");
    EXPECT_TRUE(fs::is_directory(folder_.path() / "blocked" / "front-settings.json" / "x"));
}

TEST(DefaultSettings, GivesTheWalkTableTheDefaultsAndTheStartValues) {
    struct Start {
        int world = 0;
        std::string name;
    };
    const auto got = default_settings(Start{7, "north"});
    // Stops the test on a refusal, since the lines below dereference the result.
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->settings, Settings{});
    EXPECT_EQ(got->start.world, 7);
    EXPECT_EQ(got->start.name, "north");
    // Parsing again without a check is fine here, because the assertion above has already shown
    // that the same table parses.
    EXPECT_EQ(got->bindings, *parse_bindings(bindings::walk_table()));
    // The comparison above uses the same table on both sides and would still hold if entries were
    // lost from it. The fixed count notices that, so it has to change together with the table.
    EXPECT_EQ(got->bindings.size(), 55u);
}

}  // namespace
}  // namespace qm::settings
