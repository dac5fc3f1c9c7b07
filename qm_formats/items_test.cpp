// test-labels: formats
#include "qm_formats/items.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/packgen/items_writer.hpp"

namespace qm::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The offset-9 value is 1 because 0 is never valid; with a fitting class and stack limit the item
// then passes unchanged.
ItemDef plain(std::uint8_t item_class, std::uint32_t stack_limit) {
    ItemDef item;
    item.code = 2;
    item.item_class = item_class;
    item.stack_limit = stack_limit;
    item.offset9_value = 1;
    return item;
}

// The default appearance is nonzero because only slots 9, 10 and 11 may go without one.
ItemDef equipment(std::uint32_t code, std::uint16_t slot, std::uint32_t appearance = 5) {
    ItemDef item = plain(3, 1);
    item.code = code;
    item.slot = slot;
    item.appearance = appearance;
    return item;
}

// Works on its own copy, so a changed item can be built inside a case table in one expression.
ItemDef with(ItemDef item, const std::function<void(ItemDef&)>& change) {
    change(item);
    return item;
}

ItemTable of(std::vector<ItemDef> items) { return ItemTable{std::move(items)}; }

TEST(Items, SampleTableReadsBack) {
    const ItemTable table = packgen::sample_items();
    // The sample has an item in slot 6, so version 2 is the version the reader accepts for it.
    const auto read = read_items(packgen::write_items(table, 2));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, table);
    const ItemTable v3 = of({equipment(3, 2), equipment(4, 10, 0)});
    ItemTable weapons = v3;
    // Fills the fields that version 3 adds, using the highest weapon kind (21) and armour weight
    // (3), so a swapped or dropped field would show in the comparison. Flags 5 sets bits 0 and 2,
    // a permitted pair.
    weapons.items.push_back(equipment(9, 7));
    weapons.items.back().weapon_kind = 21;
    weapons.items.back().flags = 5;
    weapons.items.back().version3_value = 9;
    weapons.items[0].armour_weight = 3;
    const auto read3 = read_items(packgen::write_items(weapons, 3));
    ASSERT_TRUE(read3.has_value()) << read3.error();
    EXPECT_EQ(*read3, weapons);
}

TEST(Items, Find) {
    const ItemTable table = packgen::sample_items();
    ASSERT_NE(table.find(7), nullptr);
    EXPECT_EQ(table.find(7)->slot, std::uint16_t{6});
    EXPECT_EQ(table.find(12)->bag_slots, 8);
    EXPECT_EQ(table.find(1)->code, 1u);
    EXPECT_EQ(table.find(5), nullptr);  // between two codes
    // Above the last code the search ends at the end of the vector, which must not be
    // dereferenced; the empty table below takes the same path.
    EXPECT_EQ(table.find(13), nullptr);
    EXPECT_EQ(table.find(70000), nullptr);
    EXPECT_EQ(ItemTable{}.find(1), nullptr);
}

TEST(Items, VersionMustBeTheLowestThatHoldsTheItems) {
    struct Case {
        const char* name;
        ItemTable table;
        std::uint16_t version;
        bool accepted;
    };
    // Each table is accepted in one version only, so being able to hold the items is not enough:
    // slot 6 fails in version 1 as too low and in version 3 as too high. An empty table needs
    // nothing and belongs to version 1.
    const Case cases[] = {
        {"empty, version 1", of({}), 1, true},
        {"empty, version 2", of({}), 2, false},
        {"empty, version 3", of({}), 3, false},
        {"slot 6 in version 1", of({equipment(3, 6)}), 1, false},
        {"slot 6 in version 2", of({equipment(3, 6)}), 2, true},
        {"slot 6 in version 3", of({equipment(3, 6)}), 3, false},
        {"slot 7 in version 2", of({equipment(3, 7)}), 2, false},
        {"slot 7 in version 3", of({equipment(3, 7)}), 3, true},
        {"slot 5 in version 1", of({equipment(3, 5)}), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_items(packgen::write_items(c.table, c.version));
        if (c.accepted) {
            EXPECT_TRUE(read.has_value()) << read.error();
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), kItemVersionMismatch);
        }
    }
}

