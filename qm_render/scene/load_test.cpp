// test-labels: scene_load forest
#include "qm_render/scene/load.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <system_error>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/creature_names.hpp"
#include "qm_formats/places.hpp"
#include "qm_formats/library.hpp"
#include "qm_formats/manifest.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/services.hpp"
#include "qm_formats/tile.hpp"
#include "tools/packgen/character_writer.hpp"
#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/face_writer.hpp"
#include "tools/packgen/foliage_writer.hpp"
#include "tools/packgen/gear_writer.hpp"
#include "tools/packgen/items_writer.hpp"
#include "tools/packgen/library_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/mounts_writer.hpp"
#include "tools/packgen/overview_writer.hpp"
#include "tools/packgen/tile_writer.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::scene {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Checks the scene loader against real pack folders written to a temporary directory. A Pack
// starts as the smallest folder that loads, one tile and its library, and a test adds, replaces or
// removes files before calling the loader and comparing the scene or the error text. The packgen
// writers produce well-formed files, while these three junk bytes stand for a file its binary
// reader refuses. Junk also serves as a tripwire: put under a name the loader should pass over, it
// turns a wrongly opened file into a failed load.
const Bytes kJunk = {1, 2, 3};

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Repeats one sample body under the given codes, in the given order and without any check. Zero,
// duplicates and codes above 65535 therefore reach the loader, and the position of a code in the
// list decides its body index.
character::CharacterFile bodies_with_codes(std::initializer_list<std::uint32_t> codes) {
    const character::Body body = packgen::sample_wearables().characters.bodies.at(0);
    character::CharacterFile file;
    for (const std::uint32_t code : codes) {
        file.bodies.push_back(body);
        file.bodies.back().code = code;
    }
    return file;
}

Bytes bodies_file(std::initializer_list<std::uint32_t> codes) {
    return packgen::write_character_file(bodies_with_codes(codes));
}

Bytes gear_file() { return packgen::write_gear_file(packgen::sample_wearables().gear); }

// Builds the text the loader gives for a file it cannot open: the full path, then the system
// message. The message comes from the error code instead of being spelled out, so the tests do not
// depend on the platform's wording.
std::string missing(const fs::path& path) {
    return path.string() + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message();
}

// A pack folder of one tile (0, 0) with its library; cases add, replace and remove files.
class Pack {
  public:
    // These files alone must load at radius 0 round (0, 0). The refusal tests rely on that, since
    // a failure must come from the change a case makes and not from the starting folder.
    Pack() {
        put(library::kLibraryFileName, packgen::write_library(packgen::sample_library()));
        add_tile({0, 0});
    }
    const fs::path& path() const { return folder_.path(); }
    fs::path at(std::string_view name) const { return path() / name; }
    void put(std::string_view name, const Bytes& bytes) const { folder_.write(name, bytes); }
    void put(std::string_view name, std::string_view text) const { put(name, text_bytes(text)); }
    void remove(std::string_view name) const { fs::remove(at(name)); }
    // A given name replaces the client file's name only; the server file keeps the name derived
    // from the key. This lets a test spell the client name in an unusual way and still have the
    // matching server tile found.
    void add_tile(TileKey key, std::string name = "") const {
        if (name.empty()) name = packgen::client_tile_chunk_name(key);
        put(name, packgen::write_client_tile(packgen::empty_client_tile(key)));
        put(packgen::tile_chunk_name(key.x, key.z),
            packgen::write_server_tile(packgen::flat_tile(key, 0.0f)));
    }
    // Dereferences the looked-up names unchecked, so the pair must be one that has a pack; the
    // tests here use peoples 1 to 6 with variants 1 and 2. Each pack holds a single body, so each
    // takes exactly one index in the scene's body list. No face file is written.
    void add_people(std::uint8_t people, std::uint8_t variant) const {
        const auto [characters, gear] = *character::people_pack_names(people, variant);
        put(characters, bodies_file({0}));
        put(gear, gear_file());
    }
    // Call this after the files that are to be listed have been put, because later puts and
    // removes leave the manifest as it was. The assertion needs a function returning void, and on
    // failure it leaves only this function, so the calling test runs on.
    void write_manifest() const { ASSERT_TRUE(packgen::write_folder_manifest(path()).has_value()); }

