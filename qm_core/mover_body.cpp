/*
 * Decides whether a movement body's numbers are usable, refusing non-finite values first and then
 * checking each range and the order between sizes.
 */
#include "qm_core/mover_body.hpp"

#include <cmath>

namespace qm {

bool MoverBody::is_valid() const {
    const float values[] = {
        radius,  height,     step_height, snap_distance, steep_step_height, min_ground_upness,
        gravity, jump_speed, swim_depth};
    // Infinity has to be caught here: an infinite radius would pass the comparison below.
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return radius > 0.0f && height > 0.0f && step_height >= 0.0f && step_height < height &&
           snap_distance >= 0.0f && steep_step_height >= 0.0f && steep_step_height <= step_height &&
           min_ground_upness > 0.0f && min_ground_upness <= 1.0f && gravity >= 0.0f &&
           jump_speed >= 0.0f && swim_depth > 0.0f && swim_depth < height;
}

}  // namespace qm
