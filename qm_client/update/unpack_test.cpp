// test-labels: update
#include <elf.h>
#include "qm_client/update/unpack.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <cstring>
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

// By default an entry is a plain, unencrypted file, so {"quillmoor", game} is enough for one. With
// symlink set, the bytes are the link's target.
struct ZipEntry {
    std::string name;
    std::string bytes;
    bool symlink = false;
    bool encrypted = false;
};

// A deflated archive of the entries, in order.
void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const ZipEntry& e : entries) {
        // The final 0 leaves the bytes with the caller. libzip reads them only when the archive is
        // closed, so the entries must live until then.
        zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        const auto at = static_cast<zip_uint64_t>(index);
        ASSERT_EQ(zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 0), 0);
        // Zip keeps the Unix mode in the upper 16 bits of the external attributes: a regular
        // file's 0100755 is stored as 0x81ED0000. The file type in those bits is what makes an
        // entry a link.
        const zip_uint32_t mode = e.symlink ? (S_IFLNK | 0777) : (S_IFREG | 0755);
        ASSERT_EQ(zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, mode << 16), 0);
        if (e.encrypted) {
            ASSERT_EQ(zip_file_set_encryption(archive, at, ZIP_EM_AES_256, "secret"), 0) << zip_strerror(archive);
        }
    }
    // Compression and writing happen here, so a failure to encode an entry shows up only now.
    ASSERT_EQ(zip_close(archive), 0);
}

