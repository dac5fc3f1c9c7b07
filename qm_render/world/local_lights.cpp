/*
 * Turns the local lights of a scene's tiles into the data of one frame: packed light records, a
 * grid of cells listing the lights that reach them, and the glows. frame_lights runs the two
 * stages, gather_lights to place, sort and cut the candidates, then light_frame to pack them. A
 * light's index in the sorted list ties records, grid and glows together. Nearest-first order also
 * decides who is kept when a list is full.
 */
#include "qm_render/world/local_lights.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstring>

namespace qm::world {

// Two bits of kind, eight of style and fourteen of seed make 24 bits, which a float holds exactly.
// Kind 1, style 2 and seed 3 give 1 + 8 + 3072 = 3081. A wider field would lose its low bits.
float packed_light_word(std::uint8_t kind, std::uint8_t style, std::uint16_t seed) {
    const std::uint32_t word = (kind & 3u) + 4u * style + 1024u * (seed & 0x3FFFu);
    return static_cast<float>(word);
}

LightCandidate light_candidate(const formats::LocalLight& light, const Vec4& slot) {
    const auto kind = static_cast<std::uint8_t>(light.light_code & 0xFFu);
    const auto style = static_cast<std::uint8_t>((light.light_code >> 8) & 0xFFu);
    LightCandidate c;
    c.position = {slot[0] + light.position.x, slot[1] + light.position.y,
                  slot[2] + light.position.z};
    c.distance_squared = c.position[0] * c.position[0] + c.position[1] * c.position[1] +
                         c.position[2] * c.position[2];
    c.radius = light.radius;
    c.colour = light.colour;
    c.packed = packed_light_word(kind, style, light.light_word);
    c.lantern = kind == 1;
    c.mist = light.light_param;
    return c;
}

std::vector<LightCandidate> gather_lights(std::span<const scene::SceneTile> tiles,
                                          std::span<const Vec4> slots) {
    std::vector<LightCandidate> all;
    // A tile without a slot has no place relative to the camera; the loader keeps a scene
    // within the slots, so this only guards the bound.
    const std::size_t placed = std::min(tiles.size(), slots.size());
    for (std::size_t i = 0; i < placed; ++i)
        for (const formats::LocalLight& light : tiles[i].client.lights)
            all.push_back(light_candidate(light, slots[i]));
    // The strong order gives even NaN distances a place, as the sort needs a consistent order.
    // Equal distances stay in tile order.
    std::stable_sort(all.begin(), all.end(), [](const LightCandidate& a, const LightCandidate& b) {
        return std::strong_order(a.distance_squared, b.distance_squared) < 0;
    });
    // Cutting after the sort drops the farthest lights.
    if (all.size() > kMostLights) all.resize(kMostLights);
    return all;
}

// Gives a half-open range of cells along one axis. A light reaching from 2.3 to 4.1 cells past the
// origin gives {2, 5}; one wholly outside the grid gives an empty range.
std::pair<std::uint32_t, std::uint32_t> cells_touched(float coordinate, float radius,
                                                      float origin) {
    const auto side = static_cast<double>(kGridSide);
    const double low = std::floor((coordinate - radius - origin) / kGridCell);
    double high = std::floor((coordinate + radius - origin) / kGridCell);
    if (std::isnan(high)) high = 0.0;
    high += 1.0;
    // Clamped while still a double, because converting a negative, NaN or too large value to an
    // unsigned integer is undefined.
    const double from = !(low >= 0.0) ? 0.0 : std::min(low, side);
    const double to = !(high > 0.0) ? 0.0 : std::min(high, side);
    return {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)};
}

LightFrame light_frame(std::span<const LightCandidate> kept,
                       const std::array<float, 2>& grid_origin) {
    LightFrame out;
    std::array<std::vector<std::uint32_t>, kGridCells> cells;
    out.lights.resize(std::min(kept.size(), kMostLights) * kLightRecordBytes);
    for (std::size_t l = 0; l < kept.size() && l < kMostLights; ++l) {
        const LightCandidate& c = kept[l];
        const std::array<float, 8> record{c.position[0], c.position[1], c.position[2], c.radius,
                                          c.colour[0],   c.colour[1],   c.colour[2],   c.packed};
        // The record is 32 bytes, so kLightRecordBytes must not be more.
        std::memcpy(out.lights.data() + l * kLightRecordBytes, record.data(), kLightRecordBytes);
        if ((c.lantern || c.mist > 0.0f) && out.glows.size() < kMostGlows) {
            // Both glow lists grow together, so one index serves for both.
            out.glows.push_back({static_cast<float>(l), c.mist, 0.0f, 0.0f});
            out.glow_spheres.push_back(
                {c.position, std::max(c.mist, c.lantern ? kLanternGlobe : 0.0f)});
        }
        const auto [column_low, column_high] =
            cells_touched(c.position[0], c.radius, grid_origin[0]);
        const auto [row_low, row_high] = cells_touched(c.position[2], c.radius, grid_origin[1]);
        for (std::uint32_t row = row_low; row < row_high; ++row)
            for (std::uint32_t column = column_low; column < column_high; ++column) {
                auto& cell = cells[row * kGridSide + column];
                // A full cell passes over later lights, which are the farther ones when `kept`
                // comes sorted.
                if (cell.size() < kLightsPerCell) cell.push_back(static_cast<std::uint32_t>(l));
            }
    }
    auto at = static_cast<std::uint32_t>(kGridListStart);
    for (std::size_t c = 0; c < kGridCells; ++c) {
        // Each cell has a start and a count, the start measured from the beginning of `grid`. If
        // cell 0 holds three lights, cell 1 starts at kGridListStart + 3. Empty cells get a start
        // too, with count 0.
        out.grid[2 * c] = at;
        out.grid[2 * c + 1] = static_cast<std::uint32_t>(cells[c].size());
        for (const std::uint32_t index : cells[c]) out.grid[at++] = index;
    }
    return out;
}

LightFrame frame_lights(const scene::Scene* scene, std::span<const Vec4> slots,
                        const std::array<float, 2>& grid_origin) {
    if (!scene) return {};
    return light_frame(gather_lights(scene->tiles, slots), grid_origin);
}

}  // namespace qm::world
