// test-labels: table_records
#include "qm_proto/tables/townsfolk_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// This and the next two pieces are bare key and value pairs without braces, so that resident can
// join them with commas.
constexpr std::string_view kBody = R"("body": {"build": "reed", "index": 2})";
constexpr std::string_view kLines =
    R"("fallback_keys": ["a", "b", "c", "d", "e"], "quick_picks": ["p", "q", "r"])";
// The row stops at the required fields, so every resident built from it also relies on the
// defaults of the other three.
constexpr std::string_view kSchedule =
    R"("schedule": [{"start_second": 0, "anchor": "well", "activity": "walk"}])";

// The order text goes in unchanged, which lets a test pass either key, both, a wrong one or a
// null. The extra text lands after the schedule and must start with a comma.
std::string resident(std::string_view order_keys, std::string_view extra = "") {
    return R"({"key": "ada", "name_key": "townsfolk.ada", "people": "Hill folk", )" +
           std::string(order_keys) + ", " + std::string(kBody) + ", " + std::string(kLines) + ", " +
           std::string(kSchedule) + std::string(extra) + "}";
}

std::string table_of(const std::string& residents) {
    return R"({"version": 1, "residents": [)" + residents + "]}";
}

json::Result<ScheduleRow> row(std::string_view text) { return json::read<ScheduleRow>(text); }

TEST(TownsfolkTable, EmptyTableAndTrailingText) {
    const auto empty = TownsfolkTable::from_json(R"({"version": 1, "residents": []})"
                                                 "\n");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->version, 1);
    EXPECT_TRUE(empty->residents.empty());
    EXPECT_FALSE(TownsfolkTable::from_json(R"({"version": 1, "residents": []} 1)").has_value());
    // The table has an array form as well: version first, then the residents.
    const auto as_array = TownsfolkTable::from_json("[2, []]");
    ASSERT_TRUE(as_array.has_value());  // version 2 reads; the table checks refuse it
    EXPECT_EQ(as_array->version, 2);
}

TEST(TownsfolkTable, FaithIsAnotherNameForOrder) {
    const auto with_order = TownsfolkTable::from_json(table_of(resident(R"("order": "Lamp")")));
    const auto with_faith = TownsfolkTable::from_json(table_of(resident(R"("faith": "Lamp")")));
    ASSERT_TRUE(with_order.has_value()) << with_order.error().message;
    ASSERT_TRUE(with_faith.has_value()) << with_faith.error().message;
    // Whole tables are compared, so the spelling used in the text must leave no mark on the
    // result.
    EXPECT_EQ(*with_order, *with_faith);
    const TownsfolkDef& def = with_order->residents.at(0);
    EXPECT_EQ(def.order, "Lamp");
    EXPECT_EQ(def.body, (PlaceholderBody{"reed", 2}));
    EXPECT_EQ(def.fallback_keys.size(), 5u);
    EXPECT_EQ(def.quick_picks.size(), 3u);

    // The first four cover both mixed orders and both plain repeats; equal values do not excuse a
    // duplicate. The others show that the order is required, that null is no string and that
    // unknown keys are refused.
    const std::string refused[] = {
        resident(R"("order": "Lamp", "faith": "Lamp")"),
        resident(R"("faith": "Lamp", "order": "Lamp")"),
        resident(R"("faith": "Lamp", "faith": "Lamp")"),
        resident(R"("order": "Lamp", "order": "Lamp")"),
        resident(R"("creed": "Lamp")"),  // unknown key, and no order
        resident(R"("order": null)"),
        resident(R"("order": "Lamp")", R"(, "mood": 1)"),
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TownsfolkTable::from_json(table_of(text)).has_value());
    }
    // The scan meets "order" first and "faith" second, and it is the second that fails. The
    // message must still speak of "order", the name of the field that both keys fill.
    const auto both =
        TownsfolkTable::from_json(table_of(resident(R"("order": "L", "faith": "L")")));
    ASSERT_FALSE(both.has_value());
    EXPECT_NE(both.error().message.find("order"), std::string::npos) << both.error().message;
}

