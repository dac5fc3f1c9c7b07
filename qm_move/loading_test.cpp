// test-labels: move_load
#include "qm_move/loading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/continent.hpp"
#include "qm_formats/tile.hpp"
#include "qm_move/queries.hpp"
#include "qm_move/testing/sample_world.hpp"
#include "qm_move/testing/shapes.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/collision_block.hpp"
#include "tools/packgen/continent_writer.hpp"
#include "tools/packgen/files.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::session {
namespace {

namespace fs = std::filesystem;
namespace pg = packgen;
using Bytes = std::vector<std::uint8_t>;

// A tile's index in that list is (z + 1) * 3 + (x + 1), so (0, 0) is 1 * 3 + 1 = 4. The same sum
// gives 5 for (1, 0) and 8 for (1, 1), which are used further down.
constexpr std::size_t kCentreTile = 4;  // (0, 0) in the block's z-major list from (-1, -1)
// Its top 16 bits are 0, so it is neither a trunk nor a log and must start on. It is also smaller
// than both tree ids and therefore comes first in the switch list.
constexpr std::uint64_t kGateSwitch = 0x42;

// Dereferenced without a check, so the sample tree's grid index has to be one that can be encoded
// for tile (0, 0). The log's id is derived from this one.
std::uint64_t trunk_id() { return *plant::tree_switch_id(0, 0, pg::kTreeGridIndex); }
std::uint64_t log_id() { return plant::log_switch_id(trunk_id()); }

// The on flags are packed 64 to a word: slot 70 is bit 6 of word 1. A missing id records a failure
// and reads as off, so the bit is not looked up through an empty slot.
bool is_on(const CollisionWorld& world, std::uint64_t id) {
    const auto slot = world.dynamic.slot_of(id);
    EXPECT_TRUE(slot.has_value()) << id;
    return slot && ((world.dynamic.on[*slot / 64] >> (*slot % 64)) & 1u) != 0;
}

// Goes from id to switch slot, from slot to trunk and from trunk to collider. The world must
// contain the sample trunk, since the slot is dereferenced unchecked.
const Collider& trunk_collider(const CollisionWorld& world) {
    return world.colliders[world.dynamic.trunks.at(*world.dynamic.slot_of(trunk_id())).collider];
}

// Gives success a text of its own, so a load that should have failed shows up in a comparison as
// "loaded" instead of reading an error that is not there.
std::string text_of(const std::expected<LoadedContinent, Failure>& loaded) {
    return loaded ? std::string("loaded") : loaded.error().full_text();
}

// The centre server tile with a gate on an ordinary switch beside the sample tree.
tile::ServerTile gated_centre() {
    tile::ServerTile centre = pg::collision_block().tiles[kCentreTile];
    tile::Prism gate = move_testing::box(40, 280.0f, 300.0f, 282.0f, 301.0f, 9.0f, 13.0f);
    // The id puts the gate into the world's switch table, where the start test expects it beside
    // the trunk and the log.
    gate.switch_id = kGateSwitch;
    centre.prisms.push_back(gate);
    return centre;
}

// The centre client tile with the sample tree's site changed.
formats::ClientTile centre_client(std::uint8_t state, std::uint32_t grid_index = pg::kTreeGridIndex,
                                  std::uint16_t species = pg::kTreeSpecies) {
    // Edits a copy of the sample tile. The species goes into slot 0 of table 0, the table the tree
    // pass reads, so a state whose low half is 0 picks it up: 0x60 means stage 6 of that species.
    // The loop gives the same state and grid index to all sites in list 0.
    formats::ClientTile client = pg::collision_block().centre_client;
    client.slot_tables[0][0] = species;
    for (auto& site : client.plant_sites[0].sites) {
        site.state = state;
        site.grid_index = grid_index;
    }
    return client;
}

// The collision block written to a folder, changed per case and loaded from it.
class PackFolder {
  public:
    explicit PackFolder(const pg::CollisionOptions& options = {}) {
        // Checked with EXPECT because googletest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        const auto written = pg::write_collision_block(dir(), options);
        EXPECT_TRUE(written.has_value()) << written.error();
    }

    fs::path dir() const { return folder_.path() / "pack"; }

