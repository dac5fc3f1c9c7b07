// test-labels: character_gpu
#include "qm_render/character/pack_loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "tools/packgen/character_layouts.hpp"
#include "tools/packgen/character_writer.hpp"
#include "tools/packgen/face_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"
#include "tools/packgen/wearables.hpp"

namespace qm::character {
namespace {

namespace fs = std::filesystem;

// Builds pack folders in temporary directories with the packgen writers, spoils or adds files, and
// checks what the loader makes of them. Most tests go through read_character_packs and compare the
// order of entries, the body codes, whether a mesh has a face, or the start of the failure text.
// The palette test skips the disk and hands made-up bodies to internal::append_file_entries, and
// the message test runs load_character_packs on its own thread, so the answer is already in the
// channel when it looks. The bytes here stand for a damaged file wherever a test needs a pack,
// face or manifest that is refused.
const std::vector<std::uint8_t> kJunk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 'c', 'k'};

// (slot, index) of each entry, in order.
std::vector<std::pair<std::uint64_t, std::uint64_t>> order_of(const CharacterPackList& list) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const CharacterPackEntry& e : list) out.emplace_back(e.slot, e.index);
    return out;
}

// The expected order when every file holds a single body: the index is 0 throughout, so only the
// slots differ.
std::vector<std::pair<std::uint64_t, std::uint64_t>> slots_once(std::initializer_list<std::uint64_t> slots) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const std::uint64_t s : slots) out.emplace_back(s, 0);
    return out;
}

// An ASSERT returns only from the function it stands in, and that function must return void. After
// a failed write the calling test still goes on, with the failure recorded.
void write_people(const fs::path& folder, std::size_t bodies = 1) {
    auto written = packgen::write_people_layout(folder, bodies);
    ASSERT_TRUE(written.has_value()) << written.error();
}

void write_legacy(const fs::path& folder, std::size_t bodies = 1, bool eros = true) {
    auto written = packgen::write_legacy_layout(folder, bodies, eros);
    ASSERT_TRUE(written.has_value()) << written.error();
}

TEST(PackCandidates, ThePeopleLayoutRunsBodyOneThenBodyTwo) {
    const auto people = pack_candidates(true);
    ASSERT_EQ(people.size(), 12u);
    EXPECT_EQ(people[0].name, "characters-bole.bin");
    EXPECT_EQ(people[5].name, "characters-flint.bin");
    EXPECT_EQ(people[6].name, "characters-bole-eros.bin");
    EXPECT_EQ(people[11].name, "characters-flint-eros.bin");
    // In the people layout the slot is the position in the list. The -eros files follow six places
    // after their plain ones, so bole is 0 and bole-eros is 6.
    for (std::size_t i = 0; i < people.size(); ++i) {
        EXPECT_EQ(people[i].slot, i);
        EXPECT_TRUE(people[i].required);
    }
    const auto legacy = pack_candidates(false);
    ASSERT_EQ(legacy.size(), 6u);
    // The older files leave 3 to 5 empty so that their -eros files also sit six above the plain
    // ones: medium is 1 and eros-medium is 7. The first three are required, the rest optional.
    const std::uint64_t slots[] = {0, 1, 2, 6, 7, 8};
    for (std::size_t i = 0; i < legacy.size(); ++i) {
        EXPECT_EQ(legacy[i].slot, slots[i]);
        EXPECT_EQ(legacy[i].required, i < 3);
    }
    EXPECT_EQ(legacy[4].name, "characters-eros-medium.bin");
}

// Both layouts on disk: the people packs are read with their faces, "characters.bin" never is.
TEST(CharacterPacks, PeoplePacksWinOverTheOlderFiles) {
    testing::TempFolder folder;
    write_people(folder.path());
    // Were this file read, it would be refused and the load would fail, so a successful load shows
    // that it was left alone.
    folder.write("characters.bin", kJunk);
    const auto packs = read_character_packs(folder.path());
    ASSERT_TRUE(packs.has_value());
    ASSERT_EQ(packs->size(), 12u);
    for (std::uint64_t slot = 0; slot < 12; ++slot) {
        SCOPED_TRACE(slot);
        // With one body a file the order key index * 12 + slot is the slot itself, which is why
        // the list can be indexed by slot here.
        const CharacterPackEntry& e = (*packs)[slot];
        EXPECT_EQ(e.slot, slot);
        EXPECT_EQ(e.index, 0u);
        EXPECT_EQ(e.body.code, packgen::layout_body_code(slot, 0));
        // The first level's mesh, faced: the plain mesh of that level with the face level.
        const auto sample = packgen::sample_wearables();
        // Comparing with a mesh built from the first body level and the first face level pins both
        // choices, and the whole mesh is compared rather than a few fields.
        const auto want = gear::plain_character_mesh(e.body.levels.front(), &sample.faces.levels.front());
        ASSERT_TRUE(want.has_value());
        EXPECT_EQ(e.mesh, *want);
        EXPECT_TRUE(e.mesh.atlas.expressions.has_value());
    }
}

