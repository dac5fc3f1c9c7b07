/*
 * Turns the payload of one world event into a ServerEvent. read_world_event picks a reader by
 * frame kind; the bit-packed readers take their fields in wire order from one shared BitReader,
 * and the first failed read ends the event with that error. packed then runs the closing check and
 * wraps the value in the variant. Kinds 256 and 260 go round this path and get the raw payload.
 * The slot width is worked out once per event and handed to the readers that need it.
 */
#include "qm_proto/wire/events.hpp"

#include "qm_core/result.hpp"
#include "qm_proto/wire/read_helpers.hpp"

namespace qm::wire {

using internal::need_bits;
using internal::u16;
using internal::u32;
using internal::u64;
using internal::u8;

// Slots are read at a whole-byte width, not at slot_bits itself: 5 gives 8, and 12 gives 16.
std::uint32_t slot_width(std::uint8_t slot_bits) { return slot_bits <= 8 ? 8 : 16; }

Result<event::SlotChanges> read_slot_changes(BitReader& r, std::uint32_t width) {
    event::SlotChanges e;
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(e.tick, u32(r));
    QM_TRY_VOID(need_bits(r, 8));
    // Each one-byte count stands directly before its list, so the despawned slots must be read to
    // the end before the spawn count can be found. A list holds at most 255 items.
    QM_TRY_BIND(const std::uint8_t despawns, u8(r));
    QM_TRY_BIND(e.despawned, read_slot_list(r, width, despawns));
    QM_TRY_BIND(const std::uint8_t spawns, u8(r));
    QM_TRY_BIND(e.spawned, read_slot_spawns(r, width, spawns));
    return e;
}

// The four lists follow one another, each behind its own count. Reading them in another order
// would take list data for a count.
Result<event::SiteLists> read_site_lists(BitReader& r) {
    event::SiteLists e;
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(e.stamp, u32(r));
    QM_TRY_VOID(need_bits(r, 64));
    QM_TRY_BIND(e.scope, u64(r));
    QM_TRY_BIND(const std::uint32_t flags, read_count(r, 9));
    QM_TRY_BIND(e.flags, read_flag_entries(r, flags));
    QM_TRY_BIND(const std::uint32_t sites, read_count(r, 11));
    QM_TRY_BIND(e.tree_sites, read_tree_site_states(r, sites));
    QM_TRY_BIND(const std::uint32_t timed, read_count(r, 13));
    QM_TRY_BIND(e.timed_flags, read_timed_flag_entries(r, timed));
    QM_TRY_BIND(const std::uint32_t changes, read_count(r, 15));
    QM_TRY_BIND(e.tree_changes, read_tree_site_changes(r, changes));
    return e;
}

Result<event::TimedFlags> read_timed_flags(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(const std::uint32_t n, u32(r));
    // Refuses a count that the rest of the payload cannot hold, at 104 bits an entry, before
    // reading the list. With 1000 bits left, 9 entries (936 bits) pass and 10 (1040) do not. The
    // product is formed in 64 bits because a large n would wrap in 32.
    if (std::uint64_t{n} * 104 > r.remaining()) return std::unexpected(kCountExceedsFrame);
    event::TimedFlags e;
    QM_TRY_BIND(e.entries, read_timed_flag_entries(r, n));
    return e;
}

Result<event::TimedFlagUpdate> read_timed_flag_update(BitReader& r) {
    event::TimedFlagUpdate e;
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(e.stamp, u32(r));
    QM_TRY_VOID(need_bits(r, 8));
    QM_TRY_BIND(const bool present, r.read_flag_byte());
    // Without an entry the optional stays empty and the event still succeeds with its stamp.
    if (present) {
        QM_TRY_BIND(e.entry, read_timed_flag_entry(r));
    }
    return e;
}

Result<event::KeyedWords> read_keyed_words(BitReader& r) {
    event::KeyedWords e;
    QM_TRY_VOID(need_bits(r, 64));
    QM_TRY_BIND(e.key, u64(r));
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(e.word32, u32(r));
    QM_TRY_BIND(e.word16, u16(r));
    return e;
}

Result<event::ShortList> read_short_list(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 16));
    QM_TRY_BIND(const std::uint16_t n, u16(r));
    // The count is not checked ahead; the values simply run out of bits.
    event::ShortList e;
    for (std::uint32_t i = 0; i < n; ++i) {
        QM_TRY_BIND(const std::uint16_t v, u16(r));
        // Nothing is reserved from the count, so a large n in a short payload costs no more memory
        // than the values actually present.
        e.values.push_back(v);
    }
    return e;
}

Result<event::KeyedBlock> read_keyed_block(BitReader& r) {
    event::KeyedBlock e;
    QM_TRY_VOID(need_bits(r, 64));
    QM_TRY_BIND(e.key, u64(r));
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(e.word32, u32(r));
    QM_TRY_BIND(e.value64, u64(r));
    // This is a single bit, so the fields after it start off a byte boundary. The whole block is
    // 185 bits, which leaves 7 spare bits in 24 bytes.
    QM_TRY_BIND(e.flag, r.read_bit());
    QM_TRY_BIND(e.word16, u16(r));
    QM_TRY_BIND(e.byte, u8(r));
    return e;
}

