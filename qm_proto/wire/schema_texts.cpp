// Names, special events, notices, announcements, combat lines and progress.

#include <optional>

#include "qm_core/text_rules.hpp"
#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/read_helpers.hpp"
#include "qm_proto/wire/schema.hpp"

namespace qm::wire {

using internal::need_bits;
using internal::read_uint;
using internal::u16;
using internal::u32;
using internal::u64;
using internal::u8;

namespace {

// The caller picks not_text, so one helper serves several fields and still names the field that
// failed; a read failure keeps the reader's own error. No limit is applied to n here, so callers
// either test the length first or check the finished value.
Result<std::string> read_text_bytes(BitReader& r, std::size_t n, std::string_view not_text) {
    QM_TRY_BIND(auto bytes, r.read_bytes(n));
    auto text = text_from_bytes(std::move(bytes));
    if (!text) return std::unexpected(not_text);
    return std::move(*text);
}

}  // namespace

// On failure the caller gets the original bytes back instead of a partial string.
std::expected<std::string, std::vector<std::uint8_t>> text_from_bytes(std::vector<std::uint8_t> bytes) {
    std::string text(bytes.begin(), bytes.end());
    // The string was built by copying, so bytes is still whole here and can be moved into the
    // error.
    if (!text_rules::is_valid_utf8(text)) return std::unexpected(std::move(bytes));
    return text;
}

// The length is one byte, so up to 255 bytes are accepted here. The tighter limits belong to
// SpecialEvent::check: a 241-byte text is read in full and then refused there with
// kSpecialEventText. Name, text and place share one error for bad UTF-8.
Result<std::string> read_short_text(BitReader& r) {
    QM_TRY_BIND(const std::uint8_t n, u8(r));
    return read_text_bytes(r, n, kSpecialEventNotText);
}

// Reports the first broken rule in the order name, text, place, times. Sizes count UTF-8 bytes,
// not characters. Text and place may be empty, but the name may not.
Result<void> SpecialEvent::check() const {
    if (name.empty() || name.size() > 64 || !text_rules::is_clean_line(name)) return std::unexpected(kSpecialEventName);
    if (text.size() > 240 || !text_rules::is_clean_line(text)) return std::unexpected(kSpecialEventText);
    if (place.size() > 64 || !text_rules::is_clean_line(place)) return std::unexpected(kSpecialEventPlace);
    // An event must last some time: start 10 with end 10 is refused, while 0 and 1 pass.
    if (start < 0 || end <= start) return std::unexpected(kSpecialEventOrder);
    return {};
}

// The order of the tests decides which error is seen. "Hello" followed by a tab breaks both the
// control and the space rule, and is reported as a control character because that test runs first.
Result<void> Announcement::check_text(std::string_view text, bool allow_empty) {
    if (text.empty() && !allow_empty) return std::unexpected(kAnnouncementNeedsText);
    if (text.size() > 200) return std::unexpected(kAnnouncementTooLong);
    if (text_rules::has_control(text)) return std::unexpected(kAnnouncementControl);
    // Trimming shortens the text just when white space stands at either end. "Hello" plus a
    // no-break space is 7 bytes and trims to 5, so it is refused; inner spaces do not change the
    // size.
    if (text_rules::trim_white_space(text).size() != text.size()) return std::unexpected(kAnnouncementSpace);
    return {};
}

// The countdown limit is tested before the text, so a countdown that breaks both rules reports
// kCountdownTooLong. A countdown may have empty text; info and warning may not.
Result<void> Announcement::check() const {
    if (const auto* c = std::get_if<announcement::Countdown>(&value)) {
        if (c->seconds > kMaxCountdownSeconds) return std::unexpected(kCountdownTooLong);
        return check_text(c->text, true);
    }
    if (const auto* i = std::get_if<announcement::Info>(&value)) return check_text(i->text, false);
    if (const auto* w = std::get_if<announcement::Warning>(&value)) return check_text(w->text, false);
    // Cleared ends up here, as it has no text to check.
    return {};
}

// Form 1 is the one form that takes further bits from the reader, width of them, so a wrong width
// shifts everything read after the actor. Callers pass a two-bit form, which leaves 3 as the value
// to refuse.
Result<CombatActor> read_combat_actor(BitReader& r, std::uint8_t form, std::uint32_t width) {
    switch (form) {
        case 0: return combat_actor::Absent{};
        case 1: {
            QM_TRY_BIND(const std::uint16_t slot, read_slot(r, width));
            return combat_actor::Slot{slot};
        }
        case 2: return combat_actor::Unslotted{};
        default: return std::unexpected(kInvalidCombatLine);
    }
}

// A flag fills a whole byte, and values from 2 to 255 are refused instead of being taken as true.
Result<bool> read_combat_flag(BitReader& r) {
    QM_TRY_BIND(const std::uint8_t v, u8(r));
    if (v > 1) return std::unexpected(kInvalidCombatLine);
    return v == 1;
}

// Kind 279.
Result<event::SlotName> read_slot_name(BitReader& r, std::uint32_t width) {
    event::SlotName e;
    QM_TRY_VOID(need_bits(r, width));
    QM_TRY_BIND(e.slot, read_slot(r, width));
    QM_TRY_BIND(const std::uint8_t n, u8(r));
    // The length is judged before the name is read, so a bad length is reported even if the bytes
    // are absent. Control characters are accepted in these names, unlike in special events.
    if (n < 1 || n > 48) return std::unexpected(kNameLengthOutOfRange);
    QM_TRY_BIND(e.name, read_text_bytes(r, n, kNameNotText));
    return e;
}

// Kind 280.
Result<event::SpecialEvents> read_special_events(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 8));
    QM_TRY_BIND(const std::uint8_t n, u8(r));
    // Tested before reserve and before any entry is read, so a payload of just the byte 65 gives
    // this error and not a truncation. Zero is valid and gives an empty list.
    if (n > 64) return std::unexpected(kTooManySpecialEvents);
    event::SpecialEvents e;
    e.events.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        SpecialEvent s;
        QM_TRY_BIND(s.name, read_short_text(r));
        QM_TRY_BIND(s.text, read_short_text(r));
        QM_TRY_BIND(s.place, read_short_text(r));
        QM_TRY_VOID(need_bits(r, 64));
        QM_TRY_BIND(s.start, r.read_signed(64));
        QM_TRY_VOID(need_bits(r, 64));
        QM_TRY_BIND(s.end, r.read_signed(64));
        // Runs once the entry is complete, so truncation or bad UTF-8 in a later field is reported
        // ahead of an empty name. One bad entry fails the whole list.
        QM_TRY_VOID(s.check());
        e.events.push_back(std::move(s));
    }
    return e;
}

