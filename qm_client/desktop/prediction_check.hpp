#pragma once

// The end of a run whose prediction check failed: the walk keeps the reason and the loop
// stops; the program then reports the walk's failure text as the run's error.

#include <string_view>

#include "qm_client/walk/walk.hpp"
#include "qm_client/window/event_loop.hpp"

namespace qm::desktop {

inline constexpr std::string_view kPredictionCheckFailed =
    "client prediction differed from the server beyond the limits";

void fail_prediction_check(walk::Walk& walk, ActiveLoop& loop);

}  // namespace qm::desktop
