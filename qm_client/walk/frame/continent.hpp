#pragma once

// The world renderer's part of a continent load: on the loader thread the scene round the
// load's centre tile is read and made into GPU data, which travels to the walk with the
// collision world; the walk's receive step hands it to the renderer.

#include "qm_move/loading.hpp"

namespace qm::world {
class WorldRenderer;
}  // namespace qm::world

namespace qm::walk {

// Builds on copies of the renderer's device objects, so the renderer may keep drawing; every
// body of the scene gets its default body. A scene or build failure is the load's error.
session::RenderStep continent_render_step(const world::WorldRenderer& renderer);

// Gives the renderer the GPU data a render step made; empty data is dropped.
void install_continent(world::WorldRenderer& renderer, session::ContinentGpu gpu);

}  // namespace qm::walk
