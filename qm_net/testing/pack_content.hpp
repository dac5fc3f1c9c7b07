#pragma once

// Packs for download tests, written with packgen and published on a content server's folder
// as the download expects them: the manifest at its address and every chunk beside it under
// "chunks/" by its SHA-256.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_formats/manifest.hpp"
#include "qm_proto/login/login_records.hpp"

namespace qm::net::testing {

struct PackContent {
    formats::Manifest manifest;
    std::vector<std::uint8_t> manifest_bytes;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;  // path, bytes, in manifest order

    // The offer of this content at `manifest_url`.
    sign_in_value::PackOffer offer(std::string manifest_url) const;
    const std::vector<std::uint8_t>& bytes_of(std::string_view path) const;
    // "/{folder}/chunks/{sha256}" of a chunk, for a manifest at "/{folder}/manifest.bin".
    std::string chunk_path(std::string_view folder, std::string_view path) const;

    // Writes the manifest as `root`/{folder}/manifest.bin and the chunks beside it.
    void publish(const std::filesystem::path& root, std::string_view folder) const;
    // Writes the chunks at their own paths below `packs`, as a finished download leaves them.
    void place(const std::filesystem::path& packs) const;
};

// `count` chunks "c{i}.bin" (and deeper ones every seventh) of assorted sizes up to `max_size`
// bytes, distinct for every `seed`; the stamp is the seed repeated.
PackContent make_pack(std::size_t count, std::size_t max_size, std::uint8_t seed);
// A pack of the given files.
PackContent pack_of(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files, std::uint8_t seed);

std::vector<std::uint8_t> to_bytes(std::string_view text);
std::string lower_hex(std::span<const std::uint8_t> bytes);

}  // namespace qm::net::testing
