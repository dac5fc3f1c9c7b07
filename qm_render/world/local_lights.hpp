#pragma once

// The frame's local lights: campfires and lanterns of every loaded tile, nearest first and at
// most 1,024, as the "lights" records; the 16 x 16 grid of 32 m cells round the camera that
// lists up to 16 of them a cell for the shaders; and the glows of lanterns and misty lights
// for the post pass. Everything is rebuilt every frame; the caps keep both buffers fixed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qm_formats/client_tile.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/scene/scene.hpp"
#include "qm_render/world/uniforms.hpp"

namespace qm::world {

inline constexpr std::size_t kMostLights = 1024;
inline constexpr std::size_t kLightRecordBytes = 32;
inline constexpr std::size_t kGridSide = 16;
inline constexpr std::size_t kGridCells = kGridSide * kGridSide;
inline constexpr float kGridCell = 32.0f;
inline constexpr std::size_t kLightsPerCell = 16;
inline constexpr std::size_t kGridListStart = 2 * kGridCells;                            // word 512
inline constexpr std::size_t kGridWords = kGridListStart + kGridCells * kLightsPerCell;  // 4,608
inline constexpr std::size_t kMostGlows = 32;
inline constexpr float kLanternGlobe = 0.15f;  // the globe's radius in the shaders' Loom

struct LightCandidate {
    float distance_squared = 0.0f;
    Vec3 position{};  // camera-relative
    float radius = 0.0f;
    Vec3 colour{};
    float packed = 0.0f;
    bool lantern = false;
    float mist = 0.0f;
    friend bool operator==(const LightCandidate&, const LightCandidate&) = default;
};

// The kind's low 2 bits, the style from bit 2 and the seed's low 14 bits from bit 10: at most
// 2^24 - 1, exact in f32.
float packed_light_word(std::uint8_t kind, std::uint8_t style, std::uint16_t seed);

// A tile's light placed from the tile's slot origin (its corner relative to the camera). The
// stored code carries the kind in its low byte and the style in the next.
LightCandidate light_candidate(const formats::LocalLight& light, const Vec4& slot);

// Every light of the tiles with a slot (scene order, then stored order), sorted nearest
// first by the squared distances' IEEE total order with equal distances kept in that order,
// and cut to the nearest 1,024.
std::vector<LightCandidate> gather_lights(std::span<const scene::SceneTile> tiles,
                                          std::span<const Vec4> slots);

// The cells [low, high) one axis of a light's square of reach covers; empty when it misses.
std::pair<std::uint32_t, std::uint32_t> cells_touched(float coordinate, float radius, float origin);

struct LightFrame {
    std::vector<std::byte> lights;  // 32 bytes a kept light; empty leaves the buffer alone
    std::array<std::uint32_t, kGridWords> grid{};
    std::vector<Vec4> glows;  // light index, mist radius, 0, 0; nearest first
    std::vector<GlowSphere> glow_spheres;
};

// The records, grid image and glows of lights already sorted and cut by `gather_lights`.
LightFrame light_frame(std::span<const LightCandidate> kept,
                       const std::array<float, 2>& grid_origin);

// The frame's lights round a grid at `grid_origin`: without a loaded scene no light, no glow
// and every grid word 0; with one, its tiles' lights placed by their slots.
LightFrame frame_lights(const scene::Scene* scene, std::span<const Vec4> slots,
                        const std::array<float, 2>& grid_origin);

}  // namespace qm::world
