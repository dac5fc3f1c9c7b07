#include "qm_formats/chunk_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "qm_formats/sha256.hpp"

namespace qm::packs {

namespace {

// The file's size is not the one wanted, or it changed while it was read.
struct SizeMismatch {};
using ReadError = std::variant<std::error_code, SizeMismatch>;

std::error_code last_error() { return {errno, std::generic_category()}; }

class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads the whole file when its reported size passes `accept`; a file of any other size is
// refused before a byte is read, and so is one whose length changed while it was read.
template <typename Accept>
std::expected<std::vector<std::uint8_t>, ReadError> read_whole(const std::filesystem::path& path,
                                                               Accept accept) {
    // Non-blocking so that a named pipe in the pack folder cannot stall the loader.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return std::unexpected(last_error());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(last_error());
    if (S_ISDIR(info.st_mode))
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (info.st_size < 0 || !accept(static_cast<std::uint64_t>(info.st_size))) {
        return std::unexpected(SizeMismatch{});
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (true) {
        // One byte of room past the expected end shows a file that grew.
        std::uint8_t spare = 0;
        std::uint8_t* into = filled < bytes.size() ? bytes.data() + filled : &spare;
        const std::size_t want = filled < bytes.size() ? bytes.size() - filled : 1;
        const ssize_t got = ::read(file.get(), into, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (got == 0) break;
        if (into == &spare) return std::unexpected(SizeMismatch{});
        filled += static_cast<std::size_t>(got);
    }
    if (filled != bytes.size()) return std::unexpected(SizeMismatch{});
    return bytes;
}

}  // namespace

std::string error_text(const ChunkError& error) {
    if (const auto* file = std::get_if<FileSystemError>(&error)) return file->code.message();
    return std::string(kHashMismatchPrefix) + std::get<HashMismatch>(error).path;
}

std::expected<std::vector<std::uint8_t>, ChunkError> read_verified_chunk(
    const std::filesystem::path& folder, const formats::ManifestChunk& chunk) {
    auto bytes =
        read_whole(folder / chunk.path, [&](std::uint64_t size) { return size == chunk.size; });
    if (!bytes) {
        if (const auto* code = std::get_if<std::error_code>(&bytes.error())) {
            return std::unexpected(FileSystemError{*code});
        }
        return std::unexpected(HashMismatch{chunk.path});
    }
    if (formats::sha256(*bytes) != chunk.sha256) return std::unexpected(HashMismatch{chunk.path});
    return std::move(*bytes);
}

std::expected<std::vector<std::uint8_t>, Failure> read_named_chunk(
    const formats::Manifest& manifest, const std::filesystem::path& folder,
    std::string_view name) {
    for (const formats::ManifestChunk& chunk : manifest.chunks) {
        if (chunk.path != name) continue;
        auto bytes = read_verified_chunk(folder, chunk);
        if (!bytes) return std::unexpected(Failure::of(error_text(bytes.error())));
        return std::move(*bytes);
    }
    return std::unexpected(Failure::of(std::string(kNotInPackPrefix) + std::string(name)));
}

std::expected<formats::Manifest, Failure> read_folder_manifest(
    const std::filesystem::path& folder) {
    bool too_large = false;
    auto bytes = read_whole(folder / kManifestFileName, [&](std::uint64_t size) {
        too_large = size > formats::kMaxManifestSize;
        return !too_large;
    });
    if (!bytes) {
        if (const auto* code = std::get_if<std::error_code>(&bytes.error()))
            return std::unexpected(Failure::from_error(*code));
        // The reader's own refusal, without reading what it would refuse unseen.
        if (too_large) return std::unexpected(Failure::of(formats::kManifestTooLarge));
        return std::unexpected(Failure::from_error(std::make_error_code(std::errc::io_error)));
    }
    auto manifest = formats::read_manifest(*bytes);
    if (!manifest) return std::unexpected(Failure::of(manifest.error()));
    return std::move(*manifest);
}

}  // namespace qm::packs

namespace qm::planet {

std::optional<std::vector<std::uint8_t>> read_named_file(const formats::Manifest& manifest,
                                                         const std::filesystem::path& folder,
                                                         std::string_view name) {
    for (const formats::ManifestChunk& chunk : manifest.chunks) {
        if (chunk.path != name) continue;
        auto bytes = packs::read_verified_chunk(folder, chunk);
        if (!bytes) return std::nullopt;
        return std::move(*bytes);
    }
    return std::nullopt;
}

}  // namespace qm::planet
