// test-labels: desktop
#include "qm_client/desktop/testing/fake_window.hpp"
#include "qm_client/desktop/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "qm_client/desktop/headless.hpp"
#include "qm_client/front/testing/harness.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using settings::Control;
using namespace window_event;

using testing::FakeWindow;

// Presents after `cost` of the test clock; `present_result` false is an unpresented frame.
struct FakePresenter final : FramePresenter {
    // Points at the test's clock without owning it. Presenting moves that clock forward, so the
    // app's handlers see a frame take time although nothing really waits.
    Instant* now;
    std::chrono::nanoseconds cost{1ms};
    bool present_result = true;
    // Reported as the frame's GPU time in the status. Tests change it to make frames look slow or
    // fast without touching the clock.
    double gpu_ms = 1.0;
    front::FrontRendererStatus st;
    int presents = 0;
    explicit FakePresenter(Instant* clock) : now(clock) {}
    std::expected<bool, std::string> present(const front::FrontFrame&) override {
        ++presents;
        *now += cost;
        // Only a presented frame adds a GPU sample. A refused one leaves both the count and the
        // time as they were, though it still costs clock time and counts in `presents`.
        if (present_result) {
            ++st.gpu_samples;
            st.gpu_ms = gpu_ms;
        }
        return present_result;
    }
    std::expected<front::FrontCapture, std::string> capture(const front::FrontFrame&) override {
        // Two pixels by one at four bytes each make the eight bytes, all of value 7. The
        // parentheses matter: braces would give a vector of the two elements 8 and 7.
        return front::FrontCapture{2, 1, std::vector<std::uint8_t>(8, 7)};
    }
    void resize(std::uint32_t, std::uint32_t) override {}
    front::FrontRendererStatus status() const override { return st; }
    void set_auto_fallback(bool) override {}
    std::vector<gpu::LocalMesh> tiles;
    // When set, the text is the error that install_local_tile returns.
    std::optional<std::string> tile_refusal;
    std::expected<void, std::string> install_local_tile(const gpu::LocalMesh& tile) override {
        // The tile is recorded before the refusal is looked at, so `tiles` counts attempts and not
        // successes.
        tiles.push_back(tile);
        if (tile_refusal) return std::unexpected(*tile_refusal);
        return {};
    }
    // One entry for each load_planet call, so a test can check both the folder passed and that it
    // was loaded once.
    std::vector<std::optional<std::filesystem::path>> planets;
    void load_planet(const std::optional<std::filesystem::path>& packs) override { planets.push_back(packs); }
};

// Replays queued events in order. The empty optional at the end tells the app that nothing more is
// waiting in this frame.
struct Gamepad final : GamepadSource {
    std::deque<GamepadEvent> queue;
    std::optional<GamepadEvent> next() override {
        if (queue.empty()) return std::nullopt;
        auto e = queue.front();
        queue.pop_front();
        return e;
    }
};

// Holds a DesktopApp whose clock, front hooks and event loop share the harness's time. Tests move
// time by writing harness.now, and nothing here sleeps. There is no window or renderer until
// with_window is called, and several tests rely on that bare state.
class App : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = front::Front::create({}, harness.hooks());
        ASSERT_TRUE(made.has_value());
        // The clock reads harness.now on each call instead of copying it, so a change to the time
        // reaches the app at once.
        app.emplace(DesktopApp{.front = std::move(*made), .clock = [this] { return harness.now; }});
        // Temporary files take the place of stdout and stderr so that read() can get the printed
        // lines back.
        app->out = std::tmpfile();
        app->err = std::tmpfile();
        // These start at the test's present time. Left at their defaults, elapsed times such as
        // the watchdog's would be counted from the clock's epoch.
        app->measurement_start = app->last_completed_frame = app->last_front_frame = harness.now;
        // The first front frame is due immediately, so the first turn() draws without moving the
        // clock.
        app->next_frame_due = harness.now;
    }
    void TearDown() override {
        std::fclose(app->out);
        std::fclose(app->err);
    }
    // Puts the fakes straight into the app instead of going through resumed() and the makers. Call
    // it again after a repeated SetUp, because the new app has no window and `presenter` would
    // still point into the old one.
    void with_window() {
        window = std::make_shared<FakeWindow>();
        app->window = window;
        auto p = std::make_unique<FakePresenter>(&harness.now);
        // The raw pointer is taken before ownership moves to the app. It stays valid only while
        // app->renderer holds this presenter.
        presenter = p.get();
        app->renderer = std::move(p);
    }
    // Returns everything written since the file was opened, not just the part since the last read.
    // Reading on to the end of the file leaves the position there, so later output is appended,
    // and C allows a write to follow a read only because the end was reached.
    static std::string read(std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[4096];
        while (auto n = std::fread(buf, 1, sizeof buf, f)) s.append(buf, n);
        return s;
    }
    // The handler's own wait step then the redraw it asked for.
    void turn(ActiveLoop& loop) {
        // The wait step decides whether a frame is due. If it asks for no redraw, no frame is
        // drawn and the turn only sets the wake time.
        app->about_to_wait(loop);
        if (loop.take_redraw_request()) app->window_event(loop, RedrawRequested{});
    }
    ActiveLoop loop() { return ActiveLoop([this] { return harness.now; }); }

    // Declared first so that it is destroyed last: the app's clock and hooks and the presenter's
    // clock pointer all refer to it.
    front::testing::Harness harness;
    std::optional<DesktopApp> app;
    std::shared_ptr<FakeWindow> window;
    FakePresenter* presenter = nullptr;
};