// Kind 285.
Result<event::StringNotice> read_string_notice(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 32));
    event::StringNotice e;
    QM_TRY_BIND(e.code, u32(r));
    if (e.code == 0) return std::unexpected(kNoticeNeedsCode);
    return e;
}

// Kind 286.
Result<event::Announcement> read_announcement(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 8));
    QM_TRY_BIND(const std::uint8_t form, u8(r));
    // These starting values reach no result: form 3 overwrites both, and the other forms do not
    // use them.
    StopReason reason = StopReason::Restart;
    std::uint32_t seconds = 0;
    // Form 3 carries its reason and seconds ahead of the text, so they must be consumed before the
    // text length. A bad reason stops the read at once, even when nothing follows it.
    if (form == 3) {
        QM_TRY_BIND(const std::uint8_t code, u8(r));
        switch (code) {
            case 1: reason = StopReason::Restart; break;
            case 2: reason = StopReason::Update; break;
            case 3: reason = StopReason::Maintenance; break;
            default: return std::unexpected(kUnknownStopReason);
        }
        QM_TRY_BIND(seconds, u32(r));
    }
    QM_TRY_BIND(const std::uint8_t n, u8(r));
    QM_TRY_BIND(std::string text, read_text_bytes(r, n, kAnnouncementNotText));
    event::Announcement e;
    switch (form) {
        case 1: e.announcement.value = announcement::Info{std::move(text)}; break;
        case 2: e.announcement.value = announcement::Warning{std::move(text)}; break;
        case 3: e.announcement.value = announcement::Countdown{std::move(text), reason, seconds}; break;
        case 4:
            // Form 4 still has a length byte on the wire, and it must be zero.
            if (!text.empty()) return std::unexpected(kUnknownAnnouncement);
            e.announcement.value = announcement::Cleared{};
            break;
        default: return std::unexpected(kUnknownAnnouncement);
    }
    QM_TRY_VOID(e.announcement.check());
    return e;
}

