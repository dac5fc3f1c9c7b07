/*
 * Holds the data shapes that the world event decoder fills, the bit-level readers that fill them,
 * and the fixed texts with which they refuse bad input. The readers take a shared BitReader and
 * return a Result, so the order of calls is the order of fields on the wire. A list reader
 * receives a count that was read beforehand; read_count refuses one whose elements could not fit
 * in the bits left. The records are plain values with equality, which lets a decoded event be
 * compared with an expected one as a whole. Where the wire picks one of several layouts, a
 * std::variant keeps the choice.
 */
#pragma once

// Element records of the world event lists, and the texts shown to the player.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_proto/play/stop_reason.hpp"
#include "qm_proto/wire/bits.hpp"

namespace qm::wire {

// Refusals are told apart by these texts, and the tests compare them for equality, so changing or
// merging two of them changes what a caller can distinguish.
inline constexpr std::string_view kCountExceedsFrame = "count exceeds frame";
inline constexpr std::string_view kInvalidTreeSiteStage = "invalid tree site stage";
inline constexpr std::string_view kInvalidTileCover = "invalid tile cover";
inline constexpr std::string_view kInvalidCrownHistory = "invalid crown history";
inline constexpr std::string_view kUnknownPlantClass = "unknown plant class";
inline constexpr std::string_view kTooManyPlantSites = "too many plant sites in chunk";
inline constexpr std::string_view kInvalidPlantStateRun = "invalid plant state run";
inline constexpr std::string_view kInvalidLitterMover = "invalid litter mover";
inline constexpr std::string_view kLitterKickTick = "litter kick tick";
inline constexpr std::string_view kEmptyLitterKick = "empty litter kick";
inline constexpr std::string_view kEmptyLitterKickEntry = "empty litter kick entry";
inline constexpr std::string_view kDiscoveryGridSize = "discovery grid is empty or too large";
inline constexpr std::string_view kDiscoveryGridFit = "discovery grid does not fit its size";
inline constexpr std::string_view kDiscoveredCellsCount = "discovered cells are none or too many";

inline constexpr std::string_view kNameLengthOutOfRange = "name length out of range";
inline constexpr std::string_view kNameNotText = "name is not text";
inline constexpr std::string_view kTooManySpecialEvents = "too many special events";
inline constexpr std::string_view kSpecialEventNotText = "special event text is not text";
inline constexpr std::string_view kSpecialEventName = "special event name is empty, too long or not one clean line";
inline constexpr std::string_view kSpecialEventText = "special event text is too long or not one clean line";
inline constexpr std::string_view kSpecialEventPlace = "special event place is too long or not one clean line";
inline constexpr std::string_view kSpecialEventOrder = "special event must end after it starts";
inline constexpr std::string_view kNoticeNeedsCode = "a notice needs a string code";
inline constexpr std::string_view kUnknownStopReason = "unknown stop reason";
inline constexpr std::string_view kAnnouncementNotText = "announcement is not text";
inline constexpr std::string_view kUnknownAnnouncement = "unknown announcement";
inline constexpr std::string_view kCountdownTooLong = "a countdown is a week at most";
inline constexpr std::string_view kAnnouncementNeedsText = "an announcement needs a text";
inline constexpr std::string_view kAnnouncementTooLong = "an announcement's text is 200 bytes at most";
inline constexpr std::string_view kAnnouncementControl = "an announcement's text is one line with no control characters";
inline constexpr std::string_view kAnnouncementSpace = "an announcement's text has no space at its ends";
inline constexpr std::string_view kCombatLineCount = "combat line count out of range";
inline constexpr std::string_view kInvalidCombatLine = "invalid combat line";
inline constexpr std::string_view kInvalidProgress = "invalid progress";
inline constexpr std::string_view kPlaceNameTooLong = "place name too long";
inline constexpr std::string_view kPlaceNameNotText = "place name is not text";

// The limit is inclusive and applies to the declared site count before any state is read: 28900
// decodes, 28901 is refused even with no state bytes behind it.
inline constexpr std::uint32_t kMaxPlantSites = 28900;
// On the wire this byte starts a run: the next byte holds the number of sites minus one, so 0xF0
// 0xFF covers 256 sites and 0xF0 0x02 covers three. Each covered site gets the state 0xF0. A run
// may not pass the declared site count.
inline constexpr std::uint8_t kPlantRunByte = 0xF0;
// 7 * 24 * 3600, one week in seconds.
inline constexpr std::uint32_t kMaxCountdownSeconds = 604800;

// Declared as a free function because the type itself is not defined in this header, unlike the
// records below with their defaulted friends.
bool operator==(const TimedFlagEntry& a, const TimedFlagEntry& b);

struct SlotSpawn {
    std::uint16_t slot = 0;
    std::uint64_t entity_id = 0;
    std::uint8_t spawn_byte = 0;
    std::uint16_t spawn_word = 0;
    friend bool operator==(const SlotSpawn&, const SlotSpawn&) = default;
};

struct FlagEntry {
    std::uint64_t key = 0;
    bool flag = false;
    friend bool operator==(const FlagEntry&, const FlagEntry&) = default;
};

// Takes 11 bytes on the wire, in field order: eight for the site, two for the value and one for
// the stage.
struct TreeSiteState {
    std::uint64_t site = 0;
    std::uint16_t value = 0;
    std::uint8_t stage = 0;  // 0 to 6, or 15
    friend bool operator==(const TreeSiteState&, const TreeSiteState&) = default;
};

struct TreeSiteChange {
    std::uint32_t stamp = 0;
    std::uint64_t site = 0;
    std::uint16_t value = 0;
    std::uint8_t stage = 0;
    friend bool operator==(const TreeSiteChange&, const TreeSiteChange&) = default;
};

// On the wire, entries come in groups that state the two keys once; here the keys are repeated in
// each entry, so an entry stands without its group.
struct PlantStateEntry {
    std::uint32_t key_a = 0;
    std::uint32_t key_b = 0;
    // Already resolved to a full tick. The wire has a 13-bit age counted back from the payload's
    // base tick, so base 1000 and age 0 give 1000. Age 8191 means that a whole 32-bit tick follows
    // instead. The subtraction wraps as unsigned arithmetic.
    std::uint32_t tick = 0;
    std::uint16_t index = 0;
    std::uint8_t code = 0;  // 3 bits
    std::uint8_t state = 0;
    friend bool operator==(const PlantStateEntry&, const PlantStateEntry&) = default;
};

// Seven bytes on the wire (4 + 2 + 1). A history whose count needs more than the bytes left is
// refused: two entries need 14.
struct CrownEntry {
    std::uint32_t stamp = 0;
    std::uint16_t value = 0;
    std::uint8_t byte = 0;
    friend bool operator==(const CrownEntry&, const CrownEntry&) = default;
};

namespace chunk_plant {
// Chosen by selector 253 in the chunk payload, with a 32-bit entry count in front of the entries.
struct CrownHistory {
    std::vector<CrownEntry> entries;
    friend bool operator==(const CrownHistory&, const CrownHistory&) = default;
};
// One state byte a plant site of the chunk; `plant_class` is the wire's class (0 to 4).
struct States {
    std::uint8_t plant_class = 0;
    // Runs are already expanded, so the size equals the declared number of sites and can be far
    // larger than the payload that produced it.
    std::vector<std::uint8_t> states;
    friend bool operator==(const States&, const States&) = default;
};
// Chosen by selector 255; the eight bytes are kept as they arrive, without being unpacked.
struct Packed {
    std::array<std::uint8_t, 8> bytes{};
    friend bool operator==(const Packed&, const Packed&) = default;
};
// Chosen by selector 254. This form is refused when the chunk's variant byte is 1, and it needs
// all 256 bytes.
struct TileCover {
    std::array<std::uint8_t, 256> bytes{};
    friend bool operator==(const TileCover&, const TileCover&) = default;
};
}  // namespace chunk_plant

using ChunkPlantContent =
    std::variant<chunk_plant::CrownHistory, chunk_plant::States, chunk_plant::Packed, chunk_plant::TileCover>;

struct LitterMover {
    // A 25-bit mask comes first, lowest bit for slot 0, followed by one value for each set bit.
    // Mask 0b101 therefore brings two values, for slots 0 and 2.
    std::array<std::uint16_t, 25> slots{};  // 11-bit values; 0 where not sent
    // The identity comes in a 24-bit or a 63-bit form. An identity of zero is refused even if the
    // flag would make the combined number nonzero.
    std::uint64_t mover_id = 0;             // identity value, identity flag in bit 63
    // Signed: in the 8-bit form 0xFF is read as -1.
    std::int32_t offset_a = 0;
    std::int32_t offset_b = 0;
    std::uint16_t word16 = 0;
    // When this is 0, first_code and first_tick are set to 0 as well, although their bits are
    // still present on the wire and must be consumed.
    std::uint8_t first_amount = 0;
    std::uint8_t first_code = 0;
    std::uint32_t first_tick = 0;
    // Two ticks after the first tick as sent, even when first_amount is 0 and first_tick is
    // cleared: base 100 with a back-step of 5 gives 97 either way. Do not derive it from the
    // stored first_tick.
    std::uint32_t end_tick = 0;
    // When this is 0 the wire holds neither code nor tick for the second part, and both stay 0.
    std::uint8_t second_amount = 0;
    std::uint8_t second_code = 0;
    // A relative second tick counts back from the first tick, not from the base: base 100, steps 5
    // and 10 give 95 and then 85.
    std::uint32_t second_tick = 0;
    friend bool operator==(const LitterMover&, const LitterMover&) = default;
};

namespace litter_kick {
struct Plain {
    bool flag_a = false;
    bool flag_b = false;
    std::uint16_t word16 = 0;
    std::uint8_t code = 0;
    // Zero is refused when read, here with kEmptyLitterKick and in Aged with
    // kEmptyLitterKickEntry.
    std::uint8_t amount = 1;
    std::uint8_t byte = 0;
    // A bit on the wire says whether the 32-bit tick follows, so an absent tick stays distinct
    // from tick 0.
    std::optional<std::uint32_t> tick;
    friend bool operator==(const Plain&, const Plain&) = default;
};
struct MoverEntry {
    LitterMover mover;
    friend bool operator==(const MoverEntry&, const MoverEntry&) = default;
};
struct Age {
    // The value 16383 cannot be an age because it announces that a whole tick follows. The age
    // stays relative here, as a kick list carries no base tick to resolve it against.
    std::uint16_t ticks = 0;  // 14 bits, below 16383
    friend bool operator==(const Age&, const Age&) = default;
};
// Separate from Age so that equality also compares the form: an age of 5 and a whole tick of 5 are
// different values.
struct WholeTick {
    std::uint32_t tick = 0;
    friend bool operator==(const WholeTick&, const WholeTick&) = default;
};
struct Aged {
    bool flag_a = false;
    bool flag_b = false;
    std::uint16_t word16 = 0;
    std::uint8_t code = 0;
    std::uint8_t amount = 1;
    bool flag_c = false;
    std::variant<Age, WholeTick> tick;
    friend bool operator==(const Aged&, const Aged&) = default;
};
}  // namespace litter_kick

using LitterKickEntry = std::variant<litter_kick::Plain, litter_kick::MoverEntry, litter_kick::Aged>;

// A plain aggregate: filling it tests nothing, so the limits below hold only once check() has
// succeeded. Lengths count bytes, not characters.
struct SpecialEvent {
    std::string name;   // 1 to 64 bytes
    std::string text;   // 0 to 240 bytes
    std::string place;  // 0 to 64 bytes
    std::int64_t start = 0;
    std::int64_t end = 0;

