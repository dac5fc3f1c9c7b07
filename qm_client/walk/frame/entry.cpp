/*
 * Brings the player from the loading screen into the world. While the ground under the entry point
 * is missing, a backdrop of sky, HUD and skip prompt is drawn instead of the world; the camera
 * then zooms or blends in. The steps share walk.entry_state and its start time:
 * start_entry_when_live restarts the time, wait_for_ground ends the waiting, and entry_camera
 * drops the state at the end. keep_entry_sky reads the zoom flag that entry_camera sets, so it has
 * to come after it in a frame.
 */
#include "qm_client/walk/frame/entry.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/hud_view/build_view.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_core/sky.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/world_overlay.hpp"
#include "qm_render/world/celestial.hpp"
#include "qm_render/world/renderer.hpp"
#include "qm_render/zoom/globe.hpp"
#include "qm_render/zoom/place.hpp"

namespace qm::walk {

namespace {

double limit_seconds(const Walk& walk) { return std::chrono::duration<double>(entry_limit(walk)).count(); }

void write(std::FILE* file, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

// Everything a frame draws over its backdrop, and its pointer.
void drop_interface(front::FrontFrame& frame) {
    frame.under_lines.clear();
    frame.over_lines.clear();
    frame.surfaces.clear();
    frame.texts.clear();
    frame.controls.clear();
    frame.marks.clear();
    frame.emblems.clear();
    frame.figures.clear();
    frame.hit_regions.clear();
    frame.cursor.reset();
}

double smoothstep(double s) { return s * s * (3.0 - 2.0 * s); }

// Where the loading screen's planet stood, else the planet small in the middle.
PlanetViewSetting planet_setting(const FrameState& f) {
    if (!f.globe_anchor) return {};
    return {(*f.globe_anchor)[0], (*f.globe_anchor)[1], (*f.globe_anchor)[2]};
}

// From `from` toward `to` by `w`: the eye straight, the yaw the shorter way round.
CameraView blend_camera(const CameraView& from, const CameraView& to, double w) {
    // Starting from a copy of `to` means the field of view and near plane are the target's at
    // once; only eye, yaw and pitch are blended.
    CameraView out = to;
    for (std::size_t i = 0; i < 3; ++i) out.eye[i] = from.eye[i] + w * (to.eye[i] - from.eye[i]);
    const double turn = to.yaw - from.yaw;
    // Folds the turn into half a circle either way. From 3.0 to -3.0 the raw turn is -6.0 but the
    // folded one about 0.283, so the yaw runs on to 3.283, the same direction as -3.0.
    out.yaw = from.yaw + w * std::atan2(std::sin(turn), std::cos(turn));
    out.pitch = from.pitch + w * (to.pitch - from.pitch);
    return out;
}

// The ground height under the entry point once everything the entry waits for is there.
std::optional<float> ready_ground(const Walk& walk, const EntryState& entry) {
    const world::WorldRenderer* renderer = walk.world_renderer.get();
    if (renderer == nullptr || renderer->continent() == nullptr) return std::nullopt;
    if (!walk.play || !walk.play->snapshot.character || walk.play->snapshot.character->id != entry.character) {
        return std::nullopt;
    }
    if (!walk.frame.snapshot_tick) return std::nullopt;
    // A point on no tile (or not a number) finds no ground.
    return renderer->continent()->scene.ground_height_at(entry.position[0], entry.position[2]);
}

FrameResult draw_backdrop(Walk& walk, FrameClock::time_point now, double t, const FrameIo& io) {
    world::WorldRenderer* renderer = walk.world_renderer.get();
    if (renderer == nullptr) return std::unexpected(Stopped{std::string(kBackdropWithoutRenderer), kWorldFailedKey});
    if (io.interface_renderer == nullptr) {
        return std::unexpected(Stopped{std::string(kBackdropWithoutPanels), kWorldFailedKey});
    }
    auto view = backdrop_view(walk, now, t);
    if (!view) return std::unexpected(std::move(view.error()));
    const front::FrontFrame* kept = walk.frame.kept_front ? &*walk.frame.kept_front : nullptr;
    const std::vector<front::FrontFrame> drawn_frames =
        backdrop_frames(*view, kept, t, walk.reduced_motion != 0, walk.entry_state->skipped);
    // The overlay works on references into drawn_frames, so that vector has to stay alive and
    // unchanged until the frame is drawn.
    std::vector<std::reference_wrapper<const front::FrontFrame>> frames(drawn_frames.begin(), drawn_frames.end());
    front::WorldOverlay overlay(*io.interface_renderer, frames);
    auto drawn = renderer->front_only_frame(overlay);
    if (!drawn) return std::unexpected(Stopped{std::move(drawn.error()), kWorldFailedKey});
    internal::say_overlay_failures(walk.frame, overlay, io.err);
    walk.input_block_latch = 0;
    return {};
}

}  // namespace

// Does its work once per entry, guarded by live_started. Moving the start to now takes the loading
// time out of the count; a load of 12 seconds would otherwise have used up the 8 seconds of zoom.
void start_entry_when_live(Walk& walk, FrameClock::time_point now) {
    if (!walk.entry_state || walk.entry_state->live_started) return;
    walk.entry_state->live_started = true;
    walk.entry_state->start = now;
    // Ground that was ready earlier counts as ready from now, so the half-second blend in
    // entry_camera is not already over.
    if (walk.entry_state->ground_ready_at) walk.entry_state->ground_ready_at = now;
}

std::expected<front::FrontFrame, Stopped> backdrop_view(Walk& walk, FrameClock::time_point now, double t) {
    if (!walk.play || !walk.entry_state) {
        return std::unexpected(Stopped{std::string(kBackdropWithoutCharacterUi), kWorldFailedKey});
    }
    const FrameState& f = walk.frame;
    const EntryState& entry = *walk.entry_state;
    play::Play& play = *walk.play;
    const bool reduced = walk.reduced_motion != 0;

    std::array<float, 2> size = play.layout_size;
    if (f.window) {
        play::note_window(play, f.window->width, f.window->height, f.window->scale_factor);
        size = {static_cast<float>(f.window->width), static_cast<float>(f.window->height)};
        play::note_surface(play, f.window->width, f.window->height, walk.interface.hud_scale);
    }
    // The world's clock, else the system's: the sample always carries a clock value here.
    const std::optional<double> clock = f.world_seconds;
    const SkyState sky = entry_sky_state(walk, clock);

    // The HUD as the world frame lays it out, over the sky of the place instead of the world.
    walk_hud::mirror_settings(play, walk);
    play.day = walk.interface.day_theme;
    world_hud::draw(play, walk.input.camera_yaw, sky, false, walk.macro_book, walk.action_bar_slots, now);
    std::optional<front::FrontFrame> composed = world_hud::compose(play, size, walk.interface.text_scale);
    if (!composed) return std::unexpected(Stopped{std::string(kBackdropWithoutHudFrame), kWorldFailedKey});
    front::FrontFrame backdrop = std::move(*composed);
    // The HUD comes as an overlay over the world; here it carries the sky under it.
    backdrop.backdrop_alpha = 1.0f;
    backdrop.ornament_alpha = 1.0f;
    backdrop.keep_picture = false;
    backdrop.viewport = size;
    backdrop.time = seconds_between(walk.created_at, now);
    backdrop.clock = world_hud::sky_time(sky);
    if (f.sky) {
        backdrop.sky = f.sky->orbits;
        if (const auto place = zoom::sky_place(*f.sky, Vec2{static_cast<float>(entry.position[0]),
                                                         static_cast<float>(entry.position[2])})) {
            backdrop.location = std::array<double, 3>{place->latitude, place->longitude, walk.input.camera_distance};
        }
    }
    backdrop.live_sky = true;
    backdrop.world_style = true;
    backdrop.scene = 3;
    backdrop.day = walk.interface.day_theme;
    backdrop.reduced_motion = reduced;
    backdrop.text_scale = walk.interface.text_scale;
    const front::FrontFrame* previous = f.kept_front ? &*f.kept_front : nullptr;
    // A skipped entry is drawn as if its time were up, whatever t says. Otherwise, in the first
    // half second of full motion, this call replaces the sky, clock and location set above.
    entry_skip_prompt(backdrop, previous, {walk.interface.text_scale, walk.interface.day_theme}, play.hud_metrics,
                      entry.skipped ? limit_seconds(walk) : t, reduced);
    // Comes last because it reads the viewport set above, and because its planet and sky views
    // have to replace those the prompt step may have copied from the loading frame.
    backdrop_planet(backdrop, walk, t, clock);
    return backdrop;
}

// Returns the frames from back to front. Full motion needs one, as the view carries its own sky.
// Reduced motion gets a stack of sky, fading loading screen and HUD, so that each has its own
// weight.
std::vector<front::FrontFrame> backdrop_frames(const front::FrontFrame& view, const front::FrontFrame* kept,
                                               double t, bool reduced_motion, bool skipped) {
    std::vector<front::FrontFrame> frames;
    if (!reduced_motion) {
        frames.push_back(view.clone());
        return frames;
    }
    // The sky at full weight under everything; the view keeps its HUD and prompt for the top.
    front::FrontFrame over = view.clone();
    // This also takes the sky out of `over`, which is why `over` can be pushed last as a layer of
    // HUD alone.
    front::FrontFrame sky = companion_view_state(over);
    sky.backdrop_alpha = 1.0f;
    sky.keep_picture = false;
    frames.push_back(std::move(sky));
    if (!skipped && t < 0.4) {
        if (std::optional<front::FrontFrame> fading = fading_view_state(t, kept)) frames.push_back(std::move(*fading));
    }
    frames.push_back(std::move(over));
    return frames;
}

std::optional<front::FrontFrame> fading_view_state(FrameClock::time_point start, const front::FrontFrame* kept,
                                                   FrameClock::time_point now) {
    return fading_view_state(seconds_between(start, now), kept);
}

std::optional<front::FrontFrame> fading_view_state(double t, const front::FrontFrame* kept) {
    constexpr double kFade = 0.4;
    if (kept == nullptr || !(t < kFade)) return std::nullopt;
    front::FrontFrame fading = kept->clone();
    // Falls in a straight line: t = 0.1 gives 0.75 and t = 0.3 gives 0.25. The clamp holds a
    // negative t at 1.
    fading.interface_alpha = static_cast<float>(std::clamp(1.0 - t / kFade, 0.0, 1.0));
    fading.backdrop_alpha = fading.interface_alpha;
    fading.pointer_present = false;
    fading.cursor.reset();
    return fading;
}

// Splits one view into two layers and changes its argument: the returned copy keeps the sky
// without the interface, while `view` keeps the interface and loses its sky. The copy has to be
// taken before the sky fields are cleared.
front::FrontFrame companion_view_state(front::FrontFrame& view) {
    front::FrontFrame companion = view.clone();
    drop_interface(companion);
    companion.pointer_present = false;
    view.scene = 5;
    view.sky_view.reset();
    view.planet_view.reset();
    view.backdrop_alpha = 0.0f;
    view.keep_picture = true;
    return companion;
}

// No entry and a skipped one both report the limit, so the caller sees a finished entry without
// asking which case it is.
double entry_progress(const Walk& walk, FrameClock::time_point now) {
    const double limit = limit_seconds(walk);
    if (!walk.entry_state || walk.entry_state->skipped) return limit;
    return std::min(seconds_between(walk.entry_state->start, now), limit);
}

// Sums are divided by the count they belong to: frame and receive times by frames; world CPU time,
// draws, triangles and ground time by CPU samples; GPU time by GPU samples. 50 frames with a sum
// of 850 ms give a mean of 17. Counts of 0 are raised to 1 or, for the GPU, reported as not
// measured.
std::string entry_second_line(std::size_t second, const MeasurementRecord& r) {
    const double frames = std::max<double>(r.frames, 1);
    const double cpu = std::max<double>(r.cpu_samples, 1);
    const std::string gpu = r.gpu_samples == 0 ? std::string("not_measured")
                                               : fixed_text(r.world_gpu_ms_sum / r.gpu_samples, 2);
    return "entry_zoom_second second=" + std::to_string(second) + " part=" + (second < 8 ? "zoom" : "play") +
           " frames=" + std::to_string(r.frames) + " coarse_frames=" + std::to_string(r.coarse_frames) +
           " mean_ms=" + fixed_text(r.frame_ms_sum / frames, 2) + " worst_ms=" + fixed_text(r.worst_frame_ms, 1) +
           " over_20ms=" + std::to_string(r.frames_over_20ms) + " world_cpu_ms=" +
           fixed_text(r.world_cpu_ms_sum / cpu, 2) + " world_gpu_ms=" + gpu +
           " draws=" + std::to_string(static_cast<std::uint64_t>(static_cast<double>(r.draws) / cpu)) +
           " triangles=" + std::to_string(static_cast<std::uint64_t>(static_cast<double>(r.triangles) / cpu)) +
           " slowest_far_build_ms=" + fixed_text(r.slowest_far_build_ms, 2) +
           " ground_tiles_remade=" + std::to_string(r.ground_tiles_remade) +
           " ground_ms=" + fixed_text(r.ground_ms_sum / cpu, 2) + " receive_ms=" + fixed_text(r.receive_ms_sum / frames, 2);
}

// Adds one frame to the second it falls in. The window keeps its own copy of the start, so
// counting goes on after entry_camera has dropped the entry state, until kMeasurementSpan has
// passed.
void measure_entry(Walk& walk, FrameClock::time_point now, double frame_ms, std::FILE* out) {
    MeasurementWindow& window = walk.frame.entry_measurement;
    if (walk.entry_state) {
        if (walk.entry_state->skipped) {
            // The finished flag keeps the report of a skipped entry from being written when the
            // span ends.
            window.finished = true;
        } else if (window.start != walk.entry_state->start) {
            // A different start, from a new entry or from start_entry_when_live, throws away what
            // was counted. The frame that opens the window is not counted itself.
            window.records.clear();
            window.finished = false;
            window.start = walk.entry_state->start;
            return;
        }
    }
    if (!window.start) return;
    if (now >= *window.start && now - *window.start >= kMeasurementSpan) {
        if (!window.finished) {
            std::string lines;
            for (std::size_t second = 0; second < window.records.size(); ++second) {
                // Seconds without a frame are left out, but the index still counts them, so the
                // printed numbers remain seconds since the start.
                if (window.records[second].frames == 0) continue;
                lines += entry_second_line(second, window.records[second]) + "\n";
            }
            write(out, lines);
        }
        window = MeasurementWindow{};
        return;
    }
    MeasurementRecord* record = measurement_record(window, now);
    if (record == nullptr) return;
    record->frames += 1;
    if (walk.entry_state && walk.entry_state->waiting_for_ground) record->coarse_frames += 1;
    record->frame_ms_sum += frame_ms;
    record->worst_frame_ms = std::max(record->worst_frame_ms, frame_ms);
    if (frame_ms > 20.0) record->frames_over_20ms += 1;
}

// An empty result tells the caller to go on with its frame; a value is the finished backdrop frame
// or its error. Once the ground is found the flag is cleared, and later calls return at the first
// line.
std::optional<FrameResult> wait_for_ground(Walk& walk, FrameClock::time_point now, bool live, const FrameIo& io) {
    if (!walk.entry_state || !walk.entry_state->waiting_for_ground) return std::nullopt;
    EntryState& entry = *walk.entry_state;
    const double since = seconds_between(entry.start, now);
    if (const std::optional<float> height = ready_ground(walk, entry)) {
        entry.waiting_for_ground = false;
        // An arrival's zoom runs from the moment the character arrived.
        entry.ground_ready_at = entry.kind == kArrivalEntry ? entry.start : now;
        write(io.err, "entry_ground ready=true elapsed_seconds=" + fixed_text(since, 3) +
                          " height=" + fixed_text(*height, 3) + "\n");
        return std::nullopt;
    }
    host::release_input(walk, now);
    const double t = entry.skipped ? limit_seconds(walk) : std::min(since, limit_seconds(walk));
    // Reported once per entry. A skip sets t to the limit, so a skipped entry that still lacks
    // ground is reported at once, with the real elapsed time in the line.
    if (t >= limit_seconds(walk) && !entry.late_reported) {
        write(io.err, "entry_ground late=true elapsed_seconds=" + fixed_text(since, 3) +
                          " skipped=" + bool_text(entry.skipped) + "\n");
        entry.late_reported = true;
    }
    // Refreshed on each waiting frame, so it ends up as the last view before the ground came.
    // backdrop_planet needs it, so it is set before drawing, and entry_camera blends from it under
    // reduced motion.
    entry.camera = entry_camera_record(entry.position, walk.input.camera_yaw, walk.input.camera_pitch,
                                       walk.input.camera_distance);
    // A loading frame draws nothing and goes on: the panels' requests still reach the session.
    if (!live) return std::nullopt;
    return draw_backdrop(walk, now, t, io);
}

void entry_skip_prompt(front::FrontFrame& frame, const front::FrontFrame* previous, const PromptStyle& style,
                       const hud_layout::HudMetrics& metrics, double t, bool reduced_motion) {
    if (reduced_motion) {
        frame.interface_alpha = static_cast<float>(std::clamp(t / 0.4, 0.0, 1.0));
        return;
    }
    // The interface comes in between seconds 7 and 8, so t = 7.25 gives 0.25. Before that it is
    // removed and the weight put back to 1, because the prompt added below is itself part of the
    // interface.
    frame.interface_alpha = static_cast<float>(std::clamp(t - 7.0, 0.0, 1.0));
    if (t < 7.0) {
        drop_interface(frame);
        frame.interface_alpha = 1.0f;

        const bool tv = metrics.device_class == hud_layout::kTv;
        // The unit for the box's lengths. A HUD scale of 2 is held at 1.5; on a television with a
        // ui_scale of 1, u is 2.625 and, at text scale 1, the font size 34.125.
        const float u = std::clamp(metrics.hud_scale, 0.75f, 1.5f) * metrics.ui_scale * (tv ? 1.75f : 1.0f);
        const float size = style.text_scale * u * 13.0f;
        const std::string text = strings::text(metrics.input_kind == hud_layout::kTouch ? "entry_skip_touch" : "entry_skip");
        const auto& in = frame.safe_insets;  // top, right, bottom, left
        const float top = std::max(in[0], 0.0f);
        const float right = std::max(in[1], 0.0f);
        const float bottom = std::max(in[2], 0.0f);
        const float left = std::max(in[3], 0.0f);
        const float area_w = std::max(frame.viewport[0] - left - right, 0.0f);
        const float area_h = std::max(frame.viewport[1] - top - bottom, 0.0f);
        // Padding is 12 u on the left and right and 8 u above and below. The box is as wide as its
        // text on one line until the safe area is narrower; then the text wraps and the box grows
        // taller.
        const float natural = text::measure_width(text, size, text::FontChoice::InterRegular, 0.0f) + 24.0f * u;
        const float box_w = std::isnan(area_w) ? natural : std::min(natural, area_w);
        const float wrapped = text::measure_wrapped(text, std::max(box_w - 24.0f * u, 1.0f), size,
                                                    text::FontChoice::InterRegular, 0.0f);
        const float box_h = std::min(wrapped + 16.0f * u, area_h);
        // Centred at the bottom of the safe area: in 1280 by 720 without insets, a box of 200 by
        // 32 has x = 540 and y = 688.
        const float x = left + (area_w - box_w) / 2.0f;
        const float y = top + area_h - box_h;

        const bool light = style.light;
        front::FrontSurface box;
        box.shape = 1;
        box.rect = {x, y, box_w, box_h};
        box.radius = 4.0f * u;
        box.border_width = u;
        box.fill = light ? front::Colour{0.953f, 0.945f, 0.902f, 0.949f} : front::Colour{0.122f, 0.165f, 0.145f, 0.961f};
        box.border = light ? front::Colour{0.369f, 0.439f, 0.388f, 0.533f} : front::Colour{0.651f, 0.714f, 0.639f, 0.361f};
        frame.surfaces.push_back(box);
        front::FrontText label;
        label.text = text;
        label.rect = {x + 12.0f * u, y + 8.0f * u, std::max(box_w - 24.0f * u, 0.0f), std::max(box_h - 16.0f * u, 0.0f)};
        label.size = size;
        label.wrap = true;
        label.colour = light ? front::Colour{0.141f, 0.200f, 0.165f, 1.0f} : front::Colour{0.953f, 0.941f, 0.882f, 1.0f};
        frame.texts.push_back(std::move(label));
    }
    // For the first half second the loading screen's sky, place and clock overwrite what the
    // caller put there. The bound fits the weight below, which would reach 1 at t = 0.5.
    if (previous != nullptr && t < 0.5) {
        frame.clock = previous->clock;
        frame.location = previous->location;
        frame.sky = previous->sky;
        frame.sky_view = previous->sky_view;
        frame.planet_view = previous->planet_view;
        frame.backdrop_rect = previous->backdrop_rect;
        frame.live_backdrop = true;
        frame.keep_picture = true;
        // The new backdrop comes in as the loading screen's goes.
        frame.backdrop_alpha = static_cast<float>(2.0 * t);
    }
}

void world_entry_prompt(front::FrontFrame& frame, const Walk& walk, double t) {
    if (!walk.play) return;
    entry_skip_prompt(frame, nullptr, {walk.interface.text_scale, walk.interface.day_theme}, walk.play->hud_metrics, t,
                      walk.reduced_motion != 0);
}

// The eye stands back from a target 1.45 above the point and is then shifted 0.32 to the side.
// With the point at the origin, yaw and pitch 0 and distance 6, it is at (-6, 1.45, -0.32).
CameraView entry_camera_record(const DVec3& point, double yaw, double pitch, double distance) {
    const DVec3 target{point[0], point[1] + 1.45, point[2]};
    const DVec3 forward{std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)};
    CameraView view;
    for (std::size_t i = 0; i < 3; ++i) view.eye[i] = target[i] - distance * forward[i];
    const double side_x = std::sin(yaw);
    const double side_z = -std::cos(yaw);
    const double side = std::hypot(side_x, side_z);
    if (side > 0.0) {
        view.eye[0] += 0.32 * side_x / side;
        view.eye[2] += 0.32 * side_z / side;
    } else {
        view.eye[1] += 0.32;
    }
    view.yaw = yaw;
    view.pitch = pitch;
    view.fov_y = kWorldFovY;
    view.near = kWorldNear;
    return view;
}

// Chooses the view in phases: the globe zoom before the limit, the regular view if the ground is
// still missing after it, and a half-second blend once the ground comes. Without planet data or
// under reduced motion there is no zoom. When no phase is left, the entry state is dropped.
CameraView entry_camera(Walk& walk, const CameraView& regular, const DVec3& focus, FrameClock::time_point now) {
    FrameState& f = walk.frame;
    // Cleared on each call, so the flag stands only for a frame that chose the globe zoom.
    f.zoom_active = 0;
    if (!walk.entry_state) return regular;
    const EntryState& entry = *walk.entry_state;
    const double limit = limit_seconds(walk);
    const double t_entry = seconds_between(entry.start, now);
    const bool running = !entry.skipped && !entry.waiting_for_ground && entry.ground_ready_at.has_value();
    const double t_ground = entry.ground_ready_at ? seconds_between(*entry.ground_ready_at, now) : 0.0;
    const bool globe = walk.reduced_motion == 0 && f.sky && f.sky->planet_radius_m > 0.0;
    const auto globe_view = [&] {
        return zoom_camera(regular, focus, f.sky->planet_radius_m, planet_setting(f), std::min(t_entry, 8.0));
    };
    CameraView chosen = regular;
    if (!entry.skipped && t_entry < limit) {
        if (globe) {
            f.zoom_active = 1;
            chosen = globe_view();
        }
    } else if (!entry.waiting_for_ground && !(running && t_ground < 0.5)) {
        // The entry is over once its zoom has ended, a short blend window after the ground came.
        walk.entry_state.reset();
        // `entry` refers into the state just dropped, so it must not be read from here on.
        return regular;
    }
    // Any other entry than an arrival comes in from where it started.
    if (running && t_ground < 0.5 && entry.kind != kArrivalEntry) {
        std::optional<CameraView> start;
        // Before the limit both ends of a globe blend are the same view and nothing changes. Past
        // it, the blend leads from the zoom's end, held at 8 seconds, to the regular view. Reduced
        // motion starts from the camera recorded while waiting.
        if (walk.reduced_motion != 0) {
            start = entry.camera;
        } else if (globe) {
            start = globe_view();
        }
        // At t_ground = 0.125 the smoothed weight is about 0.156, and at 0.25 the view is halfway.
        if (start) chosen = blend_camera(*start, chosen, smoothstep(std::clamp(2.0 * t_ground, 0.0, 1.0)));
    }
    return chosen;
}

// Hour and season are filled in from the walk's sky clock in either case; a given clock value is
// set beside them as the fixed time.
SkyState entry_sky_state(const Walk& walk, std::optional<double> clock) {
    SkyState sky;
    sky.fixed_time = clock;
    if (walk.frame.sky) {
        sky.orbits = walk.frame.sky->orbits;
        if (walk.frame.sky->planet_radius_m > 0.0) sky.observer_distance = walk.frame.sky->planet_radius_m;
    }
    sky.hour = static_cast<float>(walk.sky_clock.clock_position);
    sky.season = static_cast<float>(walk.sky_clock.season_position);
    return sky;
}

// Places the sun and moons between where the loading screen drew them and where the sky has them.
// Gives nothing when no drawn positions were kept or the observer maps to no place.
std::optional<EntrySky> entry_sky(const EntrySkyInputs& in, double t) {
    if (!in.cosmos) return std::nullopt;
    const SkySettings planet{in.sky.orbits, in.planet_radius, in.origin};
    const std::optional<PlanetPlace> place =
        zoom::sky_place(planet, Vec2{static_cast<float>(in.observer[0]), static_cast<float>(in.observer[2])});
    if (!place) return std::nullopt;
    SkyState here = in.sky;
    here.latitude = place->latitude;
    here.longitude = place->longitude;
    const SkyPositions seen = sky::sun_and_moons(here.orbits, world_hud::sky_time(here),
                                                 {place->latitude, place->longitude, in.planet_radius});

    // Where the sky has them (east, up, north), and where the loading screen drew them.
    std::array<ViewCone, 4> own{};
    // Index 0 is the sun and 1 to 3 are the moons, here, in the kept circles and in the result.
    // The orders have to agree, as view_cone pairs both arrays.
    own[0] = {{static_cast<float>(seen.sun_east), static_cast<float>(seen.sun_up), static_cast<float>(seen.sun_north)},
              world::kSunAngularRadius};
    const std::array<Vec4, 3> moons = zoom::moon_vectors(seen, in.observer[1]);
    for (std::size_t i = 0; i < 3; ++i) own[i + 1] = {{moons[i][0], moons[i][1], moons[i][2]}, moons[i][3]};
    const std::array<float, 12>& c = *in.cosmos;
    std::array<ScreenCircle, 4> drawn{};
    for (std::size_t i = 0; i < 4; ++i) drawn[i] = {c[3 * i], c[3 * i + 1], c[3 * i + 2]};
    const float aspect = in.surface[1] > 0.0f ? in.surface[0] / in.surface[1] : 1.0f;
    const std::array<ViewCone, 4> cones = view_cone(in.view, std::isfinite(aspect) ? aspect : 1.0f, drawn, own, t);

    EntrySky out;
    out.place = *place;
    const auto body = [](const ViewCone& cone) {
        return std::array<float, 4>{cone.direction[0], cone.direction[1], cone.direction[2], cone.half_angle};
    };
    out.bodies.sun = body(cones[0]);
    for (std::size_t i = 0; i < 3; ++i) out.bodies.moons[i] = body(cones[i + 1]);
    return out;
}

// Gives nothing when no continent is installed or its planet lists no place; sky_inputs then uses
// the default origin.
std::optional<ContinentPlace> place_origin(const Walk& walk) {
    const world::WorldRenderer* renderer = walk.world_renderer.get();
    if (renderer == nullptr || renderer->continent() == nullptr) return std::nullopt;
    const auto& planet = renderer->continent()->scene.planet;
    if (!planet || planet->places.empty()) return std::nullopt;
    return planet->places.front();
}

namespace {

// The entry sky's inputs from the walk's planet, its kept sun and moons and the given view.
EntrySkyInputs sky_inputs(const Walk& walk, const SkyState& sky, const CameraView& view,
                          const DVec3& observer, std::array<float, 2> surface) {
    // Reads walk.frame.sky without a check, so a caller has to test it first, as both do.
    EntrySkyInputs in;
    in.sky = sky;
    in.planet_radius = walk.frame.sky->planet_radius_m;
    in.origin = place_origin(walk).value_or(kDefaultPlaceOrigin);
    in.cosmos = walk.frame.kept_cosmos;
    in.view = view;
    in.observer = observer;
    in.surface = surface;
    return in;
}

}  // namespace

// Works only after entry_camera has set zoom_active for this frame. The old result is cleared
// before the checks, so a sky kept by an earlier call does not outlast the zoom or its first half
// second.
void keep_entry_sky(Walk& walk, const CameraView& view, std::array<float, 2> surface, FrameClock::time_point now) {
    FrameState& f = walk.frame;
    f.entry_sky.reset();
    if (f.zoom_active == 0 || !walk.entry_state || !f.sky) return;
    const double t = seconds_between(walk.entry_state->start, now);
    if (!(t < 0.5)) return;
    // As the world renderer's own sky, on the season's day at the world's hour.
    f.entry_sky = entry_sky(
        sky_inputs(walk, entry_sky_state(walk, std::nullopt), view, view.eye, surface), t);
}

// Puts the zooming planet into the backdrop. An early return leaves the views as the prompt step
// left them, which may be the loading screen's.
void backdrop_planet(front::FrontFrame& backdrop, const Walk& walk, double t, std::optional<double> clock) {
    const FrameState& f = walk.frame;
    if (walk.reduced_motion != 0 || !walk.entry_state || walk.entry_state->skipped || !walk.entry_state->camera) return;
    if (!f.sky || !(f.sky->planet_radius_m > 0.0)) return;
    const EntryState& entry = *walk.entry_state;
    const double radius = f.sky->planet_radius_m;
    const PlanetViewSetting setting = planet_setting(f);
    const CameraView view = zoom_camera(*entry.camera, entry.position, radius, setting, std::min(t, 8.0));
    SkyState sky = entry_sky_state(walk, clock);
    if (t < 0.5 && f.kept_cosmos) {
        // The sky under the view the zoom starts from.
        const DVec3 start = zoom_camera(*entry.camera, entry.position, radius, setting, 0.0).eye;
        // The observer is the eye at zoom time 0, not the moving view's own eye. If this gives
        // nothing, the sky stays without blended bodies.
        if (const std::optional<EntrySky> blended =
                entry_sky(sky_inputs(walk, sky, view, start, backdrop.viewport), t)) {
            sky.bodies = blended->bodies;
        }
    }
    backdrop.planet_view = view;
    backdrop.sky_view = sky;
}

}  // namespace qm::walk
