#include "qm_client/walk/input/world_actions.hpp"

#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_proto/settings/controls.hpp"

namespace qm::walk {

namespace {

constexpr std::uint64_t kUseInteract = 3;

}  // namespace

bool world_action_control(Walk& walk, std::uint8_t control, bool pressed, WalkClock::time_point now) {
    using settings::Control;
    // Gamepad buttons keep their own work in the walk (one of them flies).
    if (controls::section_of(static_cast<Control>(control)) != settings::kKeyboardMouseSection) return false;
    if (!pressed || !walk.play || walk.play->panel_open != 0 || !world_hud::character_current(*walk.play)) return false;
    const auto bound = hud_input::binding_for_key(walk.input.bindings, control);
    if (!bound || !bound->first) return false;
    const std::uint32_t action = bound->second;
    play::Play& p = *walk.play;
    // A talk keeps these keys for itself.
    if (p.townsfolk_requests.talk) return false;
    if (action == world_hud::kActionInteract) {
        if (p.hud.centre_pill && p.hud.pill_action) {
            world_hud::apply_hud_action(p, world_hud::HudAction{kUseInteract, *p.hud.pill_action}, walk.action_stamp, now);
        } else {
            p.hud.pending_use.emplace_back(kUseInteract, 0);
        }
        return true;
    }
    if (action == kActionTargetNext || action == kActionTargetPrevious) {
        walk.acting.cycle = action == kActionTargetNext ? TargetCycle::next : TargetCycle::previous;
        return true;
    }
    // A hotbar key uses its slot in the tier the held modifiers choose, else the one in use.
    if (action < world_hud::kActionHotbar1 || action >= world_hud::kActionHotbar1 + world_hud::kSlotsPerTier) {
        return false;
    }
    const std::uint8_t held = walk.input.modifier_state();
    const std::uint64_t tier = (held & 2) != 0 ? 2 : (held & 1) != 0 ? 1 : p.hud.tier;
    const world_hud::HudAction use{4, action - world_hud::kActionHotbar1 + world_hud::kSlotsPerTier * tier};
    p.hud_pressed = use;
    world_hud::apply_hud_action(p, use, walk.action_stamp, now);
    return true;
}

}  // namespace qm::walk