TEST_F(App, PacingFollowsPresentedUnpresentedAndSlowFrames) {
    with_window();
    auto l = loop();
    const Instant t0 = harness.now;
    turn(l);
    EXPECT_EQ(app->presented_frames, 1u);
    // The frame took 1 ms, yet the next is due one period after t0 and not one period after the
    // frame ended, so short frames do not stretch the pace.
    EXPECT_EQ(app->next_frame_due, t0 + kFramePeriod);
    EXPECT_EQ(l.wake_time(), t0 + kFramePeriod);

    presenter->present_result = false;
    harness.now = app->next_frame_due;
    turn(l);
    EXPECT_EQ(app->presented_frames, 1u);
    // With no image to draw, the app falls back to the slow wake: 250 ms counted from the time
    // after the attempt, which itself took 1 ms.
    EXPECT_EQ(app->next_frame_due, harness.now + kHiddenWake);

    presenter->present_result = true;
    // 30 ms is longer than the 16.67 ms period, so the next due time has already passed when the
    // frame ends. It is moved up to the present and the missed period is not made up.
    presenter->cost = 30ms;
    harness.now = app->next_frame_due;
    turn(l);
    EXPECT_EQ(app->next_frame_due, harness.now);  // at once after a slow frame
}

TEST_F(App, AnOverdueRedrawIsAskedAgainAndHiddenWindowsWakeEvery250ms) {
    with_window();
    auto l = loop();
    app->about_to_wait(l);
    EXPECT_TRUE(l.take_redraw_request());
    EXPECT_TRUE(app->redraw_pending);
    // While a redraw is pending, next_frame_due serves as its deadline. Reaching it without a
    // redraw makes the app ask again and set a new deadline one period on, so a lost redraw cannot
    // stop the frames.
    harness.now = app->next_frame_due;  // the redraw never came
    app->about_to_wait(l);
    EXPECT_TRUE(l.take_redraw_request());
    EXPECT_EQ(app->next_frame_due, harness.now + kFramePeriod);

    // The three ways to be hidden, one at a time: occluded, minimised, and sized to zero. The zero
    // size comes last because nothing in the loop undoes it.
    for (auto hide : {0, 1, 2}) {
        app->occluded = hide == 0;
        window->minimised = hide == 1;
        if (hide == 2) app->window_event(l, Resized{0, 0});
        // Cleared so that a redraw still pending from an earlier step cannot be the reason why
        // none is asked for.
        app->redraw_pending = false;
        app->about_to_wait(l);
        EXPECT_FALSE(l.take_redraw_request()) << hide;
        EXPECT_EQ(l.wake_time(), harness.now + kHiddenWake) << hide;
    }
    // The resize to 0 by 0 marks the window as hidden but does not reach the front, which keeps
    // its last usable size.
    EXPECT_EQ(app->front.window_size, (std::array<float, 2>{1280, 720}));
}

