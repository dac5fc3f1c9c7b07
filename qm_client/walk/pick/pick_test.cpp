// test-labels: pick verification
#include "qm_client/walk/pick/pick.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace qm::pick {
namespace {

constexpr std::uint32_t kWidth = 200;
constexpr std::uint32_t kHeight = 100;
constexpr double kCentreX = 100.0;
constexpr double kCentreY = 50.0;

// A camera a metre up at the origin, looking along +x.
CameraView camera() {
    CameraView c;
    c.eye = {0.0, 1.0, 0.0};
    return c;
}

TEST(RayThrough, CentreLooksForwardAndTheRightEdgeLooksRight) {
    const DVec3 centre = ray_through(camera(), kCentreX, kCentreY, kWidth, kHeight);
    EXPECT_NEAR(centre[0], 1.0, 1e-7);
    EXPECT_NEAR(centre[1], 0.0, 1e-7);
    EXPECT_NEAR(centre[2], 0.0, 1e-7);
    // The picture's right is -z at yaw 0; the edge lies tan(fov / 2) * aspect out.
    const DVec3 edge = ray_through(camera(), kWidth, kCentreY, kWidth, kHeight);
    const double k = std::tan(double{kWorldFovY} / 2.0) * 2.0;
    EXPECT_NEAR(edge[2] / edge[0], -k, 1e-6);
    EXPECT_NEAR(std::hypot(edge[0], edge[1], edge[2]), 1.0, 1e-12);
    // The top edge looks up.
    const DVec3 top = ray_through(camera(), kCentreX, 0.0, kWidth, kHeight);
    EXPECT_NEAR(top[1] / top[0], std::tan(double{kWorldFovY} / 2.0), 1e-6);
}

TEST(RayHitsCylinder, NearestPositiveCrossingOfSidesAndCaps) {
    struct Case {
        const char* name;
        DVec3 origin;
        DVec3 direction;
        std::optional<double> t;
    };
    // A cylinder of radius 1 round (5, 0), from 0 to 2 m.
    const Case cases[] = {
        {"through the side", {0, 1, 0}, {1, 0, 0}, 4.0},
        {"from inside, the far side", {5, 1, 0}, {1, 0, 0}, 1.0},
        {"over the top", {0, 3, 0}, {1, 0, 0}, std::nullopt},
        {"behind the origin", {10, 1, 0}, {1, 0, 0}, std::nullopt},
        {"down onto the top cap", {5, 10, 0.5}, {0, -1, 0}, 8.0},
        {"up into the bottom cap", {5, -4, 0}, {0, 1, 0}, 4.0},
        {"beside the cap", {7, 10, 0}, {0, -1, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> t = ray_hits_cylinder(c.origin, c.direction, 5.0, 0.0, 1.0, 0.0, 2.0);
        ASSERT_EQ(t.has_value(), c.t.has_value());
        if (t) {
            EXPECT_NEAR(*t, *c.t, 1e-9);
        }
    }
}

TEST(RayHitsTriangle, BothFacesAndOnlyAhead) {
    const DVec3 a{2, 0, -1};
    const DVec3 b{2, 0, 1};
    const DVec3 c{2, 2, 0};
    EXPECT_NEAR(*ray_hits_triangle({0, 0.5, 0}, {1, 0, 0}, a, b, c), 2.0, 1e-12);
    EXPECT_NEAR(*ray_hits_triangle({4, 0.5, 0}, {-1, 0, 0}, a, b, c), 2.0, 1e-12);
    EXPECT_FALSE(ray_hits_triangle({4, 0.5, 0}, {1, 0, 0}, a, b, c));
    EXPECT_FALSE(ray_hits_triangle({0, 1.9, 0.9}, {1, 0, 0}, a, b, c));
    // Edge-on: no hit.
    EXPECT_FALSE(ray_hits_triangle({2, 0.5, -5}, {0, 0, 1}, a, b, c));
}

TEST(SpotAt, RankDecidesAmongTheSpotsHoldingThePoint) {
    const std::vector<InteractionSpot> spots{
        {0, 0, 0, 1.0f, static_cast<std::uint8_t>(SpotKind::bank)},
        {1, 0, 0, 1.0f, static_cast<std::uint8_t>(SpotKind::shrine)},
        {2, 0, 0, 1.0f, static_cast<std::uint8_t>(SpotKind::flight)},
        {3, 0, 0, 1.0f, static_cast<std::uint8_t>(SpotKind::flight)},
        {0, 0, 9, 6.0f, static_cast<std::uint8_t>(SpotKind::mailbox)},
    };
    EXPECT_EQ(spot_at(spots, {0, 0, 0}), 2u);  // the earlier flight spot
    // Reach is at least 4 m, more where the radius says so.
    EXPECT_EQ(spot_at(spots, {-3.9, 0, 0}), 0u);
    EXPECT_EQ(spot_at(spots, {0, 0, 14.5}), 4u);
    EXPECT_FALSE(spot_at(spots, {0, 0, -4.5}));
}

TEST(FindRectContaining, HalfOpenAndFirstWins) {
    const std::vector<ui::Rect> rects{{0, 0, 10, 10}, {5, 5, 10, 10}};
    EXPECT_EQ(find_rect_containing(rects, 7, 7)->x, 0.0f);
    EXPECT_EQ(find_rect_containing(rects, 10, 10)->x, 5.0f);
    EXPECT_FALSE(any_rect_contains(rects, 15, 15));
}

TEST(PlantPose, NoVariantsMeansTheFirstModel) {
    for (const std::uint64_t id : {0ull, 1ull, 0x0001'0002'0003ull, 0x0000'FFFF'3FFFull}) {
        EXPECT_EQ(plant_pose(id, 0).model, 0);
        EXPECT_LT(plant_pose(id, 3).model, 3);
        EXPECT_GE(plant_pose(id, 3).turn, 0.0f);
        EXPECT_LT(plant_pose(id, 3).turn, 2.0f * std::numbers::pi_v<float>);
    }
}

// A plant model that any turn leaves across the ray: two upright quads crossing on its axis.
PlantModel cross_model() {
    PlantModel m;
    m.vertices = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 2, 0}, {-0.5f, 2, 0},
                  {0, 0, -0.5f}, {0, 0, 0.5f}, {0, 2, 0.5f}, {0, 2, -0.5f}};
    m.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
    return m;
}

constexpr std::uint64_t kDoor = 900;
constexpr std::uint64_t kResident = 40;
constexpr std::uint64_t kPlayer = 41;
constexpr std::uint64_t kPlant = 0x0000'0000'0007ull;

// What the pick may find straight ahead of the camera: a door at 10 m, a landmark tree at 8,
// a resident at 6, a plain player at 4 and a plant at 3.
struct Ahead {
    bool door = false;
    bool tree = false;
    bool resident = false;
    bool player = false;
    bool plant = false;
};

PickScene scene_with(const Ahead& a) {
    PickScene s;
    s.camera = camera();
    s.width = kWidth;
    s.height = kHeight;
    s.reference = {-50.0, 0.0, 0.0};
    if (a.door) {
        PickDoor d{{kDoor, {10.0, 0.0, 0.0}, 0, 1}, {}, {}};
        d.cylinders.push_back({2.0f, 0.0f, 0.5f, 0.0f, 3.0f, 8.0, 0.0});  // in a tile whose origin is x 8
        s.doors.push_back(d);
    }
    if (a.tree) s.trees.push_back({TreeTag::landmark, 0, {8.0, 0.0, 0.0}, 4.0f, 1});
    if (a.resident) s.characters.push_back({kResident, {6.0, 0.0, 0.0}, 1.8, 7, false});
    if (a.player) s.characters.push_back({kPlayer, {4.0, 0.0, 0.0}, 1.8, 0, false});
    if (a.plant) {
        s.plants.push_back({kPlant, {3.0, 0.0, 0.0}, 2.0f, 11});
        s.species[11] = PlantSpecies{1, {cross_model()}};
    }
    return s;
}

TEST(PickScene, NearestThingIsHoveredAndNearestActionableIsTheTarget) {
    struct Case {
        const char* name;
        Ahead ahead;
        bool over_character;
        std::uint64_t hover;
        std::optional<PickTarget> target;
    };
    const target::Door door{{kDoor, {10.0, 0.0, 0.0}, 0, 1}};
    const Case cases[] = {
        {"a door", {.door = true}, false, kDoor, door},
        {"a landmark before the door", {.door = true, .tree = true}, false, 0,
         target::Tree{{TreeTag::landmark, 0, {8.0, 0.0, 0.0}, 4.0f, 1}, true}},
        {"a resident before the door", {.door = true, .resident = true}, true, kResident,
         target::Resident{kResident, 7, false}},
        {"a player before the resident", {.door = true, .resident = true, .player = true}, true, kPlayer,
         target::Resident{kResident, 7, false}},
        {"only a player", {.player = true}, true, kPlayer, std::nullopt},
        {"a plant before everything", {.door = true, .tree = true, .resident = true, .player = true, .plant = true},
         false, kPlant, target::Plant{kPlant, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PickHit> hit = pick_scene(scene_with(c.ahead), kCentreX, kCentreY);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->over_character, c.over_character);
        EXPECT_EQ(hit->hover_id, c.hover);
        EXPECT_EQ(hit->target, c.target);
        EXPECT_FALSE(hit->player_in_spot);
    }
}

TEST(PickScene, NothingUnderThePointerIsNoHitEvenInASpot) {
    PickScene s = scene_with({.door = true});
    s.reference = {0.0, 0.0, 40.0};
    s.spots = std::vector<InteractionSpot>{{0.0f, 0.0f, 40.0f, 1.0f, 0}};
    // Far to the left of the door.
    EXPECT_FALSE(pick_scene(s, 0.0, kCentreY).has_value());
    const std::optional<PickHit> hit = pick_scene(s, kCentreX, kCentreY);
    ASSERT_TRUE(hit.has_value());
    EXPECT_TRUE(hit->player_in_spot);
}

TEST(PickScene, ButtonsWinAtOneCentimetreAndTheInteractButtonComesFirst) {
    PickScene s = scene_with({.plant = true});
    s.reference = {0.0, 0.0, 40.0};
    s.spots = std::vector<InteractionSpot>{{0.0f, 0.0f, 40.0f, 1.0f, static_cast<std::uint8_t>(SpotKind::mailbox)}};
    s.markers.push_back({{90, 40, 20, 20}, kResident, 7});
    const std::optional<PickHit> marker = pick_scene(s, kCentreX, kCentreY);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->target, (PickTarget{target::Resident{kResident, 7, true}}));

    // An interact button under the pointer as well: its spot came first and stays.
    s.interact_buttons.push_back({95, 45, 10, 10});
    const std::optional<PickHit> both = pick_scene(s, kCentreX, kCentreY);
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->target, (PickTarget{target::Spot{0, static_cast<std::uint8_t>(SpotKind::mailbox), true}}));
    // Without a spot holding the player the interact button offers nothing.
    s.spots.reset();
    EXPECT_EQ(pick_scene(s, kCentreX, kCentreY)->target, marker->target);
}

