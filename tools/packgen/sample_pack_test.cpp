// test-labels: formats packgen
#include "tools/packgen/sample_pack.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qm_core/hex.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/festival.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/library.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/play_tables.hpp"
#include "qm_formats/services.hpp"
#include "qm_formats/sounds.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/tile.hpp"
#include "tools/packgen/commands.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/flight_routes_writer.hpp"
#include "tools/packgen/foliage_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::packgen {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string text_of(std::string_view refusal) { return std::string(refusal); }

class SamplePack : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ostringstream out;
        std::ostringstream err;
        const std::vector<std::string> args{"sample", dir_.string()};
        ASSERT_EQ(run(args, out, err), 0) << err.str();
        auto manifest = packs::read_folder_manifest(dir_);
        ASSERT_TRUE(manifest.has_value()) << manifest.error().full_text();
        manifest_ = std::move(*manifest);
    }

    Bytes file(std::string_view name) {
        auto bytes = packs::read_named_chunk(manifest_, dir_, name);
        EXPECT_TRUE(bytes.has_value()) << bytes.error().full_text();
        return bytes ? *bytes : Bytes{};
    }

    qm::testing::TempFolder folder_;
    std::filesystem::path dir_ = folder_.path() / "pack";
    formats::Manifest manifest_;
};

