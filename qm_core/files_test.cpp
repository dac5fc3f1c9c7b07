// test-labels: files settings
#include "qm_core/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_core/user_paths.hpp"

namespace qm::files {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
  protected:
    // Some tests take the owner's rights away; the folder is removed after this.
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    std::vector<std::string> names_in(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        return names;
    }
    static unsigned mode_of(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 0777;
    }
    qm::testing::TempFolder folder_;
    fs::path root_ = folder_.path();
};

TEST_F(FilesTest, WriteReplacesTheTargetAndLeavesNoTemporaryFile) {
    const fs::path target = root_ / "a.json";
    ASSERT_TRUE(write_file(target, "first"));
    ASSERT_TRUE(write_file(target, "second, longer"));
    EXPECT_EQ(read_file(target), "second, longer");
    EXPECT_EQ(names_in(root_), std::vector<std::string>{"a.json"});
}

TEST_F(FilesTest, SecretsAreWrittenOwnerOnlyInAPrivateFolder) {
    const fs::path folder = root_ / "one" / "two";
    ASSERT_TRUE(create_folders(folder, true));
    EXPECT_EQ(mode_of(root_ / "one"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    ASSERT_TRUE(write_file(folder / "token", "secret", WriteOptions{.secret = true}));
    EXPECT_EQ(mode_of(folder / "token"), 0600u);
}

TEST_F(FilesTest, FailuresLeaveTheTargetAndRemoveTheTemporaryFile) {
    const fs::path target = root_ / "a.json";
    ASSERT_TRUE(write_file(target, "kept"));

    // A temporary name already taken is refused and not touched.
    const fs::path taken = root_ / "taken.tmp";
    ASSERT_TRUE(write_file(taken, "other"));
    EXPECT_FALSE(write_file(target, "new", WriteOptions{.temporary = taken}));
    EXPECT_EQ(read_file(taken), "other");
    EXPECT_EQ(read_file(target), "kept");
    fs::remove(taken);

    // A rename onto a folder fails after the temporary file was made.
    const fs::path folder_target = root_ / "folder";
    fs::create_directory(folder_target);
    fs::create_directory(folder_target / "inside");
    const auto failed = write_file(folder_target, "x");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("rename"), std::string::npos) << failed.error();
    for (const auto& name : names_in(root_)) EXPECT_FALSE(name.ends_with(".tmp")) << name;

    // A missing folder fails at creation.
    EXPECT_FALSE(write_file(root_ / "missing" / "a.json", "x"));
}

TEST_F(FilesTest, ReadingAMissingFileOrAFolderGivesNone) {
    EXPECT_EQ(read_file(root_ / "absent"), std::nullopt);
    EXPECT_EQ(read_file(root_), std::nullopt);
    ASSERT_TRUE(write_file(root_ / "empty", ""));
    EXPECT_EQ(read_file(root_ / "empty"), "");
}

TEST_F(FilesTest, ReadWholeGivesTheBytesOrTheSystemReason) {
    ASSERT_TRUE(write_file(root_ / "a", std::string("x\0y", 3)));
    EXPECT_EQ(read_whole(root_ / "a"), std::string("x\0y", 3));
    EXPECT_EQ(read_whole(root_ / "missing").error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(read_whole(root_).error(), std::errc::is_a_directory);
}

TEST_F(FilesTest, FolderCreationFailsUnderAFile) {
    ASSERT_TRUE(write_file(root_ / "plain", "x"));
    EXPECT_FALSE(create_folders(root_ / "plain" / "sub"));
    EXPECT_TRUE(create_folders(root_));
}

// Restores one environment variable when the test ends.
class SavedVariable {
  public:
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) value_ = v;
    }
    ~SavedVariable() {
        if (value_)
            ::setenv(name_, value_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    void set(const char* value) const {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> value_;
};

TEST(UserPaths, FolderComesFromTheFirstUsableVariable) {
    const SavedVariable local("LOCALAPPDATA"), xdg("XDG_DATA_HOME"), home("HOME");
    struct Case {
        const char* local;
        const char* xdg;
        const char* home;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"/l", "/x", "/h", fs::path("/l/Quillmoor")},
        {nullptr, "/x", "/h", fs::path("/x/Quillmoor")},
        {"", "/x", "/h", fs::path("/x/Quillmoor")},
        {"relative", nullptr, "/h", fs::path("/h/.local/share/Quillmoor")},
        {nullptr, "", "/h", fs::path("/h/.local/share/Quillmoor")},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.local ? c.local : "-") << " " << (c.xdg ? c.xdg : "-") << " "
                     << (c.home ? c.home : "-"));
        local.set(c.local);
        xdg.set(c.xdg);
        home.set(c.home);
        EXPECT_EQ(user_paths::user_folder(), c.expected);
    }
}

}  // namespace
}  // namespace qm::files
