/*
 * Overwrites any failure text the walk already holds, then asks the loop to exit.
 */
#include "qm_client/desktop/prediction_check.hpp"

#include <string>

namespace qm::desktop {

void fail_prediction_check(walk::Walk& walk, ActiveLoop& loop) {
    walk.loading_failure = std::string(kPredictionCheckFailed);
    loop.exit();
}

}  // namespace qm::desktop
