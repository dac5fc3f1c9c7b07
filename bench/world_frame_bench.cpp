// A world frame without a continent (the main pass's clears and the post pass's full sky)
// beside a clear-only frame of the same target: one clearing pass, one submission. Each
// frame is waited for, so the rounds measure the whole frame; the counters add the CPU side
// of recording and the GPU time of the passes from their timestamps.
//
//   ratio      speed of the world frame as a multiple of the clear-only frame's (wall time)
//   cpu_ms     the world frame's recording time (FrameReport CPU time)
//   gpu_ms     the world frame's GPU total (both passes)
//   clear_gpu_ms, gpu_ratio   the clear-only pass's GPU time, and gpu_ms over it
//
// BM_WorldFrameSampleContinent draws `packgen sample`'s continent from a fixed camera among
// the centre tile's props, warm (after three frames), beside the same clear-only frame; its
// key light casts shadows in two cascades and its campfire and lantern fill the light grid.
//
//   shadow_ms, shadow_draws   the cascades' GPU time and draws

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <future>
#include <optional>
#include <vector>

#include "bench/gpu_device.hpp"
#include "bench/ratio.hpp"
#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/session/loader.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_move/loading.hpp"
#include "qm_render/scene/continent_resources.hpp"
#include "qm_render/scene/load.hpp"
#include "qm_render/world/renderer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace {

using namespace qm;

using Gpu = bench::BenchGpu;

Gpu& shared_gpu() {
    static Gpu g = bench::make_gpu("world frame bench", true);
    return g;
}

void wait(const gpu::Device& device) {
    if (!device.poll(gpu::PollType::wait_all(std::chrono::seconds(10)))) std::exit(1);
}

CameraView camera() {
    CameraView view;
    view.eye = {0.0, 2.0, 0.0};
    view.pitch = 0.2;
    return view;
}

world::RenderOptions options() {
    world::RenderOptions o;
    o.sky.orbits.axial_tilt_deg = 23.44;
    o.sky.planet_radius_m = 100000.0;
    o.hour = 10.0f;
    o.cloud_cover = 0.5f;
    return o;
}

// The GPU time of one clearing pass, from a pair of timestamps round it.
double clear_gpu_ms(const gpu::Device& device, const gpu::TextureView& view) {
    auto set = device.create_query_set({"clear timestamps", gpu::QueryType::timestamp, 2});
    auto resolve = device.create_buffer({"clear resolve", 256, gpu::BufferUsage::query_resolve | gpu::BufferUsage::copy_src});
    auto readback = device.create_buffer({"clear readback", 16, gpu::BufferUsage::map_read | gpu::BufferUsage::copy_dst});
    if (!set || !resolve || !readback) std::exit(1);
    double best = 1e9;
    for (int round = 0; round < 20; ++round) {
        auto encoder = device.create_command_encoder({"clear only"});
        {
            auto pass = encoder.begin_render_pass({.label = "clear",
                                                   .color_attachments = {{.view = view, .clear_value = {0.2, 0.3, 0.4, 1}}},
                                                   .timestamp_writes = gpu::RenderPassTimestampWrites{*set, 0u, 1u}});
        }
        encoder.resolve_query_set(*set, 0, 2, *resolve, 0);
        encoder.copy_buffer_to_buffer(*resolve, 0, *readback, 0, 16);
        device.queue().submit(encoder.finish());
        bool mapped = false;
        readback->map_async(gpu::MapMode::read, 0, 16, [&](gpu::MapAsyncStatus s) { mapped = s == gpu::MapAsyncStatus::success; });
        wait(device);
        if (!mapped) std::exit(1);
        std::uint64_t stamps[2];
        std::memcpy(stamps, readback->mapped_range().data(), 16);
        readback->unmap();
        const double ms = static_cast<double>(stamps[1] - stamps[0]) * device.queue().timestamp_period() / 1e6;
        best = std::min(best, ms);
    }
    return best;
}

// The sample continent, written once into a folder of its own; empty when it could not be.
std::filesystem::path sample_folder() {
    static qm::testing::TempFolder folder;
    static const bool written = packgen::write_sample_pack(folder.path()).has_value();
    return written ? folder.path() : std::filesystem::path();
}

// The sample continent's scene.
std::expected<scene::Scene, std::string> sample_scene() {
    const std::filesystem::path folder = sample_folder();
    if (folder.empty()) return std::unexpected(std::string("the sample pack could not be written"));
    return scene::load_checked(folder, {0, 0}, 1);
}

