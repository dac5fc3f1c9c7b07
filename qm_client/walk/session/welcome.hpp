#pragma once

// The world's welcome: the authoritative start state checked, the server's tuning, the pack's
// flight routes and mounts, the sky and the start heading taken, and the continent around the
// character asked for.

#include <string_view>

#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_proto/tables/flight_routes.hpp"
#include "qm_proto/wire/events.hpp"

namespace qm::session {

inline constexpr std::string_view kInvalidFlightEndpoints = "invalid flight endpoints, id or prisms";
inline constexpr std::string_view kFlightPathNodes = "a flight path needs 2 to 1024 nodes";
inline constexpr std::string_view kInvalidFlightTiming = "invalid flight path timing or position";

inline constexpr std::string_view kFlightRoutesFileName = "flight-routes.json";
inline constexpr std::string_view kMountsFileName = "mounts.bin";

inline constexpr std::size_t kMaxFlightNodes = 1024;

// Every welcome repeats the whole set-up; what a failing step leaves changed stays.
Outcome<void> prepare_collision(Session& session, wire::event::Welcome welcome);

// The first refusal of a route, in the order the checks run; nothing for a route that flies.
std::optional<std::string_view> route_refusal(const FlightRoute& route);

}  // namespace qm::session
