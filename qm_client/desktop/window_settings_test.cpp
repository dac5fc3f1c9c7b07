// test-labels: shell
#include "qm_client/desktop/window_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::desktop {
namespace {

namespace fs = std::filesystem;

// The reader is strict: one object, one key in exact case, one real boolean. Near misses such as
// 1, "true", a second key or text after the object must be refused, not read as a default.
TEST(WindowSettings, ReadsOnlyTheOneKeyObject) {
    struct Case {
        std::string text;
        // None here means that the text must be refused, which is not the same as a text that
        // reads as false.
        std::optional<bool> want;
    };
    const Case cases[] = {
        {R"({"windowed":true})", true},
        {R"({"windowed":false})", false},
        {" {\n  \"windowed\" : true\r\n}\n", true},
        {R"({"windowed":true,"other":1})", std::nullopt},
        {R"({"windowed":true,"windowed":false})", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"windowed":1})", std::nullopt},
        {R"({"windowed":"true"})", std::nullopt},
        {R"({"Windowed":true})", std::nullopt},
        {R"([true])", std::nullopt},
        {R"({"windowed":true}x)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto settings = WindowSettings::from_json(c.text);
        EXPECT_EQ(settings.has_value(), c.want.has_value());
        // The line above has already reported a mismatch; this guard only keeps an empty optional
        // from being dereferenced.
        if (settings && c.want) {
            EXPECT_EQ(settings->windowed, *c.want);
        }
    }
}

TEST(WindowSettings, PreferenceLivesBesideTheFrontSettings) {
    EXPECT_EQ(window_settings_path("/u/Quillmoor/front-settings.json"),
              fs::path("/u/Quillmoor/window-settings.json"));
    // A bare file name has no folder, so the result has none either.
    EXPECT_EQ(window_settings_path("mine.json"), fs::path("window-settings.json"));
}

TEST(WindowSettings, SavingWritesTheCompactFormAndReadsBack) {
    qm::testing::TempFolder folder;
    // Neither "new" nor "folder" exists yet, so saving has to create both levels.
    const fs::path path = folder.path() / "new" / "folder" / "window-settings.json";
    // Read before the first save, a missing file counts as false.
    EXPECT_FALSE(read_windowed(path));
    ASSERT_TRUE(save_windowed(path, true));
    EXPECT_EQ(files::read_file(path), R"({"windowed":true})");
    EXPECT_TRUE(read_windowed(path));
    // The second save must replace the longer-lived content whole, leaving no trace of the first.
    ASSERT_TRUE(save_windowed(path, false));
    EXPECT_EQ(files::read_file(path), R"({"windowed":false})");
    EXPECT_FALSE(read_windowed(path));
    // The folder cannot be made under a file.
    ASSERT_TRUE(files::write_file(folder.path() / "plain", "x"));
    EXPECT_FALSE(save_windowed(folder.path() / "plain" / "window-settings.json", true));
}

}  // namespace
}  // namespace qm::desktop
