#pragma once

// Front frames without a window: the measurement run, which draws warm-up and measured
// frames offscreen and prints their timing, and the capture-only run, which draws one frame
// and writes it to a file. Also the summary line of one timing series, shared with the
// window's measurement.

#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "qm_client/desktop/options.hpp"
#include "qm_client/front/front.hpp"
#include "qm_render/front/front_renderer.hpp"

namespace qm::desktop {

inline constexpr std::string_view kMeasureWallClock = "measurement exceeded its wall-clock limit";
inline constexpr std::string_view kMeasureStalled = "measurement stalled without a completed frame for 30 seconds";
inline constexpr std::string_view kNoNewSample = "offscreen draw did not complete a new GPU timestamp sample";
inline constexpr std::string_view kNoTimestamps = "GPU timestamps unavailable";
inline constexpr std::string_view kBadSample = "GPU timestamp sample was zero or invalid";
inline constexpr std::string_view kBadBackdropSample = "backdrop GPU timestamp sample was zero or invalid";

inline constexpr std::uint64_t kWarmUpFrames = 100;
inline constexpr float kHeadlessStep = 1.0f / 60.0f;

// "{name}_ms=NOT_AVAILABLE", or count, mean, p99 and max with six decimals.
std::string series_line(std::string_view name, std::span<const double> samples);
void print_series(std::FILE* out, std::string_view name, std::span<const double> samples);

// Whether the larger of the two times is a slow frame for the fallback rule: true slow,
// false fast, none when the rule does not count it.
std::optional<bool> slow_frame(double menu_cpu_ms, std::optional<double> gpu_ms);
// One frame through the front's fallback counter.
void count_slow_frame(front::Front& front, double menu_cpu_ms, std::optional<double> gpu_ms);

// Writes the front's current frame to the capture path with its sidecar and prints its line;
// nothing without a capture path.
std::expected<void, std::string> write_offscreen_capture(const DesktopOptions& options, front::Front& front,
                                                         front::FrontRenderer& renderer, std::FILE* out);

// The whole headless run on a built front. `out` takes its lines.
std::expected<void, std::string> run_headless(const DesktopOptions& options, front::Front& front, std::FILE* out);

// The front's platform requests without a window: no text from a system dialog, and every
// passkey request answered Unavailable.
void answer_without_window(front::Front& front);

}  // namespace qm::desktop
