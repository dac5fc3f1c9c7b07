/*
 * Tests whether a day falls in a festival's range and reads the festival list from JSON.
 */
#include "qm_formats/festival.hpp"

namespace qm::formats {

bool DayRange::contains(const Festival& festival, std::uint8_t month, std::uint8_t day) {
    const std::uint16_t d = FestivalDay{month, day}.key();
    const std::uint16_t f = festival.first.key();
    const std::uint16_t l = festival.last.key();
    if (f <= l) return f <= d && d <= l;
    // The range runs over the year's end: from 12/30 (3102) to 1/2 (258), 12/31 is 3103 and
    // matches the first half.
    return d >= f || d <= l;
}

json::Result<std::vector<Festival>> read_festivals(std::string_view text) {
    return json::read<std::vector<Festival>>(text);
}

}  // namespace qm::formats
