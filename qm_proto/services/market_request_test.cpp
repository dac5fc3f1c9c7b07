// test-labels: services json
#include "qm_proto/services/market_request.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qm {
namespace {

using S = ServiceRequest;

// One action with the text expected for it alone. The loop below wraps that text in the request's
// envelope, so action_json holds no "request" key. The kind is written as a number and not taken
// from a named constant, so a changed constant shows up as a failure.
struct VariantCase {
    ServiceRequest action;
    std::string action_json;
    std::uint16_t kind;
};

// Every variant, in declaration order, with its text and frame kind.
TEST(MarketRequest, EveryVariantWritesItsTextAndTravelsInItsFrameKind) {
    // Row order matters: the loop compares each row's position with the variant's index, so a new
    // alternative needs its row at the same place as in Union. An action without fields is written
    // as a bare string, one with fields as an object with the alternative's name as its single
    // key.
    const VariantCase cases[] = {
        {{S::Inbox{}}, R"("Inbox")", 0x211},
        {{S::Read{.i = -5}}, R"({"Read":{"i":-5}})", 0x211},
        {{S::Compose{}}, R"("Compose")", 0x211},
        {{S::Send{.recipient = "Ann",
                  .subject = "Hi",
                  .body = "Two",
                  .coin = 250,
                  .stacks = {{11, 2}, {12, 3}}}},
         R"({"Send":{"recipient":"Ann","subject":"Hi","body":"Two","coin":250,)"
         R"("stacks":[[11,2],[12,3]]}})",
         0x211},
        {{S::TakeCoin{.id = 1, .version = 2}}, R"({"TakeCoin":{"id":1,"version":2}})", 0x211},
        {{S::TakeStack{.id = 1, .version = 2, .item = 3}},
         R"({"TakeStack":{"id":1,"version":2,"item":3}})",
         0x211},
        {{S::TakeAll{.id = 4, .version = 5}}, R"({"TakeAll":{"id":4,"version":5}})", 0x211},
        {{S::SendBack{.id = 6, .version = 7}}, R"({"SendBack":{"id":6,"version":7}})", 0x211},
        {{S::Delete{.id = std::numeric_limits<std::int64_t>::min(), .version = 0}},
         R"({"Delete":{"id":-9223372036854775808,"version":0}})",
         0x211},
        {{S::List{.item = 4, .version = 5, .start = 100, .buyout = 900, .duration = 2}},
         R"({"List":{"item":4,"version":5,"start":100,"buyout":900,"duration":2}})",
         0x212},
        {{S::Bid{.id = 1, .version = 2, .amount = 300}},
         R"({"Bid":{"id":1,"version":2,"amount":300}})",
         0x212},
        {{S::Buyout{.id = 8, .version = 9}}, R"({"Buyout":{"id":8,"version":9}})", 0x212},
        {{S::Cancel{.id = 8, .version = 10}}, R"({"Cancel":{"id":8,"version":10}})", 0x212},
        {{S::MyListings{}}, R"("MyListings")", 0x212},
        {{S::MyBids{}}, R"("MyBids")", 0x212},
        {{S::VendorList{.resident = 18446744073709551615u}},
         R"({"VendorList":{"resident":18446744073709551615}})",
         0x214},
        {{S::VendorSell{.resident = 9, .item = 4, .version = 5, .quantity = 2}},
         R"({"VendorSell":{"resident":9,"item":4,"version":5,"quantity":2}})",
         0x214},
        {{S::VendorBuy{.resident = 9, .code = 4294967295u, .quantity = 3}},
         R"({"VendorBuy":{"resident":9,"code":4294967295,"quantity":3}})",
         0x214},
        {{S::VendorBuyBack{.resident = 9, .entry = 2}},
         R"({"VendorBuyBack":{"resident":9,"entry":2}})",
         0x214},
        // The shrine's requests travel with the mail kind, not the vendor kind before them.
        {{S::ShrineFolio{}}, R"("ShrineFolio")", 0x211},
        {{S::ShrineLearn{.place = 255}}, R"({"ShrineLearn":{"place":255}})", 0x211},
    };
    // Catches an alternative added to Union without a row here. It is an ASSERT because the index
    // check in the loop means little once the counts differ.
    ASSERT_EQ(std::size(cases), std::variant_size_v<S::Union>);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.action_json);
        // Ties the row to its alternative. The names used for writing are a separate list matched
        // by position, so a swap there shows up as a wrong key in the text compared below.
        EXPECT_EQ(c.action.value.index(), i);
        // The largest u32 as request number shows that it is written unsigned, as 4294967295 and
        // not as -1.
        const MarketRequest request{.request = 4294967295u, .action = c.action};
        // Comparing the expected with a plain string is true only when it holds a value, so a
        // refusal fails here too without a separate check.
        EXPECT_EQ(request.serialize(), R"({"request":4294967295,"action":)" + c.action_json + "}");
        EXPECT_EQ(frame_kind(c.action), c.kind);
        // The overload for the whole request has to agree with the one for its action alone.
        EXPECT_EQ(frame_kind(request), c.kind);
    }
}

