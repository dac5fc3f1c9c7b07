#pragma once

// What a click on the world or the interact key does: a play action registered with the play
// state (harvest, cut wood, target and attack, wake), the interact request the session thread
// sends to the world, or a walk towards a target that acts on arrival.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/pick/walk_target.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::pick {

namespace pointer_action {
struct UseDoor {
    friend bool operator==(const UseDoor&, const UseDoor&) = default;
};
struct UsePlant {
    std::uint64_t id = 0;
    friend bool operator==(const UsePlant&, const UsePlant&) = default;
};
struct WorkTree {
    TreeEntry tree;
    friend bool operator==(const WorkTree&, const WorkTree&) = default;
};
struct Talk {
    std::uint64_t id = 0;
    std::uint16_t code = 0;
    friend bool operator==(const Talk&, const Talk&) = default;
};
struct Engage {
    std::uint64_t id = 0;
    friend bool operator==(const Engage&, const Engage&) = default;
};
struct Interact {
    friend bool operator==(const Interact&, const Interact&) = default;
};
struct WalkTo {
    WalkTarget target;
    friend bool operator==(const WalkTo&, const WalkTo&) = default;
};
struct Face {
    std::uint64_t id = 0;
    friend bool operator==(const Face&, const Face&) = default;
};
struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
};
}  // namespace pointer_action

using PointerAction =
    std::variant<pointer_action::UseDoor, pointer_action::UsePlant, pointer_action::WorkTree, pointer_action::Talk,
                 pointer_action::Engage, pointer_action::Interact, pointer_action::WalkTo, pointer_action::Face,
                 pointer_action::Nothing>;

// The action-bar slot that shows the harvest under way.
inline constexpr std::size_t kGatherSlot = 1;

// Reach of the walk-to arrivals (squared metres).
inline constexpr double kPlantArrival2 = 6.25;
inline constexpr double kTreeArrival2 = 12.25;
inline constexpr double kResidentArrival2 = 12.25;

// The action a picked target asks for.
PointerAction action_for(const PickTarget& target, bool player_in_spot);

void perform(walk::Walk& walk, const PointerAction& action, walk::WalkClock::time_point now);

// The interact key: acts on what stands around the player.
void interact(walk::Walk& walk, walk::WalkClock::time_point now);

// The plant with `plant_id` (or, unless by id, the nearest) within 3 m is harvested; without
// a plant and not by id, the nearest tree is worked.
void use_nearest_plant(walk::Walk& walk, bool by_id, std::uint64_t plant_id, walk::WalkClock::time_point now);

enum class TreeChoice : std::uint8_t { landmark = 0, site = 1, nearest = 2 };
void work_tree(walk::Walk& walk, TreeChoice choice, std::uint64_t id, walk::WalkClock::time_point now);

struct NearestResident {
    double squared_distance = 0.0;
    std::uint64_t id = 0;
    std::uint16_t code = 0;
    friend bool operator==(const NearestResident&, const NearestResident&) = default;
};
// The nearest resident within 4 m of the own character; ties go to the smaller id.
std::optional<NearestResident> nearest_resident(const walk::Walk& walk);

// The spot kinds that hold the player, in the order bank, mailbox, auctioneer, flight, shrine.
std::vector<SpotKind> spots_under_player(const walk::Walk& walk);

namespace hover {
struct Plant {
    PlantEntry plant;
    friend bool operator==(const Plant&, const Plant&) = default;
};
struct Tree {
    TreeEntry tree;
    friend bool operator==(const Tree&, const Tree&) = default;
};
struct Resident {
    NearestResident resident;
    friend bool operator==(const Resident&, const Resident&) = default;
};
}  // namespace hover
using HoverTarget = std::variant<hover::Plant, hover::Tree, hover::Resident>;

// What the interact key would use: the nearest of the first plant, the first tree and the
// nearest resident; the earlier on equal distances.
std::optional<HoverTarget> hover_target(const walk::Walk& walk, const std::vector<PlantEntry>& plants,
                                        const std::vector<TreeEntry>& trees);

enum class AttackReach : std::uint8_t { out_of_reach = 0, in_reach = 1, unknown = 2 };
AttackReach attack_in_reach(const walk::Walk& walk, std::uint64_t entity);

namespace arrival {
struct Gone {
    friend bool operator==(const Gone&, const Gone&) = default;
};
struct NotYet {
    friend bool operator==(const NotYet&, const NotYet&) = default;
};
}  // namespace arrival
struct Arrival {
    DVec3 position{};
    std::variant<arrival::Gone, arrival::NotYet, PointerAction> answer;
};
Arrival target_in_reach(const walk::Walk& walk, const WalkTarget& target);

// The spot kinds in the chooser's order: bank, mailbox, auctioneer, flight, shrine.
std::vector<SpotKind> chooser_order(const std::vector<SpotKind>& kinds);

// A click on an over-head marker button begins a talk with its resident; whether it took the
// click.
bool click_marker(walk::Walk& walk, float x, float y, walk::WalkClock::time_point now);

// The ground point under a window point: the camera ray marched out to 300 m.
std::optional<walk::GroundTarget> ground_point_at(const walk::Walk& walk, double x, double y,
                                                  walk::WalkClock::time_point now);

}  // namespace qm::pick
