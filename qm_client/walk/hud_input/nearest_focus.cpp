#include "qm_client/walk/hud_input/nearest_focus.hpp"

#include <vector>

#include "qm_client/map/view.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::hud_input {

std::optional<places::NearestPlace> nearest_focus(const map::WorldMapState& map, double x, double z) {
    std::vector<places::Place> markers;
    markers.reserve(map.services.size() + map.places.size());
    // What lies in a cell the world has not shown the player the map neither draws nor focuses.
    for (const map::MapService& s : map.services) {
        const bool hidden = !map::discovered(map.discovery, s.x, s.z);
        markers.push_back({strings::text(s.label_key), static_cast<float>(s.x), static_cast<float>(s.z), hidden});
    }
    for (const formats::PlaceLabel& p : map.places) {
        const bool hidden = !map::discovered(map.discovery, p.position[0], p.position[1]);
        markers.push_back({p.name, p.position[0], p.position[1], p.kind != formats::PlaceKind::town || hidden});
    }
    return places::nearest_place(markers, x, z);
}

}  // namespace qm::hud_input