  private:
    testing::TempFolder folder_;
};

// Gives the reader's own error text, so the expected strings follow the readers' wording and the
// tests pin only what the loader puts in front of it. Should the reader accept the bytes, the word
// "read" comes back instead of touching an error that is not there, and the comparison then fails
// visibly.
template <typename T>
std::string refusal_of(Result<T> read) {
    return read ? std::string("read") : std::string(read.error());
}

// Every refusal of the loader, in the order of the steps that give them.
TEST(LoadScene, FailsWithTheFirstStepsText) {
    const Bytes people_face = packgen::write_face_file(packgen::sample_wearables().faces);
    // One level more than the sample has. The file still reads without error but no longer fits
    // the sample body, which reaches the fitting check instead of the reader's refusal.
    character::FaceFile two_levels = packgen::sample_wearables().faces;
    two_levels.levels.push_back(two_levels.levels.at(0));
    // The expected text is a function of the pack and not a plain string, because several texts
    // contain the path of the temporary folder, which is known only once the pack exists.
    struct Case {
        const char* what;
        std::function<void(const Pack&)> setup;
        std::function<std::string(const Pack&)> expected;
    };
    // The prefixes differ from step to step and are part of what is checked. Most reader refusals
    // carry the bare file name, the overview's carries the full path, and those for services, base
    // gear, the mount table, mount bodies and creature bodies carry no prefix at all.
    const Case cases[] = {
        {"no library", [](const Pack& p) { p.remove("library.bin"); },
         [](const Pack& p) { return missing(p.at("library.bin")); }},
        {"library refused", [](const Pack& p) { p.put("library.bin", kJunk); },
         [](const Pack&) { return "library.bin: " + refusal_of(library::read_library(kJunk)); }},
        {"foliage refused", [](const Pack& p) { p.put("foliage_1.bin", kJunk); },
         [](const Pack&) { return "foliage_1.bin: " + refusal_of(foliage::read_foliage(kJunk)); }},
        {"foliage name and code differ",
         [](const Pack& p) { p.put("foliage_12.bin", packgen::write_foliage(packgen::sample_foliage(7, 0))); },
         [](const Pack&) { return std::string("foliage_12.bin holds game code 7"); }},
        {"foliage name without a code",
         [](const Pack& p) { p.put("foliage_.bin", packgen::write_foliage(packgen::sample_foliage(7, 0))); },
         [](const Pack&) { return std::string("foliage_.bin holds game code 7"); }},
        {"foliage name with a sign",
         [](const Pack& p) { p.put("foliage_-1.bin", packgen::write_foliage(packgen::sample_foliage(7, 0))); },
         [](const Pack&) { return std::string("foliage_-1.bin holds game code 7"); }},
        {"client tile refused", [](const Pack& p) { p.put("client_0_0.bin", kJunk); },
         [](const Pack&) {
             return "client_0_0.bin: " + refusal_of(formats::read_client_tile(kJunk));
         }},
        {"server tile missing", [](const Pack& p) { p.remove("tile_0_0.bin"); },
         [](const Pack& p) { return missing(p.at("tile_0_0.bin")); }},
        {"server tile refused", [](const Pack& p) { p.put("tile_0_0.bin", kJunk); },
         [](const Pack&) { return "tile_0_0.bin: " + refusal_of(tile::read_server_tile(kJunk)); }},
        {"overview refused", [](const Pack& p) { p.put("overview_0_0.bin", kJunk); },
         [](const Pack& p) {
             // Unlike the client and server tiles, a refused overview is reported with its whole
             // path.
             return p.at("overview_0_0.bin").string() + ": " +
                    refusal_of(overview::read_overview_tile(kJunk));
         }},
        {"client key differs",
         [](const Pack& p) {
             // The file is well formed but holds key (1, 0) under a name that says (0, 0). The
             // case after it gives the server tile the wrong key instead; both are reported under
             // the client file's name.
             p.put("client_0_0.bin", packgen::write_client_tile(packgen::empty_client_tile({1, 0})));
         },
         [](const Pack&) { return std::string("client_0_0.bin: the tile key does not match its file name"); }},
        {"server key differs",
         [](const Pack& p) { p.put("tile_0_0.bin", packgen::write_server_tile(packgen::flat_tile({0, 1}, 0))); },
         [](const Pack&) { return std::string("client_0_0.bin: the tile key does not match its file name"); }},
        {"base bodies refused", [](const Pack& p) { p.put("characters.bin", kJunk); },
         [](const Pack&) {
             return "characters.bin: " + refusal_of(character::read_character_file(kJunk));
         }},
        {"services refused", [](const Pack& p) { p.put("services.bin", kJunk); },
         [](const Pack&) { return refusal_of(formats::read_services(kJunk)); }},
        {"base gear refused", [](const Pack& p) { p.put("gear.bin", kJunk); },
         [](const Pack&) { return refusal_of(gear::read_gear_file(kJunk)); }},
        {"manifest refused", [](const Pack& p) { p.put("manifest.bin", kJunk); },
         [](const Pack&) { return "manifest.bin: " + refusal_of(formats::read_manifest(kJunk)); }},
        {"half a named build",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("characters-medium.bin", bodies_file({0})); },
         [](const Pack&) { return std::string("medium requires both characters-medium.bin and gear-medium.bin"); }},
        {"named build without base bodies",
         [](const Pack& p) { p.put("characters-eros.bin", bodies_file({0})); p.put("gear-eros.bin", gear_file()); },
         [](const Pack&) { return std::string("character builds require characters.bin"); }},
        {"build characters refused",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("characters-reed.bin", kJunk); p.put("gear-reed.bin", gear_file()); },
         [](const Pack&) { return "characters-reed.bin: " + refusal_of(character::read_character_file(kJunk)); }},
        {"build gear refused",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("characters-reed.bin", bodies_file({0})); p.put("gear-reed.bin", kJunk); },
         [](const Pack&) { return "gear-reed.bin: " + refusal_of(gear::read_gear_file(kJunk)); }},
        {"a listed build file missing on disk",
         [](const Pack& p) {
             p.put("characters.bin", bodies_file({0}));
             p.put("characters-medium.bin", bodies_file({0}));
             p.put("gear-medium.bin", gear_file());
             p.put("characters-reed.bin", bodies_file({0}));  // on disk, not listed
             // The manifest is written while characters-medium.bin is still on disk, so the build
             // counts as present.
             p.write_manifest();
             p.remove("characters-reed.bin");
             // With a manifest, presence is decided by its list and not by the disk. The removed
             // file is therefore still opened, and the refusal is the read error with its path,
             // not the text about half a build.
             p.remove("characters-medium.bin");
         },
         [](const Pack& p) { return missing(p.at("characters-medium.bin")); }},
        {"only the first people pack",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.add_people(1, 1); },
         [](const Pack&) { return std::string("the six peoples need every pair: characters-sedge.bin and gear-sedge.bin"); }},
        {"a later people pack without the first",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.add_people(3, 2); },
         [](const Pack&) { return std::string("the six peoples need every pair: characters-marl-eros.bin and gear-marl-eros.bin"); }},
        {"half the first people pack",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("gear-bole.bin", gear_file()); },
         [](const Pack&) { return std::string("the six peoples need every pair: characters-bole.bin and gear-bole.bin"); }},
        {"people packs without base bodies", [](const Pack& p) { p.add_people(1, 1); },
         [](const Pack&) { return std::string("the peoples' bodies require characters.bin"); }},
        {"people characters refused",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.add_people(1, 1); p.put("characters-bole.bin", kJunk); },
         [](const Pack&) { return "characters-bole.bin: " + refusal_of(character::read_character_file(kJunk)); }},
        {"face file refused",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.add_people(1, 1); p.put("faces-bole.bin", kJunk); },
         [](const Pack&) { return "faces-bole.bin: " + refusal_of(character::read_face_file(kJunk)); }},
        {"face file does not fit",
         [&](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.add_people(1, 1); p.put("faces-bole.bin", packgen::write_face_file(two_levels)); },
         [](const Pack&) { return std::string("faces-bole.bin does not fit characters-bole.bin"); }},
        {"townsfolk differs from its chunk",
         [](const Pack& p) { p.put("townsfolk.json", packgen::write_townsfolk(packgen::sample_townsfolk())); p.write_manifest(); p.put("townsfolk.json", "{}"); },
         [](const Pack&) { return std::string("townsfolk.json does not match the pack manifest"); }},
        {"townsfolk JSON", [](const Pack& p) { p.put("townsfolk.json", "{}"); },
         [](const Pack&) { return "townsfolk.json: " + TownsfolkTable::from_json("{}").error().message; }},
        {"townsfolk check",
         [](const Pack& p) { auto t = packgen::sample_townsfolk(); t.version = 2; p.put("townsfolk.json", packgen::write_townsfolk(t)); },
         [](const Pack&) { return std::string("unsupported townsfolk format version"); }},
        {"mount bodies without a rider", [](const Pack& p) { p.put("mount-bodies.bin", bodies_file({3})); },
         [](const Pack&) { return std::string("mount bodies require a rider body"); }},
        {"mount table missing",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("mount-bodies.bin", bodies_file({3})); },
         [](const Pack& p) { return missing(p.at("mounts.bin")); }},
        {"mount table refused",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("mount-bodies.bin", bodies_file({3})); p.put("mounts.bin", kJunk); },
         [](const Pack&) { return refusal_of(formats::read_mounts(kJunk)); }},
        {"mount bodies refused",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("mount-bodies.bin", kJunk); p.put("mounts.bin", packgen::write_mounts(packgen::sample_mounts())); },
         [](const Pack&) { return refusal_of(character::read_character_file(kJunk)); }},
        {"mount code above 65535",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("mount-bodies.bin", bodies_file({3, 65539})); p.put("mounts.bin", packgen::write_mounts(packgen::sample_mounts())); },
         [](const Pack&) { return std::string("invalid mount body code"); }},
        {"mount code not in the table",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("mount-bodies.bin", bodies_file({4})); p.put("mounts.bin", packgen::write_mounts(packgen::sample_mounts())); },
         [](const Pack&) { return std::string("mount body absent from mount table"); }},
        {"mount code twice",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("mount-bodies.bin", bodies_file({9, 3, 9})); p.put("mounts.bin", packgen::write_mounts(packgen::sample_mounts())); },
         [](const Pack&) { return std::string("duplicate mount body"); }},
        {"creature bodies without a rider", [](const Pack& p) { p.put("creature-bodies.bin", bodies_file({5})); },
         [](const Pack&) { return std::string("creature bodies require a rider body"); }},
        {"creature bodies refused",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("creature-bodies.bin", kJunk); },
         [](const Pack&) { return refusal_of(character::read_character_file(kJunk)); }},
        {"creature code above 65535",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("creature-bodies.bin", bodies_file({65536})); },
         [](const Pack&) { return std::string("invalid creature body code"); }},
        {"creature code 0",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("creature-bodies.bin", bodies_file({0})); },
         [](const Pack&) { return std::string("duplicate or zero creature body code"); }},
        {"creature code twice",
         [](const Pack& p) { p.put("characters.bin", bodies_file({0})); p.put("creature-bodies.bin", bodies_file({5, 5})); },
         [](const Pack&) { return std::string("duplicate or zero creature body code"); }},
        {"creature names JSON", [](const Pack& p) { p.put("creature-names.json", R"({"x": "y"})"); },
         [](const Pack&) { return "creature-names.json: " + formats::read_creature_names(R"({"x": "y"})").error().message; }},
        {"festivals JSON", [](const Pack& p) { p.put("festivals.json", "{}"); },
         [](const Pack&) { return "festivals.json: " + formats::read_festivals("{}").error().message; }},
        {"places JSON", [](const Pack& p) { p.put("places.json", "[1]"); },
         [](const Pack&) { return "places.json: " + formats::read_places("[1]").error().message; }},
        {"planet refused", [](const Pack& p) { p.put("planet.bin", kJunk); },
         [](const Pack&) { return "planet.bin: " + refusal_of(overview::read_planet(kJunk)); }},
        {"no tile", [](const Pack& p) { p.remove("client_0_0.bin"); },
         [](const Pack& p) { return p.path().string() + " holds no client tile"; }},
    };
    // A new Pack for each case keeps the files of one case out of the next. The pack must outlive
    // the call to expected, which reads its path. A case that loads by mistake ends the whole test
    // at the assertion, since there is no error to compare, whereas a wrong text is reported and
    // the loop goes on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pack pack;
        c.setup(pack);
        const auto scene = load_checked(pack.path(), {0, 0}, 0);
        ASSERT_FALSE(scene.has_value());
        EXPECT_EQ(scene.error(), c.expected(pack));
    }
    // The untouched pack is the counter-check: it is refused for a negative radius and loads at
    // radius 0, so the refusals above come from the changes made by each setup.
    Pack pack;
    EXPECT_EQ(load_checked(pack.path(), {0, 0}, -1).error(), "negative tile radius");
    EXPECT_TRUE(load_checked(pack.path(), {0, 0}, 0).has_value());
}

