// test-labels: markers walk_frame
#include "qm_client/walk/frame/vitals_arcs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "qm_client/play/world_hud.hpp"

namespace qm::walk {
namespace {

// The camera stands along +z of the character, so the arcs open from a quarter turn.
std::vector<world::GroundArc> arcs(const VitalsArcs& v) {
    std::array<float, 16> lay{};
    lay[3] = 0.25f;
    return vitals_ground_arcs({10.0, 2.0, 10.0}, lay, {10.0, 5.0, 20.0}, v);
}

constexpr float kA = std::numbers::pi_v<float> / 2;

TEST(VitalsArcs, FullHealthIsATrackAnArcAndThreeTicks) {
    const std::vector<world::GroundArc> a = arcs(VitalsArcs{1.0f});
    ASSERT_EQ(a.size(), 5u);
    EXPECT_NEAR(a[0].start, kA - 0.08f, 1e-6f);
    EXPECT_NEAR(a[0].sweep, -2.06f, 1e-6f);
    EXPECT_FLOAT_EQ(a[0].width, 0.16f);
    EXPECT_NEAR(a[1].sweep, -2.0f, 1e-6f);
    EXPECT_NEAR(a[1].start, kA - 0.11f, 1e-6f);
    EXPECT_NEAR(a[3].start, kA - (2 * (0.5f - 0.006f) + 0.11f), 1e-6f);
    for (const world::GroundArc& arc : a) {
        EXPECT_EQ(arc.position, (std::array<double, 3>{10.0, 2.0, 10.0}));
        EXPECT_FLOAT_EQ(arc.heights[3], 0.25f);
        EXPECT_FLOAT_EQ(arc.radius, 0.8f);
    }
}

TEST(VitalsArcs, DrainResourceAndPips) {
    struct Case {
        const char* what;
        VitalsArcs v;
        std::size_t count;
    } cases[] = {
        {"health 0 draining from a half", {0.0f, std::array{0.5f, 0.7f}}, 5},
        {"a drain that has faded", {0.0f, std::array{0.5f, 0.0f}}, 4},
        {"a drain below the health", {0.6f, std::array{0.5f, 1.0f}}, 5},
        {"an empty resource keeps its track", {1.0f, std::nullopt, 0.0f, 2}, 6},
        {"twelve pips draw eight", {1.0f, std::nullopt, 0.5f, 1, 3, 12}, 15},
        {"NaN health counts as none", {NAN}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(arcs(c.v).size(), c.count);
    }
    const std::vector<world::GroundArc> drained = arcs({0.0f, std::array{0.5f, 0.7f}});
    EXPECT_NEAR(drained[1].sweep, -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(drained[1].colour[3], 0.7f);
    const std::vector<world::GroundArc> pips = arcs({1.0f, std::nullopt, 0.5f, 1, 3, 12});
    EXPECT_NEAR(pips[6].sweep, 1.0f, 1e-6f);                   // the resource arc
    EXPECT_NEAR(pips[6].colour[0], 0.7835f, 1e-3f);            // 229 in linear light
    EXPECT_FLOAT_EQ(pips[7].radius, 0.96f);
    EXPECT_NEAR(pips[14].start, kA + 0.11f + 0.22f * 7, 1e-5f);
    EXPECT_FLOAT_EQ(pips[9].colour[0], 1.0f);   // the third pip is lit
    EXPECT_NE(pips[10].colour[0], 1.0f);        // the fourth is not
}

// The HUD's vitals carry the momentum pair as the pips: what the character has, of what it can
// hold. The view's resource kind, drain and pips all reach the arcs.
TEST(VitalsArcs, TheHudsVitalsLightThePips) {
    world_hud::VitalsView v;
    v.health_fraction = 1.0f;
    v.resource = true;
    v.resource_fraction = 0.5f;
    v.resource_kind = 2;
    v.pips_lit = 3;
    v.pips_total = 5;
    const VitalsArcs a = vitals_arcs_of(v);
    EXPECT_EQ(a.pips_lit, 3u);
    EXPECT_EQ(a.pips_total, 5u);
    EXPECT_EQ(a.resource_kind, 2);
    const std::vector<world::GroundArc> drawn = arcs(a);
    ASSERT_EQ(drawn.size(), 7u + 5u);
    std::size_t lit = 0;
    for (std::size_t i = 7; i < drawn.size(); ++i) lit += drawn[i].colour[0] == 1.0f ? 1 : 0;
    EXPECT_EQ(lit, 3u);
    // More lit than the row holds lights the whole row, never past it.
    v.pips_lit = 9;
    v.pips_total = 4;
    EXPECT_EQ(arcs(vitals_arcs_of(v)).size(), 7u + 4u);
}

}  // namespace
}  // namespace qm::walk
