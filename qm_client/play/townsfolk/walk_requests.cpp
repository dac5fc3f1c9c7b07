/*
 * Hands the walk's queued requests to the townsfolk panel, then the queued events, and last brings
 * the walk's sheet record in line with whether the panel is still open.
 */
#include "qm_client/play/townsfolk/walk_requests.hpp"

#include <utility>

#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::townsfolk {

void take_walk_requests(play::Play& play, std::uint32_t after, TalkClock::time_point now) {
    TownsfolkState& walk_side = play.townsfolk_requests;
    // Taking the whole queue out first leaves an empty one behind, so a request pushed while these
    // are handled waits for the next call.
    std::deque<Request> requests = std::exchange(walk_side.requests, {});
    for (Request& r : requests) {
        std::visit(Overloaded{
                       [&](const request::BeginTalk& b) { begin_talk(play, b.entity, b.code, after); },
                       [&](const request::OpenChooser& o) {
                           Townsfolk& t = play.townsfolk;
                           t.services_in_reach = o.chooser.kinds;
                           // Cleared first, so a chooser that found no resident does not keep the
                           // one from an earlier chooser.
                           t.nearest_resident.reset();
                           if (o.chooser.resident_found) t.nearest_resident = NearestResident{o.chooser.entity, o.chooser.code};
                           end_talk(play, 0);
                           t.tab = tab::Overview;
                           refresh_focus(play);
                       },
                       [&](const request::Service&) { request_service(play, after); },
                       [&](const request::EndTalk&) { end_talk(play, after); },
                   },
                   r);
    }
    // Noted between the requests and the events, so a panel that an event closes in this same call
    // still counts as shown and its sheet closes below.
    if (walk_side.sheet_open() && play.townsfolk.panel_open) walk_side.panel_shown = true;
    std::deque<wire::TownsfolkEvent> events = std::exchange(play.townsfolk_events, {});
    for (wire::TownsfolkEvent& e : events) apply_event(play, std::move(e));
    if (!play.townsfolk.panel_open && walk_side.sheet_open() && walk_side.panel_shown) {
        walk_side.talk.reset();
        walk_side.chooser.reset();
        walk_side.closed_at = now;
        walk_side.panel_shown = false;
    }
}

}  // namespace qm::townsfolk
