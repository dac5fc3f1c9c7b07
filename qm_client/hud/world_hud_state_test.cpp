// test-labels: hud world_hud
#include "qm_client/hud/world_hud_state.hpp"

#include <gtest/gtest.h>

#include "qm_client/actions/action_state.hpp"
#include "qm_client/settings/builtin_bindings.hpp"

namespace qm {
namespace {

// Both counts are written out, so a binding added to or dropped from either table fails here until
// its number is changed.
TEST(BuiltInStates, TheHudKeepsTheWalkTableAndTheActionsTheFrontTable) {
    const world_hud::WorldHudState hud = world_hud::walk_bindings();
    EXPECT_EQ(hud.bindings, *settings::parse_bindings(bindings::walk_table()));
    EXPECT_EQ(hud.bindings.size(), 55u);

    // Read before the call, so a `made` stamped during front_bindings() cannot be earlier:
    // steady_clock never runs backwards.
    const auto before = std::chrono::steady_clock::now();
    actions::ActionState front = actions::front_bindings();
    EXPECT_EQ(front.bindings.size(), 38u);
    EXPECT_GE(front.made, before);
    // Each state has a list of its own.
    front.bindings.clear();
    EXPECT_EQ(actions::front_bindings().bindings.size(), 38u);
}

}  // namespace
}  // namespace qm
