#pragma once

// The map screen's view: its centre and scale for a frame (easing over 0.2 s after a zoom or a
// recentring), world points on the screen (north up), whether a point is discovered, the place
// labels placed clear of each other and of the chrome, and what the screen highlights: the own
// position, a service, a town or nothing. Recomputed on every use.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm_client/map/chrome.hpp"

namespace qm::map {

inline constexpr double kGlideSeconds = 0.2;
inline constexpr double kTownReach = 400.0;

// Centre in metres and scale in logical pixels a metre.
struct ViewSample {
    double cx = 0.0;
    double cz = 0.0;
    double k = 1.0;
};

// The scale of a zoom level for a fit scale.
double zoom_scale(MapZoom zoom, double fit);
ViewSample current_view(const WorldMapState& state, const MapView& view, double content_width, double content_height);
// The view for the view's overview; none without one.
std::optional<ViewSample> view_sample(const WorldMapState& state, const MapView& view);
front::Point project(const ViewSample& sample, const MapView& view, double x, double z);

// Every point counts as discovered without a grid. The map shows and focuses services and
// places by this rule, and the compass names only what it lets through.
bool discovered(const std::optional<wire::DiscoveryGrid>& grid, double x, double z);
bool discovered(const MapView& view, double x, double z);

// IEEE 754 total order.
bool total_less(float a, float b);
bool total_less(double a, double b);
float screen_distance(front::Point a, front::Point b);

struct MapLabelBox {
    std::string text;
    std::size_t place = 0;
    Rect box{};
    float size = 15.0f;  // unscaled
    float line_height = 20.0f;
    text::FontChoice font = text::FontChoice::InterMedium;
    float letter_spacing = 0.0f;  // scaled
    formats::PlaceKind kind = formats::PlaceKind::town;
};

bool label_before(const WorldMapState& state, const MapView& view, std::size_t a, std::size_t b);
std::vector<MapLabelBox> place_labels(const WorldMapState& state, const MapView& view, const ScreenPalette& palette);

MapFocus resolve_focus(const WorldMapState& state, const MapView& view, const ScreenPalette& palette,
                       std::span<const MapLabelBox> labels);

struct ServicePick {
    bool found = false;
    std::size_t index = 0;
};
ServicePick service_under_pointer(const WorldMapState& state, const MapView& view, front::Point point);

// The gamepad pick: the seed is the first candidate within the radius, the fold takes a later
// one only when it is within the radius and strictly nearer.
struct PickBest {
    MapFocus focus;
    float distance = 0.0f;
};
std::optional<PickBest> pick_candidate(MapFocus candidate, float distance, float radius);
void marker_near_pointer(std::optional<PickBest>& best, MapFocus candidate, float distance, float radius);

// From the entry's screen point (own position 0, service 1, place 2) to q; +infinity without an
// overview.
float entry_screen_distance(const WorldMapState& state, const MapView& view, std::int64_t kind, std::size_t index,
                            front::Point q);

// The nearest town within 400 m, the earliest on ties.
std::optional<std::size_t> marker_near(std::span<const formats::PlaceLabel> places, double x, double z);
// The services whose nearest town is `place`, in list order.
std::vector<std::size_t> services_of_place(std::span<const MapService> services,
                                           std::span<const formats::PlaceLabel> places,
                                           const formats::PlaceLabel& place);
// Their label texts.
std::vector<std::string> place_label_for(std::span<const MapService> services,
                                         std::span<const formats::PlaceLabel> places,
                                         const formats::PlaceLabel& place);

}  // namespace qm::map
