/*
 * Replaces files through locked temporary files, and reads whole files back. StreamedWrite::start
 * clears abandoned temporaries, then creates and locks a new one; append gathers bytes for it;
 * commit flushes, syncs and renames. The descriptor fd_ carries the state: it is -1 after a
 * commit, a failure or a move, and discard, append and commit test it before touching the file.
 * write_file runs the same three steps for bytes already in memory. The readers share nothing with
 * the writer and differ in what they accept and how they report failure.
 */
#include "qm_core/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace qm::files {

namespace {

std::string describe(std::string_view what, const std::filesystem::path& path, int error) {
    std::string text(what);
    text += ' ';
    text += path.string();
    text += ": ";
    text += std::strerror(error);
    return text;
}

// Distinct temporary names for the saves of one process, whatever their targets.
std::atomic<std::uint64_t> g_temporary_counter{0};

// The process id keeps processes apart and the counter keeps saves within one apart: stem "a.bin"
// in process 41 gives "a.bin.41.0.tmp" for the first save.
std::filesystem::path numbered_temporary(const std::filesystem::path& folder,
                                         const std::string& stem) {
    return folder / (stem + "." + std::to_string(::getpid()) + "." +
                     std::to_string(g_temporary_counter.fetch_add(1)) + ".tmp");
}

bool all_digits(std::string_view text) {
    // An empty text contains no non-digit either, so it has to be refused separately.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<stem>.<digits>.<digits>.tmp"
bool is_numbered_temporary(std::string_view name, std::string_view stem) {
    if (!name.starts_with(stem) || !name.ends_with(".tmp")) return false;
    name.remove_prefix(stem.size());
    name.remove_suffix(4);
    if (!name.starts_with('.')) return false;
    name.remove_prefix(1);
    const std::size_t dot = name.find('.');
    // For "a.bin.41.0.tmp" and stem "a.bin", "41.0" is left here and splits into "41" and "0". A
    // further dot, as in "41.0.1", fails the digit test.
    return dot != std::string_view::npos && all_digits(name.substr(0, dot)) &&
           all_digits(name.substr(dot + 1));
}

// Removes `path` when it is a regular file whose lock nobody holds: its writer died before
// the rename. The lock is taken on the file itself and the name checked to still be that
// file, so a live writer's file, or one renamed into place meanwhile, is never removed.
void remove_if_abandoned(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symbolic link at this name, and O_NONBLOCK keeps the open from waiting
    // on a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
        (void)::unlink(path.c_str());
    }
    ::close(fd);
}

void remove_abandoned(const std::filesystem::path& folder, std::string_view stem) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
    // Cleaning up is best effort: an error ends the scan without being reported, and the write
    // goes ahead.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (is_numbered_temporary(it->path().filename().native(), stem)) {
            remove_if_abandoned(it->path());
        }
    }
}

// A write may take fewer bytes than offered, so the rest is offered again until none is left. On
// false, errno is still that of the failed write, and callers put it in their message.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A folder sync makes the rename itself durable; a file system that cannot sync folders
// still has the new file in place, so that failure is not reported.
void sync_folder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

std::expected<void, std::string> create_folders(const std::filesystem::path& folder,
                                                bool private_folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return {};
    // Missing parents are made first: for "a/b/c" with only "a" present, "a/b" is made and then
    // "a/b/c". The comparison with the folder itself ends the recursion at the root, which is its
    // own parent.
    if (auto parent = folder.parent_path(); !parent.empty() && parent != folder) {
        if (auto made = create_folders(parent, private_folder); !made) return made;
    }
    const mode_t mode = private_folder ? 0700 : 0777;
    // EEXIST is tolerated because another process may have made the folder since the test above.
    // The check that follows still catches a plain file of that name.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        return std::unexpected(describe("could not create the folder", folder, errno));
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        return std::unexpected(describe("could not create the folder", folder, ENOTDIR));
    }
    return {};
}

std::expected<StreamedWrite, std::string> StreamedWrite::start(const std::filesystem::path& target,
                                                               const WriteOptions& options) {
    const std::filesystem::path folder = target.parent_path();
    std::filesystem::path temporary = options.temporary;
    if (!temporary.empty()) {
        // A temporary held by a live writer survives this call, and the exclusive create below
        // then fails with EEXIST.
        remove_if_abandoned(temporary);
    } else {
        const std::string stem = options.temporary_stem.empty() ? target.filename().string()
                                                                : options.temporary_stem;
        remove_abandoned(folder, stem);
        temporary = numbered_temporary(folder, stem);
    }
    const mode_t mode = options.secret ? 0600 : 0644;
    // O_EXCL refuses a name that already exists, so another writer's file is never opened or
    // truncated here.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(describe("could not create", temporary, errno));
    // From here the object owns both descriptor and file, so an early return removes the
    // temporary.
    StreamedWrite write(target, std::move(temporary), fd);
    // Held until the rename, so that no other writer takes this file for a dead one's.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return write.abandon("could not lock", write.temporary_, errno);
    return write;
}

