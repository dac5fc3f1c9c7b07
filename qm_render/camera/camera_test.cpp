// test-labels: view_maths render verification
#include "qm_render/camera/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm_render/camera/testing/scenes.hpp"

namespace qm::camera {
namespace {

using camera_testing::box_prism;
using camera_testing::TestScene;

// The middle of tile (0, 0), which spans 0 to 512 m on x and z, so even the longest boom of 16 m
// stays well over its ground.
constexpr DVec3 kFocus{256.0, 0.0, 256.0};
constexpr DVec3 kPivot{256.0, kPivotHeight, 256.0};
// Right is toward smaller z here, so in the checks below a z under 256 means the right shoulder
// and a z over 256 the left.
constexpr DVec3 kRight{0.0, 0.0, -1.0};  // at yaw 0

DVec3 add(const DVec3& a, const DVec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
DVec3 sub(const DVec3& a, const DVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
DVec3 mul(const DVec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double length(const DVec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The tolerance holds for each component separately, not for the distance between the points.
void expect_near(const DVec3& a, const DVec3& b, double tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// One frame looking along +x (yaw 0, pitch 0).
CameraView frame(CameraState& state, const TestScene& scene, double boom, double dt = 0.1,
                 const DVec3& focus = kFocus, const DVec3& velocity = {}) {
    // The default step of 0.1 s lets the tests count delays in frames: 1.5 s is 15 of them. Focus
    // and velocity default to a character standing still.
    return update_camera(state, scene.view(), focus, velocity, 0.0, 0.0, boom, dt);
}

// Candidate 0 in the open: the boom behind the pivot, 0.32 m to its right, pulled in 0.001.
DVec3 open_eye(double boom) {
    // The factor 0.999 shortens the whole offset, sideways part included: a boom of 8 puts the eye
    // at x = 256 - 7.992 and z = 256 - 0.31968.
    return add(kPivot, mul(add(mul({1, 0, 0}, -boom), mul(kRight, 0.32)), 0.999));
}

// A thin wall across the view on the right-hand side (z below 255.9), its face `d` m behind
// the pivot. The left shoulder passes beside it.
void add_right_wall(TestScene& scene, double d) {
    // The box is 0.1 m thick and lies beyond its face as seen from the pivot. A sphere of radius
    // 0.14 sent straight back touches it after d - 0.14 metres.
    const auto face = static_cast<float>(256.0 - d);
    scene.server(0).prisms.push_back(box_prism(face - 0.1f, 251.0f, face, 255.9f, 0.0f, 10.0f));
}

// The first frame has no kept placement to ease from, so the eye must equal the target to 1e-9
// after a single update.
TEST(Camera, BoomIsClampedAndTheOpenEyeSitsBehindAndRight) {
    struct Case {
        double distance, boom;
    };
    // Zero and a negative distance both rise to kMinBoom and 100 drops to kMaxBoom, while 5 lies
    // in range and passes unchanged.
    const Case cases[] = {{0.0, 0.4}, {100.0, 16.0}, {5.0, 5.0}, {-3.0, 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Each case needs its own state; a reused one would hold the last case's placement, and
        // the eye would be eased from there instead of landing on its target.
        TestScene scene;
        scene.add_flat_tile({0, 0}, 0.0f);
        CameraState state;
        const CameraView view = frame(state, scene, c.distance);
        expect_near(view.eye, open_eye(c.boom), 1e-9);
        EXPECT_EQ(state.current, 0u);
        EXPECT_EQ(view.fov_y, kWorldFovY);
        EXPECT_EQ(view.near, kWorldNear);
        EXPECT_TRUE(std::holds_alternative<Perspective>(view.kind));
    }
}

// A sweep over no tiles returns 0 at once, as the last check of the collider sweep test shows, so
// no placement has any clear length and the eye falls back on the pivot.
TEST(Camera, WithoutTilesTheEyeStaysAtThePivot) {
    TestScene scene;
    CameraState state;
    // The later frames run on the state that the first one left, so the result must also hold once
    // a placement has been stored.
    for (int f = 0; f < 3; ++f) {
        const CameraView view = update_camera(state, scene.view(), kFocus, {}, 0.7, -0.3, 6.0, 0.1);
        expect_near(view.eye, kPivot, 1e-12);
        EXPECT_EQ(view.yaw, 0.7);  // nothing to look at: the requested angles
        EXPECT_EQ(view.pitch, -0.3);
    }
}

TEST(Camera, OpenFieldScoresFavourStraightBehind) {
    TestScene scene;
    scene.add_flat_tile({0, 0}, 0.0f);
    CameraState state;
    // place_candidates works from the collider cache in the state, so the gathering has to come
    // first.
    internal::gather_colliders(state, scene.view(), kPivot, 8.0);
    const internal::Candidates c = internal::place_candidates(
        state, scene.view(), kPivot, kPivot, 0.0, 8.0, 0.0, 0.0, SweepClasses::all);
    // These are the scores at full clearance. Straight behind leads the favoured shoulder by
    // 0.2145, and the favoured shoulder leads the other by only 0.03.
    const std::array<double, 6> scores{1.23, 1.0155, 0.9855, 0.945, 0.8955, 0.615};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(c.score[i], scores[i], 1e-12);
        // An unhindered sweep gives exactly 1.0, so no tolerance is needed.
        EXPECT_EQ(c.clear[i], 1.0);
    }
    EXPECT_EQ(c.best, 0u);
    // The favoured shoulder is candidate 1: on the right by default, on the left after a flip.
    EXPECT_LT(c.placed[1][2], 256.0);
    state.side = -1.0;
    const internal::Candidates left = internal::place_candidates(
        state, scene.view(), kPivot, kPivot, 0.0, 8.0, 0.0, 0.0, SweepClasses::all);
    EXPECT_GT(left.placed[1][2], 256.0);
    // The score belongs to the index and not to the world side: after the flip, candidate 1 stands
    // on the left with the score it had on the right.
    EXPECT_NEAR(left.score[1], 1.0155, 1e-12);
}

// Checks the returned angles without recomputing them: the view direction built from yaw and pitch
// must pass through the expected look point.
TEST(Camera, LooksAtAPointRightOfThePivot) {
    struct Case {
        double boom, offset;
    };
    // 0.12 of the eye's distance, at most 0.32 m: the cap holds from a boom of about 2.65 m.
    const Case cases[] = {{2.0, 0.24280953431560304}, {2.7, 0.32}, {10.0, 0.32}, {16.0, 0.32}};
    // For the boom of 2 the eye is 0.999 * sqrt(2^2 + 0.32^2) = 2.0234 m from the pivot, and 0.12
    // of that is the 0.2428 in the table. At 2.7 the same product is 0.326, so the cap takes over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boom);
        TestScene scene;
        scene.add_flat_tile({0, 0}, 0.0f);
        CameraState state;
        const CameraView view = frame(state, scene, c.boom);
        const DVec3 look = add(kPivot, mul(kRight, c.offset));
        const DVec3 to_look = sub(look, view.eye);
        const DVec3 dir{std::cos(view.yaw) * std::cos(view.pitch), std::sin(view.pitch),
                        std::sin(view.yaw) * std::cos(view.pitch)};
        // The cross product with a unit direction; its length is the distance by which the view
        // line misses the look point.
        const DVec3 miss{to_look[1] * dir[2] - to_look[2] * dir[1],
                         to_look[2] * dir[0] - to_look[0] * dir[2],
                         to_look[0] * dir[1] - to_look[1] * dir[0]};
        EXPECT_LT(length(miss), 1e-9);
        // The cross product also vanishes for a view turned exactly away, so the dot product has
        // to show that the point lies in front.
        EXPECT_GT(to_look[0] * dir[0] + to_look[1] * dir[1] + to_look[2] * dir[2], 0.0);
    }
}

// Covers the two ways out of a placement: at once when too little of its segment is clear, or
// after a delay when another placement leads by enough.
TEST(Camera, SwitchesAtOnceWhenBlockedElseAfterTheDelayAndALead) {
    struct Case {
        const char* name;
        double wall;  // metres behind the pivot
        // The range takes in one extra frame because the delay is reached by adding up steps of
        // 0.1, which binary floating point can't hold exactly.
        int first_frame, last_frame;  // the switch happens in this range; 0 for never
    };
    // With a boom of 8 the walls leave (1.5 - 0.14) / 8 = 0.17, 0.4825 and 0.7325 of the straight
    // segment clear. The leads named here agree with the open-field scores scaled by that
    // fraction: 0.9855 - 1.23 * 0.4825 = 0.392, and 0.9855 - 1.23 * 0.7325 = 0.085.
    const Case cases[] = {
        {"clear below 0.25 of the segment: at once", 1.5, 1, 1},
        {"clear enough, a lead of 0.39: after 1.5 s", 4.0, 15, 16},
        {"a lead of 0.08 is too small", 6.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.add_flat_tile({0, 0}, 0.0f);
        add_right_wall(scene, c.wall);
        CameraState state;
        int switched = 0;
        // Thirty frames are 3 s, twice the delay, so a count still at 0 afterwards means that no
        // switch was pending.
        for (int f = 1; f <= 30 && switched == 0; ++f) {
            frame(state, scene, 8.0);
            if (state.current != 0) switched = f;
        }
        if (c.first_frame == 0) {
            EXPECT_EQ(switched, 0);
            continue;
        }
        EXPECT_GE(switched, c.first_frame);
        EXPECT_LE(switched, c.last_frame);
        // The left shoulder won: it is stored as candidate 1 with the side flipped.
        EXPECT_EQ(state.current, 1u);
        // The placement just left is remembered, since the blend to the new one starts from it.
        EXPECT_EQ(state.previous, 0u);
        EXPECT_EQ(state.side, -1.0);
        // The timer restarts at the switch; it then measures how far the blend has come.
        EXPECT_EQ(state.switch_timer, 0.0);
    }
}

TEST(Camera, TheShoulderFlipBlendsOverHalfASecond) {
    TestScene scene;
    scene.add_flat_tile({0, 0}, 0.0f);
    add_right_wall(scene, 1.5);
    CameraState state;
    // The wall at 1.5 m forces the switch in this very frame, so the blend starts at zero and the
    // frames below advance it by 0.05 / 0.5 = 0.1 each.
    frame(state, scene, 8.0, 0.05);
    ASSERT_EQ(state.current, 1u);
    ASSERT_EQ(state.side, -1.0);
    // Taken after the flip, with the side already at -1, so placed[1] is the left shoulder and
    // placed[0] the straight placement pulled in by the wall.
    const internal::Candidates c = internal::place_candidates(
        state, scene.view(), kPivot, kPivot, 0.0, 8.0, 0.0, 0.0, SweepClasses::all);
    // Eases in and out with zero slope at both ends: 0.1 gives 0.01 * 2.8 = 0.028, and 0.5 gives
    // 0.5.
    const auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    // Without following (no placement kept) the eye is the blended target itself.
    const double expected[] = {smooth(0.1), smooth(0.2), smooth(0.3), smooth(0.4), 0.5,
                               smooth(0.6), smooth(0.7), smooth(0.8), smooth(0.9), 1.0, 1.0};
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(k);
        // Must be cleared before every frame, because each update stores a placement again and the
        // next one would ease toward the target instead of landing on it.
        state.has_placement = false;
        const CameraView view = frame(state, scene, 8.0, 0.05);
        expect_near(view.eye, add(c.placed[0], mul(sub(c.placed[1], c.placed[0]), expected[k])),
                    1e-9);
        EXPECT_EQ(state.current, 1u);
    }
    // The offset is taken from the pivot, so its z shows the side without subtracting 256.
    EXPECT_GT(state.placement_offset[2], 0.5);  // on the left
}

TEST(Camera, FromTheFavouredShoulderToTheOtherKeepsItAsTheBlendSource) {
    TestScene scene;
    scene.add_flat_tile({0, 0}, 0.0f);
    add_right_wall(scene, 1.5);
    CameraState state;
    state.current = 1;  // on the right shoulder, which the wall now blocks
    // Equal to the current placement, so no earlier blend is in progress when the frame starts.
    state.previous = 1;
    frame(state, scene, 8.0);
    EXPECT_EQ(state.current, 1u);
    // If the source kept its old number 1, it would name the left shoulder after the flip: the
    // blend would run from the target to itself and the eye would jump across.
    EXPECT_EQ(state.previous, 2u);  // the right shoulder is candidate 2 once the side flips
    EXPECT_EQ(state.side, -1.0);
}

TEST(Camera, CloseModeComesOnNearTheWallAndStaysForAWhile) {
    TestScene scene;
    scene.add_flat_tile({0, 0}, 0.0f);
    // A wall across the whole view 0.3 m behind the pivot: every candidate is blocked.
    scene.server(0).prisms.push_back(box_prism(255.6f, 240.0f, 255.7f, 272.0f, 0.0f, 10.0f));
    CameraState state;
    // The sphere touches this wall after 0.3 - 0.14 = 0.16 m, which is only 0.02 of a boom of 8,
    // so one frame is enough to turn close mode on.
    frame(state, scene, 8.0);
    EXPECT_TRUE(state.close_mode);
    EXPECT_EQ(state.close_timer, 0.0);
    // Take the wall away: the eye moves out, but close mode holds for 1.5 s.
    scene.server(0).prisms.clear();
    // Neither pivot nor boom changes, so without this the cache would be kept and the removed wall
    // would go on blocking.
    state.cache_valid = false;
    int off = 0;
    // The bound ends the loop if close mode never goes off; off then stays 0 and the range check
    // below fails.
    for (int f = 1; f <= 40 && off == 0; ++f) {
        frame(state, scene, 8.0);
        if (!state.close_mode) off = f;
    }
    EXPECT_GE(off, 15);
    EXPECT_LE(off, 17);
}

TEST(Camera, FollowingLagsBySpeed) {
    struct Case {
        double speed;
        double lag;  // of last frame's eye, kept in the new offset
    };
    // The share of the gap to the target that is left after one frame of 0.1 s: exp(-1.2), about
    // 0.301.
    const double keep = std::exp(-12.0 * 0.1);
    // The lag is whole up to 8 m/s, gone from 12 m/s on, and one half midway at 10. The fast cases
    // therefore expect no trailing at all.
    const Case cases[] = {{0.0, 1.0}, {8.0, 1.0}, {10.0, 0.5}, {12.0, 0.0}, {30.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        TestScene scene;
        scene.add_flat_tile({0, 0}, 0.0f);
        CameraState state;
        const CameraView first = frame(state, scene, 8.0);
        // The pivot moves the same 1 m in every case, below kFollowJump, so that only the velocity
        // passed in can change the result.
        const DVec3 moved{kFocus[0] + 1.0, kFocus[1], kFocus[2]};
        const CameraView second = frame(state, scene, 8.0, 0.1, moved, {c.speed, 0.0, 0.0});
        const DVec3 target = add(open_eye(8.0), {1.0, 0.0, 0.0});
        // E0 = the old offset on the new pivot, minus the pivot's move scaled by the lag.
        const DVec3 start = sub(target, mul({1.0, 0.0, 0.0}, c.lag));
        // At rest the eye starts 1 m short of its target and ends 0.301 m short; at 10 m/s it
        // starts 0.5 m short and ends 0.151 m short; from 12 m/s it's on the target.
        expect_near(second.eye, add(start, mul(sub(target, start), 1.0 - keep)), 1e-9);
        // Rules out an eye that stayed where it was in the world.
        EXPECT_NE(first.eye, second.eye);
    }
}

// A teleport gives no velocity; a pivot that jumps back toward the eye would otherwise be
// followed from the old place, ahead of the character, and the view would turn round to it for
// as many frames as the ease takes, more on a slower machine.
TEST(Camera, AJumpIsNotFollowedTheEyeTakesItsPlaceBehindTheNewPivot) {
    struct Case {
        double back;  // metres toward the eye
        double dt;
        bool eased;
    };
    // The limit kFollowJump is 4 m, so 4.5 is just over it and 3 is under it. The frame times vary
    // because an eased move would depend on them, while a jump must land on the target whatever
    // the step.
    const Case cases[] = {{9.5, 1.0 / 60.0, false}, {9.5, 0.025, false}, {9.5, 0.1, false}, {4.5, 0.05, false},
                          {20.0, 1.0 / 60.0, false}, {3.0, 1.0 / 60.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.back << " m back, dt " << c.dt);
        TestScene scene;
        scene.add_flat_tile({0, 0}, 0.0f);
        CameraState state;
        (void)frame(state, scene, 5.0, c.dt);
        const DVec3 jumped{kFocus[0] - c.back, kFocus[1], kFocus[2]};
        // Only the focus changes and the velocity stays zero, so the jump has to be recognised
        // from the pivot's own movement.
        const CameraView view = frame(state, scene, 5.0, c.dt, jumped);
        const DVec3 target = sub(open_eye(5.0), {c.back, 0.0, 0.0});
        if (c.eased) {
            // At 1/60 s one eased frame keeps exp(-0.2) = 0.82 of the 3 m gap, about 2.46 m, far
            // more than this bound.
            EXPECT_GT(length(sub(view.eye, target)), 0.1);
        } else {
            expect_near(view.eye, target, 1e-9);
        }
        // Either way the view looks on along +x, at the character's back.
        EXPECT_LT(std::abs(view.yaw), 0.2);
        // After the jump of 9.5 m the old eye near x = 251 would lie in front of the character,
        // who is now at 246.5; this check catches such an eye.
        EXPECT_LT(view.eye[0], jumped[0]);
    }
}

struct CutCase {
    const char* name;
    bool zoned;
    bool blocker;  // a camera blocker instead of the tree
    std::uint32_t part;
    // The one object expected in the cut set; empty means that nothing may be cut and the fade
    // must stay at zero.
    std::optional<CutKey> cut;
    bool eye_short;  // the obstacle stopped the placement
};

// A case is named by its text: printed as raw bytes, its name's address would rename the case
// on every run.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

// Each case is one frame from a fresh state, so the cut set and the fade show the first step only.
class CameraCutAway : public ::testing::TestWithParam<CutCase> {};

// A tree trunk (or a blocker) 3 m behind the pivot, just right of the view line, optionally
// inside a kind-1 camera zone round the focus.
void build_cut_scene(TestScene& scene, const CutCase& c) {
    // The tile's origin is the world origin, so the tile-local coordinates below are world
    // coordinates too.
    TileView& tile = scene.add_flat_tile({0, 0}, 0.0f);
    if (c.blocker) {
        formats::CameraBlocker b;
        b.centre = {253.0f, 1.5f, 255.9f};
        // Half sizes: the box spans x 252.8 to 253.2, y 0 to 3 and z 255.6 to 256.2. The straight
        // line passes it at z = 255.88, well within that.
        b.extent = {0.2f, 1.5f, 0.3f};
        // Comes back as the view's cut_style when the blocker is cut away, just as the species'
        // style 9 does for the tree.
        b.blocker_byte = 3;
        b.part = c.part;
        scene.client(0).camera_blockers.push_back(b);
    } else {
        SpeciesShape oak;
        oak.stage_scales.fill(1.0f);
        oak.variants = {{Trunk{0.0f, 1.5f, 0.0f, 0.3f, 10.0f}}};
        oak.style = 9;
        scene.view().species[7] = oak;
        // Plants are listed by squares of 32 m, 16 to a row along x. Both coordinates fall in
        // square 7, so the bucket is 7 + 16 * 7 = 119.
        const std::size_t bucket = 253 / 32 + 16 * (255 / 32);
        tile.plants[bucket].push_back(Plant{.x = 253.0f,
                                            .y = 0.0f,
                                            .z = 255.9f,
                                            .id = 41,
                                            .species = 7,
                                            .variant = 0,
                                            .stage = 2});
    }
    if (c.zoned) {
        formats::CameraZone zone;
        zone.flag = 1;
        zone.bottom = 0.0f;
        zone.top = 5.0f;
        // The square holds the focus and the obstacle, but not the eye, which stands near x = 248
        // when nothing stops it.
        zone.outline = {{250, 250}, {262, 250}, {262, 262}, {250, 262}};
        scene.client(0).camera_zones.push_back(zone);
    }
}

TEST_P(CameraCutAway, ObjectsBetweenEyeAndCharacter) {
    const CutCase& c = GetParam();
    TestScene scene;
    build_cut_scene(scene, c);
    CameraState state;
    const CameraView view = frame(state, scene, 8.0);
    // Measured along x alone, so the sideways offset of 0.32 m doesn't enter into it.
    const double reach = kPivot[0] - view.eye[0];
    if (c.eye_short) {
        // The obstacle's centre is 3 m back, so a shorter reach puts the eye on the character's
        // side of it.
        EXPECT_LT(reach, 3.0);
    } else {
        EXPECT_NEAR(reach, 8.0 * 0.999, 1e-9);
    }
    // An obstacle 3 m back must not count as close, whether it stops the placement or is cut away.
    EXPECT_FALSE(state.close_mode);
    if (!c.cut) {
        EXPECT_TRUE(state.cut_set.empty());
        EXPECT_EQ(view.cut_fade, 0.0f);
        return;
    }
    ASSERT_EQ(state.cut_set.size(), 1u);
    EXPECT_EQ(*state.cut_set.begin(), *c.cut);
    EXPECT_EQ(view.cut_style, c.cut->klass == CutClass::plant ? 9 : 3);
    // The fade closes on 1 at a rate of 16 per second, so the first frame of 0.1 s reaches 1 -
    // exp(-1.6) = 0.798.
    EXPECT_NEAR(view.cut_fade, 1.0 - std::exp(-1.6), 1e-6);
}

// The same obstacle is tried with and without the zone, which shows that the zone decides between
// cutting and stopping, except for a blocker that has no part. Cases are named by index because
// their texts contain spaces, which a test name may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraCutAway,
    ::testing::Values(
        CutCase{"a tree outside a zone stops the placement", false, false, 0, std::nullopt, true},
        CutCase{"a tree inside a zone is cut away", true, false, 0,
                CutKey{CutClass::plant, 0, 0, 41}, false},
        CutCase{"a cut-away part inside a zone is cut away", true, true, 4,
                CutKey{CutClass::part, 0, 0, 4}, false},
        CutCase{"a cut-away part outside a zone stops the placement", false, true, 4, std::nullopt,
                true},
        CutCase{"a blocker without a part is solid even in a zone", true, true,
                formats::kNoBlockerPart, std::nullopt, true}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(Camera, CutAwayFadesInAndOutAfterTheHold) {
    TestScene scene;
    build_cut_scene(scene, {"tree in a zone", true, false, 0, std::nullopt, false});
    CameraState state;
    float fade = 0.0f;
    // Ten frames of 0.05 s at the rate of 16 per second bring the fade to 1 - exp(-8) = 0.9997.
    for (int f = 0; f < 10; ++f) {
        const float next = frame(state, scene, 8.0, 0.05).cut_fade;
        EXPECT_GT(next, fade);
        fade = next;
    }
    EXPECT_GT(fade, 0.98f);
    // The tree goes: the set stays while the hold runs (0.12 s) and the fade is visible.
    scene.view().tiles[0].plants = {};
    // The pivot is at rest, so the trunk would otherwise stay in the cache and go on being cut
    // away.
    state.cache_valid = false;
    std::vector<float> fades;
    // The limit of 100 frames keeps a set that never empties from hanging the test; the check for
    // a final fade of zero would then fail.
    while (!state.cut_set.empty() && fades.size() < 100) {
        fades.push_back(frame(state, scene, 8.0, 0.05).cut_fade);
    }
    // Stops here if there are too few values, since the checks below index into the list.
    ASSERT_GT(fades.size(), 3u);
    EXPECT_GT(fades[0], fade);  // hold 0.07 left: still rising
    EXPECT_GT(fades[1], fades[0]);  // hold 0.02 left
    EXPECT_LT(fades[2], fades[1]);  // hold over: falling
    for (std::size_t i = 3; i < fades.size(); ++i) EXPECT_LT(fades[i], fades[i - 1]);
    EXPECT_EQ(fades.back(), 0.0f);  // cleared below 0.01, with the set
    // The last value before zero is still at or above the threshold, so the fade isn't cut off
    // early and no smaller remnant is ever returned.
    EXPECT_GE(fades[fades.size() - 2], 0.01f);
}

TEST(Camera, TheCacheIsKeptWithinSixMetresUnlessTheBoomGrows) {
    struct Case {
        const char* name;
        double move;
        double boom;
        bool regathered;
    };
    // A shorter boom needs no new gathering, since the cached radius of 8 + 20 covers the smaller
    // one. A longer boom reaches past it. The 5 m move also exceeds kFollowJump, so a jump alone
    // doesn't renew the cache.
    const Case cases[] = {
        {"5 m away, same boom", 5.0, 8.0, false},
        {"7 m away", 7.0, 8.0, true},
        {"a shorter boom", 0.0, 4.0, false},
        {"a longer boom", 0.0, 9.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestScene scene;
        scene.add_flat_tile({0, 0}, 0.0f);
        CameraState state;
        frame(state, scene, 8.0);
        EXPECT_TRUE(state.colliders.empty());
        // Added behind the cache's back, with cache_valid left set. It is at most 19.8 m from any
        // of the pivots and so within every gathering radius: a count of 0 can only mean that the
        // old cache was kept.
        scene.server(0).cylinders.push_back(
            {.id = 1, .x = 270.0f, .z = 270.0f, .radius = 0.5f, .bottom = 0.0f, .top = 3.0f});
        frame(state, scene, c.boom, 0.1, {kFocus[0] + c.move, 0.0, kFocus[2]});
        EXPECT_EQ(state.colliders.size(), c.regathered ? 1u : 0u);
    }
}

TEST(CameraGather, ShapesOfCollidersBlockersAndTrunks) {
    TestScene scene;
    scene.add_flat_tile({0, 0}, 0.0f);
    tile::ServerTile& server = scene.server(0);
    server.cylinders.push_back({.id = 1, .x = 260.0f, .z = 256.0f, .radius = 0.5f, .bottom = 1.0f,
                                .top = 3.0f, .switch_id = 77});
    server.cylinders.push_back({.id = 2, .x = 262.0f, .z = 256.0f, .radius = 0.5f, .top = 3.0f});
    // A water volume must not stop the camera. It shares its place with cylinder 2, so its absence
    // shows only in the count.
    server.cylinders.push_back({.id = 3, .kind = tile::ColliderKind::water_volume, .x = 262.0f,
                                .z = 256.0f, .radius = 0.5f, .top = 3.0f});
    // At 344 m from the pivot it's far outside the gathering radius of 4 + 20 = 24 m.
    server.cylinders.push_back({.id = 4, .x = 600.0f, .z = 256.0f, .radius = 0.5f, .top = 3.0f});
    server.prisms.push_back(box_prism(250.0f, 250.0f, 252.0f, 251.0f, 0.5f, 4.0f));
    formats::CameraBlocker blocker;
    blocker.centre = {10.0f, 2.0f, 20.0f};  // tile-local
    blocker.extent = {1.0f, 2.0f, 0.5f};
    blocker.blocker_word = 16384;  // a quarter turn
    scene.client(0).camera_blockers.push_back(blocker);
    CameraState state;
    // Overrides the record's own size for switch 77: the radius becomes 0.25 and the top is the
    // bottom 1.0 plus the height 1.5, so 2.5 and not 3.0.
    state.part_size[77] = {0.25f, 1.5f};
    internal::gather_colliders(state, scene.view(), {20.0, 1.45, 30.0}, 4.0);
    ASSERT_EQ(state.colliders.size(), 1u);  // far from everything but the blocker
    // A gathering replaces the earlier contents: the blocker is gone from the count, which would
    // otherwise be four.
    internal::gather_colliders(state, scene.view(), kPivot, 4.0);
    ASSERT_EQ(state.colliders.size(), 3u);  // two solid columns and the prism

    const auto& resized = std::get<Column>(state.colliders[0].shape.form);
    EXPECT_EQ(state.colliders[0].reference, 77u);
    EXPECT_EQ(resized.radius, 0.25);
    EXPECT_EQ(resized.y_min, 1.0);
    EXPECT_EQ(resized.y_max, 2.5);
    // Has no entry in part_size and so keeps the dimensions of its record.
    const auto& plain = std::get<Column>(state.colliders[1].shape.form);
    EXPECT_EQ(plain.radius, 0.5);
    EXPECT_EQ(plain.y_max, 3.0);

    const CameraShape& box = state.colliders[2].shape;
    struct Probe {
        DVec3 point;
        bool inside;
    };
    // One point inside, then one just past the bottom, the top, the low x side and the high z
    // side, so a plane with a flipped normal or a wrong offset shows up.
    const Probe probes[] = {{{251, 2, 250.5}, true},  {{251, 0.4, 250.5}, false},
                            {{251, 4.1, 250.5}, false}, {{249.9, 2, 250.5}, false},
                            {{251, 2, 251.1}, false}};
    for (const Probe& p : probes) {
        // A zero-length segment is inside exactly where the point is.
        EXPECT_EQ(box.hit(p.point, p.point, 0.0).has_value(), p.inside) << p.point[0];
    }

    internal::gather_colliders(state, scene.view(), {20.0, 1.45, 30.0}, 4.0);
    const CameraShape& turned = state.colliders[0].shape;
    EXPECT_EQ(state.colliders[0].klass, ColliderClass::solid);
    // A quarter turn swaps the box's x and z extents: 0.5 along x, 1 along z.
    EXPECT_TRUE(turned.hit({10.4, 2, 20.9}, {10.4, 2, 20.9}, 0.0));
    // Without the turn the box would reach 1 m along x and hold this point, and the point before
    // it, 0.9 m out along z, would be outside. Together the two prove the rotation.
    EXPECT_FALSE(turned.hit({10.6, 2, 20.0}, {10.6, 2, 20.0}, 0.0));
    EXPECT_FALSE(turned.hit({10.0, 4.1, 20.0}, {10.0, 4.1, 20.0}, 0.0));
}

TEST(CameraShapeHit, EntryFractionsWithAMargin) {
    // Each row is a normal and an offset: {1, 0, 0, 1} means x + 1 >= 0, the side at x = -1. A
    // margin moves each plane outwards by that much.
    const CameraShape box{Planes{{{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1},
                                  {0, 0, 1, 1}, {0, 0, -1, 1}}}};  // the cube |x|, |y|, |z| <= 1
    const CameraShape column{Column{.radius = 1.0, .y_min = -1.0, .y_max = 1.0}};
    const CameraShape ball{Ellipsoid{{0, 0, 0}, {1, 2, 1}}};
    struct Case {
        const char* name;
        const CameraShape* shape;
        DVec3 a, b;
        double margin;
        std::optional<double> hit;
    };
    // For example, the first segment runs 8 m from x = -3 and meets the box at x = -1 after 2 m:
    // 0.25. With a margin of 1 the side is at x = -2, met after 1 m: 0.125. The still points have
    // a segment of zero length, where dividing by the length would fail.
    const Case cases[] = {
        {"box: enters a quarter along", &box, {-3, 0, 0}, {5, 0, 0}, 0.0, 0.25},
        {"box: the margin grows it", &box, {-3, 0, 0}, {5, 0, 0}, 1.0, 0.125},
        {"box: starting inside", &box, {0, 0, 0}, {5, 0, 0}, 0.0, 0.0},
        {"box: passing above", &box, {-3, 1.5, 0}, {5, 1.5, 0}, 0.0, std::nullopt},
        {"box: stopping short", &box, {-3, 0, 0}, {-1.5, 0, 0}, 0.0, std::nullopt},
        {"column: from the side", &column, {-3, 0, 0}, {1, 0, 0}, 0.0, 0.5},
        {"column: from above", &column, {0, 3, 0}, {0, -1, 0}, 0.0, 0.5},
        {"column: margin on the height", &column, {0, 3, 0}, {0, -1, 0}, 1.0, 0.25},
        {"column: past its edge", &column, {-3, 0, 1.2}, {3, 0, 1.2}, 0.0, std::nullopt},
        {"column: a still point inside", &column, {0.5, 0, 0}, {0.5, 0, 0}, 0.0, 0.0},
        {"column: a still point outside", &column, {1.5, 0, 0}, {1.5, 0, 0}, 0.0, std::nullopt},
        {"ellipsoid: along y", &ball, {0, 4, 0}, {0, 0, 0}, 0.0, 0.5},
        {"ellipsoid: along x with a margin", &ball, {-3, 0, 0}, {1, 0, 0}, 1.0, 0.25},
        {"ellipsoid: starting inside", &ball, {0, 1, 0}, {0, 5, 0}, 0.0, 0.0},
        {"ellipsoid: ends before it", &ball, {-3, 0, 0}, {-2, 0, 0}, 0.0, std::nullopt},
        {"ellipsoid: wholly behind", &ball, {2, 0, 0}, {3, 0, 0}, 0.0, std::nullopt},
        {"ellipsoid: misses", &ball, {-3, 0, 1.5}, {3, 0, 1.5}, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hit = c.shape->hit(c.a, c.b, c.margin);
        // Must stop the case here, because the comparison below dereferences both values.
        ASSERT_EQ(hit.has_value(), c.hit.has_value());
        if (hit) {
            EXPECT_NEAR(*hit, *c.hit, 1e-12);
        }
    }
}

TEST(CameraSweep, CollidersTheGroundAndTheEdgeOfTheTiles) {
    struct Case {
        const char* name;
        DVec3 a, b;
        SweepClasses classes;
        double expected;
    };
    // Falling from y = 2 the sphere touches at 0.14, after 1.86 of 4 m. The columns' near side is
    // at 260 - 0.5 - 0.14 = 259.36, after 3.36 of 8 m. The tile's edge at x = 512 counts for the
    // centre alone, with no radius taken off: 12 of 20 m.
    const Case cases[] = {
        {"level over flat ground", {256, 2, 256}, {270, 2, 256}, SweepClasses::all, 1.0},
        {"down into the ground", {256, 2, 256}, {256, -2, 256}, SweepClasses::all, 1.86 / 4.0},
        {"up out of the ground is let through", {100, -0.5, 100}, {100, 3, 100},
         SweepClasses::all, 1.0},
        {"down from under the ground stops at once", {100, -0.5, 100}, {100, -3, 100},
         SweepClasses::all, 0.0},
        {"a hole cell has no ground", {257, 2, 100}, {257, -2, 100}, SweepClasses::all, 1.0},
        {"leaving the tiles stops at the edge", {500, 2, 2}, {520, 2, 2}, SweepClasses::all, 0.6},
        {"into a column", {256, 2, 300}, {264, 2, 300}, SweepClasses::all, 3.36 / 8.0},
        {"out of a column it started in", {260, 2, 300}, {270, 2, 300}, SweepClasses::all, 1.0},
        {"a switched-off column", {256, 2, 320}, {264, 2, 320}, SweepClasses::all, 1.0},
        {"a switched-on column", {256, 2, 340}, {264, 2, 340}, SweepClasses::all, 3.36 / 8.0},
        {"a trunk", {256, 2, 360}, {264, 2, 360}, SweepClasses::all, 3.36 / 8.0},
        {"a trunk, solids only", {256, 2, 360}, {264, 2, 360}, SweepClasses::solid_only, 1.0},
    };
    TestScene scene;
    scene.add_flat_tile({0, 0}, 0.0f);
    // Cell (64, 25) holds x 256..260, z 100..104.
    const std::size_t hole = 64 + 128 * 25;
    // The map holds one bit per cell of 4 m, 128 cells to a row, lowest bit first. Cell 3264 is
    // bit 0 of byte 408.
    scene.server(0).blocked.bytes[hole / 8] |= static_cast<std::uint8_t>(1u << (hole % 8));
    CameraState state;
    // The class is left at its default, solid, so these columns stop both kinds of sweep and only
    // the trunk depends on the choice.
    const auto column = [](double z, std::optional<std::uint64_t> reference) {
        return CameraCollider{.reference = reference,
                              .shape = {Column{.radius = 0.5, .y_min = 0, .y_max = 5, .x = 260,
                                               .z = z}}};
    };
    // The obstacles stand 20 m apart in z, so each case meets at most one of them.
    state.colliders = {column(300, std::nullopt), column(320, 5), column(340, 6)};
    state.colliders.push_back({.shape = {Ellipsoid{{260, 2, 360}, {0.5, 3, 0.5}}},
                               .klass = ColliderClass::plant});
    // Reference 5 is switched off and is passed through; 6 is on and blocks. The first column has
    // no reference and so needs no entry.
    state.part_solid = {{5, false}, {6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(sweep(state, scene.view(), c.a, c.b, c.classes), c.expected, 1e-9);
    }
    TestScene empty;
    // Even a level sweep can't start where there is no tile; this is what leaves the eye at the
    // pivot in a world without tiles.
    EXPECT_EQ(sweep(state, empty.view(), {0, 2, 0}, {1, 2, 0}, SweepClasses::all), 0.0);
}

TEST(CameraSweep, WalksTheCellsOfARisingSlope) {
    TestScene scene;
    scene.add_sloped_tile({0, 0}, 0.5f, 0.25f);
    CameraState state;
    struct Case {
        DVec3 a, b;
        double expected;
    };
    // Ground 0.5 x + 0.25 z; the sphere touches it where y - 0.14 meets it.
    const Case cases[] = {
        {{0.5, 10, 2}, {40.5, 10, 2}, ((9.86 - 0.5) / 0.5 - 0.5) / 40.0},
        {{1, 10, 1}, {41, 10, 41}, (9.86 - 0.75) / 30.0},
        {{1, 30, 1}, {11, 30, 11}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a[0]);
        // The radius is taken off straight down, not at right angles to the slope. On the diagonal
        // the ground is 0.75 + 30 t, which meets 9.86 at t = 0.3037. The third segment ends at y =
        // 30 over ground of 8.25 and never touches.
        EXPECT_NEAR(sweep(state, scene.view(), c.a, c.b, SweepClasses::all), c.expected, 1e-5);
    }
}

}  // namespace
}  // namespace qm::camera
