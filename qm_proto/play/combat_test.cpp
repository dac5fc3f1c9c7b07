// test-labels: play_records
#include "qm_proto/play/combat.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// The seven required keys; a test adds its own after them.
constexpr const char* kRequired =
    R"("max_hp":120,"in_combat":true,"attacking":false,"attack_range_m":2.5,"global":[1500,0],"abilities":[],"guard_ms":0)";

// As added keys follow the required ones, naming a required key again makes a duplicate, which one
// case below relies on.
std::string combat(const std::string& more) {
    return std::string("{") + kRequired + (more.empty() ? "" : ",") + more + "}";
}

// Only four fields of expected are set: attacking, abilities and guard_ms are sent with values
// equal to their defaults, and the other fields are not sent.
TEST(Combat, NullIsNoCombatAndRequiredKeysAloneTakeTheDefaults) {
    const auto none = json::read<std::optional<Combat>>("null");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    const auto c = json::read<Combat>(combat(""));
    ASSERT_TRUE(c) << c.error().message;
    Combat expected;
    expected.max_hp = 120;
    expected.in_combat = true;
    expected.attack_range_m = 2.5f;
    expected.global = Span{1500, 0};
    EXPECT_EQ(*c, expected);
    EXPECT_FALSE(c->target || c->cast || c->queued || c->resource || c->hold);
    EXPECT_EQ(c->swing, (Span{0, 0}));
    EXPECT_EQ(c->momentum, (std::pair<std::uint8_t, std::uint8_t>{0, 0}));
    EXPECT_EQ(c->attack, (std::array<std::uint32_t, 2>{0, 0}));
}

// Target and cast may be left out of an object, but in an array they are the fifth and sixth
// values, ahead of the required global, abilities and guard_ms. They must therefore be written as
// null to keep the later values in place.
TEST(Combat, ArrayFormNeedsItsFirstNineValues) {
    const auto nine =
        json::read<Combat>(R"([120, true, false, 2.5, null, null, [1500, 0], [], 0])");
    ASSERT_TRUE(nine) << nine.error().message;
    const auto object = json::read<Combat>(combat(""));
    ASSERT_TRUE(object);
    EXPECT_EQ(*nine, *object);

    // Without guard_ms, the ninth value, the array is refused. The message counts all 18 fields
    // although nine would be enough.
    const auto eight = json::read<Combat>(R"([120, true, false, 2.5, null, null, [1500, 0], []])");
    ASSERT_FALSE(eight);
    EXPECT_NE(eight.error().message.find("struct Combat with 18 elements"), std::string::npos)
        << eight.error().message;

    // All 18 values are present, and the target is an object inside the array, so the two forms
    // may be mixed from one level to the next.
    const auto all = json::read<Combat>(
        R"([1, false, true, 0, {"entity":9,"name":"Wolf","hp":3,"max_hp":30,"state":2}, [3, [1500, 900]], [0, 0], [], 250, 4, [2400, 100], true, [4, 50, 100, -1500], [2, 5], [[1, 7, [1000, 1000], 3]], [1, 2, true], 77, [5, 9]])");
    ASSERT_TRUE(all) << all.error().message;
    ASSERT_TRUE(all->target);
    EXPECT_EQ(all->target->state, kTargetDead);
    // The cast points to position 3 while the abilities list is empty, and the record still reads.
    // Whoever looks up the ability must check the position against the list first.
    EXPECT_EQ(all->cast, (std::pair<std::uint8_t, Span>{3, Span{1500, 900}}));
    EXPECT_EQ(all->queued, 4);
    EXPECT_EQ(all->resource, (CombatResource{4, 50, 100, -1500}));
    ASSERT_EQ(all->effects.size(), 1u);
    EXPECT_EQ(all->effects[0].skill, 7);
    EXPECT_EQ(all->hold, (std::tuple<std::uint32_t, std::uint8_t, bool>{1, 2, true}));
    EXPECT_EQ(all->weapon, 77u);
    EXPECT_EQ(all->attack, (std::array<std::uint32_t, 2>{5, 9}));
    // This has 19 values, one more than the record has fields.
    const auto too_long = json::read<Combat>(
        R"([1, false, true, 0, null, null, [0, 0], [], 0, null, [0, 0], false, null, [0, 0], [], null, 0, [0, 0], 0])");
    EXPECT_FALSE(too_long);
}