void run_world_frame(benchmark::State& state, bool continent) {
    const Gpu& g = shared_gpu();
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    constexpr auto format = gpu::TextureFormat::rgba8unorm_srgb;
    auto renderer = world::create_world_renderer(g.device, format, width, height, false);
    if (!renderer) {
        state.SkipWithError(renderer.error().c_str());
        return;
    }
    CameraView view = camera();
    if (continent) {
        auto scene = sample_scene();
        if (!scene) {
            state.SkipWithError(scene.error().c_str());
            return;
        }
        auto built = gpu::create_continent_resources(renderer->gpu_context(), std::move(*scene), false, 0);
        if (!built) {
            state.SkipWithError(built.error().c_str());
            return;
        }
        renderer->install_continent(std::move(*built));
        view.eye = {230.0, 13.0, 330.0};
        view.yaw = -1.5708;
        view.pitch = 0.0;
    }
    auto texture = g.device.create_texture({.label = "bench frame",
                                            .size = {width, height, 1},
                                            .format = format,
                                            .usage = gpu::TextureUsage::render_attachment});
    if (!texture) {
        state.SkipWithError(texture.error().c_str());
        return;
    }
    const world::FrameTarget target = world::FrameTarget::of(*texture);
    const world::RenderOptions o = options();
    world::FrameReport last;
    auto frame = [&] {
        auto report = renderer->record_frame(view, o, target);
        if (!report) std::exit(1);
        last = *report;
        wait(g.device);
    };
    auto clear = [&] {
        auto encoder = g.device.create_command_encoder({"clear only"});
        {
            auto pass = encoder.begin_render_pass(
                {.label = "clear", .color_attachments = {{.view = target.view, .clear_value = {0.2, 0.3, 0.4, 1}}}});
        }
        g.device.queue().submit(encoder.finish());
        wait(g.device);
    };

    // Warm: the first frames settle part levels and uploads.
    for (int i = 0; i < 3; ++i) frame();
    double cpu_ms = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        frame();
        cpu_ms += last.cpu_ms;
        ++frames;
    }
    frame();  // reads the timing of the frame before
    const double gpu_ms = last.gpu_total_ms.value_or(0.0f);
    const double clear_ms = clear_gpu_ms(g.device, target.view);
    state.counters["ratio"] = bench::speed_ratio(frame, clear, 7, 0.05, bench::wall_seconds);
    state.counters["cpu_ms"] = cpu_ms / static_cast<double>(frames);
    state.counters["gpu_ms"] = gpu_ms;
    // With a continent the two cascades' passes come first.
    const std::size_t first = continent ? 2 : 0;
    state.counters["main_ms"] = last.section_ms[first];
    state.counters["post_ms"] = last.section_ms[first + 1];
    state.counters["clear_gpu_ms"] = clear_ms;
    state.counters["gpu_ratio"] = clear_ms > 0.0 ? gpu_ms / clear_ms : 0.0;
    if (continent) {
        state.counters["main_draws"] = last.counters.main_draws;
        state.counters["shadow_ms"] = last.section_ms[0] + last.section_ms[1];
        state.counters["shadow_draws"] = last.counters.shadow_draws;
    }
}

// The CPU side of one walk frame at 1280 x 720 on the sample continent (record_frame's own CPU
// time, the frame waited for before the next) beside a memcpy of the frame's uniform block,
// the bytes every frame hands the GPU whatever it draws.
//
//   ratio     the frame's CPU time as a multiple of the memcpy's (lower is better)
//   cpu_ms    the frame's recording time (FrameReport CPU time), the fastest of the run
//   copy_bytes   the bytes copied by the baseline
void BM_WalkFrameCpu(benchmark::State& state) {
    const Gpu& g = shared_gpu();
    constexpr std::uint32_t width = 1280, height = 720;
    constexpr auto format = gpu::TextureFormat::rgba8unorm_srgb;
    auto renderer = world::create_world_renderer(g.device, format, width, height, false);
    auto scene = sample_scene();
    if (!renderer || !scene) {
        state.SkipWithError("no renderer or no sample scene");
        return;
    }
    auto built = gpu::create_continent_resources(renderer->gpu_context(), std::move(*scene), false, 0);
    if (!built) {
        state.SkipWithError(built.error().c_str());
        return;
    }
    renderer->install_continent(std::move(*built));
    CameraView view = camera();
    view.eye = {230.0, 13.0, 330.0};
    view.yaw = -1.5708;
    auto texture = g.device.create_texture(
        {.label = "bench frame", .size = {width, height, 1}, .format = format, .usage = gpu::TextureUsage::render_attachment});
    if (!texture) {
        state.SkipWithError(texture.error().c_str());
        return;
    }
    const world::FrameTarget target = world::FrameTarget::of(*texture);
    const world::RenderOptions o = options();
    double best_cpu_ms = 1e9;
    auto frame = [&] {
        auto report = renderer->record_frame(view, o, target);
        if (!report) std::exit(1);
        best_cpu_ms = std::min(best_cpu_ms, static_cast<double>(report->cpu_ms));
        wait(g.device);
    };
    for (int i = 0; i < 3; ++i) frame();
    for (auto _ : state) frame();
    const std::size_t bytes = renderer->gpu_context().frame_uniforms.size();
    std::vector<std::byte> from(bytes, std::byte{1}), to(bytes);
    const auto copy = [&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    };
    // The copy's time per call, from many calls in this thread's CPU time.
    constexpr std::size_t kCopies = 1 << 16;
    double copy_s = 1e9;
    for (int r = 0; r < 7; ++r) copy_s = std::min(copy_s, bench::seconds_for(copy, kCopies, bench::thread_cpu_seconds) / kCopies);
    state.counters["ratio"] = best_cpu_ms / 1000.0 / copy_s;
    state.counters["cpu_ms"] = best_cpu_ms;
    state.counters["copy_bytes"] = static_cast<double>(bytes);
}

