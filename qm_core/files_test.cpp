// test-labels: files settings
#include "qm_core/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_core/user_paths.hpp"

namespace qm::files {
namespace {

namespace fs = std::filesystem;

// The lock a live writer holds on its temporary file, taken by the test itself.
class HeldLock {
  public:
    // flock ties the lock to this open of the file, not to the process, so another open of the
    // same path inside the test process conflicts with it as a second process would. Read access
    // is enough for an exclusive flock.
    explicit HeldLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << path;
        // LOCK_NB turns a lock that somebody else holds into a failed expectation instead of a
        // test that hangs.
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
    }
    // Closing the one descriptor of this open also releases the lock, so the scope of the object
    // is the lifetime of the pretended writer.
    ~HeldLock() { ::close(fd_); }
    // A copy would share the descriptor, and the first destructor to run would end the lock for
    // both.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    int fd_;
};

class FilesTest : public ::testing::Test {
  protected:
    // Some tests take the owner's rights away; the folder is removed after this.
    void TearDown() override {
        std::error_code ec;
        // Adds the owner's bits and leaves the others as they are. The error goes into ec because
        // an exception here would fail a test whose own checks passed.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The order of a directory_iterator is unspecified, so callers compare with a list of one name
    // or look at each name by itself.
    std::vector<std::string> names_in(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        return names;
    }
    // Keeps the nine permission bits and drops the file type. The check is EXPECT because ASSERT
    // cannot be used in a function that returns a value; after a failed stat the zeroed struct
    // gives 0.
    static unsigned mode_of(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 0777;
    }
    qm::testing::TempFolder folder_;
    // Must stay below folder_: members are initialised in the order of their declaration, and this
    // one reads the folder's path.
    fs::path root_ = folder_.path();
};

TEST_F(FilesTest, WriteReplacesTheTargetAndLeavesNoTemporaryFile) {
    const fs::path target = root_ / "a.json";
    ASSERT_TRUE(write_file(target, "first"));
    ASSERT_TRUE(write_file(target, "second, longer"));
    EXPECT_EQ(read_file(target), "second, longer");
    // Comparing the whole listing catches a leftover under any name, without knowing how temporary
    // files are called.
    EXPECT_EQ(names_in(root_), std::vector<std::string>{"a.json"});
}

TEST_F(FilesTest, SecretsAreWrittenOwnerOnlyInAPrivateFolder) {
    const fs::path folder = root_ / "one" / "two";
    ASSERT_TRUE(create_folders(folder, true));
    // The parent made on the way must be private too, not just the last folder of the path.
    EXPECT_EQ(mode_of(root_ / "one"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    ASSERT_TRUE(write_file(folder / "token", "secret", WriteOptions{.secret = true}));
    EXPECT_EQ(mode_of(folder / "token"), 0600u);
}

TEST_F(FilesTest, FailuresLeaveTheTargetAndRemoveTheTemporaryFile) {
    const fs::path target = root_ / "a.json";
    ASSERT_TRUE(write_file(target, "kept"));

    // A temporary name a live writer holds is refused and not touched.
    const fs::path taken = root_ / "taken.tmp";
    // The file has to exist before HeldLock can open it, and its text "other" shows later whether
    // the refused write touched it.
    ASSERT_TRUE(write_file(taken, "other"));
    {
        const HeldLock writer(taken);
        EXPECT_FALSE(write_file(target, "new", WriteOptions{.temporary = taken}));
        EXPECT_EQ(read_file(taken), "other");
        EXPECT_EQ(read_file(target), "kept");
    }
    // The lock ended with the scope above; the name must be free before a folder can take it.
    fs::remove(taken);
    // A folder in its place cannot be written either.
    fs::create_directory(taken);
    EXPECT_FALSE(write_file(target, "new", WriteOptions{.temporary = taken}));
    EXPECT_EQ(read_file(target), "kept");
    fs::remove(taken);

    // A rename onto a folder fails after the temporary file was made.
    const fs::path folder_target = root_ / "folder";
    fs::create_directory(folder_target);
    fs::create_directory(folder_target / "inside");
    // A regular file cannot be renamed onto a directory, so this write gets as far as its last
    // step before it fails.
    const auto failed = write_file(folder_target, "x");
    ASSERT_FALSE(failed);
    // The word in the message proves that the failure came from the rename and not from an earlier
    // step, which is what makes the search for leftovers below meaningful.
    EXPECT_NE(failed.error().find("rename"), std::string::npos) << failed.error();
    for (const auto& name : names_in(root_)) EXPECT_FALSE(name.ends_with(".tmp")) << name;

    // A missing folder fails at creation.
    EXPECT_FALSE(write_file(root_ / "missing" / "a.json", "x"));
}

TEST_F(FilesTest, AStreamedWriteAppearsWholeAtItsCommitAndNotBefore) {
    const fs::path target = root_ / "chunk.bin";
    ASSERT_TRUE(write_file(target, "old"));
    auto write = StreamedWrite::start(target, WriteOptions{.temporary = root_ / "chunk.bin.part"});
    ASSERT_TRUE(write.has_value()) << write.error();
    // Pieces below, across and above the buffer's size.
    std::string expected;
    // With B for the buffer size, the first two pieces add up to 5 + (B - 3) = B + 2, so the
    // second crosses the boundary by two bytes. The fourth alone is three buffers long, and the
    // last is a single byte after it.
    for (const std::size_t size : {std::size_t{5}, StreamedWrite::kBufferSize - 3, std::size_t{10},
                                   3 * StreamedWrite::kBufferSize, std::size_t{1}}) {
        // The letter depends on the length so far, 'a' at 0 and 'f' at 5, so that these pieces
        // differ and a swap of them would show.
        const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
        ASSERT_TRUE(write->append(piece));
        expected += piece;
        // Checked after each piece, because a piece that overflows the buffer must not reach the
        // target either.
        EXPECT_EQ(read_file(target), "old");
    }
    EXPECT_TRUE(fs::exists(root_ / "chunk.bin.part"));
    ASSERT_TRUE(write->commit());
    EXPECT_EQ(read_file(target), expected);
    EXPECT_EQ(names_in(root_), std::vector<std::string>{"chunk.bin"});
}

TEST_F(FilesTest, AStreamedWriteDroppedOrFailedLeavesOnlyTheOldTarget) {
    const fs::path target = root_ / "a.bin";
    ASSERT_TRUE(write_file(target, "kept"));
    {
        auto dropped = StreamedWrite::start(target);
        ASSERT_TRUE(dropped.has_value());
        // Twice the buffer size, so the write is dropped after taking more than the buffer can
        // hold.
        ASSERT_TRUE(dropped->append(std::string(2 * StreamedWrite::kBufferSize, 'x')));
    }
    // The scope above destroyed the write without a commit, and that alone has to clear its
    // temporary file.
    EXPECT_EQ(names_in(root_), std::vector<std::string>{"a.bin"});

    // A commit whose rename fails (the target became a folder) removes its temporary file,
    // and the write takes nothing more.
    const fs::path folder_target = root_ / "folder";
    // Nothing stands at the target yet, so the start succeeds; the folder is made afterwards to
    // leave the rename as the step that fails.
    auto failing = StreamedWrite::start(folder_target);
    ASSERT_TRUE(failing.has_value());
    ASSERT_TRUE(failing->append("bytes"));
    fs::create_directory(folder_target);
    fs::create_directory(folder_target / "inside");
    EXPECT_FALSE(failing->commit());
    EXPECT_FALSE(failing->append("more"));
    EXPECT_FALSE(failing->commit());
    for (const auto& name : names_in(root_)) EXPECT_FALSE(name.ends_with(".tmp")) << name;
    EXPECT_EQ(read_file(target), "kept");
}

TEST_F(FilesTest, TheNextWriteRemovesTheTemporaryFilesOfDeadWriters) {
    struct Case {
        const char* name;
        bool held;     // by a live writer
        bool removed;  // by the next write of a.json through the default name
    };
    // The first two rows share the number 41 and differ in the lock: the held one stays, the other
    // goes. So the lock decides whether a writer is alive, not the number in the name.
    const Case cases[] = {
        {"a.json.41.0.tmp", false, true},
        {"a.json.41.17.tmp", true, false},
        {"a.json.7.3.tmp", false, true},
        {"b.json.41.0.tmp", false, false},   // another target's
        {"a.json.41.tmp", false, false},     // not a temporary name
        {"a.json.x.0.tmp", false, false},
        {"a.json.41.0.tmp.old", false, false},
        {"a.41.0.tmp", false, false},        // the shape of another stem
    };
    // HeldLock can be neither copied nor moved, hence the pointers. The vector lives to the end of
    // the test, so the locks are still held during the write of a.json.
    std::vector<std::unique_ptr<HeldLock>> writers;
    for (const auto& c : cases) {
        // These writes go through their own default temporary names, built on c.name, so planting
        // one row does not sweep away another.
        ASSERT_TRUE(write_file(root_ / c.name, "left"));
        if (c.held) writers.push_back(std::make_unique<HeldLock>(root_ / c.name));
    }
    ASSERT_TRUE(write_file(root_ / "a.json", "new"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(root_ / c.name), !c.removed);
    }
    EXPECT_EQ(read_file(root_ / "a.json"), "new");

    // A stem of the caller's own: "7.<pid>.<counter>.tmp" for 7.json.
    ASSERT_TRUE(write_file(root_ / "7.5.0.tmp", "left"));
    // With the stem "7" the sweep looks for 7.<pid>.<counter>.tmp instead of names that begin with
    // 7.json.
    ASSERT_TRUE(write_file(root_ / "7.json", "x", WriteOptions{.temporary_stem = "7"}));
    EXPECT_FALSE(fs::exists(root_ / "7.5.0.tmp"));
    EXPECT_TRUE(fs::exists(root_ / "a.41.0.tmp"));

    // A fixed temporary name that nobody holds is replaced, longer content and all.
    const fs::path part = root_ / "pack.bin.part";
    ASSERT_TRUE(write_file(part, "a stale and longer text"));
    // "short" has 5 bytes and the stale text 23; without truncation the last 18 stale bytes would
    // end up in pack.bin.
    ASSERT_TRUE(write_file(root_ / "pack.bin", "short", WriteOptions{.temporary = part}));
    EXPECT_EQ(read_file(root_ / "pack.bin"), "short");
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(FilesTest, ReadingAMissingFileOrAFolderGivesNone) {
    EXPECT_EQ(read_file(root_ / "absent"), std::nullopt);
    EXPECT_EQ(read_file(root_), std::nullopt);
    ASSERT_TRUE(write_file(root_ / "empty", ""));
    // An empty file is a successful read of no bytes and must stay distinct from none.
    EXPECT_EQ(read_file(root_ / "empty"), "");
}

TEST_F(FilesTest, ReadWholeGivesTheBytesOrTheSystemReason) {
    // The explicit length 3 keeps the zero byte and the y; built from the literal alone, the
    // string would end after x.
    ASSERT_TRUE(write_file(root_ / "a", std::string("x\0y", 3)));
    EXPECT_EQ(read_whole(root_ / "a"), std::string("x\0y", 3));
    EXPECT_EQ(read_whole(root_ / "missing").error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(read_whole(root_).error(), std::errc::is_a_directory);
}

TEST_F(FilesTest, FolderCreationFailsUnderAFile) {
    ASSERT_TRUE(write_file(root_ / "plain", "x"));
    EXPECT_FALSE(create_folders(root_ / "plain" / "sub"));
    // A folder that already exists counts as success, so callers need not look first.
    EXPECT_TRUE(create_folders(root_));
}

// Restores one environment variable when the test ends.
class SavedVariable {
  public:
    explicit SavedVariable(const char* name) : name_(name) {
        // The text is copied because a later setenv or unsetenv may invalidate the pointer from
        // getenv. An unset variable leaves value_ empty, which the destructor tells apart from one
        // set to "".
        if (const char* v = std::getenv(name)) value_ = v;
    }
    ~SavedVariable() {
        if (value_)
            ::setenv(name_, value_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Null unsets the variable, while "" sets it to empty text. The environment belongs to the
    // whole process, so tests that use this must not run on parallel threads.
    void set(const char* value) const {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Not a copy: the name must outlive the object, as the literals used here do.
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
    // Unset, empty and relative values are all passed over, and the next variable is tried. In the
    // fourth row "relative" is skipped, XDG_DATA_HOME is unset, and HOME gives /h/.local/share.
    const Case cases[] = {
        {"/l", "/x", "/h", fs::path("/l/Quillmoor")},
        {nullptr, "/x", "/h", fs::path("/x/Quillmoor")},
        {"", "/x", "/h", fs::path("/x/Quillmoor")},
        {"relative", nullptr, "/h", fs::path("/h/.local/share/Quillmoor")},
        {nullptr, "", "/h", fs::path("/h/.local/share/Quillmoor")},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // A dash stands for an unset variable, so a failing row with an empty value can be told
        // from it.
        SCOPED_TRACE(::testing::Message()
                     << (c.local ? c.local : "-") << " " << (c.xdg ? c.xdg : "-") << " "
                     << (c.home ? c.home : "-"));
        local.set(c.local);
        xdg.set(c.xdg);
        home.set(c.home);
        EXPECT_EQ(user_paths::user_folder(), c.expected);
    }
}

TEST(UserPaths, CacheFolderComesFromTheCacheVariableElseHome) {
    const SavedVariable local("LOCALAPPDATA"), cache("XDG_CACHE_HOME"), home("HOME");
    // The data folder's variable never moves the cache.
    local.set("/l");
    struct Case {
        const char* cache;
        const char* home;
        std::optional<fs::path> expected;
    };
    // HOME is held to the same rule as the cache variable: when both are relative there is no
    // folder at all, rather than one that depends on the working directory.
    const Case cases[] = {
        {"/c", "/h", fs::path("/c/Quillmoor")},
        {nullptr, "/h", fs::path("/h/.cache/Quillmoor")},
        {"", "/h", fs::path("/h/.cache/Quillmoor")},
        {"relative", "/h", fs::path("/h/.cache/Quillmoor")},
        {"relative", "also/relative", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.cache ? c.cache : "-") << " " << (c.home ? c.home : "-"));
        cache.set(c.cache);
        home.set(c.home);
        EXPECT_EQ(user_paths::cache_folder(), c.expected);
    }
}

TEST(ReadBounded, GivesARegularFileUpToItsLimitAndNamesWhatElseStandsThere) {
    const qm::testing::TempFolder root;
    const fs::path file = root.path() / "f";
    ASSERT_TRUE(write_file(file, "12345"));
    // The limit is inclusive: five bytes pass a limit of 5 and fail a limit of 4, with an error
    // instead of a shortened text.
    EXPECT_EQ(read_bounded(file, 5), std::string("12345"));
    EXPECT_EQ(read_bounded(file, 4).error(), std::errc::file_too_large);
    EXPECT_EQ(read_bounded(root.path(), 5).error(), std::errc::is_a_directory);
    EXPECT_EQ(read_bounded(root.path() / "none", 5).error(), std::errc::no_such_file_or_directory);
    // A pipe in the file's place is refused at once, not waited on.
    const fs::path pipe = root.path() / "pipe";
    // A plain blocking open of a pipe for reading waits for a writer, and none ever comes here, so
    // a wrong implementation would hang at the next line.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(read_bounded(pipe, 5).error(), std::errc::invalid_argument);
}

}  // namespace
}  // namespace qm::files