StreamedWrite::StreamedWrite(StreamedWrite&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      written_(other.written_),
      written_back_(other.written_back_) {}

StreamedWrite& StreamedWrite::operator=(StreamedWrite&& other) noexcept {
    if (this != &other) {
        // The unfinished write this object held is dropped first; overwriting fd_ would leak its
        // descriptor and leave its temporary behind.
        discard();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        written_ = other.written_;
        written_back_ = other.written_back_;
    }
    return *this;
}

StreamedWrite::~StreamedWrite() { discard(); }

// The name goes while the lock is still held: once the lock is gone another writer may take
// the name for its own file, which an unlink after the close would then remove.
void StreamedWrite::discard() {
    if (fd_ < 0) return;
    ::unlink(temporary_.c_str());
    ::close(std::exchange(fd_, -1));
}

// The error arrives by value, read from errno before discard runs, so the unlink and close cannot
// change what is reported. discard leaves temporary_ set, so the path can still be named.
std::unexpected<std::string> StreamedWrite::abandon(std::string_view what,
                                                    const std::filesystem::path& path, int error) {
    discard();
    return std::unexpected(describe(what, path, error));
}

bool StreamedWrite::write_out(std::string_view bytes) {
    if (!write_all(fd_, bytes)) return false;
    written_ += bytes.size();
    // With flushes of exactly 1 MiB, every eighth one starts write-back for the latest 8 MiB.
    if (written_ - written_back_ >= kWriteBackStep) {
        // Only a hint: the sync in commit makes it durable either way.
        (void)::sync_file_range(fd_, static_cast<off_t>(written_back_),
                                static_cast<off_t>(written_ - written_back_), SYNC_FILE_RANGE_WRITE);
        written_back_ = written_;
    }
    return true;
}

std::expected<void, std::string> StreamedWrite::append(std::string_view bytes) {
    if (fd_ < 0) return std::unexpected(describe("could not write", temporary_, EBADF));
    // A large piece skips the buffer only when nothing is waiting there; otherwise it would land
    // ahead of earlier bytes.
    if (buffer_.empty() && bytes.size() >= kBufferSize) {
        if (!write_out(bytes)) return abandon("could not write", temporary_, errno);
        return {};
    }
    buffer_.append(bytes);
    // The buffer can outgrow its nominal size: just under 1 MiB waiting plus a 3 MiB piece goes
    // out in one call.
    if (buffer_.size() >= kBufferSize) {
        if (!write_out(buffer_)) return abandon("could not write", temporary_, errno);
        buffer_.clear();
    }
    return {};
}

std::expected<void, std::string> StreamedWrite::commit() {
    // Reached after an earlier commit, a failed append or a move; the write cannot be resumed.
    if (fd_ < 0) return std::unexpected(describe("could not write", temporary_, EBADF));
    if (!buffer_.empty() && !write_out(buffer_)) return abandon("could not write", temporary_, errno);
    buffer_.clear();
    // The sync must precede the rename. The other way round, a crash could leave the target's name
    // on a file whose bytes never reached the disk.
    if (::fsync(fd_) != 0) return abandon("could not sync", temporary_, errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return abandon("could not rename into place", target_, errno);
    }
    // The bytes are on disk since the sync; closing cannot lose them any more.
    ::close(std::exchange(fd_, -1));
    sync_folder(target_.parent_path());
    return {};
}

std::expected<void, std::string> write_file(const std::filesystem::path& target,
                                            std::string_view bytes, const WriteOptions& options) {
    auto write = StreamedWrite::start(target, options);
    if (!write) return std::unexpected(std::move(write.error()));
    if (auto appended = write->append(bytes); !appended) return appended;
    return write->commit();
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::error_code ec;
    // Opening a folder for reading can succeed on Linux, so folders are turned away before the
    // stream is tried.
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return text;
}

std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(std::error_code(error, std::system_category()));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::expected<std::string, std::error_code> read_bounded(const std::filesystem::path& path, std::uint64_t limit) {
    const auto failure = [](int error) { return std::unexpected(std::error_code(error, std::system_category())); };
    // O_NONBLOCK lets a pipe without a writer open at once. Its type is then tested on the open
    // descriptor, so the file examined is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    // Closes the descriptor on every return below; the failure value is built before this runs, so
    // it keeps the original errno.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return failure(errno);
    if (S_ISDIR(info.st_mode)) return failure(EISDIR);
    if (!S_ISREG(info.st_mode)) return failure(EINVAL);
    if (static_cast<std::uint64_t>(info.st_size) > limit) return failure(EFBIG);
    std::string text;
    char buffer[16384];
    // The file may grow while it is read.
    while (text.size() <= limit) {
        // Asks for up to one byte past the limit to tell a full file from a longer one. With a
        // limit of 10 and 10 bytes read, want is 1: reading nothing returns the text, while an
        // eleventh byte ends the loop with EFBIG.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit + 1 - text.size()));
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(errno);
        }
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return failure(EFBIG);
}

}  // namespace qm::files
