// The world renderer's construction, three ways in one run, each on a device of its own (the
// device keeps the SPIR-V it compiled, which would spare a later build its shader compile):
//
//   serial_ms    shaders compiled and pipelines made one after another, no pipeline cache:
//                the baseline
//   cold_ms      side by side on the worker threads (the benchmark's argument), no cache,
//                with the entry points compiled when the program was built, as a start does
//   warm_ms      the same, through the cache file the previous round wrote
//   cold_ratio, warm_ratio   cold_ms and warm_ms over serial_ms (lower is better)
//   shader_ms, driver_ms     the cold build's shader modules (the prebuilt words found and
//                copied) and driver pipeline creation, each summed over the threads (so
//                above cold_ms when they overlap)
//   serial_shader_ms, serial_driver_ms, warm_shader_ms, warm_driver_ms   the same of the others
//   cache_bytes  the payload of the cache file
//
// Rounds alternate the three ways and the fastest round of each counts. The driver's own
// disk cache of compiled shaders is switched off (unless the environment says otherwise), so
// that only the cache under test carries anything from one build to the next.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "bench/ratio.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/gpu/gpu.hpp"
#include "qm_render/world/pipeline_store.hpp"
#include "qm_render/world/prebuilt_spirv.hpp"
#include "qm_render/world/renderer.hpp"

namespace {

using namespace qm;

struct Adapter {
    gpu::Instance instance;
    gpu::Adapter adapter;
};

const Adapter& shared_adapter() {
    static const Adapter a = [] {
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        auto instance = gpu::Instance::create(gpu::InstanceDescriptor::from_env());
        if (!instance) std::fprintf(stderr, "%s\n", instance.error().c_str()), std::exit(1);
        auto adapter = instance->request_adapter({});
        if (!adapter) std::fprintf(stderr, "%s\n", adapter.error().c_str()), std::exit(1);
        return Adapter{*instance, *adapter};
    }();
    return a;
}

gpu::Device fresh_device() {
    gpu::DeviceDescriptor d;
    d.label = "world pipelines bench";
    auto device = shared_adapter().adapter.request_device(d);
    if (!device) std::fprintf(stderr, "%s\n", device.error().c_str()), std::exit(1);
    return *device;
}

struct Way {
    double ms = std::numeric_limits<double>::infinity();
    world::PipelineTimes times;
    void keep(double seconds, const world::PipelineTimes& made) {
        if (seconds * 1000.0 >= ms) return;
        ms = seconds * 1000.0;
        times = made;
    }
};

constexpr auto kFormat = gpu::TextureFormat::rgba8unorm_srgb;

void BM_WorldPipelines(benchmark::State& state) {
    const unsigned workers = static_cast<unsigned>(state.range(0));
    const qm::testing::TempFolder folder;
    Way serial, cold, warm;
    std::uint64_t cache_bytes = 0;
    const auto build = [](const auto& make, Way& way) {
        const gpu::Device device = fresh_device();
        const double start = bench::wall_seconds();
        auto renderer = make(device);
        const double seconds = bench::wall_seconds() - start;
        if (!renderer) std::fprintf(stderr, "%s\n", renderer.error().c_str()), std::exit(1);
        way.keep(seconds, renderer->take_pipeline_times());
    };
    const auto serial_build = [](const gpu::Device& device) {
        return world::create_world_renderer(device, kFormat, 1280, 720, false, world::WorldBuild{.workers = 1});
    };
    const auto cold_build = [workers](const gpu::Device& device) {
        return world::create_world_renderer(
            device, kFormat, 1280, 720, false,
            world::WorldBuild{.workers = workers, .prebuilt = world::prebuilt_world_spirv()});
    };
    const auto warm_build = [workers, &folder](const gpu::Device& device) {
        // What the kept road does, with the round's worker count.
        const auto stored = world::read_pipeline_store(folder.path(), gpu::pipeline_cache_identity(device));
        const gpu::PipelineCache cache = gpu::create_pipeline_cache(device, stored.payload);
        auto renderer = world::create_world_renderer(
            device, kFormat, 1280, 720, false,
            world::WorldBuild{.workers = workers, .cache = &cache, .prebuilt = world::prebuilt_world_spirv()});
        const std::vector<std::uint8_t> now = cache.data();
        if (renderer && now != stored.payload && !world::write_pipeline_store(folder.path(), now))
            std::fprintf(stderr, "the cache file could not be written\n"), std::exit(1);
        return renderer;
    };
    Way first;
    build(warm_build, first);  // writes the cache the rounds read
    for (auto _ : state) {
        build(serial_build, serial);
        build(cold_build, cold);
        build(warm_build, warm);
    }
    const auto stored = world::read_pipeline_store(folder.path(), gpu::pipeline_cache_identity(fresh_device()));
    cache_bytes = stored.payload.size();
    state.counters["serial_ms"] = serial.ms;
    state.counters["cold_ms"] = cold.ms;
    state.counters["warm_ms"] = warm.ms;
    state.counters["cold_ratio"] = cold.ms / serial.ms;
    state.counters["warm_ratio"] = warm.ms / serial.ms;
    state.counters["shader_ms"] = cold.times.shader_ms;
    state.counters["driver_ms"] = cold.times.driver_ms;
    state.counters["serial_shader_ms"] = serial.times.shader_ms;
    state.counters["serial_driver_ms"] = serial.times.driver_ms;
    state.counters["warm_shader_ms"] = warm.times.shader_ms;
    state.counters["warm_driver_ms"] = warm.times.driver_ms;
    state.counters["cache_bytes"] = static_cast<double>(cache_bytes);
}
BENCHMARK(BM_WorldPipelines)
    ->Arg(world::kWorldBuildWorkers)
    ->Arg(2)
    ->Arg(8)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
