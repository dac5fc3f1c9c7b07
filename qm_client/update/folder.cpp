/*
 * Guards and edits the folder through which the processes of an update talk to each other. Taking
 * the lock comes first: that creates or vets the folder and locks a file in it, and the caller
 * keeps the returned lock alive while it reads, writes or clears what lies there. The functions
 * that take the folder do not ask whether the lock is held, but each checks the folder's whole
 * path for links again before it touches anything inside. Failures come back as values: system
 * errors keep their errno text, broken rules use the fixed texts from the header.
 */
#include "qm_client/update/folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "qm_client/program/release.hpp"
#include "qm_client/update/handoff.hpp"
#include "qm_core/files.hpp"
#include "qm_core/hex.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_proto/json/reader.hpp"
#include "qm_proto/json/writer.hpp"

namespace qm::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPathNotUnicode = "update path is not valid Unicode";

// Accepts 64 hex digits in either case followed by ".part" or ".zip". The last dot splits the
// name, so 64 digits plus ".zip.tmp" have the extension "tmp" and do not match.
// clean_update_folder deletes whatever matches here, so a looser test deletes more.
bool is_download_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A name whose only "." leads it has no extension.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view stem = name.substr(0, dot);
    const std::string_view extension = name.substr(dot + 1);
    if (extension != "part" && extension != "zip") return false;
    if (stem.size() != 64) return false;
    for (const char c : stem) {
        if (!hex::digit_value(c)) return false;
    }
    return true;
}

// A missing file is an error here, unlike in remove_path_if_present; clean_update_folder reports
// an absent "handoff" through this.
Outcome<void> unlink_file(const fs::path& path) {
    QM_TRY_BIND(const std::string native, system_path(path));
    if (::unlink(native.c_str()) != 0) return std::unexpected(system_failure(errno));
    return {};
}

}  // namespace

Failure system_failure(int error) { return Failure::from_error(std::error_code(error, std::system_category())); }

Outcome<void> check_update_path(const fs::path& path) {
    if (!path.is_absolute()) return std::unexpected(Failure::of(kAbsolutePathRequired));
    // lstat stops at the first NUL and would examine a shorter path than the one given.
    QM_TRY_VOID(system_path(path));
    fs::path at = path;
    while (true) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) return std::unexpected(system_failure(errno));
        if (S_ISLNK(st.st_mode)) return std::unexpected(Failure::of(kPathHasSymlink));
        // Climbs until a path is its own parent, which holds for the root: "/a/b", "/a", "/",
        // done. lstat on "/a/b" silently follows a link at "/a", so each parent needs its own
        // look.
        fs::path parent = at.parent_path();
        if (parent == at) return {};
        at = std::move(parent);
    }
}

Outcome<std::string> system_path(const fs::path& path) {
    std::string text = path.native();
    if (text.find('\0') != std::string::npos) return std::unexpected(Failure::of(kPathHasNul));
    return text;
}

Outcome<void> remove_path_if_present(const fs::path& path) {
    QM_TRY_BIND(const std::string native, system_path(path));
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected(system_failure(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(native.c_str()) != 0) return std::unexpected(system_failure(errno));
        return {};
    }
    // Links inside are removed as links; their targets stay.
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return std::unexpected(Failure::from_error(ec));
    return {};
}

UpdateLock& UpdateLock::operator=(UpdateLock&& other) noexcept {
    // A self-move would otherwise close the descriptor and lose the lock.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UpdateLock::~UpdateLock() { close(); }

// Closing the descriptor releases the lock. The reset to -1 lets the destructor run after an
// explicit close without closing a number the system may have given out again.
void UpdateLock::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Outcome<UpdateLock> take_update_lock(const fs::path& folder) {
    QM_TRY_BIND(const std::string native, system_path(folder));
    if (::mkdir(native.c_str(), 0700) != 0) {
        if (errno != EEXIST) return std::unexpected(system_failure(errno));
        struct stat st {};
        // mkdir also reports EEXIST for a file or a link. lstat looks at the link itself, so even
        // a link to a real folder is refused.
        if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return std::unexpected(Failure::of(kInvalidFolder));
        }
        std::error_code ec;
        // canonical resolves ".", ".." and links, so "/a/./update" comes back as "/a/update",
        // differs from what was given and is refused.
        const fs::path canonical = fs::canonical(folder, ec);
        if (ec || canonical != folder) return std::unexpected(Failure::of(kInvalidFolder));
    }
    // Has to follow mkdir, since a folder that does not exist yet would fail with ENOENT.
    QM_TRY_VOID(check_update_path(folder));
    const fs::path lock_path = folder / kLockFileName;
    // O_CLOEXEC keeps a program started from this process from inheriting the descriptor, which
    // would hold the lock beyond this object's life.
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(system_failure(errno));
    // Owns the descriptor before flock is tried, so the failure returns below close it.
    UpdateLock lock(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) return std::unexpected(Failure::of(kUpdateInProgress));
        // Carries the same text as a lock held elsewhere, but with the system's error as its
        // cause; a plain conflict has none.
        return std::unexpected(Failure::with_cause(kUpdateInProgress, system_failure(error)));
    }
    return lock;
}

