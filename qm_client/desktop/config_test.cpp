// test-labels: shell
#include "qm_client/desktop/config.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::config {
namespace {

namespace fs = std::filesystem;

// Every text must give the same four values, so the cases differ only in form and in the world. A
// missing world, a null one and the four-element array all read as none, while an empty string
// stays a present but empty world.
TEST(SignInConfiguration, ReadsBothFormsWithAnOptionalWorld) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::string> world;
    };
    const Case cases[] = {
        {"object", R"({"server":"h:1","server_name":"h","active_root":"a","backup_root":"b"})",
         std::nullopt},
        {"object in another order, world null",
         R"({"world":null,"backup_root":"b","active_root":"a","server_name":"h","server":"h:1"})",
         std::nullopt},
        {"object with a world", R"({"server":"h:1","server_name":"h","active_root":"a",
           "backup_root":"b","world":"North"})",
         "North"},
        {"object with an empty world",
         R"({"server":"h:1","server_name":"h","active_root":"a","backup_root":"b","world":""})",
         ""},
        {"four elements", R"(["h:1","h","a","b"])", std::nullopt},
        {"five elements", R"(["h:1","h","a","b","North"])", "North"},
        {"five elements, world null", R"(["h:1","h","a","b",null])", std::nullopt},
        {"white space around", " \t\r\n[\"h:1\",\"h\",\"a\",\"b\"]\n\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = parse_client_config(c.text);
        // ASSERT leaves the test at once, because the lines below dereference config.
        ASSERT_TRUE(config);
        EXPECT_EQ(config->server, "h:1");
        EXPECT_EQ(config->server_name, "h");
        EXPECT_EQ(config->active_root, fs::path("a"));
        EXPECT_EQ(config->backup_root, fs::path("b"));
        EXPECT_EQ(config->world, c.world);
    }
}

// Unlike world, a root may not be null, and a repeated key is refused even though both its values
// are strings. Arrays must have four or five elements, so three and six both fail.
TEST(SignInConfiguration, RefusesEveryOtherShape) {
    // This text is valid by itself, so the cases built from it fail only for what is put before or
    // after it.
    const std::string good =
        R"({"server":"h:1","server_name":"h","active_root":"a","backup_root":"b"})";
    const std::string cases[] = {
        R"({"server":"h:1","server_name":"h","active_root":"a","backup_root":"b","port":1})",
        R"({"server":"h:1","server_name":"h","active_root":"a","backup_root":"b","server":"h:2"})",
        R"({"server":"h:1","server_name":"h","active_root":"a"})",
        R"({"server":"h:1","server_name":"h","active_root":"a","backup_root":7})",
        R"({"server":"h:1","server_name":"h","active_root":"a","backup_root":"b","world":3})",
        R"({"server":"h:1","server_name":"h","active_root":"a","backup_root":null})",
        R"(["h:1","h","a"])",
        R"(["h:1","h","a","b","w","extra"])",
        R"(["h:1","h","a","b",])",
        R"({"server":"h:1","server_name":"h","active_root":"a","backup_root":"b",})",
        "\xEF\xBB\xBF" + good,
        good + "x",
        good + good,
        "",
        "\"h:1\"",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_client_config(text));
    }
}

class ConfigFile : public ::testing::Test {
  protected:
    // Creates the missing parent folders and returns the full path, so that a call can be passed
    // straight to read_client_config.
    fs::path write(const fs::path& relative, std::string_view text) {
        const fs::path path = folder_.path() / relative;
        EXPECT_TRUE(files::create_folders(path.parent_path()));
        EXPECT_TRUE(files::write_file(path, text));
        return path;
    }
    // The packs test counts on the user folder lying in here, at Quillmoor under this path.
    testing::TempFolder folder_{testing::LocalAppData::here};
};

// The relative root gets the file's folder, cfg, in front, and the absolute one comes back as
// written. The test writes neither certificate: resolving only joins paths.
TEST_F(ConfigFile, RelativeRootsAreTakenFromTheFilesFolder) {
    const fs::path path = write(
        "cfg/signin.json",
        R"({"server":"h:1","server_name":"h","active_root":"roots/a.pem","backup_root":"/keys/b.pem"})");
    const auto config = read_client_config(path);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->active_root, folder_.path() / "cfg" / "roots/a.pem");
    EXPECT_EQ(config->backup_root, fs::path("/keys/b.pem"));
}

TEST_F(ConfigFile, APathWithoutAFolderResolvesFromTheWorkingFolder) {
    write("signin.json", R"(["h:1","h","a.pem","b.pem"])");
    const fs::path before = fs::current_path();
    fs::current_path(folder_.path());
    const auto config = read_client_config("signin.json");
    // The working folder belongs to the whole process, so it is put back before the ASSERT, which
    // could leave the test early.
    fs::current_path(before);
    ASSERT_TRUE(config);
    // Paths compare element by element, so "./a.pem" is not equal to "a.pem" and this shows that
    // "." was joined.
    EXPECT_EQ(config->active_root, fs::path("./a.pem"));
    EXPECT_EQ(config->backup_root, fs::path("./b.pem"));
}

TEST_F(ConfigFile, ReadFailuresCarryTheSystemErrorAndParseFailuresNothing) {
    const auto missing = read_client_config(folder_.path() / "absent.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, kReadFailed);
    EXPECT_EQ(missing.error().causes, std::vector<std::string>{"No such file or directory"});

    // A folder in the file's place gives the same message as a missing file; only the cause tells
    // the two apart.
    fs::create_directory(folder_.path() / "folder.json");
    const auto folder = read_client_config(folder_.path() / "folder.json");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, kReadFailed);
    EXPECT_EQ(folder.error().causes, std::vector<std::string>{"Is a directory"});

    // Here the read succeeds and the cut-off text fails in the parser, so there is no system error
    // to list.
    const auto invalid = read_client_config(write("bad.json", "{\"server\":"));
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message, kInvalid);
    EXPECT_TRUE(invalid.error().causes.empty());
}

TEST_F(ConfigFile, PacksFolderIsTheGivenOneElseInTheUserFolder) {
    EXPECT_EQ(desktop::packs_folder(fs::path("given")), fs::path("given"));
    EXPECT_EQ(desktop::packs_folder(std::nullopt), folder_.path() / "Quillmoor" / "packs");
    const char* home = std::getenv("HOME");
    // Copied before the environment changes, since the pointer from getenv may not stay valid
    // after unsetenv.
    const std::string saved_home = home ? home : "";
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With the three variables gone no user folder is found, so only a given folder can still
    // answer.
    EXPECT_EQ(desktop::packs_folder(std::nullopt), std::nullopt);
    EXPECT_EQ(desktop::packs_folder(fs::path("given")), fs::path("given"));
    // A HOME that was not set before stays unset.
    if (home) ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace qm::config
