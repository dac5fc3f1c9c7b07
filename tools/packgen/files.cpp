#include "tools/packgen/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace qm::packgen {

namespace {

std::string failure(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
    std::string temp = path.string() + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::unexpected(failure("cannot create", temp));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) {
            auto error = failure("cannot write", temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
        auto error = failure("cannot sync", temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        auto error = failure("cannot rename into", path);
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(failure("cannot open", path));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(failure("cannot read", path));
    return bytes;
}

}  // namespace qm::packgen
