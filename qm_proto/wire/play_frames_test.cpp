// test-labels: frames wire
#include "qm_proto/wire/play_frames.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::wire {
namespace {

using namespace play_intent;

// The defaults pass the source and press rules, so a case built from an action alone is judged by
// that action. The 9 is the after value, which the checks never look at.
PlayRequest request(PlayIntent action, std::uint8_t source = 0,
                    std::optional<std::uint32_t> macro_id = std::nullopt, std::uint32_t press = 1) {
    return PlayRequest{press, 9, source, macro_id, std::move(action)};
}

// Counts pieces, not bytes: a two-byte letter repeated 24 times gives 48 bytes.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The byte vector dies when this returns, so the event must own its texts. Tests that compare
// names afterwards depend on that.
Result<PlayEvent> read(std::string_view text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return read_play_event(bytes);
}

struct CheckCase {
    const char* what;
    PlayRequest request;
    std::string_view refusal;  // empty: accepted
};

// Runs a table of cases, naming each in the trace. It has to return void because ASSERT_FALSE
// leaves the function on failure. That skips the rest of the table but not the rest of the calling
// test.
void expect_checks(const std::vector<CheckCase>& cases) {
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto checked = check_play_request(c.request);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.refusal);
        }
    }
}

TEST(CheckPlayRequest, SourceAndPressComeFirst) {
    // An empty text breaks the chat rule. Joined with a bad source it shows which rule is tested
    // first: source 2 gives the intent error, while a valid macro source gets as far as the chat
    // error.
    const Say bad_say{""};
    // Source 3 needs a macro id other than 0 and an action that is Say or TakeFlight. The row for
    // source 2 with a macro uses a Say, which a macro may send, so only the source can be at fault
    // there.
    expect_checks({
        {"source 0", request(List{}, 0), {}},
        {"source 1", request(List{}, 1), {}},
        {"source 0 with a macro", request(List{}, 0, 7), kInvalidPlayIntent},
        {"source 1 with a macro", request(List{}, 1, 7), kInvalidPlayIntent},
        {"source 2", request(List{}, 2), kInvalidPlayIntent},
        {"source 2 with a macro", request(Say{"hi"}, 2, 7), kInvalidPlayIntent},
        {"source 4", request(List{}, 4), kInvalidPlayIntent},
        {"source 255", request(List{}, 255), kInvalidPlayIntent},
        {"press 0", request(List{}, 0, std::nullopt, 0), kInvalidPlayIntent},
        {"macro Say", request(Say{"hi"}, 3, 7), {}},
        {"macro TakeFlight", request(TakeFlight{3}, 3, 7), {}},
        {"macro List", request(List{}, 3, 7), kInvalidPlayIntent},
        {"macro Move", request(Move{1, 1, Place{0, 0}}, 3, 7), kInvalidPlayIntent},
        {"macro Whisper", request(Whisper{"Bo", "hi"}, 3, 7), kInvalidPlayIntent},
        {"macro without id", request(Say{"hi"}, 3), kInvalidPlayIntent},
        {"macro id 0", request(Say{"hi"}, 3, 0), kInvalidPlayIntent},
        {"macro press 0", request(Say{"hi"}, 3, 7, 0), kInvalidPlayIntent},
        {"macro with a bad Say", request(bad_say, 3, 7), kInvalidChatMessage},
        {"source 2 with a bad Say", request(bad_say, 2), kInvalidPlayIntent},
        {"press 0 with a bad Create", request(Create{"", 0, 0, 0, 9, 0}, 0, std::nullopt, 0),
         kInvalidPlayIntent},
    });
}

