#include "qm_client/walk/input/input_handoff.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/input/input_block.hpp"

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
    const double dt = std::min(since, kLongestInputStep);

    // No target is known to the walk yet, so the facing turns back to the movement heading.
    walk.input.advance(false, 0.0, dt);
    const InputCommand command = walk.input.input_command();

    {
        auto link = walk.host_link->lock();
        link->input = command;
        link->sticky_flags = static_cast<std::uint8_t>(link->sticky_flags | (command.jump ? 1 : 0));
        if (command.roll && link->press_count != std::numeric_limits<std::uint32_t>::max()) ++link->press_count;
        link->flight_switch = static_cast<std::uint8_t>(link->flight_switch ^ (walk.input.fly_request ? 1 : 0));
        link->one_shot = static_cast<std::uint8_t>(link->one_shot | (walk.input.mount_request ? 1 : 0));
    }
    walk.input.fly_request = false;
    walk.input.mount_request = false;
}

}  // namespace qm::walk
