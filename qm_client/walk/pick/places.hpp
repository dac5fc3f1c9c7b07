#pragma once

// The nearest of a list of named places to a ground point, with the compass bearing and the
// distance to it: the HUD's place readout and the naming of a world update's points.

#include <optional>
#include <span>
#include <string>

namespace qm::places {

// A named place as the caller lists it; a place with the skip flag never counts.
struct Place {
    std::string name;
    float x = 0.0f;  // metres
    float z = 0.0f;
    bool skip = false;
};

struct NearestPlace {
    std::string name;
    float bearing = 0.0f;   // degrees in [0, 360): 0 towards -z, 90 towards +x
    float distance = 0.0f;  // metres
    friend bool operator==(const NearestPlace&, const NearestPlace&) = default;
};

// The first counted place of the smallest distance; none when no place counts.
std::optional<NearestPlace> nearest_place(std::span<const Place> places, double x, double z);

}  // namespace qm::places