Result<event::SlotRecord> read_slot_record(BitReader& r, std::uint32_t width) {
    event::SlotRecord e;
    QM_TRY_VOID(need_bits(r, width));
    QM_TRY_BIND(e.slot, read_slot(r, width));
    QM_TRY_BIND(e.word32, u32(r));
    // The array length fixes the number of words; no count is sent. Binding by reference stores
    // each word in place.
    for (auto& word : e.words) {
        QM_TRY_BIND(word, u16(r));
    }
    return e;
}

Result<event::TreeSiteUpdate> read_tree_site_update(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 32));
    event::TreeSiteUpdate e;
    QM_TRY_BIND(e.change, read_tree_site_change(r));
    return e;
}

Result<event::SlotValue> read_slot_value(BitReader& r, std::uint32_t width) {
    event::SlotValue e;
    QM_TRY_VOID(need_bits(r, width));
    QM_TRY_BIND(e.slot, read_slot(r, width));
    QM_TRY_BIND(e.word16, u16(r));
    return e;
}

namespace {

// Runs a bit-packed kind reader, then the closing check, and wraps the value.
template <typename Value, typename Wrap>
Result<ServerEvent> packed(BitReader& r, Result<Value> value, Wrap wrap) {
    // A reader's own error is returned before finish runs, so the caller sees the first cause.
    if (!value) return std::unexpected(value.error());
    // The reader has already advanced r by the time this body runs, so finish judges what it left
    // behind. A failure here discards the value.
    QM_TRY_VOID(r.finish());
    return ServerEvent{wrap(std::move(*value))};
}

template <typename Value>
Result<ServerEvent> packed(BitReader& r, Result<Value> value) {
    // For readers whose result is already one of the variant's types; the wrap passes it through
    // unchanged.
    return packed(r, std::move(value), [](Value v) { return v; });
}

}  // namespace

// Adding a kind needs a case here, a type in ServerEvent and an entry at the same index in
// kServerEventKinds.
Result<ServerEvent> read_world_event(std::uint16_t kind, std::span<const std::uint8_t> payload,
                                     std::uint8_t slot_bits) {
    const std::uint32_t width = slot_width(slot_bits);
    BitReader r(payload);
    switch (kind) {
        case 256: {
            // Read from the whole payload, so r is not used and packed's closing check does not
            // apply.
            QM_TRY_LET(welcome, read_welcome(payload));
            return ServerEvent{std::move(*welcome)};
        }
        case 260: {
            QM_TRY_LET(environment, read_environment(payload));
            return ServerEvent{std::move(*environment)};
        }
        case 257: return packed(r, read_slot_changes(r, width));
        case 258: return packed(r, read_site_lists(r));
        case 259: return packed(r, read_timed_flags(r));
        case 262: return packed(r, read_timed_flag_update(r));
        case 265: return packed(r, read_keyed_words(r));
        case 266: return packed(r, read_short_list(r));
        case 267: return packed(r, read_keyed_block(r));
        case 269: return packed(r, read_slot_record(r, width));
        case 271: return packed(r, read_tree_site_update(r));
        case 288: return packed(r, read_slot_value(r, width));
        case 261:
            // Kinds 261 and 284 share one layout and one reader. The wrap gives them different
            // types, so the receiver can still tell which kind arrived.
            return packed(r, read_plant_states(r),
                          [](std::vector<PlantStateEntry> v) { return event::PlantStatesA{std::move(v)}; });
        case 284:
            return packed(r, read_plant_states(r),
                          [](std::vector<PlantStateEntry> v) { return event::PlantStatesB{std::move(v)}; });
        case 270: return packed(r, read_chunk_plants(r));
        case 276:
            // Same pattern for 276 and 277: one reader, two event types.
            return packed(r, read_litter_movers(r),
                          [](std::vector<LitterMover> v) { return event::LitterMoversA{std::move(v)}; });
        case 277:
            return packed(r, read_litter_movers(r),
                          [](std::vector<LitterMover> v) { return event::LitterMoversB{std::move(v)}; });
        case 281: return packed(r, read_discovery_grid(r));
        case 282: return packed(r, read_discovered_cells_event(r));
        case 283: return packed(r, read_litter_kick_list(r));
        case 279: return packed(r, read_slot_name(r, width));
        case 280: return packed(r, read_special_events(r));
        case 285: return packed(r, read_string_notice(r));
        case 286: return packed(r, read_announcement(r));
        case 287: return packed(r, read_combat_lines(r, width));
        case 289: return packed(r, read_progress(r));
        // A kind without a case, such as 263, is an error and is not skipped.
        default: return std::unexpected(kUnknownEventKind);
    }
}

}  // namespace qm::wire