TEST(Items, InvalidDefinitions) {
    struct Case {
        const char* name;
        std::function<void(ItemDef&)> change;
        bool valid;
    };
    // The file is written as version 3, so each valid case must also carry something that needs
    // version 3, such as flags, a slot above 6 or an armour weight. A valid change without that
    // would be refused with kItemVersionMismatch. The invalid cases need no such care, because
    // definitions are checked before the version.
    const Case cases[] = {
        {"code 0", [](ItemDef& i) { i.code = 0; }, false},
        {"offset-9 value 0", [](ItemDef& i) { i.offset9_value = 0; }, false},
        {"flag bit 3", [](ItemDef& i) { i.flags = 8; }, false},
        {"flag bits 0 and 1", [](ItemDef& i) { i.flags = 3; }, false},
        {"flag bits 0 and 2", [](ItemDef& i) { i.flags = 5; }, true},
        {"stack limit 0", [](ItemDef& i) { i.stack_limit = 0; }, false},
        {"stack limit 2 on equipment", [](ItemDef& i) { i.stack_limit = 2; }, false},
        {"bag slots on equipment", [](ItemDef& i) { i.bag_slots = 5; }, false},
        {"no slot", [](ItemDef& i) { i.slot.reset(); }, false},
        {"slot 12", [](ItemDef& i) { i.slot = 12; }, false},
        {"slot 2 without appearance", [](ItemDef& i) { i.appearance = 0; }, false},
        {"slot 10 without appearance",
         [](ItemDef& i) {
             i.slot = 10;
             i.appearance = 0;
         },
         true},
        {"armour weight in slot 2", [](ItemDef& i) { i.armour_weight = 2; }, true},
        {"armour weight in slot 7",
         [](ItemDef& i) {
             i.slot = 7;
             i.armour_weight = 2;
         },
         false},
        {"weapon kind in slot 2", [](ItemDef& i) { i.weapon_kind = 4; }, false},
        {"weapon kind in slot 8",
         [](ItemDef& i) {
             i.slot = 8;
             i.weapon_kind = 4;
         },
         true},
        {"version-3 value", [](ItemDef& i) { i.version3_value = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting item is valid in itself, so the one change decides the outcome.
        ItemDef item = equipment(3, 2);
        c.change(item);
        const auto read = read_items(packgen::write_items(of({item}), 3));
        if (c.valid) {
            EXPECT_TRUE(read.has_value()) << read.error();
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), kInvalidItemDefinition);
        }
    }
    struct Plain {
        const char* name;
        ItemDef item;
    };
    // These cover the rules for items that are not equipment. The last one uses slot 0 to show
    // that having a slot is what counts, not its number: 0 is a real slot, and a missing one is
    // stored as kNoSlot.
    const Plain plain_cases[] = {
        {"bag without slots", plain(4, 1)},
        {"stack with bag slots", with(plain(1, 5), [](ItemDef& i) { i.bag_slots = 5; })},
        {"stack with appearance", with(plain(1, 5), [](ItemDef& i) { i.appearance = 3; })},
        {"stack with flag 0", with(plain(1, 5), [](ItemDef& i) { i.flags = 1; })},
        {"stack of 1001", plain(0, 1001)},
        {"stack with a slot", with(plain(0, 1), [](ItemDef& i) { i.slot = 0; })},
    };
    for (const Plain& c : plain_cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_items(packgen::write_items(of({c.item}), 3));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), kInvalidItemDefinition);
    }
}

