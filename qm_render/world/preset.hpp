#pragma once

// The quality-dependent sizes and draw distances of a frame.

#include <cstdint>

#include "qm_render/world/render_options.hpp"

namespace qm::world {

struct RenderPreset {
    bool standard = true;
    std::uint32_t internal_height = 1080;
    std::uint64_t cascade_count = 2;
    std::uint32_t shadow_map_size = 1024;
    float shadow_distance = 60.0f;
    float grass_distance = 0.0f;
    float foliage_distance = 0.0f;  // D, the object draw distance
    float far_distance = 0.0f;      // terrain view distance, the fog's end
    float lod0_distance = 0.0f;
    float lod1_distance = 0.0f;
    float lod2_distance = 0.0f;
    float tile_lod_distance = 240.0f;
    float burst_distance = 30.0f;
    // Frame budgets and two further values, carried for their readers elsewhere.
    std::uint64_t triangle_budget = 1'000'000;
    std::uint64_t texture_budget_bytes = 201'326'592;
    std::uint32_t draw_budget = 800;
    std::uint32_t shadow_draw_budget = 250;
    std::uint64_t further_a = 60;
    std::uint64_t further_b = 256;
    friend bool operator==(const RenderPreset&, const RenderPreset&) = default;
};

RenderPreset render_preset(const RenderOptions& options);

}  // namespace qm::world
