// test-labels: formats
#include "qm_formats/play_tables.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/townsfolk.hpp"
#include "tools/packgen/items_writer.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::packs {
namespace {

using qm::testing::TempFolder;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A pack folder under construction.
struct Pack {
    // The 2 given to write_items is the value the reader accepts; the Refusals test passes 1 to
    // get a version mismatch.
    void write_tables(bool with_townsfolk = true) {
        folder_.write("items.bin", packgen::write_items(packgen::sample_items(), 2));
        folder_.write("item-names.json",
                      bytes_of(packgen::write_item_names(packgen::sample_item_names())));
        if (with_townsfolk) {
            folder_.write("townsfolk.json",
                          bytes_of(packgen::write_townsfolk(packgen::sample_townsfolk())));
        }
    }
    // Describes the folder as it is at the time of the call, so the order of steps matters: a file
    // written later is unlisted, and one changed later no longer matches.
    void write_manifest() {
        auto manifest = packgen::manifest_of_folder(folder_.path());
        ASSERT_TRUE(manifest.has_value()) << manifest.error();
        folder_.write("manifest.bin", packgen::write_manifest(*manifest));
    }
    // Also returns "loaded" when the folder has no item tables, since an empty optional is still a
    // success.
    std::string load_error() {
        auto loaded = load_item_tables(folder_.path());
        if (loaded) return "loaded";
        return loaded.error();
    }

    TempFolder folder_;
};

using PlayTablesTest = Pack;

TEST(PlayTables, LoadsEveryTableTheManifestLists) {
    Pack pack;
    auto& folder_ = pack.folder_;
    pack.write_tables();
    pack.write_manifest();
    auto loaded = load_item_tables(folder_.path());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // The outer result says that nothing failed, the inner optional that tables were found; both
    // need testing before the contents are read.
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ((*loaded)->items, packgen::sample_items());
    EXPECT_EQ((*loaded)->names, packgen::sample_item_names());
    EXPECT_EQ((*loaded)->townsfolk, packgen::sample_townsfolk());
}

TEST(PlayTables, TownsfolkOnlyWhenListed) {
    Pack pack;
    auto& folder_ = pack.folder_;
    pack.write_tables(false);
    pack.write_manifest();
    // This text would fail to parse, so the successful load below shows that the file was never
    // opened as a table.
    folder_.write("townsfolk.json", bytes_of("not json"));  // on disk, not listed
    auto loaded = load_play_tables(folder_.path());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_FALSE(loaded->townsfolk.has_value());
}

TEST(PlayTables, NoItemTablesAtAll) {
    Pack pack;
    auto& folder_ = pack.folder_;
    // First the folder has no manifest at all, then one that lists only an unrelated file. Both
    // must give success with nothing in it, by different paths through load_item_tables.
    auto without_anything = load_item_tables(folder_.path());
    ASSERT_TRUE(without_anything.has_value());
    EXPECT_FALSE(without_anything->has_value());
    folder_.write("other.bin", bytes_of("x"));
    pack.write_manifest();
    auto with_manifest = load_item_tables(folder_.path());
    ASSERT_TRUE(with_manifest.has_value()) << with_manifest.error();
    EXPECT_FALSE(with_manifest->has_value());
}

TEST(PlayTables, Refusals) {
    struct Case {
        const char* name;
        std::function<void(PlayTablesTest&)> arrange;
        std::string error;
    };
    const auto listed_then = [](std::function<void(PlayTablesTest&)> after) {
        // Captures the step by value, because the returned function runs long after the parameter
        // is gone.
        return [after](PlayTablesTest& t) {
            t.write_tables();
            t.write_manifest();
            after(t);
        };
    };
    TownsfolkTable shared = packgen::sample_townsfolk();
    // Changes one resident's key to a value that validate_table refuses, while the JSON itself
    // stays well formed.
    shared.residents[0].key = "shared";
    formats::ItemNames extra = packgen::sample_item_names();
    // Adds a name so that the names no longer agree with the sample items, though each file still
    // parses.
    extra[99] = "Ghost";
    const Case cases[] = {
        {"items on disk, no manifest", [](PlayTablesTest& t) { t.write_tables(); },
         std::make_error_code(std::errc::no_such_file_or_directory).message()},
        {"bad manifest",
         [](PlayTablesTest& t) {
             t.write_tables();
             // Four bytes are too few for a manifest. The file can be read, so load_item_tables
             // returns the parse error itself and doesn't go on to look at the disk.
             t.folder_.write("manifest.bin", bytes_of("QMNF"));
         },
         std::string(formats::kTruncatedRecord)},
        {"names not listed",
         [](PlayTablesTest& t) {
             // Only the items exist when the manifest is made. The names file written afterwards
             // is on disk but unlisted, so items.bin loads and the names are then reported absent.
             t.folder_.write("items.bin", packgen::write_items(packgen::sample_items(), 2));
             t.write_manifest();
             t.folder_.write("item-names.json", bytes_of("{}"));
         },
         std::string(kItemContentAbsent)},
        {"items changed after the manifest", listed_then([](PlayTablesTest& t) {
             // Would also be a wrong version, but the comparison with the manifest comes before
             // parsing, so the difference is what gets reported.
             t.folder_.write("items.bin", packgen::write_items(packgen::sample_items(), 3));
         }),
         std::string(kItemContentDiffers)},
        {"items removed after the manifest", listed_then([](PlayTablesTest& t) {
             std::filesystem::remove(t.folder_.path() / "items.bin");
         }),
         std::make_error_code(std::errc::no_such_file_or_directory).message()},
        {"items refused",
         [](PlayTablesTest& t) {
             t.write_tables();
             // Here the manifest is made after the change, so the bytes match it and the refusal
             // comes from read_items.
             t.folder_.write("items.bin", packgen::write_items(packgen::sample_items(), 1));
             t.write_manifest();
         },
         std::string(formats::kItemVersionMismatch)},
        {"names of other items",
         [extra](PlayTablesTest& t) {
             t.write_tables();
             t.folder_.write("item-names.json", bytes_of(packgen::write_item_names(extra)));
             t.write_manifest();
         },
         std::string(formats::kItemNamesMismatch)},
        {"townsfolk refused",
         [shared](PlayTablesTest& t) {
             t.write_tables();
             t.folder_.write("townsfolk.json", bytes_of(packgen::write_townsfolk(shared)));
             t.write_manifest();
         },
         std::string(townsfolk::kInvalidResident)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so files left by one can't affect the next.
        PlayTablesTest fresh;
        c.arrange(fresh);
        EXPECT_EQ(fresh.load_error(), c.error);
    }
}

TEST(PlayTables, JsonErrorsAreReturned) {
    Pack pack;
    auto& folder_ = pack.folder_;
    pack.write_tables();
    // The object is complete, but the stray x after it makes the text invalid JSON. The manifest
    // is written afterwards, so the file matches and the parser is what refuses it.
    folder_.write("item-names.json", bytes_of(R"({"1": "a"} x)"));
    pack.write_manifest();
    const std::string error = pack.load_error();
    // Only the presence of a message is tested, which leaves the parser free to change its
    // wording.
    EXPECT_NE(error, "loaded");
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qm::packs
