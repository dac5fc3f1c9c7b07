// test-labels: events
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/schema.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"

namespace qm::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes the value, reads it back and compares. The encoder lets rule-breaking values through,
// which is how these tests reach the reader's errors. A separate string for an unequal result
// keeps a silently changed field from passing as decoded.
std::string_view outcome(const ServerEvent& value, std::uint8_t slot_bits = 8) {
    const auto payload = encode::encode_event(value, slot_bits);
    const auto r = read_world_event(encode::event_kind(value), payload, slot_bits);
    if (!r) return r.error();
    return *r == value ? std::string_view("decoded") : std::string_view("decoded to another value");
}

// Takes raw bytes, for payloads that are cut short or hold codes no value can express. It reports
// that decoding worked without looking at the result, so tests that care about fields call
// read_world_event themselves.
std::string_view outcome(std::uint16_t kind, const Bytes& payload, std::uint8_t slot_bits = 8) {
    const auto r = read_world_event(kind, payload, slot_bits);
    return r ? std::string_view("decoded") : r.error();
}

constexpr std::string_view kDecoded = "decoded";

// The limits are in bytes. Names are checked for UTF-8 but not for control characters, so the line
// feed and the 0x01 byte must come back unchanged.
TEST(SlotName, LengthIsOneTo48BytesOfUtf8KeptAsSent) {
    EXPECT_EQ(outcome(event::SlotName{1, std::string(48, 'n')}), kDecoded);
    EXPECT_EQ(outcome(event::SlotName{1, std::string(49, 'n')}), kNameLengthOutOfRange);
    EXPECT_EQ(outcome(event::SlotName{1, ""}), kNameLengthOutOfRange);
    EXPECT_EQ(outcome(event::SlotName{1, "line\nfeed\x01"}), kDecoded);
    // 0xC3 opens a two-byte sequence and nothing follows it.
    EXPECT_EQ(outcome(event::SlotName{1, "\xC3"}), kNameNotText);
    EXPECT_EQ(outcome(event::SlotName{1, "\xED\xA0\x80"}), kNameNotText);  // a surrogate
    EXPECT_EQ(outcome(event::SlotName{1, "\xC0\xAF"}), kNameNotText);      // overlong
    // Slot 300 does not fit in 8 bits, whose largest value is 255, so this case needs a width of
    // 9.
    EXPECT_EQ(outcome(event::SlotName{300, "Wide"}, 9), kDecoded);
    EXPECT_EQ(outcome(279, {}), kTruncated);
    // The length byte promises three bytes and one is present. The length itself is in range, so
    // the error is truncation.
    EXPECT_EQ(outcome(279, {1, 3, 'a'}), kTruncated);
}

// The defaults form a valid event with the smallest allowed times, so each case can change one
// argument and break one rule.
SpecialEvent special(std::string name = "Fair", std::string text = "", std::string place = "", std::int64_t start = 0,
                     std::int64_t end = 1) {
    return SpecialEvent{std::move(name), std::move(text), std::move(place), start, end};
}

TEST(SpecialEvents, EachTextIsACleanLineOfBoundedLength) {
    struct Case {
        const char* name;
        SpecialEvent event;
        std::string_view result;
    };
    // The byte strings are UTF-8: E3 80 80 is U+3000 and C2 85 is U+0085. In the U+0085 case the
    // literal is split before "b" because b is a hex digit, and the escape would otherwise take it
    // in. The size cases sit in pairs on both sides of a limit, 64 and 65 or 240 and 241.
    const Case cases[] = {
        {"plain", special("Fair", "Lanterns", "Quay", 10, 20), kDecoded},
        {"64-byte name", special(std::string(64, 'x')), kDecoded},
        {"65-byte name", special(std::string(65, 'x')), kSpecialEventName},
        {"empty name", special(""), kSpecialEventName},
        {"name begins with a space", special(" Fair"), kSpecialEventName},
        {"name ends with an ideographic space", special("Fair\xE3\x80\x80"), kSpecialEventName},
        {"name with a tab", special("Fa\tir"), kSpecialEventName},
        {"240-byte text", special("Fair", std::string(240, 't')), kDecoded},
        {"241-byte text", special("Fair", std::string(241, 't')), kSpecialEventText},
        {"text with a line feed", special("Fair", "two\nlines"), kSpecialEventText},
        {"text with U+0085", special("Fair", "a\xC2\x85" "b"), kSpecialEventText},
        {"65-byte place", special("Fair", "", std::string(65, 'p')), kSpecialEventPlace},
        {"place ends with a space", special("Fair", "", "Quay "), kSpecialEventPlace},
        {"starts and ends at once", special("Fair", "", "", 10, 10), kSpecialEventOrder},
        {"starts before zero", special("Fair", "", "", -1, 5), kSpecialEventOrder},
        {"name not UTF-8", special("\xFF"), kSpecialEventNotText},
        {"place not UTF-8", special("Fair", "", "\xE2\x82"), kSpecialEventNotText},
    };
    for (const auto& c : cases) {
        // Adds the case name to a failure message, since every row fails at the same source line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(event::SpecialEvents{{c.event}}), c.result);
    }
}

