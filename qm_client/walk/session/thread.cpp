/*
 * Drives a session from its first pass to its exit. A pass applies the network's events through
 * update, empties the host link's queues into events and numbered commands, and, once the session
 * is ready, runs the movement steps that are due before it sleeps. A failure in one of these parts
 * ends the pass and run_loop, and finish turns it into the walk's stop message, sends Leave and
 * waits for the network thread. Clock, sleep and step come in through Loop, so the same code runs
 * on a fake clock.
 */
#include "qm_client/walk/session/thread.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "qm_client/walk/session/lines.hpp"
#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/update.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_move/primitives.hpp"
#include "qm_move/queries.hpp"

namespace qm::session {
namespace {

namespace cmd = world_client::command;
namespace we = walk::world_event;

inline constexpr std::uint32_t kActionUse = 33;
inline constexpr std::uint32_t kActionMount = 54;
inline constexpr std::uint8_t kMacroSource = 3;
// These are positions in PlayIntent, compared with index() in send_play_requests.
inline constexpr std::size_t kSayVariant = 23;
inline constexpr std::size_t kWhisperVariant = 24;
inline constexpr std::size_t kHarvestVariant = 21;
// The action bar's attack and abilities: a refusal marks the slot that awaits its press.
inline constexpr std::size_t kAttackVariant = 27;
inline constexpr std::size_t kAbilityVariant = 28;
// A reordering of PlayIntent that moves these two stops the build here, before a refusal could be
// matched to the wrong kind of request.
static_assert(std::is_same_v<std::variant_alternative_t<kAttackVariant, PlayIntent>, play_intent::Attack>);
static_assert(std::is_same_v<std::variant_alternative_t<kAbilityVariant, PlayIntent>, play_intent::Ability>);

// What a pass takes under its first lock. Play requests are not among it: pass takes them later,
// after the macro steps are sent.
struct Taken {
    std::deque<host::MacroStepHandoff> macro_steps;
    std::deque<world_client::WorldCommand> commands;
    std::vector<host::SegmentCheck> segment_checks;
};

Taken take_queues(host::HostLink& link) {
    // The lock is held only while the three queues are swapped for empty ones, so the walk is not
    // kept waiting while their contents are worked through.
    auto held = link.lock();
    return Taken{std::exchange(held->macro_steps, {}), std::exchange(held->commands, {}),
                 std::exchange(held->segment_checks, {})};
}

Outcome<void> answer_segment_checks(Session& s, const std::vector<host::SegmentCheck>& checks) {
    if (checks.empty()) return {};
    // Before a world is loaded this is null, and segment_clear then answers that the segment is
    // clear.
    const CollisionWorld* world = s.world ? &*s.world : nullptr;
    std::vector<we::SightResult> results;
    results.reserve(checks.size());
    for (const auto& check : checks) results.push_back({check.id, internal::segment_clear(world, check)});
    return send_event(s.events, we::SightResults{std::move(results)});
}

// The macro's number travels as the press's target id.
cmd::Press macro_press(std::uint32_t action, std::uint32_t press, std::uint32_t macro, std::uint32_t tick) {
    return cmd::Press{wire::ActionPress{action, press, wire::press_target::Id{macro}, tick}};
}

cmd::Play macro_request(PlayIntent intent, std::uint32_t press, std::uint32_t macro, std::uint32_t tick) {
    PlayRequest request;
    request.press = press;
    request.after = tick;
    request.source = kMacroSource;
    request.macro_id = macro;
    request.action = std::move(intent);
    return cmd::Play{std::move(request), press};
}

// Sends the macro steps that the world has to carry out, each under a new press number. A
// continuing macro waits for its step's answer, so its number is kept in macro_presses under that
// press; a step that does not continue is sent and not remembered.
Outcome<void> send_macro_steps(Session& s, std::deque<host::MacroStepHandoff> steps) {
    for (auto& handoff : steps) {
        // Plain actions, facing and abilities the walk plays itself; they never come here.
        const bool for_world = std::holds_alternative<MacroAction::Use>(handoff.step) ||
                               std::holds_alternative<MacroAction::Mount>(handoff.step) ||
                               std::holds_alternative<MacroAction::Say>(handoff.step) ||
                               std::holds_alternative<MacroAction::Flight>(handoff.step);
        // Skipped before next_press, so a step the walk plays itself uses up no number.
        if (!for_world) continue;
        const auto press = next_press(s);
        if (!press) return std::unexpected(press.error());
        const std::uint32_t m = handoff.macro;
        if (handoff.continuing) {
            // Offline no world answers the step; at the bound the oldest press waits no longer.
            std::optional<std::uint32_t> unanswered;
            if (s.loopback) {
                unanswered = m;
            } else {
                if (s.macro_presses.size() >= kMostPlayPresses) {
                    // The map is ordered by press and presses only grow, so its first entry is the
                    // oldest. Removing it before the insertion keeps the map within
                    // kMostPlayPresses.
                    unanswered = s.macro_presses.begin()->second;
                    s.macro_presses.erase(s.macro_presses.begin());
                }
                s.macro_presses[*press] = m;
            }
            if (unanswered) {
                if (auto sent = give_up_macro_step(s.events, *unanswered); !sent) return sent;
            }
        }
        const std::uint32_t tick = s.predicted_tick;
        // The last branch takes every step without one of its own, which after the filter above
        // means Use. A further kind admitted by for_world needs its own branch, or it would go out
        // as a Use press.
        world_client::WorldCommand command = std::visit(
            Overloaded{
                [&](const MacroAction::Mount&) -> world_client::WorldCommand {
                    return macro_press(kActionMount, *press, m, tick);
                },
                [&](MacroAction::Say& say) -> world_client::WorldCommand {
                    return macro_request(play_intent::Say{std::move(say.words)}, *press, m, tick);
                },
                [&](const MacroAction::Flight& flight) -> world_client::WorldCommand {
                    return macro_request(play_intent::TakeFlight{flight.destination}, *press, m, tick);
                },
                [&](const auto&) -> world_client::WorldCommand { return macro_press(kActionUse, *press, m, tick); },
            },
            handoff.step);
        send_command(s.commands, std::move(command));
    }
    return {};
}

// Swaps the walk's own number for a session press and remembers the pair so that the answer can be
// given the walk's number again. Say and Whisper go into the single awaited_request, where a later
// one replaces an earlier one; the other kinds go into play_presses. Harvest, Attack and Ability
// with a number other than 0 are also kept in numbered_presses. With the counter at 102, a Harvest
// numbered 9 is sent as 103, and both maps hold 103 -> 9.
Outcome<void> send_play_requests(Session& s, std::deque<PlayRequest> requests) {
    for (auto& request : requests) {
        const auto press = next_press(s);
        if (!press) return std::unexpected(press.error());
        // Read before the request is renumbered and moved away below.
        const std::uint32_t own = request.press;
        const std::size_t variant = request.action.index();
        if (variant == kSayVariant || variant == kWhisperVariant) s.awaited_request = AwaitedRequest{*press, own};
        const bool numbered = variant == kHarvestVariant || variant == kAttackVariant || variant == kAbilityVariant;
        if (numbered && own != 0) {
            // A world that never answers cannot grow the map without end.
            if (s.numbered_presses.size() >= kMostPlayPresses) s.numbered_presses.erase(s.numbered_presses.begin());
            s.numbered_presses[*press] = own;
        }
        if (variant != kSayVariant && variant != kWhisperVariant) {
            if (s.play_presses.size() >= kMostPlayPresses) s.play_presses.erase(s.play_presses.begin());
            s.play_presses[*press] = own;
        }
        request.press = *press;
        send_command(s.commands, cmd::Play{std::move(request), *press});
    }
    return {};
}

Outcome<void> step(Session& s, const Loop& loop) { return loop.step(s); }

// The movement part of a pass, only while ready.
Outcome<void> pace_movement(Session& s, internal::Pace& pace, const Loop& loop) {
    // A new schedule drops the inputs and states predicted so far and restarts from the server's
    // tick and state. primed is set only after the lead steps succeed, so a failing step leaves
    // the schedule unstarted.
    if (!s.primed) {
        // The caller has made sure that tick_hz is not 0. At 20 Hz the period is 50 ms.
        pace.period = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000) / s.tick_hz);
        s.input_history.clear();
        s.predicted_states.clear();
        s.predicted_tick = s.authoritative_tick;
        if (s.authoritative_state) s.own_state = s.authoritative_state;
        const std::uint32_t lead = internal::lead_steps(s.tick_hz);
        s.catch_up_steps = lead + 2;
        for (std::uint32_t i = 0; i < lead; ++i) {
            if (auto stepped = step(s, loop); !stepped) return stepped;
        }
        s.primed = true;
        pace.deadline = loop.now() + pace.period;
    }
    const Clock::time_point now = loop.now();
    // More than four periods late, the backlog is dropped and one step runs. At 20 Hz, 250 ms late
    // gives one step, while 150 ms late gives four, for the deadlines at 0, 50, 100 and 150 ms.
    if (now - pace.deadline > 4 * pace.period) pace.deadline = now;
    while (now >= pace.deadline) {
        if (auto stepped = step(s, loop); !stepped) return stepped;
        // Counted from the last deadline and not from now, so small delays do not add up to drift.
        pace.deadline += pace.period;
    }
    if (s.new_own_state) {
        s.new_own_state = false;
        // The countdown is in own states, not in time: after an adjustment that many new own
        // states pass before the hint is looked at again.
        if (s.adjust_countdown > 0) {
            --s.adjust_countdown;
        } else {
            const int hint = s.buffer_hint;
            if (hint >= 4) {
                s.adjust_countdown = s.tick_hz;
                // Putting the deadline off by one period makes the client run one step fewer,
                // which shrinks the buffer. Hints 1 to 3 change nothing.
                pace.deadline += pace.period;
            } else if (hint <= 0) {
                s.adjust_countdown = std::max<std::uint32_t>(s.tick_hz / 4, 2);
                // Hint 0 gives 2 extra steps, -3 gives 5 and -10 is capped at 8. They leave the
                // deadline alone, so they come on top of the scheduled steps.
                const int extra = std::min(2 - hint, 8);
                for (int i = 0; i < extra; ++i) {
                    if (auto stepped = step(s, loop); !stepped) return stepped;
                }
            }
        }
    }
    return {};
}

