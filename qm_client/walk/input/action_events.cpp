/*
 * Empties the HUD's queue of uses from the front, passing interacts to pick::interact and slot
 * presses to press_slot. A slot's macro goes before the combat sheet, and attacks and abilities
 * are registered with the play state under the walk's action stamp.
 */
#include "qm_client/walk/input/action_events.hpp"

#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/pick/actions.hpp"

namespace qm::walk {

namespace {

constexpr std::uint64_t kInteract = 3;
constexpr std::uint64_t kSlotPress = 4;
// The fixed layout's mount slot: its press takes back a mount asked for in the same frame.
constexpr std::uint64_t kMountSlot = 14;

void press_slot(Walk& walk, std::uint64_t slot) {
    play::Play& play = *walk.play;
    world_hud::WorldHudState& hud = play.hud;
    // The range check protects only the macro lookup; a slot past the bar still goes on to the
    // sheet.
    if (slot < world_hud::kSlotCount && hud.slot_macros[slot]) {
        walk.input.macro_queue.push_back(QueuedMacro{*hud.slot_macros[slot], walk.input.modifier_state()});
        return;
    }
    bool used = false;
    if (hud.combat) {
        const world_hud::SlotEntry entry = world_hud::slot_entry(hud.combat->combat, slot);
        if (entry.attack) {
            play.register_action(play_intent::Attack{true}, walk.action_stamp);
            used = true;
        } else if (entry.ability && *entry.ability <= 255) {
            // The intent carries the index in one byte, so without the limit 256 would wrap to
            // ability 0.
            play.register_action(play_intent::Ability{static_cast<std::uint8_t>(*entry.ability)}, walk.action_stamp);
            used = true;
        }
    }
    // Reached with or without a sheet, but only when the press used nothing.
    if (!used && slot == kMountSlot) walk.input.mount_request = false;
}

}  // namespace

void drain_action_events(Walk& walk, WalkClock::time_point now) {
    while (walk.play && !walk.play->hud.pending_use.empty()) {
        const auto [kind, value] = walk.play->hud.pending_use.front();
        walk.play->hud.pending_use.pop_front();
        if (kind == kInteract) {
            pick::interact(walk, now);
        } else if (kind == kSlotPress) {
            press_slot(walk, value);
        }
    }
}

}  // namespace qm::walk
