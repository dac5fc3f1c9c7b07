// test-labels: formats packgen
#include "tools/packgen/sample_pack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qm_core/hex.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_formats/client_tile.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/creature_names.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_formats/festival.hpp"
#include "qm_formats/foliage.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_formats/library.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/places.hpp"
#include "qm_formats/residents.hpp"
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
#include "tools/packgen/sample_cast.hpp"
#include "tools/packgen/sample_continent.hpp"

namespace qm::packgen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a reader's error text, so that it outlives the result it came from.
std::string text_of(std::string_view refusal) { return std::string(refusal); }

// A view of the bytes as text for the JSON readers, without a copy: it is valid only as long as
// `b` is.
std::string_view text_of(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Runs `packgen sample DIR`; the manifest it wrote, or none.
std::optional<formats::Manifest> write_sample(const std::filesystem::path& dir) {
    // Goes through the command line's own entry point, so argument handling is tested as well, and
    // then reads the manifest back from disk rather than trusting anything held in memory.
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> args{"sample", dir.string()};
    EXPECT_EQ(run(args, out, err), 0) << err.str();
    auto manifest = packs::read_folder_manifest(dir);
    EXPECT_TRUE(manifest.has_value()) << (manifest ? "" : manifest.error().full_text());
    if (!manifest) return std::nullopt;
    return std::move(*manifest);
}

// Every test gets a fixture of its own and so a freshly written pack in its own temporary folder;
// a test may change the files without disturbing another.
class SamplePack : public ::testing::Test {
  protected:
    void SetUp() override {
        auto manifest = write_sample(dir_);
        // A fatal failure here keeps the test body from running, so the tests can rely on
        // `manifest_` being filled.
        ASSERT_TRUE(manifest.has_value());
        manifest_ = std::move(*manifest);
    }

    // Reads a file by its name in the manifest, not by a bare path. A failure is recorded but does
    // not stop the test: the caller gets empty bytes, and its reader is then likely to fail as
    // well, so look at the first message.
    Bytes file(std::string_view name) {
        auto bytes = packs::read_named_chunk(manifest_, dir_, name);
        EXPECT_TRUE(bytes.has_value()) << bytes.error().full_text();
        return bytes ? *bytes : Bytes{};
    }

    // Must stay above `dir_`, whose initial value asks it for its path; members are initialised in
    // the order they are declared.
    qm::testing::TempFolder folder_;
    std::filesystem::path dir_ = folder_.path() / "pack";
    formats::Manifest manifest_;
};

TEST_F(SamplePack, TheManifestProvesEveryFileAndEachIsAcceptedByItsReader) {
    // One side is the manifest stored with the pack, the other is worked out afresh from the
    // folder, so a file that was added, dropped or changed after the manifest was written shows up
    // here.
    EXPECT_EQ(manifest_, *manifest_of_folder(dir_)) << "every file of the folder is listed";

    using Reader = std::function<std::string(const Bytes&)>;
    // An accepted file gives an empty string, so comparing with "" makes a failed check print the
    // reader's own reason.
    const auto refusal = [](const auto& result) {
        return result ? std::string() : text_of(result.error());
    };
    // Files with one fixed name each, keyed by that exact name. The size of this map also goes
    // into the total at the end of the test, so an entry whose file is not in the pack makes the
    // count fail even though its reader is never called.
    const std::map<std::string, Reader> readers = {
        {"continent.bin", [&](const Bytes& b) { return refusal(continent::read_continent(b)); }},
        {"envelope.bin",
         [&](const Bytes& b) {
             // The envelope is read against the manifest, so this reader needs more than the
             // bytes.
             return refusal(formats::read_envelope(manifest_, std::span<const std::uint8_t>(b)));
         }},
        {"library.bin", [&](const Bytes& b) { return refusal(library::read_library(b)); }},
        {foliage_chunk_name(kTreeSpecies),
         [&](const Bytes& b) { return refusal(foliage::read_foliage(b)); }},
        {foliage_chunk_name(kBushSpecies),
         [&](const Bytes& b) { return refusal(foliage::read_foliage(b)); }},
        {"planet.bin", [&](const Bytes& b) { return refusal(overview::read_planet(b)); }},
        {overview::continent_overview_name(3),
         [&](const Bytes& b) { return refusal(overview::read_continent_overview(b)); }},
        {"services.bin", [&](const Bytes& b) { return refusal(formats::read_services(b)); }},
        {"sounds.bin", [&](const Bytes& b) { return refusal(formats::read_sound_bank(b)); }},
        {"mounts.bin", [&](const Bytes& b) { return refusal(formats::read_mounts(b)); }},
        {"festivals.json",
         [&](const Bytes& b) {
             // The JSON readers give an error with a `message` member, which `refusal` does not
             // unwrap.
             const auto read = formats::read_festivals(text_of(b));
             return read ? std::string() : read.error().message;
         }},
        {"places.json",
         [&](const Bytes& b) {
             const auto read = formats::read_places(text_of(b));
             return read ? std::string() : read.error().message;
         }},
        {"residents.json",
         [&](const Bytes& b) {
             const auto read = formats::read_residents(text_of(b));
             if (!read) return read.error().message;
             // Being readable is not enough here: the residents read back must equal the ones the
             // sample was written from. The flight routes below are held to the same rule.
             return *read == sample_residents() ? std::string() : std::string("other residents");
         }},
        {"creature-names.json",
         [&](const Bytes& b) {
             const auto read = formats::read_creature_names(text_of(b));
             return read ? std::string() : read.error().message;
         }},
        {"flight-routes.json",
         [&](const Bytes& b) {
             const auto read = FlightRoute::from_json(text_of(b));
             if (!read) return read.error().message;
             return *read == sample_flight_routes() ? std::string() : std::string("other routes");
         }},
    };
    // Bodies, gear and faces of the builds, people packs, mounts and creatures.
    const auto is_cast = [](std::string_view path, std::string_view prefix) {
        // The prefix is matched without regard to what follows it, so the base file, the named
        // builds and the people packs can be counted together.
        return path.starts_with(prefix) && path.ends_with(".bin");
    };
    std::size_t bodies = 0, gears = 0, faces = 0;
    // The item tables are proved and read together by their own loader.
    const std::set<std::string> tables = {"items.bin", "item-names.json", "townsfolk.json"};
    std::size_t server_tiles = 0;
    std::size_t client_tiles = 0;
    std::size_t overview_tiles = 0;
    // Every listed file must fall into one of the branches: tile names first, then the exact names
    // of `readers`, then the cast, and last the item tables. A new kind of file in the pack fails
    // in the final branch until it is given a reader here.
    for (const auto& chunk : manifest_.chunks) {
        SCOPED_TRACE(chunk.path);
        const Bytes bytes = file(chunk.path);
        if (formats::parse_tile_name(chunk.path, "tile_", ".bin")) {
            ++server_tiles;
            EXPECT_EQ(refusal(tile::read_server_tile(bytes)), "");
        } else if (formats::parse_tile_name(chunk.path, "client_", ".bin")) {
            ++client_tiles;
            EXPECT_EQ(refusal(formats::read_client_tile(bytes)), "");
        } else if (formats::parse_tile_name(chunk.path, "overview_", ".bin")) {
            ++overview_tiles;
            EXPECT_EQ(refusal(overview::read_overview_tile(bytes)), "");
        } else if (const auto reader = readers.find(chunk.path); reader != readers.end()) {
            EXPECT_EQ(reader->second(bytes), "");
        } else if (is_cast(chunk.path, "characters") || chunk.path == "mount-bodies.bin" ||
                   chunk.path == "creature-bodies.bin") {
            ++bodies;
            EXPECT_EQ(refusal(character::read_character_file(bytes)), "");
        } else if (is_cast(chunk.path, "gear")) {
            ++gears;
            EXPECT_EQ(refusal(gear::read_gear_file(bytes)), "");
        } else if (is_cast(chunk.path, "faces-")) {
            ++faces;
            EXPECT_EQ(refusal(character::read_face_file(bytes)), "");
        } else {
            // Only the name is checked at this point; the contents are read by `load_play_tables`
            // below.
            EXPECT_TRUE(tables.contains(chunk.path)) << "a file no test reads";
        }
    }
    // Nine is the block of 3 by 3 tiles, from -1 to 1 on both axes.
    EXPECT_EQ(server_tiles, 9u);
    EXPECT_EQ(client_tiles, 9u);
    EXPECT_EQ(overview_tiles, 9u);
    // Base, named builds and twelve people packs; then mounts and creatures.
    EXPECT_EQ(gears, 1u + kSampleNamedBuilds.size() + 12u);
    // Each build or people pack has a body file and a gear file; the mount and creature bodies are
    // the two without gear.
    EXPECT_EQ(bodies, gears + 2u);
    EXPECT_EQ(faces, 12u);
    // Catches a missing file that no counter above would notice. The tiles give 27, the map 15 and
    // the tables 3, which is 45. With N named builds there are 15 + N bodies, 13 + N gear files
    // and 12 face files, so the manifest must list 85 + 2N chunks.
    EXPECT_EQ(manifest_.chunks.size(),
              9u + 9u + 9u + readers.size() + tables.size() + bodies + gears + faces);

    const auto play = packs::load_play_tables(dir_);
    ASSERT_TRUE(play.has_value()) << play.error();
    EXPECT_TRUE(play->townsfolk.has_value());
}

TEST_F(SamplePack, ClientTilesAgreeWithTheirServerTiles) {
    const auto continent = continent::read_continent(file("continent.bin"));
    ASSERT_TRUE(continent.has_value()) << continent.error();
    std::size_t trees = 0;
    std::size_t water_cells = 0;
    std::size_t shrub_count = 0;
    // Walks the same nine tiles, reads both files of each and compares them; the totals are
    // checked after the loops, since a single tile may well have no trees or water.
    for (std::int32_t z = -1; z <= 1; ++z) {
        for (std::int32_t x = -1; x <= 1; ++x) {
            SCOPED_TRACE(::testing::Message() << "tile " << x << ", " << z);
            const auto server = tile::read_server_tile(file(tile_chunk_name(x, z)));
            ASSERT_TRUE(server.has_value()) << server.error();
            const auto client = formats::read_client_tile(
                file("client_" + std::to_string(x) + "_" + std::to_string(z) + ".bin"));
            ASSERT_TRUE(client.has_value()) << client.error();
            // The key comes from inside the file, so a tile saved under another tile's name is
            // caught.
            EXPECT_EQ(client->key, (TileKey{x, z}));

            // Every trunk switch has its site, whose species the continent and the pack know.
            for (const tile::Cylinder& cylinder : server->cylinders) {
                // A trunk is known by the top 16 bits of its switch, and the low 16 bits are the
                // grid index of its plant site. For 0x8000000000000005 the shift gives 0x8000 and
                // the mask gives 5. Cylinders without a switch, or with another kind, are skipped.
                if (!cylinder.switch_id || *cylinder.switch_id >> 48 != 0x8000) continue;
                ++trees;
                const auto& sites = client->plant_sites[0].sites;
                const auto site =
                    std::find_if(sites.begin(), sites.end(), [&](const plant::PlantSite& s) {
                        return s.grid_index == (*cylinder.switch_id & 0xFFFF);
                    });
                // Must be fatal, as `site` is dereferenced right after it.
                ASSERT_NE(site, sites.end());
                EXPECT_EQ(site->state, 0x60);
                // The low four bits of the state choose the slot and the slot table names the
                // species: 0x60 & 15 is 0, so a grown tree here uses the first slot.
                const std::uint16_t species = client->slot_tables[0][site->state & 15];
                EXPECT_TRUE(std::any_of(
                    continent->tree_species.begin(), continent->tree_species.end(),
                    [&](const continent::TreeSpecies& s) { return s.code == species; }));
                EXPECT_FALSE(file(foliage_chunk_name(species)).empty());
            }
            // The stand's trees, grown, on the ground of their tile and north of its edge.
            if (client->key == kStandTile) {
                const auto& stand = client->plant_sites[0].sites;
                EXPECT_GT(stand.size(), 400u);
                for (const plant::PlantSite& site : stand) {
                    EXPECT_EQ(site.state, 0x60);
                    EXPECT_LE(site.position.z, kStandSouthEdge);
                    // Compared exactly, without a tolerance: the site's height has to be the very
                    // value `ground_at` gives for its x and z.
                    EXPECT_EQ(site.position.y, ground_at(*server, site.position.x, site.position.z));
                }
            }
            // The water looks lie exactly over the server tile's water.
            for (std::size_t cz = 0; cz < tile::kCellsPerSide; ++cz) {
                for (std::size_t cx = 0; cx < tile::kCellsPerSide; ++cx) {
                    // A tile without water counts as dry in every cell, so its looks must all be
                    // zero.
                    const bool water =
                        server->water && tile::cell_flag(server->water->cells, cx, cz);
                    // The looks are one flat array, row after row along x, so cz picks the row and
                    // cx the place in it.
                    const bool look = client->water_look_cells[cz * tile::kCellsPerSide + cx] != 0;
                    EXPECT_EQ(look, water) << cx << ", " << cz;
                    water_cells += water ? 1 : 0;
                }
            }
            // Shrubs stand on dry ground, at its height.
            const auto& shrubs = client->plant_sites[1].sites;
            EXPECT_GE(shrubs.size(), 20u);
            for (const plant::PlantSite& site : shrubs) {
                // Cells are 4 m wide, so a shrub at x = 10.5 stands in cell 2. This relies on
                // positions being counted from the tile's own corner and not being negative,
                // because a float of -1 or less has no defined value as an unsigned integer.
                const auto cx = static_cast<std::size_t>(site.position.x / 4.0f);
                const auto cz = static_cast<std::size_t>(site.position.z / 4.0f);
                EXPECT_FALSE(server->water && tile::cell_flag(server->water->cells, cx, cz));
                EXPECT_EQ(site.position.y, ground_at(*server, site.position.x, site.position.z));
                EXPECT_EQ(client->slot_tables[1][site.state & 15], kBushSpecies);
            }
            shrub_count += shrubs.size();
            // The ground is dirt where it is steep: all of the slope's face, none of flat tiles.
            std::size_t dirt = 0;
            // Only samples at the full 255 count as dirt; a partly blended one does not.
            for (const formats::TerrainChunk& chunk : client->chunks)
                for (const auto& sample : chunk.samples) dirt += sample[1] == 255 ? 1 : 0;
            // This tile holds the slope, and the corner tile checked next is flat.
            if (x == 1 && z == 0) {
                EXPECT_GT(dirt, 500u);
            }
            if (x == -1 && z == -1) {
                EXPECT_EQ(dirt, 0u);
            }
            ASSERT_TRUE(client->litter.has_value());
        }
    }
    // One trunk in the whole block carries a switch. The hundreds of trees in the stand are plant
    // sites with no such cylinder, so they do not add to this count.
    EXPECT_EQ(trees, 1u);
    // Guards against an empty success: with no water anywhere, the comparison of looks and water
    // would pass without testing anything.
    EXPECT_GT(water_cells, 0u);
    // Each tile has already shown at least 20 shrubs, so this asks for more than the bare 180,
    // which means at least one tile goes beyond the minimum.
    EXPECT_GT(shrub_count, 9u * 20u);
}

// Each prop covers its collider: what the walker bumps into is what is drawn.
TEST_F(SamplePack, TheCentresPropsStandOnTheirColliders) {
    const auto server = tile::read_server_tile(file(tile_chunk_name(0, 0)));
    const auto client = formats::read_client_tile(file("client_0_0.bin"));
    const auto continent = continent::read_continent(file("continent.bin"));
    ASSERT_TRUE(server && client && continent);
    ASSERT_EQ(client->parts.size(), 4u);
    struct Box {
        float x0, y0, z0, x1, y1, z1;
    };
    const auto bounds = [](const formats::StaticPart& part) {
        // Starts inside out, so the first vertex sets both ends of every axis. A part without
        // vertices would keep the infinities and fail the comparison.
        Box b{INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
        for (const auto& v : part.vertices) {
            b.x0 = std::min(b.x0, v.position.x), b.x1 = std::max(b.x1, v.position.x);
            b.y0 = std::min(b.y0, v.position.y), b.y1 = std::max(b.y1, v.position.y);
            b.z0 = std::min(b.z0, v.position.z), b.z1 = std::max(b.z1, v.position.z);
        }
        return b;
    };
    const auto expect_box = [&](const formats::StaticPart& part, Box want) {
        const Box got = bounds(part);
        // All six sides are compared at once and exactly, so a prop that is off by a rounding
        // error fails.
        EXPECT_EQ(std::tie(got.x0, got.y0, got.z0, got.x1, got.y1, got.z1),
                  std::tie(want.x0, want.y0, want.z0, want.x1, want.y1, want.z1));
    };
    // The colliders are found by their place in the tile: a new prism or cylinder put in front of
    // these would shift them and make the checks below compare the wrong shapes.
    const tile::Prism& wall = server->prisms.at(0);
    const tile::Prism& ladder = server->prisms.at(1);
    const tile::Cylinder& post = server->cylinders.at(0);
    // Vertices 0 and 2 are opposite corners of the footprint, with vertex 0 at the smaller x and
    // z. This gives the true bounds only while the footprint is a rectangle along the axes.
    expect_box(client->parts[kWallPart], {wall.vertices[0].x, wall.y_min, wall.vertices[0].z, wall.vertices[2].x,
                                          wall.top.constant, wall.vertices[2].z});
    expect_box(client->parts[kLadderPart], {ladder.vertices[0].x, ladder.y_min, ladder.vertices[0].z,
                                            ladder.vertices[2].x, ladder.top.constant, ladder.vertices[2].z});
    // The collider is round but the bounds are square: the post's centre plus and minus its radius
    // on x and z.
    expect_box(client->parts[kPostPart], {post.x - post.radius, post.bottom, post.z - post.radius,
                                          post.x + post.radius, post.top, post.z + post.radius});
    // The deck rides the platform: its motion word is the platform's id, its rest is the
    // platform's first stop.
    const formats::StaticPart& deck = client->parts[kDeckPart];
    const auto& platform = continent->platforms.at(0);
    EXPECT_EQ(deck.ref_a, kDeckObject);
    EXPECT_EQ(deck.ref_b, platform.id);
    EXPECT_EQ(deck.origin, platform.path.at(0).position);
    for (const std::uint32_t still : {kWallPart, kLadderPart, kPostPart}) {
        // The two words joined by OR are zero only if both are, so the three fixed props refer to
        // no object and no platform.
        EXPECT_EQ(client->parts[still].ref_a | client->parts[still].ref_b, 0u);
    }
    // Every face is wound outward: its normal points away from the box's centre.
    for (const formats::StaticPart& part : client->parts) {
        const Box b = bounds(part);
        const float mid[3] = {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.z0 + b.z1) / 2};
        // A box has 6 faces of 2 triangles with 3 indices each, which makes 36.
        ASSERT_EQ(part.indices.size(), 36u);
        for (std::size_t t = 0; t < part.indices.size(); t += 3) {
            const auto& a = part.vertices[part.indices[t]].position;
            const auto& p1 = part.vertices[part.indices[t + 1]].position;
            const auto& p2 = part.vertices[part.indices[t + 2]].position;
            const float u[3] = {p1.x - a.x, p1.y - a.y, p1.z - a.z};
            const float v[3] = {p2.x - a.x, p2.y - a.y, p2.z - a.z};
            // The cross product of two edges gives the triangle's normal, and its direction
            // follows the order of the corners. On a unit box, the top corners (0,1,0), (0,1,1),
            // (1,1,0) give (0,1,0).
            const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float out[3] = {a.x - mid[0], a.y - mid[1], a.z - mid[2]};
            // With that normal and the vector (-0.5, 0.5, -0.5) from the centre to the first
            // corner, the product is 0.5; swapping two corners would make it -0.5. Any corner of
            // the face serves, since the box is convex. A triangle without area gives 0 and fails
            // too.
            EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0.0f) << "triangle " << t / 3;
        }
    }
    // The drawn wall and ladder carry their switch constants, while the post has none.
    EXPECT_EQ(client->parts[kWallPart].detail.detail_kind, kWallSwitch);
    EXPECT_EQ(client->parts[kLadderPart].detail.detail_kind, kLadderSwitch);
    EXPECT_EQ(client->parts[kPostPart].detail.detail_kind, 0u);

    // A campfire and a lantern, both misty; blockers name real parts; one zone of kind 1.
    ASSERT_EQ(client->lights.size(), 2u);
    // The low byte tells the two lights apart, the campfire being 0 and the lantern 1.
    EXPECT_EQ(client->lights[0].light_code & 0xFF, 0u);
    EXPECT_EQ(client->lights[1].light_code & 0xFF, 1u);
    EXPECT_GT(client->lights[0].light_param, 0.0f);
    EXPECT_GT(client->lights[1].light_param, 0.0f);
    // The lantern hangs 0.4 above the top of the post's collider, so it follows the post if that
    // is moved. The sum is worked out in floats, hence the small tolerance.
    EXPECT_NEAR(client->lights[1].position.y, post.top + 0.4f, 1e-4f);
    ASSERT_EQ(client->camera_blockers.size(), 2u);
    EXPECT_EQ(client->camera_blockers[0].part, kWallPart);
    EXPECT_EQ(client->camera_blockers[0].blocker_byte, 3u);
    ASSERT_EQ(client->camera_zones.size(), 1u);
    EXPECT_EQ(client->camera_zones[0].flag, 1u);
    EXPECT_EQ(client->anchors.size(), 6u);

    const auto lib = library::read_library(file("library.bin"));
    ASSERT_TRUE(lib.has_value());
    // Finds the sheet by its width instead of its place in the library, so that textures may be
    // added before it. The search stops at the first one wider than 256, so another wide texture
    // placed earlier would be taken for it.
    const auto sheet = std::find_if(lib->textures.begin(), lib->textures.end(),
                                    [](const formats::Texture& t) { return t.width > 256; });
    ASSERT_NE(sheet, lib->textures.end());
    EXPECT_EQ(std::tie(sheet->width, sheet->height, sheet->flags), std::tuple(512, 256, 1));
    const auto bush = foliage::read_foliage(file(foliage_chunk_name(kBushSpecies)));
    ASSERT_TRUE(bush.has_value());
    ASSERT_TRUE(bush->stages[0].has_value());
    for (const auto& variant : *bush->stages[0]) {
        // Fatal, because level 3 is used in the next line. The nearest level must have more clumps
        // than the last.
        ASSERT_EQ(variant.size(), 4u);
        EXPECT_GT(variant[0].clump_ends.size(), variant[3].clump_ends.size());
    }
}

