#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qm_proto/tables/flight_routes.hpp"

namespace qm::packgen {

inline constexpr std::uint64_t kSampleRouteId = 100;

// "flight-routes.json": the routes as one JSON array, in this order.
std::string write_flight_routes(const std::vector<FlightRoute>& routes);

// One route over the collision block's centre tile, from flight point 1 to flight point 2:
// three nodes, 40 path ticks from each to the next.
std::vector<FlightRoute> sample_flight_routes();

}  // namespace qm::packgen
