/*
 * Turns one plant event into a call on the loaded continent's forest, chosen by the event's type.
 * The class check comes first, then the switch to the world's forest, then the event's own change,
 * so a refused event leaves the forest as it was. Site events also carry a world tick, which is
 * converted to seconds on the caller's clock.
 */
#include "qm_render/world/plant_events.hpp"

#include <algorithm>

namespace qm::forest {

float placed_time(float now, std::int32_t tick, std::uint32_t event_tick, std::uint32_t tick_rate) {
    // The difference wraps as the world's 32-bit ticks do.
    const auto behind = static_cast<std::int32_t>(static_cast<std::uint32_t>(tick) - event_tick);
    // An event still to come counts as 0 ticks behind, and a rate of 0 as 1, which avoids dividing
    // by zero.
    return now - static_cast<float>(std::max(behind, 0)) / static_cast<float>(std::max(tick_rate, 1u));
}

Result<void> apply_plant_event(world::WorldRenderer& renderer, const PlantEvent& event, float now, std::int32_t tick,
                               std::uint32_t tick_rate) {
    if (const auto* sites = std::get_if<Sites>(&event); sites && sites->plant_class > foliage::kMaxPlantClass)
        return std::unexpected(foliage::kUnknownPlantClass);
    gpu::ContinentGpu* continent = renderer.continent();
    // Runs for each accepted event, before the tile is looked at, so even an event for an absent
    // tile makes the switch.
    if (continent) gpu::build_plant_instances(continent);
    if (const auto* crowns = std::get_if<CrownSites>(&event))
        return gpu::build_crown_sites(continent, crowns->tile_x, crowns->tile_z, crowns->chunk, crowns->entries);
    if (const auto* sites = std::get_if<Sites>(&event))
        return gpu::build_forest_sites(continent, sites->tile_x, sites->tile_z, sites->chunk, sites->plant_class,
                                       sites->states, placed_time(now, tick, sites->tick, tick_rate));
    if (const auto* plants = std::get_if<TilePlants>(&event)) {
        gpu::apply_forest_composition(continent, plants->tile_x, plants->tile_z, plants->chunk, plants->amounts);
        return {};
    }
    const auto& colours = std::get<OverviewColours>(event);
    gpu::set_tile_cover(continent, colours.tile_x, colours.tile_z, colours.colours);
    return {};
}

}  // namespace qm::forest
