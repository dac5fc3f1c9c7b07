// test-labels: formats
#include "qm_formats/festival.hpp"

#include <gtest/gtest.h>

#include "tools/packgen/festivals_writer.hpp"

namespace qm::formats {
namespace {

// The name and place play no part in the range test, so they are fixed.
Festival running(FestivalDay first, FestivalDay last) { return {"f", first, last, std::nullopt}; }

TEST(DayRange, Contains) {
    struct Case {
        Festival festival;
        FestivalDay day;
        bool inside;
    };
    // Days compare by month * 256 + day. For the range 2/28 to 3/1 that is 540 to 769, so 2/200,
    // at 712, lies inside although no such day exists: the test does not check dates. 2/31 is 543
    // and comes before 3/1.
    const Case cases[] = {
        {running({12, 30}, {1, 2}), {12, 31}, true},
        {running({12, 30}, {1, 2}), {1, 1}, true},
        {running({12, 30}, {1, 2}), {12, 30}, true},
        {running({12, 30}, {1, 2}), {1, 2}, true},
        {running({12, 30}, {1, 2}), {1, 3}, false},
        {running({12, 30}, {1, 2}), {6, 1}, false},
        {running({4, 9}, {4, 9}), {4, 9}, true},
        {running({4, 9}, {4, 9}), {4, 10}, false},
        {running({4, 9}, {4, 9}), {4, 8}, false},
        {running({3, 1}, {3, 31}), {3, 31}, true},
        {running({3, 1}, {3, 31}), {4, 1}, false},
        {running({3, 1}, {3, 31}), {2, 31}, false},  // months compare before days
        {running({2, 28}, {3, 1}), {2, 200}, true},
    };
    for (const Case& c : cases) {
        // The casts matter because an 8-bit integer would be streamed as a character.
        SCOPED_TRACE(::testing::Message()
                     << int(c.festival.first.month) << "/" << int(c.festival.first.day) << " to "
                     << int(c.festival.last.month) << "/" << int(c.festival.last.day) << " at "
                     << int(c.day.month) << "/" << int(c.day.day));
        EXPECT_EQ(DayRange::contains(c.festival, c.day.month, c.day.day), c.inside);
    }
}

TEST(Festivals, SampleFileReadsBack) {
    const auto read = read_festivals(packgen::write_festivals(packgen::sample_festivals()));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, packgen::sample_festivals());
    // A festival may also be written as an array, with its values in the order of the record's
    // fields.
    const auto array = read_festivals(R"([["Lantern nights", [12, 30], [1, 2], null]])");
    ASSERT_TRUE(array.has_value()) << array.error().message;
    EXPECT_EQ(array->at(0), packgen::sample_festivals().at(1));
    // In the array form the place cannot be left off; it has to be written as null.
    EXPECT_FALSE(read_festivals(R"([["Lantern nights", [12, 30], [1, 2]]])").has_value());
    // 256 is one more than the 8-bit day can hold.
    EXPECT_FALSE(
        read_festivals(R"([{"name": "x", "first": [1, 256], "last": [1, 1]}])").has_value());
}

}  // namespace
}  // namespace qm::formats
