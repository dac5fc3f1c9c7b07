// test-labels: formats
#include "qm_formats/residents.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::formats {
namespace {

TEST(Residents, ReadsTheListAndRefusesWhatNoWorldCouldAnnounce) {
    // The second resident uses the array form, whose values follow the order of Record's fields.
    // It leaves out the last one, heading, which therefore reads as 0.
    const auto read = read_residents(R"([{"id": 1000, "code": 1, "position": [2, 10, 100.5], "heading": 32768},
                                        [1001, 2, [-3, 0, 4]]])");
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, (std::vector<Resident>{{1000, 1, {2.0f, 10.0f, 100.5f}, 32768}, {1001, 2, {-3.0f, 0.0f, 4.0f}, 0}}));
    EXPECT_TRUE(read_residents("[]").has_value());

    // The numeric cases sit exactly on the limits, with both signs. 1e39 is larger than a float
    // can hold and must still end in the range refusal.
    struct Case {
        const char* text;
        std::string_view refusal;  // empty: any refusal of the JSON layer
    } cases[] = {
        {R"([{"id": 0, "code": 1, "position": [0, 0, 0]}])", kResidentWithoutId},
        {R"([{"id": 5, "code": 0, "position": [0, 0, 0]}])", kResidentWithoutCode},
        // 131072 m across and 2048 m in height no longer fit the movement record.
        {R"([{"id": 5, "code": 1, "position": [131072, 0, 0]}])", kResidentOutOfRange},
        {R"([{"id": 5, "code": 1, "position": [0, -2048, 0]}])", kResidentOutOfRange},
        {R"([{"id": 5, "code": 1, "position": [0, 0, -131072]}])", kResidentOutOfRange},
        {R"([{"id": 5, "code": 1, "position": [0, 0, 1e39]}])", kResidentOutOfRange},
        {R"([{"id": 5, "code": 1, "position": [0, 0, 0]}, {"id": 5, "code": 1, "position": [1, 0, 0]}])",
         kResidentTwice},
        {R"([{"id": 5, "code": 70000, "position": [0, 0, 0]}])", ""},
        {R"([{"id": 5, "code": 1, "position": [0, 0]}])", ""},
        {R"([{"id": 5, "position": [0, 0, 0]}])", ""},
        {R"({"id": 5, "code": 1, "position": [0, 0, 0]})", ""},
        {"[", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto refused = read_residents(c.text);
        ASSERT_FALSE(refused.has_value());
        // The refusal is looked for inside the message, so the test does not depend on text the
        // JSON layer may put around it. An empty refusal asks only that the read fails.
        if (!c.refusal.empty()) {
            EXPECT_NE(refused.error().message.find(c.refusal), std::string::npos) << refused.error().message;
        }
    }
    // Just inside the range still reads.
    EXPECT_TRUE(read_residents(R"([{"id": 5, "code": 1, "position": [131071.9, 2047.9, -131071.9]}])").has_value());

    // Ids 1 to 257 are distinct and the records valid, so only the size, one above kMaxResidents,
    // can be refused.
    std::string many = "[";
    for (int i = 1; i <= 257; ++i) {
        many += (i > 1 ? "," : "") + std::string(R"({"id": )") + std::to_string(i) + R"(, "code": 1, "position": [0, 0, 0]})";
    }
    const auto crowd = read_residents(many + "]");
    ASSERT_FALSE(crowd.has_value());
    // Here the whole message must match, as read_residents builds this error itself.
    EXPECT_EQ(crowd.error().message, kTooManyResidents);
}

}  // namespace
}  // namespace qm::formats
