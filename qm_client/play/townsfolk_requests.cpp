/*
 * Keeps what the walk asks both as state and as a queue: the talk or chooser changes at once,
 * while a matching request waits for the panel.
 */
#include "qm_client/play/townsfolk_requests.hpp"

#include <utility>

namespace qm::townsfolk {

namespace {

void push(TownsfolkState& state, Request request) {
    if (state.requests.size() >= kRequestLimit) state.requests.pop_front();
    state.requests.push_back(std::move(request));
}

}  // namespace

void begin_talk(TownsfolkState& state, std::uint64_t entity, std::uint16_t code, std::uint32_t stamp) {
    // Replaces an open chooser or talk directly: no EndTalk is queued and closed_at is not
    // stamped.
    state.chooser.reset();
    state.talk = Talk{entity, code, stamp, true};
    push(state, request::BeginTalk{entity, code, stamp});
}

void end_talk(TownsfolkState& state, std::uint32_t press, TalkClock::time_point now) {
    if (!state.sheet_open()) return;
    state.talk.reset();
    state.chooser.reset();
    state.closed_at = now;
    push(state, request::EndTalk{press});
}

void open_chooser(TownsfolkState& state, Chooser chooser, std::uint32_t press, TalkClock::time_point now) {
    // Must come before the new chooser is stored, which it would otherwise clear. It also puts the
    // EndTalk ahead of the OpenChooser; with nothing open, no EndTalk is queued.
    end_talk(state, press, now);
    chooser.state = 0;
    state.chooser = chooser;
    push(state, request::OpenChooser{std::move(chooser)});
}

void request_service(TownsfolkState& state) { push(state, request::Service{}); }

void set_input_mode(TownsfolkState& state, bool in_range) {
    if (state.talk) state.talk->in_range = in_range;
}

}  // namespace qm::townsfolk
