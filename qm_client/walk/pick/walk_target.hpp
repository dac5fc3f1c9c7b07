#pragma once

// Where a click sends the player when the thing clicked is out of reach: the walk heads for
// it and acts once it arrives.

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

#include "qm_client/walk/pick/entries.hpp"

namespace qm::pick {

namespace walk_target {
struct Door {
    std::uint64_t id = 0;
    friend bool operator==(const Door&, const Door&) = default;
};
struct Plant {
    std::uint64_t id = 0;
    friend bool operator==(const Plant&, const Plant&) = default;
};
struct Tree {
    TreeEntry tree;
    friend bool operator==(const Tree&, const Tree&) = default;
};
struct Resident {
    std::uint64_t id = 0;
    std::uint16_t code = 0;
    friend bool operator==(const Resident&, const Resident&) = default;
};
struct Spot {
    std::uint64_t index = 0;
    friend bool operator==(const Spot&, const Spot&) = default;
};
struct Creature {
    std::uint64_t id = 0;
    friend bool operator==(const Creature&, const Creature&) = default;
};
}  // namespace walk_target

using WalkTarget = std::variant<walk_target::Door, walk_target::Plant, walk_target::Tree, walk_target::Resident,
                                walk_target::Spot, walk_target::Creature>;

// The walk's pending pointer action: a walk toward a target, with the target's ground position
// when it was set, and the instant the target came into reach (none while walking).
struct WalkingTo {
    WalkTarget target;
    double x = 0.0;
    double z = 0.0;
    std::optional<std::chrono::steady_clock::time_point> since;
    friend bool operator==(const WalkingTo&, const WalkingTo&) = default;
};

}  // namespace qm::pick
