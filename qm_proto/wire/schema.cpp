/*
 * Decodes lists and whole event bodies from a bit stream into plain structs, in exactly the order
 * the fields have on the wire. The first failed read or check ends the decoding and is handed up
 * through the nested readers as an error, with the reader left wherever it stopped. List readers
 * that take a count run a single-element reader through read_list and rely on the caller for that
 * count. The event readers take their counts from the stream and test them against a fixed limit
 * or the bits left.
 */
#include "qm_proto/wire/schema.hpp"

#include <algorithm>
#include <limits>

#include "qm_proto/wire/events.hpp"
#include "qm_proto/wire/read_helpers.hpp"

namespace qm::wire {

using internal::need_bits;
using internal::read_uint;
using internal::u16;
using internal::u32;
using internal::u64;
using internal::u8;

// Compares field by field, so a field added to the struct has to be added here or two entries that
// differ in it will count as equal.
bool operator==(const TimedFlagEntry& a, const TimedFlagEntry& b) {
    return a.stamp == b.stamp && a.key == b.key && a.flag == b.flag;
}

// element_bytes is the least a single element can take. A count of 3 with 11 bytes each needs 264
// bits, and with only 263 left it is refused before any element is read or storage reserved.
Result<std::uint32_t> read_count(BitReader& r, std::uint32_t element_bytes) {
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(const std::uint32_t count, u32(r));
    // count * element_bytes * 8 stays below 2^64 for any u32 count and element size.
    const unsigned __int128 needed = static_cast<unsigned __int128>(count) * element_bytes * 8;
    // An exact fit passes, and so does a count of 0 at the very end of the frame.
    if (needed > r.remaining()) return std::unexpected(kCountExceedsFrame);
    return count;
}

// Knows the width but not the size of the slot table, so a caller must still check the number
// against its table.
Result<std::uint16_t> read_slot(BitReader& r, std::uint32_t width) { return read_uint<std::uint16_t>(r, width); }

namespace {

// Reads `count` elements with `read_one`; the first refusal ends the list. Storage is
// reserved up front, never for more elements than the bits left could hold.
template <typename T, typename F>
Result<std::vector<T>> read_list(const BitReader& r, std::uint32_t count, F read_one) {
    std::vector<T> out;
    // r is the same reader that read_one advances, so this has to be worked out before the loop.
    // Elements narrower than a byte can outnumber the reservation: 80 bits hold twenty 4-bit slots
    // but reserve 10, and the vector then grows as usual.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, r.remaining() / 8)));
    for (std::uint32_t i = 0; i < count; ++i) {
        QM_TRY_BIND(T value, read_one());
        out.push_back(std::move(value));
    }
    return out;
}

}  // namespace

// The numbers are packed without padding between them, so the reader may stop in the middle of a
// byte.
Result<std::vector<std::uint16_t>> read_slot_list(BitReader& r, std::uint32_t width, std::uint32_t count) {
    return read_list<std::uint16_t>(r, count, [&] { return read_slot(r, width); });
}

// The slot takes width bits and the rest 88, so with a width that is no multiple of 8 the later
// fields straddle byte borders.
Result<SlotSpawn> read_slot_spawn(BitReader& r, std::uint32_t width) {
    SlotSpawn s;
    QM_TRY_BIND(s.slot, read_slot(r, width));
    QM_TRY_BIND(s.entity_id, u64(r));
    QM_TRY_BIND(s.spawn_byte, u8(r));
    QM_TRY_BIND(s.spawn_word, u16(r));
    return s;
}

Result<std::vector<SlotSpawn>> read_slot_spawns(BitReader& r, std::uint32_t width, std::uint32_t count) {
    return read_list<SlotSpawn>(r, count, [&] { return read_slot_spawn(r, width); });
}

Result<FlagEntry> read_flag_entry(BitReader& r) {
    FlagEntry e;
    QM_TRY_BIND(e.key, u64(r));
    QM_TRY_BIND(e.flag, r.read_flag_byte());
    return e;
}

Result<std::vector<FlagEntry>> read_flag_entries(BitReader& r, std::uint32_t count) {
    return read_list<FlagEntry>(r, count, [&] { return read_flag_entry(r); });
}

// Valid stages are 0 to 6 and the single value 15; 7 to 14 and everything above 15 are refused.
bool tree_stage_valid(std::uint8_t stage) { return stage < 7 || stage == 15; }

Result<TreeSiteState> read_tree_site_state(BitReader& r) {
    TreeSiteState s;
    QM_TRY_BIND(s.site, u64(r));
    QM_TRY_BIND(s.value, u16(r));
    QM_TRY_BIND(s.stage, u8(r));
    if (!tree_stage_valid(s.stage)) return std::unexpected(kInvalidTreeSiteStage);
    return s;
}

Result<std::vector<TreeSiteState>> read_tree_site_states(BitReader& r, std::uint32_t count) {
    return read_list<TreeSiteState>(r, count, [&] { return read_tree_site_state(r); });
}

Result<std::vector<TimedFlagEntry>> read_timed_flag_entries(BitReader& r, std::uint32_t count) {
    return read_list<TimedFlagEntry>(r, count, [&] { return read_timed_flag_entry(r); });
}

// An entry has 15 bytes: 4 for the stamp, 8 for the site, 2 for the value and 1 for the stage. The
// stage is checked last, so an entry that is cut short fails on the read and not on its stage.
Result<TreeSiteChange> read_tree_site_change(BitReader& r) {
    TreeSiteChange c;
    QM_TRY_BIND(c.stamp, u32(r));
    QM_TRY_VOID(need_bits(r, 64));
    QM_TRY_BIND(c.site, u64(r));
    QM_TRY_BIND(c.value, u16(r));
    QM_TRY_BIND(c.stage, u8(r));
    if (!tree_stage_valid(c.stage)) return std::unexpected(kInvalidTreeSiteStage);
    return c;
}

Result<std::vector<TreeSiteChange>> read_tree_site_changes(BitReader& r, std::uint32_t count) {
    return read_list<TreeSiteChange>(r, count, [&] { return read_tree_site_change(r); });
}

// base_tick is used only when allow_relative_tick is true; a caller without a base passes false,
// and a relative first tick is then refused.
Result<LitterMover> read_litter_mover(BitReader& r, bool allow_relative_tick, std::uint32_t base_tick) {
    LitterMover m;
    QM_TRY_VOID(need_bits(r, 25));
    QM_TRY_BIND(const std::uint32_t mask, read_uint<std::uint32_t>(r, 25));
    // Bit i of the mask says whether slots[i] follows, lowest bit first. A mask of 0b101 is
    // followed by 22 bits, for slots 0 and 2, and the others keep their default.
    for (std::uint32_t i = 0; i < 25; ++i) {
        if ((mask >> i) & 1) {
            QM_TRY_BIND(m.slots[i], read_uint<std::uint16_t>(r, 11));
        }
    }
    QM_TRY_BIND(const bool identity_flag, r.read_bit());
    QM_TRY_BIND(const bool long_form, r.read_bit());
    QM_TRY_BIND(const std::uint64_t identity, r.read_bits(long_form ? 63 : 24));
    // Tested before the flag is merged in, so an identity of 0 is refused even with the flag set.
    if (identity == 0) return std::unexpected(kInvalidLitterMover);
    // The identity has at most 63 bits, which leaves bit 63 free for the flag.
    m.mover_id = identity | (identity_flag ? std::uint64_t{1} << 63 : 0);
    // One flag sets the width of both offsets, 8 or 32 bits each.
    QM_TRY_BIND(const bool wide, r.read_bit());
    QM_TRY_BIND(const std::int64_t offset_a, r.read_signed(wide ? 32 : 8));
    QM_TRY_BIND(const std::int64_t offset_b, r.read_signed(wide ? 32 : 8));
    m.offset_a = static_cast<std::int32_t>(offset_a);
    m.offset_b = static_cast<std::int32_t>(offset_b);
    QM_TRY_BIND(m.word16, u16(r));
    QM_TRY_BIND(const std::uint8_t first_code, read_uint<std::uint8_t>(r, 3));
    QM_TRY_BIND(m.first_amount, u8(r));
    QM_TRY_BIND(const bool whole_tick, r.read_bit());
    std::uint32_t first_tick = 0;
    if (whole_tick) {
        QM_TRY_BIND(first_tick, u32(r));
    } else {
        if (!allow_relative_tick) return std::unexpected(kLitterKickTick);
        QM_TRY_BIND(const std::uint8_t back, u8(r));
        // Unsigned arithmetic wraps: a base tick of 5 and a step back of 10 give 4294967291, not a
        // negative number.
        first_tick = base_tick - back;
    }
    // Set from the first tick even when the first amount is 0 and the tick itself is not kept.
    m.end_tick = first_tick + 2;
    // Code and tick are on the wire in either case and must be read to stay in step, but with an
    // amount of 0 they carry nothing and the defaults stay.
    if (m.first_amount != 0) {
        m.first_code = first_code;
        m.first_tick = first_tick;
    }
    QM_TRY_BIND(m.second_amount, u8(r));
    if (m.second_amount != 0) {
        QM_TRY_BIND(m.second_code, read_uint<std::uint8_t>(r, 3));
        QM_TRY_BIND(const bool second_whole, r.read_bit());
        if (second_whole) {
            QM_TRY_BIND(m.second_tick, u32(r));
        } else {
            // Counted back from the first tick, not from base_tick: a first tick of 1000 and a
            // step of 300 give 700. It works even if the first tick was not stored in the mover.
            QM_TRY_BIND(const std::uint32_t back, read_uint<std::uint32_t>(r, 14));
            m.second_tick = first_tick - back;
        }
    }
    // Each mover ends on a byte border, so the next one starts there.
    QM_TRY_VOID(r.align());
    return m;
}

Result<LitterKickEntry> read_litter_kick_entry(BitReader& r) {
    // A mover's body begins right after this bit, in the middle of a byte. read_litter_mover
    // aligns at its end, so this branch can return without doing so.
    QM_TRY_BIND(const bool mover, r.read_bit());
    if (mover) {
        // There is no base tick in this context, so the mover must carry its first tick in full.
        QM_TRY_BIND(LitterMover m, read_litter_mover(r, false, 0));
        return litter_kick::MoverEntry{m};
    }
    QM_TRY_BIND(const bool aged, r.read_bit());
    QM_TRY_BIND(const bool flag_a, r.read_bit());
    QM_TRY_BIND(const bool flag_b, r.read_bit());
    QM_TRY_BIND(const std::uint16_t word16, u16(r));
    QM_TRY_BIND(const std::uint8_t code, read_uint<std::uint8_t>(r, 3));
    QM_TRY_BIND(const std::uint8_t amount, u8(r));
    LitterKickEntry out;
    if (!aged) {
        if (amount == 0) return std::unexpected(kEmptyLitterKick);
        litter_kick::Plain p{flag_a, flag_b, word16, code, amount, 0, std::nullopt};
        QM_TRY_BIND(p.byte, u8(r));
        QM_TRY_BIND(const bool has_tick, r.read_bit());
        if (has_tick) {
            QM_TRY_BIND(p.tick, u32(r));
        }
        out = p;
    } else {
        if (amount == 0) return std::unexpected(kEmptyLitterKickEntry);
        litter_kick::Aged a{flag_a, flag_b, word16, code, amount, false, litter_kick::Age{}};
        QM_TRY_BIND(a.flag_c, r.read_bit());
        QM_TRY_BIND(const std::uint16_t age, read_uint<std::uint16_t>(r, 14));
        // 16383 is all ones in 14 bits and announces a whole tick, so the largest age that can be
        // sent directly is 16382. An age is kept as such, since there is nothing here to subtract
        // it from.
        if (age == 16383) {
            QM_TRY_BIND(const std::uint32_t tick, u32(r));
            a.tick = litter_kick::WholeTick{tick};
        } else {
            a.tick = litter_kick::Age{age};
        }
        out = a;
    }
    QM_TRY_VOID(r.align());
    return out;
}

Result<std::vector<LitterKickEntry>> read_litter_kick_entries(BitReader& r, std::uint32_t count) {
    return read_list<LitterKickEntry>(r, count, [&] { return read_litter_kick_entry(r); });
}

// Cells take 20 bits each with no padding, so three of them use 60 bits and end inside a byte.
Result<std::vector<std::uint32_t>> read_discovered_cells(BitReader& r, std::uint32_t count) {
    return read_list<std::uint32_t>(r, count, [&] { return read_uint<std::uint32_t>(r, 20); });
}

// The upper four bits are the stage; the lower four are not looked at. 0x52 has stage 5 and passes
// for each class, while stage 6 passes for classes 0 and 2 only. The run byte is let through
// before its bits are read as a stage.
bool plant_state_allowed(std::uint8_t plant_class, std::uint8_t state) {
    if (state == kPlantRunByte) return true;
    const std::uint8_t stage = state >> 4;
    if (stage <= 5) return true;
    if (stage == 6) return plant_class == 0 || plant_class == 2;
    return false;
}

// Kinds 261 and 284.
Result<std::vector<PlantStateEntry>> read_plant_states(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(const std::uint32_t base_tick, u32(r));
    std::vector<PlantStateEntry> out;
    // Groups follow one another, each with a count, two keys and its entries, until a count of 0
    // ends the list. A stream that stops without that 0 is an error.
    for (;;) {
        QM_TRY_VOID(need_bits(r, 16));
        QM_TRY_BIND(const std::uint16_t n, u16(r));
        if (n == 0) break;
        // 40 bits is the least an entry takes: 16 for the index, 8 for the state, 3 for the code
        // and 13 for the age.
        if (std::uint64_t{n} * 40 > r.remaining()) return std::unexpected(kCountExceedsFrame);
        QM_TRY_BIND(const std::uint32_t key_a, u32(r));
        QM_TRY_VOID(need_bits(r, 32));
        QM_TRY_BIND(const std::uint32_t key_b, u32(r));
        out.reserve(out.size() + n);
        for (std::uint32_t i = 0; i < n; ++i) {
            PlantStateEntry e{key_a, key_b, 0, 0, 0, 0};
            QM_TRY_BIND(e.index, u16(r));
            QM_TRY_BIND(e.state, u8(r));
            QM_TRY_BIND(e.code, read_uint<std::uint8_t>(r, 3));
            QM_TRY_BIND(const std::uint32_t age, read_uint<std::uint32_t>(r, 13));
            // All ones in 13 bits means that a whole tick follows; ages up to 8190 are subtracted
            // from the base tick.
            if (age == 8191) {
                QM_TRY_VOID(need_bits(r, 32));
                QM_TRY_BIND(e.tick, u32(r));
            } else {
                e.tick = base_tick - age;
            }
            out.push_back(e);
        }
    }
    return out;
}

namespace {

Result<chunk_plant::States> read_plant_state_runs(BitReader& r, std::uint8_t plant_class) {
    QM_TRY_BIND(const std::uint16_t n, u16(r));
    // The limit comes before the reservation. The bits left can't serve as a bound here, because a
    // run packs up to 256 sites into two bytes.
    if (n > kMaxPlantSites) return std::unexpected(kTooManyPlantSites);
    chunk_plant::States s{plant_class, {}};
    s.states.reserve(n);
    while (s.states.size() < n) {
        QM_TRY_BIND(const std::uint8_t v, u8(r));
        std::size_t run = 1;
        if (v == kPlantRunByte) {
            QM_TRY_BIND(const std::uint8_t extra, u8(r));
            // The byte after the run byte counts the repeats beyond the first, so 4 stands for
            // five sites and 0 for one.
            run = std::size_t{extra} + 1;
        }
        // The loop condition keeps the size below n, so the subtraction can't wrap. A run that
        // would go past n is refused, not cut, and the list thus ends with exactly n states.
        if (!plant_state_allowed(plant_class, v) || run > n - s.states.size()) {
            return std::unexpected(kInvalidPlantStateRun);
        }
        // A run is stored as that many copies of the run byte itself, so it remains visible in the
        // decoded states.
        s.states.insert(s.states.end(), run, v);
    }
    return s;
}

template <std::size_t N>
Result<std::array<std::uint8_t, N>> read_byte_array(BitReader& r) {
    std::array<std::uint8_t, N> out{};
    for (auto& b : out) {
        QM_TRY_BIND(b, u8(r));
    }
    return out;
}

}  // namespace

// Kind 270.
Result<event::ChunkPlants> read_chunk_plants(BitReader& r) {
    event::ChunkPlants e;
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(e.key_a, u32(r));
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(e.key_b, u32(r));
    QM_TRY_BIND(e.variant, u8(r));
    QM_TRY_BIND(e.stamp, u32(r));
    // The selector is either one of three special layouts, 253 to 255, or a plant class from 0 to
    // 4 whose states follow as runs. The values in between are refused.
    QM_TRY_BIND(const std::uint8_t selector, u8(r));
    if (selector == 255) {
        QM_TRY_BIND(const auto bytes, read_byte_array<8>(r));
        e.content = chunk_plant::Packed{bytes};
    } else if (selector == 254) {
        // This layout exists for variant 0 only, and the check comes before its 256 bytes are
        // read.
        if (e.variant != 0) return std::unexpected(kInvalidTileCover);
        QM_TRY_BIND(const auto bytes, read_byte_array<256>(r));
        e.content = chunk_plant::TileCover{bytes};
    } else if (selector == 253) {
        QM_TRY_BIND(const std::uint32_t count, u32(r));
        // An entry has 4 + 2 + 1 = 7 bytes. Dividing the space left avoids a product that could
        // overflow: with 160 bits left there are 20 bytes, so at most 2 entries. The bound also
        // limits the reservation below.
        if (count > r.remaining() / 8 / 7) return std::unexpected(kInvalidCrownHistory);
        chunk_plant::CrownHistory history;
        history.entries.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            CrownEntry c;
            QM_TRY_BIND(c.stamp, u32(r));
            QM_TRY_BIND(c.value, u16(r));
            QM_TRY_BIND(c.byte, u8(r));
            history.entries.push_back(c);
        }
        e.content = std::move(history);
    } else if (selector >= 5) {
        return std::unexpected(kUnknownPlantClass);
    } else {
        QM_TRY_BIND(e.content, read_plant_state_runs(r, selector));
    }
    return e;
}