// A missing buyout is written as null, and empty texts and an empty stack list as "" and []. The
// key stays in place in each case, and so does a coin of 0.
TEST(MarketRequest, AbsentAndEmptyValuesKeepTheirKeys) {
    const struct {
        ServiceRequest action;
        std::string action_json;
    } cases[] = {
        {{S::List{.item = 4, .version = 5, .start = 100, .buyout = std::nullopt, .duration = 1}},
         R"({"List":{"item":4,"version":5,"start":100,"buyout":null,"duration":1}})"},
        {{S::Send{.recipient = "Ann", .subject = "", .body = "", .coin = 0, .stacks = {}}},
         R"({"Send":{"recipient":"Ann","subject":"","body":"","coin":0,"stacks":[]}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action_json);
        // The extra parentheses are needed: the preprocessor does not group by braces, so the
        // comma in the initializer would otherwise split the macro's argument.
        EXPECT_EQ((MarketRequest{.request = 1, .action = c.action}.serialize()),
                  R"({"request":1,"action":)" + c.action_json + "}");
    }
}

TEST(MarketRequest, TextsAreEscapedNeverRefused) {
    // The null character is appended on its own because a string built from a literal ends at the
    // first null. The body therefore really holds backslash, newline, 0x01 and 0x00.
    const MarketRequest request{.request = 3,
                                .action = {S::Send{.recipient = "Zoë",
                                                   .subject = "say \"hi\"",
                                                   .body = std::string("a\\b\nc\x01") + '\0',
                                                   .coin = -1,
                                                   .stacks = {}}}};
    EXPECT_EQ(request.serialize(),
              R"({"request":3,"action":{"Send":{"recipient":"Zoë","subject":"say \"hi\"",)"
              R"("body":"a\\b\nc\u0001\u0000","coin":-1,"stacks":[]}}})");
}

TEST(AuctionQuery, NoneIsNullAndDiffersFromAnEmptyList) {
    AuctionQuery query{.request = 1, .class_ = std::nullopt, .codes = std::nullopt, .page = 0};
    EXPECT_EQ(query.serialize(), R"({"request":1,"class":null,"codes":null,"page":0})");
    EXPECT_EQ(frame_kind(query), 0x210);

    // Puts an empty list into the optional, which changes the text from null to [].
    query.codes.emplace();
    EXPECT_EQ(query.serialize(), R"({"request":1,"class":null,"codes":[],"page":0})");

    // Class 0 is a real value and is written as 0; only an empty optional gives null. The codes
    // appear in the order of the list.
    query = {.request = 4294967295u,
             .class_ = 0,
             .codes = std::vector<std::uint32_t>{7, 19, 4294967295u},
             .page = 4294967295u};
    EXPECT_EQ(query.serialize(),
              R"({"request":4294967295,"class":0,"codes":[7,19,4294967295],"page":4294967295})");
    EXPECT_EQ(frame_kind(query), 0x210);
}

