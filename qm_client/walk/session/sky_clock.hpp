#pragma once

// The world's clock and weather as the last environment sample gave them, and the view
// distance settings the walk hands the session with them.

#include <cstdint>

#include "qm_proto/play/sky_records.hpp"
#include "qm_proto/play/world_records.hpp"

namespace qm::walk {

struct SkyClock {
    std::int64_t unix_seconds = 0;
    double clock_position = 0.0;   // half-hours into the world's half-day, 0 to 24
    double season_position = 0.0;  // the Sun's ecliptic longitude / 90, 0 to 4
    float wind_direction = 0.0f;   // radians
    float wind_strength = 0.0f;
    float cloud_cover = 0.0f;  // 0 to 1
    float rain = 0.0f;
    float snow = 0.0f;
    float snow_depth = 0.0f;
    std::int64_t litter_epoch_unix = 0;
    WorldCalendar calendar;
    // How far the world is drawn: the frame's foliage scale and quality (the high preset draws
    // farther), and the continent loader loads enough tiles around the character to cover it.
    float distance_scale = 1.0f;
    bool wide_distance = false;  // the world entry's desktop tier
};

// Takes the sample as the world's state at this instant.
void apply_state_sample(SkyClock& sky, const Environment& sample);

// The year the clock's seasons count from: the civil year of its instant, or the one before
// while the winter that began in it lasts into January to March.
std::int32_t season_year(const SkyClock& sky);

}  // namespace qm::walk
