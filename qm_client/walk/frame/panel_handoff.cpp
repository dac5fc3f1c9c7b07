#include "qm_client/walk/frame/panel_handoff.hpp"

#include <deque>
#include <utility>
#include <vector>

#include "qm_client/play/deletion.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/own/gait.hpp"

namespace qm::walk {

std::expected<void, Stopped> hand_off_panels(Walk& walk, WalkClock::time_point now) {
    if (!walk.play) return {};
    play::Play& play = *walk.play;
    // The plants in reach, which the items panel offers for picking.
    std::vector<std::uint64_t> plants;
    plants.reserve(walk.acting.reach.plants.size());
    for (const pick::PlantEntry& plant : walk.acting.reach.plants) plants.push_back(plant.id);
    if (plants != play.plants) {
        play.plants = std::move(plants);
        if (play.panel_open != 0) play.rebuild_rows();
    }
    // A touch held on a slot acts; a request the world leaves unanswered is given up.
    play.held_row_tick(play.pointer, walk.action_stamp, now);
    if (play::deletion::overdue(play, now)) play.settle_pending_request();
    bool main_menu = false;
    {
        auto link = walk.host_link->lock();
        // The answers that arrived are applied before this frame's requests leave.
        market::poll_replies(play);
        if (market::take_learn_cue(play)) gait::request(walk.frame.own_gait, "shrine_pray_learn");
        for (auto& command : play.outgoing_commands) host::push_bounded(link->commands, std::move(command));
        play.outgoing_commands.clear();
        // Talk requests leave only inside the world; elsewhere they are dropped, with those
        // still waiting from earlier frames, so none is sent after a reconnection.
        std::deque<wire::TownsfolkRequestEntry> talk = std::exchange(play.townsfolk.requests, {});
        if (std::holds_alternative<phase::InWorld>(walk.phase)) {
            for (wire::TownsfolkRequestEntry& entry : talk) {
                host::push_bounded(link->commands,
                                   world_client::WorldCommand{world_client::command::TownsfolkRequest{std::move(entry)}});
            }
        } else {
            std::erase_if(link->commands, [](const world_client::WorldCommand& command) {
                return std::holds_alternative<world_client::command::TownsfolkRequest>(command);
            });
        }
        for (auto& action : play.pending_actions) host::push_bounded(link->play_requests, std::move(action));
        play.pending_actions.clear();
        // The HUD's jump button jumps a living character.
        const bool alive = !play.snapshot.character || play.snapshot.character->hp > 0;
        if (std::exchange(play.hud.jump_request, false) && alive) walk.input.jump_request = true;
        main_menu = std::exchange(play.leave_request, std::uint8_t{0}) != 0;
        // While a panel or the HUD has the input, held actions and rolls are let go, and a
        // click-to-walk stops unless only the chat line is open.
        const bool focused = play.hud_focus.kind != world_hud::kNoHudKind;
        if (!main_menu && (play.panel_open != 0 || focused)) {
            link->press_count = 0;
            walk.input.release_action_controls();
            const bool chat_line = play.panel_open != 0 && std::holds_alternative<play::panel_kind::Chat>(play.panel) &&
                                   !play.townsfolk.panel_open && play.form_field == play::kNoFormField;
            if (!chat_line) walk.ground_target.reset();
        }
    }
    if (main_menu) return std::unexpected(Stopped{{}, kMainMenuKey});
    return {};
}

}  // namespace qm::walk
