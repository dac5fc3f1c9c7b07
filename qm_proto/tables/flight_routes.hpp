#pragma once

// The JSON forms of continent geometry and the flight routes of "flight-routes.json". The
// records themselves are the shared collision records; the reading checks no values: users
// call Prism::check before they read a footprint, and the route checks are the session's.

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "qm_core/colliders.hpp"
#include "qm_core/tiles.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/play/position_json.hpp"

namespace qm {

struct FlightRoute {
    std::array<std::uint16_t, 2> points{};  // the two flight points the route joins
    Platform path;  // its id is the route id; no prisms; its path is the flight path
    friend bool operator==(const FlightRoute&, const FlightRoute&) = default;

    // The whole text: exactly one JSON array of routes, white space around it.
    static json::Result<std::vector<FlightRoute>> from_json(std::string_view text);
};

}  // namespace qm

template <>
struct qm::json::Record<qm::Vec2> {
    static constexpr std::string_view name = "Vec2";
    static constexpr auto fields = std::tuple{field("x", &Vec2::x), field("z", &Vec2::z)};
};

template <>
struct qm::json::Record<qm::TopPlane> {
    static constexpr std::string_view name = "TopPlane";
    static constexpr auto fields = std::tuple{field("x", &TopPlane::x), field("z", &TopPlane::z),
                                              field("constant", &TopPlane::constant)};
};

template <>
struct qm::json::Enum<qm::PrismKind> {
    static constexpr std::array<std::string_view, 3> names{"solid", "water_volume",
                                                           "climb_surface"};
};

template <>
struct qm::json::Record<qm::Prism> {
    static constexpr std::string_view name = "Prism";
    // The optional ids are not defaults: the array form holds all nine values.
    static constexpr auto fields = std::tuple{field("id", &Prism::id),
                                              field("vertex_count", &Prism::vertex_count),
                                              field("vertices", &Prism::vertices),
                                              field("y_min", &Prism::y_min),
                                              field("top", &Prism::top),
                                              field("kind", &Prism::kind),
                                              field("surface_type", &Prism::surface_type),
                                              field("switch_id", &Prism::switch_id),
                                              field("platform_id", &Prism::platform_id)};
};

template <>
struct qm::json::Record<qm::PathNode> {
    static constexpr std::string_view name = "PathNode";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        field("position", &PathNode::position), field("heading", &PathNode::heading),
        field("wait_ticks", &PathNode::wait_ticks), field("travel_ticks", &PathNode::travel_ticks)};
};

template <>
struct qm::json::Record<qm::Platform> {
    static constexpr std::string_view name = "Platform";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("id", &Platform::id), field("prisms", &Platform::prisms),
                   field("path", &Platform::path)};
};

template <>
struct qm::json::Record<qm::FlightRoute> {
    static constexpr std::string_view name = "FlightRoute";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("points", &FlightRoute::points), field("path", &FlightRoute::path)};
};
