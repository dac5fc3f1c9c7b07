#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_core/content_stamp.hpp"
#include "qm_formats/manifest.hpp"

namespace qm::packgen {

std::vector<std::uint8_t> write_manifest(const formats::Manifest& manifest);
std::vector<std::uint8_t> write_envelope(const formats::Envelope& envelope);

// The chunk that lists `bytes` under `path`.
formats::ManifestChunk chunk_of(std::string path, std::span<const std::uint8_t> bytes);

// A manifest of every regular file below `folder` except its top-level "manifest.bin", in
// byte order of the relative paths. Without a stamp, the stamp is the SHA-256 of the chunk
// records, so the same files always give the same manifest. Fails on a path the readers
// would refuse.
std::expected<formats::Manifest, std::string> manifest_of_folder(
    const std::filesystem::path& folder, std::optional<ContentStamp> stamp = std::nullopt);

// The manifest of the folder as `manifest_of_folder` makes it, written as its "manifest.bin".
std::expected<formats::Manifest, std::string> write_folder_manifest(
    const std::filesystem::path& folder);

// The name of a server tile's chunk, "tile_{x}_{z}.bin".
std::string tile_chunk_name(std::int32_t x, std::int32_t z);

}  // namespace qm::packgen
