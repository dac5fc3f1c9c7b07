#pragma once

// One HUD command: what a HUD piece does when it is used, and what the controller's focus
// rests on. The argument matters only for the kinds that carry one (a slot, a chat tab, a
// quick phrase).

#include <cstdint>

namespace qm::world_hud {

// The kind that stands for no HUD item (the -1 of a u64).
inline constexpr std::uint64_t kNoHudKind = ~std::uint64_t{0};

struct HudAction {
    std::uint64_t kind = kNoHudKind;
    std::uint64_t argument = 0;
    friend bool operator==(const HudAction&, const HudAction&) = default;
};

inline constexpr HudAction kNoHudAction{};

}  // namespace qm::world_hud