TEST(CheckPlayRequest, CreateNameAndAppearance) {
    // Names the arguments in the order Create takes them: name, people, form, look, class, faith.
    const auto create = [](std::string name, std::uint8_t people, std::uint8_t form,
                           std::uint8_t look, std::uint8_t class_, std::uint8_t faith) {
        return request(Create{std::move(name), people, form, look, class_, faith});
    };
    // The appearance rows step one past each end of a range: people 1 to 6, form 1 to 2, look 1 to
    // 12. Name length counts bytes, so 24 two-byte letters (48 bytes) pass and 25 (50 bytes) fail.
    // Spaces around a name are accepted, but a name of nothing but spaces is not, the wide space
    // U+3000 included. Some literals are split because a letter such as A or d would otherwise be
    // read as part of the hex escape before it.
    expect_checks({
        {"none chosen", create("Ada", 1, 1, 1, 0, 0), {}},
        {"both chosen", create("Ada", 6, 2, 12, 6, 3), {}},
        {"class without faith", create("Ada", 1, 1, 1, 2, 0), kInvalidCharacterName},
        {"faith without class", create("Ada", 1, 1, 1, 0, 1), kInvalidCharacterName},
        {"class 7", create("Ada", 1, 1, 1, 7, 1), kInvalidCharacterName},
        {"faith 4", create("Ada", 1, 1, 1, 1, 4), kInvalidCharacterName},
        {"people 0", create("Ada", 0, 1, 1, 0, 0), kInvalidCharacterName},
        {"people 7", create("Ada", 7, 1, 1, 0, 0), kInvalidCharacterName},
        {"form 0", create("Ada", 1, 0, 1, 0, 0), kInvalidCharacterName},
        {"form 3", create("Ada", 1, 3, 1, 0, 0), kInvalidCharacterName},
        {"look 0", create("Ada", 1, 1, 0, 0, 0), kInvalidCharacterName},
        {"look 13", create("Ada", 1, 1, 13, 0, 0), kInvalidCharacterName},
        {"48 bytes", create(repeat("a", 48), 1, 1, 1, 0, 0), {}},
        {"49 bytes", create(repeat("a", 49), 1, 1, 1, 0, 0), kInvalidCharacterName},
        {"24 two-byte letters", create(repeat("\xC3\xA9", 24), 1, 1, 1, 0, 0), {}},
        {"25 two-byte letters", create(repeat("\xC3\xA9", 25), 1, 1, 1, 0, 0),
         kInvalidCharacterName},
        {"spaces around", create(" Ada ", 1, 1, 1, 0, 0), {}},
        {"empty", create("", 1, 1, 1, 0, 0), kInvalidCharacterName},
        {"only spaces", create("   ", 1, 1, 1, 0, 0), kInvalidCharacterName},
        {"only ideographic space", create("\xE3\x80\x80", 1, 1, 1, 0, 0), kInvalidCharacterName},
        {"leading control",
         create("\x01"
                "Ada",
                1, 1, 1, 0, 0),
         kInvalidCharacterName},
        {"delete at the end", create("Ada\x7F", 1, 1, 1, 0, 0), kInvalidCharacterName},
        {"C1 control",
         create("A\xC2\x9F"
                "da",
                1, 1, 1, 0, 0),
         kInvalidCharacterName},
        {"not UTF-8", create("Ad\xFF", 1, 1, 1, 0, 0), kInvalidCharacterName},
    });
}

