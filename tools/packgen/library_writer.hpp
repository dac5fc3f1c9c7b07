#pragma once

#include <cstdint>
#include <vector>

#include "qm_formats/library.hpp"

namespace qm::packgen {

// "library.bin" as given: each page's season count is the number of seasons it holds.
std::vector<std::uint8_t> write_library(const library::ArtLibrary& library);

// A small valid library: four palettes of graded colours, two terrain layers, two tuft levels
// and two object textures.
library::ArtLibrary sample_library();

}  // namespace qm::packgen
