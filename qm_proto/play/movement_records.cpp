#include "qm_proto/play/movement_records.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/mover_body.hpp"

namespace qm {

std::expected<void, std::string_view> check_mover(const Mover& mover) {
    const auto& b = mover.body;
    const MoverBody body{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]};
    // Any finite speed is the server's to choose: the step's sub-step cap bounds the work of a
    // huge one. -0.0 is not below zero, so it passes.
    const bool speeds = std::all_of(mover.speeds.begin(), mover.speeds.end(),
                                    [](float speed) { return std::isfinite(speed) && !(speed < 0.0f); });
    if (body.is_valid() && speeds) return {};
    return std::unexpected(kInvalidServerMover);
}

bool can_roll(const RollParameters& roll) {
    return std::isfinite(roll.distance) && roll.distance > 0.0f && roll.duration_ticks != 0;
}

}  // namespace qm