// The limit is 255 bytes whatever the number of characters: 85 three-byte characters are exactly
// 255 and pass, while 128 two-byte characters are 256 and fail.
TEST(CheckPlayRequest, ChatTexts) {
    // Control characters are refused at the start, in the middle and at the end, and U+0085 counts
    // as one although it takes two bytes. A bad recipient in a Whisper gives the chat error, not
    // the character name error, and its own limit is 48 bytes.
    expect_checks({
        {"Say of 255 bytes", request(Say{repeat("a", 255)}), {}},
        {"Say of 256 bytes", request(Say{repeat("a", 256)}), kInvalidChatMessage},
        {"Say of 85 three-byte characters", request(Say{repeat("\xE2\x82\xAC", 85)}), {}},
        {"Say of 128 characters in 256 bytes", request(Say{repeat("\xC3\xA9", 128)}),
         kInvalidChatMessage},
        {"Say with spaces around", request(Say{"  word  "}), {}},
        {"Say empty", request(Say{""}), kInvalidChatMessage},
        {"Say of spaces", request(Say{"    "}), kInvalidChatMessage},
        {"Say of no-break spaces", request(Say{"\xC2\xA0\xC2\xA0"}), kInvalidChatMessage},
        {"Say with a tab", request(Say{"a\tb"}), kInvalidChatMessage},
        {"Say ending in a line feed", request(Say{"ab\n"}), kInvalidChatMessage},
        {"Say starting with a carriage return", request(Say{"\rab"}), kInvalidChatMessage},
        {"Say with U+0085",
         request(Say{"a\xC2\x85"
                     "b"}),
         kInvalidChatMessage},
        {"Whisper", request(Whisper{"Bo", " hi "}), {}},
        {"Whisper to 48 bytes", request(Whisper{repeat("b", 48), "hi"}), {}},
        {"Whisper to 49 bytes", request(Whisper{repeat("b", 49), "hi"}), kInvalidChatMessage},
        {"Whisper to nobody", request(Whisper{"", "hi"}), kInvalidChatMessage},
        {"Whisper to spaces", request(Whisper{"  ", "hi"}), kInvalidChatMessage},
        {"Whisper to a name with a line feed", request(Whisper{"B\no", "hi"}), kInvalidChatMessage},
        {"Whisper empty", request(Whisper{"Bo", ""}), kInvalidChatMessage},
        {"Whisper of 256 bytes", request(Whisper{"Bo", repeat("a", 256)}), kInvalidChatMessage},
        {"Whisper of 255 bytes", request(Whisper{"Bo", repeat("a", 255)}), {}},
    });
}

TEST(CheckPlayRequest, TradeItemsAndTheRest) {
    // Only the number of offered items is limited, so an empty offer passes. Target, Split and
    // Ability have no rule of their own: even negative ids and places go through and are left for
    // the receiver to judge.
    expect_checks({
        {"256 items", request(OfferTrade{4, std::vector<std::int64_t>(256, 1)}), {}},
        {"257 items", request(OfferTrade{4, std::vector<std::int64_t>(257, 1)}),
         kTooManyTradeItems},
        {"no items", request(OfferTrade{4, {}}), {}},
        {"Target none", request(Target{}), {}},
        {"Split", request(Split{-1, -1, -1, Place{-1, -1}}), {}},
        {"Ability", request(Ability{200}), {}},
    });
}

TEST(WritePlayRequest, WritesTheCheckedRequest) {
    struct Case {
        PlayRequest request;
        const char* text;
    };
    // The comparison is byte for byte, so key order counts. macro_id is left out when absent, an
    // action without fields is a bare string, and one with fields is an object with a single key.
    // Spaces around a text are kept, and quotes inside it are escaped.
    const Case cases[] = {
        {PlayRequest{5, 9, 0, std::nullopt, List{}},
         R"({"press":5,"after":9,"source":0,"action":"List"})"},
        {PlayRequest{1, 1200, 0, std::nullopt, Move{41, 3, Place{0, 2}}},
         R"({"press":1,"after":1200,"source":0,"action":{"Move":{"item":41,"version":3,"to":{"container":0,"slot":2}}}})"},
        {PlayRequest{2, 0, 3, 7, Say{"  hello  "}},
         R"({"press":2,"after":0,"source":3,"macro_id":7,"action":{"Say":{"text":"  hello  "}}})"},
        {PlayRequest{3, 4, 1, std::nullopt, Whisper{"Bo", "\"hi\""}},
         R"({"press":3,"after":4,"source":1,"action":{"Whisper":{"to":"Bo","text":"\"hi\""}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto written = write_play_request(c.request);
        // Stops before the text is read from a result that may hold an error instead.
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, c.text);
    }
}

TEST(WritePlayRequest, RefusalsReachTheCaller) {
    struct Case {
        PlayRequest request;
        std::string_view refusal;
    };
    // The first four rows are refused by check_play_request before any text is built. The last
    // three pass it and fail the UTF-8 test on the finished text: a lead byte with nothing after
    // it, an overlong form of the slash, and an encoded surrogate. A Create name with such bytes
    // would already fail as a bad name.
    const Case cases[] = {
        {request(List{}, 2), kInvalidPlayIntent},
        {request(Create{"Ada", 1, 1, 13, 0, 0}), kInvalidCharacterName},
        {request(Say{repeat("a", 256)}), kInvalidChatMessage},
        {request(OfferTrade{1, std::vector<std::int64_t>(257, 0)}), kTooManyTradeItems},
        // Bytes that are not UTF-8 pass the chat rules but make no JSON text.
        {request(Say{"caf\xE9"}), kUnencodablePlayRequest},
        {request(Whisper{"B\xC0\xAF", "hi"}), kUnencodablePlayRequest},
        {request(Whisper{"Bo", "\xED\xA0\x80 x"}), kUnencodablePlayRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        const auto written = write_play_request(c.request);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.refusal);
    }
}

