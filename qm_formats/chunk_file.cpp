#include "qm_formats/chunk_file.hpp"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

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

// Blocks of the file are hashed as they arrive, while they are still in the cache.
constexpr std::size_t kBlock = std::size_t{1} << 20;

// From this size on, the allocator gives a buffer a mapping of its own (its largest threshold
// for the heap), and giving it its pages costs the kernel about as much as hashing it: the
// kernel is asked for huge pages, and the hashing runs on a second thread behind the reads.
constexpr std::size_t kLargeFile = std::size_t{32} << 20;

// Feeds the bytes of a buffer to SHA-256 as they are read into it, inline or from a thread
// of its own that hashes behind the reader.
class BlockHasher {
  public:
    BlockHasher(sha256_ctx& hash, const std::uint8_t* data, bool behind) : hash_(hash), data_(data) {
        if (!behind) return;
        try {
            worker_ = std::jthread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to spare: the hashing stays inline.
        }
    }
    BlockHasher(const BlockHasher&) = delete;
    BlockHasher& operator=(const BlockHasher&) = delete;
    ~BlockHasher() { finish(); }

    // Bytes [0, ready) of the buffer are in place.
    void add(std::size_t ready) {
        if (!worker_.joinable()) {
            sha256_update(&hash_, ready - hashed_, data_ + hashed_);
            hashed_ = ready;
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            ready_ = ready;
        }
        wake_.notify_one();
    }

    // Returns once every byte added is hashed.
    void finish() {
        if (!worker_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }

  private:
    void run() {
        for (;;) {
            std::size_t upto = 0;
            bool done = false;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return ready_ > hashed_ || done_; });
                upto = ready_;
                done = done_;
            }
            if (upto > hashed_) {
                sha256_update(&hash_, upto - hashed_, data_ + hashed_);
                hashed_ = upto;
            } else if (done) {
                return;
            }
        }
    }

    sha256_ctx& hash_;
    const std::uint8_t* data_;
    std::size_t hashed_ = 0;  // the worker's, while there is one
    std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t ready_ = 0;
    bool done_ = false;
    std::jthread worker_;
};

void advise_huge_pages(std::uint8_t* data, std::size_t size) {
    constexpr std::uintptr_t kPage = std::uintptr_t{2} << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
    // Only advice: a kernel without huge pages reads the file all the same.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Reads the whole file when its reported size passes `accept`; a file of any other size is
// refused before a byte is read, and so is one whose length changed while it was read. With
// `hash`, the bytes are fed to it block by block as they come; it holds them all on success.
template <typename Accept>
std::expected<std::vector<std::uint8_t>, ReadError> read_whole(const std::filesystem::path& path,
                                                               Accept accept,
                                                               sha256_ctx* hash = nullptr) {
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
    const auto size = static_cast<std::size_t>(info.st_size);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);  // never reallocated below: the hasher reads from it
    if (size >= kLargeFile) advise_huge_pages(bytes.data(), size);
    std::optional<BlockHasher> hasher;
    if (hash != nullptr) hasher.emplace(*hash, bytes.data(), size >= kLargeFile);
    // Each block is sized (zeroed) just before it is read, so it is written once while cached.
    while (bytes.size() < size) {
        const std::size_t at = bytes.size();
        bytes.resize(at + std::min(kBlock, size - at));
        const ssize_t got = ::read(file.get(), bytes.data() + at, bytes.size() - at);
        if (got <= 0) {
            bytes.resize(at);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::unexpected(last_error());
            return std::unexpected(SizeMismatch{});  // shorter than it was
        }
        bytes.resize(at + static_cast<std::size_t>(got));
        if (hasher) hasher->add(bytes.size());
    }
    // One byte of room past the expected end shows a file that grew.
    for (;;) {
        std::uint8_t spare = 0;
        const ssize_t got = ::read(file.get(), &spare, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(last_error());
        if (got > 0) return std::unexpected(SizeMismatch{});
        break;
    }
    if (hasher) hasher->finish();
    return bytes;
}

}  // namespace

std::string error_text(const ChunkError& error) {
    if (const auto* file = std::get_if<FileSystemError>(&error)) return file->code.message();
    return std::string(kHashMismatchPrefix) + std::get<HashMismatch>(error).path;
}

std::expected<std::vector<std::uint8_t>, ChunkError> read_verified_chunk(
    const std::filesystem::path& folder, const formats::ManifestChunk& chunk) {
    sha256_ctx hash;
    sha256_init(&hash);
    auto bytes = read_whole(
        folder / chunk.path, [&](std::uint64_t size) { return size == chunk.size; }, &hash);
    if (!bytes) {
        if (const auto* code = std::get_if<std::error_code>(&bytes.error())) {
            return std::unexpected(FileSystemError{*code});
        }
        return std::unexpected(HashMismatch{chunk.path});
    }
    formats::Sha256Digest digest{};
    sha256_digest(&hash, digest.size(), digest.data());
    if (digest != chunk.sha256) return std::unexpected(HashMismatch{chunk.path});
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

std::expected<std::vector<std::uint8_t>, std::error_code> read_bounded_file(
    const std::filesystem::path& path, std::uint64_t limit) {
    bool too_large = false;
    auto bytes = read_whole(path, [&](std::uint64_t size) {
        too_large = size > limit;
        return !too_large;
    });
    if (bytes) return std::move(*bytes);
    if (const auto* code = std::get_if<std::error_code>(&bytes.error())) return std::unexpected(*code);
    return std::unexpected(std::make_error_code(too_large ? std::errc::file_too_large : std::errc::io_error));
}

std::expected<std::vector<std::uint8_t>, Failure> read_manifest_bytes(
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
    return std::move(*bytes);
}

std::expected<formats::Manifest, Failure> read_folder_manifest(
    const std::filesystem::path& folder) {
    auto bytes = read_manifest_bytes(folder);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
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
