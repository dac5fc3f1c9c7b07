#pragma once

// What a faith shrine shows the character: its faith, the character's class, faith and
// level, and the skills of that class. Only ever read by the client; unknown keys are
// skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "qm_proto/json/record.hpp"

namespace qm {

struct ShrineSkill {
    std::uint8_t place = 0;  // what the learn request names
    std::string name{};
    std::string icon{};  // an ability icon name
    std::string text{};
    std::uint16_t level = 0;
    std::int64_t offering = 0;  // copper
    // 0 known, 1 learnable here, 2 shown but not learnable, 3 taught at the own faith's
    // shrine; other values read unchanged.
    std::uint8_t state = 0;
    std::optional<std::uint8_t> key{};  // action-bar slot of the learned skill
    friend bool operator==(const ShrineSkill&, const ShrineSkill&) = default;
};

struct ShrineFolio {
    std::uint8_t faith = 0;
    std::uint8_t class_ = 0;
    std::uint8_t own_faith = 0;
    std::uint16_t level = 0;
    std::vector<ShrineSkill> skills{};
    std::optional<std::uint8_t> learned{};
    friend bool operator==(const ShrineFolio&, const ShrineFolio&) = default;
};

}  // namespace qm

// The last field of each may be left off the array form.
template <>
struct qm::json::Record<qm::ShrineSkill> {
    using T = qm::ShrineSkill;
    static constexpr std::string_view name = "ShrineSkill";
    static constexpr auto fields = std::tuple{
        field("place", &T::place), field("name", &T::name),        field("icon", &T::icon),
        field("text", &T::text),   field("level", &T::level),      field("offering", &T::offering),
        field("state", &T::state), field("key", &T::key, kDefault)};
};

template <>
struct qm::json::Record<qm::ShrineFolio> {
    using T = qm::ShrineFolio;
    static constexpr std::string_view name = "ShrineFolio";
    static constexpr auto fields =
        std::tuple{field("faith", &T::faith),         field("class", &T::class_),
                   field("own_faith", &T::own_faith), field("level", &T::level),
                   field("skills", &T::skills),       field("learned", &T::learned, kDefault)};
};
