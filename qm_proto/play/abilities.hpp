#pragma once

// The play state's running timer, the abilities of the player's character and the skills
// that combat lines name.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "qm_proto/json/record.hpp"

namespace qm {

// A running timer, counted down from the arrival of the event that carried it.
struct Span {
    std::uint32_t millis = 0;   // the whole length
    std::uint32_t left_ms = 0;  // still to run when it was sent
    friend bool operator==(const Span&, const Span&) = default;
};

// Whether the timer still runs `elapsed_ms` after its event arrived.
bool span_running(const Span& span, std::uint64_t elapsed_ms);
// Milliseconds still to run; 0 once over.
std::uint32_t span_remaining(const Span& span, std::uint64_t elapsed_ms);
// The part of the timer that has passed, 0 to 1.
float span_passed(const Span& span, std::uint64_t elapsed_ms);

struct CombatAbility {
    std::string name;
    std::string icon;  // built-in icon of its action-bar button
    Span cooldown;
    std::uint32_t cast_ms = 0;  // 0: instant
    float range_m = 0.0f;       // 0 or less: no reach
    bool global = false;        // shares the global cooldown
    std::uint16_t skill = 0;
    std::uint32_t cost = 0;
    std::uint32_t gain = 0;
    std::uint32_t cooldown_ms = 0;  // as the tooltip states it
    std::string text;
    std::array<std::uint32_t, 2> damage{};  // low, high; high 0: no damage
    std::array<std::uint32_t, 2> heal{};    // low, high; high 0: no healing
    bool friendly = false;
    bool momentum = false;  // spends all momentum
    bool out_of_combat = false;
    std::uint16_t level = 0;          // learned at this level; 0 once learned
    std::optional<std::uint8_t> key;  // action-bar button; none when on no button
    bool shrine = false;
    friend bool operator==(const CombatAbility&, const CombatAbility&) = default;
};

struct CombatSkill {
    std::string name;
    std::string icon;
    std::string clip;          // character animation clip
    std::string clip_release;  // empty: none
    std::string clip_alt;      // alternate blows; empty: none
    bool melee = false;
    friend bool operator==(const CombatSkill&, const CombatSkill&) = default;
};

}  // namespace qm

template <>
struct qm::json::Record<qm::Span> {
    static constexpr std::string_view name = "Span";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("millis", &Span::millis), field("left_ms", &Span::left_ms)};
};

template <>
struct qm::json::Record<qm::CombatAbility> {
    static constexpr std::string_view name = "CombatAbility";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("name", &CombatAbility::name),
                   field("icon", &CombatAbility::icon),
                   field("cooldown", &CombatAbility::cooldown),
                   field("cast_ms", &CombatAbility::cast_ms),
                   field("range_m", &CombatAbility::range_m),
                   field("global", &CombatAbility::global),
                   field("skill", &CombatAbility::skill, kDefault),
                   field("cost", &CombatAbility::cost, kDefault),
                   field("gain", &CombatAbility::gain, kDefault),
                   field("cooldown_ms", &CombatAbility::cooldown_ms, kDefault),
                   field("text", &CombatAbility::text, kDefault),
                   field("damage", &CombatAbility::damage, kDefault),
                   field("heal", &CombatAbility::heal, kDefault),
                   field("friendly", &CombatAbility::friendly, kDefault),
                   field("momentum", &CombatAbility::momentum, kDefault),
                   field("out_of_combat", &CombatAbility::out_of_combat, kDefault),
                   field("level", &CombatAbility::level, kDefault),
                   field("key", &CombatAbility::key, kDefault),
                   field("shrine", &CombatAbility::shrine, kDefault)};
};

template <>
struct qm::json::Record<qm::CombatSkill> {
    static constexpr std::string_view name = "CombatSkill";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("name", &CombatSkill::name),
                   field("icon", &CombatSkill::icon),
                   field("clip", &CombatSkill::clip),
                   field("clip_release", &CombatSkill::clip_release, kDefault),
                   field("clip_alt", &CombatSkill::clip_alt, kDefault),
                   field("melee", &CombatSkill::melee, kDefault)};
};
