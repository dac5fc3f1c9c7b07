// test-labels: update
#include "qm_client/update/folder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::update {
namespace {

namespace fs = std::filesystem;

// A failed ASSERT leaves just this helper, not the test that called it; the test goes on and fails
// at its later checks.
void put(const fs::path& path, std::string_view bytes) { ASSERT_TRUE(files::write_file(path, bytes)); }

// Success gives an empty text, so one EXPECT_EQ can demand either success or one exact error.
std::string error_text(const Outcome<void>& outcome) { return outcome ? std::string() : outcome.error().full_text(); }

// The test's folder as the system names it, so that canonical paths compare equal.
fs::path real(const qm::testing::TempFolder& folder) { return fs::canonical(folder.path()); }

// Covers the refusals of check_update_path, with a real folder and a real file as the accepted
// counterparts.
TEST(UpdatePath, RefusesRelativePathsLinksAndNul) {
    const qm::testing::TempFolder temp;
    const fs::path root = real(temp);
    fs::create_directories(root / "real" / "inner");
    fs::create_directory_symlink(root / "real", root / "link");
    put(root / "real" / "file", "x");
    fs::create_symlink(root / "real" / "file", root / "file-link");

    EXPECT_EQ(error_text(check_update_path(root / "real" / "inner")), "");
    EXPECT_EQ(error_text(check_update_path(root / "real" / "file")), "");
    EXPECT_EQ(error_text(check_update_path("real/inner")), kAbsolutePathRequired);
    // "inner" itself is a real folder; the link stands one step above it and is found when the
    // walk reaches the parent.
    EXPECT_EQ(error_text(check_update_path(root / "link" / "inner")), kPathHasSymlink);
    EXPECT_EQ(error_text(check_update_path(root / "file-link")), kPathHasSymlink);
    // The first lstat already fails on the missing path, so the system's ENOENT text comes back
    // rather than one of the fixed texts.
    EXPECT_EQ(error_text(check_update_path(root / "missing" / "x")), std::error_code(ENOENT, std::system_category()).message());
    // The explicit length 3 keeps the NUL and the "b"; a plain literal would end at "a" and give
    // ENOENT instead.
    EXPECT_EQ(error_text(check_update_path(root / std::string("a\0b", 3))), kPathHasNul);
    ASSERT_FALSE(system_path(std::string("/a\0b", 4)));
    EXPECT_EQ(system_path(std::string("/a\0b", 4)).error().full_text(), kPathHasNul);
}

TEST(UpdatePath, RemovingTakesLinksAsThemselvesAndFoldersWhole) {
    const qm::testing::TempFolder temp;
    const fs::path root = real(temp);
    put(root / "target", "kept");
    fs::create_symlink(root / "target", root / "file-link");
    fs::create_directories(root / "kept-folder");
    put(root / "kept-folder" / "inside", "kept");
    fs::create_directory_symlink(root / "kept-folder", root / "folder-link");
    fs::create_directories(root / "tree" / "deep");
    put(root / "tree" / "deep" / "file", "gone");
    // The dangerous case for a recursive removal: following this link would delete "inside" from
    // the folder that has to survive.
    fs::create_directory_symlink(root / "kept-folder", root / "tree" / "link-inside");

    for (const char* name : {"file-link", "folder-link", "tree", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_text(remove_path_if_present(root / name)), "");
        // symlink_status asks about the link itself. Plain exists follows links and would call a
        // dangling one absent although it still stands there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / name)));
    }
    EXPECT_EQ(files::read_file(root / "target"), "kept");
    EXPECT_EQ(files::read_file(root / "kept-folder" / "inside"), "kept");
}

TEST(UpdateLockTest, OneHolderAtATimeAndTheNextAfterItCloses) {
    const qm::testing::TempFolder temp;
    const fs::path folder = real(temp) / "update";
    auto first = take_update_lock(folder);
    ASSERT_TRUE(first) << first.error().full_text();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(folder / kLockFileName));

    // Conflicts even within one process, because flock belongs to the open file and each call
    // opens the lock file anew.
    const auto second = take_update_lock(folder);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text, kUpdateInProgress);
    // No cause marks the ordinary conflict; any other flock error would have the same text with a
    // cause attached.
    EXPECT_EQ(second.error().cause, nullptr);
    // With a limit of 0 the elapsed time has already reached it after the first try, so this
    // returns without sleeping.
    const auto retried = acquire_lock_with_retry(folder, LockRetry{std::chrono::milliseconds(0)});
    ASSERT_FALSE(retried);
    EXPECT_EQ(retried.error().full_text(), kUpdateInProgress);

    // Closes the descriptor while the object lives on, which is enough to let the next holder in.
    first->close();
    auto after = acquire_lock_with_retry(folder);
    ASSERT_TRUE(after) << after.error().full_text();
    EXPECT_TRUE(after->held());
    // The lock file stays for the next holder.
    after->close();
    EXPECT_TRUE(fs::exists(folder / kLockFileName));
}