// The junk files would make the load fail if they were opened, so success shows that their names
// were passed over. Refused are a coordinate that is not a number, a single coordinate, a third
// one, a doubled sign and another extension; a single leading plus is accepted. The pack's own
// tile (0, 0) lies outside radius 0 round (3, -2).
TEST(LoadScene, ClientTileNames) {
    Pack pack;
    pack.put("client_3_x.bin", kJunk);
    pack.put("client_3.bin", kJunk);
    pack.put("client_+3_-2_1.bin", kJunk);
    pack.put("client_+-3_-2.bin", kJunk);
    // Names are taken in byte order and '+' sorts before '3', so this spelling comes first and
    // claims the key (3, -2). With the order reversed, the junk file under the plain spelling
    // would be read and the load refused.
    pack.add_tile({3, -2}, "client_+3_-2.bin");
    pack.put("client_3_-2.bin", kJunk);  // the same key again: passed over unread
    pack.put("client_3_-2.txt", kJunk);
    const auto scene = load_scene(pack.path(), {3, -2}, 0);
    ASSERT_TRUE(scene.has_value()) << scene.error();
    ASSERT_EQ(scene->tiles.size(), 1u);
    EXPECT_EQ(scene->tiles[0].key, (TileKey{3, -2}));
}

TEST(LoadScene, KeepsTheTilesWithinTheRadius) {
    Pack pack;
    // The radius spans a square, not a circle: at radius 1 the corners (1, 1) and (-1, -1) stay,
    // while (2, 0) and (0, -2) are two steps away along one axis and drop out.
    for (const TileKey key : {TileKey{1, 0}, TileKey{1, 1}, TileKey{-1, -1}, TileKey{2, 0}, TileKey{0, -2}})
        pack.add_tile(key);
    const auto one = load_scene(pack.path(), {0, 0}, 0);
    ASSERT_TRUE(one.has_value()) << one.error();
    EXPECT_EQ(one->tiles.size(), 1u);
    const auto nine = load_scene(pack.path(), {0, 0}, 1);
    ASSERT_TRUE(nine.has_value()) << nine.error();
    std::vector<TileKey> keys;
    for (const SceneTile& t : nine->tiles) keys.push_back(t.key);
    // Byte order of the names: client_-1_-1 < client_0_0 < client_1_0 < client_1_1.
    EXPECT_EQ(keys, (std::vector<TileKey>{{-1, -1}, {0, 0}, {1, 0}, {1, 1}}));

    // Distances are taken without wrapping at 32 bits.
    constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    Pack edges;
    edges.add_tile({lo, 0});
    // From -2147483648 to 2147483647 the distance is 4294967295. Worked out in 32 bits it would
    // wrap to -1, which looks like a neighbour within radius 1, and the junk would then be opened
    // and refuse the load.
    edges.put("client_2147483647_0.bin", kJunk);
    const auto edge = load_scene(edges.path(), {lo, 0}, 1);
    ASSERT_TRUE(edge.has_value()) << edge.error();
    EXPECT_EQ(edge->tiles.size(), 1u);
}

