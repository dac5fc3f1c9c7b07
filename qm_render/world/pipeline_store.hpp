#pragma once

// The driver's pipeline cache of the world and character pipelines, kept between starts in
// one file of the user's cache folder. The file is outside input: it is read whole only when
// it is a regular file of at most 64 MiB, its payload's length and SHA-256 must match our
// header, and the driver's own header in the payload must name this device and driver.
// Anything else is ignored with one line saying why, and the world is built as if no cache
// existed. Nothing else in the folder is read.
//
// File: "QMPCACHE", the payload's length (u64, little-endian), the payload's SHA-256, then
// the payload, the driver's cache data as the driver gave it.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_render/gpu/pipeline_cache.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::world {

inline constexpr std::string_view kPipelineStoreName = "world-pipelines.bin";
inline constexpr std::string_view kPipelineStoreMagic = "QMPCACHE";
inline constexpr std::size_t kPipelineStoreHeaderBytes = 8 + 8 + 32;
inline constexpr std::uint64_t kPipelineStoreMaxBytes = std::uint64_t{64} << 20;

// Why a stored cache was passed over.
inline constexpr std::string_view kStoreMissing = "no cache file yet";
inline constexpr std::string_view kStoreFolder = "a folder stands in its place";
inline constexpr std::string_view kStoreNotAFile = "it is not a regular file";
inline constexpr std::string_view kStoreEmpty = "the file is empty";
inline constexpr std::string_view kStoreOversized = "the file is larger than 64 MiB";
inline constexpr std::string_view kStoreTruncated = "the file is truncated";
inline constexpr std::string_view kStoreNotOurs = "it is not a pipeline cache file";
inline constexpr std::string_view kStoreTrailing = "the file runs on past its payload";
inline constexpr std::string_view kStoreDamaged = "the payload does not match its checksum";
inline constexpr std::string_view kStoreForeign = "it was written for another device or driver";

struct StoredPipelines {
    // The driver's cache data; empty when the file was passed over.
    std::vector<std::uint8_t> payload;
    // Why it was passed over; a system error reads "{path}: {reason}".
    std::optional<std::string> ignored;
};

// The payload of `folder`'s cache file when it is sound and written for `device`.
StoredPipelines read_pipeline_store(const std::filesystem::path& folder, const gpu::PipelineCacheIdentity& device);

// The whole file for a payload: our header, then the payload.
std::string pipeline_store_bytes(std::span<const std::uint8_t> payload);

// Writes the file under a temporary name and renames it into place, making the folder first;
// an empty folder standing in the file's place is removed. Fails with the reason.
std::expected<void, std::string> write_pipeline_store(const std::filesystem::path& folder,
                                                      std::span<const std::uint8_t> payload);

// The world renderer built through the cache kept in `folder`: the file is read and checked,
// the renderer built through a driver cache seeded with it, and the cache written back when
// it holds more than was read. A file passed over or not written gives one line to `log`;
// the renderer is built either way. `prebuilt` holds entry points compiled when the program
// was built.
std::expected<WorldRenderer, std::string> create_world_renderer_kept(
    const gpu::Device& device, gpu::TextureFormat surface_format, std::uint32_t width, std::uint32_t height,
    bool high_quality, const std::filesystem::path& folder, std::FILE* log,
    std::span<const gpu::PrebuiltEntry> prebuilt = {});

}  // namespace qm::world
