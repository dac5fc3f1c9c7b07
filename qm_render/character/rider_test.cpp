// test-labels: characters
#include "qm_render/character/rider.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "qm_render/scene/scene.hpp"

namespace qm::character {
namespace {

// A single frame gives the same pose at any time, and without rotations the bones stay unturned,
// so the offset alone moves the body.
Clip still_clip(std::string name, Position offset) {
    Clip clip;
    clip.name = std::move(name);
    clip.frame_rate = 10;
    clip.frames = {BodyPose{offset, {}, {}}};
    return clip;
}

Body body_of(std::vector<Bone> bones, std::vector<Clip> clips) {
    Body body;
    body.skeleton = std::move(bones);
    body.clips = std::move(clips);
    return body;
}

// The values are places in the scene's body list and have to keep the order in which riding_scene
// fills it.
enum BodyNumber : std::uint64_t { kRider, kMount, kRiderWithoutPelvis, kRiderWithoutRide, kMountWithoutSaddle };

// Mount codes are the keys of the scene's mounts, not body numbers; the tests use 5 as a code
// without an entry.
constexpr std::uint16_t kHorse = 7;
constexpr std::uint16_t kSaddleless = 8;
constexpr std::uint16_t kLostBody = 9;

scene::Scene riding_scene() {
    const Bone root{"root", kRootParent, {}, {0, 0.1f, 0}};
    const Bone pelvis{"pelvis", 0, {0, 1, 0}, {0, 1.2f, 0}};
    const Bone saddle{"saddle", 0, {0, 1.5f, 0.2f}, {0, 1.6f, 0.2f}};
    // The ride clip lowers the rider by 0.2; the mount's clips raise it by 0.5 or 0.1.
    const Clip ride = still_clip("ride", {0, -0.2f, 0});
    scene::Scene scene;
    // Same order as BodyNumber. The mount's "gallop" is clip 1, so a lookup that fails and falls
    // back to clip 0 shows up as a different height.
    scene.bodies = std::vector<Body>{
        body_of({root, pelvis}, {still_clip("idle", {}), ride}),
        body_of({root, saddle}, {still_clip("trot", {0, 0.5f, 0}), still_clip("gallop", {0, 0.1f, 0})}),
        body_of({root}, {ride}),
        body_of({root, pelvis}, {still_clip("idle", {})}),
        body_of({root, pelvis}, {still_clip("trot", {})}),
    };
    formats::Mount mount;
    // The seat is read from values 1 to 3; the differing neighbours on both sides would expose a
    // shift by one.
    mount.further = {0.0f, 0.1f, 0.2f, 0.3f, 1.0f};  // the seat 0.1, 0.2, 0.3 off the saddle
    scene.mounts[kHorse] = {kMount, mount};
    scene.mounts[kSaddleless] = {kMountWithoutSaddle, mount};
    // The entry exists but names a body far beyond the five in the list.
    scene.mounts[kLostBody] = {99, mount};
    return scene;
}

// A draw that asks for every layer, with clip numbers that name no clip of these bodies.
CharacterDraw rider_draw(std::uint64_t body, float heading = 0.0f) {
    CharacterDraw draw;
    draw.previous_clip = 99;
    draw.overlay_clip = 99;
    draw.additive_clip = 99;
    draw.fade_present = 1;
    draw.fade_weight = 0.5f;
    draw.overlay_present = true;
    draw.overlay_weight = 1.0f;
    draw.additive_present = true;
    draw.additive_weight = 1.0f;
    draw.pitch = 0.3f;
    draw.entity_key = 42;
    draw.body = body;
    // A place away from the origin shows that the lift is added to the position and does not
    // replace it.
    draw.position = {100.0, 10.0, -50.0};
    draw.tint = {0.1f, 0.2f, 0.3f, 0.4f};
    draw.gear = {5, 0, 0, 6, 0, 0, 0};
    draw.heading = heading;
    draw.base_time = 3.0f;
    return draw;
}

TEST(RiderOnSaddle, AppendsTheDrawUnchangedWhenThereIsNothingToRide) {
    const scene::Scene scene = riding_scene();
    scene::Scene without_bodies = riding_scene();
    // This takes the list itself away, which is a different case from a list too short for the
    // body number.
    without_bodies.bodies.reset();
    struct Case {
        const char* what;
        const scene::Scene* scene;
        std::uint16_t mount;
        std::uint64_t body;
    } cases[] = {
        {"a mount code without an entry", &scene, 5, kRider},
        {"a scene without its body list", &without_bodies, kHorse, kRider},
        {"a mount without a saddle", &scene, kSaddleless, kRider},
        {"a mount body the list lacks", &scene, kLostBody, kRider},
        {"a rider without a ride clip", &scene, kHorse, kRiderWithoutRide},
        {"a rider body the list lacks", &scene, kHorse, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CharacterDraw draw = rider_draw(c.body);
        // One draw is already in the list, so the appended one has to be at index 1, equal to the
        // input in every field.
        std::vector<CharacterDraw> out = {rider_draw(kMount)};  // draws already listed stay
        c.scene->rider_on_saddle(draw, c.mount, "gallop", 1.5f, out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1], draw);
    }
}

TEST(RiderOnSaddle, SeatsThePelvisOnTheSaddleAndDrawsTheMountAfterTheRider) {
    const scene::Scene scene = riding_scene();
    struct Case {
        const char* what;
        std::uint64_t body;
        float heading;
        const char* clip;
        std::uint64_t mount_clip;
        std::array<double, 3> moved;
    } cases[] = {
        // Saddle (0, 1.5, 0.2) + seat (0.1, 0.2, 0.3), raised 0.1 by the gallop; pelvis at 1 - 0.2.
        {"pelvis onto the saddle", kRider, 0.0f, "gallop", 1, {0.1, 1.8 - 0.8, 0.5}},
        {"an unknown clip name plays the first clip", kRider, 0.0f, "canter", 0, {0.1, 2.2 - 0.8, 0.5}},
        // A quarter turn takes (x, y, z) to (-z, y, x); the pelvis lies on the axis.
        {"turned a quarter", kRider, std::numbers::pi_v<float> / 2, "gallop", 1, {-0.5, 1.0, 0.1}},
        {"no pelvis: moved by the saddle point", kRiderWithoutPelvis, 0.0f, "gallop", 1, {0.1, 1.8, 0.5}},
    };
    // In the first case the saddle point is (0.1, 1.8, 0.5) and the pelvis (0, 0.8, 0), a move of
    // (0.1, 1.0, 0.5). The quarter turn makes that (-0.5, 1.0, 0.1).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CharacterDraw draw = rider_draw(c.body, c.heading);
        std::vector<CharacterDraw> out;
        scene.rider_on_saddle(draw, kHorse, c.clip, 1.5f, out);
        ASSERT_EQ(out.size(), 2u);

        // The expected rider starts as a copy of the draw, so overlay, additive layer, pitch, gear
        // and tint have to come through untouched.
        CharacterDraw rider = draw;
        rider.fade_present = 0;
        rider.base_clip = 1;
        rider.base_time = 1.5f;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[0].position[i] - draw.position[i], c.moved[i], 1e-5) << i;
            // The position was just checked with a tolerance; copying it lets the exact comparison
            // below cover the remaining fields.
            rider.position[i] = out[0].position[i];
        }
        // This body's only clip is "ride", so it is number 0 there and 1 in the other rider.
        if (c.body == kRiderWithoutPelvis) rider.base_clip = 0;
        EXPECT_EQ(out[0], rider);

        // The mount keeps the draw's position: only the rider is moved.
        CharacterDraw mount = draw;
        mount.fade_present = 0;
        mount.overlay_present = false;
        mount.additive_present = false;
        mount.pitch = 0.0f;
        mount.body = kMount;
        mount.base_clip = c.mount_clip;
        mount.base_time = 1.5f;
        mount.gear = {};
        EXPECT_EQ(out[1], mount);
    }
}

TEST(HeadingMatrix, TurnsAboutTheVerticalAxis) {
    // With cosine 0 and sine 1, x becomes -3 and z becomes 1, while the height stays.
    const Vec4 p = mat4::transform(heading_matrix(std::numbers::pi_v<float> / 2), {1, 2, 3, 1});
    EXPECT_NEAR(p[0], -3.0f, 1e-6f);
    EXPECT_NEAR(p[1], 2.0f, 1e-6f);
    EXPECT_NEAR(p[2], 1.0f, 1e-6f);
    // This can be exact: the sine of 0 is 0, and the -0 that its negation gives compares equal to
    // 0.
    EXPECT_EQ(heading_matrix(0.0f), kIdentity);
}

}  // namespace
}  // namespace qm::character
