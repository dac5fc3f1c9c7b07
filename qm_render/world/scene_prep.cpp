/*
 * Prepares on the CPU what a world frame needs: moving parts, detail levels, the water around the
 * camera and buffers that grow. The slot table links the first two: each tile's origin sits at its
 * own index and must be filled in beforehand, and moved parts borrow slots from the far end.
 * Levels carry over between calls in each tile's switching record, so a part near a limit does not
 * flicker.
 */
#include "qm_render/world/scene_prep.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "qm_core/result.hpp"

namespace qm::world {

// Lists the moving parts of the near visible tiles. An unmoved part uses its tile's slot; a moved
// one gets a spare slot, handed out downwards from the last.
std::vector<MovingPartDraw> moving_parts_list(const gpu::ContinentGpu& continent, std::span<const TileDraw> visible,
                                              const PartOverrides& overrides, bool hide_objects, TileTable& slots) {
    std::vector<MovingPartDraw> list;
    const auto& tiles = continent.scene.tiles;
    const auto tile_count = static_cast<std::int64_t>(tiles.size());
    std::int64_t next = static_cast<std::int64_t>(kTileSlots) - 1;
    for (const TileDraw& entry : visible) {
        if (entry.far) continue;
        const std::uint64_t t = entry.tile;
        check(t < tiles.size() && t < continent.tiles.size(), "a drawn tile has its records");
        const double corner_x = 512.0 * tiles[t].key.x;
        const double corner_z = 512.0 * tiles[t].key.z;
        const auto& parts = continent.tiles[t].moving_parts;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const gpu::MovingPartGpu& part = parts[k];
            if (overrides.hidden.contains(part.hide_id)) continue;
            // Moving parts always count as near.
            if (part.switch_byte != 0 && (part.switch_byte & 1u) == 0) continue;
            const auto moved = overrides.moved.find(part.motion_id);
            if (moved == overrides.moved.end()) {
                list.push_back({t, k, static_cast<std::uint32_t>(t)});
                continue;
            }
            const std::int64_t s = next;
            // Spare slots end where the tiles' own begin. A moved part that finds none is left
            // out, while unmoved ones are still listed.
            if (s < tile_count || s < 0) continue;  // no spare slot is left
            const DVec3& p = moved->second;
            const Vec4& home = slots[t];
            // Shifts the tile's origin by how far the part has moved. With a corner at 1024, a
            // part origin of 10 and a new x of 1040, the shift is 6. Subtracting in double keeps
            // precision far from the world's origin.
            slots[static_cast<std::size_t>(s)] = {
                home[0] + static_cast<float>(p[0] - corner_x - part.origin[0]),
                home[1] + static_cast<float>(p[1] - part.origin[1]),
                home[2] + static_cast<float>(p[2] - corner_z - part.origin[2]), 0.0f};
            list.push_back({t, k, static_cast<std::uint32_t>(s)});
            next = s - 1;
        }
    }
    if (hide_objects) list.clear();
    return list;
}

// Limits are exclusive: with near 100 and far 300, a distance of 100 is already level 1 and 300 is
// level 2.
std::uint8_t plain_level(const gpu::PartRange& range, float d) {
    if (range.near > d) return 0;
    if (range.far > d) return 1;
    return 2;
}

std::uint8_t switched_level(const gpu::PartRange& range, std::uint8_t last, float d) {
    const std::uint8_t a = plain_level(range, 1.05f * d);
    const std::uint8_t b = plain_level(range, 0.95f * d);
    if (b <= last && last <= a) return last;
    return plain_level(range, d);
}

// Returns the new index list, or nothing if the old one still holds. An empty list is a real
// result: no part is shown. Counts are added to, so the caller resets them.
std::optional<std::vector<std::uint32_t>> switch_tile_parts(gpu::PartSwitching& record, const Vec4& origin,
                                                            const RenderOptions& options, PartLevelCounts& counts) {
    bool changed = record.dirty;
    record.dirty = false;
    const std::size_t parts = std::min({record.ranges.size(), record.levels.size(), record.shown.size()});
    for (std::size_t j = 0; j < parts; ++j) {
        const gpu::PartRange& range = record.ranges[j];
        // A part with no switch bits keeps its stored shown flag and is not counted.
        if (range.switch_byte == 0) continue;
        std::uint8_t level = 0;
        if (options.fix_part_level) {
            level = std::min<std::uint8_t>(options.fixed_part_level, 2);
        } else {
            const float x = origin[0] + range.centre[0];
            const float y = origin[1] + range.centre[1];
            const float z = origin[2] + range.centre[2];
            level = switched_level(range, record.levels[j], std::sqrt(x * x + y * y + z * z));
        }
        // Bit n shows the part at level n: 5, binary 101, shows it at levels 0 and 2 but not at 1.
        const auto shown = static_cast<std::uint8_t>((range.switch_byte >> level) & 1u);
        if (shown) ++counts[level];
        changed = changed || level != record.levels[j] || shown != record.shown[j];
        record.levels[j] = level;
        record.shown[j] = shown;
    }
    if (!changed) return std::nullopt;
    std::vector<std::uint32_t> list;
    for (std::size_t j = 0; j < std::min(record.ranges.size(), record.shown.size()); ++j) {
        if (!record.shown[j]) continue;
        const gpu::PartRange& range = record.ranges[j];
        check(range.first <= range.end && range.end <= record.indices.size(), "a part's run lies in its index list");
        list.insert(list.end(), record.indices.begin() + static_cast<std::ptrdiff_t>(range.first),
                    record.indices.begin() + static_cast<std::ptrdiff_t>(range.end));
    }
    return list;
}

