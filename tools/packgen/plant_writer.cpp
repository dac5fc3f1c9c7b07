/*
 * Appends slot codes and site lists to a writer the caller owns, without a header, so the caller
 * fixes where they stand in its file.
 */
#include "tools/packgen/plant_writer.hpp"

#include "qm_core/result.hpp"

namespace qm::packgen {

void write_slot_tables(ByteWriter& out, const plant::SlotTables& tables) {
    for (const auto& slots : tables) {
        for (const std::uint16_t code : slots) out.u16(code);
    }
}

void write_sites(ByteWriter& out, const plant::PlantSites& sites) {
    check(sites.sites.size() <= 0xFFFF'FFFF, "a site list counts its sites in 32 bits");
    out.u32(static_cast<std::uint32_t>(sites.sites.size()));
    for (const auto& site : sites.sites) {
        out.u32(site.grid_index);
        out.f32(site.position.x);
        out.f32(site.position.y);
        out.f32(site.position.z);
        out.u8(site.state);
    }
    // No count is stored for this table, so a reader must know its length beforehand.
    for (const std::uint32_t entry : sites.chunk_table) out.u32(entry);
}

}  // namespace qm::packgen
