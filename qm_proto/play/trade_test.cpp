// test-labels: play_records
#include "qm_proto/play/trade.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm {
namespace {

// The arrow reaches through the read result to the optional inside, so what is checked is a
// missing record, not a failed read.
TEST(PlayTimers, NullMeansNone) {
    EXPECT_FALSE(json::read<std::optional<Trade>>("null")->has_value());
    EXPECT_FALSE(json::read<std::optional<Breath>>("null")->has_value());
    EXPECT_FALSE(json::read<std::optional<TreeWork>>("null")->has_value());
}

TEST(Trade, ReadsWholeItemsAndRefusesBadFields) {
    // The item is in array form, and its last element is the place, itself an array.
    const auto t = json::read<Trade>(
        R"({"peer":-4,"offered":[11,12],"incoming":[[5,6,7,8,[0,1]]],"confirmed":true})");
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(*t, (Trade{-4, {11, 12}, {Item{5, 6, 7, 8, Place{0, 1}}}, true}));
    // Empty lists are valid values, but they must be present.
    const auto empty = json::read<Trade>("[1, [], [], false]");
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->offered.empty() && empty->incoming.empty());

    struct Case {
        const char* text;
        const char* why;
    };
    // Each case names a fragment the error must contain, so a refusal for another reason fails. An
    // unknown key beside the trade's own is answered with the four accepted names, and the item
    // refuses unknown keys as well.
    const Case cases[] = {
        {R"({"peer":1,"offered":["11"],"incoming":[],"confirmed":false})", "a string"},
        {R"({"peer":1,"offered":[],"incoming":[]})", "missing field `confirmed`"},
        {R"({"peer":1,"offered":[],"incoming":[],"confirmed":false,"gold":0})",
         "`peer`, `offered`, `incoming`, `confirmed`"},
        {R"({"peer":1,"offered":[],"incoming":[{"id":5,"kind":6,"quantity":7,"version":8,"place":[0,1],"x":1}],"confirmed":false})",
         "unknown field `x`"},
        {R"({"peer":1,"offered":null,"incoming":[],"confirmed":false})", "null"},
        {"[1, [], []]", "struct Trade with 4 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<Trade>(c.text);
        // Stops the test if the text was read, since there would be no error to look into below.
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().message.find(c.why), std::string::npos) << r.error().message;
    }
}

TEST(Breath, ArrayFormReadsLikeTheObject) {
    const auto array = json::read<Breath>("[40, 300, 50, false]");
    // The keys stand in reverse order, so equality shows that the object form goes by name and not
    // by position.
    const auto object = json::read<Breath>(R"({"under":false,"refill":50,"full":300,"left":40})");
    ASSERT_TRUE(array) << array.error().message;
    ASSERT_TRUE(object) << object.error().message;
    EXPECT_EQ(*array, *object);
    EXPECT_EQ(*array, (Breath{40, 300, 50, false}));
    // An unknown key, a null flag, a left just past 16 bits and an array one element short.
    for (const char* bad : {
             R"({"left":40,"full":300,"refill":50,"under":false,"depth":1})",
             R"({"left":40,"full":300,"refill":50,"under":null})",
             R"({"left":65536,"full":300,"refill":50,"under":false})",
             "[40, 300, 50]",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::read<Breath>(bad));
    }
}

