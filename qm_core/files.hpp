#pragma once

// Every file the program writes goes through `write_file`: the bytes land in a temporary
// file in the target's own folder, are synced, and the file is renamed over the target, so
// a reader sees the old file or the new one and never a torn one.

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
    // The temporary file's full path; it must lie in the target's folder. Empty: the
    // target's name followed by ".<process id>.<counter>.tmp".
    std::filesystem::path temporary;
};

// Creates `folder` and every missing folder above it. Folders made here get mode 0700 when
// `private_folder` is set.
std::expected<void, std::string> create_folders(const std::filesystem::path& folder,
                                                bool private_folder = false);

// Writes `bytes` to a new temporary file (refusing one that exists), syncs it, renames it
// over `target` and syncs the folder. On any failure the temporary file is removed and the
// target is left as it was. The target's folder must exist.
std::expected<void, std::string> write_file(const std::filesystem::path& target,
                                            std::string_view bytes,
                                            const WriteOptions& options = {});

// The whole file; none when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The whole file, or the system's reason it could not be read (a folder is refused with
// "Is a directory").
std::expected<std::string, std::error_code> read_whole(const std::filesystem::path& path);

}  // namespace qm::files