TEST(WritePlayRequest, TheLargestOfferIsHeldToTheFrameLimit) {
    // 256 items of the longest ids: about 5.4 KB.
    constexpr std::int64_t kLongest = std::numeric_limits<std::int64_t>::min();
    const auto largest =
        write_play_request(request(OfferTrade{kLongest, std::vector<std::int64_t>(256, kLongest)}));
    ASSERT_FALSE(largest);
    EXPECT_EQ(largest.error(), kPlayRequestTooLong);

    // Ids lengthened one by one until the text is exactly the 4096 bytes a frame carries.
    OfferTrade offer{1, std::vector<std::int64_t>(256, 0)};
    // The starting length, with 256 ids of one digit each. The loop below adds to this count
    // instead of writing the request again after each id.
    std::size_t length = write_play_request(request(offer))->size();
    for (auto& id : offer.items) {
        // An id already takes one digit, so it may have one more than the bytes still free: with 5
        // left it gets 6 digits, becomes 100000 and is 5 bytes longer. When nothing is left it
        // gets 1 digit and turns from 0 into 1 at the same length. The cap of 19 is the longest
        // power of ten an int64 holds.
        const std::size_t digits = std::min<std::size_t>(19, 4096 - length + 1);
        id = 1;
        for (std::size_t d = 1; d < digits; ++d) id *= 10;
        // Adds only the growth, since the first digit was counted from the start.
        length += digits - 1;
    }
    const auto fits = write_play_request(request(offer));
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fits->size(), 4096u);
    // The free bytes ran out long before the last id, so that one is 1 here and -1 adds just the
    // sign.
    offer.items.back() = -offer.items.back();  // one byte more
    const auto over = write_play_request(request(offer));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), kPlayRequestTooLong);
}

// The same minimal event in three shapes: an object without its optional keys, an array whose
// seven places are filled with null where a value is absent, and an object in another key order
// with whitespace on both sides.
TEST(ReadPlayEvent, RequiredKeysAloneTakeTheDefaults) {
    for (const char* text :
         {R"({"press":1,"characters":[],"items":[],"bank_open":false,"error":0})",
          R"([1,null,[],[],false,null,0])",
          " \t\r\n{\"error\":0,\"bank_open\":false,\"items\":[],\"characters\":[],"
          "\"press\":1} \n\t\r"}) {
        SCOPED_TRACE(text);
        const auto e = read(text);
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(e->press, 1u);
        // An absent key and a null in the array must both end as an empty optional, not as a value
        // of zero.
        EXPECT_FALSE(e->character || e->trade || e->work || e->coin || e->breath || e->combat ||
                     e->hp);
        EXPECT_TRUE(e->characters.empty() && e->items.empty() && e->skills.empty());
        EXPECT_FALSE(e->bank_open || e->combat_only);
        EXPECT_EQ(e->error, 0u);
    }
}

// Every value set, so a prefix of n values shows which ones it carried.
constexpr std::string_view kFullValues[14] = {
    "4294967295",
    R"({"id":7,"name":"Ada","position":[1.5,2,-3],"heading":16384,"hp":40})",
    R"([[8,"Bo",[0,0,0],0,-5]])",
    R"([{"id":5,"kind":6,"quantity":7,"version":8,"place":{"container":0,"slot":1}}])",
    "true",
    R"({"peer":-4,"offered":[11],"incoming":[],"confirmed":true})",
    "12",
    R"({"tree":9,"felling":true,"millis":3000,"left_ms":1000})",
    "-5",
    "[40,300,50,true]",
    R"({"max_hp":100,"in_combat":true,"attacking":false,"attack_range_m":2.5,"global":[1500,0],"abilities":[],"guard_ms":0})",
    R"([{"name":"Strike","icon":"strike","clip":"swing"}])",
    "true",
    "-1",
};

