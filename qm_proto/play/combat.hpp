#pragma once

// How the player's character stands in a fight, as play events carry it. The client keeps
// the record of the last event with its arrival time; every timer and the resource count
// from that moment.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "qm_proto/play/abilities.hpp"
#include "qm_proto/json/record.hpp"

namespace qm {

struct CombatEffect {
    std::uint8_t kind = 0;
    std::optional<std::uint16_t> skill;
    Span span;
    std::uint32_t amount = 0;
    friend bool operator==(const CombatEffect&, const CombatEffect&) = default;
};

// Target states that the client labels; any other state has no label.
inline constexpr std::uint8_t kTargetDead = 2;
inline constexpr std::uint8_t kTargetReturning = 3;

struct CombatTarget {
    std::uint64_t entity = 0;
    std::string name;
    std::int32_t hp = 0;
    std::int32_t max_hp = 0;
    std::uint8_t state = 0;
    std::vector<CombatEffect> effects;
    Span cast;
    std::uint64_t aims = 0;  // entity the target aims at; 0: nothing
    friend bool operator==(const CombatTarget&, const CombatTarget&) = default;
};

// The resource that abilities spend and give; kinds 1 to 4 ("resource_1" ...).
struct CombatResource {
    std::uint8_t kind = 0;
    std::uint32_t value = 0;  // when the record was sent
    std::uint32_t max = 0;
    std::int32_t per_s_milli = 0;  // thousandths of a unit per second; negative drains
    friend bool operator==(const CombatResource&, const CombatResource&) = default;
};

struct Combat {
    std::int32_t max_hp = 0;
    bool in_combat = false;
    bool attacking = false;
    float attack_range_m = 0.0f;
    std::optional<CombatTarget> target;
    std::optional<std::pair<std::uint8_t, Span>> cast;  // position in abilities, timer
    Span global;
    std::vector<CombatAbility> abilities;  // in action-bar order
    std::uint32_t guard_ms = 0;            // 0: no guard
    std::optional<std::uint8_t> queued;
    Span swing;  // "millis" is the time between two blows
    bool channel = false;
    std::optional<CombatResource> resource;
    std::pair<std::uint8_t, std::uint8_t> momentum{};
    std::vector<CombatEffect> effects;
    std::optional<std::tuple<std::uint32_t, std::uint8_t, bool>> hold;
    std::uint32_t weapon = 0;               // item code; 0: not given
    std::array<std::uint32_t, 2> attack{};  // weapon damage, low and high
    friend bool operator==(const Combat&, const Combat&) = default;
};

// The resource's amount `elapsed_ms` after its event arrived, held to 0 .. max.
std::uint32_t resource_amount(const CombatResource& resource, std::uint64_t elapsed_ms);
// The amount as a share of the maximum, which counts as at least 1.
float resource_share(std::uint32_t amount, std::uint32_t max);

}  // namespace qm

template <>
struct qm::json::Record<qm::CombatEffect> {
    static constexpr std::string_view name = "CombatEffect";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields =
        std::tuple{field("kind", &CombatEffect::kind), field("skill", &CombatEffect::skill),
                   field("span", &CombatEffect::span), field("amount", &CombatEffect::amount)};
};

template <>
struct qm::json::Record<qm::CombatTarget> {
    static constexpr std::string_view name = "CombatTarget";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("entity", &CombatTarget::entity),
                                              field("name", &CombatTarget::name),
                                              field("hp", &CombatTarget::hp),
                                              field("max_hp", &CombatTarget::max_hp),
                                              field("state", &CombatTarget::state),
                                              field("effects", &CombatTarget::effects, kDefault),
                                              field("cast", &CombatTarget::cast, kDefault),
                                              field("aims", &CombatTarget::aims, kDefault)};
};

template <>
struct qm::json::Record<qm::CombatResource> {
    static constexpr std::string_view name = "CombatResource";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{
        field("kind", &CombatResource::kind), field("value", &CombatResource::value),
        field("max", &CombatResource::max), field("per_s_milli", &CombatResource::per_s_milli)};
};

// Optional fields are kDefault too: a short array form leaves them none.
template <>
struct qm::json::Record<qm::Combat> {
    static constexpr std::string_view name = "Combat";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    static constexpr auto fields = std::tuple{field("max_hp", &Combat::max_hp),
                                              field("in_combat", &Combat::in_combat),
                                              field("attacking", &Combat::attacking),
                                              field("attack_range_m", &Combat::attack_range_m),
                                              field("target", &Combat::target, kDefault),
                                              field("cast", &Combat::cast, kDefault),
                                              field("global", &Combat::global),
                                              field("abilities", &Combat::abilities),
                                              field("guard_ms", &Combat::guard_ms),
                                              field("queued", &Combat::queued, kDefault),
                                              field("swing", &Combat::swing, kDefault),
                                              field("channel", &Combat::channel, kDefault),
                                              field("resource", &Combat::resource, kDefault),
                                              field("momentum", &Combat::momentum, kDefault),
                                              field("effects", &Combat::effects, kDefault),
                                              field("hold", &Combat::hold, kDefault),
                                              field("weapon", &Combat::weapon, kDefault),
                                              field("attack", &Combat::attack, kDefault)};
};