TEST(SpecialEvents, CountIsAtMost64) {
    EXPECT_EQ(outcome(280, {0}), kDecoded);
    // The count alone is enough to be refused; no entries follow it.
    EXPECT_EQ(outcome(280, {65}), kTooManySpecialEvents);
    EXPECT_EQ(outcome(280, {}), kTruncated);
    // The largest allowed list, built from 64 copies of the default event.
    EXPECT_EQ(outcome(event::SpecialEvents{std::vector<SpecialEvent>(64, special())}), kDecoded);
    // start and end need their whole 64 bits each
    EXPECT_EQ(outcome(280, {1, 1, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0}), kTruncated);
}

TEST(StringNotice, NeedsANonzeroCode) {
    EXPECT_EQ(outcome(285, {1, 0, 0, 0}), kDecoded);
    EXPECT_EQ(outcome(285, {0, 0, 0, 0}), kNoticeNeedsCode);
    // Three of the four code bytes are present, so this is a truncation and not a zero code.
    EXPECT_EQ(outcome(285, {1, 0, 0}), kTruncated);
}

Announcement info(std::string text) { return Announcement{announcement::Info{std::move(text)}}; }
// Uses Update because the reader starts from Restart: a reason lost on the way would show up as a
// different value.
Announcement countdown(std::string text, std::uint32_t seconds) {
    return Announcement{announcement::Countdown{std::move(text), StopReason::Update, seconds}};
}

TEST(Announcement, TextRulesAndCountdownLimit) {
    struct Case {
        const char* name;
        Announcement value;
        std::string_view result;
    };
    // 604800 seconds is 7 * 24 * 3600. The row one second above it also has a lone space as text,
    // which breaks the space rule, and so proves that the limit is tested first. The tab row does
    // the same for control characters ahead of outer white space.
    const Case cases[] = {
        {"info", info("Welcome"), kDecoded},
        {"warning", Announcement{announcement::Warning{"Storm"}}, kDecoded},
        {"cleared", Announcement{announcement::Cleared{}}, kDecoded},
        {"empty info", info(""), kAnnouncementNeedsText},
        {"empty warning", Announcement{announcement::Warning{""}}, kAnnouncementNeedsText},
        {"countdown with no text", countdown("", 60), kDecoded},
        {"a week", countdown("Update", 604800), kDecoded},
        {"a week and a second, before the text rules", countdown(" ", 604801), kCountdownTooLong},
        {"200 bytes", info(std::string(200, 'a')), kDecoded},
        {"201 bytes", info(std::string(201, 'a')), kAnnouncementTooLong},
        {"ends in a no-break space", info("Hello\xC2\xA0"), kAnnouncementSpace},
        {"begins with an em space", info("\xE2\x80\x83Hello"), kAnnouncementSpace},
        {"begins with a space", info(" Hello"), kAnnouncementSpace},
        {"holds U+0085", info("Hel\xC2\x85lo"), kAnnouncementControl},
        {"holds DEL", info("Hel\x7Flo"), kAnnouncementControl},
        {"holds a tab at its end", info("Hello\t"), kAnnouncementControl},
        {"inner spaces are fine", info("Hello there\xC2\xA0you"), kDecoded},
        {"countdown text with a line feed", countdown("a\nb", 5), kAnnouncementControl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(event::Announcement{c.value}), c.result);
    }
}

