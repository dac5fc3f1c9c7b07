/*
 * Scans a list once for the nearest place that isn't skipped, then derives the compass bearing
 * from the offset to the winner alone.
 */
#include "qm_client/walk/pick/places.hpp"

#include <cmath>
#include <compare>

namespace qm::places {

std::optional<NearestPlace> nearest_place(std::span<const Place> places, double x, double z) {
    const Place* best = nullptr;
    double best_distance = 0.0;
    for (const Place& place : places) {
        if (place.skip) continue;
        const double distance = std::hypot(double{place.x} - x, double{place.z} - z);
        // Ties keep the earlier place.
        if (best == nullptr || std::strong_order(distance, best_distance) < 0) {
            best = &place;
            best_distance = distance;
        }
    }
    if (best == nullptr) return std::nullopt;
    const double dx = double{best->x} - x;
    const double dz = double{best->z} - z;
    // At the point itself dz is -0, which turns the bearing to 180.
    double bearing = std::fmod(std::atan2(dx, -dz) * 57.29577951308232, 360.0);
    // atan2 yields -180 to 180 degrees, so a place towards -x comes out at -90 and becomes 270
    // here.
    if (bearing < 0.0) bearing += 360.0;
    return NearestPlace{best->name, static_cast<float>(bearing), static_cast<float>(best_distance)};
}

}  // namespace qm::places
