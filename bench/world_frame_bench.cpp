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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <future>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

#include "bench/gpu_device.hpp"
#include "bench/ratio.hpp"
#include "qm_client/walk/frame/continent.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/session/loader.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_render/front/front_renderer.hpp"
#include "qm_render/world/surface_slot.hpp"
#include "tools/packgen/collision_block.hpp"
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

// The window's place taken by one offscreen image: the world frame acquires it, draws into it
// and presents it, which shows nothing.
class OffscreenSurface final : public world::WindowSurface {
public:
    explicit OffscreenSurface(gpu::Texture image) : image_(std::move(image)) {}
    gpu::SurfaceTexture acquire() override { return {gpu::SurfaceStatus::success, image_}; }
    void present() override {}
    std::expected<void, std::string> configure(const gpu::Device&, const gpu::SurfaceConfiguration&) override {
        return {};
    }

private:
    gpu::Texture image_;
};

namespace we = walk::world_event;

// Another character of the sample: what the world says it is, and the circle it walks.
struct Other {
    std::uint64_t id = 0;
    walk::WorldEvent code;
    std::string name;
    double radius = 0.0;
    double angle = 0.0;
};

// An offline walk on the sample continent as the desktop runs one, without its window: the
// headless interface renderer and, on its device, the world renderer with the centre tile's
// continent loaded by the session's loader, the window surface an offscreen image; the walk
// made on the sample's packs, fed through its event channel as the session feeds it.
struct WalkRig {
    gpu::Instance instance;
    front::FrontRenderer front;
    gpu::Texture image;
    walk::Walk walk;
    walk::WorldEventSender tx;
    std::vector<Other> others;
    walk::FrameClock::time_point start;
    std::uint32_t sent_tick = 0;
    std::FILE* sink = nullptr;  // the walk's lines
    ~WalkRig() {
        if (sink != nullptr) std::fclose(sink);
    }
};

constexpr std::uint32_t kTickHz = 20;
constexpr std::uint32_t kFirstTick = 1000;
constexpr std::uint64_t kOwnId = 1;
// The offline start: x = 0 on the flat ground of the centre tile, z = 100.
constexpr double kSpawnX = 0.0, kSpawnZ = 100.0;

wire::ChangedSlot other_slot(const Other& other, std::uint32_t tick, double seconds) {
    // 1.2 m/s round the player.
    const double angle = other.angle + 1.2 * seconds / other.radius;
    wire::ChangedSlot slot;
    slot.entity_id = other.id;
    slot.tick = tick;
    slot.record.x = static_cast<std::int32_t>((kSpawnX + other.radius * std::cos(angle)) * 64);
    slot.record.y = static_cast<std::int32_t>(packgen::kGroundHeight * 64);
    slot.record.z = static_cast<std::int32_t>((kSpawnZ + other.radius * std::sin(angle)) * 64);
    slot.record.heading =
        static_cast<std::uint16_t>(std::lround((angle + std::numbers::pi / 2) / (2 * std::numbers::pi) * 1024) & 1023);
    return slot;
}

walk::WorldEvent own_movement(std::uint32_t tick) {
    we::OwnMovement own;
    own.predicted_tick = tick;
    own.authoritative_tick = tick - 2;
    own.own_character = kOwnId;
    own.shown = Position{static_cast<float>(kSpawnX), packgen::kGroundHeight, static_cast<float>(kSpawnZ)};
    own.state.position = own.shown;
    own.state.grounded = true;
    own.at = walk::FrameClock::now();
    return own;
}

// What the session sends between two frames: the own character's movement and the others'
// samples of the ticks that passed.
void feed(WalkRig& rig) {
    const double seconds = std::chrono::duration<double>(walk::FrameClock::now() - rig.start).count();
    const auto tick = kFirstTick + static_cast<std::uint32_t>(seconds * kTickHz);
    if (tick <= rig.sent_tick) return;
    rig.sent_tick = tick;
    (void)rig.tx.send(own_movement(tick));
    we::Movements movements;
    for (const Other& other : rig.others) movements.entries.push_back(other_slot(other, tick + 1, seconds));
    (void)rig.tx.send(walk::WorldEvent{std::move(movements)});
}

