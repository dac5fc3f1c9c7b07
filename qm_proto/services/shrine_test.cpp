// test-labels: services json
#include "qm_proto/services/shrine.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_proto/json/testing/read_cases.hpp"

namespace qm {
namespace {

using json::testing::expect_reads;
using json::testing::ReadCase;

// Array form of a skill in the order of its record's fields, with seven of the eight values: the
// last, key, is left off. Both the folio and the skill tests read it.
constexpr std::string_view kSkill = R"([3,"Strike","strike","Hits.",2,100,1])";

TEST(ShrineFolio, LearnedDefaultsToNone) {
    // What kSkill reads as; key is not set, so it has to come out as none. A change to either
    // needs the same change in the other.
    const ShrineSkill skill{.place = 3,
                            .name = "Strike",
                            .icon = "strike",
                            .text = "Hits.",
                            .level = 2,
                            .offering = 100,
                            .state = 1};
    // A missing "learned" and a null one both read as none. The object rows show that keys may
    // come in another order, that an unknown key is skipped, and that a skill in array form can
    // sit inside a folio in object form.
    const struct {
        std::string text;
        ShrineFolio value;
    } cases[] = {
        {R"([1,2,1,10,[]])", {.faith = 1, .class_ = 2, .own_faith = 1, .level = 10}},
        {R"([1,2,1,10,[],null])", {.faith = 1, .class_ = 2, .own_faith = 1, .level = 10}},
        {R"({"faith":0,"class":255,"own_faith":9,"level":65535,"skills":[)" + std::string(kSkill) +
             R"(],"learned":4,"note":"x"})",
         {.faith = 0,
          .class_ = 255,
          .own_faith = 9,
          .level = 65535,
          .skills = {skill},
          .learned = 4}},
        {R"({"skills":[],"level":0,"own_faith":3,"class":6,"faith":3})",
         {.faith = 3, .class_ = 6, .own_faith = 3, .level = 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<ShrineFolio>(c.text);
        // Stops before the value is used, since a failed read has none to dereference, and prints
        // the reader's message.
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, c.value);
    }
}

TEST(ShrineFolio, RefusesWhatTheTypesDoNotAllow) {
    // An array may be short by its last value only: four values lack the skills, and seven are one
    // too many. 65536 and 256 are each one past their type's range. The object rows lack a
    // required key or hold a bad "learned", and in the last row a skill without its state makes
    // the whole folio fail.
    const ReadCase cases[] = {
        {R"([1,2,1,10])", false},
        {R"([1,2,1,10,[],null,1])", false},
        {R"({"faith":1,"class":2,"own_faith":1,"level":65536,"skills":[]})", false},
        {R"({"faith":256,"class":2,"own_faith":1,"level":1,"skills":[]})", false},
        {R"({"faith":1,"own_faith":1,"level":1,"skills":[]})", false},
        {R"({"faith":1,"class":2,"own_faith":1,"level":1})", false},
        {R"({"faith":1,"class":2,"own_faith":1,"level":1,"skills":[],"learned":256})", false},
        {R"({"faith":1,"class":2,"own_faith":1,"level":1,"skills":[[3,"a","b","c",2,100]]})",
         false},
    };
    for (const auto& c : cases) expect_reads<ShrineFolio>(c);
}

TEST(ShrineSkill, KeyDefaultsToNone) {
    // In the array form the eighth value is the key, so 0,5 at the end means state 0 and key 5.
    // State 200 is kept as read, and an offering of -1 is accepted because the field is signed.
    // Leaving out place or state, or giving a key of -1, is refused.
    const struct {
        std::string text;
        bool reads;
        std::optional<std::uint8_t> key;
        std::uint8_t state;
    } cases[] = {
        {std::string(kSkill), true, std::nullopt, 1},
        {R"([3,"Strike","strike","Hits.",2,100,0,5])", true, 5, 0},
        {R"([3,"Strike","strike","Hits.",2,100,0,null])", true, std::nullopt, 0},
        {R"({"place":3,"name":"n","icon":"mend","text":"t","level":1,"offering":-1,)"
         R"("state":200,"key":null})",
         true, std::nullopt, 200},
        {R"({"place":3,"name":"n","icon":"mend","text":"t","level":1,"offering":0,)"
         R"("state":3,"note":[]})",
         true, std::nullopt, 3},
        {R"([3,"Strike","strike","Hits.",2,100])", false, {}, 0},
        {R"([3,"Strike","strike","Hits.",2,100,0,1,2])", false, {}, 0},
        {R"({"place":256,"name":"n","icon":"i","text":"t","level":1,"offering":0,"state":0})",
         false,
         {},
         0},
        {R"({"name":"n","icon":"i","text":"t","level":1,"offering":0,"state":0})", false, {}, 0},
        {R"({"place":1,"name":"n","icon":"i","text":"t","level":1,"offering":0,"state":0,)"
         R"("key":-1})",
         false,
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<ShrineSkill>(c.text);
        // The error is asked for only when there is no value, as it does not exist otherwise.
        ASSERT_EQ(r.has_value(), c.reads) << (r ? std::string() : r.error().message);
        // Rows meant to fail end here; their key and state columns are mere fillers.
        if (!r) continue;
        EXPECT_EQ(r->key, c.key);
        EXPECT_EQ(r->state, c.state);
    }
}

}  // namespace
}  // namespace qm
