/*
 * Computes the walk frame's small values: scales, offsets, codes, text and sort order, mostly from
 * the arguments alone. What lasts between calls belongs to the caller: the measurement window,
 * which gains a record for each second reached, and the services cache, which is filled on the
 * first read. Frame reports find their second through measurement_record, and the statistics line
 * is built from the ranking, tile and number helpers. Caller-owned state is changed without
 * locking, so calls that share it must stay on one thread.
 */
#include "qm_client/walk/frame/utils.hpp"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>
#include <numbers>

#include "qm_formats/chunk_file.hpp"

namespace qm::walk {

// The two exact sizes ignore the window's factor: 1920 x 1080 at 1.25 gives 1.0, while 2560 x 1440
// at 1.25 gives 1.25.
double render_scale(const WindowMetrics& window) {
    if (window.width == 1920 && window.height == 1080) return 1.0;
    if (window.width == 3840 && window.height == 2160) return 2.0;
    // A NaN factor counts as none.
    return window.scale_factor >= 0.01 ? window.scale_factor : 0.01;
}

std::array<double, 3> camera_jolt(const std::optional<CameraJolt>& jolt, JoltClock::time_point now) {
    if (!jolt) return {0.0, 0.0, 0.0};
    // A time before the start counts as the start, which gives the full first offset.
    const auto since = std::max(now - jolt->start, JoltClock::duration::zero());
    const float t = std::chrono::duration<float>(since).count() / 0.14f;
    if (!(t < 1.0f)) return {0.0, 0.0, 0.0};
    const double td = t;
    // A cosine under a squared decay. At t = 0 the factor is 0.04, at 1/3 it crosses zero, at 2/3
    // it is about -0.0044, and at 1 it is zero, so the cut-off above causes no jump.
    const double m = std::cos(1.5 * std::numbers::pi * td) * (1.0 - td) * (1.0 - td) * 0.04;
    return {jolt->dx * m, 0.0, jolt->dz * m};
}

namespace {

// Nearest-rank percentile, without interpolation. `sorted` must be ascending and not empty. Of 5
// values, 0.5 gives ceil(2.5) = 3, the third; of 10, 0.99 gives the tenth, the worst.
float rank(const std::vector<float>& sorted, double fraction) {
    auto r = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    r = std::clamp<std::size_t>(r, 1, sorted.size());
    return sorted[r - 1];
}

// Tiles are 512 wide. Flooring, not truncating, puts x = -1 in tile -1 instead of tile 0.
std::string tile_of(double x, double z) {
    return std::to_string(static_cast<std::int64_t>(std::floor(x / 512.0))) + "," +
           std::to_string(static_cast<std::int64_t>(std::floor(z / 512.0)));
}

}  // namespace

std::string fixed_text(double value, int decimals) {
    char buf[128];
    // to_chars ignores the locale, so the point stays a point, and it writes no terminating zero,
    // hence the end taken from result.ptr.
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) return std::isnan(value) ? "NaN" : "inf";
    return std::string(buf, result.ptr);
}

std::string frame_stats_line(std::span<const float> samples, double start_x, double start_z, double end_x,
                             double end_z) {
    std::vector<float> sorted(samples.begin(), samples.end());
    // Gives rank and back() an element to read when there are no samples; the line still reports
    // frames=0.
    if (sorted.empty()) sorted.push_back(0.0f);
    std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return a < b; });
    // The straight distance between the two ends, not the path length: a walk back to its start
    // reports 0.0.
    const double walked = std::hypot(end_x - start_x, end_z - start_z);
    return "offline_walk frames=" + std::to_string(samples.size()) + " median_ms=" + fixed_text(rank(sorted, 0.5), 2) +
           " p99_ms=" + fixed_text(rank(sorted, 0.99), 2) + " worst_ms=" + fixed_text(sorted.back(), 2) +
           " walked_m=" + fixed_text(walked, 1) + " from_tile=" + tile_of(start_x, start_z) +
           " to_tile=" + tile_of(end_x, end_z);
}

// The pointer leads into the window's vector, so a later call that grows it leaves the pointer
// dangling; use it at once.
MeasurementRecord* measurement_record(MeasurementWindow& window, JoltClock::time_point now) {
    if (!window.start) return nullptr;
    const auto since = now < *window.start ? JoltClock::duration::zero() : now - *window.start;
    const auto seconds = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
    // One record a second: a walk of many years would still fit, anything beyond is a broken clock.
    if (seconds >= (std::uint64_t{1} << 32)) return nullptr;
    // Skipped seconds get zeroed records, which keeps index equal to second: going from second 0
    // to second 3 leaves four records.
    if (seconds >= window.records.size()) window.records.resize(seconds + 1);
    return &window.records[seconds];
}

