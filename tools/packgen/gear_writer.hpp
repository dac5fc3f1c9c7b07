#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qm_formats/gear_file.hpp"

namespace qm::packgen {

using GearEntry = std::pair<std::uint32_t, gear::GearFamily>;

// The families in the order given, repeats included, so tests can store what a reader refuses.
std::vector<std::uint8_t> write_gear_file(std::span<const GearEntry> families, std::uint16_t version = 2);
std::vector<std::uint8_t> write_gear_file(const gear::GearFile& file, std::uint16_t version = 2);

}  // namespace qm::packgen
