// test-labels: play_records
#include "qm_proto/play/items.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

struct Case {
    const char* text;
    bool reads;
};

// T cannot be deduced from the cases, so a caller names it, as in expect_cases<Item>. A failing
// row is reported and the loop goes on, so one run shows every wrong row.
template <typename T>
void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<T>(c.text);
        EXPECT_EQ(r.has_value(), c.reads) << (r ? std::string("read") : r.error().message);
    }
}

// Object keys may come in any order, here the reverse of the fields, while the array is read by
// position.
TEST(Item, ReadsObjectAndArrayFormsAlike) {
    const auto object = json::read<Item>(
        R"({"place":{"slot":3,"container":7},"version":9,"quantity":-3,"kind":42,"id":-5})");
    const auto array = json::read<Item>("[-5, 42, -3, 9, [7, 3]]");
    ASSERT_TRUE(object) << object.error().message;
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(*object, (Item{-5, 42, -3, 9, Place{7, 3}}));
    EXPECT_EQ(*array, *object);
    // Writing gives the object form in field order without spaces, whatever order the keys were
    // read in. The text is compared exactly, so reordering the fields of a record breaks this
    // line.
    EXPECT_EQ(json::write(*object),
              R"({"id":-5,"kind":42,"quantity":-3,"version":9,"place":{"container":7,"slot":3}})");
}

TEST(Item, RefusesUnknownKeysListingTheExpectedOnes) {
    const auto item =
        json::read<Item>(R"({"id":1,"kind":2,"quantity":3,"version":4,"place":[0,0],"name":"x"})");
    ASSERT_FALSE(item);
    EXPECT_NE(item.error().message.find("name"), std::string::npos);
    EXPECT_NE(item.error().message.find("`id`, `kind`, `quantity`, `version`, `place`"),
              std::string::npos)
        << item.error().message;

    // The extra key is inside place, and the refusal lists the keys of Place, not those of Item.
    const auto place = json::read<Item>(
        R"({"id":1,"kind":2,"quantity":3,"version":4,"place":{"container":0,"slot":0,"bag":1}})");
    ASSERT_FALSE(place);
    EXPECT_NE(place.error().message.find("`container`, `slot`"), std::string::npos)
        << place.error().message;
}

TEST(Item, HoldsEachFieldToItsWidth) {
    // Limits are tested on both sides: kind reads 4294967295 and refuses 4294967296, and container
    // and slot span -32768 to 32767. Whole numbers written as 1.0 or 1e2 are refused for an
    // integer field. Sign is not checked beyond the type, so a negative id or version reads. All
    // five fields are required, in either form.
    expect_cases<Item>({
        {"[1, 4294967295, 1, 1, [0, 0]]", true},
        {"[1, 4294967296, 1, 1, [0, 0]]", false},
        {"[1, -1, 1, 1, [0, 0]]", false},
        {"[1, 2, 1, 1, [-32768, 32767]]", true},
        {"[1, 2, 1, 1, [32768, 0]]", false},
        {"[1, 2, 1, 1, [0, -32769]]", false},
        {"[9223372036854775807, 2, 1, 1, [0, 0]]", true},
        {"[9223372036854775808, 2, 1, 1, [0, 0]]", false},
        {"[-9223372036854775808, 2, 0, -9223372036854775808, [0, 0]]", true},
        {"[1, 2, 1.0, 1, [0, 0]]", false},
        {"[1, 2, 1e2, 1, [0, 0]]", false},
        {"[1, 2, null, 1, [0, 0]]", false},
        {"[1, 2, 1, 1]", false},
        {"[1, 2, 1, 1, [0, 0], 5]", false},
        {"[1, 2, 1, 1, [0]]", false},
        {"[1, 2, 1, 1, [0, 0, 0]]", false},
        {R"({"id":1,"kind":2,"quantity":3,"version":4})", false},
        {R"({"id":1,"id":1,"kind":2,"quantity":3,"version":4,"place":[0,0]})", false},
        {R"({"id":1,"kind":2,"quantity":3,"version":4,"place":null})", false},
    });
}

TEST(Item, OneBadStackFailsTheWholeList) {
    const auto empty = json::read<std::vector<Item>>("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    const auto good = json::read<std::vector<Item>>("[[1,2,3,4,[0,0]],[5,6,7,8,[6,5]]]");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->size(), 2u);
    // The second stack has every field it needs and fails only for the key x. The result is then
    // an error with no partial list, so the good first stack is lost too.
    EXPECT_FALSE(json::read<std::vector<Item>>(
        R"([[1,2,3,4,[0,0]],{"id":5,"kind":6,"quantity":7,"version":8,"place":[6,5],"x":0}])"));
}

// Buyout and current are std::optional without kDefault: an object may omit them or give null,
// with the same result. In an array time_left comes after them, so their places must be filled.
TEST(Listing, LeavesOutPricesOnlyInTheObjectForm) {
    const auto absent = json::read<Listing>(
        R"({"id":1,"version":2,"code":3,"quantity":4,"start":5,"time_left":0})");
    const auto nulls = json::read<Listing>(
        R"({"id":1,"version":2,"code":3,"quantity":4,"start":5,"buyout":null,"current":null,"time_left":0})");
    const auto array = json::read<Listing>("[1, 2, 3, 4, 5, null, null, 0]");
    ASSERT_TRUE(absent) << absent.error().message;
    ASSERT_TRUE(nulls) << nulls.error().message;
    ASSERT_TRUE(array) << array.error().message;
    const Listing expected{1, 2, 3, 4, 5, std::nullopt, std::nullopt, 0};
    EXPECT_EQ(*absent, expected);
    EXPECT_EQ(*nulls, expected);
    EXPECT_EQ(*array, expected);

    // Seven values leave out time_left, which is required.
    const auto short_array = json::read<Listing>("[1, 2, 3, 4, 5, null, null]");
    ASSERT_FALSE(short_array);
    EXPECT_NE(short_array.error().message.find("struct Listing with 8 elements"), std::string::npos)
        << short_array.error().message;
}

// The Record of Listing does not ask for unknown keys to be refused, so the seller object is
// skipped, nested content included. Item refuses such a key.
TEST(Listing, SkipsUnknownKeysAndHoldsWidths) {
    const auto priced = json::read<Listing>(
        R"({"seller":{"name":"x"},"id":1,"version":2,"code":3,"quantity":4,"start":5,"buyout":900,"current":700,"time_left":255})");
    ASSERT_TRUE(priced) << priced.error().message;
    EXPECT_EQ(priced->buyout, 900);
    EXPECT_EQ(priced->current, 700);
    EXPECT_EQ(priced->time_left, 255);
    // Surplus array values are still refused, as the row with nine values shows. A skipped value
    // must be valid JSON too: the unclosed list under x fails the read. Negative prices pass, so
    // code that uses them must check the sign itself.
    expect_cases<Listing>({
        {"[1, 2, 3, 4, 5, null, null, 256]", false},
        {"[1, 2, 3, 4, 5, null, null, -1]", false},
        {"[1, 2, 3, 4, -5, -1, -2, 3]", true},
        {"[1, 2, 3, 1.0, 5, null, null, 0]", false},
        {"[1, 2, 3, 4, 5, null, null, 0, 0]", false},
        {R"({"id":1,"version":2,"code":3,"quantity":4,"start":5,"time_left":0,"x":[})", false},
    });
    const auto none = json::read<std::vector<Listing>>("[]");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace qm
