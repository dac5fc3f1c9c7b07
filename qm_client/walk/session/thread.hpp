#pragma once

// The session thread: each pass it applies what arrived, sends on what the walk queued in
// the host link, answers the walk's line-of-sight checks and steps the own character on the
// server's tick; on the way out it reports how the session ended.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qm_client/walk/host/host_link.hpp"
#include "qm_client/walk/session/error.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_move/world.hpp"

namespace qm::session {

using Clock = std::chrono::steady_clock;

// What the loop runs on: its clock, its sleep and its movement step.
struct Loop {
    std::function<Clock::time_point()> now;
    std::function<void(Clock::duration)> sleep;
    std::function<Outcome<void>(Session&)> step;
};

// The steady clock and a real sleep around `step`.
Loop real_loop(std::function<Outcome<void>(Session&)> step);

// The thread's body; it owns the record until it ends.
void thread_main(std::unique_ptr<Session> session, Loop loop);

// The same on the steady clock, stepping with session::step_movement.
void thread_main(std::unique_ptr<Session> session);

namespace internal {

inline constexpr auto kLongestSleep = std::chrono::milliseconds(4);

// The tick schedule of the movement steps.
struct Pace {
    Clock::time_point deadline;
    Clock::duration period = std::chrono::milliseconds(50);
};

// One pass of the loop, its sleep included; false once the loop stops in order.
Outcome<bool> pass(Session& session, Pace& pace, const Loop& loop);

// Passes until the loop stops; nothing for an orderly stop, else the error that ended it.
Outcome<void> run_loop(Session& session, const Loop& loop);

// The exit: the watch line or the stop message, the end command, and the wait for the
// network thread.
void finish(Session& session, Outcome<void> result);

// Movement steps run at once when the schedule starts: min(clamp(2r, 1, 16), max(ceil(r/10), 4)).
std::uint32_t lead_steps(std::uint32_t tick_hz);

// Whether nothing lies between the ends (which are not tested); with no world, clear.
bool segment_clear(const CollisionWorld* world, const host::SegmentCheck& check);

}  // namespace internal
}  // namespace qm::session