namespace {

// Nothing on the wire marks the fields, so the order of reads in each case is the format itself;
// swapping two reads changes the meaning of the bytes. Kinds 2, 8, 9 and 13 take no bytes, and 14
// and 15 fit in the header's four bits but are refused.
Result<CombatDetail> read_combat_detail(BitReader& r, std::uint8_t kind) {
    namespace cd = combat_detail;
    const auto u24 = [&] { return read_uint<std::uint32_t>(r, 24); };
    const auto i32 = [&]() -> Result<std::int32_t> {
        QM_TRY_BIND(const std::int64_t v, r.read_signed(32));
        return static_cast<std::int32_t>(v);
    };
    const auto point = [&]() -> Result<cd::Point> {
        cd::Point p{};
        for (auto& v : p) {
            QM_TRY_BIND(v, i32());
        }
        return p;
    };
    switch (kind) {
        case 0: {
            cd::Kind0 d;
            QM_TRY_BIND(d.byte, u8(r));
            return d;
        }
        case 1: {
            cd::Kind1 d;
            QM_TRY_BIND(d.value24, u24());
            QM_TRY_BIND(d.byte, u8(r));
            QM_TRY_BIND(const std::uint8_t flags, u8(r));
            // Accepts 0, 1, 2 and 5. Bit 2 must stand alone, so 3, 6 and 7 fail on flags & 5; bit
            // 4 needs bit 1, so 4 fails and 5 passes. Values above 7 carry unknown bits and fail
            // first.
            const bool ok = flags <= 7 && ((flags & 2) != 0 ? (flags & 5) == 0 : flags != 4);
            if (!ok) return std::unexpected(kInvalidCombatLine);
            d.flag0 = (flags & 1) != 0;
            d.flag1 = (flags & 2) != 0;
            d.flag2 = (flags & 4) != 0;
            return d;
        }
        case 2: return cd::Kind2{};
        case 3: {
            cd::Kind3 d;
            QM_TRY_BIND(d.value24, u24());
            return d;
        }
        case 4: {
            cd::Kind4 d;
            QM_TRY_BIND(d.byte, u8(r));
            QM_TRY_BIND(d.word_a, u16(r));
            QM_TRY_BIND(d.word_b, u16(r));
            return d;
        }
        case 5: {
            cd::Kind5 d;
            QM_TRY_BIND(d.byte, u8(r));
            return d;
        }
        case 6: {
            cd::Kind6 d;
            QM_TRY_BIND(d.value24, u24());
            QM_TRY_BIND(d.byte, u8(r));
            QM_TRY_BIND(d.flag, read_combat_flag(r));
            return d;
        }
        case 7: {
            cd::Kind7 d;
            QM_TRY_BIND(d.word16, u16(r));
            QM_TRY_BIND(d.flag, read_combat_flag(r));
            return d;
        }
        case 8: return cd::Kind8{};
        case 9: return cd::Kind9{};
        case 10: {
            cd::Kind10 d;
            QM_TRY_BIND(d.flag, read_combat_flag(r));
            QM_TRY_BIND(d.point, point());
            QM_TRY_BIND(d.word16, u16(r));
            QM_TRY_BIND(d.byte_a, u8(r));
            QM_TRY_BIND(d.angle, u16(r));
            QM_TRY_BIND(d.byte_b, u8(r));
            // The angle range includes both 0 and 360, and a set flag requires byte_b to be zero.
            // The test sits before the last byte is read, so a broken rule is reported even if
            // that byte is absent.
            if (d.angle > 360 || (d.flag && d.byte_b != 0)) return std::unexpected(kInvalidCombatLine);
            QM_TRY_BIND(d.byte_c, u8(r));
            return d;
        }
        case 11: {
            cd::Kind11 d;
            QM_TRY_BIND(d.byte_a, u8(r));
            QM_TRY_BIND(d.byte_b, u8(r));
            return d;
        }
        case 12: {
            cd::Kind12 d;
            QM_TRY_BIND(d.point, point());
            QM_TRY_BIND(d.word16, u16(r));
            return d;
        }
        case 13: return cd::Kind13{};
        default: return std::unexpected(kInvalidCombatLine);
    }
}

}  // namespace

