#pragma once

// Small exact pieces of the walk frame: the render scale, the camera jolt of a hit, the
// statistics line of an offline measurement, the per-second records of the entry
// measurement, the services table, the volume fractions, the appearance code of a look and
// the order of the litter kicks. Main thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm_formats/services.hpp"

namespace qm::walk {

using JoltClock = std::chrono::steady_clock;

inline constexpr std::string_view kItemPanelWithoutRenderer = "item panel without renderer";
inline constexpr std::string_view kServicesFileName = "services.bin";
inline constexpr std::string_view kServicesLinePrefix = "quillmoor services: ";

// The window as the frame reads it.
struct WindowMetrics {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale_factor = 1.0;
    bool focused = true;
};

// Exactly 1920 x 1080 is 1.0 and 3840 x 2160 is 2.0; any other size takes the window's scale
// factor, at least 0.01.
double render_scale(const WindowMetrics& window);

struct CameraJolt {
    JoltClock::time_point start;
    double dx = 0.0;
    double dz = 0.0;
};

// The offset a jolt adds to the camera at `now`: it swings and dies out within 0.14 s.
std::array<double, 3> camera_jolt(const std::optional<CameraJolt>& jolt, JoltClock::time_point now);

// "offline_walk frames={} median_ms={:.2} p99_ms={:.2} worst_ms={:.2} walked_m={:.1} from_tile={}
// to_tile={}"; `samples` holds at least one frame time in milliseconds.
std::string frame_stats_line(std::span<const float> samples, double start_x, double start_z, double end_x,
                             double end_z);

// One whole second of the entry measurement.
struct MeasurementRecord {
    double frame_ms_sum = 0.0;
    double worst_frame_ms = 0.0;
    double world_cpu_ms_sum = 0.0;
    double world_gpu_ms_sum = 0.0;
    std::uint64_t draws = 0;
    std::uint64_t triangles = 0;
    double ground_ms_sum = 0.0;
    double receive_ms_sum = 0.0;
    std::uint32_t frames = 0;
    std::uint32_t coarse_frames = 0;
    std::uint32_t frames_over_20ms = 0;
    std::uint32_t cpu_samples = 0;
    std::uint32_t gpu_samples = 0;
    float slowest_far_build_ms = 0.0f;
    std::uint32_t ground_tiles_remade = 0;
    friend bool operator==(const MeasurementRecord&, const MeasurementRecord&) = default;
};

struct MeasurementWindow {
    std::optional<JoltClock::time_point> start;
    std::vector<MeasurementRecord> records;  // one per whole second since the start
    // A skipped entry's window ends without a report.
    bool finished = false;
};

// The record of the current second, appending zeroed ones up to it; none without a start.
MeasurementRecord* measurement_record(MeasurementWindow& window, JoltClock::time_point now);

// The world frame's share of a measurement second, as the world renderer reports it.
struct FrameShare {
    float cpu_ms = 0.0f;
    std::optional<float> gpu_ms;
    std::uint32_t draws_a = 0;
    std::uint32_t draws_b = 0;
    std::uint64_t triangles_a = 0;
    std::uint64_t triangles_b = 0;
    float slowest_far_build_ms = 0.0f;
    std::uint32_t tiles_remade = 0;
    float ground_ms = 0.0f;
};

void add_frame_report(MeasurementWindow& window, JoltClock::time_point now, const FrameShare& report);

// Not loaded, or the decoded table (possibly empty), read once for the walk's life.
using ServicesCache = std::optional<formats::ServiceTable>;

// The pack's "services.bin" through its manifest; a failure writes "quillmoor services: {}"
// once on `err` and keeps an empty table.
const formats::ServiceTable& read_services_pack(ServicesCache& cache, const std::filesystem::path& pack_folder,
                                                std::FILE* err = stderr);

// Each of master, effects, creatures, voices and interface as min(v, 100) / 100.
std::array<float, 5> volume_fractions(const std::array<std::uint8_t, 5>& volumes);

// The renderer when there is one, else "item panel without renderer".
template <typename Renderer>
std::expected<Renderer*, std::string_view> item_panel_error(Renderer* renderer) {
    if (renderer == nullptr) return std::unexpected(kItemPanelWithoutRenderer);
    return renderer;
}

// ((people + (body − 1) × 6) saturated to 255) × 256 + variant, a body of 0 counting as 1.
std::uint16_t appearance_code(std::uint8_t people, std::uint8_t body, std::uint8_t variant);

// floor(playback time) as a walker's tick: saturated to the i32 range, NaN as 0.
std::uint32_t walker_tick(double playback_time);

// A kick record of the walk's two kick tables, with its place among them.
struct KickRecord {
    std::uint64_t key = 0;
    std::uint32_t tick = 0;
    std::size_t index = 0;
    friend bool operator==(const KickRecord&, const KickRecord&) = default;
};

// Stably by the tick's wrapping distance from the world tick (signed 32-bit), equal ticks by
// the key ascending.
void sort_kicks(std::vector<KickRecord>& kicks, std::uint32_t world_tick);

// `value` with exactly `decimals` digits after the point.
std::string fixed_text(double value, int decimals);

// The difference a − b of two ticks, read as a signed 32-bit number.
inline std::int32_t tick_difference(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b); }

}  // namespace qm::walk
