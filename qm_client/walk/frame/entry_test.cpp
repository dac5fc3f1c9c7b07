// test-labels: walk walk_entry
#include "qm_client/walk/frame/entry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/frame/utils.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_render/world/celestial.hpp"
#include "qm_render/zoom/globe.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

// Returns everything written to the stream so far, from its first byte. Reading on to end-of-file
// leaves the position at the end, so the code under test can write again afterwards and a later
// call returns the old and the new text together; the twelve-second report test reads the same
// stream twice this way.
std::string text_of(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    // The character is held in an int because EOF lies outside the range of byte values; in a
    // char, a 0xFF byte could be taken for the end.
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
}

// A walk with an entry already open, plus two temporary files that stand in for standard output
// and error. The folder is declared before the walk because make_walk takes its path; members are
// destroyed in reverse order, so the folder outlives the walk.
struct EntryRig {
    testing::TempFolder folder;
    Walk walk = walk_testing::make_walk(folder.path());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    FrameIo io;
    // The one reading of the clock. Tests pass t0 plus an offset as the current time, so a minute
    // of waiting takes no real time and limits can be hit to the millisecond.
    FrameClock::time_point t0 = FrameClock::now();

    EntryRig() {
        io.out = out;
        io.err = err;
        EntryState entry;
        // The entry's time limits count from this start, so an offset from t0 is also the entry's
        // age. The id matches the character HudRig and the reset test use.
        entry.start = t0;
        entry.character = 5;
        walk.entry_state = entry;
    }
    ~EntryRig() {
        // The streams come from std::tmpfile, so closing them also deletes the files. FrameIo
        // still holds the same pointers and must not be used after this.
        std::fclose(out);
        std::fclose(err);
    }
};