TEST(UpdateLockTest, RefusesAFolderThatIsALinkOrNotCanonicalOrHasNoParent) {
    const qm::testing::TempFolder temp;
    const fs::path root = real(temp);
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", root / "linked");
    fs::create_directories(root / "sub" / "update");
    fs::create_directories(root / "sub" / "x");
    put(root / "plain-file", "");
    struct Case {
        fs::path folder;
        std::string error;
    };
    // The link and the plain file fail the S_ISDIR test, and the two detours are real folders that
    // differ from their canonical form. Without a parent mkdir itself fails, so that case carries
    // the system's text.
    const std::vector<Case> cases{
        {root / "linked", std::string(kInvalidFolder)},
        {root / "sub" / "." / "update", std::string(kInvalidFolder)},
        {root / "sub" / "x" / ".." / "update", std::string(kInvalidFolder)},
        {root / "plain-file", std::string(kInvalidFolder)},
        {root / "no-parent" / "update", std::error_code(ENOENT, std::system_category()).message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const auto lock = take_update_lock(c.folder);
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error().full_text(), c.error);
    }
    // A refused link must leave no trace in its target, which shows the refusal comes before the
    // lock file is created.
    EXPECT_FALSE(fs::exists(root / "elsewhere" / kLockFileName));
}

TEST(Handoff, HoldsOnlyADecimalProcessId) {
    const qm::testing::TempFolder temp;
    const fs::path folder = real(temp);
    // An absent file is a success holding no id, unlike the refused contents below, which are
    // failures.
    const auto none = read_handoff(folder);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
    struct Case {
        std::string_view content;
        std::optional<std::uint32_t> id;  // none: refused
    };
    // 4294967295 is the largest 32-bit value and the next number is refused instead of wrapping to
    // 0. Zero counts as an id, while a trailing newline, as a shell's echo would leave, does not
    // pass.
    const std::vector<Case> cases{
        {"123", 123},      {"+123", 123},  {"0", 0},          {"4294967295", 4294967295u}, {"123\n", {}},
        {" 123", {}},      {"", {}},       {"+", {}},         {"-", {}},                   {"-1", {}},
        {"4294967296", {}}, {"12a", {}},   {"++1", {}},       {"0x10", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content));
        put(folder / kHandoffName, c.content);
        const auto read = read_handoff(folder);
        if (c.id) {
            ASSERT_TRUE(read) << read.error().full_text();
            EXPECT_EQ(*read, c.id);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().full_text(), kInvalidHandoff);
        }
    }
}

TEST(CleanUpdateFolder, RemovesTheUpdatesFilesAndKeepsEverythingElse) {
    const qm::testing::TempFolder temp;
    const fs::path folder = real(temp);
    const std::string digits(64, 'a');
    // 16 + 48 = 64 characters, all upper-case hex digits, so the name is as valid as the
    // lower-case one.
    const std::string upper = "0123456789ABCDEF" + std::string(48, 'F');
    fs::create_directories(folder / kStageName / "inner");
    put(folder / kStageName / "quillmoor", "x");
    const std::vector<std::string> removed{digits + ".zip", digits + ".part", upper + ".zip", "ready-42"};
    // Near misses for the download pattern: one digit short, the right length with a "g", a wrong
    // or second extension, no extension, or a leading dot. "ready-43" belongs to another helper
    // than the 42 passed below.
    const std::vector<std::string> kept{std::string(63, 'a') + ".zip",
                                        std::string(63, 'a') + "g.zip",
                                        digits + ".tmp",
                                        digits + ".zip.tmp",
                                        digits,
                                        "." + digits,
                                        ".zip",
                                        "ready-43",
                                        std::string(kRejectedName),
                                        std::string(kLockFileName),
                                        "notes.txt"};
    for (const std::string& name : removed) put(folder / name, "");
    for (const std::string& name : kept) put(folder / name, "");
    // The clean-up needs this file to exist but does not read it; the id comes from the argument.
    put(folder / kHandoffName, "42");

    EXPECT_EQ(error_text(clean_update_folder(folder, 42)), "");
    EXPECT_FALSE(fs::exists(folder / kStageName));
    EXPECT_FALSE(fs::exists(folder / kHandoffName));
    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;

    // Without "handoff" the clean-up still clears the rest, then fails.
    put(folder / (digits + ".zip"), "");
    // The stage and "ready-42" went in the first run and their absence counts as success, so
    // ENOENT can come only from the last step, "handoff".
    EXPECT_EQ(error_text(clean_update_folder(folder, 42)), std::error_code(ENOENT, std::system_category()).message());
    EXPECT_FALSE(fs::exists(folder / (digits + ".zip")));
}