    // Writes the file and lists the folder again.
    void replace(const std::string& name, const Bytes& bytes) {
        // Relisting after the write makes the manifest match the new bytes. The load then gets
        // past the hash check and the file's own reader judges the content. A failed ASSERT leaves
        // just this helper; the calling test goes on.
        ASSERT_TRUE(pg::write_file(dir() / name, bytes).has_value());
        relist();
    }
    void replace_client(const formats::ClientTile& client) {
        replace("client_0_0.bin", pg::write_client_tile(client));
    }
    // Leaves the files on disk but out of the manifest.
    void unlist(std::initializer_list<std::string> names) {
        // The names add up over calls and are applied at each relisting, so a later replace does
        // not bring an unlisted file back.
        unlisted_.insert(names.begin(), names.end());
        relist();
    }
    // Changes one byte on disk; the manifest stays as it was.
    void flip(const std::string& name, std::size_t at = 10) {
        // The opposite of replace: the manifest keeps the old hash, so the load must stop at the
        // mismatch before any decoding. XOR with 1 is certain to change the byte, for example 0x0A
        // to 0x0B. With the default position the file needs at least 11 bytes.
        Bytes bytes = read(name);
        ASSERT_LT(at, bytes.size());
        bytes[at] ^= 0x01;
        ASSERT_TRUE(pg::write_file(dir() / name, bytes).has_value());
    }
    Bytes read(const std::string& name) const {
        // A failed read is recorded and gives an empty buffer, so the caller continues without
        // dereferencing a missing result.
        auto bytes = pg::read_file(dir() / name);
        EXPECT_TRUE(bytes.has_value()) << name;
        return bytes ? *bytes : Bytes{};
    }

    // Every file below the folder with its bytes.
    std::map<std::string, Bytes> snapshot() const {
        // Keyed by relative path because directory iteration has no fixed order; two snapshots can
        // then be compared directly.
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir())) {
            if (entry.is_regular_file()) {
                const std::string name = fs::relative(entry.path(), dir()).string();
                files[name] = read(name);
            }
        }
        return files;
    }

    std::expected<LoadedContinent, Failure> load(std::int32_t x = 0, std::int32_t z = 0,
                                                 std::optional<RenderStep> render = {}) const {
        ContinentLoadJob job;
        job.folder = dir();
        job.tile_x = x;
        job.tile_z = z;
        job.render = std::move(render);
        // The collision load does not use the radius. The value -1 is there for a render step to
        // see and refuse, which shows that the job reaches it unchanged.
        job.radius = -1;
        return load_collision_world(job);
    }

  private:
    // Builds the manifest afresh from what is on disk, drops the unlisted names and writes it over
    // the old one. Any manifest damage made by hand is lost when this runs.
    void relist() {
        auto manifest = pg::manifest_of_folder(dir());
        ASSERT_TRUE(manifest.has_value()) << manifest.error();
        std::erase_if(manifest->chunks, [&](const formats::ManifestChunk& chunk) {
            return unlisted_.contains(chunk.path);
        });
        ASSERT_TRUE(pg::write_file(dir() / "manifest.bin", pg::write_manifest(*manifest)));
    }

    qm::testing::TempFolder folder_;
    std::set<std::string> unlisted_;
};

// The eight tiles around (0, 0), without the centre itself.
std::vector<std::string> neighbour_names() {
    std::vector<std::string> names;
    for (std::int32_t z = -1; z <= 1; ++z) {
        for (std::int32_t x = -1; x <= 1; ++x) {
            if (x != 0 || z != 0) names.push_back(pg::tile_chunk_name(x, z));
        }
    }
    return names;
}

// The world stores kTileCells cells for each loaded tile, so the division gives back the number of
// tiles.
std::size_t loaded_tiles(const CollisionWorld& world) { return world.cells.size() / kTileCells; }