TEST_F(App, MeasurementEndsAfterItsFrameCount) {
    struct Case {
        std::optional<std::uint64_t> exit_after, measure;
        bool capture;
        std::uint64_t frames;
    };
    bool first = true;
    // A capture alone ends after 60 frames. Measuring 500 frames ends after 600, since the first
    // 100 are warm-up. An explicit exit count of 7 wins over both the capture and the measurement.
    for (const auto& c : {Case{{}, {}, true, 60}, Case{{}, 500, false, 600}, Case{7, 500, true, 7}}) {
        // The test framework sets the fixture up once per test, so the second and third cases
        // rebuild it by hand. exchange returns true only on the first pass, which uses the app
        // already made.
        if (!std::exchange(first, false)) {
            TearDown();
            SetUp();
        }
        with_window();
        app->options.exit_after_frames = c.exit_after;
        app->options.measure_frames = c.measure;
        if (c.capture) app->options.capture = ::testing::TempDir() + "/desktop_app_capture.rgba";
        auto l = loop();
        int turns = 0;
        // The bound of 1000 turns keeps the test from hanging if the app never exits. The longest
        // case needs 600.
        while (!l.exiting() && turns++ < 1000) {
            // Jumps to the next due time but never backwards, since a slow frame may already have
            // passed it.
            harness.now = std::max(harness.now, app->next_frame_due);
            turn(l);
        }
        EXPECT_EQ(app->presented_frames, c.frames);
        EXPECT_EQ(app->capture_done, c.capture);
        if (c.measure) {
            // The first 100 frames give no samples: 600 frames leave 500, and 7 frames leave none.
            const std::size_t samples = c.frames > 100 ? c.frames - 100 : 0;
            EXPECT_EQ(app->gpu.size(), samples);
            EXPECT_EQ(app->client_cpu.size(), samples);
            // The summary is printed even for the run of 7 frames, which ended before any sample
            // was taken.
            EXPECT_NE(read(app->out).find("execution=window front_frames=" + std::to_string(c.frames)),
                      std::string::npos);
        }
    }
}

TEST_F(App, KeysBecomeControls) {
    const Modifiers none, ctrl{.control = true}, ctrl_shift{.shift = true, .control = true},
        super{.super = true}, shift{.shift = true};
    const Key a{NamedKey::other, "a", std::nullopt}, b{NamedKey::other, "b", std::nullopt},
        space{NamedKey::other, " ", " "}, tab{NamedKey::tab}, page_up{NamedKey::page_up};
    struct Case {
        Key key;
        Modifiers mods;
        bool composing;
        std::optional<Control> control;
    };
    // Control with A selects all with or without Shift, while control or super with B makes no
    // control. Composing holds back the space's text but lets Shift+Tab through.
    for (const auto& c : {Case{a, ctrl, false, Control::keyboard_select_all},
                          Case{a, ctrl_shift, false, Control::keyboard_select_all},
                          Case{b, ctrl, false, {}}, Case{b, super, false, {}},
                          Case{space, none, false, Control::keyboard_text}, Case{space, none, true, {}},
                          Case{tab, shift, true, Control::keyboard_shift_tab}}) {
        const auto got = key_control(c.key, c.mods, c.composing, 720);
        EXPECT_EQ(got ? std::optional(got->control) : std::nullopt, c.control) << c.key.character;
    }
    EXPECT_EQ(std::get<std::string>(key_control(space, none, false, 720)->data), " ");
    // Page Up scrolls by half the window height, 720 / 2 = 360, negative because upwards is
    // negative.
    EXPECT_EQ(std::get<float>(key_control(page_up, none, false, 720)->data), -360.0f);
    Key released = a;
    released.pressed = false;
    EXPECT_FALSE(key_control(released, none, false, 720));
    // A value of 1 in the first field is worth 36 units and the second field counts one for one.
    // Both change sign, since a positive result means down.
    EXPECT_EQ(wheel_amount(Wheel{1.0f, {}}), -36.0f);
    EXPECT_EQ(wheel_amount(Wheel{{}, 12.0f}), -12.0f);
}

TEST_F(App, CompositionHoldsTextUntilTheCommit) {
    auto l = loop();
    // No window is needed: the composing state lives in the app and is changed by the events
    // alone.
    app->window_event(l, ImePreedit{"ka"});
    EXPECT_TRUE(app->ime_composing);
    app->window_event(l, ImeCommit{"ka!"});
    EXPECT_FALSE(app->ime_composing);
}

