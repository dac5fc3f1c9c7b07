/*
 * Encodes the sample tables and writes them to a folder, creating the folder if needed. All the
 * files are built in memory as pairs of name and bytes before one loop writes them out, and the
 * first failure ends the work. Writing the files is kept apart from writing the manifest, so that
 * a larger pack can add and replace files before its manifest is made.
 */
#include "tools/packgen/sample_tables.hpp"

#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "qm_core/result.hpp"
#include "tools/packgen/festivals_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/items_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/mounts_writer.hpp"
#include "tools/packgen/overview_writer.hpp"
#include "tools/packgen/services_writer.hpp"
#include "tools/packgen/sounds_writer.hpp"

namespace qm::packgen {

namespace {

// The JSON writers give text, and this copies it into the byte form the table below shares with
// the binary files.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

std::expected<void, std::string> write_sample_table_files(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists is no error.
    if (error) return std::unexpected(folder.string() + ": " + error.message());
    const std::pair<std::string, std::vector<std::uint8_t>> files[] = {
        {"items.bin", write_items(sample_items(), 2)},
        {"item-names.json", bytes_of(write_item_names(sample_item_names()))},
        {"townsfolk.json", bytes_of(write_townsfolk(sample_townsfolk()))},
        {"planet.bin", write_planet(sample_planet(kSampleContinent))},
        {overview::continent_overview_name(kSampleContinent),
         write_continent_overview(sample_continent_overview(kSampleContinent))},
        {overview::overview_tile_name(kSampleTileX, kSampleTileZ),
         write_overview_tile(sample_overview_tile(kSampleTileX, kSampleTileZ))},
        {"services.bin", write_services(sample_services(), 4)},
        {"sounds.bin", write_sound_bank(sample_sound_bank())},
        {"mounts.bin", write_mounts(sample_mounts())},
        {"festivals.json", bytes_of(write_festivals(sample_festivals()))},
    };
    for (const auto& [name, bytes] : files) {
        // Stops at the first failed write; the files written before it stay in the folder.
        if (auto written = write_file(folder / name, bytes); !written) return written;
    }
    return {};
}

std::expected<formats::Manifest, std::string> write_sample_tables(
    const std::filesystem::path& folder) {
    // The files come first, because the manifest is made from what the folder holds.
    QM_TRY_VOID(write_sample_table_files(folder));
    return write_folder_manifest(folder);
}

}  // namespace qm::packgen
