#pragma once

// The world's chat events applied to the play state.

#include <cstdint>
#include <string>
#include <string_view>

#include "qm_client/play/play.hpp"
#include "qm_proto/wire/chat_frames.hpp"

namespace qm::play {

// One chat event, in arrival order: the answer to the pending line when its press matches,
// else a line of another player or a refusal of some other request.
void receive_chat_line(Play& play, wire::ChatEvent event, PlayClock::time_point now);
// The pending line numbered `press` never left, for `reason`: it is refused with the game
// message `code` and the reason, as a refusal of the world would be.
void refuse_chat_line(Play& play, std::uint32_t press, std::uint32_t code, std::string_view reason,
                      PlayClock::time_point now);
// The pending line will get no answer: it comes back into an empty edit text, spaces and all,
// and `notice` says why, on the chat panel's field when it is in front, else as a notice line.
// Nothing happens while no line is pending. `now` here and above is the time of the frame the
// event came in, which a line's fade counts from.
void give_back_pending_line(Play& play, std::string notice, PlayClock::time_point now);

// The same at the steady clock's now, for tests outside any frame.
inline void receive_chat_line(Play& play, wire::ChatEvent event) {
    receive_chat_line(play, std::move(event), PlayClock::now());
}

}  // namespace qm::play
