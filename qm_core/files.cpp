#include "qm_core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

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

std::filesystem::path default_temporary(const std::filesystem::path& target) {
    std::filesystem::path name = target;
    name += "." + std::to_string(::getpid()) + "." +
            std::to_string(g_temporary_counter.fetch_add(1)) + ".tmp";
    return name;
}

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
    if (auto parent = folder.parent_path(); !parent.empty() && parent != folder) {
        if (auto made = create_folders(parent, private_folder); !made) return made;
    }
    const mode_t mode = private_folder ? 0700 : 0777;
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
        return std::unexpected(describe("could not create the folder", folder, errno));
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        return std::unexpected(describe("could not create the folder", folder, ENOTDIR));
    }
    return {};
}

std::expected<void, std::string> write_file(const std::filesystem::path& target,
                                            std::string_view bytes, const WriteOptions& options) {
    const std::filesystem::path temporary =
        options.temporary.empty() ? default_temporary(target) : options.temporary;
    const mode_t mode = options.secret ? 0600 : 0644;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(describe("could not create", temporary, errno));

    const auto abandon = [&](std::string_view what, int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(describe(what, temporary, error));
    };
    if (!write_all(fd, bytes)) return abandon("could not write", errno);
    if (::fsync(fd) != 0) return abandon("could not sync", errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(describe("could not write", temporary, error));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(describe("could not rename into place", target, error));
    }
    sync_folder(target.parent_path());
    return {};
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::error_code ec;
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

}  // namespace qm::files
