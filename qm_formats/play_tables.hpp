#pragma once

// Loads the item table, the item names and the townsfolk table of a pack folder. The tables
// are handed back whole; the play state of a session is built from them by its owner.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_formats/items.hpp"
#include "qm_formats/manifest.hpp"
#include "qm_proto/tables/townsfolk_table.hpp"

namespace qm::packs {

inline constexpr std::string_view kItemContentAbsent = "item content is absent from the manifest";
inline constexpr std::string_view kItemContentDiffers = "item content differs from the manifest";

struct PlayTables {
    formats::ItemTable items;
    formats::ItemNames names;
    std::optional<TownsfolkTable> townsfolk;  // when the manifest lists "townsfolk.json"
};

using LoadError = std::string;

// The bytes of the first chunk named `name`, proved against the manifest.
std::expected<std::vector<std::uint8_t>, LoadError> check_item_content(
    const formats::Manifest& manifest, const std::filesystem::path& folder, std::string_view name);

// Nothing when the folder holds no item tables, listed or on disk.
std::expected<std::optional<PlayTables>, LoadError> load_item_tables(
    const std::filesystem::path& folder);

std::expected<PlayTables, LoadError> load_play_tables(const std::filesystem::path& folder);

}  // namespace qm::packs
