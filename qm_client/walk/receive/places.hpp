#pragma once

// The receive step's handlers of the world's messages about places: the flight points the
// character knows with the names of the places they stand at, the special events and the
// discovered cells of the map.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm_client/walk/pick/places.hpp"
#include "qm_client/walk/receive/notices.hpp"
#include "qm_formats/services.hpp"

namespace qm::receive {

// One step over the flight points from `at`: the next point that stands in the service table
// and has a named place, with that place's name; `at` moves past it. None at the end. A point
// past the table is passed to `skipped`.
std::optional<std::pair<std::uint16_t, std::string>> next_slot_update(
    std::span<const std::uint16_t> points, std::size_t& at, const formats::ServiceTable* table,
    std::span<const places::Place> labels, const std::function<void(std::uint16_t)>& skipped = {});

// The points by index with the names of the nearest places; for a repeated index the last.
std::map<std::uint16_t, std::string> flight_point_names(std::span<const std::uint16_t> points,
                                                        const formats::ServiceTable* table,
                                                        std::span<const places::Place> labels,
                                                        const std::function<void(std::uint16_t)>& skipped = {});

// The labels of the scene's places, which name the flight points until the world map exists.
std::vector<places::Place> scene_places(const walk::Walk& walk);

// 2: the walk's known points grow; the names of the points, for the flight panel.
std::map<std::uint16_t, std::string> known_flight_points(walk::Walk& walk, std::span<const std::uint16_t> points,
                                                         std::FILE* err, Instant now);
// 3
void special_events(walk::Walk& walk, std::vector<wire::SpecialEvent> events);
// 4: a new grid replaces the old; cells set their bits, those past the grid are refused.
void discovery(walk::Walk& walk, walk::world_event::Discovery d, std::FILE* err, Instant now);

}  // namespace qm::receive
