// test-labels: frames play_records
#include "qm_proto/play/play_request.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qm {
namespace {

// Serializing appends, so this starts from an empty string and returns the request's text alone,
// ready for a whole-string comparison.
std::string serialized(const PlayRequest& r) {
    std::string out;
    r.serialize(out);
    return out;
}

// Every intent, written inside a plain request: {"press":1,"after":2,"source":0,"action":…}.
TEST(PlayRequest, WritesEveryIntentInItsExactForm) {
    using namespace play_intent;
    // Pairs an intent with the JSON of its action alone; the loop below adds the rest of the
    // request around it.
    struct Case {
        PlayIntent intent;
        const char* action;
    };
    // An intent without fields is a bare string; one with fields is an object whose single key is
    // the intent's name. Target without an entity keeps the object form and writes null. Negative
    // versions and quantities pass through unchanged. The limits include the smallest signed
    // 64-bit value, spelled as a subtraction because 9223372036854775808 does not fit a signed
    // 64-bit literal.
    const Case cases[] = {
        {List{}, R"("List")"},
        {Create{"Ada", 2, 1, 12, 6, 3},
         R"({"Create":{"name":"Ada","people":2,"form":1,"look":12,"class":6,"faith":3}})"},
        {Select{-7}, R"({"Select":{"character":-7}})"},
        {DeleteCheck{8}, R"({"DeleteCheck":{"character":8}})"},
        {Delete{9}, R"({"Delete":{"character":9}})"},
        {Logout{}, R"("Logout")"},
        {Inventory{}, R"("Inventory")"},
        {OpenBank{}, R"("OpenBank")"},
        {OpenService{ServiceKind::Mailbox}, R"({"OpenService":{"kind":"mailbox"}})"},
        {OpenService{ServiceKind::Auctioneer}, R"({"OpenService":{"kind":"auctioneer"}})"},
        {OpenService{ServiceKind::Shrine}, R"({"OpenService":{"kind":"shrine"}})"},
        {TakeFlight{65535}, R"({"TakeFlight":{"destination":65535}})"},
        {CloseBank{}, R"("CloseBank")"},
        {Split{41, -3, -2, Place{-1, 4}},
         R"({"Split":{"item":41,"version":-3,"quantity":-2,"to":{"container":-1,"slot":4}}})"},
        {Merge{1, 2, 3, 4}, R"({"Merge":{"item":1,"version":2,"target":3,"target_version":4}})"},
        {Move{41, 3, Place{0, 2}},
         R"({"Move":{"item":41,"version":3,"to":{"container":0,"slot":2}}})"},
        {Swap{5, 6, 7, 8}, R"({"Swap":{"item":5,"version":6,"target":7,"target_version":8}})"},
        {Equip{1, 1, Place{6, 0}},
         R"({"Equip":{"item":1,"version":1,"to":{"container":6,"slot":0}}})"},
        {Unequip{1, 2, Place{0, 9}},
         R"({"Unequip":{"item":1,"version":2,"to":{"container":0,"slot":9}}})"},
        {Destroy{-9223372036854775807 - 1, 0},
         R"({"Destroy":{"item":-9223372036854775808,"version":0}})"},
        {OfferTrade{12, {}}, R"({"OfferTrade":{"peer":12,"items":[]}})"},
        {OfferTrade{12, {-1, 2}}, R"({"OfferTrade":{"peer":12,"items":[-1,2]}})"},
        {ConfirmTrade{}, R"("ConfirmTrade")"},
        {CancelTrade{}, R"("CancelTrade")"},
        {Harvest{18446744073709551615u}, R"({"Harvest":{"herb":18446744073709551615}})"},
        {CutWood{77}, R"({"CutWood":{"tree":77}})"},
        {Say{"a \"quoted\"\tline\\"}, R"({"Say":{"text":"a \"quoted\"\tline\\"}})"},
        {Whisper{"Bo", "hi"}, R"({"Whisper":{"to":"Bo","text":"hi"}})"},
        {Wake{}, R"("Wake")"},
        {Target{}, R"({"Target":{"entity":null}})"},
        {Target{42}, R"({"Target":{"entity":42}})"},
        {Attack{true}, R"({"Attack":{"on":true}})"},
        {Attack{false}, R"({"Attack":{"on":false}})"},
        {Ability{255}, R"({"Ability":{"slot":255}})"},
    };
    for (const Case& c : cases) {
        // The cases share one expectation, so the trace tells which intent failed.
        SCOPED_TRACE(c.action);
        // With no macro id its key is left out, which keeps the expected prefix the same for each
        // case.
        const PlayRequest r{1, 2, 0, std::nullopt, c.intent};
        EXPECT_EQ(serialized(r),
                  std::string(R"({"press":1,"after":2,"source":0,"action":)") + c.action + "}");
    }
}

// An absent macro id drops its key altogether, unlike an absent Target entity, which is written as
// null.
TEST(PlayRequest, MacroIdStandsBetweenSourceAndActionOnlyWhenPresent) {
    const PlayRequest moved{1, 1200, 0, std::nullopt, play_intent::Move{41, 3, Place{0, 2}}};
    EXPECT_EQ(
        serialized(moved),
        R"({"press":1,"after":1200,"source":0,"action":{"Move":{"item":41,"version":3,"to":{"container":0,"slot":2}}}})");
    // An after and a source of 0 are still written; zero does not count as absent.
    EXPECT_EQ(serialized(PlayRequest{5, 0, 0, std::nullopt, play_intent::Logout{}}),
              R"({"press":5,"after":0,"source":0,"action":"Logout"})");
    // The largest 32-bit press and after must come out as unsigned digits, not as -1.
    EXPECT_EQ(
        serialized(PlayRequest{4294967295u, 4294967295u, 3, 7, play_intent::Say{"hi"}}),
        R"({"press":4294967295,"after":4294967295,"source":3,"macro_id":7,"action":{"Say":{"text":"hi"}}})");
}

TEST(PlayRequest, SerializeAppendsToTheBuffer) {
    // An implementation that cleared the string would go unnoticed through serialized(), which
    // starts empty, but would lose the prefix here.
    std::string out = "prefix";
    PlayRequest{1, 2, 0, std::nullopt, play_intent::Wake{}}.serialize(out);
    EXPECT_EQ(out, R"(prefix{"press":1,"after":2,"source":0,"action":"Wake"})");
}

}  // namespace
}  // namespace qm
