// test-labels: blows
#include "qm_client/walk/blows/ground_arcs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "qm_client/walk/session/lay.hpp"

namespace qm::blows {
namespace {

using namespace std::chrono_literals;
namespace we = walk::world_event;

// A fixed instant, so results do not depend on when the test runs.
const Instant arcs_t0 = Instant{} + 100s;

// A whole ring has neither side edges nor a near edge, which leaves just the fill, the remainder
// and the rim to measure. Its centre must stay at x 10, z 20, because the radii below are measured
// from there.
GroundMark ring_mark(float radius, Clock::duration length, std::uint8_t lasting) {
    GroundMark m;
    m.start = arcs_t0;
    m.end = arcs_t0 + length;
    m.shape = MarkShape{10.0f, 2.0f, 20.0f, radius, 0.0f, 0, 360, 1};
    m.lasting = lasting;
    return m;
}

// Starts inside out, so the first vertex sets both limits.
struct Band {
    double inner = 1e9;
    double outer = 0.0;
};

// The radial extent of the triangles of each opacity, about the mark's centre.
std::map<float, Band> bands(const std::vector<world::ArcTriangle>& arcs) {
    std::map<float, Band> out;
    for (const world::ArcTriangle& t : arcs) {
        // Keyed by the exact opacity, so two bands of equal opacity would merge into one entry.
        // Height is ignored in the radius.
        Band& b = out[t.colour[3]];
        for (const auto& p : {t.a, t.b, t.c}) {
            const double r = std::hypot(p[0] - 10.0, p[2] - 20.0);
            b.inner = std::min(b.inner, r);
            b.outer = std::max(b.outer, r);
        }
    }
    return out;
}

TEST(TimedGroundArcs, AFillGrowsOutwardInsideItsRim) {
    const std::deque<GroundMark> marks{ring_mark(2.0f, 2s, 1)};
    const float G = 0.8509804f;
    // Suppression holds the fill at 0.45 whatever the pulse would do.
    const std::map<float, Band> b = bands(timed_ground_arcs(marks, {}, arcs_t0 + 1s, 1));
    ASSERT_EQ(b.size(), 3u);
    // The lookup needs bit-equal floats, so these products must be formed in the same order as in
    // the code under test: share times opacity, with a fade of 1.
    const Band& fill = b.at(0.45f * G);
    const Band& rest = b.at(0.14f * G);
    const Band& rim = b.at(G);
    // a = 0.05: the fill reaches 0.475 of the radius, the remainder 0.95, the rim the edge.
    EXPECT_NEAR(fill.inner, 0.0, 1e-3);
    EXPECT_NEAR(fill.outer, 0.95, 1e-3);
    // Straight edges between points on a circle cut inside it, so the inner limit is expected near
    // 0.932 rather than 0.95.
    EXPECT_NEAR(rest.inner, 0.95 * std::cos(std::numbers::pi / 16), 0.05);
    EXPECT_NEAR(rest.outer, 1.9, 1e-3);
    EXPECT_NEAR(rim.outer, 2.0, 1e-3);
}

// At its end a lasting mark has the whole pulse, 0.45 + 0.17 = 0.62. At 1175 ms a 1 s mark is
// 0.175 s past its end, half of the 0.35 s fade.
TEST(TimedGroundArcs, OpacitiesPulseCalmAndFade) {
    const struct {
        const char* name;
        std::uint8_t lasting;
        Clock::duration length;
        Clock::duration at;
        std::uint8_t suppression;
        float fill;  // share of the mark's opacity
        // Expected share left after the mark's end; 0 selects the separate check below.
        float fade;
    } cases[] = {
        {"lasting, at its end", 1, 2s, 2s, 0, 0.62f, 1.0f},
        {"lasting, calmed", 1, 2s, 2s, 1, 0.45f, 1.0f},
        {"passing, calmed", 0, 0s, 0s, 1, 0.25f, 1.0f},
        {"passing, full at once", 0, 0s, 0s, 0, 0.45f, 1.0f},
        {"half faded", 1, 1s, 1175ms, 1, 0.45f, 0.5f},
        {"faded out", 1, 1s, 1350ms, 1, 0.45f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::deque<GroundMark> marks{ring_mark(2.0f, c.length, c.lasting)};
        const float G = c.lasting == 0 ? 0.7019608f : 0.8509804f;
        const std::vector<world::ArcTriangle> arcs = timed_ground_arcs(marks, {}, arcs_t0 + c.at, c.suppression);
        if (c.fade == 0.0f) {
            // Nothing is seen any more: no band is laid with any opacity.
            for (const world::ArcTriangle& t : arcs) EXPECT_EQ(t.colour[3], 0.0f);
            continue;
        }
        // Stays negative if no triangle qualifies, so a missing band fails the comparison.
        float rim = -1.0f;
        float fill = -1.0f;
        for (const world::ArcTriangle& t : arcs) {
            // Measured one triangle at a time. The rim begins at 1.9, and its chords dip to about
            // 1.86, hence the limit of 1.85; a triangle touching the centre belongs to the fill.
            const Band b = bands({t}).begin()->second;
            if (b.inner > 1.85) rim = t.colour[3];
            if (b.inner < 0.01) fill = t.colour[3];
        }
        EXPECT_NEAR(rim, G * c.fade, 1e-5);
        // A full fill (k = 1) covers the centre.
        if (c.at >= c.length) {
            EXPECT_NEAR(fill, c.fill * G * c.fade, 1e-5);
        }
    }
}

TEST(TimedGroundArcs, AMarkLiesOnTheNewestLaidGroundOfItsExactShape) {
    const GroundMark mark = ring_mark(1.0f, 1s, 1);
    // The area keeps y = 2 so that it still matches the mark, while its grid lies at another
    // height. The height of the resulting triangles thus tells which grid was used.
    const auto laid_at = [&](float height, float radius) {
        const lay::Shape shape{10.0f, 20.0f, radius, 0.0f, 0, 360, true};
        auto grid = std::make_shared<we::LayGrid>(lay::flat_grid(shape, height));
        return we::LaidArea{10.0f, 2.0f, 20.0f, radius, 0.0f, 0, 360, true, grid};
    };
    const struct {
        const char* name;
        std::deque<we::LaidArea> laid;
        // In the second case 7 is newer but has another radius, and 5 matches but is older, so 6
        // is right. Without a match the mark falls back to its own height, 2.
        double height;
    } cases[] = {
        {"nothing laid", {}, 2.0},
        {"newest match", {laid_at(5.0f, 1.0f), laid_at(6.0f, 1.0f), laid_at(7.0f, 1.5f)}, 6.0},
        {"another shape", {laid_at(5.0f, 1.01f)}, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<world::ArcTriangle> arcs = timed_ground_arcs({mark}, c.laid, arcs_t0 + 500ms, 0);
        ASSERT_FALSE(arcs.empty());
        // The candidate heights are at least 1 apart, so a tolerance of 0.1 cannot confuse them.
        for (const world::ArcTriangle& t : arcs) EXPECT_NEAR(t.a[1], c.height, 0.1);
    }
}

// With a facing of 0 the steps must lie evenly about zero, the inner one from -0.22 to 0.22.
TEST(TargetRing, ThePointerIsCentredOnTheFacing) {
    const std::array<world::GroundArc, 3> ring = markers::target_ground_ring({1.0, 2.0, 3.0}, 0.0f, 0);
    EXPECT_EQ(ring[0].radius, 0.95f);
    EXPECT_EQ(ring[0].start, 0.0f);
    EXPECT_NEAR(ring[0].sweep, 2.0 * std::numbers::pi, 1e-6);
    EXPECT_NEAR(ring[1].start, -0.22f, 1e-7);
    EXPECT_NEAR(ring[1].start + ring[1].sweep, 0.22f, 1e-7);
    EXPECT_EQ(ring[1].radius, 1.0699999f);
    EXPECT_NEAR(ring[2].start + ring[2].sweep / 2, 0.0f, 1e-7);
    for (const world::GroundArc& arc : ring) {
        EXPECT_EQ(arc.position, (std::array<double, 3>{1.0, 2.0, 3.0}));
        EXPECT_EQ(arc.colour, (std::array<float, 4>{0.8713672f, 0.19461781f, 0.10702311f, 1.0f}));
    }
    // Checked on the last arc to show that the other palette reaches the pointer as well as the
    // ring.
    EXPECT_EQ(markers::target_ground_ring({}, 0.0f, 1)[2].colour[0], 0.6938719f);
}

}  // namespace
}  // namespace qm::blows
