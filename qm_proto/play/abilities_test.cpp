// test-labels: play_records
#include "qm_proto/play/abilities.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// These six keys stand without braces, so the text is not JSON until ability() wraps it. The
// values match the array text in the first test below, which lets both forms be compared with one
// expected record.
constexpr const char* kSix =
    R"("name":"Strike","icon":"sword","cooldown":[6000,1500],"cast_ms":0,"range_m":12,"global":true)";

// The comma goes in only when there is something after it, since a trailing comma would spoil the
// JSON. Added keys come last, so a key repeated in `more` is met as its second occurrence.
std::string ability(const std::string& more) {
    return std::string("{") + kSix + (more.empty() ? "" : ",") + more + "}";
}

// The span text is spliced in raw and must be a whole JSON value. This lets a case replace the
// cooldown, which ability() has already fixed, without making a duplicate key.
std::string with_cooldown(const std::string& span) {
    return R"({"name":"a","icon":"b","cooldown":)" + span +
           R"(,"cast_ms":0,"range_m":0,"global":false})";
}

// Expected sets five fields and leaves cast_ms alone, so the test also needs its default to equal
// the 0 in the texts.
TEST(CombatAbility, SixRequiredFieldsTakeTheDefaultsForTheRest) {
    const auto object = json::read<CombatAbility>(ability(""));
    const auto array = json::read<CombatAbility>(R"(["Strike","sword",[6000,1500],0,12,true])");
    ASSERT_TRUE(object) << object.error().message;
    ASSERT_TRUE(array) << array.error().message;
    CombatAbility expected;
    expected.name = "Strike";
    expected.icon = "sword";
    expected.cooldown = Span{6000, 1500};
    expected.range_m = 12.0f;
    expected.global = true;
    EXPECT_EQ(*object, expected);
    EXPECT_EQ(*array, expected);
    // An absent key reads as no value, which keeps it apart from a key of 0.
    EXPECT_FALSE(object->key.has_value());

    // All 19 values are given, with the cooldown as an object inside the array form. The checks
    // favour late positions: heal is the 13th value, level the 17th, key the 18th and shrine the
    // 19th, so a field inserted or moved earlier in the record shifts them and shows here.
    const auto all = json::read<CombatAbility>(
        R"(["Heal","leaf",{"left_ms":0,"millis":0},1500,-1,false,4,30,5,8000,"Mends.",[0,0],[7,9],true,true,true,10,2,true])");
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_EQ(all->cast_ms, 1500u);
    EXPECT_EQ(all->range_m, -1.0f);
    EXPECT_EQ(all->heal, (std::array<std::uint32_t, 2>{7, 9}));
    EXPECT_EQ(all->level, 10);
    EXPECT_EQ(all->key, 2);
    EXPECT_TRUE(all->shrine);
}

