/*
 * Encodes a whole continent or a single part of it; the part writers append to the caller's
 * ByteWriter, so a part can also be written on its own.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "qm_formats/continent.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

void write_no_fly_area(ByteWriter& out, const continent::NoFlyArea& area);
void write_path_node(ByteWriter& out, const continent::PathNode& node);
void write_platform(ByteWriter& out, const continent::Platform& platform);
void write_tree_species(ByteWriter& out, const continent::TreeSpecies& species);
// A whole "continent.bin".
std::vector<std::uint8_t> write_continent(const continent::Continent& continent);

}  // namespace qm::packgen
