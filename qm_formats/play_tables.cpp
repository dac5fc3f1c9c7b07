/*
 * Loads a pack folder's item tables and its townsfolk table, if listed, through the folder's
 * manifest. load_item_tables first decides whether the folder has item tables at all, and if so
 * hands over to load_play_tables, which can also be called directly. There, each file passes
 * check_item_content before its bytes are parsed, and the parsed tables are then checked for
 * content. The first failure ends the load and comes back as text, so no partly filled result is
 * returned.
 */
#include "qm_formats/play_tables.hpp"

#include <algorithm>
#include <system_error>

#include "qm_core/result.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/townsfolk.hpp"

namespace qm::packs {

namespace {

constexpr std::string_view kItemsName = "items.bin";
constexpr std::string_view kItemNamesName = "item-names.json";
constexpr std::string_view kTownsfolkName = "townsfolk.json";

bool lists(const formats::Manifest& manifest, std::string_view name) {
    return std::any_of(manifest.chunks.begin(), manifest.chunks.end(),
                       [&](const formats::ManifestChunk& chunk) { return chunk.path == name; });
}

// The view borrows the bytes, so the vector must outlive its use.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, LoadError> check_item_content(
    const formats::Manifest& manifest, const std::filesystem::path& folder, std::string_view name) {
    const auto chunk =
        std::find_if(manifest.chunks.begin(), manifest.chunks.end(),
                     [&](const formats::ManifestChunk& c) { return c.path == name; });
    if (chunk == manifest.chunks.end()) return std::unexpected(LoadError(kItemContentAbsent));
    auto bytes = read_verified_chunk(folder, *chunk);
    if (!bytes) {
        // A file system failure keeps the system's own message, so a missing file reads
        // differently from one whose content doesn't match.
        if (const auto* file = std::get_if<FileSystemError>(&bytes.error()))
            return std::unexpected(file->code.message());
        return std::unexpected(LoadError(kItemContentDiffers));
    }
    return std::move(*bytes);
}

std::expected<std::optional<PlayTables>, LoadError> load_item_tables(
    const std::filesystem::path& folder) {
    // Wraps the plain result in an optional, so that success with tables and success without them
    // share one return type.
    const auto load = [&]() -> std::expected<std::optional<PlayTables>, LoadError> {
        QM_TRY_LET(tables, load_play_tables(folder));
        return std::optional<PlayTables>(std::move(*tables));
    };
    // A manifest that can't be read is no error yet: the disk check below decides whether item
    // files make it one. One that is read but can't be parsed is refused at once.
    if (auto bytes = read_bounded_file(folder / kManifestFileName, formats::kMaxManifestSize)) {
        auto manifest = formats::read_manifest(*bytes);
        if (!manifest) return std::unexpected(LoadError(manifest.error()));
        // One of the two names is enough. A half-present pair is then refused by the load and not
        // mistaken for a folder without items.
        if (lists(*manifest, kItemsName) || lists(*manifest, kItemNamesName)) return load();
    }
    // With an error code passed in, exists() returns false on failure and doesn't throw, so a file
    // that can't be queried counts as absent.
    std::error_code ignored;
    if (std::filesystem::exists(folder / kItemsName, ignored) ||
        std::filesystem::exists(folder / kItemNamesName, ignored)) {
        return load();
    }
    return std::optional<PlayTables>{};
}

std::expected<PlayTables, LoadError> load_play_tables(const std::filesystem::path& folder) {
    auto manifest = read_folder_manifest(folder);
    if (!manifest) return std::unexpected(manifest.error().full_text());
    QM_TRY_LET(item_bytes, check_item_content(*manifest, folder, kItemsName));
    auto items = formats::read_items(*item_bytes);
    if (!items) return std::unexpected(LoadError(items.error()));
    QM_TRY_LET(name_bytes, check_item_content(*manifest, folder, kItemNamesName));
    auto names = formats::read_item_names(as_text(*name_bytes));
    if (!names) return std::unexpected(std::move(names.error().message));
    // Both files can be valid alone and still not belong together, so they are compared once both
    // are parsed.
    if (auto agreed = formats::check_item_names(*items, *names); !agreed)
        return std::unexpected(LoadError(agreed.error()));
    PlayTables tables{std::move(*items), std::move(*names), std::nullopt};
    // The manifest decides, not the disk: an unlisted townsfolk.json is left unread.
    if (lists(*manifest, kTownsfolkName)) {
        QM_TRY_LET(bytes, check_item_content(*manifest, folder, kTownsfolkName));
        auto table = TownsfolkTable::from_json(as_text(*bytes));
        if (!table) return std::unexpected(std::move(table.error().message));
        if (auto valid = townsfolk::validate_table(*table); !valid)
            return std::unexpected(LoadError(valid.error()));
        tables.townsfolk = std::move(*table);
    }
    return tables;
}

}  // namespace qm::packs
