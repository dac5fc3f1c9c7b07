#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "qm_core/failure.hpp"
#include "qm_formats/manifest.hpp"

namespace qm::packs {

// "pack hash mismatch: {}" with the chunk's path in place of the braces.
inline constexpr std::string_view kHashMismatchPrefix = "pack hash mismatch: ";
// "pack has no {}" with the file's name in place of the braces.
inline constexpr std::string_view kNotInPackPrefix = "pack has no ";

inline constexpr std::string_view kManifestFileName = "manifest.bin";

struct FileSystemError {
    std::error_code code;
};

// The file's length or its SHA-256 differs from what the manifest lists.
struct HashMismatch {
    std::string path;
};

using ChunkError = std::variant<FileSystemError, HashMismatch>;

std::string error_text(const ChunkError& error);

// Reads the chunk's file under `folder` and proves it against the manifest. The size is
// compared before reading, so a bloated file is refused without being loaded.
std::expected<std::vector<std::uint8_t>, ChunkError> read_verified_chunk(
    const std::filesystem::path& folder, const formats::ManifestChunk& chunk);

// The verified bytes of the first chunk whose path is `name` byte for byte: "pack has no {}"
// when the manifest lists none, else the failure of `read_verified_chunk` as its text.
std::expected<std::vector<std::uint8_t>, Failure> read_named_chunk(
    const formats::Manifest& manifest, const std::filesystem::path& folder, std::string_view name);

// The whole file when it holds at most `limit` bytes: a larger one is refused with
// file_too_large before it is read, one that changes length while read with io_error, a
// folder with is_a_directory. A named pipe never blocks the read.
std::expected<std::vector<std::uint8_t>, std::error_code> read_bounded_file(
    const std::filesystem::path& path, std::uint64_t limit);

// The bytes of the folder's "manifest.bin", refused like `read_folder_manifest` refuses them
// when the file is larger than the format allows or cannot be read.
std::expected<std::vector<std::uint8_t>, Failure> read_manifest_bytes(
    const std::filesystem::path& folder);

// The folder's "manifest.bin" read whole and decoded. A file larger than the format allows is
// refused with the reader's own text before it is read; a file that cannot be read gives the
// file system's error text.
std::expected<formats::Manifest, Failure> read_folder_manifest(
    const std::filesystem::path& folder);

}  // namespace qm::packs

namespace qm::planet {

// The first chunk named `name`, read and proved; nothing on any failure.
std::optional<std::vector<std::uint8_t>> read_named_file(const formats::Manifest& manifest,
                                                         const std::filesystem::path& folder,
                                                         std::string_view name);

}  // namespace qm::planet
