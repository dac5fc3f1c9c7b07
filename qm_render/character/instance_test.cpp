// test-labels: characters
#include "qm_render/character/instance.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace qm::character {
namespace {

// Rebuilds each float from its highest byte down, the reverse of how the block is written. Bytes
// that do not fill a whole float at the end are dropped, and the first float must start at byte 0.
std::vector<float> floats_of(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> out(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint32_t bits = 0;
        for (int b = 3; b >= 0; --b) bits = bits << 8 | bytes[4 * i + static_cast<std::size_t>(b)];
        out[i] = std::bit_cast<float>(bits);
    }
    return out;
}

// Column-major, so the offset sits in elements 12 to 14.
Mat4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

TEST(WriteInstance, AppendsTheHeaderThenOneMatrixPerLevelBone) {
    const std::vector<Mat4> bones = {translation(1, 0, 0), translation(0, 2, 0), translation(0, 0, 3)};
    // Doubles every length, then moves by (10, 20, 30). The scale makes the order of the product
    // visible.
    const Mat4 model = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};
    std::vector<std::uint8_t> bytes = {0xAA};  // blocks follow whatever the frame holds already

    write_instance(bytes, {0.1f, 0.2f, 0.3f, 0.5f}, 2, model, bones, {});
    ASSERT_EQ(bytes.size(), 1 + kInstanceHeaderBytes);
    // Takes off the byte that was there before, so that the block starts at 0 as floats_of needs.
    bytes.erase(bytes.begin());
    const std::vector<float> header = {0.1f, 0.2f, 0.3f, 0.5f, 2.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(floats_of(bytes), header);

    bytes.clear();
    // Out of skeleton order and without bone 1, to show that the matrices follow the level's list
    // and not the skeleton.
    const std::vector<std::uint8_t> level_bones = {2, 0};
    write_instance(bytes, {}, -1, model, bones, level_bones);
    ASSERT_EQ(bytes.size(), kInstanceHeaderBytes + 2 * 64);
    const std::vector<float> f = floats_of(bytes);
    // The expression is signed, and a negative one must survive the conversion to float.
    EXPECT_EQ(f[4], -1.0f);
    const Mat4 first = mat4::mul(model, bones[2]);
    const Mat4 second = mat4::mul(model, bones[0]);
    EXPECT_EQ(std::vector<float>(f.begin() + 16, f.begin() + 32), std::vector<float>(first.begin(), first.end()));
    EXPECT_EQ(std::vector<float>(f.begin() + 32, f.end()), std::vector<float>(second.begin(), second.end()));
    // Element 14 of the first matrix is its z offset: bone 2 moves by 3, the model doubles that
    // and adds 30, giving 36. Multiplied the other way round it would be 33.
    EXPECT_EQ(f[16 + 14], 2 * 3 + 30.0f);
}

TEST(SkinVertex, BlendsTheRowsOfTheWeightedBones) {
    const std::vector<Mat4> bones = {translation(1, 0, 0), translation(0, 2, 0), translation(0, 0, 4)};
    const std::vector<std::uint8_t> level_bones = {2, 1};
    // Slots 0 and 1 go through level_bones, which turns them into bones 2 and 1. The other two
    // slots have no weight and are passed over.
    SkinCluster cluster{{{1, 1, 1}}, {0, 1, 0, 0}, {51, 204, 0, 0}};  // 0.2 of bone 2, 0.8 of bone 1
    const Vec4 y = skin_vertex(cluster, bones, level_bones, 1);
    // Both bones keep the y axis as it is, so their shares add up to 1. Bone 1 alone moves y, and
    // 0.8 of its 2 gives 1.6.
    EXPECT_NEAR(y[1], 1.0f, 1e-6f);
    EXPECT_NEAR(y[3], 0.8f * 2.0f, 1e-6f);
    const Vec4 z = skin_vertex(cluster, bones, level_bones, 2);
    EXPECT_NEAR(z[2], 1.0f, 1e-6f);
    // Here bone 2 alone counts: 0.2 of its 4 is 0.8.
    EXPECT_NEAR(z[3], 0.2f * 4.0f, 1e-6f);

    cluster.weights = {0, 0, 0, 0};  // no weight: every point goes to the origin
    EXPECT_EQ(skin_vertex(cluster, bones, level_bones, 0), (Vec4{0, 0, 0, 0}));
}

TEST(LowestSkinnedHeight, TakesPointsUpToTheLimitAndEdgesAcrossIt) {
    const std::vector<Mat4> bones = {kIdentity};
    const std::vector<std::uint8_t> level_bones = {0};
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every case is measured against a limit of 1. In the first, both points and the edge between
    // them lie past it, so their low heights must not count. In the third, the crossing halfway
    // along the edge, at -4, is lower than the one point within the limit. In the fourth, both
    // ends lie on the limit, so no crossing is worked out and the lower end wins.
    struct Case {
        const char* what;
        std::vector<Vec3> points;  // (x, y, z), one cluster on bone 0
        std::vector<std::pair<std::uint16_t, std::uint16_t>> edges;
        float expected;
    } cases[] = {
        {"nothing at or below the limit", {{0, -5, 2}, {0, -9, 3}}, {{0, 1}}, inf},
        {"a point on the limit counts", {{0, 4, 1}, {0, -9, 3}}, {}, 4.0f},
        {"an edge across the limit", {{0, 0, 0.5f}, {0, -8, 1.5f}}, {{0, 1}}, -4.0f},
        {"an edge in the plane z = limit only by its ends", {{0, 3, 1}, {0, 2, 1}}, {{0, 1}}, 2.0f},
        {"a height that is not a number is passed over", {{0, nan, 0}, {0, 7, 0}}, {}, 7.0f},
        {"no points at all", {}, {}, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterShape shape;
        // The points all hang on bone 0 at full weight, and that bone is the identity, so the
        // heights in the table are the skinned ones.
        if (!c.points.empty()) shape.clusters.push_back({c.points, {0, 0, 0, 0}, {255, 0, 0, 0}});
        shape.edges = c.edges;
        EXPECT_EQ(lowest_skinned_height(shape, bones, level_bones, 1.0f), c.expected);
    }
    // Posing moves the points before they are measured.
    CharacterShape shape;
    shape.clusters.push_back({{{0, 1, 0}}, {0, 0, 0, 0}, {255, 0, 0, 0}});
    // The point at height 1 is moved down by 3, to -2.
    const std::vector<Mat4> lowered = {translation(0, -3, 0)};
    EXPECT_NEAR(lowest_skinned_height(shape, lowered, level_bones, 1.0f), -2.0f, 1e-6f);
}

TEST(ClipKind, NamesTellStandingClimbingRidingAndFree) {
    Body body;
    // A clip's number is its place in the order of these calls, and the table below refers to
    // clips by that number.
    const auto add = [&](const char* name, std::size_t frames, std::uint8_t fps) {
        Clip clip;
        clip.name = name;
        clip.frame_rate = fps;
        clip.frames.resize(frames);
        body.clips.push_back(clip);
    };
    // Ten steps at 10 a second last one second, and the climb ends at 80% of it. The table
    // therefore tests 0.79 and 0.8.
    add("climb_top", 11, 10);
    add("swim", 4, 10);
    add("fly", 4, 10);
    add("jump_air", 4, 10);
    add("ride", 4, 10);
    add("walk", 4, 10);
    // The last name of the standing list, so the search has to reach its end.
    add("melee_heavy_finisher", 4, 10);
    add("idle", 0, 10);
    // The capital letter keeps it from matching "walk", so it counts as Free.
    add("Walk", 4, 10);
    struct Case {
        std::uint64_t clip;
        float time;
        ClipKind kind;
    } cases[] = {
        {0, 0.0f, ClipKind::ClimbingOut}, {0, 0.79f, ClipKind::ClimbingOut}, {0, 0.8f, ClipKind::Standing},
        {1, 0.0f, ClipKind::Free},        {2, 0.0f, ClipKind::Free},         {3, 0.0f, ClipKind::Free},
        {4, 0.0f, ClipKind::Riding},      {5, 0.0f, ClipKind::Standing},     {6, 0.0f, ClipKind::Standing},
        {7, 0.0f, ClipKind::Standing},    {8, 0.0f, ClipKind::Free},         {9, 0.0f, ClipKind::Standing},
    };
    // Clip 9 is one past the nine added above and stands for a clip the body lacks.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "clip " << c.clip << " at " << c.time);
        EXPECT_EQ(AnimationSet::clip_kind(body, c.clip, c.time), c.kind);
    }
}

}  // namespace
}  // namespace qm::character