    Result<void> check() const;
    friend bool operator==(const SpecialEvent&, const SpecialEvent&) = default;
};

namespace announcement {
struct Info {
    std::string text;
    friend bool operator==(const Info&, const Info&) = default;
};
struct Warning {
    std::string text;
    friend bool operator==(const Warning&, const Warning&) = default;
};
struct Countdown {
    std::string text;
    StopReason reason = StopReason::Restart;
    // The limit is kMaxCountdownSeconds; the field itself can hold more, so it relies on check().
    std::uint32_t seconds = 0;
    friend bool operator==(const Countdown&, const Countdown&) = default;
};
struct Cleared {
    friend bool operator==(const Cleared&, const Cleared&) = default;
};
}  // namespace announcement

struct Announcement {
    std::variant<announcement::Info, announcement::Warning, announcement::Countdown, announcement::Cleared> value;

    Result<void> check() const;
    // Static, so a text can be tested before an Announcement is built around it.
    static Result<void> check_text(std::string_view text, bool allow_empty);
    friend bool operator==(const Announcement&, const Announcement&) = default;
};

namespace combat_actor {
// First in the variant, so a default CombatActor is absent. The order of these alternatives is
// part of the wire format; the fourth 2-bit form, 3, has no alternative.
struct Absent {
    friend bool operator==(const Absent&, const Absent&) = default;
};
struct Slot {
    std::uint16_t slot = 0;
    friend bool operator==(const Slot&, const Slot&) = default;
};
struct Unslotted {
    friend bool operator==(const Unslotted&, const Unslotted&) = default;
};
}  // namespace combat_actor

// The variant index is the actor's 2-bit form on the wire.
using CombatActor = std::variant<combat_actor::Absent, combat_actor::Slot, combat_actor::Unslotted>;

// The fields of each combat line kind; the variant index is the line kind.
namespace combat_detail {
using Point = std::array<std::int32_t, 3>;
// Position in CombatDetail gives a kind its number. Kinds without fields must keep their place
// there, or the later ones would be decoded under the wrong number.
struct Kind0 {
    std::uint8_t byte = 0;
    friend bool operator==(const Kind0&, const Kind0&) = default;
};
struct Kind1 {
    std::uint32_t value24 = 0;
    std::uint8_t byte = 0;
    bool flag0 = false;
    bool flag1 = false;
    bool flag2 = false;
    friend bool operator==(const Kind1&, const Kind1&) = default;
};
struct Kind2 {
    friend bool operator==(const Kind2&, const Kind2&) = default;
};
struct Kind3 {
    std::uint32_t value24 = 0;
    friend bool operator==(const Kind3&, const Kind3&) = default;
};
struct Kind4 {
    std::uint8_t byte = 0;
    std::uint16_t word_a = 0;
    std::uint16_t word_b = 0;
    friend bool operator==(const Kind4&, const Kind4&) = default;
};
struct Kind5 {
    std::uint8_t byte = 0;
    friend bool operator==(const Kind5&, const Kind5&) = default;
};
struct Kind6 {
    std::uint32_t value24 = 0;
    std::uint8_t byte = 0;
    bool flag = false;
    friend bool operator==(const Kind6&, const Kind6&) = default;
};
struct Kind7 {
    std::uint16_t word16 = 0;
    bool flag = false;
    friend bool operator==(const Kind7&, const Kind7&) = default;
};
struct Kind8 {
    friend bool operator==(const Kind8&, const Kind8&) = default;
};
struct Kind9 {
    friend bool operator==(const Kind9&, const Kind9&) = default;
};
struct Kind10 {
    bool flag = false;
    Point point{};
    std::uint16_t word16 = 0;
    std::uint8_t byte_a = 0;
    std::uint16_t angle = 0;  // at most 360
    std::uint8_t byte_b = 0;  // 0 when flag is set
    std::uint8_t byte_c = 0;
    friend bool operator==(const Kind10&, const Kind10&) = default;
};
struct Kind11 {
    std::uint8_t byte_a = 0;
    std::uint8_t byte_b = 0;
    friend bool operator==(const Kind11&, const Kind11&) = default;
};
struct Kind12 {
    Point point{};
    std::uint16_t word16 = 0;
    friend bool operator==(const Kind12&, const Kind12&) = default;
};
struct Kind13 {
    friend bool operator==(const Kind13&, const Kind13&) = default;
};
}  // namespace combat_detail

using CombatDetail =
    std::variant<combat_detail::Kind0, combat_detail::Kind1, combat_detail::Kind2, combat_detail::Kind3,
                 combat_detail::Kind4, combat_detail::Kind5, combat_detail::Kind6, combat_detail::Kind7,
                 combat_detail::Kind8, combat_detail::Kind9, combat_detail::Kind10, combat_detail::Kind11,
                 combat_detail::Kind12, combat_detail::Kind13>;

struct CombatLine {
    // Because 0xFFFF is taken for none, 65534 is the largest amount that can be sent.
    std::optional<std::uint16_t> amount;  // the wire's 0xFFFF is none
    CombatActor actor_a;
    CombatActor actor_b;
    // Repeats detail.index(), so code that sets one must set the other. The defaults agree: kind 0
    // and Kind0.
    std::uint8_t kind = 0;
    CombatDetail detail;
    friend bool operator==(const CombatLine&, const CombatLine&) = default;
};

struct ProgressPlace {
    std::uint64_t value64 = 0;
    std::uint8_t byte = 0;
    std::uint16_t word16 = 0;
    std::optional<std::string> name;  // 1 to 64 bytes; empty on the wire is none
    friend bool operator==(const ProgressPlace&, const ProgressPlace&) = default;
};

// List framing and element readers.
Result<std::uint32_t> read_count(BitReader& reader, std::uint32_t element_bytes);
// The width comes from the caller, so the same bits decode to different slots if the caller passes
// the wrong one.
Result<std::uint16_t> read_slot(BitReader& reader, std::uint32_t slot_width);
Result<std::vector<std::uint16_t>> read_slot_list(BitReader& reader, std::uint32_t slot_width, std::uint32_t count);
Result<SlotSpawn> read_slot_spawn(BitReader& reader, std::uint32_t slot_width);
Result<std::vector<SlotSpawn>> read_slot_spawns(BitReader& reader, std::uint32_t slot_width, std::uint32_t count);
Result<FlagEntry> read_flag_entry(BitReader& reader);
Result<std::vector<FlagEntry>> read_flag_entries(BitReader& reader, std::uint32_t count);
Result<TreeSiteState> read_tree_site_state(BitReader& reader);
Result<std::vector<TreeSiteState>> read_tree_site_states(BitReader& reader, std::uint32_t count);
Result<std::vector<TimedFlagEntry>> read_timed_flag_entries(BitReader& reader, std::uint32_t count);
Result<TreeSiteChange> read_tree_site_change(BitReader& reader);
Result<std::vector<TreeSiteChange>> read_tree_site_changes(BitReader& reader, std::uint32_t count);
// base_tick matters only for relative ticks. With allow_relative_tick false, a back-step is
// refused with kLitterKickTick, which is how callers that have no base tick must call it.
Result<LitterMover> read_litter_mover(BitReader& reader, bool allow_relative_tick, std::uint32_t base_tick);
// Takes no base tick, so a mover inside a kick is accepted only if its first tick is whole.
Result<LitterKickEntry> read_litter_kick_entry(BitReader& reader);
Result<std::vector<LitterKickEntry>> read_litter_kick_entries(BitReader& reader, std::uint32_t count);
// Each cell takes 20 bits, so 1024 cells fill 2560 bytes.
Result<std::vector<std::uint32_t>> read_discovered_cells(BitReader& reader, std::uint32_t count);
// 0xF0 and high nibbles 0 to 5 are allowed in any class from 0 to 4, high nibble 6 only in classes
// 0 and 2. So 0x65 passes in class 2 and fails in class 1; 0x70 and 0xF1 fail in all five.
bool plant_state_allowed(std::uint8_t plant_class, std::uint8_t state);
bool tree_stage_valid(std::uint8_t stage);

// Texts.
Result<std::string> read_short_text(BitReader& reader);
// The failure side holds bytes rather than a refusal text, so a caller that reports an error must
// choose the text that fits its field.
std::expected<std::string, std::vector<std::uint8_t>> text_from_bytes(std::vector<std::uint8_t> bytes);
// The form has been read before the call; the slot width is used for an actor that has a slot.
Result<CombatActor> read_combat_actor(BitReader& reader, std::uint8_t form, std::uint32_t slot_width);
Result<bool> read_combat_flag(BitReader& reader);

}  // namespace qm::wire
