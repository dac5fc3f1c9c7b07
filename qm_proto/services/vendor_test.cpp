// test-labels: services json
#include "qm_proto/services/vendor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_proto/json/testing/read_cases.hpp"

namespace qm {
namespace {

using json::testing::expect_reads;
using json::testing::ReadCase;

TEST(VendorList, BuybackDefaultsToEmpty) {
    // A missing buyback and an empty one give the same value. The third row mixes forms, an array
    // holding a good written as an object, and its resident is the largest u64. The last row has a
    // price of null on either side.
    const struct {
        std::string text;
        VendorList value;
    } cases[] = {
        {R"({"resident":7,"goods":[]})", {.resident = 7}},
        {R"([7,[]])", {.resident = 7}},
        {R"([18446744073709551615,[{"code":5}],[[1,2,3,4]]])",
         {.resident = 18446744073709551615u,
          .goods = {{.code = 5}},
          .buyback = {{.entry = 1, .code = 2, .quantity = 3, .price = 4}}}},
        {R"({"note":"x","buyback":[],"goods":[[5,null,25],[6,10,null]],"resident":0})",
         {.resident = 0,
          .goods = {{.code = 5, .pays = std::nullopt, .asks = 25},
                    {.code = 6, .pays = 10, .asks = std::nullopt}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<VendorList>(c.text);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, c.value);
    }
}

TEST(VendorList, RefusesWhatTheTypesDoNotAllow) {
    // A buyback may be left out but not be null, since it is a list and not an optional.
    // 18446744073709551616 is one past u64 and 4294967296 one past u32. One bad good or buyback
    // entry refuses the whole list.
    const ReadCase cases[] = {
        {R"({"resident":-1,"goods":[]})", false},
        {R"({"resident":18446744073709551616,"goods":[]})", false},
        {R"({"resident":1})", false},
        {R"([7])", false},
        {R"([7,[],[],1])", false},
        {R"({"resident":1,"goods":[],"buyback":null})", false},
        {R"({"resident":1,"goods":[[5,10]]})", false},
        {R"({"resident":1,"goods":[{"code":4294967296}]})", false},
        {R"({"resident":1,"goods":[],"buyback":[{"entry":1,"code":2,"quantity":3}]})", false},
        {R"({"resident":1,"goods":[],"buyback":[[1,2,3]]})", false},
    };
    for (const auto& c : cases) expect_reads<VendorList>(c);
}

TEST(VendorGood, MissingPricesAreNone) {
    // The object form may leave out either price, but the array form needs all three values, so
    // [5,10] fails. An asks of 0 is a price and differs from none; -3 is read unchanged, while 2.5
    // is refused as not whole.
    const struct {
        std::string text;
        bool reads;
        VendorGood value;
    } cases[] = {
        {R"({"code":5})", true, {.code = 5}},
        {R"({"code":5,"pays":null,"asks":null,"note":1})", true, {.code = 5}},
        {R"([5,null,25])", true, {.code = 5, .pays = std::nullopt, .asks = 25}},
        {R"([5,-3,0])", true, {.code = 5, .pays = -3, .asks = 0}},
        {R"([5,10])", false, {}},
        {R"([5,10,20,30])", false, {}},
        {R"({"pays":1})", false, {}},
        {R"({"code":5,"asks":2.5})", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = json::read<VendorGood>(c.text);
        ASSERT_EQ(r.has_value(), c.reads) << (r ? std::string() : r.error().message);
        // Refused rows carry an empty value that is not compared.
        if (r) {
            EXPECT_EQ(*r, c.value);
        }
    }
}

TEST(BuybackEntry, EveryFieldIsRequired) {
    // Unlike a good's prices, none of these fields is optional, so a missing quantity or price is
    // an error and not a zero. Quantity is signed and reads -3, while entry is unsigned and
    // refuses -1.
    const ReadCase cases[] = {
        {R"({"entry":4294967295,"code":2,"quantity":-3,"price":0,"note":null})", true},
        {R"([1,2,3,4])", true},
        {R"({"code":2,"quantity":3,"price":4})", false},
        {R"({"entry":1,"quantity":3,"price":4})", false},
        {R"({"entry":1,"code":2,"price":4})", false},
        {R"({"entry":-1,"code":2,"quantity":3,"price":4})", false},
    };
    for (const auto& c : cases) expect_reads<BuybackEntry>(c);
}

}  // namespace
}  // namespace qm