TEST(TownsfolkTable, ResidentArrayForm) {
    // Every level is an array here: the table, the resident, the body as ["reed", 2] and a
    // schedule row of three values.
    const auto from_array = TownsfolkTable::from_json(
        R"([1, [["ada", "townsfolk.ada", "Hill folk", "Lamp", ["reed", 2], ["a", "b", "c", "d", "e"], ["p", "q", "r"], [[0, "well", "walk"]]]]])");
    const auto from_object = TownsfolkTable::from_json(table_of(resident(R"("order": "Lamp")")));
    ASSERT_TRUE(from_array.has_value()) << from_array.error().message;
    ASSERT_TRUE(from_object.has_value());
    EXPECT_EQ(*from_array, *from_object);
    // Seven values where eight are needed: the schedule has no default, so it cannot be dropped
    // from the end.
    EXPECT_FALSE(TownsfolkTable::from_json(
                     R"([1, [["ada", "townsfolk.ada", "Hill folk", "Lamp", ["reed", 2], [], []]]])")
                     .has_value());
}

TEST(TownsfolkTable, ScheduleRowDefaults) {
    const auto object = row(R"({"start_second": 43200, "anchor": "well", "activity": "stand"})");
    ASSERT_TRUE(object.has_value()) << object.error().message;
    EXPECT_EQ(object->start_second, 43200u);  // the table checks refuse it later
    EXPECT_EQ(object->solar_offset, SolarOffset::none);
    EXPECT_TRUE(object->barks.empty());
    EXPECT_TRUE(object->emotes.empty());
    // The array ends after the activity, and the missing three values take the same defaults as
    // missing keys do.
    const auto array = row(R"([43200, "well", "stand"])");
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(*array, *object);

    // All six values are given, none at its default, so a field that was skipped or swapped would
    // show. The activity uses the object spelling with null.
    const auto full = row(R"([5, "well", {"sit": null}, "dusk", ["b1"], ["e1"]])");
    ASSERT_TRUE(full.has_value()) << full.error().message;
    EXPECT_EQ(*full,
              (ScheduleRow{5, "well", ScheduleActivity::sit, SolarOffset::dusk, {"b1"}, {"e1"}}));
}

// The arrays are one value too short and one too long. Enum names must match exactly, and
// start_second takes whole numbers from 0 to 4294967295, so 4294967296 is the first one too large.
TEST(TownsfolkTable, RefusedForms) {
    const std::string_view rows[] = {
        R"([5, "well"])",
        R"([5, "well", "walk", "none", [], [], 1])",
        R"({"start_second": 5, "anchor": "well", "activity": "Walk"})",
        R"({"start_second": 5, "anchor": "well", "activity": "dance"})",
        R"({"start_second": 5, "anchor": "well", "activity": "walk", "solar_offset": "noon"})",
        R"({"start_second": -1, "anchor": "well", "activity": "walk"})",
        R"({"start_second": 4294967296, "anchor": "well", "activity": "walk"})",
        R"({"start_second": 5.5, "anchor": "well", "activity": "walk"})",
        R"({"start_second": 5, "anchor": "well", "activity": "walk", "mood": "calm"})",
    };
    for (std::string_view text : rows) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(row(text).has_value());
    }
    // Both sides of the 8-bit limit: 255 is the last index that reads.
    EXPECT_TRUE(json::read<PlaceholderBody>(R"({"build": "broad", "index": 255})").has_value());
    EXPECT_FALSE(json::read<PlaceholderBody>(R"({"build": "broad", "index": 256})").has_value());
    EXPECT_FALSE(
        json::read<PlaceholderBody>(R"({"build": "broad", "index": 1, "tint": 2})").has_value());
    EXPECT_FALSE(
        TownsfolkTable::from_json(R"({"version": 1, "residents": [], "x": 0})").has_value());
    // One past the largest 16-bit version, 65535.
    EXPECT_FALSE(TownsfolkTable::from_json(R"({"version": 65536, "residents": []})").has_value());
    EXPECT_FALSE(TownsfolkTable::from_json(R"({"residents": []})").has_value());
}

}  // namespace
}  // namespace qm