// Lays out one pack with bodies from each source and checks the numbering. Bodies form one list in
// loading order, builds are ranges in that list, and mounts, creatures and residents refer to it
// by index. Changing the number of bodies in one file shifts the indexes of everything loaded
// after it.
TEST(LoadScene, BuildsBodiesAndResidents) {
    Pack pack;
    pack.put("characters.bin", bodies_file({0, 0}));
    pack.put("gear.bin", gear_file());
    pack.put("characters-reed.bin", bodies_file({0, 0, 0}));
    pack.put("gear-reed.bin", gear_file());
    pack.put("characters-eros.bin", bodies_file({0}));
    pack.put("gear-eros.bin", gear_file());
    // All twelve packs are needed, since a pack holding only some of them is refused.
    for (std::uint8_t v = 1; v <= 2; ++v)
        for (std::uint8_t p = 1; p <= 6; ++p) pack.add_people(p, v);
    pack.put("faces-sedge-eros.bin", packgen::write_face_file(packgen::sample_wearables().faces));
    pack.put("mounts.bin", packgen::write_mounts(packgen::sample_mounts()));
    // The codes are deliberately not in rising order. Indexes follow the order in the file, so 9
    // gets body 18 and 3 gets body 19; going by sorted codes would swap them. The creature codes
    // 40 and 7 work the same way with 20 and 21.
    pack.put("mount-bodies.bin", bodies_file({9, 3}));
    pack.put("creature-bodies.bin", bodies_file({40, 7}));
    // Both keys read as the number 7, and the one later in the file wins, which leaves a single
    // entry, "Egret".
    pack.put("creature-names.json", R"({"7": "Heron", "07": "Egret"})");
    TownsfolkTable folk = packgen::sample_townsfolk();
    folk.residents.push_back(folk.residents[0]);
    folk.residents[1].key = "bea";
    // The fallback keeps the wanted offset: "broad" starts at 0, so offset 1 gives body 1.
    folk.residents[1].body = {"medium", 1};  // no such build here: a body of "broad"
    folk.residents.push_back(folk.residents[0]);
    folk.residents[2].key = "cal";
    // Here the build exists but offset 5 lies beyond its range 2 to 5, so the resident gets the
    // range's start, body 2, and does not run on into the next build's bodies.
    folk.residents[2].body = {"reed", 5};  // past its three bodies: the first
    pack.put("townsfolk.json", packgen::write_townsfolk(folk));

    const auto scene = load_scene(pack.path(), {0, 0}, 0);
    ASSERT_TRUE(scene.has_value()) << scene.error();
    // broad 0..2, reed 2..5, eros-broad 5..6, twelve people packs 6..18, mounts, creatures.
    ASSERT_TRUE(scene->bodies.has_value());
    EXPECT_EQ(scene->bodies->size(), 22u);
    ASSERT_EQ(scene->builds.size(), 15u);
    EXPECT_EQ(scene->builds[1].start, 2u);
    EXPECT_EQ(scene->builds[2].end, 6u);
    // These are positions in the builds list, not body indexes: three builds come first, so the
    // twelve packs take 3 to 14.
    EXPECT_EQ(scene->people_builds,
              (std::vector<std::uint64_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    // The last people build starts at body 17: six bodies come before the people packs, and eleven
    // packs of one body each come before this one.
    EXPECT_EQ(scene->builds[14].start, 17u);
    ASSERT_EQ(scene->faces.size(), 1u);
    // The key is a body index, not a build index. Sedge comes second among the peoples, so its
    // second variant is the eighth pack, and 6 + 7 = 13.
    EXPECT_EQ(scene->faces.begin()->first, 13u);  // sedge, second variant
    EXPECT_EQ(scene->mounts.at(9).body, 18u);
    EXPECT_EQ(scene->mounts.at(3).body, 19u);
    EXPECT_EQ(scene->mounts.at(3).mount, packgen::sample_mounts().at(3));
    EXPECT_EQ(scene->creatures, (std::map<std::uint16_t, std::uint64_t>{{40, 20}, {7, 21}}));
    EXPECT_EQ(scene->creature_names, (std::map<std::uint16_t, std::string>{{7, "Egret"}}));
    // Resident numbers start at 1, one above the position in the table.
    EXPECT_EQ(scene->resident_bodies,
              (std::map<std::uint16_t, std::uint64_t>{{1, 2}, {2, 1}, {3, 2}}));
    EXPECT_EQ(scene->townsfolk, folk);
    EXPECT_EQ(scene->folder, pack.path());
}

TEST(LoadScene, ManifestDecidesBuildsAndTownsfolk) {
    Pack pack;
    pack.put("characters.bin", bodies_file({0}));
    pack.write_manifest();
    // On disk but not listed: no build, and no townsfolk table read.
    pack.put("characters-medium.bin", bodies_file({0}));
    // Text that is not JSON would refuse the load if it were read, so success proves that an
    // unlisted table is left alone. In the same way, the characters-medium.bin without its gear
    // would be refused as half a build if the disk decided.
    pack.put("townsfolk.json", "not json");
    const auto scene = load_scene(pack.path(), {0, 0}, 0);
    ASSERT_TRUE(scene.has_value()) << scene.error();
    EXPECT_EQ(scene->builds.size(), 1u);
    // Without a table to read, the scene carries version 1 and no residents.
    EXPECT_EQ(scene->townsfolk, (TownsfolkTable{1, {}}));
    EXPECT_NE(scene->manifest_stamp, std::chrono::system_clock::time_point{});
    Pack bare;
    EXPECT_EQ(manifest_stamp(bare.path()), std::chrono::system_clock::time_point{});
}

// A resident's number is its position plus one and has to fit 16 bits, so 65535 is the last one
// given out. Number 65536 would wrap to 0.
TEST(LoadScene, ResidentNumbersStopBelow65536) {
    BuildNames builds{{"broad", {0, 2}}, {"empty", {4, 4}}};
    std::vector<TownsfolkDef> residents(65537);
    // An empty range does not fall back to "broad", unlike a build name that is absent.
    residents[0].body = {"empty", 0};  // an empty range: no body
    residents[1].body = {"broad", 1};
    residents[65535].body = {"broad", 0};  // number 65536
    const auto bodies = resident_bodies(residents, builds);
    // Of 65537 residents, numbers 1 to 65535 are considered, and number 1 has no body because its
    // range is empty, which leaves 65534.
    EXPECT_EQ(bodies.size(), 65534u);
    EXPECT_FALSE(bodies.contains(1));
    EXPECT_EQ(bodies.at(2), 1u);
    EXPECT_EQ(bodies.at(65535), 0u);
    // With no builds at all there is no "broad" to fall back to either, so nobody gets a body.
    EXPECT_TRUE(resident_bodies(residents, {}).empty());
}

// Fills a square of 31 by 31 tiles, one more than the limit allows. The centre is skipped in the
// loop because the pack already has it.
TEST(LoadScene, TileLimitIsCheckedLast) {
    Pack pack;
    for (std::int32_t x = -15; x <= 15; ++x)
        for (std::int32_t z = -15; z <= 15; ++z)
            if (x != 0 || z != 0) pack.add_tile({x, z});
    const auto over = load_scene(pack.path(), {0, 0}, 15);  // 31 x 31 = 961
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "at most 960 tiles are drawn at once");
    // The folder is now wrong in two ways, and the text is that of places.json, which shows that
    // the tile count is examined after the JSON files.
    pack.put("places.json", "{");
    EXPECT_EQ(load_scene(pack.path(), {0, 0}, 15).error(),
              "places.json: " + formats::read_places("{").error().message);
    // Both faults have to go before the load can succeed. Taking away one client tile leaves 960,
    // exactly the limit, which is still allowed; the server tile left behind does no harm.
    pack.remove("places.json");
    pack.remove("client_15_15.bin");
    const auto full = load_scene(pack.path(), {0, 0}, 15);
    ASSERT_TRUE(full.has_value()) << full.error();
    EXPECT_EQ(full->tiles.size(), 960u);
}

// Damaged files give a text or, where the damage is harmless, a scene; never a stop.
TEST(LoadScene, CutOrFlippedFilesNeverStop) {
    // No manifest is written here. A damaged townsfolk.json therefore reaches its own reader
    // instead of being stopped by the comparison with the manifest.
    Pack good;
    good.put("characters.bin", bodies_file({0}));
    good.put("gear.bin", gear_file());
    good.put("foliage_1.bin", packgen::write_foliage(packgen::sample_foliage(1, 0)));
    good.put("overview_0_0.bin", packgen::write_overview_tile(packgen::sample_overview_tile(0, 0)));
    good.put("mounts.bin", packgen::write_mounts(packgen::sample_mounts()));
    good.put("mount-bodies.bin", bodies_file({3}));
    good.put("creature-bodies.bin", bodies_file({5}));
    good.put("townsfolk.json", packgen::write_townsfolk(packgen::sample_townsfolk()));
    good.put("creature-names.json", R"({"5": "Heron"})");
    good.put("places.json", R"([["Tarn", [1, 2]]])");
    good.put("festivals.json", R"([["Thaw", [3, 1], [3, 3], null]])");
    // The undamaged pack must load; otherwise each damaged copy could fail for an unrelated reason
    // and the test would prove nothing.
    ASSERT_TRUE(load_scene(good.path(), {0, 0}, 0).has_value());
    for (const auto& entry : fs::directory_iterator(good.path())) {
        const std::string name = entry.path().filename().string();
        const Bytes bytes = *read_pack_file(entry.path());
        std::vector<Bytes> damaged;
        // Cuts to nothing, to two short lengths, to half and to all but the last byte. The minimum
        // keeps a cut within files shorter than 12 bytes.
        for (const std::size_t n : {std::size_t{0}, std::size_t{7}, std::size_t{12}, bytes.size() / 2,
                                    bytes.size() - 1}) {
            damaged.push_back(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))));
        }
        for (const std::size_t at : {std::size_t{3}, std::size_t{9}, bytes.size() / 3, bytes.size() - 2}) {
            Bytes flipped = bytes;
            // The position is clamped to the last byte, which needs a file of at least one byte,
            // since size minus one wraps on an empty one. The mask is not zero, so the byte is
            // sure to change.
            flipped[std::min(at, bytes.size() - 1)] ^= 0x5A;
            damaged.push_back(std::move(flipped));
        }
        for (const Bytes& bad : damaged) {
            SCOPED_TRACE(name + " of " + std::to_string(bad.size()) + " bytes");
            Pack pack;
            // The new pack already holds a library and a tile under the same names, and copying
            // onto an existing file is an error unless overwriting is asked for.
            for (const auto& other : fs::directory_iterator(good.path()))
                fs::copy_file(other.path(), pack.at(other.path().filename().string()),
                              fs::copy_options::overwrite_existing);
            // Must follow the copy, which would otherwise put the good file back over the damaged
            // one.
            pack.put(name, bad);
            const auto scene = load_scene(pack.path(), {0, 0}, 0);
            // Either outcome is accepted, because a flipped byte may land where it does no harm.
            // What is ruled out is a refusal without a text, and a crash or an exception on the
            // way.
            EXPECT_TRUE(scene.has_value() || !scene.error().empty());
        }
    }
}