TEST(ContinentLoad, ReadsOnlyTheListedServerTilesOfTheNineAroundTheCentre) {
    PackFolder all;
    const auto nine = all.load();
    ASSERT_TRUE(nine.has_value()) << text_of(nine);
    EXPECT_EQ(loaded_tiles(nine->world), 9u);
    EXPECT_EQ(nine->tile_x, 0);
    EXPECT_EQ(nine->tile_z, 0);

    // Around (1, 1) only four of the nine names are in the pack.
    const auto corner = all.load(1, 1);
    ASSERT_TRUE(corner.has_value()) << text_of(corner);
    // Around (1, 1) the names run from 0 to 2 on both axes, but the block ends at 1. That leaves 2
    // x 2 tiles, with (0, 0) as the lowest.
    EXPECT_EQ(loaded_tiles(corner->world), 4u);
    EXPECT_EQ(corner->world.tile_min_x, 0);
    EXPECT_EQ(corner->world.tile_min_z, 0);
    EXPECT_EQ(corner->tile_x, 1);

    PackFolder centre_only;
    // One name per call rewrites the manifest eight times; the names already taken out stay out.
    for (const std::string& name : neighbour_names()) centre_only.unlist({name});
    const auto one = centre_only.load();
    ASSERT_TRUE(one.has_value()) << text_of(one);
    EXPECT_EQ(loaded_tiles(one->world), 1u);
    // Width and depth cover just the loaded tile, while the origins below are still those of tile
    // -1, because the envelope was not changed.
    EXPECT_EQ(one->world.tiles_wide, 1u);
    EXPECT_EQ(one->world.tiles_deep, 1u);
    // The grid still counts from the envelope's first tile.
    EXPECT_EQ(one->world.x.origin, -512.0f);
    EXPECT_EQ(one->world.z.origin, -512.0f);
}

