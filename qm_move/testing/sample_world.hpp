#pragma once

// The collision block's world, built once for a whole test program, and the walking body and
// tuning the movement tests move through it.

#include "qm_core/mover_body.hpp"
#include "qm_move/tuning.hpp"
#include "qm_move/world.hpp"
#include "tools/packgen/collision_block.hpp"

namespace qm::move_testing {

// The world of the unchanged collision block; copy it to change switches or poses.
const CollisionWorld& sample_world();

// The world of a changed collision block; a block that does not build stops the program.
CollisionWorld block_world(const packgen::CollisionBlock& block);

// A walking body of 0.5 m radius and 2 m height that steps 0.5 m and snaps 0.3 m.
MoverBody walker_body();

// A walker of 0.5 m radius and 2 m height that steps 0.5 m (0.2 m onto steep tops) in ticks
// of 0.05 s, with no gravity, snap or speeds set.
MoveTuning walker_tuning();

}  // namespace qm::move_testing