TEST(ReadPlayEvent, ArrayFormsOfSevenToFourteenValues) {
    // Seven is the shortest array accepted and fourteen the longest. Each length in between must
    // give defaults for exactly the values it leaves off.
    for (std::size_t n = 7; n <= 14; ++n) {
        SCOPED_TRACE(::testing::Message() << n << " values");
        std::string text = "[";
        for (std::size_t i = 0; i < n; ++i)
            text += std::string(i ? "," : "") + std::string(kFullValues[i]);
        text += "]";
        // The nested values mix both forms as well: the single character is an object that holds
        // its position as an array, while the one in the list is an array throughout.
        const auto e = read(text);
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(e->press, 4294967295u);
        ASSERT_TRUE(e->character);
        EXPECT_EQ(*e->character, (Character{7, "Ada", Position{1.5f, 2.0f, -3.0f}, 16384, 40}));
        ASSERT_EQ(e->characters.size(), 1u);
        EXPECT_EQ(e->characters[0].hp, -5);
        ASSERT_EQ(e->items.size(), 1u);
        EXPECT_EQ(e->items[0], (Item{5, 6, 7, 8, Place{0, 1}}));
        EXPECT_TRUE(e->bank_open);
        ASSERT_TRUE(e->trade);
        EXPECT_EQ(*e->trade, (Trade{-4, {11}, {}, true}));
        EXPECT_EQ(e->error, 12u);
        // Value i + 1 in the array is present once n > i. With n = 9, for example, work and coin
        // are set, while breath and the rest keep their defaults.
        EXPECT_EQ(e->work, n > 7 ? std::optional(TreeWork{9, true, 3000, 1000}) : std::nullopt);
        EXPECT_EQ(e->coin, n > 8 ? std::optional<std::int64_t>(-5) : std::nullopt);
        EXPECT_EQ(e->breath, n > 9 ? std::optional(Breath{40, 300, 50, true}) : std::nullopt);
        EXPECT_EQ(e->combat.has_value(), n > 10);
        // Guards the access below, since combat is absent for arrays of up to ten values.
        if (e->combat) {
            EXPECT_EQ(e->combat->max_hp, 100);
            EXPECT_EQ(e->combat->global.millis, 1500u);
        }
        // skills is a plain vector, so leaving it off shows as an empty list. There is no way to
        // tell that apart from a list sent empty.
        EXPECT_EQ(e->skills.size(), n > 11 ? 1u : 0u);
        EXPECT_EQ(e->combat_only, n > 12);
        EXPECT_EQ(e->hp, n > 13 ? std::optional(-1) : std::nullopt);
    }
}

TEST(ReadPlayEvent, ObjectWithEveryKeyReadsLikeTheArray) {
    // Lines up with kFullValues by index, so a key added or moved in one has to be moved in the
    // other.
    constexpr std::string_view keys[14] = {
        "press", "character", "characters", "items",  "bank_open", "trade",       "error",
        "work",  "coin",      "breath",     "combat", "skills",    "combat_only", "hp"};
    std::string object = "{";
    std::string array = "[";
    // Keys in reverse order: the object's order does not matter.
    for (std::size_t i = 14; i-- > 0;) {
        // The loop counts down, so the entry at index 0 is written last and closes the object
        // instead of adding a comma.
        object +=
            "\"" + std::string(keys[i]) + "\":" + std::string(kFullValues[i]) + (i ? "," : "}");
    }
    for (std::size_t i = 0; i < 14; ++i)
        array += std::string(kFullValues[i]) + (i < 13 ? "," : "]");
    const auto from_object = read(object);
    const auto from_array = read(array);
    ASSERT_TRUE(from_object) << from_object.error();
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(from_object->character, from_array->character);
    EXPECT_EQ(from_object->combat, from_array->combat);
    EXPECT_EQ(from_object->skills, from_array->skills);
    // Fixed values here and below, so two events that had both fallen back to defaults could not
    // pass as equal.
    EXPECT_EQ(from_object->hp, std::optional(-1));
    EXPECT_TRUE(from_object->combat_only);
}