TEST_F(App, SticksPastTheThresholdStepEvery181ms) {
    bool step = false;
    // The threshold is exclusive: exactly 0.65 gives no control and leaves `step` untouched, so it
    // does not restart the repeat wait.
    EXPECT_FALSE(gamepad_control({{}, std::pair{GamepadAxis::left_y, 0.65f}}, 1s, step));
    EXPECT_FALSE(step);
    // The wait is inclusive: 181 ms is enough, while the 180 ms of the next stick event is not.
    EXPECT_EQ(gamepad_control({{}, std::pair{GamepadAxis::left_y, 0.66f}}, 181ms, step), Control::gamepad_up);
    EXPECT_TRUE(step);
    EXPECT_FALSE(gamepad_control({{}, std::pair{GamepadAxis::left_x, -0.9f}}, 180ms, step));
    EXPECT_FALSE(gamepad_control({{}, std::pair{GamepadAxis::other, 0.9f}}, 1s, step));
    EXPECT_TRUE(step);  // another axis starts the wait too
    // Buttons ignore the stick's wait, so they count even 0 ms after the last stick control.
    EXPECT_EQ(gamepad_control({GamepadButton::south, {}}, 0ms, step), Control::gamepad_confirm);
    EXPECT_EQ(gamepad_control({GamepadButton::east, {}}, 0ms, step), Control::gamepad_back);

    // In frames: a burst of stick events makes one control; the next one 181 ms later.
    auto pad = std::make_unique<Gamepad>();
    auto* p = pad.get();
    app->gamepads = std::move(pad);
    // Puts the last step well beyond the 181 ms wait, so that the first event of the burst counts.
    app->last_stick_step = harness.now - 1s;
    // The five events are drained at one clock reading. The first sets last_stick_step to now, so
    // the other four come 0 ms after it and are dropped.
    for (int i = 0; i < 5; ++i) p->queue.push_back({{}, std::pair{GamepadAxis::left_y, -0.9f}});
    ASSERT_TRUE(app->front_frame().has_value());
    const Instant first = app->last_stick_step;
    EXPECT_EQ(first, harness.now);
    harness.advance(180ms);
    p->queue.push_back({{}, std::pair{GamepadAxis::left_y, -0.9f}});
    ASSERT_TRUE(app->front_frame().has_value());
    // A dropped event must not move the last step. If it did, a stick held over would keep pushing
    // the wait ahead and never repeat.
    EXPECT_EQ(app->last_stick_step, first);
    harness.advance(1ms);
    p->queue.push_back({{}, std::pair{GamepadAxis::left_y, -0.9f}});
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->last_stick_step, harness.now);
}

TEST_F(App, TheFrontFollowsTheDesktopsThemeEachFrameAndKeepsItWhenTheWindowCannotTell) {
    app->front.automatic_night = true;
    ASSERT_TRUE(app->front_frame().has_value());  // no window: left as it was
    EXPECT_TRUE(app->front.automatic_night);
    with_window();
    window->dark = false;
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_FALSE(app->front.automatic_night);
    window->dark = true;
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_TRUE(app->front.automatic_night);
    // The window can no longer tell its theme, so the front keeps the night setting from the frame
    // before and does not fall back to day.
    window->dark.reset();
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_TRUE(app->front.automatic_night);
}

TEST_F(App, ANewRendererLoadsThePlanetOfThePacksFolder) {
    FakePresenter* made = nullptr;
    app->options.packs = std::filesystem::path("given-packs");
    app->make_window = [](std::uint32_t, std::uint32_t, bool) -> std::expected<std::shared_ptr<DesktopWindow>, std::string> {
        return std::make_shared<FakeWindow>();
    };
    app->make_renderer = [&](DesktopWindow&, std::uint32_t, std::uint32_t)
        -> std::expected<std::unique_ptr<FramePresenter>, std::string> {
        auto p = std::make_unique<FakePresenter>(&harness.now);
        made = p.get();
        return p;
    };
    auto l = loop();
    // Unlike with_window, this goes through the app's own makers: the first resume creates the
    // window, then the renderer, and gives the renderer its planet.
    app->resumed(l);
    ASSERT_NE(made, nullptr);
    // Comparing the whole list checks the count too: the packs folder is loaded exactly once.
    EXPECT_EQ(made->planets, (std::vector<std::optional<std::filesystem::path>>{std::filesystem::path("given-packs")}));
}