TEST(ContinentLoad, ServerTilesAreTriedRowByRowFromMinusOneMinusOne) {
    PackFolder pack;
    const auto loaded = pack.load();
    ASSERT_TRUE(loaded.has_value()) << text_of(loaded);
    // A tile's slot is its place in the list read: z major, x ascending.
    ASSERT_EQ(loaded->world.tile_slots.size(), 9u);
    for (std::uint32_t slot = 0; slot < 9; ++slot) EXPECT_EQ(loaded->world.tile_slots[slot], slot);

    // The first name tried is the first whose failure is seen.
    struct Case {
        std::vector<std::string> flipped;
        std::string text;
    };
    // Two broken tiles in one pack reveal the order, since the load reports the one it reaches
    // first. The middle case tells rows from columns: going z by z meets (1, 0) before (0, 1),
    // whereas going x by x would report tile_0_1.bin. The last case has both tiles in row z = 1
    // and checks that x ascends.
    const Case cases[] = {
        {{"tile_1_1.bin", "tile_-1_-1.bin"}, "pack hash mismatch: tile_-1_-1.bin"},
        {{"tile_0_1.bin", "tile_1_0.bin"}, "pack hash mismatch: tile_1_0.bin"},
        {{"tile_1_1.bin", "tile_-1_1.bin"}, "pack hash mismatch: tile_-1_1.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PackFolder changed;
        for (const std::string& name : c.flipped) changed.flip(name);
        EXPECT_EQ(text_of(changed.load()), c.text);
    }
}

TEST(ContinentLoad, SwitchesAndTreesStartAsTheContentSays) {
    // A sample pack's options and the state its tree must have after loading. Radius and top are
    // compared just when the trunk stands.
    struct Case {
        const char* name;
        pg::CollisionOptions options;
        bool trunk_on;
        float radius;  // of a standing trunk
        float top;
        bool log_on;
    };
    // Trunk tops are world heights, so the expected value is the ground plus the trunk's height: 9
    // at stage 6 and 7.5 at stage 5.
    const float g = pg::kGroundHeight;
    const pg::CollisionOptions empty{.tree_stage = std::nullopt};
    // The two stage 6 cases differ in the log flag alone, so the log's switch must follow it.
    // Stage 5 keeps the default flag and still has no log. Stage 0 is a valid stage, unlike an
    // empty site, yet its trunk of radius 0 must end up off in the same way.
    const Case cases[] = {
        {"empty site: zero trunk, trunk and log off", empty, false, 0, 0, false},
        {"stage 6, log flag 1: the log lies", {.tree_stage = 6}, true, 0.5f, g + 9.0f, true},
        {"stage 6, log flag 0", {.tree_stage = 6, .log_flag = 0}, true, 0.5f, g + 9.0f, false},
        {"stage 5 leaves the log off", {.tree_stage = 5}, true, 0.4f, g + 7.5f, false},
        {"stage 0 has a trunk of radius 0", {.tree_stage = 0}, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackFolder pack(c.options);
        // Overwrites the centre server tile with the same gated one in each case, so what differs
        // between the cases comes from the pack's other files.
        pack.replace(pg::tile_chunk_name(0, 0), pg::write_server_tile(gated_centre()));
        const auto loaded = pack.load();
        ASSERT_TRUE(loaded.has_value()) << text_of(loaded);
        const CollisionWorld& world = loaded->world;
        // The ids ascend: 0x42, then the trunk with 0x8000 in its top bits, then the log with
        // 0xC000.
        ASSERT_EQ(world.dynamic.ids,
                  (std::vector<std::uint64_t>{kGateSwitch, trunk_id(), log_id()}));
        EXPECT_TRUE(is_on(world, kGateSwitch)) << "an ordinary switch starts on";
        EXPECT_EQ(is_on(world, trunk_id()), c.trunk_on);
        EXPECT_EQ(is_on(world, log_id()), c.log_on);
        const Collider& trunk = trunk_collider(world);
        // The switch bit and the collider's active kind are stored apart and have to agree, so
        // both are checked.
        EXPECT_EQ(trunk.active_kind, c.trunk_on ? ColliderKind::solid : ColliderKind::off);
        if (c.trunk_on) {
            EXPECT_EQ(trunk.radius, c.radius);
            EXPECT_EQ(trunk.top.constant, c.top);
        }
    }
}

TEST(ContinentLoad, WithoutARenderStepTheRenderFieldsAreEmptyAndTheBucketsComplete) {
    PackFolder pack;
    const auto loaded = pack.load();
    ASSERT_TRUE(loaded.has_value()) << text_of(loaded);
    EXPECT_FALSE(loaded->gpu.has_value());
    EXPECT_TRUE(loaded->plant_tiles.empty());
    EXPECT_TRUE(loaded->site_tiles.empty());
    EXPECT_EQ(loaded->scene_tiles, 0u);
    // The time depends on the machine, so nothing tighter than its sign can be asked.
    EXPECT_GE(loaded->load_ms, 0.0);

    // Only the one client tile with trunk switches is read; its trees and slot tables are kept.
    const formats::ClientTile client = pg::collision_block().centre_client;
    // Nine server tiles are loaded but there is a single bucket, as buckets are made for client
    // tiles that hold trunk switches and not for each tile of the world.
    ASSERT_EQ(loaded->plant_buckets.size(), 1u);
    const auto& [key, bucket] = *loaded->plant_buckets.begin();
    EXPECT_EQ(key, (std::pair<std::int32_t, std::int32_t>{0, 0}));
    // A bucket keeps all slot tables but just site list 0, the one with the trees.
    EXPECT_EQ(bucket.slot_tables, client.slot_tables);
    EXPECT_EQ(bucket.sites, client.plant_sites[0]);
}

TEST(ContinentLoad, TheRenderStepRunsOnlyAfterTheCollisionPartSucceeded) {
    // Both are captured by reference: the step is copied on its way into the job, and all copies
    // must write to these same variables.
    int calls = 0;
    std::int32_t radius_seen = 0;
    const RenderStep refuses =
        [&](const ContinentLoadJob& job) -> std::expected<RenderedScene, Failure> {
        ++calls;
        radius_seen = job.radius;
        if (job.radius < 0) return std::unexpected(Failure::of("negative tile radius"));
        return RenderedScene{};
    };
    PackFolder broken;
    // Without this client tile the load fails in start_world, the last stage before the render
    // step, so a count of 0 shows that no earlier success is enough to start it.
    broken.unlist({"client_0_0.bin"});
    EXPECT_EQ(text_of(broken.load(0, 0, refuses)), "pack has no client_0_0.bin");
    EXPECT_EQ(calls, 0);

    PackFolder pack;
    // The step's text arrives with no prefix added.
    EXPECT_EQ(text_of(pack.load(0, 0, refuses)), "negative tile radius");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(radius_seen, -1);

    // Compared by address further down, which shows that the GPU data is handed on and not
    // rebuilt.
    const auto handle = std::make_shared<int>(7);
    const RenderStep builds =
        [&](const ContinentLoadJob& job) -> std::expected<RenderedScene, Failure> {
        EXPECT_EQ(job.tile_x, 0);
        RenderedScene scene;
        scene.gpu.data = handle;
        // The key 5 and the pair (1, 2) are arbitrary; the load must carry them over without
        // looking at them.
        scene.plant_tiles[5] = PlantTile{};
        scene.site_tiles[5] = SiteTile{{}, {{1, 2}}};
        scene.scene_tiles = 9;
        return scene;
    };
    const auto loaded = pack.load(0, 0, builds);
    ASSERT_TRUE(loaded.has_value()) << text_of(loaded);
    ASSERT_TRUE(loaded->gpu.has_value());
    EXPECT_EQ(loaded->gpu->data, handle);
    EXPECT_EQ(loaded->plant_tiles.size(), 1u);
    EXPECT_EQ(loaded->site_tiles.at(5).entries.size(), 1u);
    EXPECT_EQ(loaded->scene_tiles, 9u);
    // The buckets come from the collision part, so a render step neither replaces nor empties
    // them.
    EXPECT_EQ(loaded->plant_buckets.size(), 1u);
}

TEST(ContinentLoad, EachFailureIsReportedWithItsTextAndTheFolderIsOnlyRead) {
    // Runs the reader on the same bad bytes the pack will hold and takes its text, so the cases do
    // not repeat the readers' wording. The input must really be refused, because calling error()
    // on a successful result is undefined.
    const auto refusal = [](auto result) { return std::string(result.error()); };
    const Bytes continent_bytes = pg::write_continent(pg::collision_block().continent);
    const Bytes short_continent(continent_bytes.begin(), continent_bytes.begin() + 20);
    // Index 8 is tile (1, 1), matching the file name it is written to below.
    const Bytes tile_bytes = pg::write_server_tile(pg::collision_block().tiles[8]);
    const Bytes short_tile(tile_bytes.begin(), tile_bytes.begin() + 100);
    tile::ServerTile conflicting = pg::collision_block().tiles[5];  // (1, 0)
    // This prism clashes with one that another tile lists. The tile decodes without trouble on its
    // own, so the failure appears only when the world is built from all of them.
    conflicting.prisms.push_back(move_testing::box(1, 600.0f, 10.0f, 601.0f, 11.0f, 9.0f, 12.0f));
    const Bytes garbled_manifest = {'Q', 'M', 'N', 'X', 1, 0, 0, 0};

    // The change is applied to a fresh pack, which is then loaded around (x, 0). The defaults are
    // the centre tile and no render step.
    struct Case {
        const char* name;
        std::function<void(PackFolder&)> change;
        std::string text;
        std::int32_t x = 0;
        std::optional<RenderStep> render;
    };
    // Files changed with replace match their hash and fail in their reader; flipped ones fail at
    // the hash. With x = 10 the names run from 9 to 11, none is listed, and the build gets an
    // empty list. The tree cases vary the state byte: 0xF3 is an empty site with slot 3, 0x80 and
    // 0xE0 are stages 8 and 14, just past the known ones and just below the empty mark 15.
    const Case cases[] = {
        {"manifest.bin cannot be read", [](PackFolder& p) { fs::remove(p.dir() / "manifest.bin"); },
         std::make_error_code(std::errc::no_such_file_or_directory).message()},
        {"the manifest is refused",
         [&](PackFolder& p) {
             // Written directly and not with replace, since relisting would put a good manifest
             // over the garbled one.
             ASSERT_TRUE(pg::write_file(p.dir() / "manifest.bin", garbled_manifest));
         },
         "unsupported manifest format"},
        {"the envelope is refused",
         [](PackFolder& p) {
             p.replace("envelope.bin", pg::write_envelope({-1, -1, 257, 3}));
         },
         "invalid world envelope"},
        {"the continent is refused",
         [&](PackFolder& p) { p.replace("continent.bin", short_continent); },
         refusal(continent::read_continent(short_continent))},
        {"a server tile is refused", [&](PackFolder& p) { p.replace("tile_1_1.bin", short_tile); },
         refusal(tile::read_server_tile(short_tile))},
        {"the client tile is refused",
         [](PackFolder& p) {
             // These three bytes are also given to the reader below, which supplies the expected
             // text.
             p.replace("client_0_0.bin", {1, 2, 3});
         },
         refusal(formats::read_client_tile(Bytes{1, 2, 3}))},
        {"the envelope differs from its chunk", [](PackFolder& p) { p.flip("envelope.bin"); },
         "pack hash mismatch: envelope.bin"},
        {"the continent differs from its chunk", [](PackFolder& p) { p.flip("continent.bin"); },
         "pack hash mismatch: continent.bin"},
        {"a server tile differs from its chunk", [](PackFolder& p) { p.flip("tile_0_0.bin"); },
         "pack hash mismatch: tile_0_0.bin"},
        {"the client tile differs from its chunk", [](PackFolder& p) { p.flip("client_0_0.bin"); },
         "pack hash mismatch: client_0_0.bin"},
        {"no continent file", [](PackFolder& p) { p.unlist({"continent.bin"}); },
         "pack has no continent.bin"},
        {"the trunk switch's client tile is unlisted",
         [](PackFolder& p) { p.unlist({"client_0_0.bin"}); }, "pack has no client_0_0.bin"},
        {"none of the nine server tiles", [](PackFolder&) {}, "collision world: Empty", 10},
        {"two tiles disagree about one collider",
         [&](PackFolder& p) { p.replace("tile_1_0.bin", pg::write_server_tile(conflicting)); },
         "collision world: ConflictingPrism"},
        {"the tree's site is missing",
         [](PackFolder& p) { p.replace_client(centre_client(0x60, pg::kTreeGridIndex + 1)); },
         "tree switch has no site"},
        {"an empty site names a slot", [](PackFolder& p) { p.replace_client(centre_client(0xF3)); },
         "empty site names a species slot"},
        {"growth stage 8", [](PackFolder& p) { p.replace_client(centre_client(0x80)); },
         "unknown life stage"},
        {"growth stage 14", [](PackFolder& p) { p.replace_client(centre_client(0xE0)); },
         "unknown life stage"},
        {"a species the continent lacks",
         [](PackFolder& p) { p.replace_client(centre_client(0x60, pg::kTreeGridIndex, 2)); },
         "tree site has no initial trunk"},
        // The client tile reader refuses stage 7 itself, before any trunk is looked up.
        {"growth stage 7", [](PackFolder& p) { p.replace_client(centre_client(0x70)); },
         "invalid initial plant state"},
        {"the render step fails", [](PackFolder&) {}, "gpu build: out of device memory", 0,
         [](const ContinentLoadJob&) -> std::expected<RenderedScene, Failure> {
             // The two parts come out joined by a colon, and the load passes the nested failure on
             // as it is.
             return std::unexpected(
                 Failure::with_cause("gpu build", Failure::of("out of device memory")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackFolder pack;
        c.change(pack);
        // Taken after the case's own change, so a difference afterwards can come from the load
        // alone. Names and bytes are both compared, which would also reveal a file added or
        // removed.
        const auto before = pack.snapshot();
        EXPECT_EQ(text_of(pack.load(c.x, 0, c.render)), c.text);
        EXPECT_EQ(pack.snapshot(), before);
    }
}

// Client tiles and worlds that the pack's readers would not let through.
TEST(TreePass, GuardsWhatTheClientTileReaderWouldRefuse) {
    // A function and not a value, because start_world consumes the world it is given and each case
    // needs an unstarted one.
    const auto world = [] { return move_testing::sample_world(); };
    // The state is a good one, stage 6 with slot 0; it is the slot that holds no species, so the
    // check on the slot table is reached.
    formats::ClientTile no_species = centre_client(0x60);
    no_species.slot_tables[0][0] = 0;
    struct Case {
        const char* name;
        formats::ClientTile client;
        std::string text;
    };
    // These tiles go straight to the tree pass, past the client tile reader. That is why stage 7
    // is answered here by the trunk lookup, with a different text from the one a pack gives.
    const Case cases[] = {
        {"growth stage 8", centre_client(0x80), "unknown life stage"},
        {"an empty site names a slot", centre_client(0xF3), "empty site names a species slot"},
        {"an empty slot", no_species, "tree site has no species slot"},
        {"growth stage 7", centre_client(0x70), "tree site has no initial trunk"},
        {"an unknown species", centre_client(0x60, pg::kTreeGridIndex, 9),
         "tree site has no initial trunk"},
        {"no site for the switch", centre_client(0x60, 3), "tree switch has no site"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records the requests: whatever is wrong with the tile, it must have been asked for
        // exactly once, as (0, 0).
        std::vector<std::pair<std::int32_t, std::int32_t>> asked;
        const auto started = start_world(
            world(),
            [&](std::int32_t x, std::int32_t z) -> std::expected<formats::ClientTile, Failure> {
                asked.emplace_back(x, z);
                return c.client;
            });
        // Has to stop the test on success, because error() may be read just when there is no
        // value.
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error().full_text(), c.text);
        EXPECT_EQ(asked, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}}));
    }

    // A source's failure is the pass's, unchanged.
    const auto unread = start_world(
        world(), [](std::int32_t, std::int32_t) -> std::expected<formats::ClientTile, Failure> {
            return std::unexpected(Failure::of("pack has no client_0_0.bin"));
        });
    ASSERT_FALSE(unread.has_value());
    EXPECT_EQ(unread.error().full_text(), "pack has no client_0_0.bin");

    // A switch table that cannot find its own ids fails the first batch before anything changes.
    CollisionWorld unordered = world();
    // The lookup of ids relies on their order, so reversing the list leaves ids in it that cannot
    // be found.
    std::reverse(unordered.dynamic.ids.begin(), unordered.dynamic.ids.end());
    // The source must not be called, as the first batch comes before any client tile. It still has
    // to return something of the right type after recording the failure.
    const auto refused = start_world(unordered, [&](std::int32_t, std::int32_t) {
        ADD_FAILURE() << "no client tile is read";
        return std::expected<formats::ClientTile, Failure>(centre_client(0x60));
    });
    ASSERT_FALSE(refused.has_value());
    const std::string text = refused.error().full_text();
    // Either id is accepted, so the test does not depend on which of the two the lookup misses
    // first.
    EXPECT_TRUE(text == "initial switches: UnknownSwitch(" + std::to_string(trunk_id()) + ")" ||
                text == "initial switches: UnknownSwitch(" + std::to_string(log_id()) + ")")
        << text;
}

TEST(ContinentLoad, ABodyWalksThroughTheSpotWhereAnEmptySiteTrunkStood) {
    const MoverBody body = move_testing::walker_body();
    // Along z = 260 through the trunk at x = 260 and over its log from x = 261 to 268.
    const auto blocked_between = [&](const CollisionWorld& world) {
        std::vector<float> blocked;
        // Steps of 0.5 are exact in binary, so the loop lands on 272 and takes 45 samples, with
        // 259.5 and 268 among them.
        for (float x = 250.0f; x <= 272.0f; x += 0.5f) {
            // The body's feet are at ground height, where both the standing trunk and the lying
            // log are in its way.
            if (move::overlaps(world, {x, pg::kGroundHeight, 260.0f}, body.radius, body.height))
                blocked.push_back(x);
        }
        return blocked;
    };
    PackFolder empty({.tree_stage = std::nullopt});
    const auto open = empty.load();
    ASSERT_TRUE(open.has_value()) << text_of(open);
    // No sample at all may be blocked: an empty site must clear the log as well as the trunk.
    EXPECT_EQ(blocked_between(open->world), std::vector<float>{});

    PackFolder standing;
    const auto grown = standing.load();
    ASSERT_TRUE(grown.has_value()) << text_of(grown);
    const auto blocked = blocked_between(grown->world);
    // Stops the test here, since front() and back() are undefined on an empty vector.
    ASSERT_FALSE(blocked.empty());
    // Limits and not exact values, because the body's own radius widens the blocked stretch beyond
    // the trunk and the log at both ends.
    EXPECT_LE(blocked.front(), 259.5f);
    EXPECT_GE(blocked.back(), 268.0f);
}

}  // namespace
}  // namespace qm::session
