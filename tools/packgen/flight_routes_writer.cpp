/*
 * Writes flight routes as JSON and supplies a single sample route whose heights are relative to
 * kGroundHeight.
 */
#include "tools/packgen/flight_routes_writer.hpp"

#include "qm_proto/json/record.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::packgen {

std::string write_flight_routes(const std::vector<FlightRoute>& routes) { return json::write(routes); }

std::vector<FlightRoute> sample_flight_routes() {
    FlightRoute route;
    route.points = {1, 2};
    route.path.id = kSampleRouteId;
    // The nodes are 30, 40 and 30 above the ground; the last has 0 travel ticks because no node
    // follows it.
    route.path.path = {
        {{200.0f, kGroundHeight + 30.0f, 200.0f}, 0, 0, 40},
        {{260.0f, kGroundHeight + 40.0f, 200.0f}, 0, 0, 40},
        {{320.0f, kGroundHeight + 30.0f, 260.0f}, 16384, 0, 0},
    };
    return {route};
}

}  // namespace qm::packgen
