/*
 * Turns the render options into the sizes, distances and budgets of a frame: the quality flag
 * picks one of two columns, and the scale factors stretch the grass, foliage and level distances.
 * Nothing is kept between calls, so equal options give equal presets.
 */
#include "qm_render/world/preset.hpp"

#include <algorithm>

namespace qm::world {

RenderPreset render_preset(const RenderOptions& o) {
    const bool high = o.high_quality;
    RenderPreset p;
    p.standard = !high;
    p.internal_height = 1080;
    p.cascade_count = high ? 3 : 2;
    p.shadow_map_size = high ? 2048 : 1024;
    p.shadow_distance = high ? 150.0f : 60.0f;
    p.grass_distance = (high ? 80.0f : 53.0f) * o.grass_scale;
    const float d = (high ? 900.0f : 450.0f) * o.foliage_scale;
    p.foliage_distance = d;
    // A quarter beyond D, but not below the column's floor: in high, D 900 gives 1125 and 3000
    // wins, while D 3600 gives 4500.
    p.far_distance = std::max(1.25f * d, high ? 3000.0f : 1500.0f);
    // Each level is limited to D first, then to at least the level before it.
    p.lod0_distance = std::max(std::min((high ? 400.0f : 240.0f) * o.lod0_scale, d), 0.0f);
    p.lod1_distance =
        std::max(std::min((high ? 900.0f : 450.0f) * o.lod1_scale, d), p.lod0_distance);
    p.lod2_distance =
        std::max(std::min((high ? 900.0f : 450.0f) * o.lod2_scale, d), p.lod1_distance);
    p.tile_lod_distance = high ? 400.0f : 240.0f;
    p.burst_distance = high ? 45.0f : 30.0f;
    p.triangle_budget = high ? 2'100'000 : 1'000'000;
    p.texture_budget_bytes = high ? 402'653'184 : 201'326'592;
    p.draw_budget = high ? 1500 : 800;
    p.shadow_draw_budget = high ? 500 : 250;
    p.further_a = high ? 150 : 60;
    p.further_b = high ? 512 : 256;
    return p;
}

}  // namespace qm::world
