#include "qm_client/walk/input/intentions.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_client/walk/input/targets.hpp"
#include "qm_client/walk/pick/actions.hpp"

namespace qm::walk {

namespace {

bool in_world(const Walk& walk) { return std::holds_alternative<phase::InWorld>(walk.phase); }

// Whether a walk-to that ends now ends short of its point: 0.35 m or more off it with no
// movement key held.
bool ended_short(const Walk& walk, double x, double z) {
    if (!walk.frame.own || walk.input.has_movement_input()) return false;
    const Position& own = walk.frame.own->state.position;
    return std::hypot(x - own.x, z - own.z) >= kArrivalDistance;
}

// The click marker follows a walk-to while it lasts and shows a moment once it ends, however
// it ended: given up, in reach of its target, cut short by a panel, a new target or anything
// else that drops the walk.
void follow_marker(Walk& walk, WalkClock::time_point now) {
    ClickMarker& m = walk.acting.marker;
    if (walk.ground_target) {
        if (m.phase != MarkerPhase::fresh || m.x != walk.ground_target->x || m.z != walk.ground_target->z) {
            m = ClickMarker{MarkerPhase::fresh, walk.ground_target->x, walk.ground_target->z, now, 0};
        }
        return;
    }
    if (m.phase == MarkerPhase::fresh) {
        m.phase = MarkerPhase::shown;
        m.since = now;
        m.far = ended_short(walk, m.x, m.z) ? 1 : 0;
    }
    if (m.phase == MarkerPhase::shown && now - m.since >= kMarkerShown) m.phase = MarkerPhase::gone;
}

}  // namespace

void touch_roll(Walk& walk, WalkClock::time_point now) {
    if (!walk.play || !std::exchange(walk.play->hud.roll_request, false)) return;
    const play::Play& p = *walk.play;
    const bool alive = !p.snapshot.character || p.snapshot.character->hp > 0;
    if (!alive || p.panel_open != 0 || p.hud_focus.kind != world_hud::kNoHudKind) return;
    const auto roll = static_cast<std::uint8_t>(settings::Control::touch_roll);
    route_control(walk, roll, true, now);
    // A press that skipped the entry is swallowed whole; otherwise the button lets go at once.
    if (std::ranges::find(walk.skip_controls, roll) != walk.skip_controls.end()) {
        std::erase(walk.skip_controls, roll);
        return;
    }
    if (input_blocked(walk, now)) return;
    walk.input.set_control(roll, 0.0f);
    hud_input::handle_control(walk, roll, false, now);
}

void cycle_target(Walk& walk) {
    if (!walk.play) return;
    const TargetCycle request = std::exchange(walk.acting.cycle, TargetCycle::none);
    if (request == TargetCycle::none) return;
    const std::vector<std::uint64_t> candidates = target_candidates(walk);
    if (candidates.empty()) return;
    const std::optional<std::uint64_t> current = selected_target(walk);
    const auto at = current ? std::ranges::find(candidates, *current) : candidates.end();
    std::uint64_t chosen = candidates.front();
    if (at != candidates.end()) {
        const auto i = static_cast<std::size_t>(at - candidates.begin());
        const std::size_t n = candidates.size();
        chosen = candidates[request == TargetCycle::next ? (i + 1) % n : (i + n - 1) % n];
    }
    if (chosen != current) {
        if (walk.walk_to && std::holds_alternative<pick::walk_target::Creature>(walk.walk_to->target)) {
            walk.walk_to.reset();
        }
        walk.ground_target.reset();
    }
    walk.play->register_action(play_intent::Target{chosen}, walk.action_stamp);
}

void continue_pointer_action(Walk& walk, WalkClock::time_point now) {
    std::optional<pick::WalkingTo> pending = std::exchange(walk.walk_to, std::nullopt);
    if (!pending || walk.input.has_movement_input() || !in_world(walk)) return;
    if (!pending->since) {
        // Still walking: only while the walk-to heads for this action's point.
        if (!walk.ground_target || walk.ground_target->x != pending->x || walk.ground_target->z != pending->z) return;
        const pick::Arrival arrival = pick::target_in_reach(walk, pending->target);
        if (std::holds_alternative<pick::arrival::NotYet>(arrival.answer)) {
            walk.ground_target->x = arrival.position[0];
            walk.ground_target->z = arrival.position[2];
            pending->x = arrival.position[0];
            pending->z = arrival.position[2];
            walk.walk_to = std::move(pending);
        } else if (std::holds_alternative<pick::PointerAction>(arrival.answer)) {
            walk.ground_target.reset();
            pending->since = now;
            walk.walk_to = std::move(pending);
        } else {
            walk.ground_target.reset();
        }
        return;
    }
    if (walk.ground_target) return;
    if (now - *pending->since < kActDelay) {
        walk.walk_to = std::move(pending);
        return;
    }
    const pick::Arrival arrival = pick::target_in_reach(walk, pending->target);
    if (const auto* action = std::get_if<pick::PointerAction>(&arrival.answer)) pick::perform(walk, *action, now);
}

void steer_walk_to(Walk& walk, WalkClock::time_point now) {
    bool steering = false;
    if (walk.ground_target && walk.frame.own) {
        GroundTarget& g = *walk.ground_target;
        const Position& own = walk.frame.own->state.position;
        const double dx = g.x - own.x;
        const double dz = g.z - own.z;
        const double d = std::hypot(dx, dz);
        if (walk.input.has_movement_input()) {
            // The player steers: the walk ends where it stands.
        } else if (!(d >= kArrivalDistance)) {
            // Arrived; a NaN distance ends the walk too.
        } else {
            if (d < g.distance - kProgressStep || !g.at) {
                g.distance = d;
                g.at = now;
            }
            // Given up once 1.2 s pass with no such progress.
            if (now - *g.at <= kGiveUpAfter) {
                steering = true;
                walk.input.auto_walk_heading = std::atan2(dz, dx);
            }
        }
    }
    if (!steering) {
        walk.input.auto_walk_heading.reset();
        walk.ground_target.reset();
    }
    follow_marker(walk, now);
}

void act_on_intentions(Walk& walk, WalkClock::time_point now) {
    touch_roll(walk, now);
    cycle_target(walk);
    take_action_events(walk, now);
    continue_pointer_action(walk, now);
    steer_walk_to(walk, now);
}

}  // namespace qm::walk