TEST(CombatAbility, RefusesOffTheTable) {
    struct Case {
        std::string text;
        bool reads;
        const char* why;  // a fragment of the refusal
    };
    // Rows come in near pairs around a limit: key 255 fits its 8 bits and 256 does not; a
    // two-number damage reads, while one or three numbers fail on length. The five-value array
    // lacks `global`, yet its refusal counts all 19 fields, not the six required. The next array
    // has 20 values and fails for its surplus.
    const std::vector<Case> cases = {
        {ability(R"("key":null)"), true, ""},
        {ability(R"("key":255)"), true, ""},
        {ability(R"("key":256)"), false, "256"},
        {ability(R"("damage":[5,5])"), true, ""},
        {ability(R"("damage":[3])"), false, "length"},
        {ability(R"("damage":[3,5,7])"), false, "length"},
        {ability(R"("damage":{"low":3,"high":5})"), false, "array"},
        {ability(R"("text":null)"), false, "null"},
        {ability(R"("cooldwn_ms":10)"), false, "`name`, `icon`, `cooldown`, `cast_ms`"},
        {ability(R"("cost":1,"cost":1)"), false, "duplicate"},
        {R"({"name":"a","icon":"b","cooldown":[0,0],"cast_ms":1.5,"range_m":0,"global":false})",
         false, "1.5"},
        {R"({"name":"a","icon":"b","cooldown":[0,0],"cast_ms":0,"range_m":0})", false,
         "missing field `global`"},
        {R"({"name":"a","cooldown":[0,0],"cast_ms":0,"range_m":0,"global":false})", false,
         "missing field `icon`"},
        {R"(["a","b",[0,0],0,0])", false, "struct CombatAbility with 19 elements"},
        {R"(["a","b",[0,0],0,0,false,0,0,0,0,"",[0,0],[0,0],false,false,false,0,null,false,0])",
         false, "fewer elements"},
        {with_cooldown(R"({"millis":1,"left_ms":1,"start":0})"), false, "`millis`, `left_ms`"},
        {with_cooldown("null"), false, "struct Span"},
        {with_cooldown("[1]"), false, "struct Span with 2 elements"},
        {with_cooldown("[1,2,3]"), false, "fewer elements"},
        {with_cooldown(R"({"left_ms":900,"millis":1500})"), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<CombatAbility>(c.text);
        // The error is asked for only when the read failed, because a result that holds a value
        // has no error to show.
        EXPECT_EQ(r.has_value(), c.reads) << (r ? "read" : r.error().message);
        if (!r) {
            EXPECT_NE(r.error().message.find(c.why), std::string::npos) << r.error().message;
        }
    }
}

TEST(CombatSkill, ClipsDefaultEmptyAndTakeNoNull) {
    // The keys are in another order than the fields, which the object form allows; the array below
    // has to follow field order.
    const auto skill = json::read<CombatSkill>(R"({"clip":"attack","icon":"i","name":"Cleave"})");
    ASSERT_TRUE(skill) << skill.error().message;
    EXPECT_EQ(*skill, (CombatSkill{"Cleave", "i", "attack", "", "", false}));
    const auto array = json::read<CombatSkill>(R"(["Cleave","i","attack","bow_quick_shot"])");
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(array->clip_release, "bow_quick_shot");

    // Each text breaks one rule: null for a string, no clip, an unknown key, an array that ends
    // before clip, and a seventh value after the six fields.
    for (const char* bad : {
             R"({"name":"a","icon":"i","clip":"c","clip_alt":null})",
             R"({"name":"a","icon":"i"})",
             R"({"name":"a","icon":"i","clip":"c","sound":"s"})",
             R"(["a","i"])",
             R"(["a","i","c","","",false,0])",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::read<CombatSkill>(bad));
    }
    const auto empty = json::read<std::vector<CombatSkill>>("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// Remaining time is left_ms less the elapsed time, held at 0, and the passed share is one minus
// remaining over millis. For {2000, 1000} after 500 ms that is 500 left and 1 - 500/2000 = 0.75.
// The five-billion row has a time wider than 32 bits, which must end the span and not wrap round.
// A {0, 0} span is over at once and counts as fully passed.
TEST(Span, CountsDownFromArrival) {
    struct Case {
        Span span;
        std::uint64_t elapsed;
        bool running;
        std::uint32_t remaining;
        float passed;
    };
    const Case cases[] = {
        {{2000, 1000}, 0, true, 1000, 0.5f},
        {{2000, 1000}, 500, true, 500, 0.75f},
        {{2000, 1000}, 1000, false, 0, 1.0f},
        {{2000, 1000}, 5000000000ull, false, 0, 1.0f},
        {{0, 0}, 0, false, 0, 1.0f},
        {{1000, 3000}, 0, true, 3000, 0.0f},  // left above the length holds at 0
        {{0, 10}, 0, true, 10, 0.0f},         // no length: no division by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.span.millis << "/" << c.span.left_ms << " at " << c.elapsed);
        EXPECT_EQ(span_running(c.span, c.elapsed), c.running);
        EXPECT_EQ(span_remaining(c.span, c.elapsed), c.remaining);
        EXPECT_FLOAT_EQ(span_passed(c.span, c.elapsed), c.passed);
    }
}

}  // namespace
}  // namespace qm
