// What the world answers: play events, the flight destinations and the restart of a session.
// Each runs in the receive step, once per message and in arrival order.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "qm_client/actions/action_state.hpp"
#include "qm_client/play/chat.hpp"
#include "qm_client/play/deletion.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::play {

namespace {

constexpr auto kTreeWorkLinger = std::chrono::milliseconds(kTreeWorkLingerMs);

void clear_held_item(Play& p) {
    p.holding = 0;
    p.held_item = 0;
    p.item_mode = 0;
    p.split_count = 0;
}

bool holds_item(const Play& p, std::uint64_t id) {
    return std::ranges::any_of(p.snapshot.items, [&](const Item& i) { return static_cast<std::uint64_t>(i.id) == id; });
}

void apply_combat_only(Play& p, wire::PlayEvent& event, PlayClock::time_point now) {
    if (!p.snapshot.character) return;
    p.announce_shrine_skills(event.combat, now);
    if (event.combat) {
        p.hud.combat = world_hud::TimedCombat{*event.combat, now};
    } else {
        p.hud.combat.reset();
    }
    p.snapshot.combat = std::move(event.combat);
    if (event.hp) p.snapshot.character->hp = *event.hp;
    if (event.error != 0) {
        p.hud.notice = strings::game_text(event.error);
        p.hud.notice_at = now;
        p.last_refusal = Refused{event.press, event.error};
    }
}

}  // namespace

void Play::announce_shrine_skills(const std::optional<Combat>& combat, PlayClock::time_point now) {
    if (!combat || !hud.combat) return;
    const std::vector<CombatAbility>& fresh = combat->abilities;
    const std::vector<CombatAbility>& kept = hud.combat->combat.abilities;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::min(fresh.size(), kept.size()); ++i) {
        if (fresh[i].shrine && !kept[i].shrine && fresh[i].skill == kept[i].skill) {
            lines.push_back(strings::text_with("shrine_waiting", {{"name", fresh[i].name}}));
        }
    }
    for (std::string& line : lines) post_chat_notice(std::move(line), now);
}

void Play::apply_play_event(wire::PlayEvent event, PlayClock::time_point now) {
    if (event.combat_only) {
        apply_combat_only(*this, event, now);
        return;
    }
    const bool was_in_play = snapshot.character.has_value();
    const bool in_play = event.character.has_value();

    // 1. The refusal sound.
    if (event.error != 0) last_refusal = Refused{event.press, event.error};

    // 2. The plant request.
    if (harvest_pending && *harvest_pending == event.press) {
        harvest_pending.reset();
        if (event.error == 0) {
            harvest_refusal.reset();
            harvest_state = 0;
        } else {
            harvest_refusal = TimedText{strings::game_text(event.error), now};
            harvest_state = 2;
            hud.notice = harvest_refusal->text;
            hud.notice_at = now;
        }
    }

    // 3. Tree work: renewed by the event, run out 5 s after its time, or answered.
    if (event.work) {
        tree_work = *event.work;
        tree_work_at = now;
    }
    if (tree_work && now - tree_work_at > std::chrono::milliseconds(tree_work->left_ms) + kTreeWorkLinger) {
        tree_work.reset();
        tree_work_pending.reset();
    }
    if (tree_work_pending && *tree_work_pending == event.press && !event.work) {
        tree_work_pending.reset();
        tree_work.reset();
        if (event.error != 0) tree_refusal = TimedText{strings::game_text(event.error), now};
    }

    // 4. A fresh character list answers a List or a Delete.
    const auto awaited = std::ranges::find(awaited_list_presses, event.press);
    const bool list_answer = event.error == 0 && awaited != awaited_list_presses.end();
    std::erase(awaited_list_presses, event.press);

    // 5. Any other event without a list keeps the one shown.
    if (!was_in_play && !in_play && event.characters.empty() && !list_answer) {
        event.characters = snapshot.characters;
    }

    // 6. Leaving play puts the controller notice away at once.
    if (was_in_play && !in_play) {
        notice_shown = 0;
        notice_dismissed_in_world = 0;
        notice_scroll = 0.0f;
        notice_changed_at.reset();
    }

    // 7. The bank tab.
    const bool bank_opened = event.bank_open && !snapshot.bank_open;
    if (!(event.bank_open && snapshot.bank_open)) bank_tab = bank_opened ? 1 : 0;

    // 8. Combat, except while the character leaves play.
    if (in_play || !was_in_play) {
        announce_shrine_skills(event.combat, now);
        if (event.combat) {
            hud.combat = world_hud::TimedCombat{*event.combat, now};
        } else {
            hud.combat.reset();
        }
        if (in_play) {
            const std::int32_t hp = event.character->hp;
            world_hud::note_target_health(*this, event.character->name, hp < 0 ? 0u : static_cast<std::uint32_t>(hp),
                                          now);
        }
    }

    // 9. The world notice.
    if (event.error != 0) {
        hud.notice = strings::game_text(event.error);
        hud.notice_at = now;
    }

    // 10, 11. Breath and skills.
    if (event.breath) breath_at = now;
    if (!event.skills.empty()) {
        ++skills_counter;
    } else {
        event.skills = snapshot.skills;
    }

    // 12. The snapshot.
    snapshot = std::move(event);

    // 13. Panels.
    const bool entered = !was_in_play && in_play;
    if (entered) {
        panel_open = 0;
        panel = panel_kind::Items{};
        editing = 0;
    } else if (!in_play) {
        panel_open = 1;
        panel = panel_kind::Characters{};
    }
    if (holding == 0 || !holds_item(*this, held_item)) clear_held_item(*this);
    if (in_play) {
        pending_deletion.reset();
        characters_message.reset();
    } else if (pending_deletion && pending_deletion->press == snapshot.press) {
        deletion::apply_answer(*this, snapshot.error);
    }
    if (bank_opened && !entered && in_play && panel_open == 0) {
        panel_open = 1;
        editing = 0;
        snapshot.error = 0;
        panel = panel_kind::Items{};
        clear_held_item(*this);
        focus = 0;
    }
    rebuild_rows();
}

