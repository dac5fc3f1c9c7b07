/*
 * Wraps the session's outgoing channels: a closed walk channel becomes an error the caller can
 * pass on, while a closed command channel is ignored. An offline session is also answered here, by
 * a one-part snapshot put on its own inbox.
 */
#include "qm_client/walk/session/senders.hpp"

#include <chrono>
#include <utility>

namespace qm::session {

Outcome<void> send_event(const walk::WorldEventSender& events, walk::WorldEvent event) {
    if (!events.send(std::move(event))) return fail(kClientWindowClosed);
    return {};
}

Outcome<void> give_up_macro_step(const walk::WorldEventSender& events, std::uint32_t macro) {
    return send_event(events, walk::world_event::RequestFinished{0, 0, false, macro});
}

void send_command(const CommandSender& commands, world_client::WorldCommand command) {
    commands.send(std::move(command));
}

void acknowledge_offline(const std::optional<NetworkEventSender>& loopback, std::uint32_t tick,
                         const MoveState& state) {
    if (!loopback) return;
    wire::SnapshotUpdate update;
    update.own_state = wire::own_state::Full{0, state};
    update.tick = tick;
    // The sequence keeps only the low 16 bits of the tick, so tick 65537 goes out as sequence 1.
    update.sequence = static_cast<std::uint16_t>(tick);
    update.aux16 = 4096;  // time scale 1.0
    update.aux_flag = false;
    update.part_index = 0;
    update.part_count = 1;
    update.aux8 = 2;  // asks the session for no change of pace
    loopback->send(world_client::event::ReplicaSample{std::move(update), std::chrono::steady_clock::now(), 0});
}

}  // namespace qm::session
