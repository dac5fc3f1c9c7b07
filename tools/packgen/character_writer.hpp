#pragma once

#include <cstdint>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

// A quaternion component as stored: rounded to 1/32767 and clamped to the i16 range.
std::int16_t stored_component(float value);

void write_pose(ByteWriter& out, const character::BodyPose& pose);
// Version 2 drops the sockets, the mask, the marks and the additive flag.
void write_body(ByteWriter& out, const character::Body& body, bool version3);
std::vector<std::uint8_t> write_character_file(const character::CharacterFile& file, std::uint16_t version = 3);

}  // namespace qm::packgen
