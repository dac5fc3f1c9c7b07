// test-labels: formats
#include "tools/packgen/sample_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/festival.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/play_tables.hpp"
#include "qm_formats/services.hpp"
#include "qm_formats/sounds.hpp"
#include "tools/packgen/commands.hpp"
#include "tools/packgen/festivals_writer.hpp"
#include "tools/packgen/items_writer.hpp"
#include "tools/packgen/mounts_writer.hpp"
#include "tools/packgen/services_writer.hpp"
#include "tools/packgen/sounds_writer.hpp"

namespace qm::packgen {
namespace {

// GoogleTest builds a new fixture for each test, so every test here writes its own pack with the
// "tables" command and reads it back through the manifest.
class SampleTables : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ostringstream out;
        std::ostringstream err;
        const std::vector<std::string> args{"tables", dir_.string()};
        ASSERT_EQ(run(args, out, err), 0) << err.str();
        auto manifest = packs::read_folder_manifest(dir_);
        ASSERT_TRUE(manifest.has_value()) << manifest.error().full_text();
        manifest_ = std::move(*manifest);
    }

    // Finds the chunk by its path in the manifest, then reads it through read_verified_chunk. A
    // missing or unreadable file records a failure and gives empty bytes, since the ASSERT macros
    // cannot be used in a function that returns a value.
    std::vector<std::uint8_t> file(std::string_view name) {
        const auto chunk =
            std::find_if(manifest_.chunks.begin(), manifest_.chunks.end(),
                         [&](const formats::ManifestChunk& c) { return c.path == name; });
        EXPECT_NE(chunk, manifest_.chunks.end()) << name;
        // EXPECT_NE lets the function run on, so this return keeps the end iterator from being
        // dereferenced below.
        if (chunk == manifest_.chunks.end()) return {};
        auto bytes = packs::read_verified_chunk(dir_, *chunk);
        EXPECT_TRUE(bytes.has_value()) << name;
        return bytes ? *bytes : std::vector<std::uint8_t>{};
    }

    qm::testing::TempFolder folder_;
    // Built from folder_, so it must stay declared after it: members are initialised in the order
    // of declaration.
    std::filesystem::path dir_ = folder_.path() / "pack";
    formats::Manifest manifest_;
};

TEST_F(SampleTables, PlayTablesLoad) {
    auto tables = packs::load_item_tables(dir_);
    ASSERT_TRUE(tables.has_value()) << tables.error();
    // The outer result tells whether the read failed, the inner one whether there were tables at
    // all; both must hold before the double dereference below.
    ASSERT_TRUE(tables->has_value());
    EXPECT_EQ((*tables)->items, sample_items());
    EXPECT_EQ((*tables)->names, sample_item_names());
    EXPECT_EQ((*tables)->townsfolk, sample_townsfolk());
}

TEST_F(SampleTables, PlanetGlobeBuilds) {
    // Counted because the expectations inside the callback would pass unnoticed if it never ran.
    int built = 0;
    std::ostringstream err;
    packs::load_planet(
        [&](const overview::Planet& planet,
            const overview::ContinentOverview& o) -> std::expected<void, std::string> {
            ++built;
            EXPECT_EQ(planet.places.size(), 1u);
            EXPECT_EQ(o.continent, kSampleContinent);
            return {};
        },
        dir_, err, true);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(err.str(), "");
}

TEST_F(SampleTables, EveryOtherFileReads) {
    const auto tile = overview::read_overview_tile(
        file(overview::overview_tile_name(kSampleTileX, kSampleTileZ)));
    ASSERT_TRUE(tile.has_value()) << tile.error();
    EXPECT_EQ(tile->x, kSampleTileX);
    const auto services = formats::read_services(file("services.bin"));
    ASSERT_TRUE(services.has_value()) << services.error();
    EXPECT_EQ(*services, sample_services());
    const auto sounds = formats::read_sound_bank(file("sounds.bin"));
    ASSERT_TRUE(sounds.has_value()) << sounds.error();
    EXPECT_EQ(*sounds, sample_sound_bank());
    const auto mounts = formats::read_mounts(file("mounts.bin"));
    ASSERT_TRUE(mounts.has_value()) << mounts.error();
    EXPECT_EQ(*mounts, sample_mounts());
    // Kept in a variable because the string_view below only points at these bytes, and its data
    // and size must come from the same vector.
    const auto bytes = file("festivals.json");
    const auto festivals = formats::read_festivals(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(festivals.has_value()) << festivals.error().message;
    EXPECT_EQ(*festivals, sample_festivals());
}

}  // namespace
}  // namespace qm::packgen
