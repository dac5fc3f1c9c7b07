// test-labels: character_gpu
#include "qm_render/lib/budget.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm::gpu {
namespace {

bool ends_with(const std::string& text, std::string_view tail) { return text.ends_with(tail); }

// Sits exactly on the four desktop limits: 1,600,000 + 500,000 is the 2,100,000 triangles main and
// shadow share, and 402,653,184 bytes is 384 x 1,048,576. Adding one to any of these counters
// therefore tips the verdict.
FrameRenderStats at_desktop_budget() {
    FrameRenderStats s;
    s.main_triangles = 1'600'000;
    s.shadow_triangles = 500'000;
    s.draws = 1'500;
    s.shadow_draws = 500;
    s.texture_bytes = 402'653'184;
    return s;
}

TEST(BudgetReport, ExactlyAtEveryBudgetIsWithinOneMoreIsOver) {
    struct Case {
        const char* name;
        std::function<void(FrameRenderStats&)> change;
        std::string_view verdict;
    };
    // Each change is applied to a new frame at the budget, so the cases do not build on each other
    // and their order does not matter.
    const Case cases[] = {
        {"at every budget", [](FrameRenderStats&) {}, kWithinBudget},
        {"one more main triangle", [](FrameRenderStats& s) { ++s.main_triangles; }, kOverBudget},
        {"one more shadow triangle", [](FrameRenderStats& s) { ++s.shadow_triangles; }, kOverBudget},
        {"one more draw", [](FrameRenderStats& s) { ++s.draws; }, kOverBudget},
        {"one more shadow draw", [](FrameRenderStats& s) { ++s.shadow_draws; }, kOverBudget},
        {"one more texture byte", [](FrameRenderStats& s) { ++s.texture_bytes; }, kOverBudget},
        {"triangles that overflow when added",
         [](FrameRenderStats& s) {
             s.main_triangles = 1;
             // Added to the 1 above, this wraps to 0, which a check on the plain sum would accept.
             s.shadow_triangles = ~std::uint64_t{0};
         },
         kOverBudget},
        {"what the budgets do not count",
         [](FrameRenderStats& s) {
             // None of the fields set here is read by within_budget, so even extreme values must
             // leave the verdict alone.
             s.far_chunk_bytes = ~std::uint64_t{0};
             s.character_mesh_bytes = ~std::uint64_t{0};
             s.plants = s.tufts = s.litter_resting = s.litter_moving = s.characters = 4'000'000'000u;
             s.far_forest_draws = 9'999;
             s.gpu_ms = 1000.0f;
             s.cpu_ms = s.slowest_far_chunk_ms = 1000.0f;
             s.pass_ms.fill(500.0f);
         },
         kWithinBudget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRenderStats s = at_desktop_budget();
        c.change(s);
        const std::string line = budget_report(s, 1);
        // The separator is part of the expected ending, so the verdict has to stand as its own
        // last section.
        EXPECT_TRUE(ends_with(line, "; " + std::string(c.verdict))) << line;
        EXPECT_TRUE(line.starts_with("desktop tier: ")) << line;
    }
    // The desktop's frame is over the smaller tier's budgets.
    EXPECT_TRUE(ends_with(budget_report(at_desktop_budget(), 0), "; OVER BUDGET"));
}

TEST(BudgetReport, GpuTimesListThePassesThatRan) {
    FrameRenderStats s;
    EXPECT_EQ(gpu_time_text(s), "not measured");
    s.gpu_ms = 4.5f;
    // A total without any pass time leaves the list empty but keeps its brackets.
    EXPECT_EQ(gpu_time_text(s), "4.50 ms (passes )");
    // Passes at 0 are dropped without a placeholder, so the text gives the times in pass order but
    // not which pass each belongs to.
    s.pass_ms = {1.25f, 0, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(gpu_time_text(s), "4.50 ms (passes 1.25, 3.00)");
}

// Pins the wording, order and rounding of the full line. Nearly every counter has its own value,
// so two swapped fields would change the text.
TEST(BudgetReport, TheWholeLine) {
    FrameRenderStats s;
    s.gpu_ms = 4.5f;
    s.main_triangles = 900'000;
    s.shadow_triangles = 50'000;
    // The three parts add up to the main count of 900,000; the report prints them as given and
    // does not check the sum.
    s.terrain_triangles = 600'000;
    s.far_forest_triangles = 200'000;
    s.plant_triangles = 100'000;
    s.texture_bytes = 10'485'760;
    s.far_chunk_bytes = 1'572'864;
    // Just above 0.05 MB (52,428.8 bytes), so one decimal rounds it up to "0.1"; one byte less
    // would print "0.0".
    s.character_mesh_bytes = 52'429;
    s.pass_ms = {1.25f, 0, 3, 0, 0, 0, 0, 0};
    s.draws = 640;
    s.shadow_draws = 120;
    s.far_forest_draws = 35;
    s.plants = 1'200;
    s.tufts = 8'000;
    s.litter_resting = 300;
    s.litter_moving = 7;
    s.far_chunks = 44;
    s.forest_chunks_in_view = 90;
    s.bare_forest_chunks = 12;
    s.characters = 3;
    s.slowest_far_chunk_ms = 0.37f;
    s.cpu_ms = 6.13f;
    EXPECT_EQ(budget_report(s, 0),
              "Apple TV tier: triangles 900000 + 50000 shadow / 1000000 (main: terrain 600000, far forest 200000, "
              "plants 100000); draws 640 / 800 (far forest 35), shadow 120 / 250; textures 10.0 / 192 MB; "
              "plants 1200, tufts 8000, leaves 300 resting + 7 moving, far chunks 44 (1.5 MB, slowest build 0.37 ms), "
              "forest chunks in view 90 (12 bare); characters 3 (0.1 MB of meshes); CPU 6.13 ms; GPU 4.50 ms "
              "(passes 1.25, 3.00); within budget");
    // Any selector other than 0 picks the desktop tier, so 7 must behave as 1 does.
    EXPECT_NE(budget_report(s, 7).find("desktop tier: "), std::string::npos);
    EXPECT_NE(budget_report(s, 7).find("/ 384 MB"), std::string::npos);
}

TEST(BudgetReport, WhatTheDeviceHoldsComesBeforeTheVerdictInExactNumbers) {
    FrameRenderStats s;
    // Filled by position, so the values depend on the member order of LiveCounts.
    s.held = LiveCounts{319, 79, 82, 2, 46, 21, 2, 93'885'584};
    const std::string line = budget_report(s, 1);
    const std::string held =
        "holds buffers 319, images 79, views 82, samplers 2, descriptor sets 46, pipelines 21, command buffers 2, "
        "device bytes 93885584";
    EXPECT_EQ(held_text(*s.held), held);
    // The frame has no GPU time and its other counters are 0, which gives "not measured" and a
    // verdict within budget.
    EXPECT_TRUE(line.ends_with("GPU not measured; " + held + "; within budget")) << line;
    // What is held never moves the verdict.
    s.held->device_bytes = std::int64_t{1} << 40;
    // 2^40 bytes is far above the 384 MB texture limit, but that limit is compared with
    // texture_bytes alone.
    EXPECT_TRUE(budget_report(s, 1).ends_with("; within budget"));
}

}  // namespace
}  // namespace qm::gpu
