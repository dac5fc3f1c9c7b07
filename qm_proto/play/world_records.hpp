/*
 * Pairs each plain struct with a json::Record specialization whose tuple ties a JSON key to a
 * member. The generic JSON code works from that tuple, so a member added to a struct but not to
 * its tuple still counts in operator== yet does not travel. Both records refuse unknown keys, so a
 * sender that adds a key fails with readers that do not list it yet.
 */
#pragma once

// The two records that world events carry whole as JSON: the welcome on entry and the
// weather and time of the environment.

#include <cstdint>
#include <tuple>

#include "qm_core/move_state.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/play/movement_records.hpp"
#include "qm_proto/play/sky_records.hpp"

namespace qm {

struct Welcome {
    Mover mover;
    SkySettings sky;
    // 16384 is a quarter turn, and a stored sum wraps past 65535 to 0, so it stays a direction.
    std::uint16_t heading = 0;  // 65536 to a turn
    MoveState state;
    friend bool operator==(const Welcome&, const Welcome&) = default;
};

struct Environment {
    float snow_depth = 0.0f;
    std::int64_t litter_epoch_unix = 0;
    std::int64_t unix_seconds = 0;
    WorldCalendar calendar;
    std::uint16_t wind_direction = 0;  // 65536 to a turn
    float wind_strength = 0.0f;
    float rain = 0.0f;
    float snow = 0.0f;
    float cloud_cover = 0.0f;
    friend bool operator==(const Environment&, const Environment&) = default;
};

}  // namespace qm

template <>
struct qm::json::Record<qm::Welcome> {
    static constexpr std::string_view name = "Welcome";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The order here is also the order of values in the array form, so a swap changes the format.
    static constexpr auto fields =
        std::tuple{field("mover", &qm::Welcome::mover), field("sky", &qm::Welcome::sky),
                   field("heading", &qm::Welcome::heading), field("state", &qm::Welcome::state)};
};

template <>
struct qm::json::Record<qm::Environment> {
    static constexpr std::string_view name = "Environment";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        field("snow_depth", &qm::Environment::snow_depth),
        field("litter_epoch_unix", &qm::Environment::litter_epoch_unix),
        field("unix_seconds", &qm::Environment::unix_seconds),
        field("calendar", &qm::Environment::calendar),
        field("wind_direction", &qm::Environment::wind_direction),
        field("wind_strength", &qm::Environment::wind_strength),
        field("rain", &qm::Environment::rain),
        field("snow", &qm::Environment::snow),
        field("cloud_cover", &qm::Environment::cloud_cover)};
};
