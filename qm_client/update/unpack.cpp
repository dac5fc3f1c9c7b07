/*
 * Unpacks a release archive holding exactly a game executable and its signature into a new private
 * stage folder, and checks the result. unpack_release vets the stage path, creates the folder and
 * removes it again if unpack_into fails. Inside, both entries are examined and paired by name
 * before anything is written; they are then copied out with a strict size limit. The link, program
 * and release checks run last, on the files on disk, and the staged game's path is returned only
 * when they pass.
 */
#include "qm_client/update/unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qm::update {

namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
    // The archive is only read, so it is discarded rather than closed with zip_close, which is the
    // call that writes changes back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryReader = std::unique_ptr<zip_file_t, EntryCloser>;

Failure archive_failure(zip_error_t* error) { return Failure::of(zip_error_strerror(error)); }

Failure archive_failure(zip_t* archive) { return archive_failure(zip_get_error(archive)); }

Failure archive_failure(zip_file_t* file) { return archive_failure(zip_file_get_error(file)); }

struct Entry {
    zip_uint64_t index = 0;
    std::string name;
    zip_uint64_t size = 0;
};

// One entry as the stage takes it: a plain file by its name, its mode bits and its encryption.
Outcome<Entry> plain_entry(zip_t* archive, zip_uint64_t index) {
    const auto refused = [] { return std::unexpected(Failure::of(kOnlyRegularExecutable)); };
    zip_stat_t st;
    zip_stat_init(&st);
    // ZIP_FL_ENC_RAW returns the name as stored, without converting its encoding, so later
    // comparisons see the archive's own bytes.
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0) return std::unexpected(archive_failure(archive));
    // libzip marks which fields it filled in. A name or size that is not marked must not be used.
    if ((st.valid & ZIP_STAT_NAME) == 0 || (st.valid & ZIP_STAT_SIZE) == 0) return refused();
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) return refused();
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return std::unexpected(archive_failure(archive));
    }
    // Unix mode bits, when the archive carries them, must say a regular file (or nothing).
    const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
    // The mode sits in the upper 16 bits of the attributes. A symlink stored as 0120777 gives type
    // S_IFLNK and is refused, while 0100755 gives S_IFREG and passes.
    if (system == ZIP_OPSYS_UNIX && type != 0 && type != S_IFREG) return refused();
    return Entry{index, st.name, st.size};
}

// The game and its signature, in that order, when the names pair up exactly.
std::optional<std::array<Entry, 2>> game_and_signature(const Entry& a, const Entry& b) {
    // The archive may list the two entries in either order, so each is tried as the game with the
    // other as its signature.
    for (const auto& [game, signature] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        for (const std::string_view name : kGameExecutableNames) {
            if (game->name == name && signature->name == std::string(name) + std::string(kSignatureSuffix)) {
                return std::array<Entry, 2>{*game, *signature};
            }
        }
    }
    return std::nullopt;
}