void switch_parts(gpu::ContinentGpu& continent, const TileTable& slots, const RenderOptions& options,
                  const gpu::Queue& queue, PartLevelCounts& counts) {
    for (std::size_t i = 0; i < continent.tiles.size() && i < kTileSlots; ++i) {
        gpu::TileGpu& tile = continent.tiles[i];
        if (!tile.part_switching || !tile.parts) continue;
        auto list = switch_tile_parts(*tile.part_switching, slots[i], options, counts);
        if (!list) continue;
        // An empty list needs no write, as the count of zero set below already says so.
        if (!list->empty()) queue.write_buffer(tile.parts->index_buffer, 0, std::as_bytes(std::span(*list)));
        tile.shown_index_count = static_cast<std::uint32_t>(list->size());
    }
}

// The remainder keeps the sign of its input, so negatives are lifted by 4. 3.6 rounds to 4, which
// the mask wraps to page 0.
std::uint32_t season_page(float season) {
    double p = std::fmod(double{season}, 4.0);
    if (p < 0.0) p += 4.0;
    return static_cast<std::uint32_t>(std::round(p)) & 3u;
}

float srgb_to_linear(std::uint8_t value) {
    const double c = value / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// The first tile that contains the camera decides. The result stays at its defaults outside all
// tiles, where there is no water, or above the surface.
UnderWater under_water(const scene::Scene& scene, const DVec3& camera, float season) {
    UnderWater out;
    constexpr double kLeast = -7.0e-46;
    // Values below this still narrow to a float under 512; 511.99999 would round up to 512 and
    // leave the tile.
    constexpr double kBelow = 511.9999847;
    for (const scene::SceneTile& tile : scene.tiles) {
        const double lx = camera[0] - 512.0 * tile.key.x;
        const double lz = camera[2] - 512.0 * tile.key.z;
        if (!(lx >= kLeast && lx < kBelow && lz >= kLeast && lz < kBelow)) continue;
        const auto sample = scene::water_sample(tile, static_cast<float>(lx), static_cast<float>(lz));
        if (!sample) return out;
        const double depth = static_cast<double>(sample->height) - camera[1];
        const auto& pages = scene.library.palettes;
        if (!(depth > 7.0e-46) || pages.empty()) return out;
        // Water colours are the ground page's, in the season of the moment.
        const library::PalettePage& ground = pages[0];
        const std::uint32_t s = pages.size() == 4 ? season_page(season) : 0;
        const auto& colours = ground.seasons[ground.seasons.size() == 4 ? s : 0];
        const auto linear = [&](std::uint8_t index) -> Vec4 {
            check(index < colours.size(), "a water look names a colour of its page");
            const formats::Rgb c = colours[index];
            return {srgb_to_linear(c.red), srgb_to_linear(c.green), srgb_to_linear(c.blue), 0.0f};
        };
        // The second value runs from 4 to 20: a look byte of 51 gives 4 + 16 * 0.2 = 7.2.
        out.water = {static_cast<float>(depth), 4.0f + 16.0f * static_cast<float>(sample->look[2]) / 255.0f, 1.0f,
                     0.0f};
        out.deep = linear(sample->look[0]);
        out.shallow = linear(sample->look[1]);
        return out;
    }
    return out;
}

// Never shrinks, and grows to a power of two: 300 bytes in a buffer of 100 give 512, so small
// increases seldom need a new buffer.
std::uint64_t grown_capacity(std::uint64_t capacity, std::uint64_t bytes) {
    if (bytes <= capacity) return capacity;
    return std::bit_ceil(bytes);
}

// Returns true when the buffer was replaced, so that the caller can renew whatever still refers to
// the old one. Old contents are not copied; the bytes given are written from the start.
bool write_growing(const gpu::Device& device, gpu::Buffer& buffer, std::span<const std::byte> bytes) {
    bool replaced = false;
    const std::uint64_t capacity = grown_capacity(buffer.size(), bytes.size());
    if (capacity != buffer.size()) {
        auto grown = device.create_buffer({buffer.label(), capacity, buffer.usage()});
        check(grown.has_value(), [&] { return "growing \"" + buffer.label() + "\": " + grown.error(); });
        buffer = *grown;
        replaced = true;
    }
    if (!bytes.empty()) device.queue().write_buffer(buffer, 0, bytes);
    return replaced;
}

}  // namespace qm::world