TEST(Combat, PairsNullsAndWidths) {
    struct Case {
        std::string text;
        bool reads;
    };
    // Having a default does not make a field accept null: target and hold do because they are
    // std::optional, while swing, momentum and channel do not. Pairs, arrays and tuples need their
    // exact length, and each element its own type, so hold [1,2,3] fails because its third element
    // is a bool. A resource value of 500 over a max of 100 reads; resource_amount brings it down
    // to 100 later.
    const std::vector<Case> cases = {
        {combat(R"("target":null)"), true},
        {combat(R"("swing":null)"), false},
        {combat(R"("momentum":null)"), false},
        {combat(R"("momentum":[1,2])"), true},
        {combat(R"("momentum":[1])"), false},
        {combat(R"("cast":[3,[1500,900]])"), true},
        {combat(R"("cast":[3,{"millis":1500,"left_ms":900}])"), true},
        {combat(R"("cast":[3])"), false},
        {combat(R"("cast":{"0":3})"), false},
        {combat(R"("cast":[256,[0,0]])"), false},
        {combat(R"("attack":[5])"), false},
        {combat(R"("attack":[5,9,1])"), false},
        {combat(R"("attack":[7,7])"), true},
        {combat(R"("hold":[1,2])"), false},
        {combat(R"("hold":[1,2,3])"), false},
        {combat(R"("hold":null)"), true},
        {combat(R"("queued":255)"), true},
        {combat(R"("queued":256)"), false},
        {combat(R"("channel":null)"), false},
        {combat(R"("guard":0)"), false},
        {combat(R"("weapon":4294967296)"), false},
        {combat(R"("resource":{"kind":1,"value":500,"max":100,"per_s_milli":0})"), true},
        {combat(R"("resource":{"kind":1,"value":5,"max":10,"per_s_milli":-1500,"regen":1})"),
         false},
        {combat(R"("resource":{"kind":1,"value":5,"max":10})"), false},
        {combat(R"("resource":{"kind":1,"value":5,"max":10,"per_s_milli":2147483648})"), false},
        {combat(R"("global":{"millis":0,"left_ms":0,"x":null})"), false},
        {combat(R"("abilities":[{"name":"a"}])"), false},
        {combat(R"("in_combat":false)"), false},  // duplicate
        {R"({"max_hp":1,"in_combat":true,"attacking":false,"attack_range_m":0,"global":[0,0],"abilities":[]})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<Combat>(c.text);
        EXPECT_EQ(r.has_value(), c.reads) << (r ? "read" : r.error().message);
    }
}

TEST(CombatTarget, OptionalFieldsDefaultAndStateIsRequired) {
    // The entity is the largest 64-bit unsigned number, which a double cannot hold exactly, so the
    // value must reach the field without passing through one. Negative hp and max_hp are read as
    // they are.
    const auto t = json::read<CombatTarget>(
        R"({"entity":18446744073709551615,"name":"Boar","hp":-1,"max_hp":-30,"state":3})");
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(t->entity, 18446744073709551615ull);
    EXPECT_EQ(t->state, kTargetReturning);
    EXPECT_EQ(t->aims, 0u);
    EXPECT_EQ(t->cast, (Span{0, 0}));
    EXPECT_TRUE(t->effects.empty());

    // The refusals are for a missing state, an unknown key, a null for aims, which has a default
    // but is not optional, and an array that ends before state.
    for (const char* bad : {
             R"({"entity":1,"name":"Boar","hp":1,"max_hp":1})",
             R"({"entity":1,"name":"Boar","hp":1,"max_hp":1,"state":0,"level":3})",
             R"({"entity":1,"name":"Boar","hp":1,"max_hp":1,"state":0,"aims":null})",
             R"([1,"Boar",1,1])",
         }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::read<CombatTarget>(bad));
    }
}

