#pragma once

// Builds the Scene of one pack folder round a centre tile, with every cross-file check. All
// or nothing: the first failure returns its text and nothing read is kept.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_formats/manifest.hpp"
#include "qm_proto/tables/townsfolk_table.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::scene {

using LoadError = std::string;

inline constexpr std::size_t kMaxTiles = 960;
inline constexpr std::string_view kNegativeRadius = "negative tile radius";
inline constexpr std::string_view kBuildsNeedBase = "character builds require characters.bin";
inline constexpr std::string_view kBuildsNeedBody = "character builds require a canonical body";
inline constexpr std::string_view kPeoplesNeedBase = "the peoples' bodies require characters.bin";
inline constexpr std::string_view kTownsfolkDiffers =
    "townsfolk.json does not match the pack manifest";
inline constexpr std::string_view kMountsNeedRider = "mount bodies require a rider body";
inline constexpr std::string_view kInvalidMountCode = "invalid mount body code";
inline constexpr std::string_view kMountNotInTable = "mount body absent from mount table";
inline constexpr std::string_view kDuplicateMount = "duplicate mount body";
inline constexpr std::string_view kCreaturesNeedRider = "creature bodies require a rider body";
inline constexpr std::string_view kInvalidCreatureCode = "invalid creature body code";
inline constexpr std::string_view kDuplicateCreature = "duplicate or zero creature body code";

// A build's bodies [start, end) in the body list, by build name.
using BuildNames = std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>;

// The whole file, or "{path}: {system error}".
std::expected<std::vector<std::uint8_t>, LoadError> read_pack_file(
    const std::filesystem::path& path);

// The next entry name of a listing; unreadable entries and names that are not UTF-8 are
// passed over. None at the end.
std::optional<std::string> list_pack_files(std::filesystem::directory_iterator& listing);

// The last write of the folder's "manifest.bin", the Unix epoch when it cannot be read.
std::chrono::system_clock::time_point manifest_stamp(const std::filesystem::path& folder);
inline std::chrono::system_clock::time_point manifest_time(const std::filesystem::path& folder) {
    return manifest_stamp(folder);
}

// With a manifest, whether it lists the name; without, whether the file is on disk.
bool pack_has_file(const formats::Manifest* manifest, const std::filesystem::path& folder,
                   std::string_view name);

// One step over the residents: the next one that gets a body, as (number, body index).
// `counter` counts the residents taken so far.
std::optional<std::pair<std::uint16_t, std::uint64_t>> next_resident_body(
    std::span<const TownsfolkDef> residents, std::size_t& counter, const BuildNames& builds);
inline std::optional<std::pair<std::uint16_t, std::uint64_t>> resident_builds(
    std::span<const TownsfolkDef> residents, std::size_t& counter, const BuildNames& builds) {
    return next_resident_body(residents, counter, builds);
}

std::map<std::uint16_t, std::uint64_t> resident_bodies(std::span<const TownsfolkDef> residents,
                                                       const BuildNames& builds);

std::expected<Scene, LoadError> load_scene(const std::filesystem::path& folder, TileKey centre,
                                           std::int32_t radius);

// The continent loader's entry: refuses a negative radius, else loads.
std::expected<Scene, LoadError> load_checked(const std::filesystem::path& folder, TileKey centre,
                                             std::int32_t radius);

}  // namespace qm::scene
