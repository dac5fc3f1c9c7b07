/*
 * Derives the constants of a movement step from the server's mover and tick, and turns a command's
 * integers into the floats a step reads. Unusable input comes back as an error or an empty
 * optional, so callers must test the result. decode_command has to run before direction_3d, which
 * reuses the heading sine and cosine and the axes stored in the StepInput.
 */
#include "qm_move/tuning.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_core/tiles.hpp"
#include "qm_move/tables.hpp"

namespace qm::move {

std::expected<MoveTuning, std::string_view> make_tuning(const Mover& mover, std::uint16_t tick_rate,
                                                        std::uint16_t time_scale) {
    if (!check_mover(mover)) return std::unexpected(kInvalidServerMover);
    // A u16 over 4096 is exact in f32.
    const float scale = static_cast<float>(time_scale) / 4096.0f;
    const auto tick_seconds = simulation_step(tick_rate, scale);
    if (!tick_seconds) return std::unexpected(kInvalidServerMover);
    const auto& b = mover.body;
    const auto& s = mover.speeds;
    MoveTuning t;
    t.body = MoverBody{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8]};
    t.speeds = MoveSpeeds{s[0], s[1], s[2], s[3], s[4]};
    t.tick_seconds = *tick_seconds;
    t.gravity_step = t.body.gravity * t.tick_seconds;
    // A radius of 0.2 gives 0.15; above 0.4 the 0.3 cap decides.
    t.substep_length = std::min(0.75f * t.body.radius, 0.3f);
    t.roll = mover.roll;
    t.may_fly = mover.may_fly;
    return t;
}

std::optional<StepInput> decode_command(const InputCommand& c) {
    if (c.pitch == std::numeric_limits<std::int16_t>::min() || c.forward == -128 ||
        c.side == -128 || c.vertical == -128) {
        return std::nullopt;
    }
    const auto& axis = axis_table();
    StepInput in;
    // The cast turns a negative axis into a table index: -127 becomes 129, whose entry is -1.0.
    in.forward = axis[static_cast<std::uint8_t>(c.forward)];
    in.side = axis[static_cast<std::uint8_t>(c.side)];
    in.vertical = axis[static_cast<std::uint8_t>(c.vertical)];
    const SinCos h = heading_table()[c.heading];
    in.heading_sin = h.sin;
    in.heading_cos = h.cos;
    // Rotates the axes by the heading without limiting the length: forward and side both at 1 give
    // a squared length of 2, so users of move_x and move_z normalise it themselves.
    in.move_x = in.forward * in.heading_cos - in.side * in.heading_sin;
    in.move_z = in.forward * in.heading_sin + in.side * in.heading_cos;
    in.climb_axis = std::min(1.0f, std::max(-1.0f, in.forward + in.vertical));
    in.heading = c.heading;
    in.pitch = c.pitch;
    in.jump = c.jump ? 1 : 0;
    in.roll = c.roll ? 1 : 0;
    in.climb = c.flag_a ? 1 : 0;
    in.fly = c.flag_b ? 1 : 0;
    in.rolling = 0;
    in.has_pitch = 1;
    return in;
}

Vec3 direction_3d(const StepInput& in) {
    const SinCos p = pitch_table()[static_cast<std::uint16_t>(in.pitch)];
    Vec3 d;
    d.x = in.heading_cos * (in.forward * p.cos) - in.side * in.heading_sin;
    d.y = in.vertical + in.forward * p.sin;
    d.z = (in.forward * p.cos) * in.heading_sin + in.side * in.heading_cos;
    const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // Only longer vectors are scaled, so a partly pushed axis keeps its slower speed.
    if (len2 > 1.0f) {
        const float len = std::sqrt(len2);
        d.x = d.x / len;
        d.y = d.y / len;
        d.z = d.z / len;
    }
    return d;
}

std::uint16_t roll_direction(float move_x, float move_z, std::uint16_t heading) {
    const float len2 = move_x * move_x + move_z * move_z;
    if (len2 > 1.0f) {
        const float len = std::sqrt(len2);
        move_x = move_x / len;
        move_z = move_z / len;
    }
    // Negative zero compares equal to zero and falls back to the heading too.
    if (move_x == 0.0f && move_z == 0.0f) return heading;
    // The f32 nearest 65536 / 2 pi.
    const float d = std::round(atan2(move_z, move_x) * 10430.378f);
    std::int32_t units = 0;
    // Casting NaN or an out-of-range float to an integer is undefined, so those cases are settled
    // before the cast.
    if (std::isnan(d)) {
        units = 0;
    } else if (d >= 2147483648.0f) {
        units = std::numeric_limits<std::int32_t>::max();
    } else if (d < -2147483648.0f) {
        units = std::numeric_limits<std::int32_t>::min();
    } else {
        units = static_cast<std::int32_t>(d);
    }
    // Keeps the angle modulo one turn: -pi/2 rounds to -16384, which becomes 49152.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(units) & 0xffffu);
}

}  // namespace qm::move
