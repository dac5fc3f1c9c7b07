#include "qm_client/walk/session/update.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "qm_client/walk/session/lines.hpp"
#include "qm_client/walk/session/loader.hpp"
#include "qm_client/walk/session/observed.hpp"
#include "qm_client/walk/session/prediction.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/server_events.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_client/walk/session/world_end.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_core/tiles.hpp"

namespace qm::session {
namespace {

namespace ev = world_client::event;
namespace we = walk::world_event;

// Takes `press` out of a press map, giving the number it stood for.
std::optional<std::uint32_t> take(std::map<std::uint32_t, std::uint32_t>& presses, std::uint32_t press) {
    auto it = presses.find(press);
    if (it == presses.end()) return std::nullopt;
    const std::uint32_t number = it->second;
    presses.erase(it);
    return number;
}

Outcome<void> finish_request(Session& s, std::uint32_t press, std::uint32_t error) {
    if (const auto walk_number = take(s.numbered_presses, press)) {
        return send_event(s.events, we::RequestFinished{*walk_number, error, error == 0});
    }
    return {};
}

// A combat hold changes the speed from its tick on; what the unanswered inputs were stepped
// with is dropped from their first tick, so a replay takes up the new speed.
void take_speed_modifier(Session& s, const wire::PlayEvent& event) {
    if (event.combat) {
        if (!event.combat->hold) return;
        const auto& [tick, percentage, roll_allowed] = *event.combat->hold;
        const std::uint32_t boundary = s.input_history.empty() ? tick : s.input_history.front().tick;
        s.speed_by_tick.erase_from(boundary);
        s.speed_by_tick.insert_or_assign(tick, SpeedEntry{percentage, roll_allowed});
        return;
    }
    if (event.combat_only) return;
    s.speed_by_tick.clear();
    s.server_roll.recorded = false;
    s.display_correction = DisplayCorrection{};
}

Outcome<void> handle_play(Session& s, wire::PlayEvent event) {
    if (auto done = finish_request(s, event.press, event.error); !done) return done;
    if (event.character) {
        if (event.character->id < 1) return fail(error_text(EntityIdError::InvalidPayload));
        s.own_character = static_cast<std::uint64_t>(event.character->id);
    }
    take_speed_modifier(s, event);
    // The play state matches its answers by its own numbers; a macro's step is answered by none
    // and names its macro beside.
    const std::optional<std::uint32_t> macro = take(s.macro_presses, event.press);
    event.press = take(s.play_presses, event.press).value_or(0);
    return send_event(s.events, we::Play{std::move(event), macro});
}

Outcome<void> handle_chat(Session& s, wire::ChatEvent event) {
    if (auto done = finish_request(s, event.press, event.error); !done) return done;
    // A macro's Say step is answered by its chat line.
    const std::optional<std::uint32_t> macro = take(s.macro_presses, event.press);
    if (s.awaited_request && s.awaited_request->press == event.press) {
        event.press = s.awaited_request->walk_number;
        s.awaited_request.reset();
    } else {
        event.press = 0;
    }
    return send_event(s.events, we::Chat{std::move(event), macro});
}

// A request the network thread could not send is refused at once: the bar, a macro and the
// play state each hear of it as of a refusal, so none of them waits for an answer.
Outcome<void> handle_not_sent(Session& s, ev::NotSent not_sent) {
    if (not_sent.townsfolk) {
        return send_event(s.events, we::NotSent{not_sent.request, we::NotSent::TownsfolkRequest,
                                                std::move(not_sent.reason)});
    }
    if (auto done = finish_request(s, not_sent.request, we::NotSent::kCode); !done) return done;
    if (const auto macro = take(s.macro_presses, not_sent.request)) {
        if (auto given_up = give_up_macro_step(s.events, *macro); !given_up) return given_up;
    }
    we::NotSent refused{0, we::NotSent::PlayRequest, std::move(not_sent.reason)};
    if (s.awaited_request && s.awaited_request->press == not_sent.request) {
        refused.press = s.awaited_request->walk_number;
        refused.kind = we::NotSent::ChatLine;
        s.awaited_request.reset();
    } else {
        refused.press = take(s.play_presses, not_sent.request).value_or(0);
    }
    // A macro's own request leaves nothing of the play state waiting.
    if (refused.press == 0) return {};
    return send_event(s.events, std::move(refused));
}

Outcome<void> handle_snapshot(Session& s, ev::ReplicaSample sample) {
    QM_TRY_VOID(take_snapshot_clock(s, sample.sample, sample.received));
    QM_TRY_VOID(place_movements(s, std::move(sample.sample.changed)));
    QM_TRY_VOID(take_own_state(s, sample.sample));
    drop_arrived_riders(s);
    return {};
}

Outcome<void> handle_reconnecting(Session& s, const ev::Reconnecting& reconnecting) {
    write_line("walk reconnecting tick=" + std::to_string(s.authoritative_tick) +
               " stopping=" + std::string(flag_text(reconnecting.restarting)));
    if (reconnecting.restarting) {
        if (auto sent = send_event(s.events, we::Stopping{}); !sent) return sent;
    }
    return send_event(s.events, we::Phase{walk::phase::Reconnecting{}});
}

// A queue that let entries go leaves the walk in a state the world never sent: online the
// world is asked for a new session, whose full state replaces it; one at a time.
void note_drops(Session& s, std::string_view list, std::uint64_t dropped, std::size_t bound) {
    if (dropped == 0) return;
    if (!s.network_thread) {
        write_dropped(list, dropped, bound);
        return;
    }
    if (s.resync_pending) return;
    s.resync_pending = true;
    write_line("walk resync list=" + std::string(list) + " dropped=" + std::to_string(dropped) +
               " bound=" + std::to_string(bound));
    send_command(s.commands, world_client::command::Resync{});
}

}  // namespace

Outcome<void> handle_message(Session& s, NetworkEvent message) {
    return std::visit(
        Overloaded{
            [&](ev::Connected& m) { return handle_connected(s, m); },
            [&](ev::World& m) { return handle_server_event(s, std::move(m.event)); },
            [&](ev::Play& m) { return handle_play(s, std::move(m.event)); },
            [&](ev::Townsfolk& m) { return send_event(s.events, we::Townsfolk{std::move(m.event)}); },
            [&](ev::Chat& m) { return handle_chat(s, std::move(m.event)); },
            [&](ev::NewMail&) { return send_event(s.events, we::NewMail{}); },
            [&](ev::ServicePanel& m) { return send_event(s.events, we::ServicePanel{std::move(m.panel)}); },
            [&](ev::ReplicaSample& m) { return handle_snapshot(s, std::move(m)); },
            [&](ev::Reconnecting& m) { return handle_reconnecting(s, m); },
            [&](ev::Queued& m) { return send_event(s.events, we::Phase{walk::phase::Queued{m.place}}); },
            [&](ev::LinkStats&) { return Outcome<void>{}; },
            [&](ev::Ended& m) { return handle_ended(s, m); },
            [&](ev::NotSent& m) { return handle_not_sent(s, std::move(m)); },
        },
        message);
}

Outcome<void> update(Session& s) {
    while (true) {
        auto message = s.inbox.try_receive();
        if (!message) break;
        if (auto handled = handle_message(s, std::move(*message)); !handled) return handled;
    }
    note_drops(s, "network_events", s.inbox.take_dropped(), s.bounds.network_events);
    note_drops(s, "commands", s.commands.take_dropped(), s.bounds.commands);
    note_drops(s, "world_events", s.events.take_dropped(), s.bounds.world_events);
    return take_loaded_continent(s);
}

}  // namespace qm::session