std::string unsent_notice(std::uint32_t code, std::string_view reason) {
    return strings::game_text(code) + " (" + std::string(reason) + ")";
}

void Play::refuse_unsent(std::uint32_t press, std::uint32_t code, std::string_view reason,
                         PlayClock::time_point now) {
    const std::string notice = unsent_notice(code, reason);
    last_refusal = Refused{press, code};
    if (harvest_pending && *harvest_pending == press) {
        harvest_pending.reset();
        harvest_refusal = TimedText{notice, now};
        harvest_state = 2;
    }
    if (tree_work_pending && *tree_work_pending == press) {
        tree_work_pending.reset();
        tree_work.reset();
        tree_refusal = TimedText{notice, now};
    }
    std::erase(awaited_list_presses, press);
    snapshot.error = code;
    hud.notice = notice;
    hud.notice_at = now;
    if (pending_deletion && pending_deletion->press == press) deletion::apply_answer(*this, code);
    rebuild_rows();
}

void Play::apply_list_update(std::vector<std::uint16_t> destinations, std::map<std::uint16_t, std::string> names) {
    panel_open = 1;
    snapshot.error = 0;
    characters_message.reset();
    flight_names = std::move(names);
    panel = panel_kind::Flight{std::move(destinations)};
    focus = 0;
    keyboard_open = 0;
    rebuild_rows();
}

void Play::restart(PlayClock::time_point now) {
    snapshot = wire::PlayEvent{};
    name_invalid = 0;
    // The HUD as a new play state has it, with the player's bindings the walk last gave it;
    // the walk's copy of them and the HUD's metrics live outside it and stay.
    settings::BindingList bindings = std::move(hud.bindings);
    hud = world_hud::walk_bindings();
    hud.bindings = std::move(bindings);
    editing = 0;
    pressed.reset();
    touch = TouchPress{};
    pending_actions.clear();
    edit_text.clear();
    form_field = kNoFormField;
    outgoing_commands.clear();
    // A new market: only the request counter carries on, so no number is used twice.
    market = market::MarketState{.last_request = market.last_request};
    item_overlay = 0;
    panel_open = 1;
    panel = panel_kind::Characters{};
    clear_held_item(*this);
    focus = 0;
    awaited_list_presses.clear();
    characters_message.reset();
    settle_pending_request();
    townsfolk::reset(*this);
    // No answer of the old session can come now: what waited for one waits no more, and a
    // chat line on its way comes back to be sent again.
    harvest_pending.reset();
    harvest_state = 0;
    tree_work_pending.reset();
    tree_work.reset();
    give_back_pending_line(*this, strings::game_text(deletion::kNotAvailableCode), now);
    register_action(play_intent::List{}, 0);
    rebuild_rows();
}

}  // namespace qm::play
