/*
 * Turns macro records into a compact byte form and back, and decides which command a press of a
 * macro gives. Encoding doubles as the validator: decoding parses the bytes and then encodes the
 * result again to apply the rules that the parser leaves out. At run time press picks the first
 * matching rule and parks a sequence's next step in pending; finish then stores or drops it. touch
 * keeps the time of the last press and clears old sequence positions, so it has to run before
 * press for a restart to take effect.
 */
#include "qm_core/macros.hpp"

#include <ostream>

#include "qm_core/actions.hpp"
#include "qm_core/result.hpp"
#include "qm_core/text_rules.hpp"

namespace qm {

std::ostream& operator<<(std::ostream& out, MacroRecordError e) {
    // Looked up by the enumerator's number, so the names must stand in the order of the enum. A
    // value past the eleven names prints as its number, for example MacroRecordError(11).
    constexpr const char* names[] = {"Version",      "Truncated", "TooLarge",     "NameTooLong",
                                     "TooManyRules", "StepCount", "Conditions",   "UnknownAction",
                                     "BadValue",     "BadText",   "TrailingBytes"};
    const auto i = static_cast<std::size_t>(e);
    if (i < std::size(names)) return out << names[i];
    return out << "MacroRecordError(" << i << ")";
}

namespace macros {
namespace {

using Error = MacroRecordError;

constexpr std::uint8_t kVersion = 1;
// These codes begin an action's bytes and say which payload follows the gate. Any other code is
// taken as an interface action, so a new code here must also get a case in read_action and an
// overload in CommandWriter.
constexpr std::uint32_t kUseCode = 33;
constexpr std::uint32_t kSayCode = 52;
constexpr std::uint32_t kMountCode = 54;
constexpr std::uint32_t kFlightCode = 55;
constexpr std::uint32_t kAttackCode = 92;
constexpr std::uint32_t kAbilityCode = 93;
// The highest gate a record may carry. This is wider than what fires accepts: gates 2 and 3 are
// stored and read back, but a press on them gives no command.
constexpr std::uint8_t kMaxGate = 3;
// Conditions fill the bits 0 to 14 of a 16-bit mask; read_rule refuses a mask with the bit above
// them.
constexpr unsigned kHighestCondition = 14;

// Characters of UTF-8 text; none when the bytes are not UTF-8.
std::optional<std::size_t> char_count(std::string_view s) {
    std::size_t count = 0;
    // The loop has no step for i because decode_next moves it past one whole character, so count
    // grows per character and not per byte.
    for (std::size_t i = 0; i < s.size(); ++count) {
        if (!text_rules::decode_next(s, i)) return std::nullopt;
    }
    return count;
}

// The rules of words to say, apart from the record's size.
bool valid_words(std::string_view words) {
    if (!text_rules::is_valid_utf8(words)) return false;
    if (text_rules::trim_white_space(words).empty()) return false;
    if (words.size() > kMaxSayBytes) return false;
    return !text_rules::has_control(words);
}

// Asked by both write_action and read_action, so that the two refuse the same codes.
bool is_interface_action(std::uint32_t code) {
    const auto entry = ActionVocabulary::find(code);
    return entry && entry->kind == ActionKind::Interface;
}

// Numbers go out with the low byte first, whatever the machine's own order: u16(0x1234) appends
// 0x34 and then 0x12. Reader depends on the same order.
class Writer {
  public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    // Appends the bare bytes; the caller has to write the u16 length before them, as Reader::text
    // expects.
    void text(std::string_view s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    std::size_t size() const { return bytes_.size(); }
    // Callable on an rvalue only, so the caller writes std::move and shows that the writer is
    // spent.
    std::vector<std::uint8_t> take() && { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Writes the code and nothing else, because the gate comes between the code and the payload. With
// one overload per kind of command, std::visit stops compiling when a new kind has none.
struct CommandWriter {
    Writer& out;

    std::expected<void, Error> operator()(const MacroAction::Action& a) const {
        out.u32(a.code);
        return {};
    }
    std::expected<void, Error> operator()(const MacroAction::Use&) const {
        out.u32(kUseCode);
        return {};
    }
    std::expected<void, Error> operator()(const MacroAction::Mount&) const {
        out.u32(kMountCode);
        return {};
    }
    std::expected<void, Error> operator()(const MacroAction::Say&) const {
        out.u32(kSayCode);
        return {};
    }
    std::expected<void, Error> operator()(const MacroAction::Flight&) const {
        out.u32(kFlightCode);
        return {};
    }
    std::expected<void, Error> operator()(const MacroAction::Attack&) const {
        out.u32(kAttackCode);
        return {};
    }
    std::expected<void, Error> operator()(const MacroAction::Ability&) const {
        out.u32(kAbilityCode);
        return {};
    }
};

// Lays out the code in 4 bytes, the gate in 1, then the payload. Say "hi" with gate 0 becomes 34
// 00 00 00, 00, 02 00, 68 69 in hexadecimal. On an error the bytes already written stay in out, so
// the caller must discard the writer, as encode_record does.
std::expected<void, Error> write_action(Writer& out, const MacroAction& action) {
    std::visit(CommandWriter{out}, action.command);
    out.u8(action.gate);
    // Decoding refuses such a gate, so the validator must too.
    if (action.gate > kMaxGate) return std::unexpected(Error::BadValue);
    if (const auto* a = std::get_if<MacroAction::Action>(&action.command)) {
        if (!is_interface_action(a->code)) return std::unexpected(Error::UnknownAction);
    } else if (const auto* say = std::get_if<MacroAction::Say>(&action.command)) {
        if (!valid_words(say->words)) return std::unexpected(Error::BadText);
        // The 2 is the length field. Checking before the append keeps an oversized text from being
        // copied first.
        if (out.size() + 2 + say->words.size() > kMaxRecordBytes)
            return std::unexpected(Error::TooLarge);
        out.u16(static_cast<std::uint16_t>(say->words.size()));
        out.text(say->words);
    } else if (const auto* flight = std::get_if<MacroAction::Flight>(&action.command)) {
        if (flight->destination == 0) return std::unexpected(Error::BadValue);
        out.u16(flight->destination);
    } else if (const auto* ability = std::get_if<MacroAction::Ability>(&action.command)) {
        out.u8(ability->index);
    }
    return {};
}

// Each read compares left() with what it needs before it moves pos_, so pos_ never passes the end
// and the subtraction in left() cannot wrap. The span does not own its bytes, which must outlive
// the reader.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t left() const { return bytes_.size() - pos_; }

    std::expected<std::uint8_t, Error> u8() {
        if (left() < 1) return std::unexpected(Error::Truncated);
        return bytes_[pos_++];
    }
    std::expected<std::uint16_t, Error> u16() {
        if (left() < 2) return std::unexpected(Error::Truncated);
        const auto v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    std::expected<std::uint32_t, Error> u32() {
        if (left() < 4) return std::unexpected(Error::Truncated);
        std::uint32_t v = 0;
        // Runs from the last byte down to the first, so the first ends up lowest: 21 00 00 00
        // gives 0x21, which is 33 or kUseCode.
        for (int k = 3; k >= 0; --k) v = (v << 8) | bytes_[pos_ + static_cast<std::size_t>(k)];
        pos_ += 4;
        return v;
    }
    // A u16 length, then that many bytes of UTF-8.
    std::expected<std::string, Error> text() {
        QM_TRY_LET(length, u16());
        // The length comes from the input, so it is compared with the bytes that remain before a
        // string is built from it.
        if (left() < *length) return std::unexpected(Error::Truncated);
        std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), *length);
        pos_ += *length;
        if (!text_rules::is_valid_utf8(s)) return std::unexpected(Error::BadText);
        return s;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

std::expected<MacroAction, Error> read_action(Reader& in) {
    // Code and gate take 4 + 1 bytes, and checking them together reports a cut anywhere in them as
    // Truncated before either is judged.
    if (in.left() < 5) return std::unexpected(Error::Truncated);
    QM_TRY_LET(code, in.u32());
    QM_TRY_LET(gate, in.u8());
    // Comes before the code is looked at, so an action with both a bad gate and an unknown code
    // reports BadValue.
    if (*gate > kMaxGate) return std::unexpected(Error::BadValue);
    MacroAction action;
    action.gate = *gate;
    switch (*code) {
        case kUseCode:
            action.command = MacroAction::Use{};
            break;
        case kMountCode:
            action.command = MacroAction::Mount{};
            break;
        case kAttackCode:
            action.command = MacroAction::Attack{};
            break;
        case kSayCode: {
            QM_TRY_LET(words, in.text());
            action.command = MacroAction::Say{std::move(*words)};
            break;
        }
        case kFlightCode: {
            // A destination of 0 passes here and is refused by write_action when decode_record
            // encodes the result.
            QM_TRY_LET(destination, in.u16());
            action.command = MacroAction::Flight{*destination};
            break;
        }
        case kAbilityCode: {
            QM_TRY_LET(index, in.u8());
            action.command = MacroAction::Ability{*index};
            break;
        }
        default:
            if (!is_interface_action(*code)) return std::unexpected(Error::UnknownAction);
            action.command = MacroAction::Action{*code};
    }
    return action;
}

std::expected<MacroRule, Error> read_rule(Reader& in) {
    MacroRule rule;
    QM_TRY_LET(mask, in.u16());
    if ((*mask & 0x8000u) != 0) return std::unexpected(Error::Conditions);
    // The conditions come back in ascending order, not in the order they were given: {5, 2} is
    // stored as the mask 0x24 and read as {2, 5}.
    for (unsigned v = 0; v <= kHighestCondition; ++v) {
        if ((*mask >> v) & 1u) rule.conditions.push_back(static_cast<MacroCondition>(v));
    }
    QM_TRY_LET(count, in.u8());
    if (*count > kMaxSteps) return std::unexpected(Error::StepCount);
    // A count of 0 marks a single action and not an empty sequence. A sequence of one step has the
    // count 1, so the two forms stay distinct after a round trip.
    if (*count == 0) {
        QM_TRY_LET(action, read_action(in));
        rule.body = MacroRule::Single{std::move(*action)};
        return rule;
    }
    MacroRule::Sequence sequence;
    for (unsigned s = 0; s < *count; ++s) {
        QM_TRY_LET(action, read_action(in));
        sequence.steps.push_back(std::move(*action));
    }
    rule.body = std::move(sequence);
    return rule;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, MacroRecordError> encode_record(
    const MacroRecord& record) {
    // The limit is in characters but the stored length is in bytes, so both are needed; text that
    // is not UTF-8 fails here.
    const auto name_chars = char_count(record.name);
    if (!name_chars) return std::unexpected(Error::BadText);
    if (*name_chars > kMaxNameChars) return std::unexpected(Error::NameTooLong);
    if (record.rules.size() > kMaxRules) return std::unexpected(Error::TooManyRules);

    Writer out;
    out.u8(kVersion);
    out.u16(static_cast<std::uint16_t>(record.name.size()));  // at most 128 bytes
    out.text(record.name);

    if (!text_rules::is_valid_utf8(record.icon)) return std::unexpected(Error::BadText);
    // The 5 is the version byte plus the two 2-byte lengths. The first test also keeps the cast to
    // 16 bits below from cutting the length short.
    if (record.icon.size() > 0xFFFF ||
        5 + record.name.size() + record.icon.size() > kMaxRecordBytes) {
        return std::unexpected(Error::TooLarge);
    }
    out.u16(static_cast<std::uint16_t>(record.icon.size()));
    out.text(record.icon);
    out.u8(static_cast<std::uint8_t>(record.rules.size()));

    for (const MacroRule& rule : record.rules) {
        std::uint16_t mask = 0;
        for (MacroCondition c : rule.conditions) {
            const auto v = static_cast<unsigned>(c);
            if (v > kHighestCondition) return std::unexpected(Error::Conditions);
            const auto bit = static_cast<std::uint16_t>(1u << v);
            // A mask cannot hold a condition twice, so a duplicate is an error instead of being
            // dropped silently.
            if ((mask & bit) != 0) return std::unexpected(Error::Conditions);
            mask = static_cast<std::uint16_t>(mask | bit);
        }
        out.u16(mask);

        if (const auto* single = std::get_if<MacroRule::Single>(&rule.body)) {
            out.u8(0);
            QM_TRY_VOID(write_action(out, single->action));
        } else {
            const auto& steps = std::get<MacroRule::Sequence>(rule.body).steps;
            // An empty sequence would write the count 0, which read_rule takes for a single
            // action, and the bytes after it would be misread.
            if (steps.empty() || steps.size() > kMaxSteps) return std::unexpected(Error::StepCount);
            out.u8(static_cast<std::uint8_t>(steps.size()));
            for (const MacroAction& step : steps) {
                QM_TRY_VOID(write_action(out, step));
            }
        }
    }
    // The earlier size checks cover the icon and the spoken words; this one covers the sum of all
    // rules and their actions.
    if (out.size() > kMaxRecordBytes) return std::unexpected(Error::TooLarge);
    return std::move(out).take();
}

std::expected<MacroRecord, MacroRecordError> decode_record(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxRecordBytes) return std::unexpected(Error::TooLarge);
    if (bytes.empty()) return std::unexpected(Error::Truncated);
    // Judged before the rest, because the layout of the other bytes is known for this version
    // alone.
    if (bytes[0] != kVersion) return std::unexpected(Error::Version);

    Reader in(bytes.subspan(1));
    MacroRecord record;
    QM_TRY_LET(name, in.text());
    record.name = std::move(*name);
    QM_TRY_LET(icon, in.text());
    record.icon = std::move(*icon);
    QM_TRY_LET(rule_count, in.u8());
    if (*rule_count > kMaxRules) return std::unexpected(Error::TooManyRules);
    for (unsigned r = 0; r < *rule_count; ++r) {
        QM_TRY_LET(rule, read_rule(in));
        record.rules.push_back(std::move(*rule));
    }
    if (in.left() != 0) return std::unexpected(Error::TrailingBytes);

    // Applies the rules the reader does not check itself: the name's length in characters, the
    // spoken words and a destination other than 0. The bytes produced are dropped and just an
    // error matters, so whatever decodes can also be encoded.
    QM_TRY_VOID(encode_record(record));
    return record;
}


}  // namespace macros

namespace {

// The three low bits of modifiers are the three keys: 5 is binary 101, so the first and third are
// held and the second is not. Swimming, flying and climbing compare one mode, so a rule that asks
// for two of them never matches.
bool holds(MacroCondition condition, std::uint8_t modifiers, bool mounted, MoveMode mode,
           bool indoors) {
    switch (condition) {
        case MacroCondition::Modifier1Held:
            return (modifiers & 1u) != 0;
        case MacroCondition::Modifier2Held:
            return (modifiers & 2u) != 0;
        case MacroCondition::Modifier3Held:
            return (modifiers & 4u) != 0;
        case MacroCondition::Modifier1NotHeld:
            return (modifiers & 1u) == 0;
        case MacroCondition::Modifier2NotHeld:
            return (modifiers & 2u) == 0;
        case MacroCondition::Modifier3NotHeld:
            return (modifiers & 4u) == 0;
        case MacroCondition::Mounted:
            return mounted;
        case MacroCondition::Swimming:
            return mode == MoveMode::Swim;
        case MacroCondition::Flying:
            return mode == MoveMode::Fly;
        case MacroCondition::Climbing:
            return mode == MoveMode::Climb;
        case MacroCondition::Indoors:
            return indoors;
    }
    return false;  // reserved values never hold
}

bool fires(std::uint8_t gate) { return gate <= 1; }

bool restarts(const std::map<std::uint32_t, std::uint64_t>& last_press, std::uint32_t macro,
              std::uint64_t now_ms) {
    // A macro with no recorded press has nothing to restart.
    const auto it = last_press.find(macro);
    if (it == last_press.end()) return false;
    // If the clock reads earlier than the last press, the elapsed time counts as 0. A plain
    // unsigned subtraction of 500 from 400 would wrap to a huge number and restart the sequence.
    const std::uint64_t elapsed = now_ms > it->second ? now_ms - it->second : 0;
    return elapsed >= MacroBook::kSequenceRestartMs;
}

}  // namespace

void MacroBook::touch(std::uint32_t macro, std::uint64_t now_ms) {
    // Has to come before the new time is stored, or the elapsed time would come out as 0.
    if (restarts(last_press, macro, now_ms)) {
        // Keys are pairs of macro and rule index, so the range from {macro, 0} to {macro,
        // UINT64_MAX} covers every rule of this macro and no other macro's.
        const auto first = positions.lower_bound({macro, 0});
        const auto last = positions.upper_bound({macro, UINT64_MAX});
        positions.erase(first, last);
    }
    last_press[macro] = now_ms;
}

std::optional<MacroAction::Command> MacroBook::press(std::uint32_t macro, std::uint8_t modifiers,
                                                     bool mounted, MoveMode mode, bool indoors) {
    // A step handed out earlier still waits for finish. Giving another command now would let the
    // same step run twice.
    if (pending.contains(macro)) return std::nullopt;
    const auto record = records.find(macro);
    if (record == records.end()) return std::nullopt;

    const auto& rules = record->second.rules;
    for (std::uint64_t i = 0; i < rules.size(); ++i) {
        const MacroRule& rule = rules[i];
        // Stays true for a rule without conditions, so such a rule matches each press and hides
        // the rules after it.
        bool all = true;
        for (MacroCondition c : rule.conditions)
            all = all && holds(c, modifiers, mounted, mode, indoors);
        if (!all) continue;

        if (const auto* single = std::get_if<MacroRule::Single>(&rule.body)) {
            // The first matching rule settles the press: when its gate does not fire, later rules
            // are not tried.
            if (!fires(single->action.gate)) return std::nullopt;
            // A single action has no position to advance, so nothing becomes pending and a later
            // finish for it does nothing.
            return single->action.command;
        }
        const auto& steps = std::get<MacroRule::Sequence>(rule.body).steps;
        if (steps.empty()) return std::nullopt;  // never decoded, but the map is public
        const std::uint64_t count = steps.size();
        const auto at = positions.find({macro, i});
        // The remainder keeps the index in range when the record was replaced by one with fewer
        // steps: a stored position of 5 in a sequence of 3 gives step 2.
        const std::uint64_t s = (at == positions.end() ? 0 : at->second) % count;
        if (!fires(steps[s].gate)) return std::nullopt;
        // Notes the following step without moving the position. After the last step it wraps, so
        // in a sequence of 3 the step 2 is followed by 0.
        pending[macro] = Pending{i, s + 1 == count ? 0 : s + 1};
        return steps[s].command;
    }
    return std::nullopt;
}

// Closes what press opened. With committed false the position stays where it was and the next
// press gives the same step again; in both cases the macro can be pressed once more. Without a
// pending step the call does nothing.
void MacroBook::finish(std::uint32_t macro, bool committed) {
    const auto it = pending.find(macro);
    if (it == pending.end()) return;
    if (committed) positions[{macro, it->second.rule}] = it->second.next_step;
    pending.erase(it);
}

// Pending steps and press times remain, so a step already handed out still stores its successor
// when it is finished as committed.
void MacroBook::reset_sequences() { positions.clear(); }

// Reports the step of the first sequence in the record, without looking at conditions, gates or
// pending steps, and changes nothing. It can therefore differ from what press would give. None for
// an unknown macro or one without a sequence.
std::optional<MacroBook::NextStep> MacroBook::next_step(std::uint32_t macro,
                                                        std::uint64_t now_ms) const {
    const auto record = records.find(macro);
    if (record == records.end()) return std::nullopt;
    const auto& rules = record->second.rules;
    for (std::uint64_t i = 0; i < rules.size(); ++i) {
        const auto* sequence = std::get_if<MacroRule::Sequence>(&rules[i].body);
        if (sequence == nullptr) continue;
        if (sequence->steps.empty()) return std::nullopt;
        const std::uint64_t count = sequence->steps.size();
        std::uint64_t index = 0;
        // When a restart is due, index stays 0 although the old position is still stored, because
        // touch would clear that position at the next press.
        if (!restarts(last_press, macro, now_ms)) {
            const auto at = positions.find({macro, i});
            index = (at == positions.end() ? 0 : at->second) % count;
        }
        return NextStep{index, count, sequence->steps[index]};
    }
    return std::nullopt;
}

}  // namespace qm
