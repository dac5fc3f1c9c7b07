/*
 * Builds collision worlds from the generated block and fills in fixed walker values. The shared
 * world goes through the same builder as changed blocks, so a failed build ends in fail_invariant
 * in both cases.
 */
#include "qm_move/testing/sample_world.hpp"

#include <string>

#include "qm_core/result.hpp"
#include "qm_move/build.hpp"

namespace qm::move_testing {

const CollisionWorld& sample_world() {
    // Built on the first call; later calls return the same object, so references to it stay valid
    // across tests.
    static const CollisionWorld world = block_world(packgen::collision_block());
    return world;
}

CollisionWorld block_world(const packgen::CollisionBlock& block) {
    auto built = move::build(block.tiles, block.continent, std::nullopt);
    if (!built)
        fail_invariant("the test block does not build: " + std::string(error_text(built.error())));
    return std::move(*built);
}

MoverBody walker_body() {
    MoverBody b;
    b.radius = 0.5f;
    b.height = 2.0f;
    b.step_height = 0.5f;
    b.snap_distance = 0.3f;
    b.steep_step_height = 0.1f;
    b.min_ground_upness = 0.7f;
    b.gravity = 20.0f;
    return b;
}

MoveTuning walker_tuning() {
    MoveTuning t;
    t.body.radius = 0.5f;
    t.body.height = 2.0f;
    t.body.step_height = 0.5f;
    t.body.steep_step_height = 0.2f;
    t.body.min_ground_upness = 0.7f;
    t.tick_seconds = 0.05f;
    return t;
}

}  // namespace qm::move_testing