std::expected<std::unique_ptr<WalkRig>, std::string> make_walk_rig() {
    const std::filesystem::path folder = sample_folder();
    if (folder.empty()) return std::unexpected(std::string("the sample pack could not be written"));
    auto instance = gpu::Instance::create(front::instance_descriptor());
    if (!instance) return std::unexpected(instance.error());
    auto front = front::FrontRenderer::create(*instance, std::nullopt, 1280, 720);
    if (!front) return std::unexpected(front.error());
    const gpu::SurfaceConfiguration config = front->config();
    auto world = world::create_world_renderer(front->device(), config.format, config.width, config.height, false);
    if (!world) return std::unexpected(world.error());
    session::ContinentLoadJob job;
    job.folder = folder;
    job.render = walk::continent_render_step(*world);
    job.radius = session::loader_radius(1.0f, false);
    auto loaded = session::load_collision_world(job);
    if (!loaded || !loaded->gpu) return std::unexpected(std::string("the sample continent did not load"));
    walk::install_continent(*world, std::move(*loaded->gpu));
    auto image = front->device().create_texture({.label = "bench window image",
                                                 .size = {config.width, config.height, 1},
                                                 .format = config.format,
                                                 .usage = gpu::TextureUsage::render_attachment});
    if (!image) return std::unexpected(image.error());
    world->receive_surface(std::make_unique<OffscreenSurface>(*image), config);

    walk::Walk walk = walk_testing::make_walk(folder);
    if (walk.loading_failure) return std::unexpected(*walk.loading_failure);
    auto rig = std::unique_ptr<WalkRig>(
        new WalkRig{*instance, std::move(*front), *image, std::move(walk), {}, {}, walk::FrameClock::now(), 0, nullptr});
    rig->walk.world_renderer = walk::WorldRendererBox(new world::WorldRenderer(std::move(*world)));
    auto [sender, receiver] = channel::unbounded<walk::WorldEvent>();
    rig->walk.events_rx.emplace(std::move(receiver));
    rig->tx = std::move(sender);
    rig->sink = std::fopen("/dev/null", "w");
    if (rig->sink == nullptr) return std::unexpected(std::string("/dev/null did not open"));

    // The sample's others: every townsperson and creature its scene has a body for, and a
    // player of each of the twelve people builds, on circles 4 to 16 m round the player.
    const scene::Scene& scene = rig->walk.world_renderer->continent()->scene;
    std::uint64_t id = 100;
    const auto add = [&](walk::WorldEvent code, std::string name) {
        const std::size_t i = rig->others.size();
        rig->others.push_back({id++, std::move(code), std::move(name), 4.0 + 3.0 * static_cast<double>(i % 5),
                               static_cast<double>(i) * 2.4});
    };
    for (const auto& [code, body] : scene.resident_bodies) add(we::TownsfolkCode{id, code}, "Townsperson");
    for (const auto& [code, body] : scene.creatures) add(we::CreatureCode{id, code}, "Creature");
    for (std::uint16_t people = 1; people <= 6; ++people) {
        for (std::uint16_t variant = 1; variant <= 2; ++variant) {
            add(we::BuildCode{id, static_cast<std::uint16_t>(people << 8 | variant)}, "Player" + std::to_string(id));
        }
    }

    // What the session says on entering: the phase, the welcome, the own character's play
    // state and movement, the others and a few chat lines.
    auto& tx = rig->tx;
    (void)tx.send(we::Phase{walk::phase::InWorld{}});
    (void)tx.send(we::Welcome{kTickHz, 0, 8, 0});
    SkySettings sky;
    sky.orbits.axial_tilt_deg = 23.44;
    sky.planet_radius_m = 100000.0;
    (void)tx.send(we::Sky{sky});
    wire::PlayEvent play;
    play.character = Character{};
    play.character->id = static_cast<std::int64_t>(kOwnId);
    play.character->name = "Ada";
    play.character->position = Position{static_cast<float>(kSpawnX), packgen::kGroundHeight, static_cast<float>(kSpawnZ)};
    play.character->hp = 40;
    (void)tx.send(we::Play{play});
    rig->start = walk::FrameClock::now();
    (void)tx.send(we::SnapshotTick{rig->start, kFirstTick});
    for (const Other& other : rig->others) {
        (void)tx.send(other.code);
        (void)tx.send(we::Name{other.id, other.name});
    }
    const char* lines[] = {"Meet me by the old mill at dusk", "Anyone selling ironbark?", "On my way",
                           "The ferry leaves from the east pier"};
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        const Other& from = rig->others[i % rig->others.size()];
        (void)tx.send(we::Chat{wire::ChatEvent{0, ChatKind::Say, static_cast<std::int64_t>(from.id), from.name, lines[i], 0}});
    }
    feed(*rig);
    return rig;
}