void write_watch_line(const Session& s) {
    write_line("m4_watch tick=" + std::to_string(s.authoritative_tick) + " others=" + std::to_string(s.observed.size()) +
               " states=" + std::to_string(s.states) +
               " widest_step_m_per_tick=" + fixed(s.widest_step_m_per_tick, 3) +
               " frame_changes=" + std::to_string(s.frame_changes) +
               " widest_step_at_frame_change_m_per_tick=" + fixed(s.widest_step_at_frame_change_m_per_tick, 3) +
               " late_changes=" + std::to_string(s.late_changes) +
               " late_change_corrections_over_5cm=" + std::to_string(s.late_change_corrections_over_5cm));
}

bool blocks_sight(const CollisionWorld& world, const Position& p) {
    const TerrainSample ground = move::terrain_sample(world, p.x, p.z);
    // A point exactly at ground height does not count as under it and is left to the overlap test.
    if (ground.found == 1 && p.y < ground.height) return true;
    return move::overlaps(world, p, 0.05f, 0.1f);
}

}  // namespace

Loop real_loop(std::function<Outcome<void>(Session&)> step) {
    return Loop{[] { return Clock::now(); }, [](Clock::duration d) { std::this_thread::sleep_for(d); },
                std::move(step)};
}

void thread_main(std::unique_ptr<Session> session, Loop loop) {
    // finish runs whatever the result, and the record is destroyed only after it returns.
    Outcome<void> result = internal::run_loop(*session, loop);
    internal::finish(*session, std::move(result));
}