// Overwrites four bytes in place, so the other offsets in the archive still hold. The copy is in
// host order, which matches zip on a little-endian machine.
void put_le32(std::string& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Rewrites the first entry's uncompressed size or CRC-32 in both of its headers.
void patch_first_entry(const fs::path& path, std::optional<std::uint32_t> size, std::optional<std::uint32_t> crc) {
    std::string bytes = *files::read_file(path);
    // The first central directory header describes the first entry, whose local header opens the
    // file.
    const std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_EQ(bytes.rfind("PK\x03\x04", 0), 0u);
    ASSERT_NE(central, std::string::npos);
    // The uncompressed size is at offset 22 of the local header and 24 of the central one; the
    // CRC-32 is at 14 and 16. Changing both copies keeps the headers in agreement with each other,
    // so that only the data contradicts them.
    if (size) put_le32(bytes, 22, *size), put_le32(bytes, central + 24, *size);
    if (crc) put_le32(bytes, 14, *crc), put_le32(bytes, central + 16, *crc);
    ASSERT_TRUE(files::write_file(path, bytes));
}

// The start of a 64-bit little-endian ELF program for `machine`, padded to its header's size.
std::string elf_program(std::uint16_t machine, unsigned char elf_class = ELFCLASS64) {
    std::string bytes(64, '\0');
    bytes.replace(0, 4, ELFMAG);
    bytes[EI_CLASS] = static_cast<char>(elf_class);
    bytes[EI_DATA] = ELFDATA2LSB;
    bytes[EI_VERSION] = EV_CURRENT;
    // This is the low byte of e_type; the high byte stays zero.
    bytes[16] = ET_DYN;
    // e_machine is two bytes, low byte first: EM_AARCH64, 183, becomes b7 00.
    bytes[18] = static_cast<char>(machine & 0xff);
    bytes[19] = static_cast<char>(machine >> 8);
    return bytes;
}

#if defined(__x86_64__)
// Must follow the same architecture choice as check_program_kind, or the tests' own game would be
// refused.
constexpr std::uint16_t kThisMachine = EM_X86_64;
constexpr std::uint16_t kOtherMachine = EM_AARCH64;
#else
constexpr std::uint16_t kThisMachine = EM_AARCH64;
constexpr std::uint16_t kOtherMachine = EM_X86_64;
#endif

// The members initialise one another in order: root needs temp, pinned needs publisher, and
// signature needs both publisher and game. Reordering them would read members not yet built.
struct Unpacking : ::testing::Test {
    qm::testing::TempFolder temp;
    // Resolved first, so a temporary folder reached through a link puts no link into the paths
    // built from it.
    fs::path root = fs::canonical(temp.path());
    fs::path update = root / "update";
    fs::path stage = update / "stage";
    fs::path zip = update / (std::string(64, 'a') + ".zip");
    fs::path installed = root / "game" / "quillmoor";
    ReleaseSigner publisher;
    std::array<PublisherKey, 1> pinned{publisher.key()};
    // 64 + 20000 + 8 = 20072 bytes, more than two fills of the 8192-byte unpack buffer, so
    // unpacking has to carry on across buffers.
    std::string game = elf_program(kThisMachine) + std::string(20000, 'g') + "new game";
    std::string signature = publisher.signature_for(game, {0, 0, 0, 6});

    void SetUp() override {
        fs::create_directories(update);
        fs::create_directories(installed.parent_path());
        // Release 5 is below the offered 6, as check_release_file demands. The installed file
        // needs a valid signature too, since its number is read from there.
        publisher.write_release(installed, "old game", 5);
    }
    // Success gives an empty text, so a test can compare a single string whether it expects
    // success or a certain failure.
    std::string unpack_error() {
        const auto staged = unpack_release(zip, stage, installed, 6, pinned);
        return staged ? std::string() : staged.error().full_text();
    }
};

TEST_F(Unpacking, StagesTheSignedGameInAnOwnerOnlyFolder) {
    // The signature comes first here and second in the later archive, so both orders are covered.
    write_zip(zip, {{"quillmoor.sig", signature}, {"quillmoor", game}});
    const auto staged = unpack_release(zip, stage, installed, 6, pinned);
    ASSERT_TRUE(staged) << staged.error().full_text();
    EXPECT_EQ(*staged, stage / "quillmoor");
    EXPECT_EQ(files::read_file(*staged), game);
    EXPECT_EQ(files::read_file(signature_path(*staged)), signature);
    struct stat st {};
    ASSERT_EQ(::stat(stage.c_str(), &st), 0);
    // The mask takes in the set-id and sticky bits, so these must be clear as well.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(staged->c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    EXPECT_TRUE(fs::exists(zip));

    // "calunde" is the game's other name.
    fs::remove_all(stage);
    // The signature covers the version and the digest but not the name, so the same one serves
    // under either name.
    write_zip(zip, {{"calunde", game}, {"calunde.sig", signature}});
    EXPECT_EQ(unpack_error(), "");
    EXPECT_TRUE(fs::exists(stage / "calunde"));
}

// An entry count other than two gives kOnlyTheGame, and two entries of the wrong name or type give
// kOnlyRegularExecutable. The last two cases are well-formed archives that fail the release check
// instead: one is signed as 7 when 6 was offered, the other has one byte more than was signed.
TEST_F(Unpacking, RefusesAnyOtherArchiveAndLeavesNoStage) {
    struct Case {
        std::string name;
        std::vector<ZipEntry> entries;
        std::string error;
    };
    const std::vector<Case> cases{
        {"the game alone", {{"quillmoor", game}}, std::string(kOnlyTheGame)},
        {"a readme besides", {{"quillmoor", game}, {"quillmoor.sig", signature}, {"README", "hi"}}, std::string(kOnlyTheGame)},
        {"a capital letter", {{"Quillmoor", game}, {"Quillmoor.sig", signature}}, std::string(kOnlyRegularExecutable)},
        {"inside a folder", {{"bin/quillmoor", game}, {"bin/quillmoor.sig", signature}}, std::string(kOnlyRegularExecutable)},
        {"a trailing slash", {{"quillmoor/", game}, {"quillmoor.sig", signature}}, std::string(kOnlyRegularExecutable)},
        {"a Windows name", {{"quillmoor.exe", game}, {"quillmoor.exe.sig", signature}}, std::string(kOnlyRegularExecutable)},
        {"mismatched names", {{"quillmoor", game}, {"calunde.sig", signature}}, std::string(kOnlyRegularExecutable)},
        {"the game twice", {{"quillmoor", game}, {"calunde", game}}, std::string(kOnlyRegularExecutable)},
        {"a link", {{"quillmoor", "/bin/sh", true}, {"quillmoor.sig", signature}}, std::string(kOnlyRegularExecutable)},
        {"another release", {{"quillmoor", game}, {"quillmoor.sig", publisher.signature_for(game, {0, 0, 0, 7})}},
         std::string(kReleaseDiffersFromOffer)},
        {"other bytes", {{"quillmoor", game + "!"}, {"quillmoor.sig", signature}},
         std::string(kSignatureRefused) + ": " + std::string(kExecutableDiffers)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_zip(zip, c.entries);
        EXPECT_EQ(unpack_error(), c.error);
        // A stage left behind would also make the next case fail, because the stage must not exist
        // beforehand.
        EXPECT_FALSE(fs::exists(stage));
    }
}

TEST_F(Unpacking, RefusesAProgramThisMachineCannotRunEvenWhenSigned) {
    struct Case {
        std::string name;
        std::string program;
        std::string_view error;
    };
    const std::string padding(20000, 'p');
    const std::vector<Case> cases{
        {"a Windows executable", "MZ\x90\0" + padding, kNotElfExecutable},
        {"a shell script", "#!/bin/sh\necho new game\n", kNotElfExecutable},
        {"an ELF for another architecture", elf_program(kOtherMachine) + padding, kOtherArchitecture},
        {"a 32-bit ELF", elf_program(kThisMachine, ELFCLASS32) + padding, kOtherArchitecture},
        {"an ELF object file", [&] {
             std::string object = elf_program(kThisMachine) + padding;
             // Only the low byte of e_type changes, from ET_DYN to ET_REL; class and machine still
             // fit this computer.
             object[16] = ET_REL;
             return object;
         }(), kNotElfExecutable},
        {"shorter than a header", std::string(ELFMAG) + "x", kNotElfExecutable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signed by the pinned publisher as the offered release: only its kind is wrong.
        write_zip(zip, {{"quillmoor", c.program}, {"quillmoor.sig", publisher.signature_for(c.program, {0, 0, 0, 6})}});
        EXPECT_EQ(unpack_error(), c.error);
        EXPECT_FALSE(fs::exists(stage));
    }
}

TEST_F(Unpacking, AnEmptyOrEncryptedArchiveIsRefused) {
    // The end-of-central-directory record alone.
    ASSERT_TRUE(files::write_file(zip, std::string("PK\x05\x06", 4) + std::string(18, '\0')));
    // The record is 22 bytes with all its counts zero: a readable archive with no entries, refused
    // for its contents.
    EXPECT_EQ(unpack_error(), kOnlyTheGame);
    EXPECT_FALSE(fs::exists(stage));

    write_zip(zip, {{"quillmoor", game, false, true}, {"quillmoor.sig", signature}});
    // Names and modes are right here, so the encryption alone causes the refusal.
    EXPECT_EQ(unpack_error(), kOnlyRegularExecutable);
    EXPECT_FALSE(fs::exists(stage));
}

TEST_F(Unpacking, DataThatDisagreesWithItsHeadersIsRefused) {
    struct Case {
        std::string name;
        std::optional<std::uint32_t> size;
        std::optional<std::uint32_t> crc;
        std::optional<std::string_view> error;  // none: the archive reader's own
    };
    const std::vector<Case> cases{
        {"a declared size past the data", static_cast<std::uint32_t>(game.size() + 100), {}, kUnpackedSizeDiffers},
        {"a declared size short of the data", 100, {}, kUnpackedSizeDiffers},
        {"a wrong CRC-32", {}, 0x12345678u, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_zip(zip, {{"quillmoor", game}, {"quillmoor.sig", signature}});
        // The game is the first entry, so it is the one patched. Its true size is 20072; the cases
        // declare 20172 and 100.
        patch_first_entry(zip, c.size, c.crc);
        const std::string error = unpack_error();
        if (c.error) {
            EXPECT_EQ(error, *c.error);
        } else {
            EXPECT_NE(error, "");
            // The text of a CRC failure belongs to the archive library, so the test asks only that
            // there is one and that it is not the size check's.
            EXPECT_NE(error, kUnpackedSizeDiffers);
        }
        EXPECT_FALSE(fs::exists(stage));
    }
}

TEST_F(Unpacking, TheStageMustBeANewAbsoluteFolder) {
    write_zip(zip, {{"quillmoor", game}, {"quillmoor.sig", signature}});
    // "stage" has no parent folder at all, while "update/stage" has one but is relative, hence the
    // two different errors.
    EXPECT_EQ(std::string(unpack_release(zip, "stage", installed, 6, pinned).error().full_text()), kStagingParent);
    EXPECT_EQ(std::string(unpack_release(zip, "update/stage", installed, 6, pinned).error().full_text()),
              kAbsoluteStageRequired);
    // Relative to the working directory: the refusal must come before any folder is made.
    EXPECT_FALSE(fs::exists("update"));

    fs::create_directories(stage);
    EXPECT_EQ(unpack_error(), std::string(kCreatePrivateDirectory) + ": " +
                                  std::error_code(EEXIST, std::system_category()).message());
    // An existing stage is not the unpacking's to remove.
    EXPECT_TRUE(fs::is_directory(stage));
}

TEST(UnpackedLinks, MayPointOnlyInsideTheStage) {
    const qm::testing::TempFolder temp;
    const fs::path root = fs::canonical(temp.path());
    const fs::path stage = root / "stage";
    fs::create_directories(stage / "inner");
    ASSERT_TRUE(files::write_file(stage / "inner" / "file", "x"));
    ASSERT_TRUE(files::write_file(root / "outside", "x"));
    // A link to the stage itself counts as inside.
    fs::create_directory_symlink(stage, stage / "to-stage");
    fs::create_symlink(stage / "inner" / "file", stage / "inner" / "to-file");
    EXPECT_TRUE(check_unpacked_links(stage, stage));

    struct Case {
        fs::path target;
        std::string name;
    };
    // "stage-other" begins with the same letters as "stage", so comparing paths as plain text
    // instead of by component would wrongly let it pass.
    for (const Case& c : {Case{root, "to-parent"}, Case{root / "outside", "to-outside"},
                          Case{root / "stage-other", "to-a-longer-name"}}) {
        SCOPED_TRACE(c.name);
        fs::create_directories(root / "stage-other");
        fs::create_symlink(c.target, stage / "inner" / c.name);
        const auto checked = check_unpacked_links(stage, stage);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().full_text(), kSymlinkLeavesStaging);
        // Removed so that the next case fails through its own link and not this one.
        fs::remove(stage / "inner" / c.name);
    }
}

}  // namespace
}  // namespace qm::update
