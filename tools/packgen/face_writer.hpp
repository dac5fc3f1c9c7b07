/*
 * Turns a face file held in memory into its stored bytes.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "qm_formats/face_file.hpp"

namespace qm::packgen {

std::vector<std::uint8_t> write_face_file(const character::FaceFile& file);

}  // namespace qm::packgen
