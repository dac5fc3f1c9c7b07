// test-labels: core
#include "qm_core/macros.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qm_core/actions.hpp"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Error = MacroRecordError;
using A = MacroAction;

// Hand-built record bytes, little-endian.
struct RecordBytes {
    // Starts with the version byte 1, so each builder already has a valid first byte. Tests that
    // need another version or an empty input write their bytes out instead.
    Bytes b{1};
    RecordBytes& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Low byte first: 0x0102 is written as 02 01. u32 uses this twice, low half first, so 33
    // becomes 21 00 00 00 in hex.
    RecordBytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    RecordBytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Writes a u16 byte count and then the raw bytes. Nothing checks the bytes, which lets the
    // refusal tests put malformed UTF-8 or control characters behind a correct length.
    RecordBytes& text(std::string_view s) {
        u16(static_cast<std::uint16_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Name "m", icon "i", then the rule count.
    static RecordBytes with_rules(std::uint8_t count) {
        // The count is written as given and not tied to what the caller appends. A test can
        // therefore claim nine rules and add none.
        RecordBytes r;
        r.text("m").text("i").u8(count);
        return r;
    }
};

// Keeps the conditions in the order given, without sorting or removing duplicates, because the
// encoder tests need unsorted and repeated ones.
MacroRule single(const A::Command& command, std::vector<MacroCondition> conditions = {},
                 std::uint8_t gate = 0) {
    MacroRule rule;
    rule.conditions = std::move(conditions);
    auto& body = rule.body.emplace<MacroRule::Single>();
    body.action.command = command;
    body.action.gate = gate;
    return rule;
}

// Takes the steps as they come, so an empty or nine-step list reaches the encoder and is refused
// there rather than here.
MacroRule sequence(std::vector<A> steps, std::vector<MacroCondition> conditions = {}) {
    return MacroRule{std::move(conditions), MacroRule::Sequence{std::move(steps)}};
}

TEST(ActionVocabulary, HoldsEachCodeOnceInTableOrder) {
    const auto entries = ActionVocabulary::entries();
    // Indexed by the code itself, so 96 slots cover 0 to 95 and slot 0 stays unused.
    std::vector<int> seen(96, 0);
    for (const ActionEntry& e : entries) {
        // These two are ASSERT rather than EXPECT because the code becomes an index into seen on
        // the next step; a code of 96 would write past its end.
        ASSERT_GE(e.code, 1u);
        ASSERT_LE(e.code, 95u);
        ++seen[e.code];
        EXPECT_EQ(ActionVocabulary::find(e.code)->name_key, e.name_key);
    }
    for (std::uint32_t code = 1; code <= 95; ++code) EXPECT_EQ(seen[code], 1) << code;
    // Indexed by the numeric value of ActionKind. The three totals below add up to 95, so adding
    // an action or changing its kind has to change them too.
    int kinds[3] = {};
    for (const ActionEntry& e : entries) ++kinds[static_cast<int>(e.kind)];
    EXPECT_EQ(kinds[0], 22);  // interface
    EXPECT_EQ(kinds[1], 29);  // world
    EXPECT_EQ(kinds[2], 44);  // control
    // Table order is not code order: position 37 holds code 80, and the last position, 94, holds
    // code 85. These pins catch a table that was re-sorted by code.
    EXPECT_EQ(entries[37].code, 80u);
    EXPECT_EQ(entries[37].name_key, "action_character_delete");
    EXPECT_EQ(entries[94].code, 85u);
    EXPECT_EQ(entries[94].glyph, "map");
    EXPECT_EQ(ActionVocabulary::find(1)->kind, ActionKind::Interface);
    EXPECT_EQ(ActionVocabulary::find(21)->kind, ActionKind::Control);
    EXPECT_EQ(ActionVocabulary::find(33)->kind, ActionKind::World);
    EXPECT_EQ(ActionVocabulary::find(86)->glyph, "arrow-previous");
    EXPECT_FALSE(ActionVocabulary::find(0));
    EXPECT_FALSE(ActionVocabulary::find(96));
}

TEST(MacroRecordCodec, EmptyRecordIsSixBytes) {
    // One version byte, two zero u16 lengths for the name and icon, and a zero rule count: 1 + 2 +
    // 2 + 1 = 6.
    const Bytes expected{0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(macros::encode_record(MacroRecord{}), expected);
    EXPECT_EQ(macros::decode_record(expected), MacroRecord{});
}

TEST(MacroRecordCodec, RoundTripsEveryCommandAndBody) {
    // Between them the rules use each alternative of Command, both bodies and the gates 0 to 3.
    // Conditions are listed in ascending order because decoding returns them that way, and the
    // comparison with the original would fail otherwise. 513 is 0x0201, whose two bytes differ, so
    // swapped bytes would show.
    const MacroRecord record{
        "Ride \xE2\x86\x92 home",
        "mount",
        {
            single(A::Mount{}, {MacroCondition::Modifier1Held, MacroCondition::Indoors}),
            sequence({A{A::Use{}, 0}, A{A::Say{"  hello there  "}, 1}, A{A::Flight{513}, 2},
                      A{A::Attack{}, 3}, A{A::Ability{7}, 0}, A{A::Action{19}, 0}}),
            single(A::Say{std::string(255, 'x')},
                   {MacroCondition::Mounted, MacroCondition::Climbing}),
            sequence({A{A::Action{87}, 0}}, {MacroCondition::Modifier3NotHeld}),
        },
    };
    const auto bytes = macros::encode_record(record);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const auto back = macros::decode_record(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, record);
    // Encoding the decoded record again has to give the same bytes, so a record keeps one encoding
    // after a round trip.
    EXPECT_EQ(macros::encode_record(*back), bytes);
}

TEST(MacroRecordCodec, WritesTheDocumentedLayout) {
    const MacroRecord record{
        "ab",
        "c",
        {single(A::Flight{0x0102}, {MacroCondition::Flying, MacroCondition::Modifier2Held}, 1),
         sequence({A{A::Say{"hi"}, 0}, A{A::Ability{9}, 0}})}};
    // A rule is a u16 condition mask, a step count and its actions; an action is a u32 code, a
    // gate byte and then its payload. Flying is 12 and Modifier2Held is 1, so the first mask is
    // 0x1002. Its step count of 0 marks a single action, while the second rule's 2 announces two
    // steps. Codes 55, 52 and 93 stand for Flight, Say and Ability.
    const Bytes expected = RecordBytes{}
                               .text("ab")
                               .text("c")
                               .u8(2)
                               .u16((1u << 12) | (1u << 1))
                               .u8(0)
                               .u32(55)
                               .u8(1)
                               .u16(0x0102)
                               .u16(0)
                               .u8(2)
                               .u32(52)
                               .u8(0)
                               .text("hi")
                               .u32(93)
                               .u8(0)
                               .u8(9)
                               .b;
    EXPECT_EQ(macros::encode_record(record), expected);

    // Conditions come back ascending, whatever order they were given in.
    const auto back = macros::decode_record(expected);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->rules[0].conditions,
              (std::vector<MacroCondition>{MacroCondition::Modifier2Held, MacroCondition::Flying}));
}

// The step count byte alone tells the two apart: 0 is a single action, 1 a sequence of one step.
// Merging them would change behaviour, since a sequence step stays pending until finish is called
// and a single action does not.
TEST(MacroRecordCodec, SingleAndOneStepSequenceStayApart) {
    const Bytes as_single = RecordBytes::with_rules(1).u16(0).u8(0).u32(33).u8(0).b;
    const Bytes as_sequence = RecordBytes::with_rules(1).u16(0).u8(1).u32(33).u8(0).b;
    const auto s = macros::decode_record(as_single);
    const auto q = macros::decode_record(as_sequence);
    ASSERT_TRUE(s && q);
    EXPECT_EQ(s->rules[0].body, (MacroRule::Body{MacroRule::Single{A{A::Use{}, 0}}}));
    EXPECT_EQ(q->rules[0].body, (MacroRule::Body{MacroRule::Sequence{{A{A::Use{}, 0}}}}));
    EXPECT_EQ(macros::encode_record(*s), as_single);
    EXPECT_EQ(macros::encode_record(*q), as_sequence);
}

TEST(MacroRecordCodec, DecodesCodesByKind) {
    struct Case {
        std::uint32_t code;
        std::expected<A::Command, Error> command;
    };
    // Codes 52, 55 and 93 are left out because their actions carry a payload, and the bytes built
    // below stop after the gate. Action covers interface codes only, so 21 and 34 are refused
    // although the vocabulary knows them.
    const Case cases[] = {
        {33, A::Use{}},
        {54, A::Mount{}},
        {92, A::Attack{}},
        {1, A::Action{1}},
        {87, A::Action{87}},
        {21, std::unexpected(Error::UnknownAction)},  // a control action
        {34, std::unexpected(Error::UnknownAction)},  // a world action with no variant
        {96, std::unexpected(Error::UnknownAction)},
        {0, std::unexpected(Error::UnknownAction)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto got =
            macros::decode_record(RecordBytes::with_rules(1).u16(0).u8(0).u32(c.code).u8(0).b);
        if (c.command) {
            ASSERT_TRUE(got.has_value()) << got.error();
            // std::get is sound here because the step count byte written above is 0, which decodes
            // to Single.
            EXPECT_EQ(std::get<MacroRule::Single>(got->rules[0].body).action.command, *c.command);
        } else {
            EXPECT_EQ(got, std::unexpected(c.command.error()));
        }
    }
}

TEST(MacroRecordCodec, NameIsCountedInCharacters) {
    std::string wide;
    // 32 characters at three bytes each make 96 bytes, three times the limit if it were counted in
    // bytes. The name still passes, and the record is 6 + 96 = 102 bytes long.
    for (int i = 0; i < 32; ++i) wide += "\xE6\x97\xA5";  // three bytes each
    const MacroRecord ok{wide, "", {}};
    const auto bytes = macros::encode_record(ok);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 6u + 96u);
    EXPECT_EQ(macros::decode_record(*bytes), ok);

    EXPECT_EQ(macros::encode_record(MacroRecord{std::string(33, 'n'), "", {}}),
              std::unexpected(Error::NameTooLong));
    // Built by hand because the encoder refuses such a name, so the decoder's own check could not
    // be reached through it.
    Bytes long_name = RecordBytes{}.text(std::string(33, 'n')).text("").u8(0).b;
    EXPECT_EQ(macros::decode_record(long_name), std::unexpected(Error::NameTooLong));
}

TEST(MacroRecordCodec, EncodingRefusals) {
    // Wraps the words in a record that is otherwise valid, so a refusal can only come from the
    // words.
    const auto say = [](std::string words) {
        return MacroRecord{"", "", {single(A::Say{std::move(words)})}};
    };
    struct Case {
        const char* name;
        MacroRecord record;
        Error error;
    };
    // Where a record breaks two rules, the expected error fixes the order of the checks: 33
    // characters of name win over nine rules. An icon of 1020 bytes makes 1 + 2 + 2 + 1020 = 1025
    // bytes, while one of 70000 does not even fit its u16 length, and both give TooLarge. Blank
    // and control characters are judged by code point, which is why the three-byte U+3000 and the
    // two-byte U+0085 are refused like their ASCII kin.
    const Case cases[] = {
        {"nine rules", {"", "", std::vector<MacroRule>(9, single(A::Use{}))}, Error::TooManyRules},
        {"name checked before rules",
         {std::string(33, 'n'), "", std::vector<MacroRule>(9, single(A::Use{}))},
         Error::NameTooLong},
        {"icon past the record", {"", std::string(1020, 'i'), {}}, Error::TooLarge},
        {"icon past u16", {"", std::string(70000, 'i'), {}}, Error::TooLarge},
        {"empty sequence", {"", "", {sequence({})}}, Error::StepCount},
        {"nine steps", {"", "", {sequence(std::vector<A>(9, A{A::Use{}, 0}))}}, Error::StepCount},
        {"condition twice",
         {"", "", {single(A::Use{}, {MacroCondition::Indoors, MacroCondition::Indoors})}},
         Error::Conditions},
        {"condition 15",
         {"", "", {single(A::Use{}, {static_cast<MacroCondition>(15)})}},
         Error::Conditions},
        {"control action", {"", "", {single(A::Action{21})}}, Error::UnknownAction},
        {"world action as Action", {"", "", {single(A::Action{33})}}, Error::UnknownAction},
        {"unknown code", {"", "", {single(A::Action{96})}}, Error::UnknownAction},
        {"flight to 0", {"", "", {single(A::Flight{0})}}, Error::BadValue},
        {"gate 4", {"", "", {single(A::Use{}, {}, 4)}}, Error::BadValue},
        {"256 bytes of words", say(std::string(256, 'w')), Error::BadText},
        {"empty words", say(""), Error::BadText},
        {"spaces only", say("   "), Error::BadText},
        {"ideographic space only", say("\xE3\x80\x80"), Error::BadText},
        {"a tab", say("a\tb"), Error::BadText},
        {"a C1 control", say("a\xC2\x85z"), Error::BadText},
        {"DEL", say("a\x7Fz"), Error::BadText},
        {"words not UTF-8", say("a\xFFz"), Error::BadText},
        {"name not UTF-8", {"\xC0\xAF", "", {}}, Error::BadText},
        {"icon a lone surrogate", {"", "\xED\xA0\x80", {}}, Error::BadText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(macros::encode_record(c.record), std::unexpected(c.error));
    }
    // The longest words allowed, one byte below the refused row of 256.
    EXPECT_TRUE(macros::encode_record(say(std::string(255, 'w'))).has_value());
}

TEST(MacroRecordCodec, RecordIsLimitedTo1024Bytes) {
    // 6 + 3 + 8 * (5 + 2 + 255) = 2105 bytes wanted: the words that cross 1024 are refused.
    const A words{A::Say{std::string(255, 'w')}, 0};
    // Version, name, icon and rule count take 6 bytes, the rule's mask and step count 3, and each
    // step 262. Three steps end at 795 and the fourth would end at 1057, so it is the one that
    // crosses the limit.
    EXPECT_EQ(macros::encode_record(MacroRecord{"", "", {sequence(std::vector<A>(8, words))}}),
              std::unexpected(Error::TooLarge));

    // Exactly 1024 bytes encodes and decodes: an icon of 1018 bytes fills it.
    const MacroRecord full{"", std::string(1018, 'i'), {}};
    // 1 + 2 + 2 + 1018 + 1 = 1024, so the limit itself is allowed in both directions.
    const auto bytes = macros::encode_record(full);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 1024u);
    EXPECT_EQ(macros::decode_record(*bytes), full);
    // One more byte of icon puts the rule count past the limit.
    EXPECT_EQ(macros::encode_record(MacroRecord{"", std::string(1019, 'i'), {}}),
              std::unexpected(Error::TooLarge));
    // A plain action past the limit is caught by the final size check.
    const MacroRecord over{"", std::string(1012, 'i'), {single(A::Use{})}};
    // The header and icon take 1018 bytes, the rule's mask and step count 3 and the action 5: 1026
    // in all.
    EXPECT_EQ(macros::encode_record(over), std::unexpected(Error::TooLarge));
}

TEST(MacroRecordCodec, DecodingRefusals) {
    Bytes too_long(1025, 0x02);  // refused on length before the version is read
    struct Case {
        const char* name;
        Bytes bytes;
        Error error;
    };
    // Several rows fix when a check happens. A lone 0x00 gives Version and not Truncated, so the
    // version is judged before the rest is read. Nine rules or nine steps are refused on the count
    // alone, with no rule or step behind it. In the row for the short action the code is complete
    // and only the gate is missing. Extra bytes are refused after a record that is otherwise
    // complete, even one with no rules.
    const Case cases[] = {
        {"1025 bytes", too_long, Error::TooLarge},
        {"empty", {}, Error::Truncated},
        {"version 2", {0x02, 0, 0, 0, 0, 0}, Error::Version},
        {"version 0", {0x00}, Error::Version},
        {"name not UTF-8", RecordBytes{}.text("\xE2\x82").text("").u8(0).b, Error::BadText},
        {"icon not UTF-8", RecordBytes{}.text("").text("\x80").u8(0).b, Error::BadText},
        {"name longer than the input", RecordBytes{}.u16(5).u8('a').b, Error::Truncated},
        {"nine rules", RecordBytes::with_rules(9).b, Error::TooManyRules},
        {"mask bit 15", RecordBytes::with_rules(1).u16(0x8000).u8(0).u32(33).u8(0).b,
         Error::Conditions},
        {"nine steps", RecordBytes::with_rules(1).u16(0).u8(9).b, Error::StepCount},
        {"action shorter than 5 bytes", RecordBytes::with_rules(1).u16(0).u8(0).u32(33).b,
         Error::Truncated},
        {"gate 4", RecordBytes::with_rules(1).u16(0).u8(0).u32(33).u8(4).b, Error::BadValue},
        {"control action", RecordBytes::with_rules(1).u16(0).u8(0).u32(21).u8(0).b,
         Error::UnknownAction},
        {"words overrun", RecordBytes::with_rules(1).u16(0).u8(0).u32(52).u8(0).u16(3).u8('a').b,
         Error::Truncated},
        {"words not UTF-8", RecordBytes::with_rules(1).u16(0).u8(0).u32(52).u8(0).text("\xF8").b,
         Error::BadText},
        {"words with a tab", RecordBytes::with_rules(1).u16(0).u8(0).u32(52).u8(0).text("\t").b,
         Error::BadText},
        {"blank words", RecordBytes::with_rules(1).u16(0).u8(0).u32(52).u8(0).text(" ").b,
         Error::BadText},
        {"destination missing", RecordBytes::with_rules(1).u16(0).u8(0).u32(55).u8(0).u8(1).b,
         Error::Truncated},
        {"destination 0", RecordBytes::with_rules(1).u16(0).u8(0).u32(55).u8(0).u16(0).b,
         Error::BadValue},
        {"ability index missing", RecordBytes::with_rules(1).u16(0).u8(0).u32(93).u8(0).b,
         Error::Truncated},
        {"trailing byte", RecordBytes::with_rules(1).u16(0).u8(0).u32(33).u8(0).u8(0).b,
         Error::TrailingBytes},
        {"trailing byte, no rules", RecordBytes::with_rules(0).u8(0).b, Error::TrailingBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(macros::decode_record(c.bytes), std::unexpected(c.error));
    }
}

TEST(MacroRecordCodec, EveryCutOfARecordIsTruncated) {
    // Includes actions with words, a u16, a single byte and no payload, so the cuts below also
    // fall inside each of these.
    const MacroRecord record{
        "name",
        "icon",
        {single(A::Say{"words"}, {MacroCondition::Mounted}),
         sequence({A{A::Flight{3}, 0}, A{A::Ability{1}, 0}, A{A::Action{5}, 0}})}};
    const auto bytes = macros::encode_record(record);
    ASSERT_TRUE(bytes.has_value());
    // Starts at 1 because the empty input has its own row above, and stops one byte short of the
    // whole record. A cut must not pass as a shorter valid record or show up as another error:
    // words that lost their tail are Truncated, since their length prefix still promises the full
    // count.
    for (std::size_t n = 1; n < bytes->size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(macros::decode_record(std::span(bytes->data(), n)),
                  std::unexpected(Error::Truncated));
    }
}

TEST(MacroRecordCodec, ReservedConditionsDecode) {
    // The mask has bits 6 to 9 set. Reserved conditions are kept on decoding instead of refused,
    // and a rule that has one simply never holds.
    const auto got =
        macros::decode_record(RecordBytes::with_rules(1).u16(0b11'1100'0000).u8(0).u32(33).u8(0).b);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->rules[0].conditions.size(), 4u);
    EXPECT_EQ(got->rules[0].conditions[0], static_cast<MacroCondition>(6));
}

// A book holding one macro, pressed with no modifiers, walking, outdoors.
class MacroBookTest : public ::testing::Test {
  protected:
    static constexpr std::uint32_t kMacro = 7;
    MacroBook book;

    // Replaces the record only. Positions, pending steps and press times stay, so a second call
    // within a test carries on with the earlier state.
    void hold(std::vector<MacroRule> rules) {
        book.records[kMacro] = MacroRecord{"m", "i", std::move(rules)};
    }

    // touch has to come before press: press is given no time, so the restart after a long gap
    // depends on touch having seen the new time first. Mount, mode and indoors are fixed, which
    // leaves the modifiers to choose the rule.
    std::optional<A::Command> press_at(std::uint64_t now_ms, std::uint8_t modifiers = 0) {
        book.touch(kMacro, now_ms);
        return book.press(kMacro, modifiers, false, MoveMode::Walk, false);
    }

    static A step(std::uint8_t ability, std::uint8_t gate = 0) {
        return A{A::Ability{ability}, gate};
    }
    // Returns the variant and not the bare Ability, so the result compares directly with the
    // optional Command from press.
    static A::Command ability(std::uint8_t index) { return A::Ability{index}; }
};

TEST_F(MacroBookTest, SequenceStepsWrapAround) {
    hold({sequence({step(0), step(1), step(2)})});
    // The times come from the expected step, so the fourth press is at 1000, after one at 1201.
    // Time running backwards does not restart the sequence; step 0 comes up there because 2 wraps
    // round.
    for (std::uint8_t expected : {0, 1, 2, 0, 1}) {
        SCOPED_TRACE(static_cast<int>(expected));
        const std::uint64_t now = 1000 + 100 * expected;
        EXPECT_EQ(press_at(now), ability(expected));
        // A step that was handed out blocks further presses until finish reports its outcome, so
        // one step cannot be given twice while it is in progress.
        EXPECT_EQ(press_at(now + 1), std::nullopt) << "pending until finished";
        book.finish(kMacro, true);
    }
}

TEST_F(MacroBookTest, UncommittedStepIsOfferedAgain) {
    hold({sequence({step(0), step(1)})});
    EXPECT_EQ(press_at(0), ability(0));
    // Passing false drops the pending step without moving the position, so the next press gets
    // step 0 again. Were the step left pending, that press would give nothing.
    book.finish(kMacro, false);
    EXPECT_EQ(press_at(10), ability(0));
    book.finish(kMacro, true);
    EXPECT_EQ(press_at(20), ability(1));
    EXPECT_TRUE(book.pending.contains(kMacro));
    book.finish(kMacro, true);
    EXPECT_TRUE(book.pending.empty());
}

TEST_F(MacroBookTest, SixSecondsApartRestartsTheSequence) {
    hold({sequence({step(0), step(1), step(2)})});
    const std::uint64_t t0 = 1'700'000'000'000;
    EXPECT_EQ(press_at(t0), ability(0));
    book.finish(kMacro, true);
    // 5999 ms is one short of the limit, so the sequence continues with step 1.
    EXPECT_EQ(press_at(t0 + 5999), ability(1));
    book.finish(kMacro, true);

    const std::uint64_t last = t0 + 5999;
    // Position 2 is shown 5999 ms after the last press and step 0 after exactly 6000, so the limit
    // itself already counts as a restart. next_step works this out without storing it, and the
    // stored position changes only once the macro is pressed.
    EXPECT_EQ(book.next_step(kMacro, last + 5999), (MacroBook::NextStep{2, 3, step(2)}));
    EXPECT_EQ(book.next_step(kMacro, last + 6000), (MacroBook::NextStep{0, 3, step(0)}));
    EXPECT_EQ(book.positions.at({kMacro, 0}), 2u) << "showing step 0 changes nothing";

    EXPECT_EQ(press_at(last + 6000), ability(0));
    book.finish(kMacro, true);
    EXPECT_EQ(press_at(last + 6001), ability(1));
    book.finish(kMacro, true);
    // A clock that steps back counts as no time passed.
    EXPECT_EQ(press_at(last), ability(2));
}

TEST_F(MacroBookTest, ConditionsChooseTheFirstHoldingRule) {
    // The order matters, because the first rule whose conditions all hold wins. The last rule
    // repeats modifier 2 positively, to catch what the Indoors rule turns away with
    // Modifier2NotHeld.
    hold({
        single(ability(1), {MacroCondition::Modifier1Held, MacroCondition::Modifier3NotHeld}),
        single(ability(2), {MacroCondition::Mounted}),
        single(ability(3), {MacroCondition::Swimming}),
        single(ability(4), {MacroCondition::Flying}),
        single(ability(5), {MacroCondition::Climbing}),
        single(ability(6), {MacroCondition::Indoors, MacroCondition::Modifier2NotHeld}),
        single(ability(7), {MacroCondition::Modifier2Held}),
    });
    struct Case {
        const char* name;
        std::uint8_t modifiers;
        bool mounted;
        MoveMode mode;
        bool indoors;
        std::optional<A::Command> command;
    };
    // Some rows satisfy several rules to test the order: mounted, swimming and indoors at once
    // gives ability 2, the earliest of the three. In 0b1111'1001 the low three bits are 001, so
    // modifier 1 counts as held and modifier 3 as not held, and rule 0 wins over Mounted.
    const Case cases[] = {
        {"modifier 1", 0b001, false, MoveMode::Walk, false, ability(1)},
        {"modifiers 1 and 3", 0b101, false, MoveMode::Walk, false, std::nullopt},
        {"high bits ignored", 0b1111'1001, true, MoveMode::Walk, false, ability(1)},
        {"mounted", 0, true, MoveMode::Swim, true, ability(2)},
        {"swimming", 0, false, MoveMode::Swim, true, ability(3)},
        {"flying", 0, false, MoveMode::Fly, false, ability(4)},
        {"climbing", 0, false, MoveMode::Climb, false, ability(5)},
        {"falling indoors", 0, false, MoveMode::Fall, true, ability(6)},
        {"indoors with modifier 2", 0b010, false, MoveMode::Walk, true, ability(7)},
        {"nothing holds", 0, false, MoveMode::Walk, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // touch is not called, since single actions have no position that the time could reset.
        EXPECT_EQ(book.press(kMacro, c.modifiers, c.mounted, c.mode, c.indoors), c.command);
    }
    EXPECT_TRUE(book.pending.empty()) << "single actions leave nothing pending";
}

TEST_F(MacroBookTest, UnconditionalRuleShadowsLaterRules) {
    // Condition 7 is reserved, so the first rule never holds. The second has no conditions and
    // therefore always does, which means that the Attack behind it cannot be reached.
    hold({single(A::Use{}, {static_cast<MacroCondition>(7)}), single(A::Mount{}),
          single(A::Attack{})});
    for (std::uint8_t modifiers : {0, 1, 7}) {
        EXPECT_EQ(book.press(kMacro, modifiers, true, MoveMode::Fly, true), A::Command{A::Mount{}});
    }
}

TEST_F(MacroBookTest, GatedActionsNeverFire) {
    hold({single(A::Use{}, {MacroCondition::Modifier1Held}, 2),
          single(A::Mount{}, {MacroCondition::Modifier2Held}, 1), sequence({step(0), step(1, 3)})});
    // Rule 0 holds but its gate of 2 stops it, and the search ends there. Falling through would
    // reach the sequence, which has no conditions and would give ability 0.
    EXPECT_EQ(book.press(kMacro, 0b001, false, MoveMode::Walk, false), std::nullopt);
    EXPECT_EQ(book.press(kMacro, 0b010, false, MoveMode::Walk, false), A::Command{A::Mount{}});
    EXPECT_EQ(press_at(0), ability(0));
    book.finish(kMacro, true);
    // Step 1 has gate 3, so the press gives nothing, leaves nothing pending and keeps position 1.
    // The sequence therefore stays at this step on later presses instead of skipping it.
    EXPECT_EQ(press_at(1), std::nullopt);
    EXPECT_TRUE(book.pending.empty()) << "a gated step changes nothing";
    EXPECT_EQ(book.positions.at({kMacro, 2}), 1u);
}

TEST_F(MacroBookTest, RulesKeepTheirOwnPositionsUntilReset) {
    hold({sequence({step(10), step(11)}, {MacroCondition::Modifier1Held}),
          sequence({step(20), step(21), step(22)})});
    // Modifier 1 selects rule 0, and no modifier selects rule 1. Two presses of rule 1 come
    // between the two of rule 0, which still resumes at its own step 1.
    EXPECT_EQ(press_at(0, 1), ability(10));
    book.finish(kMacro, true);
    EXPECT_EQ(press_at(1, 0), ability(20));
    book.finish(kMacro, true);
    EXPECT_EQ(press_at(2, 0), ability(21));
    book.finish(kMacro, true);
    EXPECT_EQ(press_at(3, 1), ability(11));
    // The press just before is not finished yet, so the stored position is still 1 and the same
    // step is shown.
    EXPECT_EQ(book.next_step(kMacro, 3), (MacroBook::NextStep{1, 2, step(11)}));

    book.reset_sequences();
    EXPECT_TRUE(book.positions.empty());
    EXPECT_TRUE(book.pending.contains(kMacro)) << "pending survives a reset";
    EXPECT_TRUE(book.last_press.contains(kMacro));
    // The pending step belongs to rule 0, so its late outcome leaves rule 1 at the start, and the
    // next press without modifiers gives ability 20.
    book.finish(kMacro, true);  // the outcome still lands
    EXPECT_EQ(press_at(4, 0), ability(20));
}

TEST_F(MacroBookTest, NextStepNeedsASequence) {
    EXPECT_EQ(book.next_step(kMacro, 0), std::nullopt) << "no record";
    hold({single(A::Use{})});
    EXPECT_EQ(book.next_step(kMacro, 0), std::nullopt) << "no sequence";
    // Condition 8 never holds, so a press could not reach this sequence. next_step still shows it,
    // because it looks for the first sequence rule and not for the rule a press would choose.
    hold({single(A::Use{}), sequence({step(1), step(2)}, {static_cast<MacroCondition>(8)})});
    EXPECT_EQ(book.next_step(kMacro, 0), (MacroBook::NextStep{0, 2, step(1)}))
        << "conditions are not evaluated";
    // 5 modulo 2 steps is 1, so step(2) is shown. No press time has been recorded for the macro,
    // and that does not count as a restart: the stored position is still used.
    book.positions[{kMacro, 1}] = 5;  // reduced modulo the step count
    EXPECT_EQ(book.next_step(kMacro, 0), (MacroBook::NextStep{1, 2, step(2)}));
}

TEST_F(MacroBookTest, UnknownMacroGivesNothing) {
    // Touching a macro without a record is allowed, and finish with nothing pending must not
    // create a position for it.
    book.touch(99, 0);
    EXPECT_EQ(book.press(99, 0, false, MoveMode::Walk, false), std::nullopt);
    book.finish(99, true);
    EXPECT_TRUE(book.positions.empty());
}

}  // namespace
}  // namespace qm
