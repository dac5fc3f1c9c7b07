#pragma once

// The world map's record in the walk: the view it shows (focus, centre, zoom, glide) and the map
// model under it (services, places, discoveries, the overview picture). Plain values; the
// model's behaviour is in map/model.hpp.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm_formats/places.hpp"
#include "qm_proto/settings/bindings.hpp"
#include "qm_proto/wire/discovery.hpp"

namespace qm::map {

using MapClock = std::chrono::steady_clock;

struct MapService {
    std::string label_key;
    double x = 0.0;
    double z = 0.0;
    std::uint8_t icon = 0;
    friend bool operator==(const MapService&, const MapService&) = default;
};

// Rows from north to south, each from west to east, 4 bytes a texel. Texel (c, r) covers x from
// origin_x + c * metres_per_texel eastward and z from origin_z - r * metres_per_texel southward.
struct OverviewPicture {
    std::vector<std::uint8_t> rgba;
    double origin_x = 0.0;
    double origin_z = 0.0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double metres_per_texel = 0.0;
};

struct OverviewNotBuilt {};
struct OverviewNothing {};
using OverviewState = std::variant<OverviewNotBuilt, OverviewNothing, OverviewPicture>;

// The zoom levels of the map.
enum class MapZoom : std::uint8_t { Near = 0, Middle = 1, Whole = 2 };

// Focus kinds: -2 the map is closed, -1 nothing, 0 own position, 1 service, 2 place, 3 close.
inline constexpr std::int64_t kMapClosed = -2;
inline constexpr std::int64_t kFocusNone = -1;
inline constexpr std::int64_t kFocusOwn = 0;
inline constexpr std::int64_t kFocusService = 1;
inline constexpr std::int64_t kFocusPlace = 2;
inline constexpr std::int64_t kFocusClose = 3;

struct MapFocus {
    std::int64_t kind = kFocusNone;
    std::uint64_t index = 0;
    friend bool operator==(const MapFocus&, const MapFocus&) = default;
};

// A view the map can go back to: its centre in metres and its zoom.
struct SavedView {
    std::array<double, 2> centre{};
    MapZoom zoom = MapZoom::Near;
};

// The arrow keys held down, in this order.
inline constexpr std::size_t kPanLeft = 0;
inline constexpr std::size_t kPanRight = 1;
inline constexpr std::size_t kPanUp = 2;
inline constexpr std::size_t kPanDown = 3;

// The walk's record of the world map: the view it shows and the model under it.
struct WorldMapState {
    // The view.
    std::int64_t focus_kind = kMapClosed;
    std::uint64_t focus_index = 0;
    std::array<double, 2> centre{};
    MapZoom zoom = MapZoom::Near;
    std::array<double, 2> glide_from_centre{};
    MapZoom glide_from_zoom = MapZoom::Near;
    std::optional<MapClock::time_point> glide_start;

    // The mode: the zoom the next opening starts with, the view a focus move took over from,
    // the bindings while open (the walk's with the map's own keys), the front table.
    MapZoom remembered_zoom = MapZoom::Near;
    std::optional<SavedView> saved_view;
    settings::BindingList map_bindings;
    settings::BindingList front_bindings;
    std::optional<MapClock::time_point> opened_at;
    // Held input: the arrow keys, the stick's deflection, the pointer a drag pans from.
    std::array<bool, 4> held_pan{};
    std::array<float, 2> stick{};
    std::optional<std::array<float, 2>> drag_from;
    // The minimap panel's three buttons (map, mode, calendar) as it last recorded them, and
    // the press a release is judged against.
    bool button_rects_valid = false;
    std::array<std::array<float, 4>, 3> button_rects{};
    bool button_pressed = false;
    std::array<float, 2> press_position{};
    std::uint8_t button_mode = 0;

    // The model.
    std::vector<MapService> services;
    std::vector<formats::PlaceLabel> places;
    std::optional<wire::DiscoveryGrid> discovery;
    OverviewState overview;
    bool overview_day = false;
    // Scene tiles with an overview when `overview` was built: a Nothing built while the scene
    // was still loading is built again once more tiles have come.
    std::size_t overview_tiles = 0;
    std::optional<MapClock::time_point> last_upload;
    bool overview_dirty = false;

    bool open() const { return focus_kind != kMapClosed; }
    // The second button's mode steps 0, 1, 2 and back to 0.
    void step_button_mode() { button_mode = static_cast<std::uint8_t>((button_mode + 1) % 3); }
    const OverviewPicture* picture() const { return std::get_if<OverviewPicture>(&overview); }
};

}  // namespace qm::map
