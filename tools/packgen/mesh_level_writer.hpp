#pragma once

#include "qm_formats/mesh_level.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

// One stored mesh level; the counts come from the lists' sizes.
void write_level(ByteWriter& out, const character::MeshLevel& level);

}  // namespace qm::packgen