TEST(PickScene, ASpotPillarIsFourMetresTallAndItsReachHasAFloor) {
    PickScene s = scene_with({});
    s.reference = {5.0, -2.0, 3.5};  // 3.5 m from the spot, beyond its 0.5 m radius
    s.spots = std::vector<InteractionSpot>{{5.0f, -2.0f, 0.0f, 0.5f, static_cast<std::uint8_t>(SpotKind::bank)}};
    // The camera ray runs at 1 m: within the pillar from -2 to 2.
    const std::optional<PickHit> hit = pick_scene(s, kCentreX, kCentreY);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->target, (PickTarget{target::Spot{0, 0, true}}));
    s.spots->front().y = -3.5f;  // the pillar now ends at 0.5 m
    EXPECT_FALSE(pick_scene(s, kCentreX, kCentreY).has_value());
}

TEST(PickScene, EqualDistancesKeepTheEarlierDoor) {
    PickScene s = scene_with({.door = true});
    PickDoor twin = s.doors.front();
    twin.door.id = kDoor + 1;
    s.doors.push_back(twin);
    EXPECT_EQ(pick_scene(s, kCentreX, kCentreY)->hover_id, kDoor);
}

TEST(PickScene, APrismDoorIsHitOnItsSide) {
    PickScene s = scene_with({});
    PickDoor d{{kDoor, {0.0, 0.0, 0.0}, 1, 0}, {}, {}};
    d.prisms.push_back({{{4, -1}, {6, -1}, {6, 1}, {4, 1}}, 0.0f, {0.0f, 0.0f, 3.0f}, 0.0, 0.0});
    s.doors.push_back(d);
    const std::optional<PickHit> hit = pick_scene(s, kCentreX, kCentreY);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->hover_id, kDoor);
    // Above its top plane the ray misses it.
    s.doors.front().prisms.front().top = {0.0f, 0.0f, 0.5f};
    EXPECT_FALSE(pick_scene(s, kCentreX, kCentreY).has_value());
}

