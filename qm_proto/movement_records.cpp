/*
 * Validates movement numbers: a mover's body and speeds are tested together and share one fixed
 * error, and a roll needs a finite, positive distance and a nonzero duration.
 */
#include "qm_proto/movement_records.hpp"

#include <algorithm>
#include <cmath>

namespace qm {

std::expected<void, std::string_view> check_mover(const Mover& mover) {
    const auto& b = mover.body;
    const bool finite = std::all_of(b.begin(), b.end(), [](float x) { return std::isfinite(x); });
    const bool signs = b[0] > 0.0f && b[1] > 0.0f && b[5] > 0.0f && b[8] > 0.0f && b[2] >= 0.0f &&
                       b[3] >= 0.0f && b[4] >= 0.0f && b[6] >= 0.0f && b[7] >= 0.0f;
    // b[2] and b[8] must stay strictly below b[1], while b[4] may equal b[2] and b[5] may be
    // exactly 1.
    const bool order = b[2] < b[1] && b[8] < b[1] && b[4] <= b[2] && b[5] <= 1.0f;
    // -0.0 is not below zero, so it passes.
    const bool speeds = std::all_of(mover.speeds.begin(), mover.speeds.end(),
                                    [](float s) { return std::isfinite(s) && !(s < 0.0f); });
    if (finite && signs && order && speeds) return {};
    return std::unexpected(kInvalidServerMover);
}

bool can_roll(const RollParameters& roll) {
    return std::isfinite(roll.distance) && roll.distance > 0.0f && roll.duration_ticks != 0;
}

}  // namespace qm
