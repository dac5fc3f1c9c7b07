#pragma once

// qm_client/walk/pick holds what the pointer picks and what acting on it does, the ground point
// under the pointer, the plants and trees near the player, points put on the screen and the nearest
// place.
//
// What lies in the world under a screen point. The camera ray through the point is tested
// against doors, interaction spots, the HUD's interact buttons, characters, the own
// character, the over-head marker buttons, plants and trees, in that order; each hit offers a
// distance along the ray. Two winners are kept: the nearest thing of any kind (what the
// pointer is over) and the nearest thing that can be acted on (the target). On equal
// distances the earlier candidate stays.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "qm_client/ui/rect.hpp"
#include "qm_client/walk/frame/rounded_corners.hpp"
#include "qm_client/walk/pick/spots.hpp"
#include "qm_client/walk/pick/sites.hpp"
#include "qm_render/camera/projection.hpp"

namespace qm::scene {
struct Scene;
}  // namespace qm::scene

namespace qm::walk {
struct Walk;
struct FrameState;
// The camera the last world frame was drawn from; none before the first.
std::optional<CameraView> frame_camera(const FrameState& frame);
}  // namespace qm::walk

namespace qm::pick {

struct PickRay {
    DVec3 origin{};
    DVec3 direction{};  // unit
};

namespace target {
struct Door {
    DoorState door;
    friend bool operator==(const Door&, const Door&) = default;
};
struct Plant {
    std::uint64_t id = 0;
    bool in_reach = false;
    friend bool operator==(const Plant&, const Plant&) = default;
};
struct Tree {
    TreeEntry tree;
    bool in_reach = false;
    friend bool operator==(const Tree&, const Tree&) = default;
};
struct Resident {
    std::uint64_t id = 0;
    std::uint16_t code = 0;
    bool in_reach = false;
    friend bool operator==(const Resident&, const Resident&) = default;
};
struct Creature {
    std::uint64_t id = 0;
    friend bool operator==(const Creature&, const Creature&) = default;
};
struct Spot {
    std::uint64_t index = 0;
    std::uint8_t kind = 0;
    bool in_reach = false;
    friend bool operator==(const Spot&, const Spot&) = default;
};
}  // namespace target

// A resident is in reach within 4 m; squared, as the distances are compared.
inline constexpr double kResidentReach2 = 16.0;

using PickTarget = std::variant<target::Door, target::Plant, target::Tree, target::Resident, target::Creature,
                                target::Spot>;

struct PickHit {
    bool over_character = false;  // the nearest hit is a resident, a creature or a character
    std::uint64_t hover_id = 0;   // 0 for the own character and for a landmark tree
    std::optional<PickTarget> target;
    bool player_in_spot = false;
    friend bool operator==(const PickHit&, const PickHit&) = default;
};

// --- Geometry.

// The unit direction of the camera ray through a window point.
DVec3 ray_through(const CameraView& camera, double x, double y, double width, double height);

// The nearest positive ray parameter at which the ray meets a closed vertical cylinder.
std::optional<double> ray_hits_cylinder(const DVec3& origin, const DVec3& direction, double centre_x, double centre_z,
                                        double radius, double bottom, double top);

// Two-sided ray and triangle test; the positive ray parameter of the hit.
std::optional<double> ray_hits_triangle(const DVec3& origin, const DVec3& direction, const DVec3& a, const DVec3& b,
                                        const DVec3& c);

double squared_distance(const DVec3& a, const DVec3& b);

// The spot holding a point: of the spots within reach of it, the one whose kind ranks first
// (flight, mailbox, auctioneer, bank, shrine), the earliest on equal ranks.
std::optional<std::size_t> spot_at(std::span<const InteractionSpot> spots, const DVec3& point);

// The first rectangle holding the point (half-open).
std::optional<ui::Rect> find_rect_containing(std::span<const ui::Rect> rects, float px, float py);
bool any_rect_contains(std::span<const ui::Rect> rects, float px, float py);

// --- The pick over plain inputs.

// A door's prism, in its tile's coordinates: corners (x, z), a base height and the top plane
// height = a x + b z + c.
struct DoorPrism {
    std::vector<std::array<float, 2>> corners;
    float base = 0.0f;
    std::array<float, 3> top{};
    double origin_x = 0.0;  // the tile's origin
    double origin_z = 0.0;
};

struct DoorCylinder {
    float x = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    double origin_x = 0.0;
    double origin_z = 0.0;
};

struct PickDoor {
    DoorState door;
    std::vector<DoorPrism> prisms;  // in the scene's tile order
    std::vector<DoorCylinder> cylinders;
};

struct PickCharacter {
    std::uint64_t id = 0;
    DVec3 position{};
    double height = 1.8;
    std::uint16_t resident_code = 0;  // not 0: a resident
    bool engageable = false;          // a creature that can be fought
};

// An over-head marker button drawn in the last frame.
struct MarkerButton {
    ui::Rect rect;
    std::uint64_t entity = 0;
    std::uint16_t resident_code = 0;
};

struct PlantModel {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<std::uint16_t, 3>> triangles;
};

struct PlantSpecies {
    std::uint8_t variant_count = 0;
    std::vector<PlantModel> models;
};

struct PickScene {
    CameraView camera;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    float text_scale = 1.0f;
    // The display's rounded corners, which door labels keep clear of.
    layout::CornerSpec corners;
    // The player's feet, or the camera without an own character.
    DVec3 reference{};
    std::vector<PickDoor> doors;
    // The doors whose labels show: only their label buttons are tested.
    std::vector<std::uint64_t> labelled_doors;
    std::optional<std::vector<InteractionSpot>> spots;
    std::vector<ui::Rect> interact_buttons;
    std::vector<PickCharacter> characters;  // shown ones, in id order
    // The own character's body height, when it is tested (camera far enough out, sheet known).
    std::optional<double> own_height;
    std::vector<MarkerButton> markers;
    std::vector<PlantEntry> plants;  // nearest first
    std::map<std::uint16_t, PlantSpecies> species;
    std::vector<TreeEntry> trees;
};

// Which model of its species a plant shows, and its turn about the vertical (radians).
struct PlantPose {
    std::uint8_t model = 0;
    float turn = 0.0f;
};
PlantPose plant_pose(std::uint64_t plant_id, std::uint8_t variant_count);

std::optional<PickHit> pick_scene(const PickScene& scene, double x, double y);

// The body model of a people code (1 to 6 first form, 7 to 12 second) and build; other codes
// use model 0. None without the scene's bodies or past them.
std::optional<std::uint64_t> body_for_code(const scene::Scene& scene, std::uint8_t code, std::uint8_t build);

// A pick waits this long after the townsfolk sheet closed, unless motion is reduced.
inline constexpr std::chrono::milliseconds kSheetSettle{80};
// Whether the world may be picked now: not while the townsfolk sheet is open or just closed.
bool pick_gate_open(const walk::Walk& walk, std::chrono::steady_clock::time_point now);

// What lies under a window point of the live walk at `now`; none while a sheet has the
// pointer or before the world is drawn.
std::optional<PickHit> pick_at(const walk::Walk& walk, double x, double y, std::chrono::steady_clock::time_point now);

}  // namespace qm::pick
