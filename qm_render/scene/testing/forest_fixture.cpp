/*
 * Builds tiles, species and plant sites in memory for tests. Tiles come from the packgen writers,
 * a species gets one canopy and one empty mesh per variant, and hand-placed sites are bucketed
 * before the tile takes them.
 */
#include "qm_render/scene/testing/forest_fixture.hpp"

#include "tools/packgen/client_tile_writer.hpp"
#include "tools/packgen/tile_writer.hpp"

namespace qm::testing {

scene::SceneTile bare_tile(TileKey key, float height) {
    return scene::SceneTile{packgen::flat_tile(key, height), packgen::empty_client_tile(key),
                            std::nullopt, key};
}

foliage::FoliageSet species_with(std::uint16_t code, const SpeciesShape& shape) {
    foliage::FoliageSet set;
    set.species = code;
    set.plant_class = shape.plant_class;
    set.species_word = shape.group;
    set.variants.assign(shape.variants,
                        {foliage::CanopyShape{{0.0f, 3.0f, 0.0f}, shape.canopy_radius, 1.0f}});
    set.stage_canopy.fill(shape.size);
    // Stages that are not listed keep the value of a default FoliageSet.
    for (const std::uint8_t s : shape.stages) set.stages[s] = foliage::StageMeshes(shape.variants);
    return set;
}

plant::PlantSite site_at(std::uint32_t id, float x, float z, std::uint8_t state) {
    return plant::PlantSite{id, Position{x, 1.0f, z}, state};
}

void set_sites(scene::SceneTile& tile, std::uint8_t plant_class,
               std::vector<plant::PlantSite> sites) {
    // Replaces the class's earlier sites; a second call does not add to them.
    tile.client.plant_sites[plant_class] = plant::bucket_sites(std::move(sites));
}

}  // namespace qm::testing
