/*
 * Hands a single handler the loop's events in turns, testing for exit after each call so that no
 * later event or wait follows it.
 */
#include "qm_client/window/event_loop.hpp"

namespace qm::desktop {

void run_loop(EventSource& source, const EventHandler& handler, const Clock& clock) {
    ActiveLoop loop(clock);
    handler(loop, loop_event::Resumed{});
    while (!loop.exiting()) {
        for (auto& event : source.drain()) {
            handler(loop, event);
            if (loop.exiting()) return;
        }
        if (loop.take_redraw_request()) {
            handler(loop, loop_event::Window{window_event::RedrawRequested{}});
            if (loop.exiting()) return;
        }
        handler(loop, loop_event::AboutToWait{});
        if (loop.exiting()) return;
        // A redraw asked for while waiting up comes without waiting.
        if (loop.take_redraw_request()) {
            // The take above cleared the flag, so it is set again for the next turn to deliver the
            // redraw after draining new events.
            loop.request_redraw();
            continue;
        }
        source.wait(loop.wake_time(), clock);
    }
}

}  // namespace qm::desktop
