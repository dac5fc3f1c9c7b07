#pragma once

#include <string>
#include <vector>

#include "qm_formats/festival.hpp"

namespace qm::packgen {

// "festivals.json".
std::string write_festivals(const std::vector<formats::Festival>& festivals);

// A midsummer fair and a feast over the year's end.
std::vector<formats::Festival> sample_festivals();

}  // namespace qm::packgen
