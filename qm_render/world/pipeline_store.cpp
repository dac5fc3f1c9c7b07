/*
 * Keeps the graphics pipeline cache in a file between runs, so that a later start can reuse it.
 * create_world_renderer_kept reads the store, seeds the cache with it, builds the renderer and
 * writes the cache back if it changed. The file is a magic, the payload's length, its SHA-256
 * digest and the payload, and reader and writer must agree on that layout. Trouble with the store
 * is logged and does not stop the renderer from being built.
 */
#include "qm_render/world/pipeline_store.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "qm_core/files.hpp"
#include "qm_formats/sha256.hpp"

namespace qm::world {

namespace {

// Reads the lowest byte first: 01 02 and six zeros give 513. The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended. The caller makes sure that eight bytes follow `at`.
std::uint64_t read_u64(std::string_view bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

StoredPipelines passed_over(std::string reason) { return {{}, std::move(reason)}; }

}  // namespace

StoredPipelines read_pipeline_store(const std::filesystem::path& folder, const gpu::PipelineCacheIdentity& device) {
    const std::filesystem::path path = folder / kPipelineStoreName;
    auto read = files::read_bounded(path, kPipelineStoreMaxBytes);
    if (!read) {
        const std::error_code error = read.error();
        if (error == std::errc::no_such_file_or_directory) return passed_over(std::string(kStoreMissing));
        if (error == std::errc::is_a_directory) return passed_over(std::string(kStoreFolder));
        if (error == std::errc::invalid_argument) return passed_over(std::string(kStoreNotAFile));
        if (error == std::errc::file_too_large) return passed_over(std::string(kStoreOversized));
        return passed_over(path.string() + ": " + error.message());
    }
    const std::string_view bytes = *read;
    if (bytes.empty()) return passed_over(std::string(kStoreEmpty));
    // A short file that agrees with the magic as far as it goes is reported as cut off, another as
    // not ours. `substr` stops at the magic's end, so a longer stub is compared with all of it.
    if (bytes.size() < kPipelineStoreHeaderBytes) {
        return passed_over(std::string(bytes.starts_with(kPipelineStoreMagic.substr(0, bytes.size())) ? kStoreTruncated
                                                                                                       : kStoreNotOurs));
    }
    if (!bytes.starts_with(kPipelineStoreMagic)) return passed_over(std::string(kStoreNotOurs));
    const std::uint64_t length = read_u64(bytes, 8);
    // The header check above keeps this from wrapping. Comparing the stored length with what is
    // held, and not adding the header to it, avoids overflow when the length is huge.
    const std::uint64_t held = bytes.size() - kPipelineStoreHeaderBytes;
    if (length > held) return passed_over(std::string(kStoreTruncated));
    if (length < held) return passed_over(std::string(kStoreTrailing));
    const std::span<const std::uint8_t> payload = as_bytes(bytes.substr(kPipelineStoreHeaderBytes));
    const formats::Sha256Digest digest = formats::sha256(payload);
    if (std::memcmp(digest.data(), bytes.data() + 16, digest.size()) != 0) return passed_over(std::string(kStoreDamaged));
    // The digest shows only that the payload is as it was written; whether it fits this device is
    // a separate question.
    if (!gpu::pipeline_cache_matches(payload, device)) return passed_over(std::string(kStoreForeign));
    return {{payload.begin(), payload.end()}, std::nullopt};
}

std::string pipeline_store_bytes(std::span<const std::uint8_t> payload) {
    std::string bytes(kPipelineStoreMagic);
    for (std::size_t i = 0; i < 8; ++i) bytes += static_cast<char>(static_cast<std::uint64_t>(payload.size()) >> (8 * i));
    const formats::Sha256Digest digest = formats::sha256(payload);
    bytes.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    bytes.append(reinterpret_cast<const char*>(payload.data()), payload.size());
    return bytes;
}

std::expected<void, std::string> write_pipeline_store(const std::filesystem::path& folder,
                                                      std::span<const std::uint8_t> payload) {
    if (auto made = files::create_folders(folder); !made) return made;
    const std::filesystem::path path = folder / kPipelineStoreName;
    // symlink_status does not follow links, so a link to a folder is not taken for a folder here.
    std::error_code ec;
    // Only an empty folder goes; one that holds anything is the user's and stays.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)) &&
        !std::filesystem::remove(path, ec))
        return std::unexpected(path.string() + ": " + std::string(kStoreFolder));
    return files::write_file(path, pipeline_store_bytes(payload));
}

std::expected<WorldRenderer, std::string> create_world_renderer_kept(
    const gpu::Device& device, gpu::TextureFormat surface_format, std::uint32_t width, std::uint32_t height,
    bool high_quality, const std::filesystem::path& folder, std::FILE* log,
    std::span<const gpu::PrebuiltEntry> prebuilt) {
    const StoredPipelines stored = read_pipeline_store(folder, gpu::pipeline_cache_identity(device));
    if (stored.ignored) std::fprintf(log, "world pipeline cache ignored: %s\n", stored.ignored->c_str());
    const gpu::PipelineCache cache = gpu::create_pipeline_cache(device, stored.payload);
    const WorldBuild build{.workers = kWorldBuildWorkers, .cache = &cache, .prebuilt = prebuilt};
    auto renderer = create_world_renderer(device, surface_format, width, height, high_quality, build);
    // A failed build returns before the store is touched.
    if (!renderer) return renderer;
    const std::vector<std::uint8_t> now = cache.data();
    // A store that was passed over left an empty payload, so whatever the cache now holds replaces
    // it. An unchanged cache costs no write.
    if (now != stored.payload) {
        if (auto written = write_pipeline_store(folder, now); !written)
            std::fprintf(log, "world pipeline cache not written: %s\n", written.error().c_str());
    }
    return renderer;
}

}  // namespace qm::world
