// A world frame of the sample continent with a crowd of 50 characters dressed alike, against
// the same frame without them. The crowd costs one build per level of detail, whatever its
// size; the counters say how many builds were made and how many characters were drawn.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/ratio.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/gpu/gpu.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/scene/load.hpp"
#include "qm_render/world/renderer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace {

using namespace qm;

// Blocks until the device has finished its submitted work, for at most ten seconds. A failed wait
// ends the program, since later timings would mean nothing.
void wait(const gpu::Device& device) {
    if (!device.poll(gpu::PollType::wait_all(std::chrono::seconds(10)))) std::exit(1);
}

// Setup goes from device to sample pack, scene, renderer and a warm-up, and any step that fails
// skips the benchmark with its reason. The timed part is one call of `frame` with the full crowd.
void BM_WorldFrameCrowdOfFifty(benchmark::State& state) {
    auto instance = gpu::Instance::create(gpu::InstanceDescriptor::from_env());
    if (!instance) return state.SkipWithError(instance.error().c_str());
    auto adapter = instance->request_adapter({});
    if (!adapter) return state.SkipWithError(adapter.error().c_str());
    gpu::DeviceDescriptor d;
    d.label = "character crowd bench";
    d.required_limits.max_texture_dimension_2d = adapter->limits().max_texture_dimension_2d;
    auto device = adapter->request_device(d);
    if (!device) return state.SkipWithError(device.error().c_str());

    qm::testing::TempFolder folder;
    if (!packgen::write_sample_pack(folder.path())) return state.SkipWithError("the sample pack could not be written");
    auto scene = scene::load_checked(folder.path(), {0, 0}, 1);
    if (!scene || !scene->bodies) return state.SkipWithError("the sample has no bodies");
    // The first body that wears gear, in the first family of its gear.
    character::CharacterDraw person;
    bool dressed = false;
    for (const scene::CharacterBuild& build : scene->builds) {
        // A build needs gear to dress the character and a non-empty body range, because the first
        // body of that range is the one used.
        if (build.gear.empty() || build.start >= build.end) continue;
        person.body = build.start;
        const auto& [code, family] = *build.gear.begin();
        // The slot comes from the pack's data, so it is held to the last gear entry and cannot
        // index past the array.
        person.gear[std::min<std::size_t>(family.slot, person.gear.size() - 1)] = code;
        dressed = true;
        break;
    }
    if (!dressed) return state.SkipWithError("the sample has no gear");
    // The count is read here because the scene is moved into the continent resources below.
    const auto body_count = static_cast<std::uint32_t>(scene->bodies->size());

    constexpr auto format = gpu::TextureFormat::rgba8unorm_srgb;
    // The format and the 320 by 180 size are those of the texture created further down, which the
    // frames are drawn into.
    auto renderer = world::create_world_renderer(*device, format, 320, 180, false);
    if (!renderer) return state.SkipWithError(renderer.error().c_str());
    auto built = gpu::create_continent_resources(renderer->gpu_context(), std::move(*scene), false, body_count);
    if (!built) return state.SkipWithError(built.error().c_str());
    renderer->install_continent(std::move(*built));
    CameraView view;
    view.eye = {230.0, 13.0, 330.0};
    // A quarter turn to the negative side faces down the z axis, where the crowd runs from z 326
    // to z 277, in five columns between x 226 and x 234.
    view.yaw = -1.5708;
    std::vector<character::CharacterDraw> crowd;
    for (int i = 0; i < 50; ++i) {
        character::CharacterDraw c = person;
        // Keys run from 1 to 50, so each copy of the same person counts as an entity of its own.
        c.entity_key = static_cast<std::uint64_t>(i + 1);
        // From 4 m to 53 m ahead, across all three levels.
        c.position = {226.0 + (i % 5) * 2.0, 10.0, 326.0 - i};
        crowd.push_back(c);
    }
    auto texture = device->create_texture({.label = "bench frame",
                                           .size = {320, 180, 1},
                                           .format = format,
                                           .usage = gpu::TextureUsage::render_attachment});
    if (!texture) return state.SkipWithError(texture.error().c_str());
    const world::FrameTarget target = world::FrameTarget::of(*texture);
    world::RenderOptions options;
    options.sky.orbits.axial_tilt_deg = 23.44;
    options.sky.planet_radius_m = 100000.0;
    options.hour = 10.0f;
    world::FrameReport last;
    std::uint64_t builds = 0;
    // One complete frame: hand over the characters, record, then wait for the device, so a timing
    // covers the drawing as well as the recording. `builds` adds up over every call, warm-up and
    // empty frames included, while `last` keeps the newest report alone.
    auto frame = [&](std::span<const character::CharacterDraw> characters) {
        renderer->set_characters(characters);
        auto report = renderer->record_frame(view, options, target);
        if (!report) std::exit(1);
        last = *report;
        builds += report->builds_taken;
        wait(*device);
    };
    // Warm: the worker's builds arrive and are taken in over the first frames.
    for (int i = 0; i < 200 && (i < 3 || !renderer->character_cache().pending.empty()); ++i) {
        frame(crowd);
        // The pause gives the worker time to deliver. At least three frames run even if nothing is
        // pending yet, and the cap of 200 stops the loop after about a second of pauses if builds
        // stay pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto _ : state) frame(crowd);
    // Wall time is used because a frame spends part of its time blocked on the device, which a
    // clock of the thread's CPU time would leave out.
    state.counters["ratio"] = bench::speed_ratio([&] { frame(crowd); }, [&] { frame({}); }, 7, 0.05, bench::wall_seconds);
    // The ratio also draws frames without characters, so `last` may describe an empty one. This
    // frame makes the counters below describe the crowd again.
    frame(crowd);
    state.counters["builds"] = static_cast<double>(builds);
    state.counters["listed"] = last.counters.characters.listed;
    state.counters["exact"] = last.counters.characters.exact_builds;
}

// Real time is reported for the same reason as in the ratio: the wait for the device is part of
// the frame.
BENCHMARK(BM_WorldFrameCrowdOfFifty)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
