/*
 * Defines the value types for world events, the variant that holds any one of them, and the
 * readers that fill them from a payload. read_world_event is the entry point: it selects a kind
 * reader, runs the closing check for the bit-packed kinds and returns a ServerEvent. The order of
 * types in ServerEvent must match kServerEventKinds, since the array is indexed by variant
 * position: index 2 is SlotRecord, kind 269. The types compare by value, so two decoded events can
 * be tested for equality directly.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm_proto/play/world_records.hpp"
#include "qm_proto/wire/bits.hpp"
#include "qm_proto/wire/discovery.hpp"
#include "qm_proto/wire/schema.hpp"

namespace qm::wire {

// These error texts view string literals, which live as long as the program, so they can be
// returned without copying or ownership.
inline constexpr std::string_view kUnknownEventKind = "unknown event kind";
inline constexpr std::string_view kInvalidWelcome = "invalid welcome";
inline constexpr std::string_view kInvalidEnvironment = "invalid environment";

// Slot numbers in world events: 8 bits for hellos of at most 8 slot bits, else 16.
std::uint32_t slot_width(std::uint8_t slot_bits);

namespace event {

// The welcome record is large; the event holds it by pointer.
struct Welcome {
    // Copies of the event share this one record, and const keeps a holder from changing it for the
    // others. It is null in a default-constructed event.
    std::shared_ptr<const qm::Welcome> record;
    friend bool operator==(const Welcome& a, const Welcome& b) {
        // Compares contents, where a defaulted operator would compare addresses and call two
        // separately decoded equal records different. Two null pointers are equal; one null and
        // one set are not, and the checks come before the dereference.
        return a.record == b.record || (a.record && b.record && *a.record == *b.record);
    }
};
// Slots are stored in 16 bits whichever width they had on the wire, so code using the event needs
// no slot width.
struct SlotChanges {
    std::uint32_t tick = 0;
    std::vector<std::uint16_t> despawned;
    std::vector<SlotSpawn> spawned;
    friend bool operator==(const SlotChanges&, const SlotChanges&) = default;
};
struct SlotRecord {
    std::uint16_t slot = 0;
    std::uint32_t word32 = 0;
    // Always seven words, with no count on the wire.
    std::array<std::uint16_t, 7> words{};
    friend bool operator==(const SlotRecord&, const SlotRecord&) = default;
};
struct CombatLines {
    std::uint32_t stamp = 0;
    std::vector<CombatLine> lines;  // 1 to 64
    friend bool operator==(const CombatLines&, const CombatLines&) = default;
};
struct SlotName {
    std::uint16_t slot = 0;
    std::string name;  // 1 to 48 bytes of UTF-8, kept as sent
    friend bool operator==(const SlotName&, const SlotName&) = default;
};
struct SlotValue {
    std::uint16_t slot = 0;
    std::uint16_t word16 = 0;
    friend bool operator==(const SlotValue&, const SlotValue&) = default;
};
struct Progress {
    std::uint16_t word16 = 0;
    std::uint64_t value_a = 0;
    std::uint64_t value_b = 0;
    std::uint64_t value_c = 0;
    std::uint32_t word32 = 0;
    // Empty means no place. An empty optional never equals a filled one, even one filled with
    // default values.
    std::optional<ProgressPlace> place;
    friend bool operator==(const Progress&, const Progress&) = default;
};
// The lists are declared in the order read_site_lists reads them.
struct SiteLists {
    std::uint32_t stamp = 0;
    std::uint64_t scope = 0;
    std::vector<FlagEntry> flags;
    std::vector<TreeSiteState> tree_sites;
    std::vector<TimedFlagEntry> timed_flags;
    std::vector<TreeSiteChange> tree_changes;
    friend bool operator==(const SiteLists&, const SiteLists&) = default;
};
// Uses the same entry type as the timed list in SiteLists, but carries no stamp or scope.
struct TimedFlags {
    std::vector<TimedFlagEntry> entries;
    friend bool operator==(const TimedFlags&, const TimedFlags&) = default;
};
struct ChunkPlants {
    std::uint32_t key_a = 0;
    std::uint32_t key_b = 0;
    std::uint8_t variant = 0;
    std::uint32_t stamp = 0;
    ChunkPlantContent content;
    friend bool operator==(const ChunkPlants&, const ChunkPlants&) = default;
};
// Holds one change of the type that SiteLists carries as a list. The wrapper gives it a place of
// its own in the variant.
struct TreeSiteUpdate {
    TreeSiteChange change;
    friend bool operator==(const TreeSiteUpdate&, const TreeSiteUpdate&) = default;
};
// Values keep the order in which they were sent. The count is 16 bits wide, so there can be 0 to
// 65535 of them, duplicates included.
struct ShortList {
    std::vector<std::uint16_t> values;
    friend bool operator==(const ShortList&, const ShortList&) = default;
};
struct SpecialEvents {
    std::vector<SpecialEvent> events;  // at most 64
    friend bool operator==(const SpecialEvents&, const SpecialEvents&) = default;
};
struct DiscoveryGrid {
    // The full qualification is needed: inside this struct, plain DiscoveryGrid would name the
    // event type itself.
    qm::wire::DiscoveryGrid grid;
    friend bool operator==(const DiscoveryGrid&, const DiscoveryGrid&) = default;
};
struct DiscoveredCells {
    // Twenty bits number 0 to 1048575, which is exactly as many cells as kMaxDiscoveryCells allows
    // in a grid.
    std::vector<std::uint32_t> cells;  // 20-bit cell numbers, 1 to 1024 of them
    friend bool operator==(const DiscoveredCells&, const DiscoveredCells&) = default;
};
struct StringNotice {
    std::uint32_t code = 0;
    friend bool operator==(const StringNotice&, const StringNotice&) = default;
};
struct Announcement {
    // Qualified for the same reason as the grid above, since the event type has the same name as
    // its content.
    qm::wire::Announcement announcement;
    friend bool operator==(const Announcement&, const Announcement&) = default;
};
struct KeyedBlock {
    std::uint64_t key = 0;
    std::uint32_t word32 = 0;
    std::uint64_t value64 = 0;
    bool flag = false;
    std::uint16_t word16 = 0;
    std::uint8_t byte = 0;
    friend bool operator==(const KeyedBlock&, const KeyedBlock&) = default;
};
struct KeyedWords {
    std::uint64_t key = 0;
    std::uint32_t word32 = 0;
    std::uint16_t word16 = 0;
    friend bool operator==(const KeyedWords&, const KeyedWords&) = default;
};
// Holds its record by shared pointer as Welcome does, with the same null state.
struct Environment {
    std::shared_ptr<const qm::Environment> record;
    friend bool operator==(const Environment& a, const Environment& b) {
        // Equal contents behind different pointers count as equal, and null equals only null.
        return a.record == b.record || (a.record && b.record && *a.record == *b.record);
    }
};
// Same contents as PlantStatesB but a separate type: this one comes from kind 261, the other from
// 284. With one shared type the kind would be lost after decoding.
struct PlantStatesA {
    std::vector<PlantStateEntry> entries;
    friend bool operator==(const PlantStatesA&, const PlantStatesA&) = default;
};
// Comes from kind 276, and LitterMoversB from 277; the types differ only to keep that distinction.
struct LitterMoversA {
    std::vector<LitterMover> movers;
    friend bool operator==(const LitterMoversA&, const LitterMoversA&) = default;
};
struct LitterMoversB {
    std::vector<LitterMover> movers;
    friend bool operator==(const LitterMoversB&, const LitterMoversB&) = default;
};
struct LitterKickList {
    std::uint8_t header = 0;
    std::vector<LitterKickEntry> entries;
    friend bool operator==(const LitterKickList&, const LitterKickList&) = default;
};
struct PlantStatesB {
    std::vector<PlantStateEntry> entries;
    friend bool operator==(const PlantStatesB&, const PlantStatesB&) = default;
};
struct TimedFlagUpdate {
    std::uint32_t stamp = 0;
    // Empty when the presence flag in the payload is false; the stamp is set either way.
    std::optional<TimedFlagEntry> entry;
    friend bool operator==(const TimedFlagUpdate&, const TimedFlagUpdate&) = default;
};

}  // namespace event

using ServerEvent =
    std::variant<event::Welcome, event::SlotChanges, event::SlotRecord, event::CombatLines, event::SlotName,
                 event::SlotValue, event::Progress, event::SiteLists, event::TimedFlags, event::ChunkPlants,
                 event::TreeSiteUpdate, event::ShortList, event::SpecialEvents, event::DiscoveryGrid,
                 event::DiscoveredCells, event::StringNotice, event::Announcement, event::KeyedBlock,
                 event::KeyedWords, event::Environment, event::PlantStatesA, event::LitterMoversA,
                 event::LitterMoversB, event::LitterKickList, event::PlantStatesB, event::TimedFlagUpdate>;

// The frame kind each variant comes from, by variant index.
inline constexpr std::array<std::uint16_t, 26> kServerEventKinds = {
    256, 257, 269, 287, 279, 288, 289, 258, 259, 270, 271, 266, 280,
    281, 282, 285, 286, 267, 265, 260, 261, 276, 277, 283, 284, 262,
};

// One world event frame's payload to its value. Reads nothing else and keeps nothing.
Result<ServerEvent> read_world_event(std::uint16_t kind, std::span<const std::uint8_t> payload,
                                     std::uint8_t slot_bits);

// Kind readers; each reads its fields and checks, and leaves the closing check to
// `read_world_event`.
Result<event::SlotChanges> read_slot_changes(BitReader& reader, std::uint32_t slot_width);
Result<event::SiteLists> read_site_lists(BitReader& reader);
// Fails with kCountExceedsFrame when the announced entries need more bits than the reader has
// left.
Result<event::TimedFlags> read_timed_flags(BitReader& reader);
Result<event::TimedFlagUpdate> read_timed_flag_update(BitReader& reader);
Result<event::KeyedWords> read_keyed_words(BitReader& reader);
// A count larger than the values present shows up as a failed read partway through, and no partial
// list is returned.
Result<event::ShortList> read_short_list(BitReader& reader);
Result<event::KeyedBlock> read_keyed_block(BitReader& reader);
// The width must be the result of the slot_width function, not the raw slot_bits. A wrong width
// shifts every field after the slot.
Result<event::SlotRecord> read_slot_record(BitReader& reader, std::uint32_t slot_width);
Result<event::TreeSiteUpdate> read_tree_site_update(BitReader& reader);
Result<event::SlotValue> read_slot_value(BitReader& reader, std::uint32_t slot_width);

// Returns the bare list because two kinds use it; read_world_event wraps it as PlantStatesA or
// PlantStatesB.
Result<std::vector<PlantStateEntry>> read_plant_states(BitReader& reader);
Result<event::ChunkPlants> read_chunk_plants(BitReader& reader);
// Also returns a bare list, wrapped by the caller according to kind 276 or 277.
Result<std::vector<LitterMover>> read_litter_movers(BitReader& reader);
Result<event::LitterKickList> read_litter_kick_list(BitReader& reader);
Result<event::DiscoveryGrid> read_discovery_grid(BitReader& reader);
Result<event::DiscoveredCells> read_discovered_cells_event(BitReader& reader);

Result<event::SlotName> read_slot_name(BitReader& reader, std::uint32_t slot_width);
Result<event::SpecialEvents> read_special_events(BitReader& reader);
Result<event::StringNotice> read_string_notice(BitReader& reader);
Result<event::Announcement> read_announcement(BitReader& reader);
Result<event::CombatLines> read_combat_lines(BitReader& reader, std::uint32_t slot_width);
Result<event::Progress> read_progress(BitReader& reader);

// The JSON payloads of kinds 256 and 260, read whole.
Result<event::Welcome> read_welcome(std::span<const std::uint8_t> payload);
// Takes the bytes and not a BitReader, so no closing check follows in read_world_event; a returned
// error is passed on as it is.
Result<event::Environment> read_environment(std::span<const std::uint8_t> payload);

}  // namespace qm::wire
