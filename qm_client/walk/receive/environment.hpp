#pragma once

// The weather and clock of the world as the walk shows them: the last environment record,
// advanced by the time since it arrived, blended in from the one before over one second.

#include <optional>

#include "qm_client/walk/receive/state.hpp"
#include "qm_client/walk/session/sky_clock.hpp"

namespace qm::walk {

// The sky at `seconds` after `environment` arrived. With a blend start the weather moves from
// it to the new values along a smoothstep over the first second, the wind the short way round.
void apply_environment(SkyClock& sky, const qm::Environment& environment, double seconds,
                       const std::optional<SkyFrom>& from);

// What the sky shows now, as the start of the next blend.
SkyFrom sky_from(const SkyClock& sky);

}  // namespace qm::walk
