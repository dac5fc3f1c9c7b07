/*
 * Reads a whole route list in one typed parse, passing any error on.
 */
#include "qm_proto/tables/flight_routes.hpp"

namespace qm {

json::Result<std::vector<FlightRoute>> FlightRoute::from_json(std::string_view text) {
    return json::read<std::vector<FlightRoute>>(text);
}

}  // namespace qm
