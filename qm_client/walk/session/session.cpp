/*
 * Builds the session thread's record, clears it for a fresh connection and hands out press
 * numbers. make_session takes over the links by move and leaves every other member at its default.
 * The reset leaves press_counter alone, so press numbers go on rising across connections.
 */
#include "qm_client/walk/session/session.hpp"

#include <limits>

namespace qm::session {

std::unique_ptr<Session> make_session(SessionLinks links) {
    auto session = std::make_unique<Session>();
    session->inbox = std::move(links.inbox);
    session->events = std::move(links.events);
    session->commands = std::move(links.commands);
    session->host_link = std::move(links.host_link);
    session->stop_flag = std::move(links.stop_flag);
    session->loopback = std::move(links.loopback);
    session->network_thread = std::move(links.network_thread);
    return session;
}

void reset_for_fresh_connection(Session& s, std::uint32_t first_tick) {
    s.resync_pending = false;
    s.awaited_request.reset();
    s.play_presses.clear();
    s.macro_presses.clear();
    s.numbered_presses.clear();
    s.authoritative_state.reset();
    s.input_history.clear();
    s.predicted_states.clear();
    s.mount_codes.clear();
    s.switch_states.clear();
    s.tree_stages.clear();
    s.pending_switches.clear();
    s.pending_tree_stages.clear();
    s.tree_cache.clear();
    s.switch_cache.clear();
    s.riders.clear();
    s.slots.clear();
    s.recovering = false;
    s.stand_in_seen = false;
    s.ready = false;
    s.primed = false;

    // The pending maps key their changes by offset from tick_origin, so they are emptied before it
    // moves: a kept key would decode to another tick. speed_by_tick keeps its entries and only
    // gets the new origin.
    s.tick_origin = first_tick;
    s.predicted_states.set_origin(first_tick);
    s.mount_codes.set_origin(first_tick);
    s.speed_by_tick.set_origin(first_tick);
}

Outcome<std::uint32_t> next_press(Session& s) {
    // The first press is 1. At 4294967295 the counter stays put, so later calls fail too.
    if (s.press_counter == std::numeric_limits<std::uint32_t>::max()) return fail(kPressNumberExhausted);
    return ++s.press_counter;
}

}  // namespace qm::session