Outcome<void> copy_entry(zip_t* archive, const Entry& entry, const fs::path& target, mode_t mode) {
    // Opened before the target is created, so an entry that cannot be read leaves no empty file.
    // The reader depends on the archive and is closed when this function returns.
    EntryReader reader(zip_fopen_index(archive, entry.index, 0));
    if (!reader) return std::unexpected(archive_failure(archive));
    QM_TRY_BIND(const std::string native, system_path(target));
    // O_EXCL refuses a name that already exists, including a symlink, so nothing is overwritten or
    // written through a link.
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(system_failure(errno));
    const auto close_with = [fd](Failure failure) {
        ::close(fd);
        return std::unexpected(std::move(failure));
    };
    std::array<char, kUnpackBufferBytes> buffer{};
    // Stays at or below entry.size, so the subtraction in the limit check cannot wrap. With a size
    // of 10 and 8 written, a read of 3 is refused before it reaches the disk.
    zip_uint64_t written = 0;
    while (true) {
        const zip_int64_t got = zip_fread(reader.get(), buffer.data(), buffer.size());
        if (got < 0) return close_with(archive_failure(reader.get()));
        if (got == 0) break;
        // Never more than the entry claims, however far its data inflates.
        if (static_cast<zip_uint64_t>(got) > entry.size - written) return close_with(Failure::of(kUnpackedSizeDiffers));
        // write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped.
        for (zip_int64_t done = 0; done < got;) {
            const ssize_t put = ::write(fd, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return close_with(system_failure(errno));
            done += put;
        }
        written += static_cast<zip_uint64_t>(got);
    }
    // The check in the loop catches too much data; this one catches an entry that ends early.
    if (written != entry.size) return close_with(Failure::of(kUnpackedSizeDiffers));
    if (::fsync(fd) != 0) return close_with(system_failure(errno));
    // close can still report a write error. It is called directly, because close_with would close
    // the descriptor a second time.
    if (::close(fd) != 0) return std::unexpected(system_failure(errno));
    return {};
}

Outcome<fs::path> unpack_into(const fs::path& zip, const fs::path& stage, const fs::path& installed,
                              std::uint32_t number, std::span<const PublisherKey> pinned) {
    QM_TRY_BIND(const std::string zip_native, system_path(zip));
    int code = 0;
    Archive archive(zip_open(zip_native.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The message text belongs to the error object, so the failure is built before
        // zip_error_fini releases it.
        Failure failure = archive_failure(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(failure));
    }
    // Folder entries count too, so an archive that wraps the two files in a folder entry is
    // refused.
    if (zip_get_num_entries(archive.get(), 0) != 2) return std::unexpected(Failure::of(kOnlyTheGame));
    QM_TRY_BIND(const Entry first, plain_entry(archive.get(), 0));
    QM_TRY_BIND(const Entry second, plain_entry(archive.get(), 1));
    const auto pair = game_and_signature(first, second);
    if (!pair) return std::unexpected(Failure::of(kOnlyRegularExecutable));
    // The pairing has shown this name to be one of kGameExecutableNames, so the archive cannot
    // steer the path elsewhere.
    const fs::path staged = stage / (*pair)[0].name;
    QM_TRY_VOID(copy_entry(archive.get(), (*pair)[0], staged, 0755));
    QM_TRY_VOID(copy_entry(archive.get(), (*pair)[1], stage / (*pair)[1].name, 0644));
    // Both copies are finished and their readers closed, so the archive can go before the checks
    // on disk begin.
    archive.reset();
    QM_TRY_VOID(check_unpacked_links(stage, stage));
    // Before anything may be installed: a program this machine cannot run is refused.
    QM_TRY_VOID(check_program_kind(staged));
    QM_TRY_VOID(check_release_file(staged, installed, number, pinned));
    return staged;
}

}  // namespace

Outcome<fs::path> unpack_release(const fs::path& zip, const fs::path& stage, const fs::path& installed,
                                 std::uint32_t number, std::span<const PublisherKey> pinned) {
    const fs::path parent = stage.parent_path();
    // A bare name has no parent and "/" is its own parent. A relative path such as "a/b" passes
    // here and is refused by the next check.
    if (parent.empty() || parent == stage) return std::unexpected(Failure::of(kStagingParent));
    if (!stage.is_absolute()) return std::unexpected(Failure::of(kAbsoluteStageRequired));
    QM_TRY_VOID(check_update_path(parent));
    // Fails if the stage already exists, and returns before the clean-up below, so a folder that
    // was there earlier is never deleted.
    QM_TRY_VOID(create_private_dir(stage));
    auto staged = unpack_into(zip, stage, installed, number, pinned);
    // A failed unpacking leaves no stage behind.
    if (!staged) (void)remove_path_if_present(stage);
    return staged;
}

Outcome<void> create_private_dir(const fs::path& path) {
    QM_TRY_BIND(const std::string native, system_path(path));
    if (::mkdir(native.c_str(), 0700) != 0) {
        return std::unexpected(Failure::with_cause(kCreatePrivateDirectory, system_failure(errno)));
    }
    // The umask can only take bits away; the owner keeps all three.
    if (::chmod(native.c_str(), 0700) != 0) {
        return std::unexpected(Failure::with_cause(kCreatePrivateDirectory, system_failure(errno)));
    }
    return {};
}

Outcome<void> check_unpacked_links(const fs::path& root, const fs::path& path) {
    QM_TRY_BIND(const std::string native, system_path(path));
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and the link case would never be seen.
    if (::lstat(native.c_str(), &st) != 0) return std::unexpected(system_failure(errno));
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        // Resolves the whole chain of links. A link whose target does not exist fails here with an
        // error.
        const fs::path target = fs::canonical(path, ec);
        if (ec) return std::unexpected(Failure::from_error(ec));
        // The root is resolved too, since a symlink in its own path would make the two paths
        // differ from the start.
        const fs::path inside = fs::canonical(root, ec);
        if (ec) return std::unexpected(Failure::from_error(ec));
        auto t = target.begin();
        // Compares whole components, so a target in "/x/stage-2" does not count as inside
        // "/x/stage", although the text begins the same. A link to the root itself is accepted.
        for (auto r = inside.begin(); r != inside.end(); ++r, ++t) {
            if (t == target.end() || *t != *r) return std::unexpected(Failure::of(kSymlinkLeavesStaging));
        }
        // An accepted link is not descended into, so links that point back up the tree cannot
        // cause endless recursion.
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        QM_TRY_VOID(check_update_path(path));
        std::error_code ec;
        fs::directory_iterator entries(path, ec);
        if (ec) return std::unexpected(Failure::from_error(ec));
        // The root stays the same at every depth, so a link deep in the tree may point anywhere
        // within the stage, not just within its own folder.
        for (const fs::directory_entry& entry : entries) QM_TRY_VOID(check_unpacked_links(root, entry.path()));
    }
    return {};
}

}  // namespace qm::update
