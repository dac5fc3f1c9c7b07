// test-labels: view_maths render
#include "qm_render/world/preset.hpp"

#include <gtest/gtest.h>

namespace qm::world {
namespace {

// No scale is set here, so the expected distances also pin the default factors at 1, as in grass
// 80 and foliage 900.
TEST(RenderPreset, HighAndStandardColumns) {
    RenderOptions o;
    o.high_quality = true;
    const RenderPreset high = render_preset(o);
    EXPECT_FALSE(high.standard);
    EXPECT_EQ(high.internal_height, 1080u);
    EXPECT_EQ(high.cascade_count, 3u);
    EXPECT_EQ(high.shadow_map_size, 2048u);
    EXPECT_EQ(high.shadow_distance, 150.0f);
    EXPECT_EQ(high.grass_distance, 80.0f);
    EXPECT_EQ(high.foliage_distance, 900.0f);
    // The floor wins: 1.25 times 900 is only 1125.
    EXPECT_EQ(high.far_distance, 3000.0f);
    EXPECT_EQ(high.lod0_distance, 400.0f);
    EXPECT_EQ(high.lod1_distance, 900.0f);
    // Equal to lod1, because both start from 900 and D is 900 as well.
    EXPECT_EQ(high.lod2_distance, 900.0f);
    EXPECT_EQ(high.tile_lod_distance, 400.0f);
    EXPECT_EQ(high.burst_distance, 45.0f);
    EXPECT_EQ(high.triangle_budget, 2'100'000u);
    EXPECT_EQ(high.texture_budget_bytes, 402'653'184u);
    EXPECT_EQ(high.draw_budget, 1500u);
    EXPECT_EQ(high.shadow_draw_budget, 500u);
    EXPECT_EQ(high.further_a, 150u);
    EXPECT_EQ(high.further_b, 512u);

    // The same options object is used again, so the quality flag is the only input that differs
    // between the two columns.
    o.high_quality = false;
    const RenderPreset standard = render_preset(o);
    EXPECT_TRUE(standard.standard);
    EXPECT_EQ(standard.cascade_count, 2u);
    EXPECT_EQ(standard.shadow_map_size, 1024u);
    EXPECT_EQ(standard.shadow_distance, 60.0f);
    EXPECT_EQ(standard.grass_distance, 53.0f);
    EXPECT_EQ(standard.foliage_distance, 450.0f);
    EXPECT_EQ(standard.far_distance, 1500.0f);
    EXPECT_EQ(standard.lod0_distance, 240.0f);
    EXPECT_EQ(standard.lod1_distance, 450.0f);
    EXPECT_EQ(standard.lod2_distance, 450.0f);
    EXPECT_EQ(standard.tile_lod_distance, 240.0f);
    EXPECT_EQ(standard.burst_distance, 30.0f);
    EXPECT_EQ(standard.triangle_budget, 1'000'000u);
    EXPECT_EQ(standard.texture_budget_bytes, 201'326'592u);
    EXPECT_EQ(standard.draw_budget, 800u);
    EXPECT_EQ(standard.shadow_draw_budget, 250u);
    EXPECT_EQ(standard.further_a, 60u);
    EXPECT_EQ(standard.further_b, 256u);
}

// Each row lists the factors for foliage, lod0, lod1, lod2 and grass, then the expected D, far
// distance, three level distances and grass distance.
TEST(RenderPreset, DistanceFactorsAndTheirLimits) {
    struct Case {
        const char* name;
        bool high;
        float foliage, lod0, lod1, lod2, grass;
        float d, far, l0, l1, l2, grass_distance;
    };
    // In the row that raises lod1, lod0 is 400 times 2, or 800, while lod1 at 90 and lod2 at 45
    // are both lifted to 800. In the row limited to D, lod0 would be 2400 and is cut to 225. In
    // the negative row, lod0 would be -240 and stops at 0, and lod2 would be 900 and is cut to
    // 450.
    const Case cases[] = {
        {"foliage 0, high", true, 0, 1, 1, 1, 1, 0, 3000, 0, 0, 0, 80},
        {"foliage 0, standard", false, 0, 1, 1, 1, 1, 0, 1500, 0, 0, 0, 53},
        {"far grows past its floor", true, 4, 1, 1, 1, 1, 3600, 4500, 400, 900, 900, 80},
        {"lod1 below lod0 is raised to it", true, 1, 2, 0.1f, 0.05f, 1, 900, 3000, 800, 800,
         800, 80},
        {"lod0 is limited to D", false, 0.5f, 10, 1, 1, 1, 225, 1500, 225, 225, 225, 53},
        {"a negative lod0 factor stops at 0", false, 1, -1, 0.5f, 2, 0.5f, 450, 1500, 0, 225,
         450, 26.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions o;
        o.high_quality = c.high;
        o.foliage_scale = c.foliage;
        o.lod0_scale = c.lod0;
        o.lod1_scale = c.lod1;
        o.lod2_scale = c.lod2;
        o.grass_scale = c.grass;
        const RenderPreset p = render_preset(o);
        // Compared with a small tolerance, because a factor such as 0.1 has no exact float value.
        EXPECT_FLOAT_EQ(p.foliage_distance, c.d);
        EXPECT_FLOAT_EQ(p.far_distance, c.far);
        EXPECT_FLOAT_EQ(p.lod0_distance, c.l0);
        EXPECT_FLOAT_EQ(p.lod1_distance, c.l1);
        EXPECT_FLOAT_EQ(p.lod2_distance, c.l2);
        EXPECT_FLOAT_EQ(p.grass_distance, c.grass_distance);
    }
}

}  // namespace
}  // namespace qm::world
