/*
 * Turns the own character's record, items and combat sheet into what its drawing and clips need.
 * The look code leads to the model, while the build is looked up from the separate fields. Worn
 * item kinds and stance clips are worked out from their arguments alone, with no state kept
 * between calls.
 */
#include "qm_client/walk/own/look.hpp"

#include <algorithm>

#include "qm_client/walk/frame/utils.hpp"
#include "qm_client/walk/others/markers.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::walk {

std::uint16_t own_look_code(const std::optional<Character>& character) {
    return character ? appearance_code(character->people, character->form, character->look) : 0;
}

// Without a character the lookup still runs, with code 0.
std::uint64_t own_model(const scene::Scene& scene, const std::optional<Character>& character) {
    return markers::model_for_look(scene, own_look_code(character));
}

std::optional<std::uint64_t> own_build(const scene::Scene& scene, const std::optional<Character>& character) {
    // A form of 0 gets no build, although the look code counts it as 1.
    if (!character || character->people < 1 || character->people > 6 || character->form < 1 || character->form > 2) {
        return std::nullopt;
    }
    return scene.people_build(character->people, character->form, character->look);
}

SlotKinds count_slot_kinds(std::span<const Item> items, const std::optional<Combat>& combat) {
    SlotKinds kinds{};
    for (const Item& item : items) {
        // The slot is checked at both ends because it indexes the array directly. If two items
        // claim one slot, the later one counts.
        if (item.place.container == 6 && item.place.slot >= 0 && item.place.slot < 6) kinds[item.place.slot] = item.kind;
    }
    // Without a combat sheet entry 6 stays 0, even when an item lies in the hand slot.
    if (combat) {
        if (combat->weapon != 0) {
            kinds[6] = combat->weapon;
        } else {
            const auto hand = std::ranges::find_if(items, [](const Item& i) { return i.place == Place{1, 6}; });
            kinds[6] = hand == items.end() ? 0 : hand->kind;
        }
    }
    return kinds;
}

StanceClips stance_clips(const OwnStance& s) {
    StanceClips clips;
    if (s.stealth) {
        clips.idle = "stealth_idle";
        clips.walk = "stealth_walk";
    } else if (s.weapon_kind != 0 && s.engaged) {
        // Only the idle is replaced here, so an engaged character keeps its usual walk; stealth
        // above replaces both.
        clips.idle = s.weapon_kind == 11 ? "combat_idle_caster"
                     : s.weapon_kind == 10 ? "combat_idle_ranged"
                                           : "combat_idle_melee";
    }
    // Tested apart from the chain above, so a vault can go with stealth or a combat idle.
    if (s.vault) clips.roll = "vault_back";
    return clips;
}

}  // namespace qm::walk