// Each case computes from the same unchanged event values, so the result depends on the elapsed
// time and not on earlier calls.
TEST(Breath, CurrentSecondsRunFromArrival) {
    struct Case {
        Breath breath;
        std::uint64_t elapsed_ms;
        float seconds;
        std::uint32_t readout;
    };
    // Under water 4.5 s loses one second a second, so 3.5 s remain after 1000 ms and show as 4.
    // Above water the rate is full over refill: 300 over 50 gives 6, so 2500 ms bring 15 s. Both
    // directions stop at their limit, and a full breath of 0 stays at 0.
    const Case cases[] = {
        {{45, 300, 50, true}, 0, 4.5f, 5},  // 4.5 s shows as 5
        {{45, 300, 50, true}, 1000, 3.5f, 4},
        {{45, 300, 50, true}, 4000, 0.5f, 1},
        {{45, 300, 50, true}, 4500, 0.0f, 0},  // out of breath
        {{45, 300, 50, true}, 60000, 0.0f, 0},
        {{400, 300, 50, true}, 0, 30.0f, 30},  // left above full starts full
        {{400, 300, 50, false}, 0, 30.0f, 30},
        {{0, 300, 0, false}, 100, 30.0f, 30},  // refill 0 counts as 1: full in 0.1 s
        {{0, 300, 1, false}, 100, 30.0f, 30},
        {{0, 300, 1, false}, 50, 15.0f, 15},
        {{0, 300, 50, false}, 2500, 15.0f, 15},  // 30 s over 5 s
        {{0, 300, 50, false}, 9000, 30.0f, 30},
        {{0, 0, 0, false}, 1000, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.breath.left << "/" << c.breath.full << " refill " << c.breath.refill
                     << " under " << c.breath.under << " after " << c.elapsed_ms);
        const float s = breath_seconds(c.breath, c.elapsed_ms);
        EXPECT_FLOAT_EQ(s, c.seconds);
        // Uses the computed seconds, not the expected ones: a rounding error just above a whole
        // number would show one second too many here, even where the float comparison accepts it.
        EXPECT_EQ(breath_readout(s), c.readout);
    }
    // The full breath does not depend on left or refill.
    EXPECT_FLOAT_EQ(breath_full_seconds(Breath{0, 300, 0, false}), 30.0f);
}

TEST(TreeWork, ProgressAndExpiry) {
    // The tree is the largest unsigned 64-bit number, which must read without losing digits.
    const auto w = json::read<TreeWork>("[18446744073709551615, true, 4000, 4000]");
    ASSERT_TRUE(w) << w.error().message;
    EXPECT_EQ(*w, (TreeWork{18446744073709551615ull, true, 4000, 4000}));
    EXPECT_FALSE(json::read<TreeWork>(R"({"tree":1,"felling":true,"millis":1,"left_ms":1,"a":1})"));
    // A negative length is refused instead of wrapping to a huge unsigned one.
    EXPECT_FALSE(json::read<TreeWork>(R"({"tree":1,"felling":true,"millis":-1,"left_ms":1})"));

    struct Case {
        TreeWork work;
        std::uint64_t elapsed_ms;
        float progress;
        bool expired;
    };
    // Expiry begins after left plus 5000 ms: with 4000 left, 9000 is still kept and 9001 is
    // dropped. Progress is 1 - left / length, so 1000 with 3000 left gives 1 - 500 / 1000 = 0.5
    // after 2500 ms. In the last case the elapsed time exceeds 32 bits; cut to that width it would
    // be 5000 and not count as expired.
    const Case cases[] = {
        {{1, false, 0, 0}, 0, 1.0f, false},  // no length: full at once
        {{1, true, 4000, 4000}, 0, 0.0f, false},
        {{1, true, 4000, 4000}, 1000, 0.25f, false},
        {{1, true, 4000, 4000}, 4000, 1.0f, false},
        {{1, true, 4000, 4000}, 9000, 1.0f, false},
        {{1, true, 4000, 4000}, 9001, 1.0f, true},
        {{1, true, 1000, 3000}, 0, 0.0f, false},  // left above the length holds at 0
        {{1, true, 1000, 3000}, 2500, 0.5f, false},
        {{1, true, 4294967295u, 4294967295u}, 4294967295u + 5001ull, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.work.millis << "/" << c.work.left_ms << " after " << c.elapsed_ms);
        // Progress stays at 1 once the time has run out, so expiry needs its own check.
        EXPECT_FLOAT_EQ(tree_work_progress(c.work, c.elapsed_ms), c.progress);
        EXPECT_EQ(tree_work_expired(c.work, c.elapsed_ms), c.expired);
    }
}

}  // namespace
}  // namespace qm
