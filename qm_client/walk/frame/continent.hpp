#pragma once

// The world renderer's part of a continent load: on the loader thread the scene round the
// load's centre tile is read and made into GPU data, which travels to the walk with the
// collision world; the walk's receive step hands it to the renderer.

#include <cstdint>
#include <expected>
#include <map>
#include <string_view>

#include "qm_move/loading.hpp"

namespace qm::scene {
struct Scene;
}  // namespace qm::scene

namespace qm::world {
class WorldRenderer;
}  // namespace qm::world

namespace qm::walk {

inline constexpr std::string_view kNoAnimatedCharacterAsset = "world client pack has no animated character asset";

// A world needs a character that moves: the scene's first body must have a clip.
std::expected<void, Failure> check_animated_asset(const scene::Scene& scene);

// How many default bodies the GPU build makes: one past the largest body index that the
// mounts and creatures name, 1 when they name none.
std::uint32_t default_body_count(const scene::Scene& scene);

// What the session keeps of each scene tile's plants, by the tile's key (x in the high half):
// its tree sites with their species slots and which of those can carry a log (a stage 6
// model), and its second site list with its anchors' leading words.
std::map<std::uint64_t, session::PlantTile> scene_plant_tiles(const scene::Scene& scene);
std::map<std::uint64_t, session::SiteTile> scene_site_tiles(const scene::Scene& scene);

// Builds on copies of the renderer's device objects, so the renderer may keep drawing. A scene
// or build failure is the load's error.
session::RenderStep continent_render_step(const world::WorldRenderer& renderer);

// Gives the renderer the GPU data a render step made; empty data is dropped.
void install_continent(world::WorldRenderer& renderer, session::ContinentGpu gpu);

}  // namespace qm::walk
