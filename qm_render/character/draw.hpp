#pragma once

// One character, creature or mount to draw in a world frame: how to pose it and where. The
// world renderer takes the frame's list whole; its previous clip is the second clip blended in.

#include <array>
#include <cstdint>

#include "qm_formats/gear_fitting.hpp"

namespace qm::character {

struct CharacterDraw {
    std::int32_t fade_present = 0;  // 1: cross-fade from the previous clip
    std::uint64_t previous_clip = 0;
    float previous_time = 0.0f;
    float fade_weight = 0.0f;  // the previous clip's share
    bool overlay_present = false;
    std::uint64_t overlay_clip = 0;
    float overlay_time = 0.0f;
    float overlay_weight = 0.0f;
    float overlay_lower_share = 0.0f;  // of the overlay's weight, for bones outside the upper body
    bool additive_present = false;
    std::uint64_t additive_clip = 0;
    float additive_time = 0.0f;
    float additive_weight = 0.0f;
    float pitch = 0.0f;  // radians, of the upper body
    bool talking = false;
    std::uint64_t entity_key = 0;
    // The continent's default body it is drawn as (the scene's body of the same number when the
    // continent made one default body per scene body).
    std::uint64_t body = 0;
    std::array<double, 3> position{};  // world
    std::uint64_t base_clip = 0;
    std::array<float, 4> tint{};
    gear::GearSelection gear{};
    float heading = 0.0f;  // radians
    float base_time = 0.0f;
    float window_opening = 0.0f;  // above 0 opens the see-through window round it, 1 full
    friend bool operator==(const CharacterDraw&, const CharacterDraw&) = default;
};

}  // namespace qm::character