// Covers an absent file, a directory in place of a file, which must be an error and not an empty
// result, and a complete read compared by size.
TEST(LoadScene, ReadPackFileNamesThePath) {
    Pack pack;
    EXPECT_EQ(read_pack_file(pack.at("gone.bin")).error(), missing(pack.at("gone.bin")));
    EXPECT_EQ(read_pack_file(pack.path()).error(),
              pack.path().string() + ": " + std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_EQ(read_pack_file(pack.at("library.bin"))->size(), fs::file_size(pack.at("library.bin")));
}

// The bytes ff fe cannot occur in UTF-8, while c3 a9 is a valid two-byte letter, so only the first
// of these two names is dropped. Dropping it must not end the listing early.
TEST(LoadScene, ListingPassesOverNamesThatAreNotUtf8) {
    testing::TempFolder folder;
    const Bytes one = {1};
    folder.write("a.bin", one);
    folder.write("\xff\xfe.bin", one);
    folder.write("caf\xc3\xa9.bin", one);
    fs::directory_iterator listing(folder.path());
    std::vector<std::string> names;
    while (auto name = list_pack_files(listing)) names.push_back(std::move(*name));
    // A directory iterator gives entries in no fixed order, so the names are sorted before
    // comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "caf\xc3\xa9.bin"}));
    // Asking again after the end is allowed and gives none once more.
    EXPECT_EQ(list_pack_files(listing), std::nullopt);
}

}  // namespace
}  // namespace qm::scene