// The skill field has no kDefault, yet an object may omit it because it is a std::optional. The
// array form must write null there, since span and amount come after it.
TEST(CombatEffect, SkillIsOptionalAndSpanRequired) {
    const auto e = json::read<CombatEffect>(R"({"kind":1,"span":[1000,500],"amount":3})");
    ASSERT_TRUE(e) << e.error().message;
    EXPECT_FALSE(e->skill);
    const auto n = json::read<CombatEffect>(R"([1,null,[1000,500],3])");
    ASSERT_TRUE(n) << n.error().message;
    EXPECT_EQ(*n, *e);
    const auto one = json::read<CombatEffect>("[1]");
    ASSERT_FALSE(one);
    EXPECT_NE(one.error().message.find("struct CombatEffect with 4 elements"), std::string::npos);
    EXPECT_FALSE(json::read<CombatEffect>(R"({"kind":1,"span":[1,1],"amount":3,"stack":1})"));
    // The skill is 16 bits wide, so 65536 is one too many.
    EXPECT_FALSE(json::read<CombatEffect>(R"({"kind":1,"skill":65536,"span":[1,1],"amount":3})"));
}

// The change is per_s_milli times the elapsed milliseconds over 1000000, added to the value at
// arrival. At -1500 for 2000 ms it is -3, so 100 becomes 97. Each call starts again from the
// stored value, so truncated fractions do not pile up from one call to the next.
TEST(CombatResource, AmountRunsFromArrivalHeldToItsRange) {
    struct Case {
        CombatResource resource;
        std::uint64_t elapsed_ms;
        std::uint32_t amount;
    };
    // Clamping comes after the sum: 1 - 15 = -14 gives 0, and 95 + 10 = 105 gives 100. In the last
    // two rows the product is close to 2 to the power 95, so 64-bit arithmetic would overflow
    // before the clamp could help.
    const Case cases[] = {
        // Drains by 1.5 a second; the change truncates toward zero before it is added.
        {{2, 100, 100, -1500}, 0, 100},
        {{2, 100, 100, -1500}, 1000, 99},  // -1.5 -> -1
        {{2, 100, 100, -1500}, 2000, 97},
        {{2, 100, 100, -1500}, 666, 100},  // -0.999 truncates to 0
        {{2, 100, 100, -1500}, 667, 99},   // -1.0005
        {{2, 1, 100, -1500}, 10000, 0},
        {{4, 10, 100, 2500}, 2000, 15},
        {{4, 95, 100, 2500}, 4000, 100},
        {{4, 500, 100, 0}, 0, 100},  // a value above max is held to max
        {{4, 0, 0, 1000}, 5000, 0},
        // Beyond what 64 bits hold: the largest rate for the longest time.
        {{1, 0, 4294967295u, 2147483647}, UINT64_MAX, 4294967295u},
        {{1, 4294967295u, 4294967295u, -2147483647 - 1}, UINT64_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.resource.value << " at " << c.resource.per_s_milli
                                        << " after " << c.elapsed_ms);
        EXPECT_EQ(resource_amount(c.resource, c.elapsed_ms), c.amount);
    }
    const auto r =
        json::read<CombatResource>(R"({"kind":2,"value":100,"max":100,"per_s_milli":-1500})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->per_s_milli, -1500);
    EXPECT_EQ(resource_amount(*r, 2000), 97u);
}

// Counting a max of 0 as 1 turns 0/0, which would be NaN, into 0. The share itself has no upper
// limit, so an amount above max gives more than 1; amounts from resource_amount are already held
// to max.
TEST(CombatResource, ShareCountsAMaximumBelowTwoAsOne) {
    EXPECT_FLOAT_EQ(resource_share(50, 200), 0.25f);
    EXPECT_FLOAT_EQ(resource_share(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(resource_share(0, 0), 0.0f);
}

}  // namespace
}  // namespace qm
