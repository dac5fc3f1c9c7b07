// test-labels: characters
#include "qm_render/character/pose.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qm::character {
namespace {

using quaternion::kIdentity;

// A turn by an angle is stored as the cosine and sine of half of it, so about_x(1) is (cos 0.5,
// sin 0.5, 0, 0). The factor 2 in x_angle undoes that halving.
Quaternion about_x(float angle) { return {std::cos(angle / 2.0f), std::sin(angle / 2.0f), 0.0f, 0.0f}; }

// The angle a rotation about x turns by.
float x_angle(const Quaternion& q) { return 2.0f * std::atan2(q.x, q.w); }

// The last member is always 0.1 above the pivot, so test bones differ only by name, parent and
// pivot.
Bone bone(std::string name, std::uint8_t parent, Position pivot = {}) {
    return {std::move(name), parent, pivot, {pivot.x, pivot.y + 0.1f, pivot.z}};
}

// The root and every bone share one turn, so a blended angle read from a single bone shows the
// weight that bone was given.
BodyPose uniform(std::size_t bones, const Quaternion& q, Position offset = {}) {
    return {offset, q, std::vector<Quaternion>(bones, q)};
}

Clip clip_of(std::string name, std::uint8_t fps, std::vector<BodyPose> frames) {
    Clip clip;
    clip.name = std::move(name);
    clip.frame_rate = fps;
    clip.frames = std::move(frames);
    return clip;
}

// Parts are compared with their signs, so q and -q fail here although they turn a body the same
// way. Expected values must lie in the same hemisphere as the result.
void expect_near(const Quaternion& a, const Quaternion& b) {
    EXPECT_NEAR(a.w, b.w, 1e-6f);
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}

// The size assertion leaves this helper before the loop could index past the shorter list; the
// calling test itself runs on.
void expect_near(const BodyPose& a, const BodyPose& b) {
    ASSERT_EQ(a.rotations.size(), b.rotations.size());
    for (std::size_t i = 0; i < a.rotations.size(); ++i) {
        SCOPED_TRACE(i);
        expect_near(a.rotations[i], b.rotations[i]);
    }
    expect_near(a.root_rotation, b.root_rotation);
    EXPECT_NEAR(a.offset.x, b.offset.x, 1e-5f);
    EXPECT_NEAR(a.offset.y, b.offset.y, 1e-5f);
    EXPECT_NEAR(a.offset.z, b.offset.z, 1e-5f);
}

// Twenty frames at 10 per second, frame k turned by 0.1 k about x and moved k along x.
Clip counting_clip(std::string name) {
    std::vector<BodyPose> frames;
    // Twenty frames at 10 per second last 2 seconds. Turn and offset both grow linearly, so the
    // offset reads back the sampled frame number: 0.25 seconds gives 2.5.
    for (int k = 0; k < 20; ++k)
        frames.push_back(uniform(2, about_x(0.1f * static_cast<float>(k)), {static_cast<float>(k), 0, 0}));
    return clip_of(std::move(name), 10, std::move(frames));
}

// root, pelvis, spine, chest, head and a leg under the pelvis.
Body upright_body() {
    // Parents stand before their children. Spine, chest and head are bones 2 to 4, while the leg,
    // bone 5, branches off at the pelvis and so stays outside the upper body.
    Body body;
    body.skeleton = {bone("root", kRootParent), bone("pelvis", 0, {0, 1, 0}), bone("spine", 1, {0, 1.1f, 0}),
                     bone("chest", 2, {0, 1.3f, 0}), bone("head", 3, {0, 1.6f, 0}), bone("leg", 1, {0.1f, 1, 0})};
    return body;
}

TEST(SampleClip, WrapsLoopsAndStartsAtFrameZero) {
    const Clip clip = counting_clip("walk_loop");
    const auto& f = clip.frames;
    // 2 seconds x 10 is frame 20, one whole round, which has to land on frame 0 again.
    expect_near(sample_clip(clip, 2.0f), sample_clip(clip, 0.0f));
    expect_near(sample_clip(clip, 0.0f), f[0]);
    // 1.95 x 10 is frame 19.5: half of the last frame and half of the first, with no jump at the
    // seam.
    expect_near(sample_clip(clip, 1.95f), pose::lerp(f[19], f[0], 0.5f));
    EXPECT_NEAR(sample_clip(clip, 1.95f).offset.x, 9.5f, 1e-5f);  // frame 19 halfway back to frame 0
    expect_near(sample_clip(clip, -3.0f), f[0]);
    expect_near(sample_clip(clip, 0.25f), pose::lerp(f[2], f[3], 0.5f));

    // A rate of 0 gives no length to wrap by, so the clip stays on its first frame at whatever
    // time.
    const Clip still = clip_of("still", 0, {f[4], f[9]});
    expect_near(sample_clip(still, 7.0f), f[4]);
    // With a single frame, the next frame is the frame itself. The comparison is exact: the frame
    // has to come back unchanged, not merely close.
    EXPECT_EQ(sample_clip(clip_of("one", 10, {f[3]}), 5.0f), f[3]);
}

TEST(PoseLerp, BlendsTheShortWayAndKeepsTheCommonBones) {
    // Three bones against two: the result keeps the two that both poses have.
    const BodyPose a = uniform(3, about_x(0.2f), {0, 0, 0});
    BodyPose b = uniform(2, about_x(0.4f), {2, 4, 6});
    for (Quaternion& q : b.rotations) q = {-q.w, -q.x, -q.y, -q.z};  // the same turns, other hemisphere
    const BodyPose mid = pose::lerp(a, b, 0.5f);
    ASSERT_EQ(mid.rotations.size(), 2u);
    // Halfway between 0.2 and 0.4. Without flipping one side first, the opposite signs would
    // nearly cancel and the angle would be lost.
    for (const Quaternion& q : mid.rotations) EXPECT_NEAR(x_angle(q), 0.3f, 1e-6f);
    EXPECT_EQ(mid.offset, (Position{1, 2, 3}));

    // -q is q: halfway between them is q itself, not a cancellation.
    expect_near(pose::lerp(uniform(1, kIdentity), uniform(1, {-1, 0, 0, 0}), 0.5f).rotations[0], kIdentity);
}

TEST(Quaternion, NormalisingNothingGivesTheIdentity) {
    struct Case {
        Quaternion q, expected;
    } cases[] = {
        {{0, 0, 0, 0}, kIdentity},
        {{0, 1e-7f, 0, 0}, kIdentity},
        {{0, 0, 2, 0}, {0, 0, 1, 0}},
        {{-3, 0, 0, 4}, {-0.6f, 0, 0, 0.8f}},
    };
    // The last case has length 5 and keeps its negative w: normalising scales a quaternion but
    // does not move it to the other hemisphere.
    for (const Case& c : cases) expect_near(quaternion::normalise(c.q), c.expected);
    // Turns about one axis add up, 0.3 + 0.4 = 0.7, and a unit quaternion times its conjugate
    // cancels to no turn.
    expect_near(quaternion::multiply(about_x(0.3f), about_x(0.4f)), about_x(0.7f));
    expect_near(quaternion::multiply(about_x(0.3f), quaternion::conjugate(about_x(0.3f))), kIdentity);
}

TEST(PoseBlend, WeighsMaskedBonesApartAndClampsBothWeights) {
    const BodyPose a = uniform(3, kIdentity, {0, 0, 0});
    const BodyPose b = uniform(3, about_x(1.0f), {4, 0, 0});
    // Mask 0b010 picks bone 1 alone, which gets 0.5. Bones 0 and 2, the root rotation and the
    // offset get 0.25, so the offset is 4 x 0.25 = 1.
    const BodyPose out = pose::blend(a, b, 0b010, 0.5f, 0.25f);
    // The normalised lerp gives about 0.246 here instead of 0.25, hence the wide tolerance. At a
    // weight of one half it is exact by symmetry, so the next check can be tight.
    EXPECT_NEAR(x_angle(out.rotations[0]), 0.25f * 1.0f, 0.02f);  // a normalised lerp, not a true slerp
    EXPECT_NEAR(x_angle(out.rotations[1]), 0.5f, 1e-6f);
    EXPECT_NEAR(x_angle(out.root_rotation), x_angle(out.rotations[0]), 1e-6f);
    EXPECT_EQ(out.offset.x, 1.0f);

    // 2 is clamped to 1 and -1 to 0, so bone 0 takes all of b while the other bones and the root
    // stay at a.
    const BodyPose clamped = pose::blend(a, b, 0b001, 2.0f, -1.0f);
    expect_near(clamped.rotations[0], about_x(1.0f));
    expect_near(clamped.rotations[1], kIdentity);
    EXPECT_EQ(clamped.offset.x, 0.0f);
}

TEST(UpperBodyMask, IsTheBodysOwnOrSpineAndWhatHangsBelowIt) {
    Body body = upright_body();
    // Bits 2, 3 and 4: spine, chest and head.
    EXPECT_EQ(upper_body_mask(body), 0b011100u);
    // A mask of the body's own replaces the derived one instead of adding to it; here only the
    // leg, bit 5, remains.
    body.upper_body_mask = 0b100000;
    EXPECT_EQ(upper_body_mask(body), 0b100000u);
    Body headless = upright_body();
    // Without a bone named "spine" the mask is 0, which sample_pose takes to mean that there is no
    // separate upper body.
    headless.skeleton[2].name = "torso";
    EXPECT_EQ(upper_body_mask(headless), 0u);
}

TEST(SamplePose, WithoutAUsableBaseClipEveryBoneRestsAtTheRoot) {
    Body body = upright_body();
    body.clips = {clip_of("empty", 10, {})};
    // Clip 0 exists but has no frames, and clip 5 lies beyond the list; both have to fall back to
    // the rest pose.
    for (const std::uint64_t base : {std::uint64_t{0}, std::uint64_t{5}}) {
        SCOPED_TRACE(base);
        CharacterDraw draw;
        draw.base_clip = base;
        const BodyPose pose = sample_pose(body, draw);
        EXPECT_EQ(pose, rest_pose(body));
        // With no turn and no translation the pivots cancel, so each matrix is exactly the
        // identity. The qualified name is needed because the plain one is the quaternion in this
        // file.
        for (const Mat4& m : bone_matrices(body, pose)) EXPECT_EQ(m, qm::kIdentity);
    }
}

TEST(SamplePose, CrossFadesOnlyWhenAskedAndClampsTheWeight) {
    Body body = upright_body();
    // One-frame clips make the time irrelevant. The draw leaves base_clip at its default, idle, so
    // the angle read below is the share given to the previous clip, run.
    body.clips = {clip_of("idle", 10, {uniform(6, kIdentity)}), clip_of("run", 10, {uniform(6, about_x(1.0f))})};
    struct Case {
        const char* what;
        std::int32_t present;
        float weight;
        float angle;
    } cases[] = {
        {"a quarter", 1, 0.25f, 0.25f},
        {"more than all", 1, 3.0f, 1.0f},
        {"present is 1 only", 2, 0.5f, 0.0f},
        {"no weight", 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterDraw draw;
        draw.fade_present = c.present;
        draw.previous_clip = 1;
        draw.fade_weight = c.weight;
        EXPECT_NEAR(x_angle(sample_pose(body, draw).rotations[3]), c.angle, 0.02f);
    }
}

TEST(SamplePose, AnOverlayThatDoesNotLoopHoldsBeforeItsLastFrame) {
    Body body = upright_body();
    const Clip counting = counting_clip("wave");
    // Five frames at 10 per second: the last one, frame 4, is reached at 0.4 seconds.
    std::vector<BodyPose> five(counting.frames.begin(), counting.frames.begin() + 5);
    // The counting frames have two rotations; repeating the first one up to six turns every bone
    // of the body alike.
    for (BodyPose& f : five) f.rotations.resize(6, f.rotations[0]);
    body.clips = {clip_of("idle", 10, {uniform(6, kIdentity)}), clip_of("wave", 10, five),
                  clip_of("wave_loop", 10, five)};
    CharacterDraw draw;
    draw.overlay_present = true;
    draw.overlay_clip = 1;
    // 1000 seconds is 10,000 frames, a multiple of 5. A clip that wrongly wrapped would show frame
    // 0, unturned, instead of the held 0.3999.
    draw.overlay_time = 1000.0f;
    draw.overlay_weight = 1.0f;
    // A lower share of 1 gives legs and root the full overlay weight too, so one expected angle
    // holds for all bones.
    draw.overlay_lower_share = 1.0f;
    // 4 / 10 - 0.0001 seconds: frame 3 blended toward frame 4 by 1 - 0.0001 x 10.
    const BodyPose held = pose::lerp(five[3], five[4], 0.999f);
    const BodyPose posed = sample_pose(body, draw);
    for (const Quaternion& q : posed.rotations) EXPECT_NEAR(x_angle(q), x_angle(held.rotations[0]), 1e-5f);

    draw.overlay_clip = 2;  // a loop wraps: 10,000 frames is frame 0
    for (const Quaternion& q : sample_pose(body, draw).rotations) EXPECT_NEAR(x_angle(q), 0.0f, 1e-6f);
}

TEST(SamplePose, TheOverlayWeighsTheUpperBodyApartOnlyWhenThereIsOne) {
    Body body = upright_body();
    body.clips = {clip_of("idle", 10, {uniform(6, kIdentity)}), clip_of("aim", 10, {uniform(6, about_x(1.0f))})};
    CharacterDraw draw;
    draw.overlay_present = true;
    draw.overlay_clip = 1;
    draw.overlay_weight = 0.5f;
    draw.overlay_lower_share = 0.5f;
    // The chest is in the upper body and takes the weight 0.5; the leg and the root take 0.5 x 0.5
    // = 0.25.
    const BodyPose posed = sample_pose(body, draw);
    EXPECT_NEAR(x_angle(posed.rotations[3]), 0.5f, 1e-6f);   // chest: m
    EXPECT_NEAR(x_angle(posed.rotations[5]), 0.25f, 0.02f);  // leg: m x share
    EXPECT_NEAR(x_angle(posed.root_rotation), x_angle(posed.rotations[5]), 1e-6f);

    // The lower share no longer counts, so the leg rises from 0.25 to 0.5 with the rest.
    body.skeleton[2].name = "torso";  // no spine and no mask: one weight for all
    for (const Quaternion& q : sample_pose(body, draw).rotations) EXPECT_NEAR(x_angle(q), 0.5f, 1e-6f);
}

TEST(SamplePose, TheAdditiveLayerTurnsSelectedBonesByItsChangeFromItsFirstFrame) {
    Body body = upright_body();
    // First frame turned by 0.4, second by 1.2: the change halfway through is 0.4.
    body.clips = {clip_of("idle", 10, {uniform(6, about_x(0.1f))}),
                  clip_of("breathe", 1, {uniform(6, about_x(0.4f)), uniform(6, about_x(1.2f))})};
    CharacterDraw draw;
    draw.additive_present = true;
    draw.additive_clip = 1;
    // At 1 frame per second, 0.5 seconds is midway between the two frames: a turn of 0.8, less the
    // first frame's 0.4. On top of the base's 0.1 that makes 0.5.
    draw.additive_time = 0.5f;
    draw.additive_weight = 1.0f;
    struct Case {
        const char* what;
        const char* spine_name;
        std::vector<float> angles;  // per bone
    } cases[] = {
        {"the upper body", "spine", {0.1f, 0.1f, 0.5f, 0.5f, 0.5f, 0.1f}},
        {"without one, every bone under a parent", "torso", {0.1f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    };
    // Renaming the spine empties the mask. The layer then reaches the pelvis and the leg as well,
    // but not bone 0, which has no parent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        body.skeleton[2].name = c.spine_name;
        const BodyPose posed = sample_pose(body, draw);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(x_angle(posed.rotations[i]), c.angles[i], 1e-5f) << i;
    }
    // Half the weight adds about half the change: 0.1 + 0.2 = 0.3.
    draw.additive_weight = 0.5f;
    body.skeleton[2].name = "spine";
    EXPECT_NEAR(x_angle(sample_pose(body, draw).rotations[2]), 0.3f, 0.01f);
}

TEST(SamplePose, PitchTurnsSpineAndChestHalfEachWhileAnOverlayPlays) {
    Body body = upright_body();
    body.clips = {clip_of("idle", 10, {uniform(6, kIdentity)}), clip_of("aim", 10, {uniform(6, kIdentity)})};
    CharacterDraw draw;
    draw.overlay_present = true;
    draw.overlay_clip = 1;
    draw.overlay_weight = 0.5f;
    draw.pitch = 1.0f;  // clamped to 35 degrees, then halved by the overlay: 0.30543265
    const BodyPose posed = sample_pose(body, draw);
    for (std::size_t i = 0; i < 6; ++i) {
        // Only the spine and the chest hold a turn of their own; the head gets the pitch through
        // its parents, and the leg does not get it at all.
        const bool turned = i == 2 || i == 3;
        EXPECT_NEAR(x_angle(posed.rotations[i]), turned ? 0.15271632f : 0.0f, 1e-6f) << i;
    }
    // The chest hangs below the spine, so the two halves add up to the whole pitch from the chest
    // upward.
    EXPECT_NEAR(x_angle(posed.rotations[2]) + x_angle(posed.rotations[3]), 0.30543265f, 1e-6f);
    expect_near(posed.root_rotation, kIdentity);

    // The pitch is still set, but it is scaled by the overlay and vanishes without one.
    draw.overlay_present = false;
    EXPECT_EQ(sample_pose(body, draw), rest_pose(body));
}

TEST(BoneMatrices, TurnEachBoneAboutItsPivotUnderItsParent) {
    Body body;
    body.skeleton = {bone("root", kRootParent, {5, 5, 5}), bone("arm", 0, {0, 1, 0}), bone("hand", 1, {1, 1, 0})};
    // The cosine and the sine of 45 degrees are equal, so h serves as both parts of a quarter
    // turn.
    const float h = std::sqrt(0.5f);
    BodyPose pose;
    pose.offset = {1, 2, 3};
    pose.root_rotation = {h, 0, h, 0};  // a quarter turn about y
    pose.rotations = {kIdentity, {h, 0, 0, h}};  // the arm a quarter turn about z; the hand has none
    const std::vector<Mat4> m = bone_matrices(body, pose);
    ASSERT_EQ(m.size(), 3u);
    struct Case {
        std::size_t bone;
        Vec4 point, expected;
    } cases[] = {
        {0, {1, 0, 0, 1}, {1, 2, 2, 1}},  // the root's own pivot is not used
        {1, {1, 1, 0, 1}, {1, 4, 3, 1}},  // (0, 2, 0) about the arm's pivot, then the root
        {2, {1, 1, 0, 1}, {1, 4, 3, 1}},  // the hand follows the arm unturned
    };
    // For the arm, (1, 1, 0) is (1, 0, 0) from the pivot, turns to (0, 1, 0) and lands on (0, 2,
    // 0). That lies on the root's axis, so the root only adds its offset: (1, 4, 3). For the root,
    // (1, 0, 0) turns to (0, 0, -1) and moves to (1, 2, 2).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bone);
        const Vec4 p = mat4::transform(m[c.bone], c.point);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-6f);
    }
}

TEST(LoopingClips, AreNamedSo) {
    struct Case {
        const char* name;
        bool loops;
    } cases[] = {{"chop_tree_loop", true}, {"_loop", true},      {"loop", false},           {"cast", true},
                 {"cast_start", false},    {"block_brace", true}, {"torch_hold_idle", true}, {"idle", false},
                 {"Cast", false},          {"walk_loop ", false}};
    // The whole name or the "_loop" ending has to match exactly: a missing underscore, a capital
    // letter, a trailing space or a longer name such as "cast_start" makes a clip hold instead of
    // loop.
    for (const Case& c : cases) EXPECT_EQ(is_looping_clip(c.name), c.loops) << c.name;
}

}  // namespace
}  // namespace qm::character