TEST(PickScene, PlantsAwayFromTheRayOrWithoutModelsAreSkipped) {
    PickScene s = scene_with({.plant = true});
    s.species[11].models.clear();
    EXPECT_FALSE(pick_scene(s, kCentreX, kCentreY).has_value());
    s = scene_with({.plant = true});
    // Ids with a tree's or another layer's bits are no plain plants.
    s.plants.front().id |= std::uint64_t{1} << 14;
    EXPECT_FALSE(pick_scene(s, kCentreX, kCentreY).has_value());
}

TEST(PickScene, ADoorsLabelButtonIsWiderForANearDoorAndOnlyWithinTwentyMetres) {
    // The label floats 4 m over a door 3 m ahead and 4 m down: on the screen's centre, its
    // button from 21 to 46 px high, 150 px wide when near, else 110.
    struct Case {
        const char* name;
        std::uint8_t near;
        DVec3 reference;
        double x;
        std::optional<std::uint64_t> hover;  // none: nothing under the pointer
        bool shown = true;                   // the HUD drew the door's label
    };
    const Case cases[] = {
        {"inside a near door's button", 1, {0, 0, 0}, 30.0, kDoor},
        {"outside a far door's button", 0, {0, 0, 0}, 30.0, std::nullopt},
        {"inside a far door's button", 0, {0, 0, 0}, 50.0, kDoor},
        {"in front of the resident", 0, {0, 0, 0}, 100.0, kDoor},
        {"the door beyond 20 m has no button", 1, {-50, 0, 0}, 100.0, kResident},
        {"a label the HUD left out has no button", 1, {0, 0, 0}, 100.0, kResident, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickScene s = scene_with({.resident = true});
        s.reference = c.reference;
        s.doors.push_back({{kDoor, {3.0, -3.0, 0.0}, 0, c.near}, {}, {}});
        if (c.shown) s.labelled_doors = {kDoor};
        const std::optional<PickHit> hit = pick_scene(s, c.x, 45.0);
        ASSERT_EQ(hit.has_value(), c.hover.has_value());
        if (hit) {
            EXPECT_EQ(hit->hover_id, *c.hover);
        }
    }
}

}  // namespace
}  // namespace qm::pick
