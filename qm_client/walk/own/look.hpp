#pragma once

// The own character's look code and model: the people and body in the code's high byte and
// the variant in its low byte, as the other characters' looks are sent.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "qm_proto/play/character.hpp"
#include "qm_proto/play/combat.hpp"
#include "qm_proto/play/items.hpp"

namespace qm::scene {
struct Scene;
}  // namespace qm::scene

namespace qm::walk {

// ((people + (body - 1) × 6) held to 255) × 256 + variant; a body of 0 counts as 1. 0 without
// a character.
std::uint16_t own_look_code(const std::optional<Character>& character);

// The model the own character is drawn with.
std::uint64_t own_model(const scene::Scene& scene, const std::optional<Character>& character);

// The people build the own character's strikes are timed on: none without a character or for
// a people outside 1..6 or a body outside 1..2.
std::optional<std::uint64_t> own_build(const scene::Scene& scene, const std::optional<Character>& character);

// The item kinds of the equipment slots 0 to 5 and, at 6, of the weapon: the combat sheet's
// weapon when it names one, else the item in the first hand slot; 0 for none.
using SlotKinds = std::array<std::uint32_t, 7>;
SlotKinds count_slot_kinds(std::span<const Item> items, const std::optional<Combat>& combat);

// What the own character's clips are steered by this frame.
struct OwnStance {
    bool down = false;     // its health is below 1
    bool stealth = false;  // a stealth effect lies on it
    std::uint32_t weapon_kind = 0;
    bool engaged = false;  // its target is in combat with it
    bool vault = false;    // it vaults back
    SlotKinds gear{};      // what it wears, which its draw is fitted with
    // Its selected target lies in a known direction: it keeps its heading and steps sideways
    // or back rather than turning into its movement.
    bool target_known = false;
};

// The idle and walk clips the stance asks for: stealth before the combat idle of the weapon,
// none with no weapon. A vault back takes the roll's place.
struct StanceClips {
    std::optional<std::string_view> idle;
    std::optional<std::string_view> walk;
    std::optional<std::string_view> roll;
};
StanceClips stance_clips(const OwnStance& stance);

}  // namespace qm::walk
