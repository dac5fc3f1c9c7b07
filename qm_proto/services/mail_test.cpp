// test-labels: services json
#include "qm_proto/services/mail.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qm_proto/json/testing/read_cases.hpp"

namespace qm {
namespace {

using json::testing::expect_reads;
using json::testing::ReadCase;

// The object form finds values by key, so a missing optional sender reads as none. The array form
// finds them by place, so a missing sender needs a null to hold the third place.
TEST(MailHeader, SenderMayBeLeftOutOfTheObjectOnly) {
    // The refusals cover a missing required key, 3600.0 for an integer, 0 for a bool, null for a
    // plain string, a repeated key and an id one above the 64-bit signed maximum. The unknown
    // "flag" is skipped with all it nests. In the array form exactly eight values pass; seven and
    // nine both fail.
    const ReadCase cases[] = {
        {R"({"id":1,"version":2,"subject":"s","seconds_left":3600,"coin":0,"stacks":0,)"
         R"("returnable":false})",
         true},
        {R"({"id":1,"version":2,"sender":null,"subject":"s","seconds_left":3600,"coin":0,)"
         R"("stacks":0,"returnable":false,"flag":[1,{}]})",
         true},
        {R"({"id":1,"version":2,"subject":"s","seconds_left":3600,"coin":0,"stacks":0})", false},
        {R"({"id":1,"version":2,"subject":"s","seconds_left":3600.0,"coin":0,"stacks":0,)"
         R"("returnable":false})",
         false},
        {R"({"id":1,"version":2,"subject":"s","seconds_left":1,"coin":0,"stacks":0,)"
         R"("returnable":0})",
         false},
        {R"({"id":1,"version":2,"subject":null,"seconds_left":1,"coin":0,"stacks":0,)"
         R"("returnable":true})",
         false},
        {R"({"id":1,"id":1,"version":2,"subject":"s","seconds_left":1,"coin":0,"stacks":0,)"
         R"("returnable":true})",
         false},
        {R"({"id":9223372036854775808,"version":2,"subject":"s","seconds_left":1,"coin":0,)"
         R"("stacks":0,"returnable":true})",
         false},
        {R"([1,2,null,"s",3600,0,0,false])", true},
        {R"([1,2,"s",3600,0,0,false])", false},
        {R"([1,2,null,"s",3600,0,0,false,1])", false},
    };
    for (const auto& c : cases) expect_reads<MailHeader>(c);
}

TEST(MailHeader, ArrayFormPutsTimeBeforeCoinAndReturnableLast) {
    // Every value differs in type or number from its neighbours, so two swapped fields would show.
    // The negative id and coin pass, since the reader checks the width of a number and not its
    // sense.
    const auto array = json::read<MailHeader>(R"([-1,2,"Ann","s",3600,-50,3,true])");
    ASSERT_TRUE(array) << array.error().message;
    EXPECT_EQ(*array, (MailHeader{.id = -1,
                                  .version = 2,
                                  .sender = "Ann",
                                  .subject = "s",
                                  .seconds_left = 3600,
                                  .coin = -50,
                                  .stacks = 3,
                                  .returnable = true}));
    // The same record with its keys in reverse order, which must make no difference to the result.
    const auto object = json::read<MailHeader>(
        R"({"returnable":true,"stacks":3,"coin":-50,"seconds_left":3600,"subject":"s",)"
        R"("sender":"Ann","version":2,"id":-1})");
    ASSERT_TRUE(object) << object.error().message;
    EXPECT_EQ(*object, *array);
}

// An array-form header without a sender. Spliced into objects below, it also shows that a nested
// record picks its form independently of the one around it.
constexpr std::string_view kHeader = R"([1,2,null,"s",3600,0,0,false])";

// No field of a mail is optional, so all three keys must be there, and a null header is refused
// where a null sender inside it is not.
TEST(MailView, EveryKeyIsRequiredAndNullIsNoMail) {
    // A std::string, because the literals in the cases are joined to it with operator+.
    const std::string h(kHeader);
    const ReadCase cases[] = {
        {R"({"header":)" + h + R"(,"body":"b","items":[]})", true},
        {R"([)" + h + R"(,"b",[[1,2,3,4,{"container":7,"slot":27}]]])", true},
        {R"({"header":)" + h + R"(,"body":"b"})", false},
        {R"({"header":)" + h + R"(,"items":[]})", false},
        {R"({"header":null,"body":"b","items":[]})", false},
        {R"([)" + h + R"(,"b"])", false},
        // An item refuses unknown keys, and with it the mail.
        {R"({"header":)" + h +
             R"(,"body":"b","items":[{"id":1,"kind":2,"quantity":3,)"
             R"("version":4,"place":[0,0],"name":"x"}]})",
         false},
    };
    for (const auto& c : cases) expect_reads<MailView>(c);
}

// One document holds a value for each outcome, and the key of each member picks the checks that
// run on it.
TEST(MailReaders, ReadAtAParsedValue) {
    const std::string text = R"({"inbox":[)" + std::string(kHeader) + "," + std::string(kHeader) +
                             R"(],"none":null,"mail":{"header":)" + std::string(kHeader) +
                             R"(,"body":"b","items":[]},"bad":[1]})";
    const auto doc = json::parse(text);
    ASSERT_TRUE(doc);
    for (json::Member m : doc->root().members()) {
        SCOPED_TRACE(std::string(m.key()));
        if (m.key() == "inbox") {
            const auto list = MailHeader::deserialize_list(m.value());
            ASSERT_TRUE(list);
            EXPECT_EQ(list->size(), 2u);
            // The same value is no single header: an array is taken as the array form, and its two
            // elements cannot fill eight fields.
            EXPECT_FALSE(MailHeader::deserialize(m.value()));
        } else if (m.key() == "none") {
            const auto mail = MailView::deserialize(m.value());
            ASSERT_TRUE(mail);
            // Success and presence are separate layers here: the read succeeded, and the optional
            // inside it is empty because the value was null.
            EXPECT_FALSE(mail->has_value());
        } else if (m.key() == "mail") {
            const auto mail = MailView::deserialize(m.value());
            ASSERT_TRUE(mail);
            ASSERT_TRUE(mail->has_value());
            EXPECT_EQ((*mail)->body, "b");
            EXPECT_TRUE((*mail)->items.empty());
        } else {
            // As a mail, [1] has one value where three are needed; as a list, its element 1 is not
            // a header.
            EXPECT_FALSE(MailView::deserialize(m.value()));
            EXPECT_FALSE(MailHeader::deserialize_list(m.value()));
        }
    }
    // An empty list is a successful read with no rows, not a fault.
    const auto empty_doc = json::parse("[]");
    ASSERT_TRUE(empty_doc);
    const auto empty = MailHeader::deserialize_list(empty_doc->root());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace qm