// Kinds 276 and 277.
Result<std::vector<LitterMover>> read_litter_movers(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 16));
    QM_TRY_BIND(const std::uint16_t n, u16(r));
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(const std::uint32_t base_tick, u32(r));
    // The shortest mover has 112 bits: no slots, a 24-bit identity, 8-bit offsets, a relative
    // first tick and no second amount.
    if (std::uint64_t{n} * 112 > r.remaining()) return std::unexpected(kCountExceedsFrame);
    return read_list<LitterMover>(r, n, [&] { return read_litter_mover(r, true, base_tick); });
}

// Kind 283.
Result<event::LitterKickList> read_litter_kick_list(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 16));
    QM_TRY_BIND(const std::uint8_t n, u8(r));
    event::LitterKickList e;
    QM_TRY_BIND(e.header, u8(r));
    // 40 bits is the shortest entry, a plain one without a tick. The other forms are longer, so no
    // valid list is refused here.
    if (std::uint64_t{n} * 40 > r.remaining()) return std::unexpected(kCountExceedsFrame);
    QM_TRY_BIND(e.entries, read_litter_kick_entries(r, n));
    return e;
}

// Kind 281.
Result<event::DiscoveryGrid> read_discovery_grid(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(const std::uint32_t key_a, u32(r));
    QM_TRY_VOID(need_bits(r, 32));
    QM_TRY_BIND(const std::uint32_t key_b, u32(r));
    QM_TRY_BIND(const std::uint16_t width, u16(r));
    QM_TRY_BIND(const std::uint16_t height, u16(r));
    // Widened first, because the product of two 16-bit numbers can exceed a 32-bit int.
    const std::uint64_t cells = std::uint64_t{width} * height;
    if (cells < 1 || cells > kMaxDiscoveryCells) return std::unexpected(kDiscoveryGridSize);
    // One bit for each cell, rounded up to whole bytes: 10 cells take 2 bytes.
    QM_TRY_BIND(auto bytes, r.read_bytes(static_cast<std::size_t>((cells + 7) / 8)));
    auto grid = DiscoveryGrid::create(key_a, key_b, width, height, std::move(bytes));
    // The size was right, but create can still turn down the combination of keys, dimensions and
    // bytes.
    if (!grid) return std::unexpected(kDiscoveryGridFit);
    return event::DiscoveryGrid{std::move(*grid)};
}

// Kind 282.
Result<event::DiscoveredCells> read_discovered_cells_event(BitReader& r) {
    QM_TRY_VOID(need_bits(r, 16));
    QM_TRY_BIND(const std::uint16_t n, u16(r));
    // An empty list is an error in this event, unlike in the other counted lists. The upper limit
    // keeps the cells within 1024 * 20 bits, or 2560 bytes.
    if (n < 1 || n > 1024) return std::unexpected(kDiscoveredCellsCount);
    event::DiscoveredCells e;
    QM_TRY_BIND(e.cells, read_discovered_cells(r, n));
    return e;
}

}  // namespace qm::wire
