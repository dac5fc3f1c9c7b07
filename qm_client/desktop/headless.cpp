/*
 * Runs the front without a window, either to save one picture or to time a series of frames on the
 * GPU. Each measured frame steps the front, answers the requests it has raised, builds a frame and
 * hands it to the renderer, whose status then supplies the timings. A long run of slow frames can
 * switch the front to a single pass along the way. Failures come back as text in the expected
 * result, while measurements are written as lines to the given stream.
 */
#include "qm_client/desktop/headless.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include "qm_client/desktop/line_format.hpp"
#include <vector>

#include "qm_client/desktop/capture_file.hpp"
#include "qm_client/desktop/config.hpp"
#include "qm_client/desktop/system_theme.hpp"
#include "qm_client/front/vocabulary.hpp"
#include "qm_formats/overview.hpp"

namespace qm::desktop {

namespace {

using Steady = std::chrono::steady_clock;

void write_line(std::FILE* out, const std::string& line) {
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

// Whole seconds and the remainder are converted apart and then joined: 1.5 s gives 1 + 500000000 /
// 1e9, times 1000, which is 1500.
double milliseconds(Steady::duration d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d - s);
    return (static_cast<double>(s.count()) + static_cast<double>(ns.count()) / 1e9) * 1000.0;
}

// Rounds down, so 29.9 s counts as 29. A negative span reads as 0, because the cast to unsigned
// would turn it into a huge number and trip the time limits in run_headless.
std::uint64_t whole_seconds(Steady::duration d) {
    if (d.count() < 0) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string series_line(std::string_view name, std::span<const double> samples) {
    if (samples.empty()) return std::string(name) + "_ms=NOT_AVAILABLE";
    std::vector<double> sorted(samples.begin(), samples.end());
    // A plain less-than is no valid ordering for a sort once a NaN is present; strong_order ranks
    // every double, NaN included.
    std::ranges::sort(sorted, [](double a, double b) { return std::strong_order(a, b) < 0; });
    double sum = 0;
    for (const double v : sorted) sum += v;
    const double n = static_cast<double>(sorted.size());
    const double mean = sum / n;
    // The 99th percentile is taken by rank, without interpolation: 150 samples give ceil(148.5) -
    // 1 = 148, and 10 samples give index 9, the largest.
    auto index = static_cast<std::int64_t>(std::ceil(0.99 * n)) - 1;
    index = std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(sorted.size()) - 1);
    const auto fixed = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6f", v);
        return std::string(buf);
    };
    const std::string label(name);
    return label + "_samples=" + std::to_string(sorted.size()) + " " + label + "_mean_ms=" + fixed(mean) + " " + label +
           "_p99_ms=" + fixed(sorted[static_cast<std::size_t>(index)]) + " " + label + "_max_ms=" + fixed(sorted.back());
}

void print_series(std::FILE* out, std::string_view name, std::span<const double> samples) {
    write_line(out, series_line(name, samples));
}

// Judges a frame by the larger of its CPU and GPU times, so 5 ms and 13 ms make a slow one. A NaN
// on one side gives way to the other; if the chosen value is not finite there is no verdict.
std::optional<bool> slow_frame(double menu_cpu_ms, std::optional<double> gpu_ms) {
    double v = menu_cpu_ms;
    if (gpu_ms && !std::isnan(*gpu_ms) && (std::isnan(v) || *gpu_ms > v)) v = *gpu_ms;
    if (!std::isfinite(static_cast<float>(v))) return std::nullopt;
    // The limit lies halfway between 12 and the next float above it, so this gives the same answer
    // as rounding v to float and comparing with 12.
    return v > 12.000000476837158;
}

// Counts slow frames in a row: one fast frame sets the count back to 0, while loading frames and
// frames without a verdict leave it as it is. The 120th turns single_pass on, and nothing here
// turns it off again.
void count_slow_frame(front::Front& front, double menu_cpu_ms, std::optional<double> gpu_ms) {
    if (front.screen == front::FrontScreen::Loading) return;
    const auto slow = slow_frame(menu_cpu_ms, gpu_ms);
    if (!slow) return;
    if (!*slow) {
        front.slow_frames = 0;
        return;
    }
    // Stops at the maximum, since wrapping to 0 would start the count afresh.
    if (front.slow_frames != UINT32_MAX) ++front.slow_frames;
    if (front.slow_frames >= 120) front.single_pass = true;
}

// Drains the queue so that no request waits for a window that will never come. Each one is taken
// off before it is answered, and the queue is tested again afterwards, so requests raised by an
// answer get handled too.
void answer_without_window(front::Front& front) {
    while (!front.platform_requests.empty()) {
        auto request = std::move(front.platform_requests.front());
        front.platform_requests.pop_front();
        if (const auto* text = std::get_if<front::TextEntryRequest>(&request)) {
            front.set_text_field(text->number, std::nullopt);
            continue;
        }
        // No window to ask the player in: no passkey either.
        const std::uint64_t id = std::get<front::PasskeyRequest>(request).number;
        front.on_passkey_reply(id, front::PasskeyReply{id, front::PasskeyFailure::Unavailable});
    }
}

// Without a capture path this succeeds and writes nothing. The result line is printed only once
// the file has been written.
std::expected<void, std::string> write_offscreen_capture(const DesktopOptions& options, front::Front& front,
                                                         front::FrontRenderer& renderer, std::FILE* out) {
    if (!options.capture) return {};
    const auto frame = front.frame();
    auto capture = renderer.capture_rgba({std::cref(frame)});
    if (!capture) return std::unexpected(capture.error());
    if (auto written = write_capture(*options.capture, *capture, frame.load_progress,
                                     front::screen_name(front.screen), true);
        !written) {
        return std::unexpected(written.error());
    }
    write_line(out, line_format("offscreen_capture={} width={} height={} format=rgba8", options.capture->string(),
                                capture->width, capture->height));
    return {};
}

std::expected<void, std::string> run_headless(const DesktopOptions& options, front::Front& front, std::FILE* out) {
    const std::uint64_t frames = options.measure_frames.value_or(kHeadlessFrames);
    front.window_size = {static_cast<float>(std::max(options.width, 1u)),
                         static_cast<float>(std::max(options.height, 1u))};
    front.single_pass = options.single_pass;
    // The portal's first answer comes before the first frame, unless it takes too long.
    const std::shared_ptr<SystemTheme> theme = SystemTheme::watch();
    auto made = front::create_front_renderer(options.width, options.height);
    if (!made) return std::unexpected(made.error());
    front::FrontRenderer& renderer = *made;
    renderer.set_auto_fallback(!options.no_auto_fallback);
    packs::load_planet([&](const overview::Planet& planet, const overview::ContinentOverview& continent) {
        return renderer.create_universe_globe(planet, continent);
    }, packs_folder(options.packs));
    theme->wait_until_asked(kFirstAnswerWait);
    front.reduce_motion = system_reduces_motion(theme.get());

    if (options.headless_capture) {
        front.update(kHeadlessStep);
        answer_without_window(front);
        return write_offscreen_capture(options, front, renderer, out);
    }

    const auto start = Steady::now();
    std::uint64_t samples = renderer.status().gpu_samples;
    write_line(out, line_format("execution=offscreen presentation_not_measured=true width={} height={} "
                                "warmup_gpu_samples=100 requested_gpu_samples={} backdrop_only={}",
                                options.width, options.height, frames, yes_no(options.measure_backdrop)));
    // At most 30 s, or less when the whole run is allowed less: a 10 s timeout also gives a 10 s
    // stall limit.
    const std::uint64_t stall_limit = std::min<std::uint64_t>(options.timeout_seconds, 30);
    auto last_completed = start;
    const auto watchdog = [&]() -> std::expected<void, std::string> {
        const auto now = Steady::now();
        if (whole_seconds(now - start) >= options.timeout_seconds) return std::unexpected(std::string(kMeasureWallClock));
        if (whole_seconds(now - last_completed) >= stall_limit) return std::unexpected(std::string(kMeasureStalled));
        return {};
    };
    std::vector<double> gpu, backdrop_gpu, client_cpu, menu_cpu;
    for (std::uint64_t i = 0; i < frames + kWarmUpFrames; ++i) {
        if (auto ok = watchdog(); !ok) return ok;
        const auto c0 = Steady::now();
        front.reduce_motion = system_reduces_motion(theme.get());
        front.update(kHeadlessStep);
        answer_without_window(front);
        auto frame = front.frame();
        frame.backdrop_only = options.measure_backdrop;
        const double client = milliseconds(Steady::now() - c0);
        if (auto measured = renderer.measure_offscreen(frame); !measured) return std::unexpected(measured.error());
        const auto status = renderer.status();
        // Exactly one new GPU sample must come from each frame; otherwise gpu_ms could belong to
        // an earlier one.
        if (status.gpu_samples != samples + 1) return std::unexpected(std::string(kNoNewSample));
        if (!status.gpu_ms) return std::unexpected(std::string(kNoTimestamps));
        if (!(std::isfinite(*status.gpu_ms) && *status.gpu_ms > 0)) return std::unexpected(std::string(kBadSample));
        if (status.backdrop_gpu_ms && !(std::isfinite(*status.backdrop_gpu_ms) && *status.backdrop_gpu_ms > 0)) {
            return std::unexpected(std::string(kBadBackdropSample));
        }
        const double menu = status.cpu_ms + client;
        // Checked before last_completed moves on, so a frame that itself used up the stall limit
        // still ends the run.
        if (auto ok = watchdog(); !ok) return ok;
        last_completed = Steady::now();
        if (i >= kWarmUpFrames) {
            gpu.push_back(*status.gpu_ms);
            if (options.measure_backdrop && status.backdrop_gpu_ms) backdrop_gpu.push_back(*status.backdrop_gpu_ms);
            client_cpu.push_back(client);
            menu_cpu.push_back(menu);
        }
        // The first 60 frames are not counted, so from a count of 0 the switch comes at i = 179 at
        // the earliest and can show from the next frame.
        if (i >= 60 && !options.no_auto_fallback) count_slow_frame(front, menu, status.gpu_ms);
        samples = status.gpu_samples;
    }
    const auto status = renderer.status();
    const auto last = front.frame();
    write_line(out, line_format("offscreen_completed_frames={} adapter={} single_pass={} automatic_fallback={} "
                                "reduce_motion={} reduce_flashing={}",
                                frames + kWarmUpFrames, status.adapter_name, yes_no(status.single_pass),
                                yes_no(status.single_pass_latched), yes_no(last.reduced_motion),
                                yes_no(front.settings.reduce_flashing)));
    print_series(out, "gpu", gpu);
    // This series stays empty unless the backdrop was measured, and is then printed as
    // NOT_AVAILABLE.
    print_series(out, "backdrop_gpu", backdrop_gpu);
    print_series(out, "client_cpu", client_cpu);
    print_series(out, "menu_cpu", menu_cpu);
    return write_offscreen_capture(options, front, renderer, out);
}

}  // namespace qm::desktop
