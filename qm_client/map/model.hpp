#pragma once

// qm_client/map holds the world map's screen: its model (services, places, the discovered cells
// and the overview picture), the chrome, the view with picking and labels, the drawing and the
// order of the focus candidates.
//
// The model: the service points and place labels the map shows, the discovery grid the world
// sent, and the overview picture of the continent composed from the pack's overview tiles (one
// colour a texel: open land, covered land, water, shore), painted over where undiscovered and
// written at the top left of the interface renderer's picture sheet. Main thread, inside the
// walk frame.

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "qm_client/map/state.hpp"
#include "qm_client/minimap/minimap.hpp"
#include "qm_formats/overview.hpp"
#include "qm_formats/places.hpp"
#include "qm_formats/services.hpp"
#include "qm_proto/wire/discovery.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::front {
class FrontRenderer;
}  // namespace qm::front

namespace qm::map {

// The map and the minimap share their six colours: open land, water, covered land, shore, one
// the map does not use, undiscovered.
using MapPalette = minimap::Palette;
inline const MapPalette& palette_for(bool day) { return day ? minimap::kDayPalette : minimap::kNightPalette; }

inline constexpr std::uint32_t kLimitWidth = 2048;
inline constexpr std::uint32_t kLimitHeight = 1536;
inline constexpr double kTileMetres = 512.0;
inline constexpr double kCellMetres = 64.0;
inline constexpr std::uint8_t kCoveredFrom = 96;

// The label key and icon of a service kind.
MapService service_of(const formats::ServicePoint& point);

// Puts `bytes` (width * height * 4) on the picture sheet at (x, y), or refuses with a text.
using PictureUpload = std::function<std::expected<void, std::string>(
    std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes)>;

// What the walk hands the model each frame.
struct MapInputs {
    std::span<const scene::SceneTile> tiles;  // none without a scene
    std::filesystem::path packs_folder;
    std::span<const formats::ServicePoint> services;
    std::span<const formats::PlaceLabel> places;  // none without a scene
    bool day = false;
};

// Keeps the model current; composes and writes the picture only while the map is open and an
// upload is given. Nothing fails: a refused write drops a fresh picture silently.
void update(WorldMapState& state, const MapInputs& inputs, const PictureUpload* upload, MapClock::time_point now);
// The same onto the interface renderer's picture sheet; none: no picture is composed.
void update(WorldMapState& state, const MapInputs& inputs, front::FrontRenderer* renderer, MapClock::time_point now);

// The picture of every "overview_{x}_{z}.bin" in the folder, at the highest resolution that
// fits the limit; nothing when no name qualifies, the folder cannot be listed or the area is too
// large.
std::optional<OverviewPicture> scan_overview_folder(const std::filesystem::path& folder, const MapPalette& palette,
                                                    std::uint32_t limit_width = kLimitWidth,
                                                    std::uint32_t limit_height = kLimitHeight);

// The picture of the scene tiles that have an overview, in their order; nothing without any.
std::optional<OverviewPicture> compose_scene_tiles(std::span<const scene::SceneTile> tiles, const MapPalette& palette,
                                                   std::uint32_t limit_width = kLimitWidth,
                                                   std::uint32_t limit_height = kLimitHeight);

// The key of a qualifying overview file name: "overview_", two signed 32-bit decimals split at
// the first "_", ".bin".
std::optional<TileKey> parse_overview_name(std::string_view name);

// A copy of the picture's bytes with every texel whose 64 m cell is not discovered (outside the
// grid, past its bytes, or clear) in the undiscovered colour.
std::vector<std::uint8_t> mask_undiscovered(const OverviewPicture& picture, const wire::DiscoveryGrid& grid,
                                            const MapPalette& palette);

// The 64 m cell of a coordinate, saturated to 64 bits; NaN gives 0.
std::int64_t cell_of(double metres);
// Whether the cell (absolute 64 m cell numbers) lies in the grid with its bit set.
bool cell_set(const wire::DiscoveryGrid& grid, std::int64_t cx, std::int64_t cz);
// Whether a world point lies in a discovered cell of the grid.
bool cell_discovered(const wire::DiscoveryGrid& grid, double x, double z);

}  // namespace qm::map