TEST_F(App, TheFrontsDecodedTileGoesToTheRendererOnce) {
    with_window();
    app->front.loading_trace = true;
    const std::vector<gpu::LocalMeshVertex> mesh(3, gpu::LocalMeshVertex{{0, 0, 0}, {0, 1, 0}, {1, 1, 1}});
    // Places a finished read directly in the front, so the test covers only the hand-over to the
    // renderer and not the reading.
    app->front.local_scene_result = front::LoadingProgress::Done{mesh, TileKey{4, -2}};
    ASSERT_TRUE(app->front_frame().has_value());
    ASSERT_EQ(presenter->tiles.size(), 1u);
    EXPECT_EQ(presenter->tiles[0], (gpu::LocalMesh{mesh, TileKey{4, -2}}));
    // The front's result is emptied as the tile is handed over. This is what stops the next frame
    // from uploading the same tile again.
    EXPECT_FALSE(app->front.local_scene_result.has_value());
    EXPECT_EQ(app->front.progress, 1.0f);
    EXPECT_NE(read(app->err).find("quillmoor_loading event=gpu_upload_acknowledged progress=1.000\n"),
              std::string::npos);
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(presenter->tiles.size(), 1u);

    // A tile the renderer refuses is a loading failure the front shows.
    presenter->tile_refusal = "local mesh exceeds device buffer size";
    app->front.local_scene_result = front::LoadingProgress::Done{mesh, TileKey{0, 0}};
    ASSERT_TRUE(app->front_frame().has_value());
    // The refused tile counts as a second attempt, because the fake records a tile before it
    // refuses it.
    EXPECT_EQ(presenter->tiles.size(), 2u);
    EXPECT_TRUE(app->front.outcome);
    EXPECT_EQ(app->front.status_key, "loading_failed");
    EXPECT_NE(read(app->err).find(
                  "quillmoor_loading event=local_tile_failed reason=local mesh exceeds device buffer size\n"),
              std::string::npos);
}

// Start with no world to enter reads the local tile; once the renderer holds it the front
// shows it on its own screen, each step a frame after the one before.
TEST_F(App, ALocalTileReadEndsOnTheLocalScene) {
    with_window();
    front::Front& f = app->front;
    f.loading_trace = true;
    // Only the tile's path is given; the two optional parts stay empty.
    f.local_tile = front::LocalTileSource{"tile.bin", std::nullopt, std::nullopt};
    f.signed_in = true;
    // The session lasts another hour by the harness's clock, so it does not expire during the
    // test.
    f.session = front::Front::Session{"session-S", harness.unix_now + 3600};
    f.activate(front::FrontAction::plain(front::ActionKind::Start));
    ASSERT_EQ(f.screen, front::FrontScreen::Loading);
    // Counts exact matches among the lines sent to the harness. The upload line is looked for in
    // app->err instead, because the app writes that one itself.
    const auto traced = [&](std::string_view line) {
        return std::ranges::count(harness.lines, std::string(line));
    };
    constexpr std::string_view kReadLine = "quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=0.000";
    constexpr std::string_view kUploadedLine =
        "quillmoor_loading event=surface_submission_acknowledged screen=Loading progress=1.000";
    constexpr std::string_view kSceneLine = "quillmoor_loading event=surface_submission_acknowledged screen=LocalScene";

    // The first frame on the loading screen starts the read and reports progress 0. Nothing is
    // uploaded yet.
    ASSERT_TRUE(app->front_frame().has_value());
    ASSERT_EQ(harness.local_reads.size(), 1u);
    EXPECT_EQ(harness.local_reads[0].tile, std::filesystem::path("tile.bin"));
    EXPECT_EQ(traced(kReadLine), 1);

    const std::vector<gpu::LocalMeshVertex> mesh(3, gpu::LocalMeshVertex{{0, 0, 0}, {0, 1, 0}, {1, 1, 1}});
    // Plays the part of the reader finishing its work. The message waits in the channel until the
    // next frame takes it.
    ASSERT_TRUE(harness.local_messages.send(front::LoadingProgress{front::LoadingProgress::Done{mesh, TileKey{1, 2}}}));
    ASSERT_TRUE(app->front_frame().has_value());
    ASSERT_EQ(presenter->tiles.size(), 1u);
    EXPECT_NE(read(app->err).find("quillmoor_loading event=gpu_upload_acknowledged progress=1.000\n"), std::string::npos);
    // One frame takes the message, uploads the tile and changes the screen. Its submission line
    // still says Loading with progress 1, since that was the screen it drew.
    EXPECT_EQ(f.screen, front::FrontScreen::LocalScene);
    EXPECT_FALSE(f.local_scene_pending);
    EXPECT_EQ(traced(kUploadedLine), 1);
    EXPECT_EQ(traced(kSceneLine), 0) << "written after the scene's own first frame";

    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(traced(kSceneLine), 1);
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(f.screen, front::FrontScreen::LocalScene);
    EXPECT_EQ(traced(kSceneLine), 1) << "once";
    EXPECT_EQ(presenter->tiles.size(), 1u);
}