Outcome<UpdateLock> acquire_lock_with_retry(const fs::path& folder, const LockRetry& retry) {
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        auto lock = take_update_lock(folder);
        if (lock) return lock;
        // Tested after a try, so even a zero limit gets one. The limit is not cut to fit the
        // pause: with the defaults, a failure at 4950 ms still sleeps 100 ms and tries once more.
        if (std::chrono::steady_clock::now() - start >= retry.give_up_after) return lock;
        std::this_thread::sleep_for(retry.pause);
    }
}

Outcome<std::optional<std::uint32_t>> read_handoff(const fs::path& folder) {
    QM_TRY_VOID(check_update_path(folder));
    auto bytes = files::read_whole(folder / kHandoffName);
    if (!bytes) {
        // No file means no helper to report; an empty file is read and then refused as invalid.
        if (bytes.error() == std::errc::no_such_file_or_directory) return std::nullopt;
        return std::unexpected(Failure::from_error(bytes.error()));
    }
    const auto id = desktop::parse_helper_id(*bytes);
    if (!id) return std::unexpected(Failure::of(kInvalidHandoff));
    return *id;
}

Outcome<RejectedMarker> parse_rejected_marker(std::string_view bytes) {
    const auto invalid = [] { return std::unexpected(Failure::of(kInvalidRejectedMarker)); };
    auto document = json::parse(bytes);
    if (!document) return invalid();
    const json::Value root = document->root();
    // The size is settled before the iterator below is read twice.
    if (!root.is_array() || root.size() != 2) return invalid();
    auto element = root.elements().begin();
    const json::Value path = *element++;
    const json::Value release = *element;
    if (!path.is_string() || !release.is_number()) return invalid();
    const json::Number number = release.as_number();
    // -1 and 6.0 are not held as an unsigned integer and are refused here; the range test then
    // keeps the cast from wrapping 4294967296 to 0.
    const auto* whole = std::get_if<std::uint64_t>(&number);
    if (whole == nullptr || *whole > 0xFFFFFFFFu) return invalid();
    return RejectedMarker{std::string(path.as_string()), static_cast<std::uint32_t>(*whole)};
}

Outcome<std::string> rejected_marker_text(const fs::path& installed, std::uint32_t release) {
    if (!text_rules::is_valid_utf8(installed.native())) return std::unexpected(Failure::of(kPathNotUnicode));
    json::Writer writer;
    writer.begin_array();
    writer.string(installed.native());
    writer.number(std::uint64_t{release});
    writer.end_array();
    return std::move(writer).take();
}

Outcome<void> clean_update_folder(const fs::path& folder, std::uint32_t helper) {
    QM_TRY_VOID(check_update_path(folder));
    QM_TRY_VOID(remove_path_if_present(folder / kStageName));
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) return std::unexpected(Failure::from_error(ec));
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().native();
        if (is_download_name(name)) QM_TRY_VOID(unlink_file(entry.path()));
    }
    QM_TRY_VOID(remove_path_if_present(folder / ("ready-" + std::to_string(helper))));
    // Goes last, so a failure in any earlier step leaves "handoff" in place and the clean-up can
    // be run again.
    return unlink_file(folder / kHandoffName);
}

Outcome<void> write_rejected_marker(const fs::path& folder, const fs::path& installed) {
    QM_TRY_VOID(check_update_path(folder));
    // Built before the file is touched, so a path that cannot be encoded leaves the older marker
    // as it was.
    QM_TRY_BIND(const std::string text, rejected_marker_text(installed, release::kNumber));
    files::WriteOptions options;
    options.temporary = folder / ("rejected-" + std::to_string(::getpid()));
    auto written = files::write_file(folder / kRejectedName, text, options);
    if (!written) return std::unexpected(Failure::of(written.error()));
    return {};
}

Outcome<void> clear_rejected_marker(const fs::path& folder, const fs::path& installed) {
    QM_TRY_VOID(check_update_path(folder));
    auto bytes = files::read_whole(folder / kRejectedName);
    if (!bytes) {
        if (bytes.error() == std::errc::no_such_file_or_directory) return {};
        return std::unexpected(Failure::from_error(bytes.error()));
    }
    const auto marker = parse_rejected_marker(*bytes);
    // The release number plays no part: a marker for this path goes whatever release it names.
    if (!marker || fs::path(marker->path) != installed) return {};
    return unlink_file(folder / kRejectedName);
}

}  // namespace qm::update
