// test-labels: services json
#include "qm_proto/services/market_reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_proto/json/testing/read_cases.hpp"
#include "qm_proto/settings/settings_sync.hpp"

namespace qm {
namespace {

using json::testing::ReadCase;

// Through the record's own frame reader.
template <typename T>
void expect_from_json(const ReadCase& c) {
    // The static function is passed as a callable, so one helper serves every record that has a
    // from_json.
    json::testing::expect_read_case(c, T::from_json);
}

// An object-form header with a sender, used below both as an inbox row and as the header of an
// opened mail.
constexpr std::string_view kHeaderObject =
    R"({"id":3,"version":1,"sender":"Ann","subject":"Hi","seconds_left":3600,)"
    R"("coin":5,"stacks":1,"returnable":true})";

// An object needs only "request", "inbox" and "listings". The error and the mail are optional and
// read as none when left out, as do the two fields marked kDefault.
TEST(MarketReply, ListsAreRequiredAndTheRestMayBeLeftOut) {
    // The request number is 32 bits unsigned: 4294967295 is the largest that passes, while
    // 4294967296 and -1 fail. A null list is refused, since an empty list must be written as [].
    // After the closing brace a newline is accepted but any further text is not. In the array form
    // only the last two places may be dropped, so four values fail and so do eight.
    const ReadCase cases[] = {
        {R"({"request":1,"inbox":[],"listings":[]})", true},
        {R"({"request":1,"listings":[],"vendor":{"resident":7,"goods":[]}})", false},
        {R"({"request":1,"inbox":[],"shrine":null})", false},
        {R"({"inbox":[],"listings":[]})", false},
        {R"({"request":1,"error":null,"inbox":[],"mail":null,"listings":[],)"
         R"("vendor":null,"shrine":null})",
         true},
        // Skipped unknown keys, even with a nested value.
        {R"({"request":1,"inbox":[],"listings":[],"extra":null,"more":{"a":[1]}})", true},
        {R"({"request":1,"inbox":[],"listings":[],"request":1})", false},
        {R"({"request":4294967295,"inbox":[],"listings":[]})", true},
        {R"({"request":4294967296,"inbox":[],"listings":[]})", false},
        {R"({"request":-1,"inbox":[],"listings":[]})", false},
        {R"({"request":1,"error":"busy","inbox":[],"listings":[]})", true},
        {R"({"request":1,"error":5,"inbox":[],"listings":[]})", false},
        {R"({"request":1,"inbox":null,"listings":[]})", false},
        {R"({"request":1,"inbox":[],"listings":[]} x)", false},
        {"{\"request\":1,\"inbox\":[],\"listings\":[]}\n", true},
        {R"("MarketReply")", false},
        // Array forms: five, six or seven values.
        {R"([1,null,[],null,[]])", true},
        {R"([1,null,[],null,[],null])", true},
        {R"([1,null,[],null,[],null,null])", true},
        {R"([1,null,[],null])", false},
        {R"([1,null,[],null,[],null,null,null])", false},
        {R"([1,[],null,[]])", false},
    };
    for (const auto& c : cases) expect_from_json<MarketReply>(c);
}

TEST(MarketReply, ObjectWithTheListsAloneHasNothingElse) {
    // The keys come in another order than the fields, with "request" last.
    const auto r = MarketReply::from_json(R"({"listings":[],"inbox":[],"request":9})");
    ASSERT_TRUE(r) << r.error().message;
    // Comparing whole records also proves that every field left out kept its default, without
    // naming each one.
    EXPECT_EQ(*r, (MarketReply{.request = 9}));
}

// Places are counted from the front, so a shrine without a vendor still needs a null in sixth
// place, as the third case has it. Dropping that null would offer the shrine's value to the vendor
// field.
TEST(MarketReply, ArrayFormsFillMissingTailWithNone) {
    // The vendor is an object and the shrine an array, so both forms are read inside an outer
    // array.
    const std::string vendor = R"({"resident":7,"goods":[[5,null,25]]})";
    const std::string shrine = R"([1,2,1,10,[]])";
    // The goods row [5,null,25] becomes code 5, no pays and asks 25. Members not named here must
    // equal their defaults, which covers the parts the JSON leaves out.
    const VendorList v{.resident = 7, .goods = {{.code = 5, .pays = std::nullopt, .asks = 25}}};
    // [1,2,1,10,[]] fills faith, class_, own_faith and level in that order, and the empty list
    // leaves no skills. The member ends in an underscore because class is a keyword; the JSON key
    // is plain "class".
    const ShrineFolio s{.faith = 1, .class_ = 2, .own_faith = 1, .level = 10};
    const struct {
        std::string text;
        std::optional<VendorList> vendor;
        std::optional<ShrineFolio> shrine;
    } cases[] = {
        {R"([2,"gone",[],null,[]])", std::nullopt, std::nullopt},
        {R"([2,"gone",[],null,[],)" + vendor + "]", v, std::nullopt},
        {R"([2,"gone",[],null,[],null,)" + shrine + "]", std::nullopt, s},
        {R"([2,"gone",[],null,[],)" + vendor + "," + shrine + "]", v, s},
    };
    for (const auto& c : cases) {
        // Names the text of the failing case, since all cases share the same checks.
        SCOPED_TRACE(c.text);
        const auto r = MarketReply::from_json(c.text);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->request, 2u);
        EXPECT_EQ(r->error, "gone");
        EXPECT_EQ(r->vendor, c.vendor);
        EXPECT_EQ(r->shrine, c.shrine);
    }
}

// Objects and arrays alternate down the nesting: the mail is an object, its item an array, and the
// item's place another array inside that.
TEST(MarketReply, NestedRecordsAreReadInPlace) {
    const std::string text = R"({"request":4,"inbox":[)" + std::string(kHeaderObject) +
                             R"(],"mail":{"header":)" + std::string(kHeaderObject) +
                             R"(,"body":"Hello","items":[[8,77,2,1,[0,3]]]},)"
                             R"("listings":[[1,2,3,4,5,null,null,0]]})";
    const auto r = MarketReply::from_json(text);
    ASSERT_TRUE(r) << r.error().message;
    // ASSERT rather than EXPECT, because the next line indexes the vector and an empty one would
    // be read past its end.
    ASSERT_EQ(r->inbox.size(), 1u);
    EXPECT_EQ(r->inbox[0].subject, "Hi");
    ASSERT_TRUE(r->mail);
    EXPECT_EQ(r->mail->body, "Hello");
    ASSERT_EQ(r->mail->items.size(), 1u);
    // [8,77,2,1,[0,3]] holds the quantity before the version, and the inner pair is container 0,
    // slot 3.
    EXPECT_EQ(r->mail->items[0], (Item{.id = 8,
                                       .kind = 77,
                                       .quantity = 2,
                                       .version = 1,
                                       .place = {.container = 0, .slot = 3}}));
    ASSERT_EQ(r->listings.size(), 1u);
    // The fifth of the listing's eight values. The two nulls after it stand for no buyout and no
    // current bid.
    EXPECT_EQ(r->listings[0].start, 5);
}

// A fault deep inside fails the whole answer.
TEST(MarketReply, RefusedNestedRecordFailsTheAnswer) {
    // Whether an unknown key is refused is settled by each record for itself. An item refuses
    // "name" although the mail and the answer around it skip such keys, while a listing skips
    // "note" and passes. The listing array with seven values is one short, and a faith of 256 is
    // one more than 8 bits hold.
    const ReadCase cases[] = {
        {R"({"request":1,"inbox":[],"listings":[],)"
         R"("vendor":{"resident":7,"goods":[],"buyback":[{"entry":1,"code":2,"quantity":3}]}})",
         false},
        {R"({"request":1,"inbox":[],"listings":[],"mail":{"header":)" + std::string(kHeaderObject) +
             R"(,"body":"","items":[{"id":1,"kind":2,"quantity":3,"version":4,)"
             R"("place":[0,0],"name":"x"}]}})",
         false},
        {R"({"request":1,"inbox":[],"listings":[],"mail":{"header":null,"body":"","items":[]}})",
         false},
        {R"({"request":1,"inbox":[],"listings":[[1,2,3,4,5,null,null]]})", false},
        {R"({"request":1,"inbox":[],"listings":[],"shrine":{"faith":256,"class":1,)"
         R"("own_faith":1,"level":1,"skills":[]}})",
         false},
        {R"({"request":1,"inbox":[],"listings":[{"id":1,"version":2,"code":3,"quantity":4,)"
         R"("start":5,"time_left":0,"note":"x"}]})",
         true},
    };
    for (const auto& c : cases) expect_from_json<MarketReply>(c);
}

// A page has no defaulted tail, so its array form holds exactly four values, with null in second
// place when there is no error.
TEST(AuctionPage, ErrorMayBeLeftOutOfTheObjectOnly) {
    // Unlike the error, "more" is a plain bool: it must be present, and 0 does not stand for
    // false.
    const ReadCase cases[] = {
        {R"({"request":1,"rows":[],"more":false})", true},
        {R"({"request":1,"error":null,"rows":[],"more":true,"x":1})", true},
        {R"({"request":1,"error":"rate","rows":[],"more":false})", true},
        {R"({"request":1,"rows":[]})", false},
        {R"({"request":1,"more":false})", false},
        {R"({"request":1,"rows":[],"more":0})", false},
        {R"({"request":4294967296,"rows":[],"more":false})", false},
        {R"([1,null,[],false])", true},
        {R"([1,[],false])", false},
        {R"([1,null,[],false,null])", false},
    };
    for (const auto& c : cases) expect_from_json<AuctionPage>(c);

    // The row [1,2,3,4,5,60,null,3] has a buyout of 60 and no current bid; the null keeps the
    // final 3 in the place of time_left.
    const auto r =
        AuctionPage::from_json(R"({"more":true,"rows":[[1,2,3,4,5,60,null,3]],"request":8})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (AuctionPage{.request = 8,
                               .error = std::nullopt,
                               .rows = {{.id = 1,
                                         .version = 2,
                                         .code = 3,
                                         .quantity = 4,
                                         .start = 5,
                                         .buyout = 60,
                                         .current = std::nullopt,
                                         .time_left = 3}},
                               .more = true}));
}