TEST(Items, RefusedFiles) {
    const Bytes good = packgen::write_items(packgen::sample_items(), 2);
    const Bytes v3 = packgen::write_items(of({equipment(3, 7)}), 3);
    // Overwrites bytes in place and keeps the length, so the offsets of later fields stay true.
    // The header takes 8 bytes and the count 4, which puts the first record at 12.
    const auto patched = [](Bytes bytes, std::size_t at, std::vector<std::uint8_t> run) {
        std::copy(run.begin(), run.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    const auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    Bytes longer = good;
    longer.push_back(0);
    ItemTable equal = packgen::sample_items();
    // The first item already has code 1, so this makes the two codes equal.
    equal.items[1].code = 1;
    equal.items[1].offset9_value = 0;  // also invalid: the order is checked first
    struct Case {
        const char* name;
        Bytes bytes;
        Refusal refusal;
    };
    // The sizes matter here. The sample's three records take 3 * 19 = 57 bytes, so a count of 4
    // needs 76 and a version 3 reading needs 3 * 23 = 69, and both overrun. The other way round,
    // one 23-byte record read as 19 leaves 4 bytes over. Within a record the class is at offset 2,
    // and version 3 puts armour weight at 19 and weapon kind at 20. In the version 2 sample, 12 +
    // 19 is instead the code of the second record.
    const Case cases[] = {
        {"version 4", patched(good, 4, {4}), kUnsupportedFormat},
        {"magic", patched(good, 0, {'Q', 'M', 'I', 'X'}), kUnsupportedFormat},
        {"no count", cut(good, 11), kTruncatedRecord},
        {"count 65536", patched(good, 8, {0, 0, 1, 0}), kInvalidSectionLength},
        {"count past the end", patched(good, 8, {4}), kInvalidSectionLength},
        {"version 2 sizes in a version 3 file", patched(good, 4, {3}), kInvalidSectionLength},
        {"version 3 sizes in a version 2 file", patched(v3, 4, {2}), kTrailingBytes},
        {"class 5", patched(good, 12 + 2, {5}), kUnknownItemClass},
        {"armour weight 4", patched(v3, 12 + 19, {4}), kUnknownArmourWeight},
        {"weapon kind 22", patched(v3, 12 + 20, {22}), kUnknownWeaponKind},
        {"trailing byte", longer, kTrailingBytes},
        {"equal codes", packgen::write_items(equal, 2), kItemCodesUnsorted},
        {"falling codes", patched(good, 12 + 19, {0, 0}), kItemCodesUnsorted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = read_items(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.refusal);
    }
}

TEST(ItemNames, KeysAreCanonicalCodes) {
    // 4294967295 is the largest 32-bit code, and one more is refused below. Code 0 is accepted as
    // a key although no valid item has it; such a name can only fail later, against a table.
    const auto names = read_item_names(R"({"17": "a", "4294967295": "b", "0": "c", "17": "d"})");
    ASSERT_TRUE(names.has_value()) << names.error().message;
    EXPECT_EQ(*names, (ItemNames{{0, "c"}, {17, "d"}, {4294967295u, "b"}}));
    const std::string_view refused[] = {
        R"({"017": "a"})",  R"({"+17": "a"})", R"({"-1": "a"})",         R"({"-0": "a"})",
        R"({" 17": "a"})",  R"({"17 ": "a"})", R"({"17a": "a"})",        R"({"": "a"})",
        R"({"1.0": "a"})",  R"({"1e2": "a"})", R"({"4294967296": "a"})", R"({"17": 5})",
        R"({"17": "a"} x)", R"(["a"])",
    };
    for (std::string_view text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read_item_names(text).has_value());
    }
    // An object without names parses, and white space after it is allowed, unlike the stray x
    // above.
    EXPECT_TRUE(read_item_names("{}\n").has_value());
}

TEST(ItemNames, AgreeWithTheTable) {
    const ItemTable table = packgen::sample_items();
    const ItemNames good = packgen::sample_item_names();
    EXPECT_TRUE(check_item_names(table, good).has_value());
    const auto names_file = read_item_names(packgen::write_item_names(good));
    ASSERT_TRUE(names_file.has_value());
    EXPECT_EQ(*names_file, good);

    const auto with = [&](std::uint32_t code, std::string name) {
        ItemNames names = good;
        // Replaces the name of an existing code or adds a new entry: 7 keeps the number of names,
        // while 8 raises it by one.
        names[code] = std::move(name);
        return names;
    };
    ItemNames missing = good;
    missing.erase(7);
    struct Case {
        const char* name;
        ItemNames names;
        bool accepted;
    };
    // The length limit is inclusive. U+00A0 and U+3000 count as white space, so a name made of
    // them alone is empty after trimming, yet U+00A0 between words is fine. Tab and U+0085 are
    // control characters and are refused anywhere in the name.
    const Case cases[] = {
        {"160 bytes", with(7, std::string(160, 'x')), true},
        {"161 bytes", with(7, std::string(161, 'x')), false},
        {"spaces only", with(7, "   "), false},
        {"no-break spaces only", with(7, "\u00a0\u3000"), false},
        {"a tab", with(7, "Reed\tsword"), false},
        {"U+0085", with(7, "Reed\u0085sword"), false},
        {"U+00A0 inside", with(7, "Reed\u00a0sword"), true},
        {"empty", with(7, ""), false},
        {"one missing", missing, false},
        {"an extra code", with(8, "Extra"), false},
        {"one name moved to another code",
         [&] {
             // Dropping 7 and adding 8 leaves the number of names right, so only the lookup by
             // code can refuse this case.
             ItemNames n = missing;
             n[8] = "Reed sword";
             return n;
         }(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_item_names(table, c.names);
        EXPECT_EQ(checked.has_value(), c.accepted);
        // The error is read only when there is one, so a wrongly accepted case fails the check
        // above without touching a missing error.
        if (!c.accepted && !checked) {
            EXPECT_EQ(checked.error(), kItemNamesMismatch);
        }
    }
    // A repeated code leaves one name, so two items cannot both be named.
    const auto repeated = read_item_names(R"({"1": "a", "1": "b"})");
    ASSERT_TRUE(repeated.has_value());
    // Two items face a single name here, so the comparison of sizes refuses them.
    EXPECT_FALSE(check_item_names(of({table.items[0], table.items[2]}), *repeated).has_value());
}

}  // namespace
}  // namespace qm::formats
