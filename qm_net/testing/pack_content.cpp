/*
 * Builds small packs in memory and writes them to disk in two layouts: under the hash of each
 * file's bytes, or under each file's own path. Both builders end in pack_of, which derives the
 * manifest from the files and serialises it once. The offer, the chunk addresses and the published
 * files are all computed from those stored bytes on each call. Changing files or manifest
 * afterwards therefore leaves manifest_bytes out of step, and a new pack has to be built instead.
 */
#include "qm_net/testing/pack_content.hpp"

#include <fstream>
#include <random>
#include <stdexcept>

#include "qm_core/hex.hpp"
#include "qm_formats/sha256.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::net::testing {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, because opening an ofstream does not; an earlier file at
// the path is replaced whole.
void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

std::vector<std::uint8_t> to_bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string lower_hex(std::span<const std::uint8_t> bytes) { return hex::encode_lower(bytes); }

sign_in_value::PackOffer PackContent::offer(std::string manifest_url) const {
    return sign_in_value::PackOffer{std::move(manifest_url), formats::sha256(manifest_bytes), manifest.stamp};
}

// Searches in order, and the first entry with the path wins. The reference points into files, so
// it lasts only while that vector is left alone.
const std::vector<std::uint8_t>& PackContent::bytes_of(std::string_view path) const {
    for (const auto& [p, bytes] : files) {
        if (p == path) return bytes;
    }
    throw std::logic_error("no such file in the pack");
}

std::string PackContent::chunk_path(std::string_view folder, std::string_view path) const {
    return "/" + std::string(folder) + "/chunks/" + lower_hex(formats::sha256(bytes_of(path)));
}

void PackContent::publish(const fs::path& root, std::string_view folder) const {
    write_bytes(root / folder / "manifest.bin", manifest_bytes);
    // Files with equal bytes have one hash and so one name here; the later write puts the same
    // content there again.
    for (const auto& [path, bytes] : files) {
        write_bytes(root / folder / "chunks" / lower_hex(formats::sha256(bytes)), bytes);
    }
}

void PackContent::place(const fs::path& packs) const {
    for (const auto& [path, bytes] : files) write_bytes(packs / path, bytes);
}

PackContent pack_of(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files, std::uint8_t seed) {
    PackContent pack;
    pack.manifest.stamp.bytes.fill(seed);
    // Must run before files is moved from below; it also puts the manifest's chunks in the order
    // of files.
    for (const auto& [path, bytes] : files) pack.manifest.chunks.push_back(packgen::chunk_of(path, bytes));
    pack.files = std::move(files);
    pack.manifest_bytes = packgen::write_manifest(pack.manifest);
    return pack;
}

PackContent make_pack(std::size_t count, std::size_t max_size, std::uint8_t seed) {
    // The generator's sequence is fixed by the C++ standard, so one seed gives the same sizes and
    // bytes on every run.
    std::mt19937 random(seed);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (std::size_t i = 0; i < count; ++i) {
        // Sizes run from 1 to max_size, so no chunk is empty: with max_size 10, a draw of 27 gives
        // 1 + 7 = 8 bytes. max_size must be at least 1, being the divisor.
        std::vector<std::uint8_t> bytes(1 + random() % max_size);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        // Indexes 6, 13, 20 and so on go two folders down, for instance "deep/er/c6.bin".
        std::string path = (i % 7 == 6 ? "deep/er/c" : "c") + std::to_string(i) + ".bin";
        files.emplace_back(std::move(path), std::move(bytes));
    }
    return pack_of(std::move(files), seed);
}

}  // namespace qm::net::testing
