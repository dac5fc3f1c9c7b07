/*
 * Sets up and ends a desktop run in an offline world. The options first become the front's
 * start-up settings and a world request, which is then placed on the front behind its loading
 * screen. For counted or scripted runs, prepare_offline_run wraps the app's world steps, so those
 * steps must be in place before it is called. The wrappers share one run record, watch frames,
 * time and errors, and end the run through quit requests and the app's fatal error.
 * finish_offline_run then turns what is left into success or one error.
 */
#include "qm_client/desktop/offline.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/config.hpp"
#include "qm_client/desktop/headless.hpp"
#include "qm_client/desktop/window_settings.hpp"
#include "qm_core/user_paths.hpp"

namespace qm::desktop {

walk::OfflineStart offline_start() {
    return walk::OfflineStart{walk::kFixedTimeOfDay, kOfflineTimeOfDay, kOfflineStartHeight, kOfflineStartZ,
                              kOfflineHeading};
}

std::expected<StartUp, Error> offline_start_up(DesktopOptions options) {
    StartUp s;
    s.options = std::move(options);
    // Read from s.options, as the parameter has been moved from.
    const DesktopOptions& o = s.options;
    if (o.settings) {
        // A path given in the options wins over the user folder. With neither, the path stays
        // empty and the saved window preference below is not looked up.
        s.front.settings_path = *o.settings;
    } else if (auto folder = user_paths::user_folder()) {
        s.front.settings_path = *folder / "front-settings.json";
    }
    s.front.tv_tier = o.tv_tier;
    s.front.single_pass = o.single_pass;
    s.front.reduce_flashing = o.reduce_flashing;
    // A scale of 3.0 becomes 2.0 and 0.1 becomes 0.75. NaN would pass through clamp unchanged, so
    // a value that is not finite is dropped and the front keeps its default.
    if (o.text_scale && std::isfinite(*o.text_scale)) s.front.text_scale = std::clamp(*o.text_scale, 0.75f, 2.0f);
    if (s.front.settings_path) s.window_preference = window_settings_path(*s.front.settings_path);
    s.windowed = o.windowed || (s.window_preference && read_windowed(*s.window_preference));
    return s;
}

std::expected<WorldStartRequest, Error> offline_world_request(const DesktopOptions& options) {
    auto packs = packs_folder(options.packs);
    if (!packs) return std::unexpected(Error{std::string(kNoPacksFolder), {}});
    WorldStartRequest request;
    request.packs_folder = std::move(*packs);
    request.offline = offline_start();
    request.movement_scenario = options.movement_scenario;
    request.scripted_steps = options.scripted_steps;
    return request;
}

void request_offline_world(front::Front& front, WorldStartRequest request) {
    front.world_entry_request = std::move(request);
    front.status_key = kWorldConnectingKey;
    front.show(front::FrontScreen::Loading);
    front.world_phase = true;
}

// The job ends at once with a failure message, so a sign-in attempted offline gets an answer and
// does not wait.
world_client::TicketFactory offline_ticket_job() {
    return []() -> world_client::TicketFuture {
        co_return std::unexpected(net::TicketFailure{net::TicketFailure::Message{std::string(kOfflineNoSignIn)}});
    };
}

walk::MeasurementOptions offline_measurement(const DesktopOptions& options) {
    walk::MeasurementOptions m;
    if (!options.measure_frames) return m;
    m.measure = true;
    // Capped before narrowing: 5,000,000,000 becomes 4,294,967,295, where a plain cast would wrap
    // to 705,032,704.
    m.frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(*options.measure_frames, UINT32_MAX));
    m.offline_standing_check = true;
    return m;
}

namespace {

// A counted run ends with the world: its error becomes the run's, and the front's next frame
// ends the loop.
void end_counted_run(DesktopApp& app, const std::string& error) {
    // The first error is kept, as later ones are often just its consequences.
    if (!app.fatal_error) app.fatal_error = error;
    app.front.quit_request = true;
}

}  // namespace