TEST_F(SamplePack, TheManifestProvesEveryFileAndEachIsAcceptedByItsReader) {
    EXPECT_EQ(manifest_, *manifest_of_folder(dir_)) << "every file of the folder is listed";

    using Reader = std::function<std::string(const Bytes&)>;
    const auto refusal = [](const auto& result) {
        return result ? std::string() : text_of(result.error());
    };
    const std::map<std::string, Reader> readers = {
        {"continent.bin", [&](const Bytes& b) { return refusal(continent::read_continent(b)); }},
        {"envelope.bin",
         [&](const Bytes& b) {
             return refusal(formats::read_envelope(manifest_, std::span<const std::uint8_t>(b)));
         }},
        {"library.bin", [&](const Bytes& b) { return refusal(library::read_library(b)); }},
        {foliage_chunk_name(kTreeSpecies),
         [&](const Bytes& b) { return refusal(foliage::read_foliage(b)); }},
        {"planet.bin", [&](const Bytes& b) { return refusal(overview::read_planet(b)); }},
        {overview::continent_overview_name(3),
         [&](const Bytes& b) { return refusal(overview::read_continent_overview(b)); }},
        {overview::overview_tile_name(0, 0),
         [&](const Bytes& b) { return refusal(overview::read_overview_tile(b)); }},
        {"services.bin", [&](const Bytes& b) { return refusal(formats::read_services(b)); }},
        {"sounds.bin", [&](const Bytes& b) { return refusal(formats::read_sound_bank(b)); }},
        {"mounts.bin", [&](const Bytes& b) { return refusal(formats::read_mounts(b)); }},
        {"festivals.json",
         [&](const Bytes& b) {
             const auto read = formats::read_festivals(
                 std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
             return read ? std::string() : read.error().message;
         }},
        {"flight-routes.json",
         [&](const Bytes& b) {
             const auto read =
                 FlightRoute::from_json(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
             if (!read) return read.error().message;
             return *read == sample_flight_routes() ? std::string() : std::string("other routes");
         }},
    };
    // The item tables are proved and read together by their own loader.
    const std::set<std::string> tables = {"items.bin", "item-names.json", "townsfolk.json"};
    std::size_t server_tiles = 0;
    std::size_t client_tiles = 0;
    for (const auto& chunk : manifest_.chunks) {
        SCOPED_TRACE(chunk.path);
        const Bytes bytes = file(chunk.path);
        if (formats::parse_tile_name(chunk.path, "tile_", ".bin")) {
            ++server_tiles;
            EXPECT_EQ(refusal(tile::read_server_tile(bytes)), "");
        } else if (formats::parse_tile_name(chunk.path, "client_", ".bin")) {
            ++client_tiles;
            EXPECT_EQ(refusal(formats::read_client_tile(bytes)), "");
        } else if (const auto reader = readers.find(chunk.path); reader != readers.end()) {
            EXPECT_EQ(reader->second(bytes), "");
        } else {
            EXPECT_TRUE(tables.contains(chunk.path)) << "a file no test reads";
        }
    }
    EXPECT_EQ(server_tiles, 9u);
    EXPECT_EQ(client_tiles, 9u);
    EXPECT_EQ(manifest_.chunks.size(), 9u + 9u + readers.size() + tables.size());

    const auto play = packs::load_play_tables(dir_);
    ASSERT_TRUE(play.has_value()) << play.error();
    EXPECT_TRUE(play->townsfolk.has_value());
}

TEST_F(SamplePack, ClientTilesAgreeWithTheirServerTiles) {
    const auto continent = continent::read_continent(file("continent.bin"));
    ASSERT_TRUE(continent.has_value()) << continent.error();
    std::size_t trees = 0;
    std::size_t water_cells = 0;
    for (std::int32_t z = -1; z <= 1; ++z) {
        for (std::int32_t x = -1; x <= 1; ++x) {
            SCOPED_TRACE(::testing::Message() << "tile " << x << ", " << z);
            const auto server = tile::read_server_tile(file(tile_chunk_name(x, z)));
            ASSERT_TRUE(server.has_value()) << server.error();
            const auto client = formats::read_client_tile(
                file("client_" + std::to_string(x) + "_" + std::to_string(z) + ".bin"));
            ASSERT_TRUE(client.has_value()) << client.error();
            EXPECT_EQ(client->key, (TileKey{x, z}));

            // Every trunk switch has its site, whose species the continent and the pack know.
            for (const tile::Cylinder& cylinder : server->cylinders) {
                if (!cylinder.switch_id || *cylinder.switch_id >> 48 != 0x8000) continue;
                ++trees;
                const auto& sites = client->plant_sites[0].sites;
                const auto site =
                    std::find_if(sites.begin(), sites.end(), [&](const plant::PlantSite& s) {
                        return s.grid_index == (*cylinder.switch_id & 0xFFFF);
                    });
                ASSERT_NE(site, sites.end());
                EXPECT_EQ(site->state, 0x60);
                const std::uint16_t species = client->slot_tables[0][site->state & 15];
                EXPECT_TRUE(std::any_of(
                    continent->tree_species.begin(), continent->tree_species.end(),
                    [&](const continent::TreeSpecies& s) { return s.code == species; }));
                EXPECT_FALSE(file(foliage_chunk_name(species)).empty());
            }
            // The water looks lie exactly over the server tile's water.
            for (std::size_t cz = 0; cz < tile::kCellsPerSide; ++cz) {
                for (std::size_t cx = 0; cx < tile::kCellsPerSide; ++cx) {
                    const bool water =
                        server->water && tile::cell_flag(server->water->cells, cx, cz);
                    const bool look = client->water_look_cells[cz * tile::kCellsPerSide + cx] != 0;
                    EXPECT_EQ(look, water) << cx << ", " << cz;
                    water_cells += water ? 1 : 0;
                }
            }
        }
    }
    EXPECT_EQ(trees, 1u);
    EXPECT_GT(water_cells, 0u);
}

TEST(SampleResources, TheLocalTileAndItsDigestLieOutsideThePack) {
    qm::testing::TempFolder folder;
    const std::filesystem::path pack = folder.path() / "pack";
    const std::filesystem::path resources = folder.path() / "Resources";
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(run(std::vector<std::string>{"sample", pack.string(), "--resources", resources.string()}, out, err), 0) << err.str();

    const auto tile_bytes = read_file(resources / "tile.bin");
    ASSERT_TRUE(tile_bytes.has_value()) << tile_bytes.error();
    const auto centre = read_file(pack / "tile_0_0.bin");
    ASSERT_TRUE(centre.has_value()) << centre.error();
    EXPECT_EQ(*tile_bytes, *centre);
    const auto server = tile::read_server_tile(*tile_bytes);
    ASSERT_TRUE(server.has_value()) << server.error();
    EXPECT_EQ(server->key, (TileKey{0, 0}));

    const auto digest = read_file(resources / "tile.sha256");
    ASSERT_TRUE(digest.has_value()) << digest.error();
    EXPECT_EQ(std::string(digest->begin(), digest->end()),
              hex::encode_lower(formats::sha256(*tile_bytes)) + "\n");
    const auto manifest = packs::read_folder_manifest(pack);
    ASSERT_TRUE(manifest.has_value()) << manifest.error().full_text();
    for (const auto& chunk : manifest->chunks) EXPECT_FALSE(chunk.path.starts_with("tile."));

    EXPECT_EQ(run(std::vector<std::string>{"sample", pack.string(), "--resources"}, out, err), 2);
    EXPECT_EQ(run(std::vector<std::string>{"sample", pack.string(), "--other", resources.string()}, out, err), 2);
}

}  // namespace
}  // namespace qm::packgen
