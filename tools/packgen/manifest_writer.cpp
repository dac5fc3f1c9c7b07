/*
 * Lists the files of a folder with their sizes and SHA-256 hashes and stores that list as a binary
 * manifest. The folder is walked, its paths are checked and sorted, each file is read whole to
 * become a chunk, and a derived stamp comes after that because it covers the finished records. One
 * routine writes the records for both the file and the stamp, so a change to their layout also
 * changes derived stamps. The folder's other files must be in place before its manifest is
 * written.
 */
#include "tools/packgen/manifest_writer.hpp"

#include <algorithm>
#include <system_error>

#include "qm_core/result.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/sha256.hpp"
#include "tools/packgen/byte_writer.hpp"
#include "tools/packgen/files.hpp"

namespace qm::packgen {

namespace {

void write_chunk_records(ByteWriter& out, const formats::Manifest& manifest) {
    check(manifest.chunks.size() <= 0xFFFF'FFFF, "a manifest counts its chunks in 32 bits");
    out.u32(static_cast<std::uint32_t>(manifest.chunks.size()));
    for (const auto& chunk : manifest.chunks) {
        check(chunk.path.size() <= 0xFFFF, "a chunk path's length takes 16 bits");
        out.u16(static_cast<std::uint16_t>(chunk.path.size()));
        out.text(chunk.path);
        out.u64(chunk.size);
        out.bytes(chunk.sha256);
    }
}

}  // namespace

std::vector<std::uint8_t> write_manifest(const formats::Manifest& manifest) {
    ByteWriter out;
    out.header(formats::kManifestMagic, formats::kManifestVersion);
    out.bytes(manifest.stamp.bytes);
    write_chunk_records(out, manifest);
    return std::move(out).take();
}

std::vector<std::uint8_t> write_envelope(const formats::Envelope& envelope) {
    ByteWriter out;
    out.header(formats::kEnvelopeMagic, formats::kEnvelopeVersion);
    out.i32(envelope.x);
    out.i32(envelope.z);
    out.u32(envelope.width);
    out.u32(envelope.depth);
    return std::move(out).take();
}

formats::ManifestChunk chunk_of(std::string path, std::span<const std::uint8_t> bytes) {
    return {std::move(path), bytes.size(), formats::sha256(bytes)};
}

std::expected<formats::Manifest, std::string> manifest_of_folder(
    const std::filesystem::path& folder, std::optional<ContentStamp> stamp) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::string> paths;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        // Forward slashes on every platform, so that the sort order and the stamp don't depend on
        // where the tool runs.
        std::string relative = it->path().lexically_relative(folder).generic_string();
        // The manifest can't hold its own hash, and listing an old one would change the stamp on
        // the next run. A nested one has its folder in the relative path, so it doesn't match and
        // is listed.
        if (relative == packs::kManifestFileName) continue;
        if (auto safe = formats::check_chunk_path(relative); !safe) {
            return std::unexpected(relative + ": " + std::string(safe.error()));
        }
        paths.push_back(std::move(relative));
    }
    // A folder that can't be opened ends the loop at once with error set; without this test it
    // would pass for an empty folder.
    if (error) return std::unexpected(folder.string() + ": " + error.message());
    // Directory iteration has no set order, and the stamp depends on the order of the records.
    std::sort(paths.begin(), paths.end());

    formats::Manifest manifest;
    for (auto& path : paths) {
        QM_TRY_LET(bytes, read_file(folder / path));
        manifest.chunks.push_back(chunk_of(std::move(path), *bytes));
    }
    if (stamp) {
        manifest.stamp = *stamp;
    } else {
        ByteWriter records;
        // The hash covers the chunk count and the records, but not the header or the stamp field,
        // which isn't known yet.
        write_chunk_records(records, manifest);
        manifest.stamp.bytes = formats::sha256(records.view());
    }
    if (auto checked = formats::check_chunk_paths(manifest); !checked) {
        return std::unexpected(std::string(checked.error()));
    }
    return manifest;
}

std::expected<formats::Manifest, std::string> write_folder_manifest(
    const std::filesystem::path& folder) {
    QM_TRY_LET(manifest, manifest_of_folder(folder));
    QM_TRY_VOID(write_file(folder / packs::kManifestFileName, write_manifest(*manifest)));
    return manifest;
}

std::string tile_chunk_name(std::int32_t x, std::int32_t z) {
    return "tile_" + std::to_string(x) + "_" + std::to_string(z) + ".bin";
}

}  // namespace qm::packgen