TEST(FrameLimit, TheLargestRequestsAreRefusedAndOnesThatFitAreWritten) {
    // A mail body of 65535 characters, each written as a six-byte escape.
    const MarketRequest mail{.request = 1,
                             .action = {S::Send{.recipient = "Ann",
                                                .subject = "hi",
                                                .body = std::string(65535, '\x01'),
                                                .coin = 0,
                                                .stacks = {}}}};
    // The body alone takes 65535 * 6 = 393210 bytes once escaped, so the limit applies to the
    // written text and not to the count of characters.
    ASSERT_FALSE(mail.serialize().has_value());
    EXPECT_EQ(mail.serialize().error().refusal, kMarketRequestTooLong);
    // Every code of the u32 range that a search text could match, as far as any fit.
    std::vector<std::uint32_t> many(1000);
    // Counting down from the top keeps each code at ten digits: 1000 codes and 999 commas make
    // 10999 bytes, well over 4096.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = 4294967295u - static_cast<std::uint32_t>(i);
    AuctionQuery search{.request = 1, .class_ = 3, .codes = many, .page = 0};
    ASSERT_FALSE(search.serialize().has_value());
    EXPECT_EQ(search.serialize().error().refusal, kAuctionQueryTooLong);

    // The largest texts that fit, 4096 bytes, and one byte more.
    MarketRequest fits = mail;
    // Refers into the copy, so changes to body alter fits and leave mail as it was.
    auto& body = std::get<S::Send>(fits.action.value).body;
    body.clear();
    // The body is empty while its envelope is measured. That envelope is 97 bytes, so 3999 letters
    // fill the frame; each 'a' needs no escape and adds exactly one byte.
    body.resize(4096 - fits.serialize()->size(), 'a');
    ASSERT_TRUE(fits.serialize().has_value());
    EXPECT_EQ(fits.serialize()->size(), 4096u);
    body += 'a';
    // Compares the whole error, so the measured size and the limit have to match as well as the
    // refusal. 4096 bytes still fit and 4097 do not.
    EXPECT_EQ(fits.serialize(), std::unexpected(TooLongForFrame{kMarketRequestTooLong, 4097, 4096}));
    // The refusal names the size, as the request's local answer shows it.
    EXPECT_EQ(fits.serialize().error().text(), "market request exceeds frame limit: 4097 bytes, at most 4096");

    search.codes = std::vector<std::uint32_t>{};
    // With an empty list the text is 43 bytes. Then (4096 - 43 + 1) / 2 = 2027 codes of one digit
    // add 2027 digits and 2026 commas, 4053 bytes, which reaches 4096.
    const std::size_t empty = search.serialize()->size();
    // Codes of one digit take two bytes each after the first: 4096 - empty + 1 of them.
    search.codes->assign((4096 - empty + 1) / 2, 7);
    // When the space left does not divide evenly, one byte would stay free; a last code of two
    // digits fills it.
    if ((4096 - empty + 1) % 2 != 0) search.codes->back() = 70;
    ASSERT_TRUE(search.serialize().has_value());
    EXPECT_EQ(search.serialize()->size(), 4096u);
    // One more code brings a comma and a digit, so the size goes from 4096 to 4098 and not to
    // 4097.
    search.codes->push_back(7);
    EXPECT_EQ(search.serialize(), std::unexpected(TooLongForFrame{kAuctionQueryTooLong, 4098, 4096}));
}

// A counter that starts at 0 hands out 1 first. The row for 4294967294 shows that the largest
// number is still used before the wrap.
TEST(RequestNumber, CountsUpAndSkipsZeroOnWrap) {
    const struct {
        std::uint32_t last;
        std::uint32_t next;
    } cases[] = {
        {0, 1},
        {1, 2},
        {4294967294u, 4294967295u},
        {4294967295u, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        EXPECT_EQ(next_request_number(c.last), c.next);
    }
}

}  // namespace
}  // namespace qm