// wait_for_ground answers in two layers: an empty outer optional means the frame goes on, a filled
// one means the frame ended here, with either a result or an error inside. Each case calls just
// before the limit, at it, and long after it, then once with a live world.
TEST(WalkEntry, TheGroundWaitWritesItsLateLineOnceAndNeverGivesUp) {
    struct Case {
        const char* name;
        bool reduced;
        bool skipped;
        std::chrono::milliseconds quiet_until;  // no late line before
        // The call made at this time is the one that has to write the line. Its age also goes into
        // the expected text, so a line written by the later 20 s or 60 s call would show another
        // number.
        std::chrono::milliseconds late_at;
    };
    const Case cases[] = {
        {"8 s", false, false, 7999ms, 8000ms},
        {"reduced motion 0.4 s", true, false, 399ms, 400ms},
        {"a skip at once", false, true, 0ms, 0ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryRig rig;
        rig.walk.reduced_motion = c.reduced ? 1 : 0;
        rig.walk.entry_state->skipped = c.skipped;
        // Loading frames wait without ending the frame.
        if (!c.skipped) {
            // One millisecond before the limit nothing may be written. The skipped case has no
            // such quiet moment, because its line is due at age zero.
            EXPECT_FALSE(wait_for_ground(rig.walk, rig.t0 + c.quiet_until, false, rig.io).has_value());
            EXPECT_EQ(text_of(rig.err), "");
        }
        EXPECT_FALSE(wait_for_ground(rig.walk, rig.t0 + c.late_at, false, rig.io).has_value());
        // These two later calls try to provoke a second line; the comparison of the whole error
        // text further down would catch it.
        EXPECT_FALSE(wait_for_ground(rig.walk, rig.t0 + 20s, false, rig.io).has_value());
        EXPECT_FALSE(wait_for_ground(rig.walk, rig.t0 + 60s, false, rig.io).has_value());
        // A live frame a minute in still goes to draw the backdrop (which here has no renderer
        // to draw with), and nothing timed out.
        const auto live = wait_for_ground(rig.walk, rig.t0 + 60s, true, rig.io);
        // The outer value has to be asserted before the inner one is looked at, as the next checks
        // dereference it.
        ASSERT_TRUE(live.has_value());
        ASSERT_FALSE(live->has_value());
        EXPECT_EQ(live->error().detail, kBackdropWithoutRenderer);
        const std::string expected = "entry_ground late=true elapsed_seconds=" +
                                     fixed_text(std::chrono::duration<double>(c.late_at).count(), 3) +
                                     " skipped=" + (c.skipped ? "true" : "false") + "\n";
        // Comparing the complete text, not searching in it, is what proves the line was written
        // exactly once.
        EXPECT_EQ(text_of(rig.err), expected);
        EXPECT_TRUE(rig.walk.entry_state->waiting_for_ground);
        // Being late changes nothing for the player: the entry still waits for ground and input
        // stays blocked.
        EXPECT_TRUE(input_blocked(rig.walk, rig.t0 + 60s));
    }
}

TEST(WalkEntry, ALiveBackdropNeedsTheRendererItDrawsWith) {
    EntryRig rig;
    const auto drawn = wait_for_ground(rig.walk, rig.t0 + 1s, true, rig.io);
    ASSERT_TRUE(drawn.has_value());
    ASSERT_FALSE(drawn->has_value());
    EXPECT_EQ(drawn->error().detail, kBackdropWithoutRenderer);
}

TEST(WalkEntry, AnEntryBeforeTheWorldIsLiveStartsAtTheFirstLiveFrame) {
    EntryRig rig;
    // The entry began at t0, before the world was live. The first call moves its start to 5 s, so
    // the loading time does not use up the zoom; the call at 9 s must leave it there, or each live
    // frame would restart the entry.
    start_entry_when_live(rig.walk, rig.t0 + 5s);
    EXPECT_EQ(rig.walk.entry_state->start, rig.t0 + 5s);
    start_entry_when_live(rig.walk, rig.t0 + 9s);
    EXPECT_EQ(rig.walk.entry_state->start, rig.t0 + 5s);
}

// An entry ends once both its limit since start and the half second since the ground came have
// passed. That gives max(8.0, 0.5) = 8 s normally and max(0.4, 0.5) = 0.5 s with reduced motion,
// and each case tests the last millisecond before and the first one after.
TEST(WalkEntry, TheZoomEndsAfterItsLimitOrTheBlendWindow) {
    struct Case {
        const char* name;
        bool reduced;
        std::chrono::milliseconds still_on;
        std::chrono::milliseconds over;
        bool zooms;
    };
    const Case cases[] = {
        {"8 s", false, 7999ms, 8000ms, true},
        // With reduced motion the 0.4 s limit passes inside the half second of blending.
        {"reduced motion", true, 499ms, 500ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryRig rig;
        rig.walk.reduced_motion = c.reduced ? 1 : 0;
        rig.walk.frame.sky = SkySettings{kDefaultOrbits, 1.0e6, {}};
        rig.walk.entry_state->waiting_for_ground = false;
        // Ground and entry share t0 here, so one offset measures both the limit and the blend
        // window.
        rig.walk.entry_state->ground_ready_at = rig.t0;
        CameraView regular;
        regular.eye = {10.0, 5.0, 10.0};
        const DVec3 focus{10.0, 3.0, 12.0};

        const CameraView early = entry_camera(rig.walk, regular, focus, rig.t0 + 100ms);
        // The flag tells the rest of the frame whether the zoom is running; keep_entry_sky depends
        // on it. Reduced motion leaves it at 0 although the entry is still open.
        EXPECT_EQ(rig.walk.frame.zoom_active, c.zooms ? 1 : 0);
        // Early in the zoom the camera stands far above the character.
        EXPECT_EQ(early.eye[1] > 1000.0, c.zooms);
        (void)entry_camera(rig.walk, regular, focus, rig.t0 + c.still_on);
        EXPECT_TRUE(rig.walk.entry_state.has_value());
        // The call that finds the time over also closes the entry and clears the zoom flag, and it
        // already returns the regular camera, so there is no extra frame with an old view.
        const CameraView after = entry_camera(rig.walk, regular, focus, rig.t0 + c.over);
        EXPECT_FALSE(rig.walk.entry_state.has_value());
        EXPECT_EQ(after.eye, regular.eye);
        EXPECT_EQ(rig.walk.frame.zoom_active, 0);
    }
}

// Averages divide by their own counts: 40 ms over 4 frames gives 10.00, while 6 ms of world time
// and 10 draws over 2 samples give 3.00 and 5. With no GPU samples the line says not_measured
// rather than dividing by zero.
TEST(WalkEntry, ReportLinesNameTheirPartAndTheMissingGpuFigures) {
    MeasurementRecord r;
    r.frames = 4;
    r.frame_ms_sum = 40.0;
    r.worst_frame_ms = 25.0;
    r.cpu_samples = 2;
    r.world_cpu_ms_sum = 6.0;
    r.draws = 10;
    EXPECT_EQ(entry_second_line(7, r),
              "entry_zoom_second second=7 part=zoom frames=4 coarse_frames=0 mean_ms=10.00 worst_ms=25.0 "
              "over_20ms=0 world_cpu_ms=3.00 world_gpu_ms=not_measured draws=5 triangles=0 "
              "slowest_far_build_ms=0.00 ground_tiles_remade=0 ground_ms=0.00 receive_ms=0.00");
    // Two samples totalling 3 ms give 1.50. Second 7 was still part of the zoom, and second 8 is
    // the first one labelled play, which matches the 8 s limit.
    r.gpu_samples = 2;
    r.world_gpu_ms_sum = 3.0;
    const std::string play = entry_second_line(8, r);
    EXPECT_NE(play.find(" part=play "), std::string::npos);
    EXPECT_NE(play.find(" world_gpu_ms=1.50 "), std::string::npos);
}

// measure_entry collects frames by whole second from the first call on and writes the lot when a
// frame arrives 12 s later. Until then it must stay silent, so that reporting does not disturb the
// frames being measured.
TEST(WalkEntry, TheFirstTwelveSecondsAreReportedUnlessTheEntryWasSkipped) {
    for (const bool skipped : {false, true}) {
        SCOPED_TRACE(skipped ? "skipped" : "played");
        EntryRig rig;
        // The first frame only opens the window.
        measure_entry(rig.walk, rig.t0, 16.0, rig.out);
        EXPECT_TRUE(rig.walk.frame.entry_measurement.records.empty());
        measure_entry(rig.walk, rig.t0 + 100ms, 30.0, rig.out);
        measure_entry(rig.walk, rig.t0 + 200ms, 10.0, rig.out);
        // The skipped flag lives in the entry state, which is reset just below. A frame has to be
        // measured in between, or the report could not learn of the skip.
        if (skipped) {
            rig.walk.entry_state->skipped = true;
            measure_entry(rig.walk, rig.t0 + 300ms, 10.0, rig.out);
        }
        rig.walk.entry_state.reset();  // the zoom is over; the window runs on
        measure_entry(rig.walk, rig.t0 + 9s, 12.0, rig.out);
        // Even after the zoom has ended and a play frame has been measured, nothing is written
        // before the window closes.
        EXPECT_EQ(text_of(rig.out), "");
        measure_entry(rig.walk, rig.t0 + 12s, 12.0, rig.out);
        const std::string report = text_of(rig.out);
        if (skipped) {
            EXPECT_EQ(report, "");
        } else {
            // Second 0 holds the frames of 30 and 10 ms: mean 20.00, worst 30.0, and one above 20
            // ms. The opening frame of 16 ms is not counted, or there would be three frames.
            ASSERT_NE(report.find("entry_zoom_second second=0 part=zoom frames=2 coarse_frames=2 mean_ms=20.00 "
                                  "worst_ms=30.0 over_20ms=1 "),
                      std::string::npos);
            EXPECT_NE(report.find("entry_zoom_second second=9 part=play frames=1 coarse_frames=0 "), std::string::npos);
            // Seconds without frames are left out.
            EXPECT_EQ(report.find("second=1 "), std::string::npos);
        }
        // The window is closed in both cases, so measuring does not go on after the report or the
        // skip.
        EXPECT_FALSE(rig.walk.frame.entry_measurement.start.has_value());
    }
}

// The prompt's box and text, when the frame holds exactly them.
struct Prompt {
    front::FrontSurface box;
    front::FrontText text;
};

// Exactly one surface and one text count as the prompt. hud_frame starts with three and two, so a
// HUD that was left in place gives nothing here.
std::optional<Prompt> prompt_of(const front::FrontFrame& frame) {
    if (frame.surfaces.size() != 1 || frame.texts.size() != 1) return std::nullopt;
    return Prompt{frame.surfaces[0], frame.texts[0]};
}

front::FrontFrame hud_frame(float width, float height) {
    front::FrontFrame frame;
    frame.viewport = {width, height};
    frame.surfaces.resize(3);
    frame.texts.resize(2);
    frame.marks.resize(1);
    return frame;
}

// While the prompt shows, it replaces the HUD at full opacity. Later the HUD itself comes back and
// fades in: half at 7.5 s and full at 8 s, or across the whole 0.4 s with reduced motion, where
// 0.1 / 0.4 gives 0.25.
TEST(WalkEntry, ThePromptTakesTheInterfaceThenFadesItIn) {
    hud_layout::HudMetrics metrics;
    struct Case {
        const char* name;
        double t;
        bool reduced;
        bool prompt;
        float opacity;
    };
    const Case cases[] = {
        {"3 s", 3.0, false, true, 1.0f},   {"7.5 s", 7.5, false, false, 0.5f}, {"8 s", 8.0, false, false, 1.0f},
        {"reduced 0.1 s", 0.1, true, false, 0.25f}, {"reduced 0.4 s", 0.4, true, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        front::FrontFrame frame = hud_frame(1280, 720);
        entry_skip_prompt(frame, nullptr, {}, metrics, c.t, c.reduced);
        EXPECT_FLOAT_EQ(frame.interface_alpha, c.opacity);
        EXPECT_EQ(prompt_of(frame).has_value(), c.prompt);
        if (!c.prompt) {
            EXPECT_EQ(frame.surfaces.size(), 3u);
        }
    }

    // At the bottom of the safe area, centred, in the dark theme unless asked for the light.
    front::FrontFrame frame = hud_frame(1280, 720);
    // The third inset is the bottom one. The box must end at 720 - 40 = 680, and its middle must
    // lie at 1280 / 2 = 640.
    frame.safe_insets = {0, 0, 40, 0};
    entry_skip_prompt(frame, nullptr, {1.0f, true}, metrics, 3.0, false);
    const Prompt p = *prompt_of(frame);
    EXPECT_EQ(p.text.text, "Press anything to skip");
    EXPECT_FLOAT_EQ(p.box.rect[1] + p.box.rect[3], 680.0f);
    EXPECT_NEAR(p.box.rect[0] + p.box.rect[2] / 2, 640.0f, 0.01f);
    EXPECT_FLOAT_EQ(p.box.fill[0], 0.953f);
    EXPECT_FLOAT_EQ(p.text.size, 13.0f);
    // The HUD's marks have to go too, or they would hang around the prompt with no panel beneath
    // them.
    EXPECT_TRUE(frame.marks.empty());
}

TEST(WalkEntry, ThePromptScalesOnATvAndWrapsInANarrowWindow) {
    hud_layout::HudMetrics metrics;
    front::FrontFrame desk = hud_frame(1280, 720);
    entry_skip_prompt(desk, nullptr, {}, metrics, 1.0, false);
    const Prompt base = *prompt_of(desk);

    // The window grows by 1.5 from 1280 to 1920 while the expected factor is 1.75, so the scale
    // has to come from the device class and not from the window size.
    metrics.device_class = hud_layout::kTv;
    front::FrontFrame tv = hud_frame(1920, 1080);
    entry_skip_prompt(tv, nullptr, {}, metrics, 1.0, false);
    EXPECT_FLOAT_EQ(prompt_of(tv)->text.size, base.text.size * 1.75f);
    EXPECT_FLOAT_EQ(prompt_of(tv)->box.radius, base.box.radius * 1.75f);

    metrics.device_class = hud_layout::kDesktop;
    metrics.input_kind = hud_layout::kTouch;
    // At 60 wide the box is held to the full window from edge to edge, and the text gets 36,
    // leaving 24 for the padding of both sides. The touch input kind is what changes the wording.
    front::FrontFrame narrow = hud_frame(60, 400);
    entry_skip_prompt(narrow, nullptr, {}, metrics, 1.0, false);
    const Prompt slim = *prompt_of(narrow);
    EXPECT_EQ(slim.text.text, "Tap to skip");
    EXPECT_FLOAT_EQ(slim.box.rect[0], 0.0f);
    EXPECT_FLOAT_EQ(slim.box.rect[2], 60.0f);
    // Wrapped onto more lines than one.
    EXPECT_GT(slim.box.rect[3], base.box.rect[3]);
    EXPECT_FLOAT_EQ(slim.text.rect[2], 36.0f);
}

// During the first half second the frame borrows the loading picture's clock and location, so the
// old picture can be drawn beneath while the backdrop rises: 0.1 / 0.5 gives 0.2. At 0.5 s the
// frame is on its own again, and hud_frame gave it no clock.
TEST(WalkEntry, TheLoadingPictureCrossFadesForHalfASecond) {
    hud_layout::HudMetrics metrics;
    front::FrontFrame previous;
    previous.clock = 1234.0;
    previous.location = std::array<double, 3>{10.0, 20.0, 3.0};
    for (const double t : {0.1, 0.5}) {
        front::FrontFrame frame = hud_frame(1280, 720);
        entry_skip_prompt(frame, &previous, {}, metrics, t, false);
        if (t < 0.5) {
            EXPECT_EQ(frame.clock, previous.clock);
            EXPECT_EQ(frame.location, previous.location);
            EXPECT_FLOAT_EQ(frame.backdrop_alpha, 0.2f);
        } else {
            EXPECT_EQ(frame.clock, std::nullopt);
            EXPECT_FLOAT_EQ(frame.backdrop_alpha, 1.0f);
        }
    }
}

// Opacity falls in a straight line, 1 - t / 0.4: at 100 ms it is 0.75 and at 300 ms 0.25. A time
// before the start is held at 1, and from 400 ms on there is no frame at all, so callers can skip
// the draw.
TEST(WalkEntry, TheKeptPictureFadesOutOverItsFirstFourTenthsWithoutAPointer) {
    const FrameClock::time_point start{std::chrono::seconds(100)};
    front::FrontFrame kept;
    kept.viewport = {1280, 720};
    kept.pointer_present = true;
    kept.cursor = front::FrontCursor{};
    struct Case {
        std::chrono::milliseconds at;
        std::optional<float> alpha;  // none: nothing left to draw
    };
    for (const Case& c : {Case{-50ms, 1.0f}, Case{0ms, 1.0f}, Case{100ms, 0.75f}, Case{300ms, 0.25f},
                          Case{400ms, std::nullopt}, Case{2s, std::nullopt}}) {
        const std::optional<front::FrontFrame> fading = fading_view_state(start, &kept, start + c.at);
        ASSERT_EQ(fading.has_value(), c.alpha.has_value()) << c.at.count();
        if (!fading) continue;
        EXPECT_NEAR(fading->interface_alpha, *c.alpha, 1e-5) << c.at.count();
        EXPECT_NEAR(fading->backdrop_alpha, *c.alpha, 1e-5) << c.at.count();
        // The kept picture is an old frame; a pointer left in it would show a second, frozen
        // cursor beside the real one.
        EXPECT_FALSE(fading->pointer_present);
        EXPECT_FALSE(fading->cursor);
        EXPECT_EQ(fading->viewport, kept.viewport);
    }
    EXPECT_FALSE(fading_view_state(start, nullptr, start));
}

// The blend runs on a smooth curve, 3u² - 2u³, with u the share of the half second since the
// ground came. At 125 ms u is 0.25, so the weight is 0.1875 - 0.03125 = 0.15625. An arrival, or an
// entry with no kept camera, uses the regular camera at once, yet its entry stays open until the
// half second is over.
TEST(WalkEntry, AnEntryOtherThanAnArrivalBlendsIntoTheRegularCameraForHalfASecond) {
    CameraView start;
    start.eye = {0.0, 50.0, 0.0};
    start.yaw = 3.0;
    start.pitch = 0.5;
    CameraView regular;
    regular.eye = {10.0, 5.0, 10.0};
    regular.yaw = -3.0;
    regular.pitch = -0.2;
    struct Case {
        const char* name;
        std::uint8_t kind;
        bool kept_camera;
        std::chrono::milliseconds after_ground;
        double weight;  // 1: the regular camera itself
        bool ended;
    };
    const Case cases[] = {
        {"as the ground comes", 1, true, 0ms, 0.0, false},
        {"an eighth of a second on", 1, true, 125ms, 0.15625, false},
        {"a quarter of a second on", 1, true, 250ms, 0.5, false},
        {"half a second on", 1, true, 500ms, 1.0, true},
        {"an arrival", kArrivalEntry, true, 250ms, 1.0, false},
        {"no camera kept by the backdrop", 1, false, 250ms, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryRig rig;
        // With reduced motion the 0.4 s limit is past: only the blend is left.
        rig.walk.reduced_motion = 1;
        EntryState& entry = *rig.walk.entry_state;
        entry.kind = c.kind;
        entry.waiting_for_ground = false;
        // The ground comes a second after the entry's start. The blend has to count from here;
        // counted from the start it would be over in every case.
        entry.ground_ready_at = rig.t0 + 1s;
        if (c.kept_camera) entry.camera = start;

        const CameraView out = entry_camera(rig.walk, regular, {10.0, 3.0, 12.0}, rig.t0 + 1s + c.after_ground);
        EXPECT_EQ(rig.walk.entry_state.has_value(), !c.ended);
        // Full weight must give the regular camera exactly, not just nearly, so nothing jumps when
        // the entry closes.
        if (c.weight == 1.0) {
            EXPECT_EQ(out, regular);
            continue;
        }
        // Expected values go in a straight line from the kept camera to the regular one: at weight
        // 0.5 the eye is at x 5 and height 27.5, and the pitch is 0.15.
        EXPECT_NEAR(out.eye[0], 10.0 * c.weight, 1e-9);
        EXPECT_NEAR(out.eye[1], 50.0 - 45.0 * c.weight, 1e-9);
        // From 3 to -3 the short way passes pi, not 0.
        EXPECT_NEAR(out.yaw, 3.0 + c.weight * (2.0 * std::numbers::pi - 6.0), 1e-9);
        EXPECT_NEAR(out.pitch, 0.5 - 0.7 * c.weight, 1e-9);
    }
}

// The eye starts 1.45 above the entry point, goes back along the view by the camera distance and
// then 0.32 to the right. In the level case x is 10 - 5 = 5, the height 2 + 1.45 = 3.45 and z is
// 20 - 0.32 = 19.68.
TEST(WalkEntry, TheBackdropKeepsTheWalksCameraAroundTheEntryPoint) {
    struct Case {
        const char* name;
        double yaw;
        double pitch;
        double distance;
        DVec3 eye;
    };
    // In the second case the view points down, so its sine is negative and stepping back raises
    // the eye: 3.45 + 4 · 0.479 is about 5.37.
    const double c5 = std::cos(-0.5);
    const double s5 = std::sin(-0.5);
    const Case cases[] = {
        // Looking along +x from 5 m back, 0.32 m to the right (-z).
        {"level", 0.0, 0.0, 5.0, {5.0, 3.45, 19.68}},
        // Looking along +z and down: the camera stands above, its right is +x.
        {"down the z axis", std::numbers::pi / 2.0, -0.5, 4.0, {10.32, 3.45 - 4.0 * s5, 20.0 - 4.0 * c5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryRig rig;
        rig.walk.entry_state->position = {10.0, 2.0, 20.0};
        rig.walk.input.camera_yaw = c.yaw;
        rig.walk.input.camera_pitch = c.pitch;
        rig.walk.input.camera_distance = c.distance;
        // The camera is recorded even by a loading frame that draws nothing, so it is ready when
        // the backdrop first needs it.
        EXPECT_FALSE(wait_for_ground(rig.walk, rig.t0 + 1s, false, rig.io).has_value());
        ASSERT_TRUE(rig.walk.entry_state->camera);
        const CameraView& camera = *rig.walk.entry_state->camera;
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(camera.eye[i], c.eye[i], 1e-9) << "axis " << i;
        EXPECT_EQ(camera.yaw, c.yaw);
        EXPECT_EQ(camera.pitch, c.pitch);
        EXPECT_NEAR(camera.fov_y, 1.0472f, 1e-4f);
        EXPECT_FLOAT_EQ(camera.near, 0.1f);
    }
}

// The loading screen's sun in the middle of the picture, its moons left, right and above.
constexpr std::array<float, 12> kCosmos{0.0f, 0.0f, 0.02f, 0.5f, 0.0f, 0.01f, -0.5f, 0.0f, 0.01f, 0.0f, 0.5f, 0.01f};

// Looking level along +x through a 60-degree lens.
CameraView level_view(const DVec3& eye) {
    CameraView view;
    view.eye = eye;
    return view;
}

// A complete set of inputs, valid as it stands, with the eye and the observer at the same point
// 100 above the origin. Tests change one field at a time, so a different result can be put down to
// that field.
EntrySkyInputs sky_inputs() {
    EntrySkyInputs in;
    in.sky.hour = 6.0f;
    in.sky.season = 1.0f;
    in.planet_radius = 1.0e6;
    in.origin = {0, 0.0, 0.0, 0.0};
    in.cosmos = kCosmos;
    in.view = level_view({0.0, 100.0, 0.0});
    in.observer = {0.0, 100.0, 0.0};
    in.surface = {1280.0f, 720.0f};
    return in;
}

TEST(WalkEntry, TheEntrySkyIsSeenFromThePlaceUnderTheObserver) {
    // Length of one degree along the surface of a planet with radius 1.0e6, about 17453. Moving
    // along +x by ten of these is 10 degrees east, and along +z is north. Latitude stops at 89.9,
    // short of the pole.
    const double per_degree = 1.0e6 * std::numbers::pi / 180.0;
    struct Case {
        const char* name;
        DVec3 observer;
        bool cosmos;
        double radius;
        std::optional<PlanetPlace> place;
    };
    const Case cases[] = {
        {"at the origin", {0.0, 100.0, 0.0}, true, 1.0e6, PlanetPlace{0.0f, 0.0f}},
        {"a hundred degrees north clamps", {0.0, 100.0, per_degree * 100.0}, true, 1.0e6, PlanetPlace{89.9f, 0.0f}},
        {"ten degrees east", {per_degree * 10.0, 100.0, 0.0}, true, 1.0e6, PlanetPlace{0.0f, 10.0f}},
        {"no loading screen bodies", {0.0, 100.0, 0.0}, false, 1.0e6, std::nullopt},
        {"no planet", {0.0, 100.0, 0.0}, true, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntrySkyInputs in = sky_inputs();
        in.observer = c.observer;
        in.planet_radius = c.radius;
        if (!c.cosmos) in.cosmos.reset();
        const std::optional<EntrySky> sky = entry_sky(in, 0.2);
        ASSERT_EQ(sky.has_value(), c.place.has_value());
        if (!sky) continue;
        EXPECT_NEAR(sky->place.latitude, c.place->latitude, 1e-4f);
        EXPECT_NEAR(sky->place.longitude, c.place->longitude, 1e-4f);
    }
}

// The first three components are the direction to the body, the fourth its angular radius.
void expect_body(const std::array<float, 4>& body, const std::array<float, 4>& expected) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(body[i], expected[i], 1e-5f) << "component " << i;
}

TEST(WalkEntry, TheEntrySkyMovesTheBodiesFromTheLoadingScreenToTheSky) {
    const EntrySkyInputs in = sky_inputs();
    // At the start the sun is the ray through the loading screen's sun: straight ahead.
    const EntrySky first = *entry_sky(in, 0.0);
    // The body's size is a share of the picture's height, which at distance one is twice the
    // tangent of half the lens angle. For 0.02 this gives atan(0.04 · 0.577), about 0.0231
    // radians.
    const float half = std::atan(2.0f * 0.02f * std::tan(kWorldFovY / 2.0f));
    expect_body(first.bodies.sun, {1.0f, 0.0f, 0.0f, half});

    // From half a second on, the sky's own bodies for the place: east, up and north as x, y, z.
    SkyState here = in.sky;
    // The observer stands at the origin, which the test above places at latitude and longitude
    // zero.
    here.latitude = 0.0f;
    here.longitude = 0.0f;
    const SkyPositions seen = sky::sun_and_moons(here.orbits, world_hud::sky_time(here), {0.0, 0.0, 1.0e6});
    const std::array<Vec4, 3> moons = zoom::moon_vectors(seen, 100.0);
    // Both the exact end of the blend and a later time must give the plain sky, so the weight has
    // to stop at 1 and not run past it.
    for (const double t : {0.5, 0.8}) {
        SCOPED_TRACE(t);
        const EntrySky late = *entry_sky(in, t);
        expect_body(late.bodies.sun, {static_cast<float>(seen.sun_east), static_cast<float>(seen.sun_up),
                                      static_cast<float>(seen.sun_north), world::kSunAngularRadius});
        for (std::size_t i = 0; i < 3; ++i) expect_body(late.bodies.moons[i], moons[i]);
    }
}

// The entry sky is kept only while the zoom runs, the loading screen's bodies are known and the
// entry is younger than half a second. Each of the last three cases breaks one of these, and 500
// ms itself is already too late.
TEST(WalkEntry, TheWorldFrameKeepsTheEntrySkyForTheZoomsFirstHalfSecond) {
    struct Case {
        const char* name;
        bool zooming;
        bool cosmos;
        std::chrono::milliseconds at;
        bool kept;
    };
    const Case cases[] = {
        {"zooming", true, true, 200ms, true},
        {"half a second on", true, true, 500ms, false},
        {"not zooming", false, true, 200ms, false},
        {"no loading screen bodies", true, false, 200ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryRig rig;
        FrameState& f = rig.walk.frame;
        f.sky = SkySettings{kDefaultOrbits, 1.0e6, {}};
        if (c.cosmos) f.kept_cosmos = kCosmos;
        f.zoom_active = c.zooming ? 1 : 0;
        // Kept from an earlier frame: cleared unless made again.
        f.entry_sky = EntrySky{};
        keep_entry_sky(rig.walk, level_view({0.0, 5000.0, 0.0}), {1280.0f, 720.0f}, rig.t0 + c.at);
        EXPECT_EQ(f.entry_sky.has_value(), c.kept);
        // Without a planet place of its own the continent lies at 45 degrees north.
        if (f.entry_sky) {
            EXPECT_NEAR(f.entry_sky->place.latitude, 45.0f, 1e-4f);
        }
    }
}

// Planet and sky are set together, and need a placed camera, full motion and no skip. The loading
// screen's bodies are a further step: they need kept bodies and an age under half a second, so at
// 0.6 s the planet stays while they are gone.
TEST(WalkEntry, TheBackdropZoomsItsPlanetAndBlendsItsSkyForHalfASecond) {
    struct Case {
        const char* name;
        double t;
        bool reduced;
        bool skipped;
        bool camera;
        bool cosmos;
        bool planet;
        bool bodies;
    };
    const Case cases[] = {
        {"0.1 s", 0.1, false, false, true, true, true, true},
        {"0.6 s", 0.6, false, false, true, true, true, false},
        {"no loading screen bodies", 0.1, false, false, true, false, true, false},
        {"reduced motion", 0.1, true, false, true, true, false, false},
        {"skipped", 0.1, false, true, true, true, false, false},
        {"before the camera is placed", 0.1, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryRig rig;
        rig.walk.reduced_motion = c.reduced ? 1 : 0;
        EntryState& entry = *rig.walk.entry_state;
        entry.skipped = c.skipped;
        entry.position = {30.0, 2.0, -40.0};
        if (c.camera) entry.camera = entry_camera_record(entry.position, 0.0, -0.3, 6.0);
        FrameState& f = rig.walk.frame;
        f.sky = SkySettings{kDefaultOrbits, 1.0e6, {}};
        f.globe_anchor = std::array<float, 3>{0.3f, -0.1f, 0.1f};
        if (c.cosmos) f.kept_cosmos = kCosmos;
        front::FrontFrame backdrop;
        backdrop.viewport = {1280.0f, 720.0f};
        backdrop_planet(backdrop, rig.walk, c.t, 1.8e9);
        ASSERT_EQ(backdrop.planet_view.has_value(), c.planet);
        EXPECT_EQ(backdrop.sky_view.has_value(), c.planet);
        if (!c.planet) continue;
        // Early on the planet view stands far above the entry point, where the loading
        // screen's planet stood.
        EXPECT_GT(backdrop.planet_view->eye[1], 1000.0);
        // The globe's anchor on the loading screen was 0.3, and the view's shift still has to be
        // close to it, or the planet would jump sideways when the backdrop takes over.
        EXPECT_NEAR(backdrop.planet_view->shift[0], 0.3f, 0.01f);
        EXPECT_EQ(backdrop.sky_view->fixed_time, 1.8e9);
        EXPECT_EQ(backdrop.sky_view->bodies.has_value(), c.bodies);
    }
}

// A clock value is used as it is. Without one, the season picks a solstice or equinox and the hour
// is spread over the half-day that holds it: 6 of 24 hours is a quarter of 43200 s, or 10800 s.
// Seasons repeat every four, so -1 acts as 3 and 4 as 0.
TEST(WalkEntry, TheSkyWithoutAClockValueIsTheSeasonsDayAtTheHour) {
    struct Case {
        const char* name;
        std::optional<double> clock;
        double season;
        std::int32_t year;
        double hour;
        double seconds;
    };
    const Case cases[] = {
        {"the sample's clock", 1.8e9, 1.0, 2027, 6.0, 1.8e9},
        // The June solstice of 2027 falls in the half-day from 12:00 UTC on 21 June.
        {"the June solstice at 6", std::nullopt, 1.0, 2027, 6.0, 1813579200.0 + 10800.0},
        // Season -1 is the December solstice; hours past 24 end the half-day.
        {"the season before the first", std::nullopt, -1.0, 2026, 30.0, 1797854400.0 + 43200.0},
        // Season 4 is the March equinox again, 14:46 UTC on 20 March 2026.
        {"a whole year of seasons", std::nullopt, 4.0, 2026, 0.0, 1774008000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntryRig rig;
        rig.walk.sky_clock.season_position = c.season;
        rig.walk.sky_clock.clock_position = c.hour;
        SkyState sky = entry_sky_state(rig.walk, c.clock);
        // Solstices and equinoxes fall at different times each year, so the expected seconds hold
        // for the case's year alone.
        sky.year = c.year;
        EXPECT_DOUBLE_EQ(world_hud::sky_time(sky), c.seconds);
    }
}

TEST(WalkEntry, TheCompanionTakesTheBackdropAndLeavesTheInterface) {
    front::FrontFrame view;
    view.viewport = {1280.0f, 720.0f};
    view.clock = 5.0;
    view.sky_view = SkyState{};
    view.planet_view = CameraView{};
    view.backdrop_alpha = 0.4f;
    view.surfaces.resize(2);
    view.texts.resize(3);
    view.marks.resize(1);
    view.cursor = front::FrontCursor{};
    view.pointer_present = true;

    // The call also changes its argument: the sky and planet move to the companion, and the view
    // is left with the interface and a backdrop opacity of zero. Drawing both in this order gives
    // the whole picture with the sky painted once.
    const front::FrontFrame companion = companion_view_state(view);
    EXPECT_TRUE(companion.surfaces.empty());
    EXPECT_TRUE(companion.texts.empty());
    EXPECT_TRUE(companion.marks.empty());
    EXPECT_FALSE(companion.cursor);
    EXPECT_FALSE(companion.pointer_present);
    EXPECT_TRUE(companion.sky_view);
    EXPECT_TRUE(companion.planet_view);
    EXPECT_EQ(companion.clock, 5.0);
    EXPECT_FLOAT_EQ(companion.backdrop_alpha, 0.4f);

    EXPECT_EQ(view.texts.size(), 3u);
    EXPECT_TRUE(view.cursor);
    EXPECT_FALSE(view.sky_view);
    EXPECT_FALSE(view.planet_view);
    EXPECT_FLOAT_EQ(view.backdrop_alpha, 0.0f);
    EXPECT_EQ(view.scene, 5);
}

// A rig whose play state has its character: the HUD can be laid out over the backdrop.
struct HudRig : EntryRig {
    HudRig() {
        // The base constructor has already opened the entry for character 5, so the play state
        // gets a character with the same id.
        walk.play.emplace(play::Play::create({}, {}));
        Character c;
        c.id = 5;
        c.name = "Ada";
        c.hp = 10;
        walk.play->snapshot.character = c;
        walk.frame.window = WindowMetrics{1280, 720, 1.0, true};
    }
};

// The label marks this picture, so a test can tell it from the frames built for the backdrop.
front::FrontFrame kept_picture() {
    front::FrontFrame kept;
    kept.viewport = {1280, 720};
    kept.clock = 1234.0;
    kept.planet_label = "kept";
    return kept;
}

// The chosen times lie after the prompt, so the frame holds the real HUD. Composing the same play
// state at the same size gives the counts to compare with; the fade may change opacity but must
// not drop elements.
TEST(WalkEntry, TheBackdropLaysTheHudOutAndFadesItInWithTheEntry) {
    struct Case {
        const char* name;
        bool reduced;
        double t;
        float alpha;
    };
    for (const Case& c : {Case{"reduced 0.2 s", true, 0.2, 0.5f}, Case{"7.5 s", false, 7.5, 0.5f},
                          Case{"8 s", false, 8.0, 1.0f}}) {
        SCOPED_TRACE(c.name);
        HudRig rig;
        rig.walk.reduced_motion = c.reduced ? 1 : 0;
        const auto view = backdrop_view(rig.walk, rig.t0 + 1s, c.t);
        ASSERT_TRUE(view.has_value()) << view.error().detail;
        EXPECT_FLOAT_EQ(view->interface_alpha, c.alpha);
        // The HUD itself, as the play state composes it for the window, with no prompt left.
        const std::optional<front::FrontFrame> hud = world_hud::compose(*rig.walk.play, {1280, 720}, 1.0f);
        ASSERT_TRUE(hud.has_value());
        EXPECT_FALSE(hud->surfaces.empty());
        EXPECT_EQ(view->surfaces.size(), hud->surfaces.size());
        EXPECT_EQ(view->texts.size(), hud->texts.size());
        EXPECT_EQ(view->viewport, (front::Point{1280, 720}));
        EXPECT_EQ(view->scene, 3);
    }
}

TEST(WalkEntry, ABackdropWithoutAHudFrameFailsTheFrame) {
    HudRig rig;
    // With a play state but no character there is nothing to lay out. Removing the play state as
    // well gives a different detail, so the two causes can be told apart in the error.
    rig.walk.play->snapshot.character.reset();
    const auto view = backdrop_view(rig.walk, rig.t0 + 1s, 1.0);
    ASSERT_FALSE(view.has_value());
    EXPECT_EQ(view.error().detail, kBackdropWithoutHudFrame);
    EXPECT_EQ(view.error().label, kWorldFailedKey);

    rig.walk.play.reset();
    const auto none = backdrop_view(rig.walk, rig.t0 + 1s, 1.0);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().detail, kBackdropWithoutCharacterUi);
}

TEST(WalkEntry, TheBackdropDrawsItsSkyThenTheKeptPictureThenItsHud) {
    // What each frame of the list is: the sky alone, the kept picture, the HUD alone, or
    // sky and interface together.
    enum Kind { kSky, kKept, kHud, kWhole };
    struct Case {
        const char* name;
        bool reduced;
        double t;
        bool kept;
        bool skipped;
        std::vector<Kind> frames;
        float sky_weight;   // of the frame that draws the sky
        bool blends_kept;   // whether that sky lets the kept picture show through it
        float kept_weight;  // of the kept picture's own frame, when it is drawn
    };
    const Case cases[] = {
        {"0.1 s", false, 0.1, true, false, {kWhole}, 0.2f, true, 0.0f},
        {"0.39 s", false, 0.39, true, false, {kWhole}, 0.78f, true, 0.0f},
        {"0.5 s", false, 0.5, true, false, {kWhole}, 1.0f, false, 0.0f},
        {"0.1 s nothing kept", false, 0.1, false, false, {kWhole}, 1.0f, false, 0.0f},
        {"skipped", false, 0.1, true, true, {kWhole}, 1.0f, false, 0.0f},
        {"reduced 0.1 s", true, 0.1, true, false, {kSky, kKept, kHud}, 1.0f, false, 0.75f},
        {"reduced 0.39 s", true, 0.39, true, false, {kSky, kKept, kHud}, 1.0f, false, 0.025f},
        {"reduced 0.5 s", true, 0.5, true, false, {kSky, kHud}, 1.0f, false, 0.0f},
        {"reduced 0.1 s nothing kept", true, 0.1, false, false, {kSky, kHud}, 1.0f, false, 0.0f},
        {"reduced skipped", true, 0.1, true, true, {kSky, kHud}, 1.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HudRig rig;
        rig.walk.reduced_motion = c.reduced ? 1 : 0;
        rig.walk.entry_state->skipped = c.skipped;
        if (c.kept) rig.walk.frame.kept_front = kept_picture();
        // A skip puts the entry at its end, so the time passed is the limit itself: 0.4 s or 8 s.
        const double t = c.skipped ? (c.reduced ? 0.4 : 8.0) : c.t;
        const auto view = backdrop_view(rig.walk, rig.t0 + 1s, t);
        ASSERT_TRUE(view.has_value()) << view.error().detail;
        const front::FrontFrame* kept = c.kept ? &*rig.walk.frame.kept_front : nullptr;
        const std::vector<front::FrontFrame> frames = backdrop_frames(*view, kept, t, c.reduced, c.skipped);
        // The loop below reads the expected kind at the same index, so the sizes must agree before
        // it starts.
        ASSERT_EQ(frames.size(), c.frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const front::FrontFrame& f = frames[i];
            const bool interface = !f.surfaces.empty() || !f.texts.empty();
            switch (c.frames[i]) {
                case kSky:
                    EXPECT_FALSE(interface);
                    EXPECT_EQ(f.scene, 3);
                    break;
                case kKept:
                    EXPECT_EQ(f.planet_label, "kept");
                    EXPECT_NEAR(f.backdrop_alpha, c.kept_weight, 1e-5);
                    EXPECT_NEAR(f.interface_alpha, c.kept_weight, 1e-5);
                    EXPECT_FALSE(f.pointer_present);
                    break;
                case kHud:
                    // Over what is already drawn: no sky of its own.
                    EXPECT_TRUE(interface);
                    EXPECT_EQ(f.scene, 5);
                    EXPECT_FLOAT_EQ(f.backdrop_alpha, 0.0f);
                    EXPECT_TRUE(f.keep_picture);
                    break;
                case kWhole:
                    EXPECT_TRUE(interface);
                    EXPECT_EQ(f.scene, 3);
                    break;
            }
            if (c.frames[i] == kSky || c.frames[i] == kWhole) {
                EXPECT_NEAR(f.backdrop_alpha, c.sky_weight, 1e-5);
                EXPECT_EQ(f.keep_picture, c.blends_kept);
            }
        }
    }
}

// Two arrivals with a reset between them: the first one's entry ends with the old connection,
// and the second arrival opens the entry at its own point.
TEST(WalkEntry, AResetEndsTheEntrySoTheNextArrivalOpensItsOwn) {
    HudRig rig;
    // HudRig comes with a character; it is removed so that the first event below counts as an
    // arrival.
    rig.walk.play->snapshot.character.reset();
    // Sends a play event with the character through the same path the client uses for world
    // events. The index must match the place of Play in the WorldEvent variant, just as 43 must
    // match SessionReset.
    const auto arrive = [&](float x, float z) {
        Character c;
        c.id = 5;
        c.name = "Ada";
        c.position = {x, 2.0f, z};
        c.hp = 10;
        wire::PlayEvent event;
        event.character = c;
        return receive::apply_world_event(rig.walk, WorldEvent{std::in_place_index<9>, world_event::Play{event}},
                                          rig.out, rig.err);
    };
    const auto reset = [&] {
        return receive::apply_world_event(rig.walk, WorldEvent{std::in_place_index<43>, world_event::SessionReset{}},
                                          rig.out, rig.err);
    };
    // Drops the entry the rig opened itself, so the one found after the arrival can only come from
    // the event.
    rig.walk.entry_state.reset();
    ASSERT_TRUE(arrive(10.0f, 20.0f).has_value());
    ASSERT_TRUE(rig.walk.entry_state.has_value());
    ASSERT_TRUE(reset().has_value());
    // A reset with no arrival after it leaves no entry.
    EXPECT_FALSE(rig.walk.entry_state.has_value());
    ASSERT_TRUE(arrive(700.0f, -30.0f).has_value());
    ASSERT_TRUE(rig.walk.entry_state.has_value());
    // The second entry must hold the second arrival's point; an entry surviving the reset would
    // still show 10 and 20.
    EXPECT_EQ(rig.walk.entry_state->position, (std::array<double, 3>{700.0, 2.0, -30.0}));
    EXPECT_TRUE(rig.walk.entry_state->waiting_for_ground);

    const std::string err = text_of(rig.err);
    std::size_t accepted = 0;
    // Searching on from one past the last match counts each accepted entry once and ends when no
    // more are found.
    for (std::size_t at = err.find("entry_ground accepted "); at != std::string::npos;
         at = err.find("entry_ground accepted ", at + 1)) {
        ++accepted;
    }
    EXPECT_EQ(accepted, 2u);
    // Tile numbers round down, so z = -30 lies in tile -1, where cutting off the fraction would
    // give 0. The first arrival's 10 and 20 are both in tile 0, so this line can only belong to
    // the second.
    EXPECT_NE(err.find("entry_ground accepted tile=TileKey { x: 1, z: -1 }"), std::string::npos) << err;
}

}  // namespace
}  // namespace qm::walk