TEST(SamplePackRuns, TwoRunsWriteTheSameBytes) {
    qm::testing::TempFolder folder;
    // The folders differ on purpose: neither the path nor anything left from the first run may
    // find its way into the bytes.
    const auto first = write_sample(folder.path() / "a");
    const auto second = write_sample(folder.path() / "b");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);  // the stamp is the digest of every file's digest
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
    // The resources and the pack are written by separate steps, so this equality also shows that
    // both arrive at the same centre tile.
    EXPECT_EQ(*tile_bytes, *centre);
    const auto server = tile::read_server_tile(*tile_bytes);
    ASSERT_TRUE(server.has_value()) << server.error();
    EXPECT_EQ(server->key, (TileKey{0, 0}));

    const auto digest = read_file(resources / "tile.sha256");
    ASSERT_TRUE(digest.has_value()) << digest.error();
    // Worked out again from the bytes read back, and compared as a whole, so the closing line
    // break is part of the check.
    EXPECT_EQ(std::string(digest->begin(), digest->end()),
              hex::encode_lower(formats::sha256(*tile_bytes)) + "\n");
    const auto manifest = packs::read_folder_manifest(pack);
    ASSERT_TRUE(manifest.has_value()) << manifest.error().full_text();
    // The dot matters: the pack's own "tile_0_0.bin" has an underscore there and is not caught by
    // this prefix.
    for (const auto& chunk : manifest->chunks) EXPECT_FALSE(chunk.path.starts_with("tile."));

    // Wrong usage must give exit code 2, unlike the 0 of a good run: first the option without its
    // folder, then an option the command does not know.
    EXPECT_EQ(run(std::vector<std::string>{"sample", pack.string(), "--resources"}, out, err), 2);
    EXPECT_EQ(run(std::vector<std::string>{"sample", pack.string(), "--other", resources.string()}, out, err), 2);
}

}  // namespace
}  // namespace qm::packgen