// One walk frame at 1280 x 720 on the sample continent, the walk's own frame from its receive
// step to the presented picture (walk::frame on an offline walk, the window's surface an
// offscreen image), with the own character and the sample's others (every townsperson and
// creature the scene has a body for and a player of each people build, walking round the
// player), first without the HUD (no play state, no interface renderer: the walk before its
// HUD), then with it (the play state and the interface renderer, so the frame builds the HUD
// view and draws it over the world as the walk's overlay). Each frame's CPU time on this
// thread is measured, the GPU waited for between frames; the two kinds take turns in blocks.
// The baseline is a memcpy of the bytes a frame of that camera writes to the GPU's buffers:
// its instance records and uniform blocks (the world frame's report), the same for both.
//
//   ratio         the frame's median CPU time without the HUD over the copy's (lower is better)
//   hud_ratio     the same with the HUD
//   hud_quotient  hud_ratio over ratio (the goal: at most 2)
//   frame_ms, hud_frame_ms   the medians
//   instance_bytes, uniform_bytes   what the baseline copies
//   others        the sample's other characters fed to the walk
//   characters    the draws the walk handed the world renderer (own character and others)
//   listed, character_triangles   the characters in the baseline frame's view, their triangles
//   hud           1 when the HUD was composed
void BM_WalkFrame(benchmark::State& state) {
    static auto made = make_walk_rig();
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    WalkRig& rig = **made;
    walk::Walk& walk = rig.walk;
    const gpu::Device& device = rig.front.device();
    walk::FrameIo io;
    io.out = rig.sink;
    io.err = rig.sink;
    io.start_output = [] { return std::expected<audio::AudioOutput, std::string>(std::unexpected("silent")); };
    std::optional<play::Play> held;
    const auto with_hud = [&](bool hud) {
        if (hud && held) walk.play = std::exchange(held, std::nullopt);
        if (!hud && walk.play) held = std::exchange(walk.play, std::nullopt);
        io.interface_renderer = hud ? &rig.front : nullptr;
    };
    const auto frame = [&] {
        feed(rig);
        const double start = bench::thread_cpu_seconds();
        auto result = walk::frame(walk, true, io);
        const double ms = (bench::thread_cpu_seconds() - start) * 1000.0;
        if (!result) std::fprintf(stderr, "the walk frame stopped: %s\n", result.error().detail.c_str()), std::exit(1);
        wait(device);
        return ms;
    };

    // Warm: the characters' builds arrive on the renderer's workers over the first frames.
    with_hud(true);
    for (int i = 0; i < 30; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<double> plain, hud;
    for (auto _ : state) {
        for (int block = 0; block < 4; ++block) {
            with_hud(false);
            for (int i = 0; i < 10; ++i) plain.push_back(frame());
            with_hud(true);
            for (int i = 0; i < 10; ++i) hud.push_back(frame());
        }
    }
    const bool composed = walk.play && walk.play->hud.kept_frame.has_value();
    const std::size_t characters = walk.world_renderer->characters().size();
    if (walk.frame.presented_frames == 0) {
        state.SkipWithError("no walk frame was presented");
        return;
    }

    // The bytes of a frame of the walk's last camera, its characters and its preset.
    const std::optional<CameraView> view = walk::frame_camera(walk.frame);
    if (!view) {
        state.SkipWithError("the walk placed no camera");
        return;
    }
    world::RenderOptions options;
    if (walk.frame.sky) options.sky = *walk.frame.sky;
    options.hour = static_cast<float>(walk.sky_clock.clock_position);
    options.season = static_cast<float>(walk.sky_clock.season_position);
    auto report = walk.world_renderer->record_frame(*view, options, world::FrameTarget::of(rig.image));
    if (!report) {
        state.SkipWithError(report.error().c_str());
        return;
    }
    wait(device);
    const std::size_t bytes = report->instance_bytes + report->uniform_bytes;
    std::vector<std::byte> from(bytes, std::byte{1}), to(bytes);
    const auto copy = [&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    };
    constexpr std::size_t kCopies = 1 << 14;
    double copy_s = 1e9;
    for (int r = 0; r < 7; ++r) copy_s = std::min(copy_s, bench::seconds_for(copy, kCopies, bench::thread_cpu_seconds) / kCopies);

    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double plain_ms = median(plain), hud_ms = median(hud);
    const double ratio = plain_ms / 1000.0 / copy_s, hud_ratio = hud_ms / 1000.0 / copy_s;
    state.counters["ratio"] = ratio;
    state.counters["hud_ratio"] = hud_ratio;
    state.counters["hud_quotient"] = hud_ratio / ratio;
    state.counters["frame_ms"] = plain_ms;
    state.counters["hud_frame_ms"] = hud_ms;
    state.counters["instance_bytes"] = static_cast<double>(report->instance_bytes);
    state.counters["uniform_bytes"] = static_cast<double>(report->uniform_bytes);
    state.counters["others"] = static_cast<double>(rig.others.size());
    state.counters["characters"] = static_cast<double>(characters);
    state.counters["listed"] = report->counters.characters.listed;
    state.counters["character_triangles"] = static_cast<double>(report->counters.character_triangles);
    state.counters["hud"] = composed ? 1.0 : 0.0;
}

void BM_WorldFrameWithoutContinent(benchmark::State& state) { run_world_frame(state, false); }
void BM_WorldFrameSampleContinent(benchmark::State& state) { run_world_frame(state, true); }
BENCHMARK(BM_WorldFrameSampleContinent)->Args({320, 180})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkFrameCpu)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TileCrossing)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorldFrameWithoutContinent)->Args({320, 180})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
