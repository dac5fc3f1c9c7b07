/*
 * Reads, checks and builds plant data: species slot tables, site lists grouped into 256 chunks,
 * and switch ids for trees. Each reader ends in its own checker, so read_slot_tables and
 * read_sites hand back only data that passed. Site states depend on the slot tables as well, so
 * check_site_states is a separate step that needs both. chunk_of is the one mapping from position
 * to chunk, and both the table checker and bucket_sites use it, so they agree on borders. Bad data
 * comes back as an error value, while a bad class or chunk number goes to check().
 */
#include "qm_formats/plant.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/result.hpp"

namespace qm::plant {

namespace {

// Maps a coordinate to one of 16 strips 32 wide: 31.99 gives 0, 32 gives 1, 600 gives 15.
std::uint32_t saturating_quotient(float coordinate) {
    const float q = coordinate / 32.0f;
    // The test is negated because a comparison with NaN is false. Both range tests must stay ahead
    // of the cast, which is undefined for values an unsigned integer can't hold.
    if (!(q >= 0.0f)) return 0;  // negative or NaN
    if (q >= 15.0f) return 15;
    return static_cast<std::uint32_t>(q);
}

std::uint8_t highest_initial_stage(std::size_t plant_class) {
    return plant_class == 0 || plant_class == 2 ? 6 : 5;
}

}  // namespace

Result<SlotTables> read_slot_tables(PackReader& reader) {
    QM_TRY_LET(codes, reader.read_u16s(kClassCount * kSlotCount));
    SlotTables tables{};
    for (std::size_t c = 0; c < kClassCount; ++c) {
        // Codes are stored class by class, so class 2 starts at code 32.
        std::copy_n(codes->begin() + static_cast<std::ptrdiff_t>(c * kSlotCount), kSlotCount,
                    tables[c].begin());
    }
    QM_TRY_VOID(check_slot_tables(tables));
    return tables;
}

Result<void> check_slot_tables(const SlotTables& tables) {
    for (const auto& slots : tables) {
        // Index of the first zero, or 16 for a full row, which leaves the gap search below an
        // empty range.
        const std::size_t used =
            static_cast<std::size_t>(std::find(slots.begin(), slots.end(), 0) - slots.begin());
        if (std::any_of(slots.begin() + static_cast<std::ptrdiff_t>(used), slots.end(),
                        [](std::uint16_t code) { return code != 0; })) {
            return std::unexpected(kSlotGap);
        }
        // Looks for each code among those before it: in {5, 7, 5}, i = 2 finds 5 at index 0 and is
        // refused. Stopping at used keeps the zeros from counting as repeats.
        for (std::size_t i = 1; i < used; ++i) {
            if (std::find(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(i),
                          slots[i]) != slots.begin() + static_cast<std::ptrdiff_t>(i)) {
                return std::unexpected(kSlotRepeat);
            }
        }
    }
    return {};
}

std::uint8_t used_slots(const SlotTables& tables, std::size_t plant_class) {
    check(plant_class < kClassCount, "plant class outside 0 to 4");
    const auto& slots = tables[plant_class];
    // Counts up to the first zero, so the result is the full count only for a row without gaps.
    return static_cast<std::uint8_t>(std::find(slots.begin(), slots.end(), 0) - slots.begin());
}

Result<PlantSites> read_sites(PackReader& reader, std::size_t plant_class) {
    check(plant_class < kClassCount, "plant class outside 0 to 4");
    QM_TRY_LET(count, reader.read_u32());
    // Must precede the resize, so that a count too large for the class or for the bytes left is
    // refused before memory is reserved for it.
    QM_TRY_VOID(reader.check_section(*count, kSiteLimit[plant_class], kStoredSiteSize));
    PlantSites out;
    out.sites.resize(*count);
    for (PlantSite& site : out.sites) {
        // Separate statements fix the stored order of the fields: 4 + 3 * 4 + 1 = 17 bytes.
        auto grid_index = reader.read_u32();
        auto x = reader.read_f32();
        auto y = reader.read_f32();
        auto z = reader.read_f32();
        auto state = reader.read_u8();
        if (!grid_index || !x || !y || !z || !state)
            return std::unexpected(formats::kTruncatedRecord);
        site = PlantSite{*grid_index, Position{*x, *y, *z}, *state};
    }
    QM_TRY_LET(table, reader.read_u32s(kChunkTableSize));
    out.chunk_table = std::move(*table);
    QM_TRY_VOID(check_chunk_table(out, plant_class));
    return out;
}

Result<void> check_chunk_table(const PlantSites& list, std::size_t plant_class) {
    check(plant_class < kClassCount, "plant class outside 0 to 4");
    const auto& table = list.chunk_table;
    const std::size_t count = list.sites.size();
    // A first entry above zero would leave the sites before it in no chunk, unchecked.
    if (table.size() != kChunkTableSize || table[kChunkCount] != count || table[0] != 0) {
        return std::unexpected(kChunkTableMismatch);
    }
    for (std::uint32_t k = 0; k < kChunkCount; ++k) {
        if (table[k + 1] < table[k]) return std::unexpected(kChunkTableUnordered);
        // An entry past the end is found unordered at a later chunk, since the last entry is the
        // count.
        const std::size_t end = std::min<std::size_t>(table[k + 1], count);
        for (std::size_t i = table[k]; i < end; ++i) {
            const PlantSite& site = list.sites[i];
            const auto& p = site.position;
            // The x and z ranges are tested apart from the chunk because chunk_of clamps: x = 512
            // would land in column 15 and could match. The height only has to be finite.
            const bool inside = site.grid_index < kSiteLimit[plant_class] && std::isfinite(p.x) &&
                                std::isfinite(p.y) && std::isfinite(p.z) && p.x >= 0.0f &&
                                p.x < 512.0f && p.z >= 0.0f && p.z < 512.0f &&
                                chunk_of(p.x, p.z) == k;
            if (!inside) return std::unexpected(kSiteOutside);
            // The first site of a chunk is exempt, since its predecessor belongs to an earlier
            // chunk and may have a higher index. Equality is refused too, which rules out
            // duplicates within a chunk.
            if (i > table[k] && site.grid_index <= list.sites[i - 1].grid_index) {
                return std::unexpected(kSitesUnordered);
            }
        }
    }
    return {};
}

Result<void> check_site_states(const PlantSites& list, std::size_t plant_class,
                               const SlotTables& tables) {
    check(plant_class < kClassCount, "plant class outside 0 to 4");
    for (const PlantSite& site : list.sites) {
        const std::uint8_t stage = site.state >> 4;
        const std::uint8_t slot = site.state & 15;
        // Has to come before the stage limit, which 15 would fail.
        if (stage == kEmptyStage) {
            if (slot != 0) return std::unexpected(kEmptySiteSlot);
            continue;
        }
        if (stage >= 8) return std::unexpected(kUnknownStage);
        // Stage 7 gets past the test above but is too late for a start in any class. State 0x61 in
        // class 0 has an allowed stage, yet needs slot 1 to hold a species.
        if (stage > highest_initial_stage(plant_class) || tables[plant_class][slot] == 0) {
            return std::unexpected(kInvalidInitialState);
        }
    }
    return {};
}

std::uint32_t chunk_of(float x, float z) {
    return saturating_quotient(z) * 16 + saturating_quotient(x);
}

PlantSites bucket_sites(std::vector<PlantSite> sites) {
    std::stable_sort(sites.begin(), sites.end(), [](const PlantSite& a, const PlantSite& b) {
        const std::uint32_t ca = chunk_of(a.position.x, a.position.z);
        const std::uint32_t cb = chunk_of(b.position.x, b.position.z);
        if (ca != cb) return ca < cb;
        return a.grid_index < b.grid_index;
    });
    PlantSites out;
    out.chunk_table.assign(kChunkTableSize, 0);
    // Each count goes one entry to the right, so the running sum below turns entry k into the
    // number of sites before chunk k. Two sites in chunk 1 and one in chunk 3 give 0, 0, 2, 2, 3
    // and then 3 to the end.
    for (const PlantSite& site : sites)
        ++out.chunk_table[chunk_of(site.position.x, site.position.z) + 1];
    for (std::uint32_t k = 0; k < kChunkCount; ++k) out.chunk_table[k + 1] += out.chunk_table[k];
    out.sites = std::move(sites);
    return out;
}

// The span points into list.sites, so it is valid only while that vector lives unchanged.
std::span<const PlantSite> chunk_sites(const PlantSites& list, std::uint32_t chunk) {
    check(chunk < kChunkCount, "chunk outside tile");
    check(list.chunk_table.size() == kChunkTableSize,
          "site list chunk table does not match its sites");
    const std::uint32_t begin = list.chunk_table[chunk];
    const std::uint32_t end = list.chunk_table[chunk + 1];
    check(begin <= end && end <= list.sites.size(),
          "site list chunk table does not match its sites");
    return std::span(list.sites).subspan(begin, end - begin);
}

Result<std::uint64_t> tree_switch_id(std::int32_t tile_x, std::int32_t tile_z,
                                     std::uint32_t grid_index) {
    if (grid_index > 0xFFFF) return std::unexpected(kGridOutsideSwitchRange);
    if (tile_x < -32768 || tile_x > 32767 || tile_z < -32768 || tile_z > 32767) {
        return std::unexpected(kTileOutsideSwitchRange);
    }
    // Narrowing to 16 unsigned bits keeps a negative tile from spilling into higher bits: -1
    // becomes 0xFFFF. decode_tree_switch_id restores the sign.
    const auto x16 = static_cast<std::uint16_t>(tile_x);
    const auto z16 = static_cast<std::uint16_t>(tile_z);
    return kTreeSwitchBit | std::uint64_t{x16} << 32 | std::uint64_t{z16} << 16 | grid_index;
}

}  // namespace qm::plant