TEST(Announcement, FormAndReasonAreCheckedInWireOrder) {
    // Form 3, reason 3, then 60 as four bytes with the lowest first, then a text length of zero.
    const auto decoded = read_world_event(286, Bytes{3, 3, 60, 0, 0, 0, 0}, 8);
    // Must be an ASSERT, since the next statement dereferences the result.
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(std::get<event::Announcement>(*decoded).announcement,
              (Announcement{announcement::Countdown{"", StopReason::Maintenance, 60}}));

    // The payload ends right after the reason, yet the error is about the reason, because it is
    // judged before the seconds are read.
    EXPECT_EQ(outcome(286, {3, 0}), kUnknownStopReason);
    EXPECT_EQ(outcome(286, {3, 4}), kUnknownStopReason);
    // Form 4 is known, but it may not carry text.
    EXPECT_EQ(outcome(286, {4, 1, 'x'}), kUnknownAnnouncement);
    EXPECT_EQ(outcome(286, {7, 1, 'x'}), kUnknownAnnouncement);
    EXPECT_EQ(outcome(286, {0, 0}), kUnknownAnnouncement);
    // Same unknown form as above, but the text is a byte short, and the text is read before the
    // form is judged.
    EXPECT_EQ(outcome(286, {7, 2, 'x'}), kTruncated);
    EXPECT_EQ(outcome(286, {1, 1, 0xFF}), kAnnouncementNotText);
    EXPECT_EQ(outcome(286, {}), kTruncated);
    // The announcement is complete after 'x', so the extra zero must be refused and not ignored.
    EXPECT_EQ(outcome(286, {1, 1, 'x', 0}), kTrailingBytes);
}

// Puts a stamp of 9 and a line count before the given bytes. The count is not worked out from the
// lines, so a test can claim 0 or 65 lines and send none.
Bytes combat_frame(const Bytes& lines, std::uint8_t count = 1) {
    Bytes b = {9, 0, 0, 0, count};
    b.insert(b.end(), lines.begin(), lines.end());
    return b;
}

event::CombatLines one_line(CombatLine line) { return event::CombatLines{1, {std::move(line)}}; }

// The kind number and the detail type must agree, because the reader picks the detail from the
// kind in the header. A mismatch would test something other than the flags.
CombatLine kind1(bool f0, bool f1, bool f2) {
    return CombatLine{5, combat_actor::Absent{}, combat_actor::Absent{}, 1, combat_detail::Kind1{1, 2, f0, f1, f2}};
}

// Covers an unset amount, a slot actor and an unslotted actor in one line. The -1 in the point
// checks that signed values survive the round trip.
CombatLine kind10(bool flag, std::uint16_t angle, std::uint8_t byte_b) {
    return CombatLine{std::nullopt, combat_actor::Slot{2}, combat_actor::Unslotted{}, 10,
                      combat_detail::Kind10{flag, {1, -1, 0}, 3, 4, angle, byte_b, 6}};
}

TEST(CombatLines, LineRules) {
    EXPECT_EQ(outcome(287, combat_frame({}, 0)), kCombatLineCount);
    EXPECT_EQ(outcome(287, combat_frame({}, 65)), kCombatLineCount);
    EXPECT_EQ(outcome(287, {9, 0, 0, 0}), kTruncated);
    EXPECT_EQ(outcome(287, {9, 0, 0}), kTruncated);
    // Kinds 14 and 15 fit in the header but have no detail.
    EXPECT_EQ(outcome(287, combat_frame({0x0E, 0xFF, 0xFF})), kInvalidCombatLine);
    EXPECT_EQ(outcome(287, combat_frame({0x0F, 0xFF, 0xFF})), kInvalidCombatLine);
    // 0x30 puts form 3 in actor_a and 0xC2 puts it in actor_b, so both positions are tested.
    EXPECT_EQ(outcome(287, combat_frame({0x30, 0xFF, 0xFF})), kInvalidCombatLine);
    EXPECT_EQ(outcome(287, combat_frame({0xC2, 0xFF, 0xFF})), kInvalidCombatLine);
    // Kind 6 with a flag byte of 2.
    EXPECT_EQ(outcome(287, combat_frame({0x06, 0xFF, 0xFF, 1, 2, 3, 4, 2})), kInvalidCombatLine);
    // The shortest kind of line: both actors absent, no amount and a kind without detail, three
    // bytes in all.
    EXPECT_EQ(outcome(287, combat_frame({0x02, 0xFF, 0xFF})), kDecoded);

    struct Flags {
        bool f0, f1, f2;
        bool ok;
    };
    // All eight combinations of the three flags. The four that pass are none, f0, f1, and f0 with
    // f2, which are the flag bytes 0, 1, 2 and 5.
    const Flags flags[] = {{false, false, false, true}, {true, false, false, true},  {false, true, false, true},
                           {true, true, false, false},  {false, false, true, false}, {true, false, true, true},
                           {false, true, true, false},  {true, true, true, false}};
    for (const auto& f : flags) {
        SCOPED_TRACE(::testing::Message() << f.f0 << f.f1 << f.f2);
        EXPECT_EQ(outcome(one_line(kind1(f.f0, f.f1, f.f2))), f.ok ? kDecoded : kInvalidCombatLine);
    }
    // Bit 8 has no field in Kind1, so this byte has to be sent raw.
    EXPECT_EQ(outcome(287, combat_frame({0x01, 0xFF, 0xFF, 0, 0, 0, 0, 8})), kInvalidCombatLine);

    // 360 is the last allowed angle. A nonzero byte_b passes here because the flag is clear; the
    // same value with the flag set is refused two lines below.
    EXPECT_EQ(outcome(one_line(kind10(false, 360, 1))), kDecoded);
    EXPECT_EQ(outcome(one_line(kind10(false, 361, 0))), kInvalidCombatLine);
    EXPECT_EQ(outcome(one_line(kind10(true, 0, 1))), kInvalidCombatLine);
    EXPECT_EQ(outcome(one_line(kind10(true, 0, 0))), kDecoded);
}

