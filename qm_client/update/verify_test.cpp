// test-labels: update
#include "qm_client/update/verify.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/update/testing/release_signer.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"

namespace qm::update {
namespace {

namespace fs = std::filesystem;
using testing::ReleaseSigner;

// Success becomes an empty string, so one comparison covers passing and failing rows: a table
// marks a pass with an empty error column.
std::string check_error(const Outcome<void>& outcome) { return outcome ? std::string() : outcome.error().full_text(); }

// Failures of the signature file or of the signed bytes carry this prefix. The rules about
// releases and publishers, such as kReleaseNotNewer, are compared bare, so a test also shows which
// kind of check refused the file.
std::string refused(std::string_view why) { return std::string(kSignatureRefused) + ": " + std::string(why); }

// Only the two folders exist at first; each test writes the files it needs. The members depend on
// their order: `root` reads `temp`, and both paths read `root`. The root is canonical, so a
// symbolic link in the system's temporary path cannot influence the path checks.
struct Installation {
    qm::testing::TempFolder temp;
    fs::path root = fs::canonical(temp.path());
    fs::path installed = root / "game" / "quillmoor";
    fs::path candidate = root / "stage" / "quillmoor";
    Installation() {
        fs::create_directories(installed.parent_path());
        fs::create_directories(candidate.parent_path());
    }
};

TEST(ReleaseCheck, TheCandidateNamesTheOfferAndTheInstalledGameAnOlderRelease) {
    const ReleaseSigner publisher;
    const std::array<PublisherKey, 1> pinned{publisher.key()};
    struct Case {
        std::array<std::uint16_t, 4> installed;
        std::array<std::uint16_t, 4> candidate;
        std::uint32_t number;
        std::string_view error;
    };
    // The installed release needs only to be older, not the one just before, so 1 -> 6 passes like
    // 5 -> 6. An installed release 0 is refused although 0 is below 6. A candidate 7 is newer than
    // 5 and still fails, because the offer said 6. A number other than 0 in the first three parts
    // is refused on either side.
    const std::vector<Case> cases{
        {{0, 0, 0, 5}, {0, 0, 0, 6}, 6, ""},
        {{0, 0, 0, 1}, {0, 0, 0, 6}, 6, ""},
        {{0, 0, 0, 6}, {0, 0, 0, 6}, 6, kReleaseNotNewer},
        {{0, 0, 0, 7}, {0, 0, 0, 6}, 6, kReleaseNotNewer},
        {{0, 0, 0, 0}, {0, 0, 0, 6}, 6, kReleaseNotNewer},
        {{0, 0, 0, 5}, {0, 0, 0, 7}, 6, kReleaseDiffersFromOffer},
        {{0, 0, 0, 5}, {0, 0, 1, 6}, 6, kVersionNot000N},
        {{0, 0, 0, 5}, {1, 0, 0, 6}, 6, kVersionNot000N},
        {{0, 1, 0, 5}, {0, 0, 0, 6}, 6, kVersionNot000N},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.installed[3] << " -> " << c.candidate[1] << "." << c.candidate[3]);
        // A new folder for each row, so that no file or signature of the row before can decide
        // this one.
        const Installation at;
        ASSERT_TRUE(files::write_file(at.installed, "old game"));
        ASSERT_TRUE(files::write_file(signature_path(at.installed), publisher.signature_for("old game", c.installed)));
        ASSERT_TRUE(files::write_file(at.candidate, "new game"));
        ASSERT_TRUE(files::write_file(signature_path(at.candidate), publisher.signature_for("new game", c.candidate)));
        EXPECT_EQ(check_error(check_release_file(at.candidate, at.installed, c.number, pinned)), c.error);
    }
}

TEST(ReleaseCheck, ASignatureCountsOnlyFromAPinnedKeyOverTheseBytes) {
    const ReleaseSigner publisher, stranger;
    const std::array<PublisherKey, 1> pinned{publisher.key()};
    const Installation at;
    // The installed game is properly signed throughout, so each refusal below comes from the
    // candidate.
    publisher.write_release(at.installed, "old game", 5);

    // No signature file: its version is never read.
    ASSERT_TRUE(files::write_file(at.candidate, "new game"));
    const auto unsigned_file = file_version_number(at.candidate, pinned);
    ASSERT_FALSE(unsigned_file);
    // Only the start is compared, since more text follows the reason when the signature file is
    // missing.
    EXPECT_TRUE(unsigned_file.error().full_text().starts_with(refused(kSignatureMissing) + ": "))
        << unsigned_file.error().full_text();

    // The stranger's file is well formed and matches the bytes; the key alone is what refuses it.
    stranger.write_release(at.candidate, "new game", 6);
    EXPECT_EQ(check_error(check_release_file(at.candidate, at.installed, 6, pinned)), refused(kNoPinnedKeyVerifies));
    // No key pinned at all: nothing passes.
    EXPECT_EQ(check_error(check_release_file(at.candidate, at.installed, 6, {})), refused(kNoPinnedKeyVerifies));

    publisher.write_release(at.candidate, "new game", 6);
    // Overwrites the executable after signing, with one letter changed and the length kept. The
    // signature itself still verifies with the pinned key, so the error names the bytes and not
    // the key.
    ASSERT_TRUE(files::write_file(at.candidate, "new gamE"));
    EXPECT_EQ(check_error(check_release_file(at.candidate, at.installed, 6, pinned)), refused(kExecutableDiffers));

    // Both keys trusted, each file signed by another one.
    const std::array both{publisher.key(), stranger.key()};
    stranger.write_release(at.candidate, "new game", 6);
    // Each file passes on its own here; what fails is the comparison of the two signers.
    EXPECT_EQ(check_error(check_release_file(at.candidate, at.installed, 6, both)), kPublisherDiffers);
    publisher.write_release(at.candidate, "new game", 6);
    EXPECT_EQ(check_error(check_release_file(at.candidate, at.installed, 6, both)), "");
    // With two pinned keys the result tells which of them signed, not merely that one did.
    const auto subject = signer_subject(at.candidate, both);
    ASSERT_TRUE(subject);
    EXPECT_EQ(*subject, publisher.key());
}

TEST(ReleaseCheck, ASignatureFileInAnyButItsOneFormIsRefused) {
    const ReleaseSigner publisher;
    const std::array<PublisherKey, 1> pinned{publisher.key()};
    const Installation at;
    ASSERT_TRUE(files::write_file(at.candidate, "new game"));
    const std::string good = publisher.signature_for("new game", {0, 0, 0, 6});
    // Changes the first match in a copy of the good text without signing it again. `from` has to
    // occur in the text: `replace` throws when `find` returns npos. The edited rows are expected
    // to be malformed, not unverified, so the form is judged before the signature.
    const auto replaced = [&good](std::string_view from, std::string_view to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // "ed25519 " is eight characters long, so this is the index of the first signature digit.
    const std::size_t signature_at = good.find("ed25519 ") + 8;
    std::string flipped = good;
    // Puts another valid digit in place, so the form stays right and only the verification can
    // fail.
    flipped[signature_at] = flipped[signature_at] == '0' ? '1' : '0';
    std::string upper = good;
    // Digits 0 to 9 and the final line end are unchanged by `toupper`; only the letters a to f
    // become a form that the file may not have.
    for (std::size_t i = signature_at; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
    struct Case {
        std::string name;
        std::string text;
        std::string_view why;
    };
    // Each row but the first breaks one rule. 65536 is one more than the 16 bits of a version part
    // can hold, and "06" or "+6" would give the number 6 in a lenient parser, so a version has
    // just one spelling.
    const std::vector<Case> cases{
        {"as signed", good, ""},
        {"a flipped signature digit", flipped, kNoPinnedKeyVerifies},
        {"upper-case digits", upper, kSignatureMalformed},
        {"a leading zero", replaced("0.0.0.6", "0.0.0.06"), kSignatureMalformed},
        {"a plus sign", replaced("0.0.0.6", "0.0.0.+6"), kSignatureMalformed},
        {"five parts", replaced("0.0.0.6", "0.0.0.0.6"), kSignatureMalformed},
        {"a part past 16 bits", replaced("0.0.0.6", "0.0.0.65536"), kSignatureMalformed},
        {"no line end", good.substr(0, good.size() - 1), kSignatureMalformed},
        {"bytes after it", good + "\n", kSignatureMalformed},
        {"another header", replaced("signature 1", "signature 2"), kSignatureMalformed},
        {"empty", "", kSignatureMalformed},
        {"too long", good + std::string(2000, ' '), kSignatureMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The executable stays the same for all rows; only its signature file is replaced.
        ASSERT_TRUE(files::write_file(signature_path(at.candidate), c.text));
        const auto version = file_version_number(at.candidate, pinned);
        // An empty reason marks the accepted row, which must also yield N of 0.0.0.6.
        if (c.why.empty()) {
            ASSERT_TRUE(version) << version.error().full_text();
            EXPECT_EQ(*version, 6u);
        } else {
            ASSERT_FALSE(version);
            EXPECT_EQ(version.error().full_text(), refused(c.why));
        }
    }
}

TEST(ReleaseCheck, TheRunningGameMustBeThisRelease) {
    const ReleaseSigner publisher;
    const std::array<PublisherKey, 1> pinned{publisher.key()};
    const Installation at;
    publisher.write_release(at.installed, "game", 6);
    // This passes only while the program's own release number is 6, and the next check fails for 5
    // because of the same number. Both values must follow that number when it changes.
    EXPECT_EQ(check_error(check_running_release(at.installed, pinned)), "");
    publisher.write_release(at.installed, "game", 5);
    EXPECT_EQ(check_error(check_running_release(at.installed, pinned)), kRunningReleaseDiffers);
}

TEST(PublisherKeys, AreCommaSeparatedHexKeys) {
    // The second key has upper-case digits, which are accepted here though a signature file
    // refuses them.
    const std::string a(64, 'a'), b = "0123456789ABCDEF" + std::string(48, '0');
    // Empty text is a valid list without keys, not a parse failure.
    EXPECT_EQ(parse_publisher_keys("")->size(), 0u);
    const auto two = parse_publisher_keys(a + "," + b);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    // Two digits make a byte in the order written: "01" is byte 0 and "EF", the eighth pair, is
    // byte 7.
    EXPECT_EQ((*two)[1][0], 0x01);
    EXPECT_EQ((*two)[1][7], 0xEF);
    // An empty entry at either end, a space, 63 digits, a second key of 62 digits and a letter
    // outside a to f. One bad key spoils the whole list, even after a good one.
    for (const std::string& bad : {a + ",", "," + a, a + " ", a.substr(1), a + "," + b.substr(2), std::string("z") + a.substr(1)}) {
        EXPECT_FALSE(parse_publisher_keys(bad)) << bad;
    }
}

TEST(Installation, IsWritableOnlyWhereAProbeCanBeMadeRenamedAndRemoved) {
    const Installation at;
    ASSERT_TRUE(files::write_file(at.installed, "game"));
    EXPECT_TRUE(installation_is_writable(at.installed));
    // The probe leaves nothing behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(at.installed.parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"quillmoor"});

    // A relative path is refused, as are a folder reached through a symbolic link, though it leads
    // to the writable folder above, and a folder that doesn't exist.
    EXPECT_FALSE(installation_is_writable("game/quillmoor"));
    fs::create_directory_symlink(at.installed.parent_path(), at.root / "linked");
    EXPECT_FALSE(installation_is_writable(at.root / "linked" / "quillmoor"));
    EXPECT_FALSE(installation_is_writable(at.root / "missing" / "quillmoor"));

    // Root may write whatever the mode bits say, so the check would prove nothing there.
    if (::geteuid() != 0) {
        // 0500 leaves reading and searching but no writing, so no probe can be created.
        ASSERT_EQ(::chmod(at.installed.parent_path().c_str(), 0500), 0);
        EXPECT_FALSE(installation_is_writable(at.installed));
        // Given back so that the temporary folder can be emptied afterwards.
        ASSERT_EQ(::chmod(at.installed.parent_path().c_str(), 0700), 0);
    }
}

TEST(GameExecutable, CarriesOneOfTheGamesNamesInAnyCase) {
    for (const char* name : {"quillmoor", "QUILLMOOR", "Calunde", "calunde"}) EXPECT_TRUE(is_game_executable_name(name)) << name;
    // The whole name has to match: a longer name, a shorter one, an extension and the signature
    // file's own name all fail.
    for (const char* name : {"quillmoor2", "quillmoor.exe", "calunde-test", "quillmoo", "", "quillmoor.sig"}) {
        EXPECT_FALSE(is_game_executable_name(name)) << name;
    }
    // This test's own program is none of them.
    const auto own = game_executable_path();
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().full_text(), kGameExecutableName);
}

}  // namespace
}  // namespace qm::update