void add_frame_report(MeasurementWindow& window, JoltClock::time_point now, const FrameShare& report) {
    MeasurementRecord* record = measurement_record(window, now);
    if (record == nullptr) return;
    record->cpu_samples += 1;
    record->world_cpu_ms_sum += report.cpu_ms;
    // Frames without a GPU time add to neither the sum nor its count, so the two stay matched.
    if (report.gpu_ms) {
        record->world_gpu_ms_sum += *report.gpu_ms;
        record->gpu_samples += 1;
    }
    // Widened before adding, so that two large 32-bit counts cannot wrap.
    record->draws += std::uint64_t{report.draws_a} + report.draws_b;
    record->triangles += report.triangles_a + report.triangles_b;
    if (!std::isnan(report.slowest_far_build_ms)) {
        record->slowest_far_build_ms = std::max(record->slowest_far_build_ms, report.slowest_far_build_ms);
    }
    record->ground_tiles_remade += report.tiles_remade;
    record->ground_ms_sum += report.ground_ms;
}

const formats::ServiceTable& read_services_pack(ServicesCache& cache, const std::filesystem::path& pack_folder,
                                                std::FILE* err) {
    if (cache) return *cache;
    // The empty table goes in before the first step that can fail. Each failure below returns it,
    // and later calls stop at the check above, without reading or writing the line again.
    cache.emplace();
    auto fail = [&](const std::string& text) {
        const std::string line = std::string(kServicesLinePrefix) + text + "\n";
        std::fwrite(line.data(), 1, line.size(), err);
        std::fflush(err);
    };
    auto manifest = packs::read_folder_manifest(pack_folder);
    if (!manifest) {
        fail(manifest.error().full_text());
        return *cache;
    }
    auto bytes = packs::read_named_chunk(*manifest, pack_folder, kServicesFileName);
    if (!bytes) {
        fail(bytes.error().full_text());
        return *cache;
    }
    auto table = formats::read_services(*bytes);
    if (!table) {
        fail(std::string(table.error()));
        return *cache;
    }
    *cache = std::move(*table);
    return *cache;
}

std::array<float, 5> volume_fractions(const std::array<std::uint8_t, 5>& volumes) {
    std::array<float, 5> out{};
    // Anything above 100 counts as 100: 40 gives 0.4 and 250 gives 1.0.
    for (std::size_t i = 0; i < 5; ++i) out[i] = static_cast<float>(std::min<std::uint8_t>(volumes[i], 100)) / 100.0f;
    return out;
}

std::uint16_t appearance_code(std::uint8_t people, std::uint8_t body, std::uint8_t variant) {
    const std::uint32_t b = body == 0 ? 1 : body;
    // People 3, body 2 and variant 5 give 3 + 6 = 9, then 9 x 256 + 5 = 2309. The cap at 255 keeps
    // the largest code at 65535, which fits 16 bits.
    const std::uint32_t high = std::min<std::uint32_t>(people + (b - 1) * 6, 255);
    return static_cast<std::uint16_t>(high * 256 + variant);
}

std::uint32_t walker_tick(double playback_time) {
    // Handled first because clamp lets NaN through, and converting it to an integer is undefined.
    if (std::isnan(playback_time)) return 0;
    const double floored = std::floor(playback_time);
    const double lo = std::numeric_limits<std::int32_t>::min();
    const double hi = std::numeric_limits<std::int32_t>::max();
    // Going through the signed type lets negative times wrap: -0.5 floors to -1 and becomes
    // 4294967295.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(floored, lo, hi)));
}

void sort_kicks(std::vector<KickRecord>& kicks, std::uint32_t world_tick) {
    std::stable_sort(kicks.begin(), kicks.end(), [world_tick](const KickRecord& a, const KickRecord& b) {
        // Both distances are taken from the same world tick, which keeps the order consistent
        // across the wrap. At world tick 2, tick 4294967295 is at -3 and sorts before tick 5 at
        // +3.
        const std::int32_t da = tick_difference(a.tick, world_tick);
        const std::int32_t db = tick_difference(b.tick, world_tick);
        if (da != db) return da < db;
        return a.key < b.key;
    });
}

}  // namespace qm::walk
