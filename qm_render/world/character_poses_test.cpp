// test-labels: character_draw gpu
// The frame's character loop: faces, clip kinds, the ground lift, bone slots, the see-through
// window and the cascades each character casts into.
#include "qm_render/world/character_poses.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "qm_render/character/instance.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/world/character_draws.hpp"
#include "qm_render/world/light.hpp"
#include "qm_render/world/shadow_pass.hpp"
#include "qm_render/world/testing/character_fixture.hpp"
#include "qm_render/world/testing/world_fixture.hpp"

namespace qm::world {
namespace {

using testing::box_body;
using testing::BoxBody;

// Walks through the edges of a blink and of the talking cycle, using id 0 because its hash is 0
// and its times can be worked out by hand.
TEST(CharacterExpression, BlinksInAPeriodOfItsOwnAndTalksAtThreePointSixASecond) {
    struct Case {
        float t;
        std::uint8_t face;
    };
    // Id 0: period 3 s, phase 0.
    const Case rest[] = {{0.0f, 1}, {0.12f, 1}, {0.13f, 0}, {2.99f, 0}, {3.05f, 1}, {6.1f, 1}, {6.2f, 0}, {-4.0f, 1}};
    // The blink's end is exclusive, so 0.13 is already at rest. 3.05 and 6.1 wrap to 0.05 and 0.1
    // and blink again, 6.2 wraps to 0.2 and does not, and -4 is treated as 0.
    for (const Case& c : rest) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(expression_of(0, c.t, false), c.face);
    }
    // Talking: open while the fraction of 3.6 t is below 0.55, blinking first.
    EXPECT_EQ(expression_of(0, 1.0f, true), 0);   // 3.6: fraction 0.6, closed
    EXPECT_EQ(expression_of(0, 1.2f, true), 2);   // 4.32: fraction 0.32, open
    EXPECT_EQ(expression_of(0, 1.2f, false), 0);
    // The mouth alone would be open here, at a fraction of 0.18.
    EXPECT_EQ(expression_of(0, 0.05f, true), 1);  // blinking wins
}

// Keeps the main clip on the free kind throughout, so any other result must come from the second
// clip.
TEST(CharacterClipKind, TheSecondClipCountsAloneAtFullWeightAndAsTheLargerBelow) {
    character::Body body = box_body({.clips = {"swim", "idle", "climb_top"}});
    // Repeats one frame, which makes the clip longer without changing its pose.
    body.clips[2].frames.resize(11, body.clips[2].frames.front());
    character::CharacterDraw draw;
    draw.base_clip = 0;  // swim: free
    EXPECT_EQ(draw_clip_kind(body, draw), character::ClipKind::Free);
    draw.fade_present = 1;
    draw.previous_clip = 1;  // idle: standing
    draw.fade_weight = 1.0f;
    EXPECT_EQ(draw_clip_kind(body, draw), character::ClipKind::Standing);
    draw.fade_weight = 0.5f;
    draw.previous_clip = 2;  // climbing out before 0.8 s
    EXPECT_EQ(draw_clip_kind(body, draw), character::ClipKind::ClimbingOut);
    // At weight 0 the second clip is ignored although fade_present is still set.
    draw.fade_weight = 0.0f;
    EXPECT_EQ(draw_clip_kind(body, draw), character::ClipKind::Free);
    draw.fade_weight = 1.0f;
    // The body has three clips, so index 9 must be turned away before it is used.
    draw.previous_clip = 9;  // the body lacks it
    EXPECT_EQ(draw_clip_kind(body, draw), character::ClipKind::Free);
}

TEST(CharacterCascades, ACharacterNearASplitCastsIntoBoth) {
    RenderOptions high;
    high.high_quality = true;
    const CascadeSplits splits = cascade_splits(render_preset(high));
    // Lists the cascades that would take a single character at the given distance.
    const auto cascades_of = [&](float distance) {
        std::vector<std::uint64_t> out;
        const float distances[] = {distance};
        for (std::uint64_t c = 0; c < splits.count; ++c)
            if (!cascade_character_set(splits, c, distances).empty()) out.push_back(c);
        return out;
    };
    // The cascades' ranges overlap at their splits: 58 falls in both 1 and 2, and 24.9 in both 0
    // and 1, while 30 lies clear of any split and 154 is beyond the last.
    EXPECT_EQ(cascades_of(58.0f), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(cascades_of(30.0f), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(cascades_of(24.9f), (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(cascades_of(154.0f), (std::vector<std::uint64_t>{}));
}

// Reads one float of a matrix in the packed bytes, 64 bytes a matrix. Copying avoids reading a
// byte buffer through a float pointer. Index 13 is the translation's y.
float bone_float(const std::vector<std::uint8_t>& bytes, std::size_t mat, std::size_t index) {
    float v = 0.0f;
    std::memcpy(&v, bytes.data() + mat * 64 + index * 4, 4);
    return v;
}

class CharacterLoop : public testing::WorldTest {
protected:
    // A continent whose default bodies are the given bodies, one each; body `mount` (if any) a
    // mount body.
    void load(std::vector<character::Body> bodies, std::optional<std::uint64_t> mount = std::nullopt) {
        // Taken before the bodies are moved into the scene, after which the vector can no longer
        // be relied on for its size.
        const auto count = static_cast<std::uint32_t>(bodies.size());
        scene::Scene scene = testing::character_scene(std::move(bodies));
        if (mount) scene.mounts[3] = scene::MountBody{*mount, {}};
        auto made = gpu::create_continent_resources(renderer().gpu_context(), std::move(scene), false, count);
        ASSERT_TRUE(made.has_value()) << made.error();
        // Replaces any earlier continent, so a test can load a second set of bodies halfway
        // through.
        continent.emplace(std::move(*made));
    }

    CharacterFrame run(std::span<const character::CharacterDraw> draws, CharacterCounters& counters,
                       std::uint64_t bone_bytes_limit = 0) {
        // Uses the same 64 by 64 size as the renderers made by the tests. The animation time is
        // left at 0 and full detail off.
        const CameraView camera = view();
        const FrameView frame = frame_view(camera, testing::clear_noon(), 64, 64);
        const CharacterViewInputs inputs{.camera = camera.eye,
                                         .frustum = frame.frustum,
                                         .view_proj = frame.matrix,
                                         .fov_y = camera.fov_y,
                                         .near = camera.near,
                                         .bone_bytes_limit = bone_bytes_limit};
        return prepare_characters(cache, draws, *continent, inputs, counters);
    }

    // At the origin, looking along +x.
    static CameraView view() {
        CameraView camera;
        // The eye is 1 above the ground, so a body placed at height 0 has a camera-relative y of
        // -1; the tests add 1 to get back to the ground.
        camera.eye = {0.0, 1.0, 0.0};
        return camera;
    }

    static character::CharacterDraw at(double x, double z, std::uint64_t body = 0) {
        character::CharacterDraw draw;
        draw.position = {x, 0.0, z};
        draw.body = body;
        return draw;
    }

    std::optional<gpu::ContinentGpu> continent;
    CharacterGpuCache cache;
};

TEST_F(CharacterLoop, BoneSlotsFollowOneAnotherAndTheViewDecidesWhoIsListed) {
    make_renderer(64, 64);
    load({box_body({.bones = 20}), box_body({.bones = 30})});
    // In order: a listed body with 20 bones, one behind the camera, a listed one with 30 bones,
    // and a draw whose body index 7 is past the two loaded.
    const character::CharacterDraw draws[] = {at(5.0, 0.0, 0), at(-5.0, 0.0, 1), at(6.0, 0.5, 1), at(6.0, 0.0, 7)};
    CharacterCounters counters;
    const CharacterFrame frame = run(draws, counters);
    ASSERT_EQ(frame.entries.size(), 2u) << "the one behind the camera and the one without a body are left out";
    EXPECT_EQ(frame.entries[0].first_slot, 0u);
    // The first character takes 21 matrices, its header and 20 bones. The culled draw between the
    // two leaves no gap.
    EXPECT_EQ(frame.entries[1].first_slot, 21u);
    EXPECT_EQ(frame.bones.size(), (21u + 31u) * 64u);
    // Offsets of 6, 1 and 0.5 from the eye, about 6.1 m in all.
    EXPECT_NEAR(frame.entries[1].distance, std::sqrt(36.0f + 0.25f + 1.0f), 1e-4f);
    EXPECT_EQ(counters.listed, 2u);
    EXPECT_EQ(counters.others_by_level[0], 2u);
    EXPECT_EQ(frame.window, (Vec4{}));

    CharacterCounters none;
    EXPECT_TRUE(run({}, none).bones.empty());

    // A slot that would reach past the device's storage-binding limit is not listed.
    CharacterCounters limited;
    // The first character ends at matrix 21 and fits in 40; the next would end at 52 and is left
    // out, with no bytes written for it.
    const CharacterFrame within = run(draws, limited, 40 * 64);
    ASSERT_EQ(within.entries.size(), 1u);
    EXPECT_EQ(within.bones.size(), 21u * 64u);
    EXPECT_EQ(limited.listed, 1u);
}

TEST_F(CharacterLoop, PeopleStandingOnTheGroundAreLiftedAndMountsNever) {
    make_renderer(64, 64);
    load({box_body({.bottom = -0.02f}), box_body({.bottom = 0.5f}), box_body({.bottom = -0.02f})}, 2);
    // Three bodies side by side at the same height, so differences in lift come from the body and
    // not from its place.
    const character::CharacterDraw draws[] = {at(5.0, 0.0, 0), at(5.0, 1.0, 1), at(5.0, -1.0, 2)};
    CharacterCounters counters;
    const CharacterFrame frame = run(draws, counters);
    ASSERT_EQ(frame.entries.size(), 3u);
    // The root bone's matrix carries the placement: its translation's y less the camera's.
    const auto lifted = [&](std::size_t i) { return bone_float(frame.bones, frame.entries[i].first_slot + 1, 13) + 1.0f; };
    // The box reaches 0.02 below its origin, and the lift adds 0.00005 of clearance on top.
    EXPECT_NEAR(lifted(0), 0.02005f, 1e-6f);
    EXPECT_NEAR(lifted(1), 0.0f, 1e-6f) << "a body whose lowest point is above stays where it is";
    EXPECT_NEAR(lifted(2), 0.0f, 1e-6f) << "mounts are never lifted";
    // Body 2 is the mount and counts apart from the other two, all at level 0.
    EXPECT_EQ(counters.mounts_by_level[0], 1u);
    EXPECT_EQ(counters.others_by_level[0], 2u);

    // A free clip is not lifted either.
    load({box_body({.bottom = -0.02f, .clips = {"swim"}})});
    CharacterCounters swim;
    // Takes only the first draw, whose body 0 is now the swimming box. Its depth below the origin
    // is the same as before, so only the clip kind can explain the missing lift.
    const CharacterFrame swimming = run(std::span(draws, 1), swim);
    // Matrix 0 is the header, so the root bone is matrix 1.
    EXPECT_NEAR(bone_float(swimming.bones, 1, 13) + 1.0f, 0.0f, 1e-6f);
}

TEST_F(CharacterLoop, TheFirstOpenedWindowWins) {
    make_renderer(64, 64);
    load({box_body({})});
    character::CharacterDraw first = at(8.0, 0.0);
    first.window_opening = 2.5f;
    character::CharacterDraw second = at(6.0, 1.0);
    second.window_opening = 1.0f;
    character::CharacterDraw closed = at(7.0, -1.0);
    // The closed one comes first and must not claim the window; the last is nearer than the
    // winner, which shows that list order decides and not distance.
    const character::CharacterDraw draws[] = {closed, first, second};
    CharacterCounters counters;
    const CharacterFrame frame = run(draws, counters);

    const CameraView camera = view();
    const FrameView fv = frame_view(camera, testing::clear_noon(), 64, 64);
    const float r = 1.8f;
    // The expected centre is the head point, 0.55 of the height above the feet, relative to an eye
    // at height 1.
    const Vec4 clip = mat4::transform(fv.matrix, {8.0f, -1.0f + 0.55f * r, 0.0f, 1.0f});
    EXPECT_NEAR(frame.window[0], clip[0] / clip[3], 1e-4f);
    EXPECT_NEAR(frame.window[1], clip[1] / clip[3], 1e-4f);
    // The opening of 2.5 does not appear in the expected radius, because it is capped at 1.
    EXPECT_NEAR(frame.window[2], 0.75f * r / (std::tan(camera.fov_y / 2.0f) * clip[3]), 1e-4f)
        << "an opening past 1 opens the window fully";
    EXPECT_GT(frame.window[3], 0.0f);

    // A camera inside the character opens nothing.
    character::CharacterDraw around = at(0.0, 0.0);
    // Puts the head point exactly at the eye. Its distance of about 0 is not over half the height,
    // 0.9, so no window opens.
    around.position[1] = 1.0 - 0.55 * r;
    around.window_opening = 1.0f;
    CharacterCounters inside;
    EXPECT_EQ(run(std::span(&around, 1), inside).window, (Vec4{}));
}

}  // namespace
}  // namespace qm::world