// A walk across the edge between tiles (0, 0) and (1, 0) at 1280 x 720: the camera moves 2 m a
// frame from x = 462 to x = 562; at the edge the continent loader's work for the new centre
// tile starts on a thread of its own, as the session starts it, and the frame after it ends
// installs the result, as the walk's receive step does. Each frame's CPU time on this thread
// (recording, and the install where there is one) is measured.
//
//   ratio      the slowest frame's CPU time over the median's (at most 4: the upload stays off
//              this thread)
//   median_ms, slowest_ms   the frames' CPU times
//   installed  1 once the new continent was installed during the walk
void BM_TileCrossing(benchmark::State& state) {
    const Gpu& g = shared_gpu();
    constexpr std::uint32_t width = 1280, height = 720;
    constexpr auto format = gpu::TextureFormat::rgba8unorm_srgb;
    const std::filesystem::path folder = sample_folder();
    auto renderer = world::create_world_renderer(g.device, format, width, height, false);
    if (folder.empty() || !renderer) {
        state.SkipWithError("no sample pack or no renderer");
        return;
    }
    session::ContinentLoadJob job;
    job.folder = folder;
    job.render = walk::continent_render_step(*renderer);
    job.radius = session::loader_radius(1.0f, false);
    auto first = session::load_collision_world(job);
    if (!first || !first->gpu) {
        state.SkipWithError("the first continent did not load");
        return;
    }
    walk::install_continent(*renderer, std::move(*first->gpu));
    auto texture = g.device.create_texture(
        {.label = "bench frame", .size = {width, height, 1}, .format = format, .usage = gpu::TextureUsage::render_attachment});
    if (!texture) {
        state.SkipWithError(texture.error().c_str());
        return;
    }
    const world::FrameTarget target = world::FrameTarget::of(*texture);
    const world::RenderOptions o = options();
    std::vector<double> frame_ms;
    bool installed = false;
    for (auto _ : state) {
        frame_ms.clear();
        installed = false;
        std::optional<std::future<std::expected<session::LoadedContinent, Failure>>> loading;
        for (int step = 0; step <= 50; ++step) {
            CameraView view = camera();
            view.eye = {462.0 + 2.0 * step, 13.0, 256.0};
            const double start = bench::thread_cpu_seconds();
            if (!loading && !installed && view.eye[0] >= 512.0) {
                session::ContinentLoadJob crossing = job;
                crossing.tile_x = 1;
                loading = std::async(std::launch::async, [crossing] { return session::load_collision_world(crossing); });
            }
            if (loading && loading->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                auto loaded = loading->get();
                loading.reset();
                if (!loaded || !loaded->gpu) std::fprintf(stderr, "the crossing's load failed\n"), std::exit(1);
                walk::install_continent(*renderer, std::move(*loaded->gpu));
                installed = true;
            }
            auto report = renderer->record_frame(view, o, target);
            if (!report) std::exit(1);
            frame_ms.push_back((bench::thread_cpu_seconds() - start) * 1000.0);
            wait(g.device);
        }
        // A load still running at the walk's end is waited for outside the frames.
        if (loading) loading->wait();
    }
    std::vector<double> sorted = frame_ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    state.counters["ratio"] = sorted.back() / median;
    state.counters["median_ms"] = median;
    state.counters["slowest_ms"] = sorted.back();
    state.counters["installed"] = installed ? 1.0 : 0.0;
}

void BM_WorldFrameWithoutContinent(benchmark::State& state) { run_world_frame(state, false); }
void BM_WorldFrameSampleContinent(benchmark::State& state) { run_world_frame(state, true); }
BENCHMARK(BM_WorldFrameSampleContinent)->Args({320, 180})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkFrameCpu)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TileCrossing)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldFrameWithoutContinent)->Args({320, 180})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
