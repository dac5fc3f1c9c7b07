// test-labels: shell
#include "qm_client/front/device_token.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::device_token {
namespace {

namespace fs = std::filesystem;

const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class DeviceToken : public ::testing::Test {
  protected:
    // Spells the location out instead of asking path(), so the tests also check where the token is
    // kept.
    fs::path file() const { return folder_.path() / "Quillmoor" / "device-token"; }
    void put(std::string_view text) {
        // A failed ASSERT in a helper returns from the helper alone; the test that called it goes
        // on, already marked as failed.
        ASSERT_TRUE(files::create_folders(file().parent_path()));
        ASSERT_TRUE(files::write_file(file(), text));
    }
    testing::TempFolder folder_{testing::LocalAppData::here};
};

TEST_F(DeviceToken, ReadsOnlyExactlySixtyFourLowerCaseDigits) {
    std::string upper = kToken;
    // toupper needs a value in the range of unsigned char, hence the cast first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string content;
        bool accepted;
    };
    // The leading-space and upper-case entries are still 64 characters long, so the character
    // check alone must refuse them. The others miss by length: 65 with the line end or the extra
    // digit, 63 with one digit cut, 67 with the three bytes in front.
    const Case cases[] = {
        {kToken, true},
        {kToken + "\n", false},
        {" " + kToken.substr(1), false},
        {upper, false},
        {kToken.substr(1), false},
        {kToken + "0", false},
        {"\xEF\xBB\xBF" + kToken, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        put(c.content);
        EXPECT_EQ(read().has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(read(), kToken);
        }
    }
    std::error_code ec;
    fs::remove(file(), ec);
    // With the file gone, reading gives none rather than an error.
    EXPECT_FALSE(read());
}

TEST_F(DeviceToken, WritingCreatesAPrivateFolderAndAnOwnerOnlyFile) {
    ASSERT_TRUE(write(kToken));
    EXPECT_EQ(files::read_file(file()), kToken);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read(), kToken);
}

TEST_F(DeviceToken, NonTokensAreRefusedBeforeTheDiskIsTouched) {
    // A good token is stored first, so a refused write that had truncated or replaced the file
    // would show in the comparison below.
    put(kToken);
    std::string beyond_f = kToken, upper = kToken, space = kToken;
    beyond_f[5] = 'g';
    upper[10] = 'A';
    space[0] = ' ';
    for (const std::string& text : {beyond_f, upper, space, kToken.substr(1), std::string()}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(write(text));
        EXPECT_EQ(files::read_file(file()), kToken);
    }
}

TEST_F(DeviceToken, RemovingIgnoresAMissingFile) {
    put(kToken);
    remove();
    EXPECT_FALSE(fs::exists(file()));
    remove();
    EXPECT_FALSE(read());
}

TEST_F(DeviceToken, WithoutAUserFolderNothingIsReadOrWritten) {
    // The file exists before the variables go, so the empty read below comes from the missing user
    // folder and not from a missing file.
    put(kToken);
    ::unsetenv("LOCALAPPDATA");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_FALSE(path());
    EXPECT_FALSE(read());
    EXPECT_FALSE(write(kToken));
    remove();
    // Without a path, remove returns early and the earlier file survives.
    EXPECT_TRUE(fs::exists(file()));
}

}  // namespace
}  // namespace qm::device_token
