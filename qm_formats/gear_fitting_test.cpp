// test-labels: formats
#include "qm_formats/gear_fitting.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tools/packgen/wearables.hpp"

namespace qm::gear {
namespace {

using character::Body;
using character::MeshLevel;
using packgen::Quad;
using Remaps = std::vector<std::vector<std::uint8_t>>;

// The sample body: bones root, torso, head; one level with quads on each (legs, torso, head).
Body wearing_body() { return packgen::sample_wearables().characters.bodies[0]; }

// Gear bones name this skeleton: head, root, torso, tail.
Body reference_body() {
    Body body = wearing_body();
    body.skeleton = {{"head", 255, {}, {}}, {"root", 0, {}, {}}, {"torso", 0, {}, {}}, {"tail", 0, {}, {}}};
    return body;
}

GearFamily family(std::uint8_t slot, std::vector<std::uint8_t> hidden, std::vector<std::uint8_t> bones,
                  std::vector<Quad> quads = {{0, 0, 0, 4, 4, {9, 9, 9, 255}}}) {
    GearFamily f;
    f.slot = slot;
    f.hidden_bones = std::move(hidden);
    for (auto& level : f.levels) level = packgen::quad_level(bones, 16, quads);
    return f;
}

GearFile gear_map() {
    GearFile gear;
    gear.emplace(10, family(0, {0}, {0, 2}));  // a helmet over head and torso that hides the head
    gear.emplace(20, family(3, {}, {1}));      // on the root
    gear.emplace(30, family(2, {3}, {1}));     // hides a bone the wearing body lacks
    gear.emplace(40, family(4, {4}, {1}));     // hides a bone past the reference skeleton
    gear.emplace(50, family(5, {}, {9}));      // a level bone past the reference skeleton
    gear.emplace(60, family(6, {}, {3}));      // a level bone the wearing body lacks
    return gear;
}

TEST(GearFitting, FitsAPieceOntoAThreeBoneBody) {
    const GearFile gear = gear_map();
    const Body reference = reference_body();
    const Body body = wearing_body();
    const auto fitted = fit_gear_to_body(gear, reference, body, {10, 0, 0, 20, 0, 0, 0}, 0);
    ASSERT_TRUE(fitted.has_value()) << fitted.error();
    EXPECT_EQ(fitted->pieces,
              (std::vector<const MeshLevel*>{&body.levels[0], &gear.at(10).levels[0], &gear.at(20).levels[0]}));
    // Reference head (0) and torso (2) are the body's bones 2 and 1; its root (1) is body bone 0.
    EXPECT_EQ(fitted->bone_remaps, (Remaps{{0, 1, 2}, {2, 1}, {0}}));
    // The head quad is hidden; the legs and torso stay; each gear piece adds one island.
    ASSERT_EQ(fitted->islands.size(), 4u);
    std::vector<std::uint32_t> body_triangles;
    for (const AtlasIsland& island : fitted->islands) {
        if (island.piece == 0)
            body_triangles.insert(body_triangles.end(), island.triangles.begin(), island.triangles.end());
    }
    std::sort(body_triangles.begin(), body_triangles.end());
    EXPECT_EQ(body_triangles, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(GearFitting, NoGearLeavesTheBodyLevelAlone) {
    const Body body = wearing_body();
    const auto fitted = fit_gear_to_body(gear_map(), reference_body(), body, {}, 0);
    ASSERT_TRUE(fitted.has_value()) << fitted.error();
    EXPECT_EQ(fitted->pieces, (std::vector<const MeshLevel*>{&body.levels[0]}));
    EXPECT_EQ(fitted->bone_remaps, (Remaps{{0, 1, 2}}));
    std::size_t triangles = 0;
    for (const AtlasIsland& island : fitted->islands) triangles += island.triangles.size();
    EXPECT_EQ(triangles, 6u);
}

TEST(GearFitting, RefusesWhatCannotBeWorn) {
    Body without_head_level = wearing_body();
    without_head_level.levels[0] = packgen::quad_level({0, 1}, 16, {{0, 0, 0, 4, 4, {}}, {1, 4, 0, 8, 4, {}}});
    struct Case {
        const char* name;
        GearSelection codes;
        std::size_t level_index;
        const Body* body;
        Refusal expected;
    };
    const Body body = wearing_body();
    const Case cases[] = {
        {"a level the body lacks", {}, 1, &body, kMissingBodyLevel},
        {"an unknown code", {0, 0, 0, 0, 0, 0, 999}, 0, &body, kMissingFamily},
        {"a slot 3 family in slot 2", {0, 0, 20, 0, 0, 0, 0}, 0, &body, kWrongSlot},
        {"a hidden bone the body lacks", {0, 0, 30, 0, 0, 0, 0}, 0, &body, kBodyLacksBone},
        {"a hidden bone past the reference", {0, 0, 0, 0, 40, 0, 0}, 0, &body, kUnknownGearBone},
        {"a level bone past the reference", {0, 0, 0, 0, 0, 50, 0}, 0, &body, kUnknownGearBone},
        {"a level bone the body lacks", {0, 0, 0, 0, 0, 0, 60}, 0, &body, kBodyLacksBone},
        {"a level bone missing from the body level",
         {10, 0, 0, 0, 0, 0, 0},
         0,
         &without_head_level,
         kBoneMissingFromLevel},
        {"the first failing slot wins", {10, 0, 30, 0, 40, 0, 0}, 0, &body, kBodyLacksBone},
    };
    const GearFile gear = gear_map();
    const Body reference = reference_body();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fitted = fit_gear_to_body(gear, reference, *c.body, c.codes, c.level_index);
        ASSERT_FALSE(fitted.has_value());
        EXPECT_EQ(fitted.error(), c.expected);
    }
}

TEST(GearFitting, HiddenTrianglesMakeRoomUnderTheCeiling) {
    // The sample's six triangles (legs, torso, head), one that mixes head and torso corners, and
    // repeats of the legs up to `total`.
    auto body_with = [](std::size_t total) {
        Body body = wearing_body();
        auto& indices = body.levels[0].indices;
        const std::vector<std::uint16_t> legs(indices.begin(), indices.begin() + 6);
        indices.insert(indices.end(), {8, 9, 4});  // head, head, torso corners
        while (indices.size() / 3 < total) indices.insert(indices.end(), legs.begin(), legs.begin() + 3);
        return body;
    };
    const GearFile gear = gear_map();
    const Body reference = reference_body();
    const Body full = body_with(2500);
    const Body over = body_with(2501);
    // The helmet's two triangles replace the two of the head it hides.
    EXPECT_TRUE(fit_gear_to_body(gear, reference, full, {10, 0, 0, 0, 0, 0, 0}, 0).has_value());
    // The mixed triangle keeps an unhidden corner and still counts.
    EXPECT_EQ(fit_gear_to_body(gear, reference, over, {10, 0, 0, 0, 0, 0, 0}, 0).error(), kOverTriangleCeiling);
    EXPECT_EQ(fit_gear_to_body(gear, reference, full, {0, 0, 0, 20, 0, 0, 0}, 0).error(), kOverTriangleCeiling);
    EXPECT_EQ(fit_gear_to_body(gear, reference, over, {}, 0).error(), kOverTriangleCeiling);
}

TEST(GearFitting, CountsDistinctColoursOverAllIslands) {
    // 256 one-texel quads of 256 colours.
    std::vector<Quad> dots;
    for (std::uint16_t i = 0; i < 256; ++i) {
        const auto x = static_cast<std::uint16_t>(i % 16);
        const auto y = static_cast<std::uint16_t>(i / 16);
        dots.push_back({0,
                        x,
                        y,
                        static_cast<std::uint16_t>(x + 1),
                        static_cast<std::uint16_t>(y + 1),
                        {static_cast<std::uint8_t>(i), 1, 2, 255}});
    }
    Body body = wearing_body();
    body.levels[0] = packgen::quad_level({0, 1, 2}, 16, dots);
    GearFile gear;
    gear.emplace(1, family(1, {}, {1}, {{0, 0, 0, 2, 2, {7, 1, 2, 255}}}));  // a colour the body has
    gear.emplace(2, family(2, {}, {1}, {{0, 0, 0, 2, 2, {7, 1, 2, 254}}}));  // a new one
    const Body reference = reference_body();

    EXPECT_TRUE(fit_gear_to_body(gear, reference, body, {}, 0).has_value());
    EXPECT_TRUE(fit_gear_to_body(gear, reference, body, {0, 1, 0, 0, 0, 0, 0}, 0).has_value());
    EXPECT_EQ(fit_gear_to_body(gear, reference, body, {0, 1, 2, 0, 0, 0, 0}, 0).error(), kTooManyColours);
}

}  // namespace
}  // namespace qm::gear