TEST_F(App, WithoutARendererAFrameStillTicksAndAnsweresTextRequests) {
    const double before = app->front.clock;
    harness.advance(100ms);
    app->front.platform_requests.push_back(front::TextEntryRequest{"p", "t", 4, 0});
    auto drawn = app->front_frame();
    ASSERT_TRUE(drawn.has_value());
    // False means that nothing was presented, which is not an error: the front's clock still
    // advanced and its text request was still taken.
    EXPECT_FALSE(*drawn);
    EXPECT_GT(app->front.clock, before);
    EXPECT_TRUE(app->front.platform_requests.empty());
}

TEST_F(App, OneWorkerAtATimeAndCancelledOnceTheFrontStopsWaiting) {
    std::vector<std::uint64_t> started;
    // Records the request and never replies, so the worker stays in flight until the test sends
    // the answer itself.
    app->start_passkey = [&](front::PasskeyRequest r, PasskeyWorker&, bool, auto, auto) {
        started.push_back(r.number);
    };
    auto [tx, rx] = channel::unbounded<front::PasskeyReply>();
    app->passkey_reply_sender = tx;
    app->passkey_reply_receiver = std::move(rx);
    app->front.platform_requests.push_back(front::PasskeyRequest{{}, 5, 0});
    app->front.platform_requests.push_back(front::PasskeyRequest{{}, 6, 0});
    app->front.platform_requests.push_back(front::TextEntryRequest{"p", "t", 7, 0});
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(started, std::vector<std::uint64_t>{5});
    // Request 5 has been taken. Request 6 waits for the worker, and the text request behind it
    // waits too, so the queue keeps its order.
    EXPECT_EQ(app->front.platform_requests.size(), 2u);
    ASSERT_TRUE(app->passkey_worker);
    // A shared copy of the flag, so it can still be read whatever becomes of the worker.
    const auto flag = app->passkey_worker->cancel;
    EXPECT_FALSE(flag->load());
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->front.platform_requests.size(), 2u);
    EXPECT_TRUE(flag->load());  // the front does not wait for 5, so it is cancelled
    // Cancelling does not free the place by itself. Request 6 starts only once the reply for 5 has
    // arrived, even though that reply is a failure.
    tx.send(front::PasskeyReply{5, front::PasskeyFailure::Cancelled});
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(started, (std::vector<std::uint64_t>{5, 6}));
}

TEST_F(App, OccludedFramesCountNothingAndSamplesStartAtFrame101) {
    with_window();
    app->options.measure_frames = 10;
    presenter->present_result = false;
    const double before = app->front.clock;
    harness.advance(10ms);
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->presented_frames, 0u);
    // The front's clock moves on even when the frame is not shown, so its state does not freeze
    // behind an occluded window.
    EXPECT_GT(app->front.clock, before);
    presenter->present_result = true;
    // These 100 presented frames are the warm-up. The unpresented one before them does not count,
    // so the next frame is number 101 and gives the first sample.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_TRUE(app->client_cpu.empty());
    EXPECT_TRUE(app->gpu.empty());
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->client_cpu.size(), 1u);
    EXPECT_EQ(app->gpu.size(), 1u);
}

