/*
 * Works on the walk and on the link state it shares with the session thread, taking the link's
 * lock only where that state is touched. A settings request leaves the sending end of its reply in
 * the link's queue and the receiving end in the walk, so the answer comes back without the lock.
 * Letting go of input clears the walk first and the link after it.
 */
#include "qm_client/walk/host/host.hpp"

#include <array>
#include <utility>

#include "qm_client/walk/hud_input/pointer_state.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::host {

void send_request(walk::Walk& walk, const settings_sync::Operation& operation, std::uint32_t save) {
    walk.request_counter += 1;
    auto [reply_tx, reply_rx] = channel::oneshot<settings_sync::Reply>();
    {
        auto link = walk.host_link->lock();
        // When the queue already holds 1024 commands, the oldest is destroyed along with its reply
        // sender, while its entry in in_flight_syncs stays.
        push_bounded(link->commands, world_client::WorldCommand{world_client::command::SettingsSync{
                                         settings_sync::SyncRequest{walk.request_counter, operation}, std::move(reply_tx)}});
    }
    walk.in_flight_syncs.push_back(walk::InFlightSync{operation, std::move(reply_rx), save});
}

void release_input(walk::Walk& walk, walk::WalkClock::time_point now) {
    world_map::release_held(walk.world_map);
    if (walk.world_map.open()) walk.world_map.button_pressed = false;
    // The panels let go of the row and the touch they held, and forget what they saw held.
    if (walk.play) {
        walk.play->pressed.reset();
        walk.play->touch = play::TouchPress{};
        walk.hud_state.panels_taken.clear();
        walk.hud_state.down.clear();
    }
    walk.input.clear();
    hud_input::reset_press_tracking(walk.pointer);
    walk.ground_target.reset();
    walk.walk_to.reset();
    // Asked before the lock is taken; the answer decides only whether the counted presses go too.
    const bool blocked = walk::input_blocked(walk, now);
    auto link = walk.host_link->lock();
    link->input = InputCommand{};
    link->sticky_flags = 0;
    link->flight_switch = 0;
    link->toggle = 0;
    if (blocked) {
        link->press_count = 0;
        link->one_shot = 0;
    }
}

std::string_view status_key(const walk::Walk& walk) {
    static constexpr std::array<std::string_view, 4> kStopKeys = {
        "world_stopped", "world_restarting", "world_stopped_update", "world_stopped_maintenance"};
    return std::visit(Overloaded{
                          [](const walk::phase::Entering&) -> std::string_view { return "world_connecting"; },
                          [](const walk::phase::Queued&) -> std::string_view { return "world_queue"; },
                          [](const walk::phase::InWorld&) -> std::string_view { return "world_connecting"; },
                          [&](const walk::phase::Reconnecting&) -> std::string_view {
                              if (!walk.stop_known) return "world_reconnecting";
                              // The sum is cut back to eight bits, so a stop kind of 255 wraps to
                              // index 0 and 2 gives index 3. Kinds from 3 to 254 land past the
                              // table and get the first key.
                              const auto index = static_cast<std::uint8_t>(walk.stop_kind + 1);
                              return index < kStopKeys.size() ? kStopKeys[index] : kStopKeys[0];
                          },
                      },
                      walk.phase);
}

}  // namespace qm::host
