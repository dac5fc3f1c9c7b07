// test-labels: shell
#include "qm_client/desktop/prediction_check.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::desktop {
namespace {

TEST(PredictionCheck, AFailedCheckReplacesTheWalksFailureAndEndsTheLoop) {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    // Seeding an older text proves that the new reason replaces it instead of being kept out by
    // it.
    walk.loading_failure = "an earlier failure";
    // The clock returns the same instant at each call, so nothing here depends on real time.
    ActiveLoop loop([] { return std::chrono::steady_clock::time_point{}; });
    fail_prediction_check(walk, loop);
    EXPECT_EQ(walk.loading_failure, "client prediction differed from the server beyond the limits");
    EXPECT_TRUE(loop.exiting());
}

}  // namespace
}  // namespace qm::desktop
