#pragma once

#include "qm_formats/plant.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

// The 80 slot codes, class 0 first.
void write_slot_tables(ByteWriter& out, const plant::SlotTables& tables);
// One class's stored site list: count, the 17-byte sites, then the chunk table as given.
void write_sites(ByteWriter& out, const plant::PlantSites& sites);

}  // namespace qm::packgen
