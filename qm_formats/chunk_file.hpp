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

#include "qm_formats/manifest.hpp"

namespace qm::packs {

// "pack hash mismatch: {}" with the chunk's path in place of the braces.
inline constexpr std::string_view kHashMismatchPrefix = "pack hash mismatch: ";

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

}  // namespace qm::packs

namespace qm::planet {

// The first chunk named `name`, read and proved; nothing on any failure.
std::optional<std::vector<std::uint8_t>> read_named_file(const formats::Manifest& manifest,
                                                         const std::filesystem::path& folder,
                                                         std::string_view name);

}  // namespace qm::planet