TEST(CombatLines, SlotActorsFollowTheSlotWidth) {
    // Header 0x12 means kind 2 with a slot in actor_a. At 8 bits the slot is 7 and the next two
    // bytes are the amount, 5.
    const Bytes narrow = combat_frame({0x12, 0x07, 0x05, 0x00});
    const auto a = read_world_event(287, narrow, 8);
    ASSERT_TRUE(a) << a.error();
    const auto& line = std::get<event::CombatLines>(*a).lines.at(0);
    EXPECT_EQ(line.actor_a, (CombatActor{combat_actor::Slot{7}}));
    EXPECT_EQ(line.actor_b, (CombatActor{combat_actor::Absent{}}));
    EXPECT_EQ(line.amount, std::optional<std::uint16_t>{5});
    EXPECT_EQ(line.detail, (CombatDetail{combat_detail::Kind2{}}));
    // At 16 bits the slot takes both 0x07 and 0x05, which leaves one byte for the two-byte amount.
    EXPECT_EQ(outcome(287, narrow, 16), kTruncated);
    // The same header with a 16-bit slot: 07 01 is 0x107, and FF FF then means no amount.
    const Bytes wide = combat_frame({0x12, 0x07, 0x01, 0xFF, 0xFF});
    const auto b = read_world_event(287, wide, 16);
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(std::get<event::CombatLines>(*b).lines.at(0).actor_a, (CombatActor{combat_actor::Slot{0x107}}));
    EXPECT_FALSE(std::get<event::CombatLines>(*b).lines.at(0).amount);
}

// The zeros stand for word16 (2 bytes), three 64-bit values (24) and word32 (4), so the presence
// byte lands at offset 30.
Bytes progress(std::uint8_t presence, const Bytes& place) {
    Bytes b(2 + 24 + 4, 0);
    b.push_back(presence);
    b.insert(b.end(), place.begin(), place.end());
    return b;
}

TEST(Progress, PlaceAndItsName) {
    // Eight bytes make value64 = 1, then byte = 2, word16 = 3 and a name length of 0, which must
    // decode to no name instead of an empty one.
    const auto unnamed = read_world_event(289, progress(1, {1, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0, 0}), 8);
    ASSERT_TRUE(unnamed) << unnamed.error();
    EXPECT_EQ(std::get<event::Progress>(*unnamed).place, (ProgressPlace{1, 2, 3, std::nullopt}));
    EXPECT_EQ(outcome(289, progress(2, {})), kInvalidProgress);
    Bytes long_name = {1, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0, 65};
    // The 65 name bytes are really there, so the error can come from the length limit and not from
    // truncation.
    long_name.resize(long_name.size() + 65, 'a');
    EXPECT_EQ(outcome(289, progress(1, long_name)), kPlaceNameTooLong);
    EXPECT_EQ(outcome(289, progress(1, {1, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0, 1, 0x80})), kPlaceNameNotText);
    EXPECT_EQ(outcome(event::Progress{1, 2, 3, 4, 5, ProgressPlace{6, 7, 8, std::string(64, 'p')}}), kDecoded);
    EXPECT_EQ(outcome(289, {1}), kTruncated);
    // word16 is complete, but only five of the eight bytes of value_a follow.
    EXPECT_EQ(outcome(289, {1, 0, 0, 0, 0, 0, 0}), kTruncated);
    EXPECT_EQ(outcome(289, progress(1, {1, 2})), kTruncated);
}

TEST(TextFromBytes, GivesTheBytesBackWhenNotUtf8) {
    EXPECT_EQ(text_from_bytes({'o', 'k'}).value(), "ok");
    // F4 90 80 80 would encode U+110000, one past the last Unicode code point. The error must hold
    // the same four bytes.
    EXPECT_EQ(text_from_bytes({0xF4, 0x90, 0x80, 0x80}).error(), (Bytes{0xF4, 0x90, 0x80, 0x80}));
    EXPECT_EQ(text_from_bytes({0xF0, 0x9F, 0x98, 0x80}).value(), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace qm::wire
