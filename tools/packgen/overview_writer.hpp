#pragma once

#include <cstdint>
#include <vector>

#include "qm_formats/overview.hpp"
#include "tools/packgen/byte_writer.hpp"

namespace qm::packgen {

// Whole files, written as given (valid or not).
std::vector<std::uint8_t> write_planet(const overview::Planet& planet);
std::vector<std::uint8_t> write_continent_overview(const overview::ContinentOverview& overview);
std::vector<std::uint8_t> write_overview_tile(const overview::OverviewTile& tile);

// A planet of radius 6000 on a 4 x 2 grid with one place, continent `continent`.
overview::Planet sample_planet(std::uint16_t continent);
// The overview of a continent of 2 x 1 tiles from (-1, 0); no water but in its first row.
overview::ContinentOverview sample_continent_overview(std::uint16_t continent);
overview::OverviewTile sample_overview_tile(std::int32_t x, std::int32_t z);

}  // namespace qm::packgen
