#pragma once

// The world's plant events reach the loaded continent's forest here, between frames. The
// first event of a continent switches every tile to the world's forest.

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_render/scene/forest.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::forest {

// A chunk's crown history.
struct CrownSites {
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint8_t chunk = 0;
    std::vector<gpu::CrownSiteEntry> entries;
};
// The state bytes of a chunk's sites of one class, as of the world tick `tick`.
struct Sites {
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint8_t plant_class = 0;
    std::uint32_t tick = 0;
    std::uint8_t chunk = 0;
    std::vector<std::uint8_t> states;
};
// A chunk's amounts of the eight species groups.
struct TilePlants {
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::uint8_t chunk = 0;
    std::array<std::uint8_t, 8> amounts{};
};
// The tile's overview colour data, one byte a chunk.
struct OverviewColours {
    std::int32_t tile_x = 0;
    std::int32_t tile_z = 0;
    std::vector<std::uint8_t> colours;
};

using PlantEvent = std::variant<CrownSites, Sites, TilePlants, OverviewColours>;

// When the site states of a tick `event_tick` took effect, on the clock of `now` (seconds)
// at world tick `tick`: never later than now.
float placed_time(float now, std::int32_t tick, std::uint32_t event_tick, std::uint32_t tick_rate);

// Applies one event; an event for a tile that is not loaded, or with no continent, changes
// nothing. A plant class past 4 is refused even then.
Result<void> apply_plant_event(world::WorldRenderer& renderer, const PlantEvent& event, float now, std::int32_t tick,
                               std::uint32_t tick_rate);

}  // namespace qm::forest
