// test-labels: formats
#include "qm_formats/townsfolk.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/packgen/items_writer.hpp"

namespace qm::townsfolk {
namespace {

// A fresh copy of the first sample resident. The cases rely on its shape: five fallback keys,
// three quick picks and two schedule rows, so that one push or pop crosses a limit and row 1 is
// the last.
TownsfolkDef good_resident() { return packgen::sample_townsfolk().residents.at(0); }

TEST(Townsfolk, SampleTablePassesAfterAJsonRoundTrip) {
    // Writes the sample as JSON and reads it back, so a field lost on the way shows up in the
    // comparison before the rules are tried.
    const auto table =
        TownsfolkTable::from_json(packgen::write_townsfolk(packgen::sample_townsfolk()));
    // ASSERT ends the test on a failed read, since the next lines dereference the table.
    ASSERT_TRUE(table.has_value()) << table.error().message;
    EXPECT_EQ(*table, packgen::sample_townsfolk());
    EXPECT_TRUE(validate_table(*table).has_value());
}

TEST(Townsfolk, ResidentRules) {
    struct Case {
        const char* name;
        std::function<void(TownsfolkDef&)> change;
        Refusal refusal;  // empty: accepted
    };
    // Apart from the last case, each one changes a single thing in a valid resident, so the
    // refusal can be traced to that change. Accepted neighbours mark the limits: 43199 passes and
    // 43200 does not, four quick picks pass and two do not, and "Shared" passes because only the
    // lower-case word is reserved.
    const Case cases[] = {
        {"key shared", [](TownsfolkDef& d) { d.key = "shared"; }, kInvalidResident},
        {"key Shared", [](TownsfolkDef& d) { d.key = "Shared"; }, {}},
        {"key with every key character", [](TownsfolkDef& d) { d.key = "A-z.0_9"; }, {}},
        {"empty key", [](TownsfolkDef& d) { d.key.clear(); }, kInvalidResident},
        {"key with a space", [](TownsfolkDef& d) { d.key = "a b"; }, kInvalidResident},
        {"key with a slash", [](TownsfolkDef& d) { d.key = "a/b"; }, kInvalidResident},
        {"name key with a non-ASCII letter", [](TownsfolkDef& d) { d.name_key = "\u00e9"; },
         kInvalidResident},
        {"blank people", [](TownsfolkDef& d) { d.people = " \t\u3000"; }, kInvalidResident},
        {"blank order", [](TownsfolkDef& d) { d.order = "\u00a0"; }, kInvalidResident},
        {"order padded", [](TownsfolkDef& d) { d.order = "  Lamp "; }, {}},
        {"build medium", [](TownsfolkDef& d) { d.body.build = "medium"; }, {}},
        {"build Broad", [](TownsfolkDef& d) { d.body.build = "Broad"; }, kInvalidResident},
        {"four fallback keys", [](TownsfolkDef& d) { d.fallback_keys.pop_back(); },
         kInvalidResident},
        {"six fallback keys", [](TownsfolkDef& d) { d.fallback_keys.push_back("x"); },
         kInvalidResident},
        {"four quick picks", [](TownsfolkDef& d) { d.quick_picks.push_back("x"); }, {}},
        {"two quick picks", [](TownsfolkDef& d) { d.quick_picks.pop_back(); }, kInvalidResident},
        {"empty quick pick", [](TownsfolkDef& d) { d.quick_picks[1].clear(); }, kInvalidResident},
        {"fallback key with a space", [](TownsfolkDef& d) { d.fallback_keys[4] = "a b"; },
         kInvalidResident},
        {"no schedule", [](TownsfolkDef& d) { d.schedule.clear(); }, kInvalidSchedule},
        {"row at 43199", [](TownsfolkDef& d) { d.schedule[1].start_second = 43199; }, {}},
        {"row at 43200", [](TownsfolkDef& d) { d.schedule[1].start_second = 43200; },
         kInvalidSchedule},
        {"two rows at one second", [](TownsfolkDef& d) { d.schedule[1].start_second = 0; },
         kInvalidSchedule},
        {"rows out of order", [](TownsfolkDef& d) { std::swap(d.schedule[0], d.schedule[1]); },
         kInvalidSchedule},
        {"empty anchor", [](TownsfolkDef& d) { d.schedule[0].anchor.clear(); }, kInvalidSchedule},
        {"bark with a space", [](TownsfolkDef& d) { d.schedule[0].barks = {"a b"}; },
         kInvalidSchedule},
        {"empty emote", [](TownsfolkDef& d) { d.schedule[1].emotes = {""}; }, kInvalidSchedule},
        // The resident's own rules come before its schedule.
        {"bad key and bad schedule",
         [](TownsfolkDef& d) {
             d.key = "shared";
             d.schedule.clear();
         },
         kInvalidResident},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied anew for each case, so that a change does not leak into the next one.
        TownsfolkDef def = good_resident();
        c.change(def);
        const auto checked = check_resident(def);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            // error() may only be read when there is no value, so ASSERT guards it; a failure here
            // also ends the remaining cases.
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c.refusal);
        }
    }
}

TEST(Townsfolk, TableRules) {
    // Makes residents that differ only in their key, which leaves the order of the table as the
    // one thing under test.
    const auto named = [](std::string key) {
        TownsfolkDef def = good_resident();
        def.key = std::move(key);
        return def;
    };
    // The key "c" is valid and only the schedule is empty. Placed before "a" it breaks the order,
    // after "a" it does not, which shows that the order of the whole table is checked before a
    // resident is looked at.
    TownsfolkDef bad = named("c");
    bad.schedule.clear();
    struct Case {
        const char* name;
        TownsfolkTable table;
        Refusal refusal;
    };
    // The version cases break no other rule, so only the version can refuse them. "B" sorts before
    // "a" because the bytes compare as 66 and 97.
    const Case cases[] = {
        {"empty", {1, {}}, {}},
        {"ascending keys", {1, {named("B"), named("a"), named("b")}}, {}},
        {"version 2", {2, {}}, kUnsupportedVersion},
        {"version 0", {0, {named("a")}}, kUnsupportedVersion},
        {"a key twice", {1, {named("a"), named("a")}}, kKeysUnsorted},
        {"descending keys", {1, {named("b"), named("a")}}, kKeysUnsorted},
        {"unsorted before a bad resident", {1, {bad, named("a")}}, kKeysUnsorted},
        {"a bad resident", {1, {named("a"), bad}}, kInvalidSchedule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = validate_table(c.table);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error(), c.refusal);
        }
    }
    // Keys compare as unsigned bytes: a byte above 127 sorts after "z", so the order passes
    // and the key's characters are refused next.
    const auto high = validate_table({1, {named("z"), named("\xc3\xa9")}});
    // The byte 0xc3 is 195 and "z" is 122; a signed comparison would see the first as negative and
    // give kKeysUnsorted instead.
    ASSERT_FALSE(high.has_value());
    EXPECT_EQ(high.error(), kInvalidResident);
}

}  // namespace
}  // namespace qm::townsfolk
