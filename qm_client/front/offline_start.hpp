#pragma once

// Where an offline walk on the local planet pack starts, apart from the walk's own record so
// that the world request can carry it.

#include <cstdint>

namespace qm::walk {

struct OfflineStart {
    std::uint32_t flags = 0;  // bit 0: the time of day is fixed
    float time_of_day = 0.0f;  // half-hours into the half-day
    double start_a = 0.0;      // the start's height
    float start_b = 0.0f;      // the start's z
    float heading_degrees = 0.0f;
};

inline constexpr std::uint32_t kFixedTimeOfDay = 1;

}  // namespace qm::walk