// The older layout: its optional files may be missing or refused; faces are never read.
TEST(CharacterPacks, TheOlderLayoutLoadsWhatItHas) {
    struct Case {
        const char* name;
        bool eros;
        const char* junk;  // a file made unreadable, or none
        std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
    };
    // The third case loses slot 7 alone: the refused optional file is skipped, and slot 8 behind
    // it is still read.
    const Case cases[] = {
        {"all six", true, nullptr, slots_once({0, 1, 2, 6, 7, 8})},
        {"without the -eros files", false, nullptr, slots_once({0, 1, 2})},
        {"a refused optional file", true, "characters-eros-medium.bin", slots_once({0, 1, 2, 6, 8})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        write_legacy(folder.path(), 1, c.eros);
        if (c.junk != nullptr) folder.write(c.junk, kJunk);
        // A face beside an older file is no face of it.
        folder.write("faces-medium.bin", packgen::write_face_file(packgen::sample_wearables().faces));
        const auto packs = read_character_packs(folder.path());
        ASSERT_TRUE(packs.has_value());
        EXPECT_EQ(order_of(*packs), c.order);
        for (const CharacterPackEntry& e : *packs) {
            EXPECT_EQ(e.body.code, packgen::layout_body_code(e.slot, 0));
            EXPECT_FALSE(e.mesh.atlas.expressions.has_value());
        }
    }
}

// A required file missing, unreadable or refused fails the whole load; a bad face file or a bad
// manifest does not.
TEST(CharacterPacks, RequiredFilesFailTheLoadFacesAndManifestsDoNot) {
    enum class Layout { people, legacy };
    struct Case {
        const char* name;
        Layout layout;
        // A plain function pointer, so the lambdas in the table can capture nothing and get the
        // folder as their argument.
        void (*spoil)(const testing::TempFolder&);
        bool loads;
        // How the refusal starts: the file that failed the load.
        std::string_view reason = {};
    };
    const Case cases[] = {
        {"a people pack missing", Layout::people,
         [](const testing::TempFolder& f) { fs::remove(f.path() / "characters-flint-eros.bin"); }, false,
         "characters-flint-eros.bin: missing"},
        {"a people pack refused", Layout::people,
         [](const testing::TempFolder& f) { f.write("characters-marl.bin", kJunk); }, false, "characters-marl.bin: "},
        {"the reed file missing", Layout::legacy,
         [](const testing::TempFolder& f) { fs::remove(f.path() / "characters-reed.bin"); }, false,
         "characters-reed.bin: missing"},
        {"the medium file unreadable", Layout::legacy,
         [](const testing::TempFolder& f) {
             // The file has to go first, because create_directory does not replace one. The
             // directory left under its name cannot be read as a pack, and the case expects the
             // load to fail with that name in front.
             fs::remove(f.path() / "characters-medium.bin");
             fs::create_directory(f.path() / "characters-medium.bin");
         },
         false, "characters-medium.bin: "},
        {"characters.bin refused", Layout::legacy,
         [](const testing::TempFolder& f) { f.write("characters.bin", kJunk); }, false, "characters.bin: "},
        {"a face file refused", Layout::people,
         [](const testing::TempFolder& f) { f.write("faces-marl.bin", kJunk); }, true},
        {"a face file missing", Layout::people,
         [](const testing::TempFolder& f) { fs::remove(f.path() / "faces-skarn-eros.bin"); }, true},
        {"a bad manifest", Layout::legacy, [](const testing::TempFolder& f) { f.write("manifest.bin", kJunk); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        if (c.layout == Layout::people)
            write_people(folder.path());
        else
            write_legacy(folder.path());
        // Spoiling comes after the layout is written; the other way round the writer would put the
        // good file back or have nothing to remove.
        c.spoil(folder);
        const auto packs = read_character_packs(folder.path());
        EXPECT_EQ(packs.has_value(), c.loads);
        if (!packs) {
            EXPECT_TRUE(packs.error().starts_with(c.reason)) << packs.error();
            // After the file's name, what was wrong with it.
            if (c.reason.ends_with(": ")) {
                // An expected reason ending in a colon and a space is only a prefix, so the actual
                // text must be longer. The ones ending in "missing" already carry their detail.
                EXPECT_GT(packs.error().size(), c.reason.size()) << packs.error();
            }
        }
    }
}

// Two kinds of bad face: one file that cannot be read as a face file at all, and one that the
// writer produced properly but whose level count does not match the bodies. Neither may fail the
// load or touch another slot.
TEST(CharacterPacks, ABadFaceLeavesOnlyItsOwnBodiesFaceless) {
    testing::TempFolder folder;
    write_people(folder.path());
    folder.write("faces-marl.bin", kJunk);
    // Two levels for bodies of one: no fit.
    auto faces = packgen::sample_wearables().faces;
    faces.levels.push_back(faces.levels.front());
    folder.write("faces-cairn-eros.bin", packgen::write_face_file(faces));
    const auto packs = read_character_packs(folder.path());
    ASSERT_TRUE(packs.has_value());
    ASSERT_EQ(packs->size(), 12u);
    for (const CharacterPackEntry& e : *packs) {
        SCOPED_TRACE(e.slot);
        // Slot 2 is marl, and slot 9 is cairn-eros, cairn's 3 plus 6. The ten other slots must
        // keep their faces.
        EXPECT_EQ(e.mesh.atlas.expressions.has_value(), e.slot != 2 && e.slot != 9);
    }
}

// With a manifest the manifest alone says which files the pack has.
TEST(CharacterPacks, TheManifestDecidesTheLayout) {
    testing::TempFolder folder;
    write_legacy(folder.path(), 1, false);
    // The manifest must be written before the people packs, so that it lists the older files only.
    // Without it, the presence of characters-bole.bin on disk would pick the people layout.
    auto manifest = packgen::write_folder_manifest(folder.path());
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    write_people(folder.path());  // on disk, not listed
    const auto packs = read_character_packs(folder.path());
    ASSERT_TRUE(packs.has_value());
    EXPECT_EQ(order_of(*packs), slots_once({0, 1, 2}));

    // Listed but gone from disk: the read fails.
    fs::remove(folder.path() / "characters-reed.bin");
    const auto gone = read_character_packs(folder.path());
    ASSERT_FALSE(gone.has_value());
    EXPECT_TRUE(gone.error().starts_with("characters-reed.bin: ")) << gone.error();
    EXPECT_TRUE(pack_exists(&*manifest, folder.path(), "characters-reed.bin"));
    EXPECT_FALSE(pack_exists(&*manifest, folder.path(), "characters-bole.bin"));
    // Letter case counts in the match, whatever the file system of the platform does with it.
    EXPECT_FALSE(pack_exists(&*manifest, folder.path(), "CHARACTERS.BIN"));
    EXPECT_TRUE(pack_exists(nullptr, folder.path(), "characters-bole.bin"));
    EXPECT_FALSE(pack_exists(nullptr, folder.path(), "characters-reed.bin"));
}

TEST(CharacterPacks, EntriesRunByIndexThenSlotTwelveBodiesAFileAtMost) {
    {
        testing::TempFolder folder;
        write_legacy(folder.path(), 2, false);
        const auto packs = read_character_packs(folder.path());
        ASSERT_TRUE(packs.has_value());
        // By the key index * 12 + slot, the first bodies of the three files have 0, 1 and 2 and
        // the second ones 12, 13 and 14. All first bodies thus come before any second one.
        const std::vector<std::pair<std::uint64_t, std::uint64_t>> want = {{0, 0}, {1, 0}, {2, 0},
                                                                           {0, 1}, {1, 1}, {2, 1}};
        EXPECT_EQ(order_of(*packs), want);
    }
    {
        testing::TempFolder folder;
        write_legacy(folder.path(), 15, false);
        const auto packs = read_character_packs(folder.path());
        ASSERT_TRUE(packs.has_value());
        // Three files of 15 bodies, each cut to 12, give 36 entries; the last three bodies of a
        // file are dropped without failing the load.
        ASSERT_EQ(packs->size(), 36u);
        for (std::size_t i = 0; i < packs->size(); ++i) {
            const CharacterPackEntry& e = (*packs)[i];
            // With three files the order goes round them once per index. Entry 7, for example, is
            // index 2 of slot 1.
            EXPECT_EQ(e.index, i / 3);
            EXPECT_EQ(e.slot, i % 3);
            EXPECT_EQ(e.body.code, packgen::layout_body_code(e.slot, e.index));
        }
    }
}

// The loader sends exactly one message: the list, or the failure marker.
TEST(CharacterPacks, TheLoaderSendsOneMessage) {
    testing::TempFolder good;
    write_legacy(good.path(), 1, false);
    testing::TempFolder empty;
    for (const auto* folder : {&good, &empty}) {
        auto [sender, receiver] = channel::unbounded<CharacterPackMessage>();
        // The sender is moved in and ends with the call. That is what lets the last check of this
        // loop see a closed channel instead of one that is merely empty.
        load_character_packs(std::move(sender), folder->path());
        auto message = receiver.try_receive();
        ASSERT_TRUE(message.has_value());
        if (folder == &good) {
            ASSERT_TRUE(std::holds_alternative<CharacterPackList>(*message));
            EXPECT_EQ(std::get<CharacterPackList>(*message).size(), 3u);
        } else {
            ASSERT_TRUE(std::holds_alternative<PackLoadFailed>(*message));
            // The empty folder is read in the older layout, whose first file is not there.
            EXPECT_EQ(std::get<PackLoadFailed>(*message).reason, "characters.bin: missing");
        }
        // The one message has been taken, so closed here means that nothing followed it.
        EXPECT_EQ(receiver.try_receive().error(), channel::ReceiveError::closed);
    }
    // Nobody listening: the send fails quietly.
    auto [sender, receiver] = channel::unbounded<CharacterPackMessage>();
    // With the receiver gone before the load starts, the send has no taker. Nothing is asserted
    // afterwards: the test passes if the call returns normally.
    receiver.reset();
    load_character_packs(std::move(sender), good.path());
}

// A level of `side` whose texels count up through `colours` distinct colours, and a face whose
// blink picture gives every texel its own colour.
Body many_coloured_body(std::uint16_t side, std::size_t colours) {
    Body body = packgen::sample_wearables().characters.bodies.front();
    MeshLevel& level = body.levels.front();
    level = packgen::quad_level(level.bones, side, {{0, 0, 0, side, side, {1, 2, 3, 255}}});
    // The cast keeps the product in std::size_t; two 16-bit values multiplied directly are
    // promoted to int, which large sides could overflow.
    for (std::size_t t = 0; t < std::size_t{side} * side; ++t) {
        const std::size_t c = t % colours;
        level.texture[4 * t] = static_cast<std::uint8_t>(c);
        // The high byte goes into the second channel, so counts past 256 stay distinct: colour 256
        // is written as (0, 1), where colour 0 is (0, 0).
        level.texture[4 * t + 1] = static_cast<std::uint8_t>(c >> 8);
    }
    return body;
}

// Only `blinking` varies; the other picture keeps 255 in every byte. Side 32 gives 1024 different
// colours, and two bytes can tell texels apart up to side 256.
FaceFile distinct_face(std::uint16_t side) {
    FaceLevel level{side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255),
                    std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)};
    for (std::size_t t = 0; t < std::size_t{side} * side; ++t) {
        level.blinking[4 * t] = static_cast<std::uint8_t>(t);
        level.blinking[4 * t + 1] = static_cast<std::uint8_t>(t >> 8);
    }
    return {{level}};
}

TEST(CharacterPacks, AFaceThatOverflowsThePaletteIsDroppedABodyThatDoesFails) {
    const FaceFile face = distinct_face(32);
    {
        std::vector<CharacterPackEntry> entries;
        // The body's 4 colours fit but the 1024 of the blink picture do not, so the mesh is built
        // again without the face. The append still succeeds, and the palette holds the body's 4
        // colours alone.
        ASSERT_TRUE(internal::append_file_entries(entries, {many_coloured_body(32, 4)}, &face, 3));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_FALSE(entries[0].mesh.atlas.expressions.has_value());
        EXPECT_EQ(entries[0].mesh.atlas.colours.size(), 4u);
    }
    {
        std::vector<CharacterPackEntry> entries;
        // Here the body is too colourful by itself, so leaving out the face cannot help. The call
        // fails alike with a face and with none.
        EXPECT_FALSE(internal::append_file_entries(entries, {many_coloured_body(32, 257)}, &face, 3));
        EXPECT_FALSE(internal::append_file_entries(entries, {many_coloured_body(32, 257)}, nullptr, 3));
    }
    {
        std::vector<CharacterPackEntry> entries;
        Body levelless = packgen::sample_wearables().characters.bodies.front();
        // A body without levels has no first level to build a mesh from, which must come back as
        // an error and not as a skipped body.
        levelless.levels.clear();
        EXPECT_FALSE(internal::append_file_entries(entries, {levelless}, nullptr, 0));
    }
}

}  // namespace
}  // namespace qm::character
