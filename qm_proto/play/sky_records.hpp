/*
 * Pairs plain value structs with JSON records that tie each key to the member it fills. The order
 * of a fields tuple is also the order of the array form, so moving an entry changes which array
 * element lands in which member. PlanetPlace has no record here: planet_place computes it from
 * SkySettings and a point on the ground.
 */
#pragma once

// The world's sky settings that the welcome carries and the calendar that the environment
// event carries, with the record of a place on the planet that follows from them.

#include <cstdint>
#include <optional>
#include <tuple>

#include "qm_core/continent_place.hpp"
#include "qm_core/sky.hpp"
#include "qm_core/tiles.hpp"
#include "qm_proto/json/record.hpp"

namespace qm {

// planet_place uses the radius and the continent and leaves the orbits alone.
struct SkySettings {
    OrbitSettings orbits;
    // In metres. The default 0 gives no place, since planet_place returns nothing for a radius
    // that is not finite and above 0.
    double planet_radius_m = 0.0;
    // Ground point (0, 0) lies at this latitude and longitude. With heading 0, z adds to the
    // latitude and x to the longitude: at a radius of 6371000 m, about 111195 m of z is one
    // degree.
    ContinentPlace continent;
    friend bool operator==(const SkySettings&, const SkySettings&) = default;
};

// The calendar itself is not checked: any month and day that fit their width read.
struct GregorianDate {
    // Signed, so a year such as -44 reads.
    std::int64_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    friend bool operator==(const GregorianDate&, const GregorianDate&) = default;
};

struct WorldCalendar {
    std::int64_t unix_seconds = 0;
    GregorianDate date;
    std::int64_t game_day = 0;
    // Limited by its width alone: -1 and 4294967296 are refused, but a number past the end of a
    // day reads.
    std::uint32_t second_of_game_day = 0;
    friend bool operator==(const WorldCalendar&, const WorldCalendar&) = default;
};

// A place on the planet as the sun and season model takes it, in degrees.
struct PlanetPlace {
    float latitude = 0.0f;   // -89.9 to 89.9
    // planet_place wraps into this range, so 190 becomes -170.
    float longitude = 0.0f;  // -180 (included) to 180 (excluded)
    friend bool operator==(const PlanetPlace&, const PlanetPlace&) = default;
};

}  // namespace qm

template <>
struct qm::json::Record<qm::MoonOrbit> {
    static constexpr std::string_view name = "MoonOrbit";
    // Without an unknown_keys setting, extra keys in a moon are passed over, while a missing one
    // such as albedo is still an error.
    static constexpr auto fields =
        std::tuple{field("sidereal_period_days", &MoonOrbit::sidereal_period_days),
                   field("distance_radii", &MoonOrbit::distance_radii),
                   field("angular_diameter_deg", &MoonOrbit::angular_diameter_deg),
                   field("inclination_deg", &MoonOrbit::inclination_deg),
                   field("ascending_node_deg", &MoonOrbit::ascending_node_deg),
                   field("argument_at_epoch_deg", &MoonOrbit::argument_at_epoch_deg),
                   field("albedo", &MoonOrbit::albedo)};
};

template <>
struct qm::json::Record<qm::OrbitSettings> {
    static constexpr std::string_view name = "OrbitSettings";
    static constexpr auto fields =
        std::tuple{field("axial_tilt_deg", &OrbitSettings::axial_tilt_deg),
                   field("moons", &OrbitSettings::moons)};  // exactly three
};

template <>
struct qm::json::Record<qm::ContinentPlace> {
    static constexpr std::string_view name = "ContinentPlace";
    static constexpr auto fields = std::tuple{field("continent", &ContinentPlace::continent),
                                              field("latitude", &ContinentPlace::latitude),
                                              field("longitude", &ContinentPlace::longitude),
                                              field("heading", &ContinentPlace::heading)};
};

template <>
struct qm::json::Record<qm::SkySettings> {
    static constexpr std::string_view name = "SkySettings";
    // Covers this level alone: an extra key inside orbits or continent still reads, because their
    // records do not refuse it.
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("orbits", &SkySettings::orbits),
                   field("planet_radius_m", &SkySettings::planet_radius_m),
                   field("continent", &SkySettings::continent)};
};

template <>
struct qm::json::Record<qm::GregorianDate> {
    static constexpr std::string_view name = "GregorianDate";
    static constexpr auto fields =
        std::tuple{field("year", &GregorianDate::year), field("month", &GregorianDate::month),
                   field("day", &GregorianDate::day)};
};

template <>
struct qm::json::Record<qm::WorldCalendar> {
    static constexpr std::string_view name = "WorldCalendar";
    // The date is a record of its own, so the array form nests: [-86400, [-44, 13, 0], -2, 43199].
    static constexpr auto fields =
        std::tuple{field("unix_seconds", &WorldCalendar::unix_seconds),
                   field("date", &WorldCalendar::date), field("game_day", &WorldCalendar::game_day),
                   field("second_of_game_day", &WorldCalendar::second_of_game_day)};
};