// The two fixed arrays take three elements each. A fourth is not cut off and a missing one is not
// filled with zero; either fails the whole panel.
TEST(ServicePanel, EveryKeyIsRequiredAndArraysHoldThree) {
    // Leaves the object open after its third key, so each tail has to bring the remaining keys and
    // the closing brace.
    constexpr std::string_view head = R"({"kind":1,"attachments":12,"subject_chars":64,)";
    auto panel = [&](std::string_view tail) { return std::string(head) + std::string(tail); };
    // Each number is held to the width of its field: 2147483648 is one too many for a 32-bit
    // signed duration, 65536 for a 16-bit count and 256 for the 8-bit kind. Unsigned fields refuse
    // -1, while the signed deposits accept it.
    const ReadCase cases[] = {
        {panel(R"("body_chars":500,"durations":[3600,7200,86400],"deposits":[1,2,3]})"), true},
        {panel(R"("body_chars":500,"durations":[3600,7200,86400],"deposits":[-1,0,-3]})"), true},
        {panel(R"("body_chars":500,"durations":[3600,7200,86400,1],"deposits":[1,2,3]})"), false},
        {panel(R"("body_chars":500,"durations":[3600,7200],"deposits":[1,2,3]})"), false},
        {panel(R"("body_chars":500,"durations":[3600,7200,86400],"deposits":[1,2]})"), false},
        {panel(R"("body_chars":500,"durations":[2147483648,0,0],"deposits":[1,2,3]})"), false},
        {panel(R"("durations":[3600,7200,86400],"deposits":[1,2,3]})"), false},
        {panel(R"("body_chars":65536,"durations":[1,2,3],"deposits":[1,2,3]})"), false},
        {R"({"kind":256,"attachments":1,"subject_chars":1,"body_chars":1,)"
         R"("durations":[1,2,3],"deposits":[1,2,3]})",
         false},
        {R"({"kind":1,"attachments":-1,"subject_chars":1,"body_chars":1,)"
         R"("durations":[1,2,3],"deposits":[1,2,3]})",
         false},
        {R"([0,65535,1,1,[1,2,3],[4,5,6]])", true},
        {R"([0,65535,1,1,[1,2,3]])", false},
    };
    for (const auto& c : cases) expect_from_json<ServicePanel>(c);

    // Kind 255 and a duration of -1 are read as they stand. Only the width is checked, so code
    // that uses a panel cannot count on positive durations or deposits.
    const auto r = ServicePanel::from_json(
        R"({"deposits":[10,-20,30],"durations":[-1,2,3],"body_chars":500,)"
        R"("subject_chars":64,"attachments":12,"kind":255,"note":"skipped"})");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (ServicePanel{.kind = 255,
                                .attachments = 12,
                                .subject_chars = 64,
                                .body_chars = 500,
                                .durations = {-1, 2, 3},
                                .deposits = {10, -20, 30}}));
}

