/*
 * Decides whether the player's input is held back, from the latch, the entry state and a time
 * limit, without changing the walk.
 */
#include "qm_client/walk/input/input_block.hpp"

namespace qm::walk {

WalkClock::duration entry_limit(const Walk& walk) {
    return walk.reduced_motion != 0 ? WalkClock::duration(kReducedMotionEntryLimit)
                                    : WalkClock::duration(kEntryLimit);
}

bool input_blocked(const Walk& walk, WalkClock::time_point now) {
    // The latch is asked first, as the entry may already be marked skipped.
    if (walk.input_block_latch != 0) return true;
    if (!walk.entry_state) return false;
    const EntryState& entry = *walk.entry_state;
    if (entry.waiting_for_ground) return true;
    // A clock that went backwards counts as no time at all.
    const WalkClock::duration since = now > entry.start ? now - entry.start : WalkClock::duration::zero();
    return !entry.skipped && since < entry_limit(walk);
}

}  // namespace qm::walk