void thread_main(std::unique_ptr<Session> session) { thread_main(std::move(session), real_loop(step_movement)); }

namespace internal {

std::uint32_t lead_steps(std::uint32_t tick_hz) {
    // At 20 Hz, twice is 40 cut to 16 and tenth is 3 raised to 4, so the lead is 4. At 1 Hz the
    // doubled rate decides with 2, at 200 Hz the cap of 16. The 64-bit sum and product cannot
    // wrap.
    const std::uint64_t twice = std::clamp<std::uint64_t>(2 * std::uint64_t{tick_hz}, 1, 16);
    const std::uint64_t tenth = std::max<std::uint64_t>((std::uint64_t{tick_hz} + 9) / 10, 4);
    return static_cast<std::uint32_t>(std::min(twice, tenth));
}

// Cuts the segment into ceil(2 * length) parts, each at most half a metre long, and tests the
// points between them. A length of 1.2 m gives 3 parts and 2 points; up to 0.5 m there is one part
// and nothing to test.
bool segment_clear(const CollisionWorld* world, const host::SegmentCheck& check) {
    if (world == nullptr) return true;
    const float dx = check.to.x - check.from.x;
    const float dy = check.to.y - check.from.y;
    const float dz = check.to.z - check.from.z;
    const float twice = 2.0f * std::sqrt(dx * dx + dy * dy + dz * dz);
    const float rounded = std::ceil(twice);
    std::uint32_t n = 0;
    // Converting a float of 2^32 or more to 32 bits is undefined, so such lengths take the largest
    // count instead.
    if (rounded >= 4294967296.0f) {
        n = std::numeric_limits<std::uint32_t>::max();
    } else if (rounded > 0.0f) {
        n = static_cast<std::uint32_t>(rounded);
    }
    n = std::max<std::uint32_t>(n, 1);
    const float count = static_cast<float>(n);
    for (std::uint32_t i = 1; i < n; ++i) {
        const float k = static_cast<float>(i);
        const Position p{check.from.x + dx * k / count, check.from.y + dy * k / count,
                         check.from.z + dz * k / count};
        if (blocks_sight(*world, p)) return false;
    }
    return true;
}

Outcome<bool> pass(Session& s, Pace& pace, const Loop& loop) {
    // Looked at before the inbox, so once the flag is up nothing further is applied or sent by a
    // pass.
    if ((s.stop_flag && s.stop_flag->load()) || s.ended) return false;
    if (auto updated = update(s); !updated) return std::unexpected(updated.error());

    Taken taken = take_queues(*s.host_link);
    if (auto answered = answer_segment_checks(s, taken.segment_checks); !answered) {
        return std::unexpected(answered.error());
    }
    // These go out as they are, ahead of everything that gets a press number in this pass.
    for (auto& command : taken.commands) send_command(s.commands, std::move(command));
    if (auto sent = send_macro_steps(s, std::move(taken.macro_steps)); !sent) return std::unexpected(sent.error());

    std::deque<PlayRequest> requests;
    {
        // Taken under a second lock, so requests the walk queued while the steps above were being
        // sent still go out in this pass.
        auto held = s.host_link->lock();
        requests = std::exchange(held->play_requests, {});
    }
    if (auto sent = send_play_requests(s, std::move(requests)); !sent) return std::unexpected(sent.error());

    // A tick rate of 0 never passes the hello; without one there is no schedule to keep.
    if (s.ready && s.tick_hz != 0) {
        if (auto moved = pace_movement(s, pace, loop); !moved) return std::unexpected(moved.error());
        // Read again because the steps took time; if the deadline has passed meanwhile, the next
        // pass starts without a sleep. The cap on the sleep keeps the stop flag and the inbox
        // looked at often even when ticks are long.
        const Clock::time_point now = loop.now();
        if (now < pace.deadline) loop.sleep(std::min<Clock::duration>(pace.deadline - now, kLongestSleep));
    } else {
        loop.sleep(kLongestSleep);
    }
    return true;
}

Outcome<void> run_loop(Session& s, const Loop& loop) {
    Pace pace;
    pace.deadline = loop.now();
    while (true) {
        const auto going = pass(s, pace, loop);
        if (!going) return std::unexpected(going.error());
        if (!*going) return {};
    }
}

void finish(Session& s, Outcome<void> result) {
    if (result) {
        write_watch_line(s);
    } else {
        // With the walk gone this send reaches nobody; its result is not looked at, so the exit
        // goes on.
        s.events.send(stop_message(std::move(result).error()));
    }
    // Has to come before the join: a network thread that runs until it sees Leave would otherwise
    // be waited for without end.
    send_command(s.commands, world_client::command::Leave{});
    if (s.network_thread && s.network_thread->joinable()) s.network_thread->join();
}

}  // namespace internal
}  // namespace qm::session