// Kind 287.
Result<event::CombatLines> read_combat_lines(BitReader& r, std::uint32_t width) {
    event::CombatLines e;
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(e.stamp, u32(r));
    QM_TRY_VOID(need_bits(r, 8));
    QM_TRY_BIND(const std::uint8_t n, u8(r));
    if (n < 1 || n > 64) return std::unexpected(kCombatLineCount);
    e.lines.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        CombatLine line;
        QM_TRY_BIND(const std::uint8_t header, u8(r));
        // The low four bits are the kind and the next two pairs are the actor forms. 0x12 gives
        // kind 2, form 1 for actor_a and form 0 for actor_b.
        line.kind = header & 0x0F;
        QM_TRY_BIND(line.actor_a, read_combat_actor(r, (header >> 4) & 3, width));
        QM_TRY_BIND(line.actor_b, read_combat_actor(r, (header >> 6) & 3, width));
        QM_TRY_BIND(const std::uint16_t amount, u16(r));
        // 0xFFFF stands for no amount, so the largest amount that can be sent is 65534. Zero is a
        // real amount and differs from none.
        if (amount != 0xFFFF) line.amount = amount;
        QM_TRY_BIND(line.detail, read_combat_detail(r, line.kind));
        e.lines.push_back(std::move(line));
    }
    return e;
}

// Kind 289.
Result<event::Progress> read_progress(BitReader& r) {
    event::Progress e;
    QM_TRY_VOID(need_bits(r, 16));
    QM_TRY_BIND(e.word16, u16(r));
    QM_TRY_VOID(need_bits(r, 64));
    QM_TRY_BIND(e.value_a, u64(r));
    QM_TRY_BIND(e.value_b, u64(r));
    QM_TRY_BIND(e.value_c, u64(r));
    QM_TRY_BIND(e.word32, u32(r));
    QM_TRY_BIND(const std::uint8_t presence, u8(r));
    // The byte says whether a place follows; anything but 0 or 1 is refused.
    if (presence > 1) return std::unexpected(kInvalidProgress);
    if (presence == 1) {
        ProgressPlace place;
        QM_TRY_BIND(place.value64, u64(r));
        QM_TRY_BIND(place.byte, u8(r));
        QM_TRY_BIND(place.word16, u16(r));
        QM_TRY_BIND(const std::uint8_t n, u8(r));
        if (n > 64) return std::unexpected(kPlaceNameTooLong);
        QM_TRY_BIND(std::string name, read_text_bytes(r, n, kPlaceNameNotText));
        // A zero length leaves the name unset, so a decoded place does not hold an empty string as
        // its name.
        if (!name.empty()) place.name = std::move(name);
        e.place = std::move(place);
    }
    return e;
}

}  // namespace qm::wire
