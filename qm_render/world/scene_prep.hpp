#pragma once

// The frame's preparation between the view and the passes: the moving parts to draw (hidden
// ones left out, moved ones placed through spare tile slots counted down from 959), the
// distance switching of static parts, the water over the camera, and the growth of the
// per-frame buffers.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "qm_render/camera/projection.hpp"
#include "qm_render/gpu/buffer.hpp"
#include "qm_render/gpu/device.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/world/draw_lists.hpp"
#include "qm_render/world/render_options.hpp"

namespace qm::world {

struct MovingPartDraw {
    std::uint64_t tile = 0;
    std::uint64_t part = 0;  // in the tile's moving parts
    std::uint32_t slot = 0;  // the instance the part is drawn with
    friend bool operator==(const MovingPartDraw&, const MovingPartDraw&) = default;
};

// The walk's parts not to draw and the world positions of moved ones, by their ids.
struct PartOverrides {
    std::set<std::uint64_t> hidden;
    std::map<std::uint64_t, DVec3> moved;
};

// Moving parts of the near visible tiles. A moved part takes the next spare slot from 959
// down while one is left above the scene's own tiles, else it is not drawn. The hide-objects
// switch empties the list after the slots were given out.
std::vector<MovingPartDraw> moving_parts_list(const gpu::ContinentGpu& continent, std::span<const TileDraw> visible,
                                              const PartOverrides& overrides, bool hide_objects, TileTable& slots);

// The level of a part at distance d: 0 nearer than `near`, 1 nearer than `far`, else 2.
std::uint8_t plain_level(const gpu::PartRange& range, float d);
// The level a switched part takes, keeping its last one within 5 % of a threshold.
std::uint8_t switched_level(const gpu::PartRange& range, std::uint8_t last, float d);

// Per level 0 to 2, the switched parts shown at it this frame.
using PartLevelCounts = std::array<std::uint32_t, 3>;

// One tile's switching: new levels and shown flags, and, when anything changed (or the record
// was dirty), the shown parts' indices to write (empty when none is shown). None when nothing
// is to be written.
std::optional<std::vector<std::uint32_t>> switch_tile_parts(gpu::PartSwitching& record, const Vec4& origin,
                                                            const RenderOptions& options, PartLevelCounts& counts);

// Every tile with a switching record and a parts mesh: levels, one queue write of the shown
// indices when they changed, and the shown index count.
void switch_parts(gpu::ContinentGpu& continent, const TileTable& slots, const RenderOptions& options,
                  const gpu::Queue& queue, PartLevelCounts& counts);

// The post block's water rows for a camera under the surface, all zero above it.
struct UnderWater {
    Vec4 water{};
    Vec4 deep{};
    Vec4 shallow{};
    friend bool operator==(const UnderWater&, const UnderWater&) = default;
};
// The palette page of a season value: its phase rounded (halves away from zero), AND 3.
std::uint32_t season_page(float season);
// The standard sRGB transfer of one byte into linear light.
float srgb_to_linear(std::uint8_t value);
UnderWater under_water(const scene::Scene& scene, const DVec3& camera, float season);

// A per-frame buffer's next capacity for `bytes`: kept when it holds them, else the smallest
// power of two that does.
std::uint64_t grown_capacity(std::uint64_t capacity, std::uint64_t bytes);
// Replaces `buffer` by one of the grown capacity (same label and usage) when the bytes do not
// fit, then writes them at offset 0 when there are any. Returns whether it was replaced.
bool write_growing(const gpu::Device& device, gpu::Buffer& buffer, std::span<const std::byte> bytes);

}  // namespace qm::world