TEST(RejectedMarker, IsWrittenCompactlyWithTheInstalledPathEscaped) {
    const qm::testing::TempFolder temp;
    const fs::path folder = real(temp);
    // An older marker with another path and release, to show that writing replaces it whole and
    // does not add to it.
    put(folder / kRejectedName, "[\"/old\",5]");
    const fs::path installed = "/opt/games/a\"b\\c/quillmoor";
    EXPECT_EQ(error_text(write_rejected_marker(folder, installed)), "");
    // The quote and the backslash in the path each gain a backslash in JSON. The 6 is
    // release::kNumber, so this expectation and the one below change with the release.
    EXPECT_EQ(files::read_file(folder / kRejectedName), "[\"/opt/games/a\\\"b\\\\c/quillmoor\",6]");
    // The temporary file named after this process must be gone once it has become the marker.
    EXPECT_FALSE(fs::exists(folder / ("rejected-" + std::to_string(::getpid()))));
    const auto parsed = parse_rejected_marker(*files::read_file(folder / kRejectedName));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->path, installed.native());
    EXPECT_EQ(parsed->release, 6u);

    // A path that is no UTF-8 cannot be written, and the older marker stays.
    EXPECT_NE(error_text(write_rejected_marker(folder, "/opt/\xff/quillmoor")), "");
    // The refused path is caught while the text is built, before any write, so the marker from the
    // first half is still readable.
    EXPECT_EQ(parse_rejected_marker(*files::read_file(folder / kRejectedName))->path, installed.native());
}

TEST(RejectedMarker, ParsesOnlyAPathAndAReleaseNumber) {
    struct Case {
        std::string_view text;
        bool parses;
    };
    // The accepted texts cover white space around every token and the largest 32-bit release. The
    // refused ones include swapped elements, a missing or third element, 4294967296 as one past
    // the range, a negative and a fractional number, and text after the closing bracket.
    const std::vector<Case> cases{
        {"[\"/a\",6]", true},
        {" \n[ \"/a\" ,\t6 ]\r\n", true},
        {"[\"/a\",4294967295]", true},
        {"", false},
        {"6", false},
        {"{\"path\":\"/a\"}", false},
        {"[6,\"/a\"]", false},
        {"[\"/a\"]", false},
        {"[\"/a\",6,7]", false},
        {"[\"/a\",4294967296]", false},
        {"[\"/a\",-1]", false},
        {"[\"/a\",6.0]", false},
        {"[\"/a\",\"6\"]", false},
        {"[\"/a\",6] x", false},
        {"[\"/a\",6]]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const auto parsed = parse_rejected_marker(c.text);
        EXPECT_EQ(parsed.has_value(), c.parses);
        // The value exists only after a successful parse; reading it for a refused text would be
        // undefined.
        if (parsed) {
            EXPECT_EQ(parsed->path, "/a");
        }
    }
}

TEST(RejectedMarker, ClearingRemovesOnlyAMarkerForThisInstallation) {
    const qm::testing::TempFolder temp;
    const fs::path folder = real(temp);
    // No marker at all counts as cleared.
    EXPECT_EQ(error_text(clear_rejected_marker(folder, "/opt/quillmoor")), "");
    struct Case {
        std::string_view marker;
        bool removed;
    };
    // Release 2 is removed just like 6, since the path alone decides. The fourth text names this
    // installation but lacks its closing bracket, so it does not parse and stays.
    const std::vector<Case> cases{
        {"[\"/opt/quillmoor\",6]", true},
        {"[\"/opt/quillmoor\",2]", true},
        {"[\"/opt/other/quillmoor\",6]", false},
        {"[\"/opt/quillmoor\"", false},
        {"not json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.marker));
        put(folder / kRejectedName, c.marker);
        // Leaving a marker in place is a success too, so the file's presence below is what tells
        // the cases apart.
        EXPECT_EQ(error_text(clear_rejected_marker(folder, "/opt/quillmoor")), "");
        EXPECT_EQ(fs::exists(folder / kRejectedName), !c.removed);
    }
}

}  // namespace
}  // namespace qm::update
