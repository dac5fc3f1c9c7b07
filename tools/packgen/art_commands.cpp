/*
 * Turns command-line words into sample files for the client: a library, a foliage species or a
 * client tile. Arguments are parsed first, bad values get a message on err and status 2, and the
 * content is built in memory before write_or_report stores it and supplies the final status. The
 * tile command has the longest path: its trees come either from coordinate words or from the
 * server tile in the same folder. Both sources pass through one set of grid cells before the tile
 * is built, checked and written.
 */
#include "tools/packgen/art_commands.hpp"

#include <charconv>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/command_helpers.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/foliage_writer.hpp"
#include "tools/packgen/library_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::packgen {

namespace {

// "x,y,z" or "x,y,z,stage".
std::optional<TreePlacement> parse_tree(std::string_view text) {
    // Empty fields are kept, so "1,,2" counts as three fields and its middle one goes to
    // parse_number as empty text instead of the later fields moving up.
    std::vector<std::string_view> fields;
    while (true) {
        const auto comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (fields.size() != 3 && fields.size() != 4) return std::nullopt;
    const auto x = parse_number<float>(fields[0]);
    const auto y = parse_number<float>(fields[1]);
    const auto z = parse_number<float>(fields[2]);
    if (!x || !y || !z) return std::nullopt;
    // The grid index stays unset, which makes tree_client_tile derive the cell from x and z. Stage
    // 6 stands unless a fourth field replaces it.
    TreePlacement tree{{*x, *y, *z}, 6, std::nullopt};
    if (fields.size() == 4) {
        const auto stage = parse_number<std::uint8_t>(fields[3]);
        if (!stage || *stage > 6) return std::nullopt;
        tree.stage = *stage;
    }
    return tree;
}

// Prints the reason for a failure itself, so the caller only has to turn an empty result into
// status 1.
std::optional<tile::ServerTile> read_server_tile(const std::filesystem::path& path,
                                                 std::ostream& err) {
    const auto bytes = read_file(path);
    if (!bytes) {
        err << "packgen: " << bytes.error() << "\n";
        return std::nullopt;
    }
    auto server = tile::read_server_tile(*bytes);
    if (!server) {
        err << "packgen: " << path.string() << ": " << server.error() << "\n";
        return std::nullopt;
    }
    return std::move(*server);
}

}  // namespace

int library_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) return -1;
    return write_or_report(std::filesystem::path(args[0]) / library::kLibraryFileName,
                           write_library(sample_library()), out, err);
}

int foliage_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() != 3 && args.size() != 4) return -1;
    const auto species = parse_number<std::uint16_t>(args[1]);
    const auto plant_class = parse_number<std::uint8_t>(args[2]);
    const auto variants =
        args.size() == 4 ? parse_number<std::uint8_t>(args[3]) : std::optional<std::uint8_t>(1);
    // Each optional is tested before it is read, so the order inside each pair matters. A left-out
    // VARIANTS arrives here as 1 and passes.
    if (!species || *species == 0 || !plant_class || *plant_class > foliage::kMaxPlantClass ||
        !variants || *variants < 1 || *variants > foliage::kMaxVariants) {
        err << "packgen: foliage takes a SPECIES of 1 to 65535, a CLASS of 0 to 4 and 1 to 3 "
               "VARIANTS\n";
        return 2;
    }
    return write_or_report(std::filesystem::path(args[0]) / foliage_chunk_name(*species),
                           write_foliage(sample_foliage(*species, *plant_class, *variants)), out,
                           err);
}

int client_tile_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    if (args.size() < 3) return -1;
    const auto x = parse_number<std::int32_t>(args[1]);
    const auto z = parse_number<std::int32_t>(args[2]);
    if (!x || !z) {
        err << "packgen: client-tile takes i32 X and Z\n";
        return 2;
    }
    const TileKey key{*x, *z};
    // With only DIR X Z this bare tile is what gets written. A species without trees still
    // replaces it, with a tile that names the species but has no sites.
    formats::ClientTile tile = empty_client_tile(key);
    if (args.size() > 3) {
        const auto species = parse_number<std::uint16_t>(args[3]);
        if (!species || *species == 0) {
            err << "packgen: client-tile takes a SPECIES of 1 to 65535\n";
            return 2;
        }
        std::vector<TreePlacement> trees;
        std::set<std::uint32_t> cells;
        // The flag counts only as the fifth and last argument. With more words after it, it
        // reaches parse_tree as a single field and is refused with status 2.
        if (args.size() == 5 && args[4] == "--server-trees") {
            const auto server = read_server_tile(
                std::filesystem::path(args[0]) / tile_chunk_name(key.x, key.z), err);
            if (!server) return 1;
            trees = server_tile_trees(*server);
            for (const auto& tree : trees) {
                // Reading grid_index without a test relies on server_tile_trees setting it on each
                // tree. A repeat is caught here because tree_client_tile would fail a check on it;
                // the status is 1, not 2, since the trouble lies in the file and not in the
                // arguments.
                if (!cells.insert(*tree.grid_index).second) {
                    err << "packgen: two trunk switches name one site\n";
                    return 1;
                }
            }
        }
        for (const std::string& text : args.subspan(4)) {
            if (text == "--server-trees" && args.size() == 5) break;
            const auto tree = parse_tree(text);
            if (!tree) {
                err << "packgen: a tree is x,y,z or x,y,z,stage with a stage of 0 to 6: " << text
                    << "\n";
                return 2;
            }
            // A cell is 512 / 102, about 5.02, wide. "1,1,1" and "2,1,2" both scale to below 1 on
            // each axis, land in cell 0 and are refused.
            if (!cells.insert(tree_grid_index(tree->position.x, tree->position.z)).second) {
                err << "packgen: two trees share a grid cell: " << text << "\n";
                return 2;
            }
            trees.push_back(*tree);
        }
        tile = tree_client_tile(key, *species, trees);
    }
    // Trees outside the tile get this far, because tree_grid_index clamps: x = 512 scales to 102
    // and is cut to column 101. Checking before the write means that a refused tile leaves no file
    // behind.
    if (auto checked = tile.check(); !checked) {
        err << "packgen: client tile refused: " << checked.error() << "\n";
        return 2;
    }
    return write_or_report(std::filesystem::path(args[0]) / client_tile_chunk_name(key),
                           write_client_tile(tile), out, err);
}

}  // namespace qm::packgen