TEST_F(App, SlowFramesCountFromFrame61AndNeverOnLoading) {
    with_window();
    presenter->gpu_ms = 20.0;
    // The first 60 presented frames are not judged, although each reports 20 ms. Frame 61 is the
    // first to count as slow.
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->front.slow_frames, 0u);
    ASSERT_TRUE(app->front_frame().has_value());
    EXPECT_EQ(app->front.slow_frames, 1u);
    app->front.screen = front::FrontScreen::Loading;
    ASSERT_TRUE(app->front_frame().has_value());
    // Loading leaves the count as it is: it neither adds a slow frame nor resets the run.
    EXPECT_EQ(app->front.slow_frames, 1u);
    app->front.screen = front::FrontScreen::Title;
    presenter->gpu_ms = 12.0;
    ASSERT_TRUE(app->front_frame().has_value());
    // A single frame of 12 ms sets the count back to zero, so it measures slow frames in a row and
    // not their total.
    EXPECT_EQ(app->front.slow_frames, 0u);
}

TEST_F(App, WatchdogEndsOnTheLimitOrTheStallInTheFatalFormat) {
    // In the first row the 10 s limit runs out. In the second the limit is 60 s, but 30 s without
    // a completed frame ends the run sooner as a stall.
    for (const auto& [limit, after, text] :
         {std::tuple{10s, 10s, kMeasureWallClock}, std::tuple{60s, 30s, kMeasureStalled}}) {
        // Each row needs a new app, whose measurement starts at the present test time, because the
        // harness's clock runs on from the row before.
        SetUp();
        app->wall_clock_limit = limit;
        auto l = loop();
        // One millisecond short of the limit must not end the run; reaching it exactly must.
        harness.now += after - 1ms;
        app->about_to_wait(l);
        EXPECT_FALSE(l.exiting());
        harness.now += 1ms;
        app->about_to_wait(l);
        EXPECT_TRUE(l.exiting());
        ASSERT_TRUE(app->fatal_error);
        // No window or renderer exists here, so the line reports zero frames and an uninitialized
        // surface.
        EXPECT_EQ(*app->fatal_error, std::string(text) +
                                         "; presented_frames=0 surface_status=uninitialized occluded=false "
                                         "zero_sized=false");
    }
}

TEST(Cursor, SizesClampAndShapesPickTheirLooks) {
    CursorState s;
    CursorRequest r;
    r.shape = 2;
    r.size = 4;
    s.set_request(r, 1.0f);
    // Sizes are held between 12 and 256: 4 becomes 12, and 300 becomes 256.
    EXPECT_EQ(s.desired.size, 12);
    r.size = 300;
    s.set_request(r, 1.0f);
    EXPECT_EQ(s.desired.size, 256);
    r.fill = {2.0f, -1.0f, 0.5f, 1.0f};
    s.set_request(r, 1.0f);
    // Each channel is clamped to 0..1 and scaled to a byte with rounding: 2.0 gives 255, -1.0
    // gives 0, and 0.5 gives 127.5, rounded to 128.
    EXPECT_EQ(s.desired.fill, (std::array<std::uint8_t, 3>{255, 0, 128}));
    r.shape = 5;
    // The returned value keeps the shape as requested, while `desired` holds the look chosen for
    // it: hidden for 5, the arrow for 255.
    EXPECT_EQ(s.set_request(r, 1.0f).shape, 5);
    EXPECT_EQ(s.desired.shape, kLookHidden);
    r.shape = 255;
    EXPECT_EQ(s.set_request(r, 1.0f).shape, 255);
    EXPECT_EQ(s.desired.shape, kLookArrow);

    FakeWindow w;
    r.shape = 2;
    r.variant = 1;
    s.set_request(r, 1.0f);
    s.apply(w, true);
    r.variant = 2;  // the variant does not matter for shape 2
    s.set_request(r, 1.0f);
    s.apply(w, true);
    // Both requests lead to the same look, so the second apply reuses the cursor and the window
    // builds just one.
    EXPECT_EQ(w.made, 1);
    // Passing false shows the arrow but keeps the desired look, so passing true afterwards brings
    // shape 2 back without a new request.
    s.apply(w, false);
    EXPECT_EQ(s.applied.shape, kLookArrow);
    s.apply(w, true);
    EXPECT_EQ(s.applied.shape, 2);
}

}  // namespace
}  // namespace qm::desktop
