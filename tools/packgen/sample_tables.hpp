#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "qm_formats/manifest.hpp"

namespace qm::packgen {

// The continent and overview tile of the sample tables.
inline constexpr std::uint16_t kSampleContinent = 3;
inline constexpr std::int32_t kSampleTileX = 0;
inline constexpr std::int32_t kSampleTileZ = 0;

// Writes the sample tables that the readers and loaders accept: "items.bin",
// "item-names.json", "townsfolk.json", "planet.bin" (one continent, one place), its
// "continent_3.bin", "overview_0_0.bin", "services.bin", "sounds.bin", "mounts.bin" and
// "festivals.json".
std::expected<void, std::string> write_sample_table_files(const std::filesystem::path& folder);

// The sample tables and a manifest of the folder.
std::expected<formats::Manifest, std::string> write_sample_tables(
    const std::filesystem::path& folder);

}  // namespace qm::packgen