OfflineRun prepare_offline_run(DesktopApp& app) {
    // Shared because the step lambdas outlive this call. They also hold the app by reference, so
    // it must stay at the same address for as long as its steps can run.
    auto run = std::make_shared<OfflineRun>();
    // The counts are moved out of the options, so code that reads those afterwards finds none and
    // the wrappers below do the counting. That is why the measurement is built from the run's
    // copy.
    run->exit_after_frames = std::exchange(app.options.exit_after_frames, std::nullopt);
    run->measure_frames = std::exchange(app.options.measure_frames, std::nullopt);
    run->scenario = app.options.movement_scenario.has_value();
    if (run->counted() && !app.wall_clock_limit) app.wall_clock_limit = std::chrono::seconds(app.options.timeout_seconds);
    const walk::MeasurementOptions measurement = offline_measurement(DesktopOptions{.measure_frames = run->measure_frames});

    WorldSteps& steps = app.steps;
    steps.ticket_job = [](TicketJob) { return offline_ticket_job(); };
    // Each wrapper takes the previous step into its capture before the assignment replaces it,
    // then calls it, so the earlier behaviour is kept.
    steps.new_walk = [next = std::move(steps.new_walk), measurement](walk::WalkEntry entry, std::FILE* err) {
        entry.measurement = measurement;
        return next(std::move(entry), err);
    };
    steps.start = [next = std::move(steps.start), run, &app](walk::Walk& walk, walk::WorldRendererBox renderer) {
        next(walk, std::move(renderer));
        if (run->ends_with_world() && walk.loading_failure) end_counted_run(app, *walk.loading_failure);
    };
    steps.receive = [next = std::move(steps.receive), run, &app](walk::Walk& walk, std::FILE* out) {
        auto received = next(walk, out);
        if (!received && run->ends_with_world()) end_counted_run(app, world_error(received.error()).error.message);
        return received;
    };
    steps.frame = [next = std::move(steps.frame), run, &app](walk::Walk& walk, bool drawing,
                                                             const walk::FrameIo& io) {
        // The run counts its frames itself: a capture of the live world waits for its last.
        std::optional<walk::FrameIo> at_end;
        // With a capture at frame 10 and an exit after 300, the step is given 300. The caller's io
        // is left as it was.
        if (io.capture_at && run->exit_after_frames) {
            at_end = io;
            at_end->capture_at = *run->exit_after_frames;
        }
        auto framed = next(walk, drawing, at_end ? *at_end : io);
        // Undrawn frames do not count towards a run, but a scenario can reach its end on one, so
        // it is let through.
        if (!run->ends_with_world() || (!drawing && !run->scenario)) return framed;
        if (!framed) {
            end_counted_run(app, world_error(framed.error()).error.message);
            return framed;
        }
        // The scenario is over once the walk has taken its scripted run's end.
        if (run->scenario && walk.frame.scripted_steps) {
            app.front.quit_request = true;
            walk.quit_request = 1;
        }
        if (!run->counted() || !drawing) return framed;
        // World frames keep the watchdog fed; its wall-clock limit holds while live too.
        const Instant now = app.clock();
        app.last_completed_frame = now;
        if (app.wall_clock_limit && now - app.measurement_start >= *app.wall_clock_limit) {
            if (!app.fatal_error) app.fatal_error = std::string(kMeasureWallClock);
            walk.quit_request = 1;
        }
        const std::uint64_t presented = walk.frame.presented_frames;
        // A capture of the live world waits for the arrival's end, and the run for the capture.
        const bool capture_pending = at_end && !app.capture_done;
        // With an exit after 300, frame 300 ends the run unless a capture is still pending; the
        // run then goes on past 300 until it is done, hence >= and not ==. A measured run ends on
        // its number of samples instead.
        const bool done = (run->exit_after_frames && presented >= *run->exit_after_frames && !capture_pending) ||
                          (run->measure_frames && walk.frame.frame_samples.size() >= *run->measure_frames);
        if (done) walk.quit_request = 1;
        return framed;
    };
    return *run;
}

// A recorded fatal error comes before any check of the walk. A run that has no walk and no error
// counts as a success.
std::expected<void, Error> finish_offline_run(DesktopApp& app, const OfflineRun& run) {
    if (app.fatal_error) return std::unexpected(Error{*app.fatal_error, {}});
    if (!app.walk) return {};
    return check_animated_character(*app.walk, run.counted());
}

std::expected<void, Error> check_animated_character(walk::Walk& walk, bool frames_requested) {
    // The flag is raised before the join, so the session thread is told to stop before this one
    // waits for it.
    if (walk.stop_flag) walk.stop_flag->store(true);
    // The session says goodbye to the world and writes its last lines before the run ends.
    if (walk.session_thread.joinable()) walk.session_thread.join();
    if (walk.loading_failure) return std::unexpected(Error{*walk.loading_failure, {}});
    // A session that ended on an error left it as its last word.
    if (walk.events_rx) {
        std::optional<std::string> failed;
        // Emptied after the join, when the session thread can add nothing more. If several stops
        // were queued, the last one's detail is reported.
        for (auto got = walk.events_rx->try_receive(); got; got = walk.events_rx->try_receive()) {
            if (const auto* stopped = std::get_if<walk::Stopped>(&*got)) failed = stopped->detail;
        }
        if (failed) return std::unexpected(Error{std::move(*failed), {}});
    }
    // A counted run that finished without one visible frame is an error; other runs may end that
    // way.
    if (frames_requested && walk.frame.visible_frames == 0) {
        return std::unexpected(Error{std::string(kNoAnimatedCharacter), {}});
    }
    return {};
}

}  // namespace qm::desktop
