/*
 * Advances the walk's input by the time since the last call and writes the resulting command to
 * the host link under its lock. A pending ability and the interact and harvest requests are
 * carried out on the way, before the lock is taken. The command is overwritten at each call, while
 * jumps, rolls, flight and mount requests are merged into the link's own fields, so a later frame
 * does not erase them.
 */
#include "qm_client/walk/input/input_handoff.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>
#include <limits>

#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_client/walk/input/targets.hpp"
#include "qm_client/walk/pick/actions.hpp"

namespace qm::walk {

std::uint8_t caps_lock_state_of(unsigned modifiers) {
    return (modifiers & KMOD_CAPS) != 0 ? kCapsLockOn : kCapsLockOff;
}

void store_caps_lock(Walk& walk) { walk.input.caps_lock_state = caps_lock_state_of(SDL_GetModState()); }

void hand_off_input(Walk& walk, WalkClock::time_point now) {
    if (input_blocked(walk, now)) host::release_input(walk, now);

    const double since =
        now > walk.input_clock ? std::chrono::duration<double>(now - walk.input_clock).count() : 0.0;
    walk.input_clock = now;
    // The cap keeps a long stall from turning into one huge step.
    const double dt = std::min(since, kLongestInputStep);

    // 3, 4. The walk input advances, turning toward the selected target while it has a bearing.
    const std::optional<double> bearing = walk.play ? target_bearing(walk) : std::nullopt;
    walk.input.advance(bearing.has_value(), bearing.value_or(0.0), dt);

    // 5. An ability waiting for the character to face its target fires once faced, or after 0.4 s.
    if (const std::optional<PendingFacing> pending = walk.acting.facing) {
        // Without a bearing there is nothing to face, so the ability goes ahead at once as faced.
        bool faced = true;
        if (bearing) {
            const double heading = walk.input.facing.value_or(walk.input.move_heading);
            // Headings of 3.1 and -3.1 are 0.08 apart once wrapped, not 6.2.
            faced = std::fabs(wrap_angle(*bearing - heading)) <= kFacedAngle;
        }
        if (!bearing || faced || now - pending->since >= kFacingWait) {
            // Cleared before the call, so a wait set during it would survive.
            walk.acting.facing.reset();
            perform_ability(walk, pending->slot, faced, now);
        }
    }

    // 6. The frame's movement.
    InputCommand command = walk.input.input_command();

    // 7. The one-shot interact and harvest requests.
    if (std::exchange(walk.input.use_request, false)) pick::interact(walk, now);
    if (std::exchange(walk.input.harvest_request, false)) pick::use_nearest_plant(walk, false, 0, now);

    // 8. A downed character does not move.
    const bool down = walk.play && walk.play->snapshot.character && walk.play->snapshot.character->hp < 1;
    if (down) {
        command.forward = 0;
        command.side = 0;
        command.vertical = 0;
        command.jump = false;
        command.roll = false;
        command.flag_a = false;
        command.flag_b = false;
        walk.ground_target.reset();
    }

    {
        auto link = walk.host_link->lock();
        link->input = command;
        link->sticky_flags = static_cast<std::uint8_t>(link->sticky_flags | (command.jump ? 1 : 0));
        // Stops at the maximum, where another increment would wrap to 0.
        if (command.roll && link->press_count != std::numeric_limits<std::uint32_t>::max()) ++link->press_count;
        if (down) {
            link->press_count = 0;
            link->sticky_flags = 0;
        } else {
            // Each request flips the switch, so two of them cancel out.
            link->flight_switch = static_cast<std::uint8_t>(link->flight_switch ^ (walk.input.fly_request ? 1 : 0));
            link->one_shot = static_cast<std::uint8_t>(link->one_shot | (walk.input.mount_request ? 1 : 0));
        }
    }
    // Cleared even when the character is down, so a request made then does not act later.
    walk.input.fly_request = false;
    walk.input.mount_request = false;
}

}  // namespace qm::walk
