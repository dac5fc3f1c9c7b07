// The continent's stream upload of `packgen sample`'s nine tiles, from the pack files to
// resident in a world renderer, as the walk's continent loader does it (the collision world,
// the scene, its GPU build, the install and the queue's work done), beside reading the nine
// tiles' client, server and overview files and their SHA-256. Both are timed in alternating
// rounds in wall time (the upload uses worker threads) and the fastest round of each counts.
//
//   ratio         the upload's time as a multiple of the read-and-hash's (lower is better)
//   upload_ms, read_hash_ms   the fastest round of each
//   cpu_ms        the upload's CPU time over every thread of the process, in its fastest round
//   tiles_ms, meshes_ms, gpu_upload_ms, pipelines_ms   the upload's own breakdown (the
//                 figures of the walk's "m3b_stream_upload" line)

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bench/gpu_device.hpp"
#include "bench/ratio.hpp"
#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/session/loader.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_move/loading.hpp"
#include "qm_render/scene/load.hpp"
#include "qm_render/world/renderer.hpp"
#include "tools/packgen/sample_pack.hpp"

namespace {

using namespace qm;

using Gpu = bench::BenchGpu;

Gpu& shared_gpu() {
    static Gpu g = bench::make_gpu("stream upload bench", false);
    return g;
}

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const std::filesystem::path& sample_folder() {
    static qm::testing::TempFolder folder;
    static const bool written = packgen::write_sample_pack(folder.path()).has_value();
    if (!written) std::fprintf(stderr, "the sample pack could not be written\n"), std::exit(1);
    return folder.path();
}

// The files of the sample's nine tiles: each one's client, server and overview file.
std::vector<std::filesystem::path> tile_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (int z = -1; z <= 1; ++z) {
        for (int x = -1; x <= 1; ++x) {
            const std::string key = std::to_string(x) + "_" + std::to_string(z) + ".bin";
            for (const char* stem : {"client_", "tile_", "overview_"}) files.push_back(folder / (stem + key));
        }
    }
    return files;
}

void BM_StreamUploadSampleTiles(benchmark::State& state) {
    const Gpu& g = shared_gpu();
    const std::filesystem::path& folder = sample_folder();
    auto renderer = world::create_world_renderer(g.device, gpu::TextureFormat::rgba8unorm_srgb, 1280, 720, false);
    if (!renderer) {
        state.SkipWithError(renderer.error().c_str());
        return;
    }
    const double pipelines_ms = renderer->take_pipeline_times().pipelines_ms;
    session::ContinentLoadJob job;
    job.folder = folder;
    job.render = walk::continent_render_step(*renderer);
    job.radius = session::loader_radius(1.0f, false);

    session::StreamTimes times;
    std::uint64_t tiles = 0;
    auto upload = [&] {
        auto loaded = session::load_collision_world(job);
        if (!loaded || !loaded->gpu) std::fprintf(stderr, "the stream upload failed\n"), std::exit(1);
        times = loaded->times;
        tiles = loaded->scene_tiles;
        walk::install_continent(*renderer, std::move(*loaded->gpu));
        // The copies queued by the build run with the next submission.
        g.device.queue().submit(g.device.create_command_encoder({"resident"}).finish());
        if (!g.device.poll(gpu::PollType::wait_all(std::chrono::seconds(60)))) std::exit(1);
    };
    const std::vector<std::filesystem::path> files = tile_files(folder);
    std::size_t bytes = 0;
    auto read_hash = [&] {
        bytes = 0;
        for (const std::filesystem::path& file : files) {
            auto read = scene::read_pack_file(file);
            if (!read) std::fprintf(stderr, "%s\n", read.error().c_str()), std::exit(1);
            benchmark::DoNotOptimize(formats::sha256(*read));
            bytes += read->size();
        }
    };

    upload();  // warm: the files in the page cache, the driver's first allocations made
    double best_upload = std::numeric_limits<double>::infinity();
    double best_read = std::numeric_limits<double>::infinity();
    double upload_cpu = 0.0;
    session::StreamTimes best_times;
    for (auto _ : state) {
        const double cpu_start = process_cpu_seconds();
        const double upload_s = bench::seconds_for(upload, 1, bench::wall_seconds);
        const double cpu_s = process_cpu_seconds() - cpu_start;
        if (upload_s < best_upload) {
            best_upload = upload_s;
            upload_cpu = cpu_s;
            best_times = times;
        }
        // The read-and-hash is a thousand times shorter: the fastest of several runs.
        for (int k = 0; k < 8; ++k) best_read = std::min(best_read, bench::seconds_for(read_hash, 1, bench::wall_seconds));
    }
    state.counters["ratio"] = best_upload / best_read;
    state.counters["upload_ms"] = best_upload * 1000.0;
    state.counters["read_hash_ms"] = best_read * 1000.0;
    state.counters["cpu_ms"] = upload_cpu * 1000.0;
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["tile_bytes"] = static_cast<double>(bytes);
    state.counters["tiles_ms"] = best_times.tiles_ms;
    state.counters["meshes_ms"] = best_times.meshes_ms;
    state.counters["gpu_upload_ms"] = best_times.upload_ms;
    // The renderer's, made once before its first continent.
    state.counters["pipelines_ms"] = best_times.pipelines_ms + pipelines_ms;
}
BENCHMARK(BM_StreamUploadSampleTiles)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
