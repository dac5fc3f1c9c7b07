/*
 * Takes the server's pace into the session, first from a hello and then from newer snapshots, and
 * tells the walk once any needed check has passed. Both paths store the new time scale before
 * calling check_server_mover, because the check reads it from the session. The path clock is
 * linear in a base value, a base tick and the current scale, so a scale change must move the base
 * before the scale is overwritten.
 */
#include "qm_client/walk/session/server_params.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "qm_client/walk/session/lines.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_core/tiles.hpp"
#include "qm_move/tuning.hpp"

namespace qm::session {

Outcome<void> check_server_mover(Session& s) {
    const auto step = simulation_step(s.tick_hz, s.time_scale);
    if (!step) {
        switch (step.error()) {
            case StepError::InvalidTickRate:
                return fail(kInvalidWorldTickRate);
            case StepError::InvalidTimeScale:
                return fail(kInvalidWorldTimeScale);
            case StepError::UnrepresentableStep:
                return fail(kUnrepresentableWorldTickStep);
        }
    }
    // Without a mover the rates have still been checked, and any tuning already held stays.
    if (!s.server_mover) return {};
    // The tick rate came from the hello's u16 and the scale from a u16 over 4096, both
    // checked above, so both convert back exactly.
    const auto tick_rate = static_cast<std::uint16_t>(s.tick_hz);
    const auto scale_units = static_cast<std::uint16_t>(std::lround(s.time_scale * 4096.0f));
    auto tuning = move::make_tuning(*s.server_mover, tick_rate, scale_units);
    if (!tuning) return fail(tuning.error());
    s.tuning = *tuning;
    return {};
}

Outcome<void> handle_connected(Session& s, const world_client::event::Connected& connected) {
    const wire::ServerHello& hello = connected.hello;
    // Refused before the handshake line is written and before any session field changes.
    if (hello.tick_hz == 0) return fail(kUnsupportedTickRate);
    write_line("m4_handshake framing=1 schema=" + std::to_string(hello.schema) +
               " tick_hz=" + std::to_string(hello.tick_hz) + " characters=" + std::to_string(hello.characters) +
               " radius_m=" + std::to_string(hello.radius_m) + " slot_bits=" + std::to_string(hello.slot_bits) +
               " resumed=" + std::string(flag_text(connected.resumed)));
    s.own_character = hello.character_id;
    s.tick_hz = hello.tick_hz;
    s.time_scale = static_cast<float>(hello.clock_rate) / 4096.0f;
    s.last_snapshot_tick = hello.clock_tick;
    if (auto checked = check_server_mover(s); !checked) return checked;
    if (!connected.resumed) {
        // The old session's sequence steps in flight are answered by no one now.
        for (const auto& [press, macro] : s.macro_presses) {
            if (auto sent = give_up_macro_step(s.events, macro); !sent) return sent;
        }
        // Has to follow the loop above: it empties macro_presses, and the steps to give up could
        // no longer be found.
        reset_for_fresh_connection(s, hello.clock_tick);
        if (auto sent = send_event(s.events, walk::world_event::SessionReset{}); !sent) return sent;
    }
    return send_event(s.events, walk::world_event::Phase{walk::phase::InWorld{}});
}

Outcome<void> take_snapshot_clock(Session& s, const wire::SnapshotUpdate& update,
                                  std::chrono::steady_clock::time_point received) {
    const std::uint32_t t = update.tick;
    // The signed difference survives the wrap: from 0xFFFFFFF0 to 5 it is 21, so 5 is newer. A
    // distance of exactly 2^31 turns negative and counts as older.
    if (static_cast<std::int32_t>(t - s.last_snapshot_tick) > 0) {
        const float scale = static_cast<float>(snapshot_time_scale(update)) / 4096.0f;
        if (!(scale == s.time_scale)) {
            if (static_cast<std::int32_t>(s.last_snapshot_tick - s.clock_base_tick) > 0) {
                // Computed while the old scale and old base are still in place; tick t is then the
                // first to advance by the new scale.
                s.clock_base = platform_clock(s, t - 1);
                s.clock_base_tick = t - 1;
            }
            s.time_scale = scale;
            if (auto checked = check_server_mover(s); !checked) return checked;
        }
        s.last_snapshot_tick = t;
    }
    return send_event(s.events, walk::world_event::SnapshotTick{received, t});
}

std::uint64_t tick_increment(float time_scale) {
    const double units = std::round(static_cast<double>(time_scale) * 65536.0);
    if (!(units > 0.0)) return 1;  // negative, zero and NaN
    // This is 2^64; converting a double that large to uint64_t would be undefined.
    if (units >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(units);
}

std::uint64_t platform_clock(const Session& s, std::uint32_t tick) {
    const auto ticks = static_cast<std::int32_t>(tick - s.clock_base_tick);
    // 128 bits hold the signed product, at most 2^31 times 2^64 in size, so the clamps below see
    // the true value.
    const __int128 clock = static_cast<__int128>(ticks) * tick_increment(s.time_scale) + s.clock_base;
    if (clock < 0) return 0;
    if (clock > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(clock);
}

}  // namespace qm::session
