/*
 * Sets up the starting play state, queues numbered requests to the world and finds items in the
 * last snapshot. The held item is kept as an id and looked up afresh, so it survives a replaced
 * snapshot.
 */
#include "qm_client/play/play.hpp"

#include <limits>
#include <utility>

#include "qm_client/actions/action_state.hpp"
#include "qm_core/actions.hpp"
#include "qm_core/result.hpp"

namespace qm::play {

Play Play::create(formats::ItemTable item_table, formats::ItemNames item_names) {
    Play play;
    play.hud = world_hud::walk_bindings();
    play.front_bindings = actions::front_bindings().bindings;
    play.item_table = std::move(item_table);
    play.item_names = std::move(item_names);
    // The window sets the scale with the first frame.
    play.hud_metrics.size = {1920.0f, 1080.0f};
    play.hud_metrics.ui_scale = 0.0f;
    // The world sends the character list at once.
    play.register_action(play_intent::List{}, 0);
    play.rebuild_rows();
    return play;
}

void Play::register_action(PlayAction action, std::uint32_t after) {
    const std::optional<ActionEntry> entry = ActionVocabulary::find(kActionOfVariant[action.index()]);
    check(entry.has_value(), kUnregisteredAction);
    check(entry->kind == ActionKind::World, kNotAPlayAction);
    // Tested before the increment, so 4294967295 is the last number given out; from 0 the first
    // press is 1.
    check(press_counter != std::numeric_limits<std::uint32_t>::max(), kPressCounterExhausted);
    const std::uint32_t press = ++press_counter;
    // Must come before the push below, which moves the action away.
    if (std::holds_alternative<play_intent::List>(action)) awaited_list_presses.push_back(press);
    pending_actions.push_back(PendingAction{press, after, 0, std::nullopt, std::move(action)});
}

// The result points into the snapshot's items and is good only until they change.
const Item* item_on(const Play& p, const Place& place) {
    for (const Item& i : p.snapshot.items) {
        if (i.place == place) return &i;
    }
    return nullptr;
}

// Null also when holding is 1 but no snapshot item has the held id.
const Item* held_item_of(const Play& p) {
    if (p.holding != 1) return nullptr;
    for (const Item& i : p.snapshot.items) {
        if (static_cast<std::uint64_t>(i.id) == p.held_item) return &i;
    }
    return nullptr;
}

// Leaves the rows stale; pointer_release rebuilds them afterwards.
void clear_held(Play& p) {
    p.holding = 0;
    p.held_item = 0;
    p.item_mode = 0;
    p.split_count = 0;
}

}  // namespace qm::play
