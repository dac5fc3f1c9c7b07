/*
 * Reads the scene round a load's centre tile, gathers from it what the session keeps, and turns
 * the rest into GPU data for the renderer. The step made by continent_render_step does this in a
 * fixed order: load, check for an animated body, copy out the plant and site maps, then build. The
 * build consumes the scene, so the copies have to come first. install_continent later unpacks the
 * finished data into the renderer.
 */
#include "qm_client/walk/frame/continent.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <memory>
#include <utility>

#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/scene/load.hpp"
#include "qm_render/scene/upload_clock.hpp"
#include "qm_render/world/renderer.hpp"

namespace qm::walk {

namespace {

// Both halves go through 32 bits first; a negative z widened directly would fill the x half with
// ones. Tile (-2, 3) gives 0xFFFFFFFE00000003.
std::uint64_t tile_key(TileKey key) {
    return std::uint64_t{static_cast<std::uint32_t>(key.x)} << 32 | static_cast<std::uint32_t>(key.z);
}

constexpr std::uint8_t kLogStage = 6;
constexpr std::uint8_t kSecondSites = 1;

}  // namespace

std::expected<void, Failure> check_animated_asset(const scene::Scene& scene) {
    if (!scene.bodies || scene.bodies->empty() || scene.bodies->front().clips.empty())
        return std::unexpected(Failure::of(kNoAnimatedCharacterAsset));
    return {};
}

std::uint32_t default_body_count(const scene::Scene& scene) {
    std::uint64_t largest = 0;
    bool any = false;
    for (const auto& [code, mount] : scene.mounts) {
        largest = std::max(largest, mount.body);
        any = true;
    }
    for (const auto& [code, body] : scene.creatures) {
        largest = std::max(largest, body);
        any = true;
    }
    if (!any) return 1;
    // Body indices come from lists that fit in memory; a u32 holds one past any of them.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(largest, 0xFFFFFFFEu) + 1);
}

std::map<std::uint64_t, session::PlantTile> scene_plant_tiles(const scene::Scene& scene) {
    std::map<std::uint64_t, session::PlantTile> out;
    for (const scene::SceneTile& tile : scene.tiles) {
        session::PlantTile entry;
        entry.sites = tile.client.plant_sites[0];
        entry.slot_codes = tile.client.slot_tables[0];
        for (std::size_t i = 0; i < plant::kSlotCount; ++i) {
            // A slot code that the scene has no species for counts as having no log model, the
            // same as a species without that stage.
            const auto found = scene.species.find(entry.slot_codes[i]);
            entry.has_stage6_model[i] = found != scene.species.end() && found->second.stages[kLogStage].has_value();
        }
        out.insert_or_assign(tile_key(tile.key), std::move(entry));
    }
    return out;
}

std::map<std::uint64_t, session::SiteTile> scene_site_tiles(const scene::Scene& scene) {
    std::map<std::uint64_t, session::SiteTile> out;
    for (const scene::SceneTile& tile : scene.tiles) {
        session::SiteTile entry;
        entry.sites = tile.client.plant_sites[kSecondSites];
        entry.entries.reserve(tile.client.anchors.size());
        // An anchor's first twelve stored bytes: species, stage, variant and x, then y.
        for (const formats::PlantAnchor& a : tile.client.anchors) {
            // Species fills bits 0 to 15, stage starts at 16, variant at 24 and the bits of x at
            // 32. Species 0x1234, stage 5, variant 2 and x = 1.5 give 0x3FC0000002051234.
            const std::uint64_t word = std::uint64_t{a.species} | std::uint64_t{a.stage} << 16 |
                                       std::uint64_t{a.variant} << 24 |
                                       std::uint64_t{std::bit_cast<std::uint32_t>(a.position.x)} << 32;
            entry.entries.emplace_back(word, std::bit_cast<std::uint32_t>(a.position.y));
        }
        out.insert_or_assign(tile_key(tile.key), std::move(entry));
    }
    return out;
}

session::RenderStep continent_render_step(const world::WorldRenderer& renderer) {
    // The step holds its own copy of the context and no reference to the renderer, so it can run
    // on another thread later.
    return [context = renderer.gpu_context()](
               const session::ContinentLoadJob& job) -> std::expected<session::RenderedScene, Failure> {
        using Clock = std::chrono::steady_clock;
        const auto ms_since = [](Clock::time_point t) {
            return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        };
        const Clock::time_point start = Clock::now();
        auto scene = scene::load_checked(job.folder, TileKey{job.tile_x, job.tile_z}, job.radius);
        if (!scene) return std::unexpected(Failure::of(scene.error()));
        if (auto animated = check_animated_asset(*scene); !animated) return std::unexpected(animated.error());
        session::RenderedScene rendered;
        rendered.plant_tiles = scene_plant_tiles(*scene);
        rendered.site_tiles = scene_site_tiles(*scene);
        // The tile and body counts are read here because the scene is moved away in the build
        // below.
        const std::uint64_t tiles = scene->tiles.size();
        const std::uint32_t bodies = default_body_count(*scene);
        session::StreamTimes times;
        times.tiles_ms = ms_since(start);
        const Clock::time_point built = Clock::now();
        const double upload_before = gpu::upload_clock_ms();
        auto continent = gpu::build_continent_gpu(context, std::move(*scene), false, job.detail, bodies);
        if (!continent) return std::unexpected(Failure::of(continent.error()));
        times.upload_ms = gpu::upload_clock_ms() - upload_before;
        // Mesh time is what remains of the build after uploading. The two figures come from
        // separate clocks, so a small negative remainder is raised to 0.
        times.meshes_ms = std::max(ms_since(built) - times.upload_ms, 0.0);
        rendered.times = times;
        rendered.gpu.data = std::make_shared<gpu::ContinentGpu>(std::move(*continent));
        rendered.scene_tiles = tiles;
        return rendered;
    };
}

void install_continent(world::WorldRenderer& renderer, session::ContinentGpu gpu) {
    // Only the render step above fills the data, always with a continent.
    auto continent = std::static_pointer_cast<gpu::ContinentGpu>(std::move(gpu.data));
    if (!continent) return;
    // Moves the continent out of the shared object, so another holder of the same pointer would be
    // left with a moved-from one.
    renderer.install_continent(std::move(*continent));
}

}  // namespace qm::walk
