// test-labels: walk_frame entities verification
#include "qm_client/walk/others/markers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "qm_client/walk/frame/utils.hpp"

namespace qm::markers {
namespace {

// Twelve people builds of four bodies each, build n starting at body 4n.
scene::Scene twelve_builds() {
    scene::Scene s;
    for (std::uint64_t n = 0; n < 12; ++n) {
        s.builds.push_back(scene::CharacterBuild{4 * n, 4 * n + 4, {}});
        s.people_builds.push_back(n);
    }
    return s;
}

TEST(MarkersTest, ALookCodeNamesItsPeopleBodyAndVariant) {
    const scene::Scene scene = twelve_builds();
    struct Case {
        std::uint16_t code;
        std::uint64_t model;
    } cases[] = {
        {0, 0},
        {255, 0},                   // no people byte
        {256 + 1, 0},               // people 1, body 1, variant 1: the first build's first body
        {256 + 2, 1},
        {walk::appearance_code(3, 0, 5), 2 * 4 + 0},  // variant 5 of four wraps to the first
        {walk::appearance_code(3, 1, 2), 2 * 4 + 1},
        {walk::appearance_code(6, 2, 4), 11 * 4 + 3},  // the last people of the second body
        {3327, 11 * 4 + (255 - 1) % 4},
        {3328, 0},                  // past body 2
        {walk::appearance_code(0, 44, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(model_for_look(scene, c.code), c.model);
    }
}

TEST(MarkersTest, ASceneWithoutBuildsGivesModelZero) {
    EXPECT_EQ(model_for_look(scene::Scene{}, walk::appearance_code(3, 1, 5)), 0u);
}

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kTau = 2.0 * std::numbers::pi;

// A path 0 → 200 m along x at one metre a tick (at 20 ticks a second), carried by `vehicle`.
FlightRoute straight_route(std::uint64_t vehicle) {
    FlightRoute route;
    route.path.id = vehicle;
    route.path.path = {PathNode{{0, 5, 0}, 0, 0, 100}, PathNode{{100, 5, 0}, 0, 0, 100},
                       PathNode{{200, 5, 0}, 0x4000, 0, 0}};
    return route;
}

wire::MoveRecord at_64ths(std::int32_t x, std::int32_t y, std::int32_t z) {
    wire::MoveRecord r;
    r.x = x;
    r.y = y;
    r.z = z;
    return r;
}

TEST(FlightPositionTest, PlatformsTurnAndMoveTheirRidersAndFlightsCarryThem) {
    const std::map<std::uint64_t, walk::DPoint> positions{{3, {100.0, 10.0, 50.0}}, {4, {1.0, 1.0, 1.0}}};
    const std::map<std::uint64_t, std::uint16_t> headings{{3, 0x4000}};
    flight::RidingRoutes flights;
    const auto route = std::make_shared<const FlightRoute>(straight_route(42));
    flights[7] = {route, 100, 0};
    flights[8] = {route, 100, 1};
    const auto placed = [&](std::uint64_t who, std::optional<std::uint64_t> platform, std::uint32_t tick) {
        wire::MoveRecord state = at_64ths(128, 64, 0);
        state.platform = platform;
        return flight_position({&flights, who, 20, &positions, &headings}, state, tick);
    };
    struct Case {
        const char* what;
        walk::DPoint got;
        walk::DPoint want;
    } cases[] = {
        {"standing on the ground", placed(7, std::nullopt, 110), {2.0, 1.0, 0.0}},
        // A quarter turn takes +x to +z.
        {"on a turned platform", placed(9, 3, 110), {100.0, 11.0, 52.0}},
        {"on a platform without a heading", placed(9, 4, 110), {2.0, 1.0, 0.0}},
        {"on an unknown platform", placed(9, 5, 110), {2.0, 1.0, 0.0}},
        {"at the flight's start", placed(7, 42, 100), {0.0, 5.0, 0.0}},
        {"ten ticks into the flight", placed(7, 42, 110), {10.0, 5.0, 0.0}},
        {"past the flight's end", placed(7, 42, 900), {200.0, 5.0, 0.0}},
        {"a reversed flight starts at the end", placed(8, 42, 100), {200.0, 5.0, 0.0}},
        {"before departure", placed(7, 42, 99), {2.0, 1.0, 0.0}},
        {"on another vehicle", placed(7, 41, 110), {2.0, 1.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(c.got[i], c.want[i], 1e-9) << i;
    }
}

character::Clip clip_named(std::string name) {
    character::Clip clip;
    clip.name = std::move(name);
    clip.frame_rate = 10;
    clip.frames.resize(10);
    return clip;
}

// Body 0 without clips for players; body 1 a creature, body 2 a townsperson that can sit,
// body 3 one that cannot.
scene::Scene posing_scene() {
    scene::Scene s;
    std::vector<character::Body> bodies(4);
    for (const char* name : {"idle", "walk", "get_up"}) bodies[1].clips.push_back(clip_named(name));
    for (const char* name : {"walk", "idle", "sit"}) bodies[2].clips.push_back(clip_named(name));
    for (const char* name : {"walk", "idle"}) bodies[3].clips.push_back(clip_named(name));
    s.bodies = std::move(bodies);
    s.creatures = {{11, 1}};
    s.resident_bodies = {{21, 2}, {22, 3}};
    return s;
}

walk::TrackSample sample_at(std::int32_t tick, std::int32_t x, std::uint16_t heading = 0) {
    walk::TrackSample s{tick, at_64ths(x, 0, 0)};
    s.movement.heading = heading;
    return s;
}

struct PoseRig {
    scene::Scene scene = posing_scene();
    flight::RidingRoutes flights;
    std::map<std::uint64_t, walk::DPoint> positions;
    std::map<std::uint64_t, std::uint16_t> headings;
    walk::EntityTable entities;
    Clock::time_point synced = Clock::now();
    std::vector<character::CharacterDraw> draws;
    std::map<std::uint64_t, std::uint32_t> shown;
    float animation_rate = 1.0f;  // the world's time scale

    // One frame at `seconds` after a sync at tick 1000, 20 ticks a second.
    void frame(double seconds, float walk_clock = 5.5f) {
        PoseInputs in;
        in.clock_sync = ClockSync{synced, 1000};
        in.tick_rate = 20;
        in.roll_length = 8;
        in.platform_positions = &positions;
        in.platform_headings = &headings;
        in.scene = &scene;
        in.walk_clock = walk_clock;
        in.flights = &flights;
        in.now = synced + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        in.frame_step = 0.05;
        in.animation_rate = animation_rate;
        draws.clear();
        shown.clear();
        character_poses(draws, shown, entities, in);
    }
};

TEST(CharacterPosesTest, CharactersAreShownTwoGapsAndATickBehind) {
    // The current tick is 1020; the gap between the two newest samples counts at most 6.
    struct Case {
        std::int32_t gap;
        std::uint32_t behind;
    } cases[] = {{1, 3}, {3, 7}, {6, 13}, {10, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        PoseRig rig;
        rig.entities[5].track = {sample_at(1000, 0), sample_at(1020 - c.gap, 64 * 10), sample_at(1020, 64 * 20)};
        rig.frame(1.0);
        ASSERT_EQ(rig.shown.size(), 1u);
        EXPECT_EQ(rig.shown.at(5), 1020u - c.behind);
    }
}

TEST(CharacterPosesTest, ThePositionIsInterpolatedAndOldSamplesGo) {
    PoseRig rig;
    // Shown at tick 1007 (gap 6 → 13 behind 1020): 0.7 of the way from 1000 to 1010.
    rig.entities[5].track = {sample_at(990, -640), sample_at(1000, 0), sample_at(1010, 640), sample_at(1020, 1280)};
    rig.frame(1.0);
    const walk::WalkEntity& e = rig.entities.at(5);
    ASSERT_EQ(e.track.size(), 3u);
    EXPECT_EQ(e.track.front().tick, 1000);
    ASSERT_EQ(rig.draws.size(), 1u);
    EXPECT_NEAR(rig.draws[0].position[0], 7.0, 1e-9);
    EXPECT_EQ(rig.draws[0].entity_key, 5u);
    ASSERT_TRUE(e.shown_position);
    EXPECT_NEAR((*e.shown_position)[0], 7.0, 1e-9);
}

TEST(CharacterPosesTest, ASingleSampleStandsWhereItIsWhateverTheTime) {
    for (const double seconds : {0.0, 1.0, 100.0}) {
        SCOPED_TRACE(seconds);
        PoseRig rig;
        rig.entities[5].track = {sample_at(1030, 64 * 3)};
        rig.frame(seconds);
        ASSERT_EQ(rig.draws.size(), 1u);
        EXPECT_NEAR(rig.draws[0].position[0], 3.0, 1e-9);
    }
}

TEST(CharacterPosesTest, HeadingsTurnTheShortWayRound) {
    // A townsperson faces its interpolated heading, a quarter turn on.
    struct Case {
        std::uint16_t from;
        std::uint16_t to;
        double at;  // of the way between the samples
        double turns;
    } cases[] = {
        {1020, 4, 0.5, 1.0},               // through 0, not back through 512
        {1020, 4, 0.25, (1020 + 2) / 1024.0},
        {4, 1020, 0.5, 0.0},
        {100, 300, 0.5, 200 / 1024.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.at);
        PoseRig rig;
        rig.entities[5].primary_code = 22;
        // Samples 10 ticks apart are shown 13 ticks behind.
        rig.entities[5].track = {sample_at(1000, 0, c.from), sample_at(1010, 0, c.to)};
        rig.frame((13.0 + 10.0 * c.at) / 20.0);
        ASSERT_EQ(rig.draws.size(), 1u);
        EXPECT_NEAR(rig.draws[0].heading, static_cast<float>(c.turns * kTau + std::numbers::pi / 2), 1e-5);
    }
}

TEST(CharacterPosesTest, TownsfolkSitAndStandStillWhereTheirBodiesCan) {
    struct Case {
        const char* what;
        std::uint16_t resident;
        std::uint8_t posture;
        std::uint64_t clip;
        float time;
    } cases[] = {
        {"sits at the walk clock", 21, 2, 2, 5.5f},
        {"stands frozen in the idle", 21, 3, 1, 0.0f},
        {"a body without sit keeps the gait's idle", 22, 2, 1, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoseRig rig;
        rig.entities[5].primary_code = c.resident;
        rig.entities[5].track = {sample_at(1000, 0)};
        rig.entities[5].track[0].movement.aux_b = c.posture;
        // A townsperson is never dead.
        rig.entities[5].track[0].movement.aux_a = 1;
        rig.frame(1.0);
        ASSERT_EQ(rig.draws.size(), 1u);
        EXPECT_EQ(rig.draws[0].base_clip, c.clip);
        if (c.time >= 0.0f) {
            EXPECT_FLOAT_EQ(rig.draws[0].base_time, c.time);
        }
        EXPECT_EQ(rig.draws[0].fade_present, 0);
        EXPECT_FALSE(rig.entities[5].gait.dead);
    }
}

TEST(CharacterPosesTest, ACreatureThatComesBackToLifeGetsUpOnce) {
    PoseRig rig;
    walk::WalkEntity& e = rig.entities[5];
    e.secondary_code = 11;
    e.track = {sample_at(1000, 0)};
    e.track[0].movement.aux_a = 1;
    rig.frame(1.0);
    EXPECT_TRUE(e.gait.dead);
    EXPECT_FALSE(e.gait.overlay);

    walk::TrackSample alive = sample_at(1001, 0);
    alive.movement.aux_a = 200;
    e.track.push_back(alive);
    rig.frame(2.0);
    EXPECT_FALSE(e.gait.dead);
    ASSERT_TRUE(e.gait.overlay);
    EXPECT_EQ(e.gait.overlay->name, "get_up");
    ASSERT_EQ(rig.draws.size(), 1u);
    EXPECT_TRUE(rig.draws[0].overlay_present);
    EXPECT_EQ(rig.draws[0].overlay_clip, 2u);

    const double started = e.gait.overlay->time;
    rig.frame(2.05);
    ASSERT_TRUE(e.gait.overlay);
    EXPECT_GT(e.gait.overlay->time, started);
    EXPECT_FALSE(e.gait.pending);

    // A held-back health byte keeps it down whatever the samples say.
    e.health_override = 1;
    rig.frame(2.1);
    EXPECT_TRUE(e.gait.dead);
}

TEST(CharacterPosesTest, ModelsTintsLooksAndTalkingOfEachKind) {
    PoseRig rig;
    rig.entities[1].secondary_code = 11;  // a known creature
    rig.entities[2].secondary_code = 12;  // an unknown one
    rig.entities[3].primary_code = 99;    // an unknown townsperson
    rig.entities[4].servitor_value = 2;   // a player's servitor with no build the scene knows
    rig.entities[6].name = "no samples";
    for (const std::uint64_t id : {1, 2, 3, 4}) rig.entities[id].track = {sample_at(1000, 0)};
    rig.entities[1].looks = {walk::LookChange{1016, {1, 1, 1, 1, 1, 1, 1}}, walk::LookChange{1017, {2, 2, 2, 2, 2, 2, 2}},
                             walk::LookChange{1018, {3, 3, 3, 3, 3, 3, 3}}};
    rig.entities[4].speech_bubble_end = rig.synced + 10s;
    rig.frame(1.0);  // shown tick 1017
    ASSERT_EQ(rig.draws.size(), 2u);
    EXPECT_EQ(rig.draws[0].entity_key, 1u);
    EXPECT_EQ(rig.draws[0].body, 1u);
    EXPECT_EQ(rig.draws[0].gear, (gear::GearSelection{2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(rig.draws[0].tint, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(rig.draws[0].talking);
    EXPECT_EQ(rig.entities[1].looks.size(), 1u);
    EXPECT_EQ(rig.draws[1].entity_key, 4u);
    EXPECT_EQ(rig.draws[1].body, 0u);
    EXPECT_EQ(rig.draws[1].tint, (std::array<float, 4>{0.72f, 0.74f, 0.82f, 0.75f}));
    EXPECT_TRUE(rig.draws[1].talking);
    // Left out of the list, but still shown at a tick.
    EXPECT_EQ(rig.shown.size(), 4u);

    const std::uint8_t codes[] = {0, 1, 2, 3, 200};
    const std::array<float, 4> tints[] = {
        {0, 0, 0, 0}, {0.3f, 0.22f, 0.12f, 0.75f}, {0.72f, 0.74f, 0.82f, 0.75f}, {0.2f, 0.45f, 0.7f, 0.75f},
        {0.2f, 0.45f, 0.7f, 0.75f}};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(servitor_tint(codes[i]), tints[i]) << int{codes[i]};
}

TEST(CharacterPosesTest, VelocityStartsAtZeroAndFollowsTheShownPosition) {
    PoseRig rig;
    walk::WalkEntity& e = rig.entities[5];
    e.secondary_code = 11;
    e.track = {sample_at(1000, 0), sample_at(1001, 64), sample_at(1002, 128)};
    rig.frame(1.0);  // shown at 1017: the newest sample
    EXPECT_NEAR((*e.shown_position)[0], 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(e.gait.smoothed[0], 0.0);
    e.track.push_back(sample_at(1003, 64 * 3));
    rig.frame(1.05);
    EXPECT_NEAR((*e.shown_position)[0], 3.0, 1e-9);
    // 20 m/s along x reaches the clips.
    EXPECT_GT(e.gait.smoothed[0], 0.0);
}

// In a slowed world a character covers less ground in a real second and its clips run
// slower by as much: its walk still takes the same share of a stride for each metre.
TEST(CharacterPosesTest, AWalkTakesTheSameStrideForEachMetreAtAnyTimeScale) {
    constexpr double kStride = 3.75;  // the walk clip's ground speed, the world's walking pace
    for (const float scale : {1.0f, 0.5f}) {
        SCOPED_TRACE(scale);
        PoseRig rig;
        rig.animation_rate = scale;
        for (character::Clip& clip : (*rig.scene.bodies)[1].clips) {
            clip.frames.resize(400);
            if (clip.name == "walk") clip.speed = static_cast<float>(kStride);
        }
        walk::WalkEntity& e = rig.entities[5];
        e.secondary_code = 11;
        // A tick is a twentieth of a real second, in which the world walks its pace times the scale.
        const auto per_tick = static_cast<std::int32_t>(std::lround(64.0 * kStride * scale / 20.0));
        for (std::int32_t tick = 0; tick < 120; ++tick) e.track.push_back(sample_at(1000 + tick, tick * per_tick));
        double phase = 0.0;
        double metres = 0.0;
        for (int n = 0; n < 50; ++n) {
            const double before = e.gait.base ? e.gait.base->time : 0.0;
            const walk::DPoint from = e.shown_position.value_or(walk::DPoint{});
            rig.frame(1.0 + 0.05 * n);
            ASSERT_TRUE(e.gait.base);
            // Once the smoothed speed has settled.
            if (n < 40) continue;
            EXPECT_EQ((*rig.scene.bodies)[1].clips[e.gait.base->clip].name, "walk");
            phase += e.gait.base->time - before;
            metres += std::hypot((*e.shown_position)[0] - from[0], (*e.shown_position)[2] - from[2]);
        }
        ASSERT_GT(metres, 0.0);
        EXPECT_NEAR(phase / metres, 1.0 / kStride, 1e-3);
    }
}

// A rider's mount walks or runs by the world's speed, as the rider's own clips follow it: in a
// world at half speed a mount running 8 m/s of the world's time covers 4 m in a real second
// and still runs; at double speed one walking 4 m/s covers 8 m and still walks.
TEST(CharacterPosesTest, AMountWalksOrRunsByTheWorldsSpeedAtAnyTimeScale) {
    constexpr std::uint16_t kHorse = 7;
    constexpr std::uint64_t kMountBody = 4;
    struct Case {
        float scale;
        double world_speed;  // metres a second of the world's time
        const char* clip;
    };
    for (const Case c : {Case{1.0f, 8.0, "run"}, Case{0.5f, 8.0, "run"}, Case{1.0f, 4.0, "walk"},
                         Case{2.0f, 4.0, "walk"}}) {
        SCOPED_TRACE(::testing::Message() << c.world_speed << " m/s at " << c.scale);
        PoseRig rig;
        rig.animation_rate = c.scale;
        // The players' body rides; the horse's body has a saddle and its three gaits.
        std::vector<character::Body>& bodies = *rig.scene.bodies;
        bodies[0].skeleton = {character::Bone{"root", character::kRootParent, {}, {0, 0.1f, 0}}};
        bodies[0].clips = {clip_named("ride")};
        character::Body horse;
        horse.skeleton = {character::Bone{"root", character::kRootParent, {}, {0, 0.1f, 0}},
                          character::Bone{"saddle", 0, {0, 1.5f, 0}, {0, 1.6f, 0}}};
        horse.clips = {clip_named("idle"), clip_named("walk"), clip_named("run")};
        bodies.push_back(horse);
        ASSERT_EQ(bodies.size() - 1, kMountBody);
        rig.scene.mounts[kHorse] = scene::MountBody{kMountBody, {}};

        walk::WalkEntity& e = rig.entities[5];  // a player
        // A tick is a twentieth of a real second, in which the world covers its speed times the scale.
        const auto per_tick = static_cast<std::int32_t>(std::lround(64.0 * c.world_speed * c.scale / 20.0));
        for (std::int32_t tick = 0; tick < 60; ++tick) {
            e.track.push_back(sample_at(1000 + tick, tick * per_tick));
            e.track.back().movement.mount_code = kHorse;
        }
        for (int n = 0; n < 4; ++n) rig.frame(1.0 + 0.05 * n);
        ASSERT_EQ(rig.draws.size(), 2u);
        const character::CharacterDraw& mount = rig.draws[1];
        ASSERT_EQ(mount.body, kMountBody);
        EXPECT_EQ(horse.clips.at(mount.base_clip).name, c.clip);
    }
}

TEST(CharacterPosesTest, AFlyingCharacterIsOnItsRouteAtTheShownTick) {
    for (const bool flying : {true, false}) {
        SCOPED_TRACE(flying);
        PoseRig rig;
        if (flying) rig.flights[5] = {std::make_shared<const FlightRoute>(straight_route(42)), 1000, 0};
        walk::WalkEntity& e = rig.entities[5];
        e.track = {sample_at(1000, 64 * 3), sample_at(1001, 64 * 3)};
        for (walk::TrackSample& sample : e.track) sample.movement.platform = 42;
        rig.frame(1.0);  // shown at tick 1017, 17 m along the route
        ASSERT_EQ(rig.draws.size(), 1u);
        const walk::DPoint want = flying ? walk::DPoint{17.0, 5.0, 0.0} : walk::DPoint{3.0, 0.0, 0.0};
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(rig.draws[0].position[i], want[i], 1e-6) << i;
    }
}

TEST(CharacterPosesTest, NoClockSyncDrawsNothing) {
    PoseRig rig;
    rig.entities[5].track = {sample_at(1000, 0)};
    PoseInputs in;
    in.scene = &rig.scene;
    character_poses(rig.draws, rig.shown, rig.entities, in);
    EXPECT_TRUE(rig.draws.empty());
    EXPECT_TRUE(rig.shown.empty());
    EXPECT_FALSE(rig.entities[5].shown_position);
}

}  // namespace
}  // namespace qm::markers
