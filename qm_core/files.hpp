#pragma once

// Every file the program writes goes through `write_file`: the bytes land in a temporary
// file in the target's own folder, are synced, and the file is renamed over the target, so
// a reader sees the old file or the new one and never a torn one.
//
// A writer holds an exclusive lock (flock) on its temporary file from creating it until the
// rename. A temporary file of the target that nobody holds was left by a writer that died
// mid-write; the next write of the same target removes it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qm::files {

struct WriteOptions {
    // Mode 0600 (else 0644 before the umask): for tokens and other secrets.
    bool secret = false;
    // A fixed temporary path in the target's folder (a pack file's ".part"): one left
    // behind is replaced, one a live writer holds refuses the write. Empty: a name of the
    // process's own, "<temporary_stem>.<process id>.<counter>.tmp".
    std::filesystem::path temporary;
    // The stem of the process's own temporary names; empty: the target's file name.
    std::string temporary_stem;
};

// Creates `folder` and every missing folder above it. Folders made here get mode 0700 when
// `private_folder` is set.
std::expected<void, std::string> create_folders(const std::filesystem::path& folder,
                                                bool private_folder = false);

// Removes the temporary files of `target` that no live writer holds, then writes `bytes` to
// a new temporary file, syncs it, renames it over `target` and syncs the folder. On any
// failure the temporary file is removed and the target is left as it was. The target's
// folder must exist.
std::expected<void, std::string> write_file(const std::filesystem::path& target,
                                            std::string_view bytes,
                                            const WriteOptions& options = {});

// A file written piece by piece under a temporary name in the target's folder, then synced,
// renamed over the target and the folder synced by `commit`. Until then the target is left as
// it was; a write that fails, or is dropped before its commit, removes its temporary file.
class StreamedWrite {
  public:
    // Creates the temporary file as `write_file` does. The target's folder must exist.
    static std::expected<StreamedWrite, std::string> start(const std::filesystem::path& target,
                                                           const WriteOptions& options = {});

    StreamedWrite(StreamedWrite&& other) noexcept;
    StreamedWrite& operator=(StreamedWrite&& other) noexcept;
    StreamedWrite(const StreamedWrite&) = delete;
    StreamedWrite& operator=(const StreamedWrite&) = delete;
    ~StreamedWrite();

    // Appends to the temporary file (through a buffer of kBufferSize bytes); a failure
    // abandons the write.
    std::expected<void, std::string> append(std::string_view bytes);
    // Puts the file in place; a failure abandons the write.
    std::expected<void, std::string> commit();

    const std::filesystem::path& temporary() const { return temporary_; }

  private:
    StreamedWrite(std::filesystem::path target, std::filesystem::path temporary, int fd)
        : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}
    std::unexpected<std::string> abandon(std::string_view what, const std::filesystem::path& path,
                                         int error);
    void discard();
    bool write_out(std::string_view bytes);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t written_ = 0;      // bytes handed to the file
    std::uint64_t written_back_ = 0;  // of which write-back has been started

  public:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    // Write-back starts every this many bytes, so that the sync at the end has less to do.
    static constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;
};

// The whole file; none when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The whole file, or the system's reason it could not be read (a folder is refused with
// "Is a directory").
std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path);

// The whole file when it is a regular file of at most `limit` bytes, read without waiting on
// a pipe in its place. Fails with the system's reason: EISDIR for a folder, EINVAL for any
// other kind of file, EFBIG for a longer file (no more than limit + 1 bytes are read).
std::expected<std::string, std::error_code> read_bounded(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace qm::files