// The settings-sync answer refuses what the market answer skips, and is 64 bits wide.
TEST(SettingsResponse, RefusesUnknownKeysAndTakesAWideNumber) {
    // 18446744073709551615 is the largest 64-bit unsigned value. Both keys are required, in either
    // order.
    const ReadCase cases[] = {
        {R"({"request":1,"reply":{}})", true},
        {R"({"reply":{},"request":18446744073709551615})", true},
        {R"({"request":1,"reply":{},"extra":null})", false},
        {R"({"request":1})", false},
        {R"({"reply":{}})", false},
        {R"({"request":-1,"reply":{}})", false},
    };
    for (const auto& c : cases) expect_from_json<settings_sync::Response>(c);

    // 4294967296 is the first number that 32 bits cannot hold. The settings answer keeps it whole,
    // and the market answer refuses it rather than wrapping it to 0.
    const auto wide = settings_sync::Response::from_json(R"({"request":4294967296,"reply":{}})");
    ASSERT_TRUE(wide) << wide.error().message;
    EXPECT_EQ(wide->request, 4294967296u);
    EXPECT_FALSE(MarketReply::from_json(R"({"request":4294967296,"inbox":[],"listings":[]})"));

    const auto extra = settings_sync::Response::from_json(R"({"request":1,"reply":{},"x":null})");
    ASSERT_FALSE(extra);
    // The fault must list the known keys in field order, so renaming or reordering them changes
    // this text.
    EXPECT_NE(extra.error().message.find("`request`, `reply`"), std::string::npos)
        << extra.error().message;
    // The same stray key in a market answer is skipped, which shows that the refusal belongs to
    // the settings record and not to the reader.
    EXPECT_TRUE(MarketReply::from_json(R"({"request":1,"inbox":[],"listings":[],"x":null})"));
}

}  // namespace
}  // namespace qm