TEST(ReadPlayEvent, AcceptsAndRefusesByKeyAndValue) {
    // Left open and without error, so a case can add its own keys after it. Closed as it stands,
    // it is refused because error is missing.
    const std::string base = R"("press":1,"characters":[],"items":[],"bank_open":false)";
    struct Case {
        std::string text;
        bool accepted;
    };
    // Null is accepted only for the optional values; skills, combat_only, error and characters
    // refuse it. A repeated key is refused even when both values are null. Numbers must be whole
    // and in range: hp 2147483647 passes and 2147483648 does not, and 1.0 or 1e0 is no integer.
    // Arrays of 6 or 15 values fail, and so does one that leaves out character, because the later
    // values then land in the wrong places. Text after the event is refused too.
    const Case cases[] = {
        {"{" + base + R"(,"error":0,"character":null})", true},
        {"{" + base +
             R"(,"error":0,"trade":null,"work":null,"coin":null,"breath":null,"combat":null,"hp":null})",
         true},
        {"{" + base + R"(,"error":0,"coin":-5,"hp":-1})", true},
        {"{" + base + R"(,"error":0,"coin":-9223372036854775808,"hp":-2147483648})", true},
        {"{" + base + R"(,"error":4294967295,"hp":2147483647})", true},
        {"{" + base + "}", false},
        {"{" + base + R"(,"error":null})", false},
        {"{" + base + R"(,"error":0,"skills":null})", false},
        {"{" + base + R"(,"error":0,"combat_only":null})", false},
        {"{" + base + R"(,"error":0,"bank":false})", false},
        {"{" + base + R"(,"error":0,"press":1})", false},
        {"{" + base + R"(,"error":0,"hp":null,"hp":null})", false},
        {"{" + base + R"(,"error":0,"characters":null})", false},
        {"{" + base + R"(,"error":0,"bank_open":0})", false},
        {"{" + base + R"(,"error":0,"hp":2147483648})", false},
        {"{" + base + R"(,"error":0,"coin":9223372036854775808})", false},
        {"{" + base + R"(,"error":0,"coin":1.0})", false},
        {"{" + base + R"(,"error":-1})", false},
        {"{" + base + R"(,"error":0,"character":{"id":7}})", false},
        {R"({"press":4294967296,"characters":[],"items":[],"bank_open":false,"error":0})", false},
        {R"({"press":-1,"characters":[],"items":[],"bank_open":false,"error":0})", false},
        {R"({"press":1.0,"characters":[],"items":[],"bank_open":false,"error":0})", false},
        {R"({"press":1e0,"characters":[],"items":[],"bank_open":false,"error":0})", false},
        {"{" + base + R"(,"error":0} x)", false},
        {"{" + base + R"(,"error":0},)", false},
        {"{" + base + R"(,"error":0}{})", false},
        {"[1,null,[],[],false,null]", false},
        {"[1,null,[],[],false,null,0,null,null,null,null,[],false,null,null]", false},
        {"[1,null,[],[],false,null,0,null,null,null,null,null]", false},
        {"[1,[],[],false,null,0,null]", false},
        {"", false},
        {" \n", false},
        {"null", false},
        {R"("press")", false},
        {"1", false},
        {"{" + base +
             R"(,"error":0,"characters":[{"id":1,"name":"A\xFF","position":[0,0,0],"heading":0,"hp":1}]})",
         false},
        {"{" + base + ",\"error\":0,\"skills\":" + std::string(200000, '[') +
             std::string(200000, ']') + "}",
         false},
    };
    for (const Case& c : cases) {
        // Cut short because the deeply nested case is more than 400000 characters long. That case
        // must come back as an ordinary refusal and not exhaust the stack.
        SCOPED_TRACE(c.text.substr(0, 160));
        const auto e = read(c.text);
        EXPECT_EQ(e.has_value(), c.accepted);
        // Whatever the fault was, the caller sees the one error; the reader's own reason must not
        // leak through.
        if (!e) {
            EXPECT_EQ(e.error(), kInvalidPlayEvent);
        }
    }
}

}  // namespace
}  // namespace qm::wire
