#include "qm_client/walk/frame/panel_handoff.hpp"

#include <utility>

namespace qm::walk {

void hand_off_panels(Walk& walk) {
    if (!walk.play) return;
    play::Play& play = *walk.play;
    auto link = walk.host_link->lock();
    for (auto& command : play.outgoing_commands) link->commands.push_back(std::move(command));
    play.outgoing_commands.clear();
    for (auto& action : play.pending_actions) link->play_requests.push_back(std::move(action));
    play.pending_actions.clear();
}

}  // namespace qm::walk
