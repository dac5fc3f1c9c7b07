#pragma once

// What of a manifest the packs folder already holds, with the ".verified" record of files
// whose digest is known; how pack files are stored; and two rules shared with the release
// download.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "qm_formats/chunk_file.hpp"
#include "qm_formats/manifest.hpp"
#include "qm_formats/sha256.hpp"

namespace qm::packs {

inline constexpr std::string_view kVerifiedFileName = ".verified";
inline constexpr std::string_view kPartSuffix = ".part";
inline constexpr std::size_t kHashBlock = 65'536;

struct VerifiedEntry {
    std::uint64_t size = 0;
    formats::Sha256Digest sha256{};
    friend bool operator==(const VerifiedEntry&, const VerifiedEntry&) = default;
};

// Chunk path, exactly as the manifest spells it, to its entry; ordered by the paths' bytes.
using VerifiedMap = std::map<std::string, VerifiedEntry>;

template <typename T>
using FsResult = std::expected<T, std::error_code>;

// "manifest.bin" of the folder, decoded; none when it cannot be read or does not decode.
std::optional<formats::Manifest> read_local_manifest(const std::filesystem::path& folder);

// One pass over a manifest's chunks with the folder's record, for next_missing_chunk.
struct MissingScan {
    std::filesystem::path folder;
    const formats::Manifest* manifest = nullptr;
    VerifiedMap verified;
    bool changed = false;
    std::size_t next = 0;
};

MissingScan start_scan(const std::filesystem::path& folder, const formats::Manifest& manifest);
// The next chunk that must be fetched, or none at the end. Records the files it hashed and
// found intact in the scan's map.
const formats::ManifestChunk* next_missing_chunk(MissingScan& scan);

// The chunks to fetch, in manifest order. Adds what it hashed to ".verified"; never fails.
std::vector<const formats::ManifestChunk*> missing_chunks(const std::filesystem::path& folder,
                                                          const formats::Manifest& manifest);

VerifiedMap read_verified(const std::filesystem::path& folder);
// One line of ".verified" (without its line end); none for a line to skip.
std::optional<std::pair<std::string, VerifiedEntry>> parse_verified_line(std::string_view line);
std::expected<void, std::string> write_verified(const std::filesystem::path& folder,
                                                const VerifiedMap& map);

// Writes `bytes` through the program's atomic write, under the target's name with ".part"
// appended, then renames it over the target. Missing parent folders are made first; a
// ".part" file left by an earlier failure is replaced.
std::expected<void, std::string> store_file(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes);

// Files the manifest lists that only the server uses.
bool is_excluded_file(std::string_view path);

// True when the file exists with this size and digest, false when absent or different.
FsResult<bool> file_sha256(const std::filesystem::path& path, std::uint64_t size, const formats::Sha256Digest& sha256);

// https anywhere, plain http only to a loopback host (127.0.0.1, localhost or [::1]) with
// no user part.
bool is_https_or_loopback(std::string_view address);

}  // namespace qm::packs
