#pragma once

#include <cstdint>

namespace qm {

// Where a continent lies on the planet; degrees.
struct ContinentPlace {
    std::uint16_t continent = 0;
    double latitude = 0.0;   // of the continent's origin, north positive
    double longitude = 0.0;  // of the continent's origin, east positive
    double heading = 0.0;    // at 0 the continent's +z points north and +x east
    friend bool operator==(const ContinentPlace&, const ContinentPlace&) = default;
};

}  // namespace qm
