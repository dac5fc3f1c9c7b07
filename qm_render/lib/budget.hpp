#pragma once

// The render budget line: one drawn world frame's cost against the budgets of a hardware tier,
// ending in a verdict.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qm_render/gpu/device.hpp"

namespace qm::gpu {

inline constexpr std::string_view kWithinBudget = "within budget";
inline constexpr std::string_view kOverBudget = "OVER BUDGET";
inline constexpr std::size_t kRenderPasses = 8;

// What the world renderer counts in one frame.
struct FrameRenderStats {
    std::optional<float> gpu_ms;
    std::uint64_t main_triangles = 0;
    std::uint64_t shadow_triangles = 0;
    // Parts of the main count.
    std::uint64_t terrain_triangles = 0;
    std::uint64_t far_forest_triangles = 0;
    std::uint64_t plant_triangles = 0;
    std::uint64_t texture_bytes = 0;
    std::uint64_t far_chunk_bytes = 0;
    std::uint64_t character_mesh_bytes = 0;
    std::array<float, kRenderPasses> pass_ms{};  // in pass order; 0 for a pass that did not run
    std::uint32_t draws = 0;
    std::uint32_t shadow_draws = 0;
    std::uint32_t far_forest_draws = 0;
    std::uint32_t plants = 0;
    std::uint32_t tufts = 0;
    std::uint32_t litter_resting = 0;
    std::uint32_t litter_moving = 0;
    std::uint32_t far_chunks = 0;
    std::uint32_t forest_chunks_in_view = 0;
    std::uint32_t bare_forest_chunks = 0;
    std::uint32_t characters = 0;
    float slowest_far_chunk_ms = 0.0f;
    float cpu_ms = 0.0f;
    // What the device held once the frame was submitted, when the renderer asked.
    std::optional<LiveCounts> held;
    friend bool operator==(const FrameRenderStats&, const FrameRenderStats&) = default;
};

struct TierBudget {
    std::string_view name;
    std::uint64_t triangles = 0;  // main + shadow
    std::uint32_t draws = 0;
    std::uint32_t shadow_draws = 0;
    std::uint64_t texture_bytes = 0;
};

inline constexpr TierBudget kDesktopBudget{"desktop", 2'100'000, 1'500, 500, std::uint64_t{384} << 20};
inline constexpr TierBudget kAppleTvBudget{"Apple TV", 1'000'000, 800, 250, std::uint64_t{192} << 20};

// Any non-zero selector is the desktop tier, 0 the Apple TV tier.
const TierBudget& tier_budget(std::uint8_t selector);

// "{total} ms (passes {each pass above 0})", or "not measured" without a GPU time.
std::string gpu_time_text(const FrameRenderStats& stats);

// Within budget when the triangles, draws, shadow draws and texture bytes are each at most
// the tier's.
bool within_budget(const FrameRenderStats& stats, const TierBudget& tier);

// "holds buffers {n}, images {n}, views {n}, samplers {n}, descriptor sets {n}, pipelines {n},
// command buffers {n}, device bytes {n}": exact numbers, so that two frames compare.
std::string held_text(const LiveCounts& held);

// With the held objects, their text comes between the GPU time and the verdict.
std::string budget_report(const FrameRenderStats& stats, std::uint8_t selector);

}  // namespace qm::gpu
