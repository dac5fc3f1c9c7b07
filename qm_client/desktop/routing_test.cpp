// test-labels: desktop
// The desktop handler under the event loop: resizes, occlusion, focus and suspension as they
// arrive between turns, with the loop's waits on a test clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>

#include "qm_client/desktop/testing/fake_window.hpp"
#include "qm_client/desktop/app.hpp"
#include "qm_client/front/testing/harness.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;
using namespace window_event;

using Window = testing::FakeWindow;

// Stands in for the renderer and draws nothing: it counts the frames and keeps the sizes in the
// order they came, so a test can tell a size that was passed on from one that was held back.
struct Presenter final : FramePresenter {
    int presents = 0;
    std::vector<std::array<std::uint32_t, 2>> sizes;
    std::expected<bool, std::string> present(const front::FrontFrame&) override {
        ++presents;
        return true;
    }
    std::expected<front::FrontCapture, std::string> capture(const front::FrontFrame&) override {
        return std::unexpected(std::string("no capture"));
    }
    void resize(std::uint32_t w, std::uint32_t h) override { sizes.push_back({w, h}); }
    front::FrontRendererStatus status() const override { return {}; }
    void set_auto_fallback(bool) override {}
    std::expected<void, std::string> install_local_tile(const gpu::LocalMesh&) override { return {}; }
    void load_planet(const std::optional<std::filesystem::path>&) override {}
};

// What one turn of the loop left behind: frames presented so far and the wake-up asked for.
struct Turn {
    int presents = 0;
    std::optional<Instant> wake;
    Instant at;
    bool pressed = false;
};

// Hands out one list of events after each wait, then a close request; each wait moves the
// test clock to the wake-up. A turn is what happens between two waits.
struct Script final : EventSource {
    std::deque<std::vector<LoopEvent>> turns;
    // One entry per wait, so seen[i] belongs to turns[i] while scripted turns last.
    std::vector<Turn> seen;
    Instant* now = nullptr;
    const Presenter* presenter = nullptr;
    const DesktopApp* app = nullptr;
    // Starts true so that the first drain hands out the first turn without a wait before it.
    bool waited = true;
    std::vector<LoopEvent> drain() override {
        // Reads and clears the flag in one step: the first drain after a wait gets the turn's
        // events and a further drain before the next wait gets none.
        if (!std::exchange(waited, false)) return {};
        // The close request is what lets run_loop end. A wait after it would add an entry past the
        // scripted ones, so the tests ask for at least as many entries as they index.
        if (turns.empty()) return {loop_event::Window{CloseRequested{}}};
        auto out = std::move(turns.front());
        turns.pop_front();
        return out;
    }
    void wait(std::optional<Instant> until, const Clock&) override {
        // Recorded before the clock moves, so that wake minus at is the length of the wait that
        // was asked for. The clock then goes to the wake-up if that lies ahead and otherwise on by
        // 1 ms, so time passes in every turn, also without a wake-up.
        seen.push_back({presenter ? presenter->presents : 0, until, *now, app && app->front_pointer_pressed});
        *now = until && *until > *now ? *until : *now + 1ms;
        waited = true;
    }
};

LoopEvent window(WindowEvent e) { return loop_event::Window{std::move(e)}; }

// Runs the real DesktopApp with a fake window, a fake renderer and the harness's clock. The script
// holds pointers to the app, the clock and the presenter, all set up here before run() is called.
class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = front::Front::create({}, harness.hooks());
        ASSERT_TRUE(made.has_value());
        app.emplace(DesktopApp{.front = std::move(*made), .clock = [this] { return harness.now; }});
        app->out = std::tmpfile();
        app->err = std::tmpfile();
        // Both frame times start at the test clock's present, so a frame is due in the first turn;
        // the tests that begin with an empty turn count on that frame.
        app->last_front_frame = app->next_frame_due = harness.now;
        app->make_window = [this](std::uint32_t, std::uint32_t, bool) -> std::expected<std::shared_ptr<DesktopWindow>, std::string> {
            // Each call gives the same window, so a second creation shows in this count and
            // nowhere else.
            ++windows_made;
            return the_window;
        };
        app->make_renderer = [this](DesktopWindow&, std::uint32_t, std::uint32_t)
            -> std::expected<std::unique_ptr<FramePresenter>, std::string> {
            auto p = std::make_unique<Presenter>();
            // The app owns the renderer; the fixture and the script keep plain pointers to read
            // its counts. Until this runs the script records 0 presents.
            presenter = p.get();
            script.presenter = presenter;
            return p;
        };
        script.now = &harness.now;
        script.app = &*app;
    }
    void TearDown() override {
        std::fclose(app->out);
        std::fclose(app->err);
    }
    void run() {
        run_loop(script, [this](ActiveLoop& loop, const LoopEvent& e) { app->on_event(loop, e); },
                 [this] { return harness.now; });
    }
    static std::string read(std::FILE* f) {
        // The app writes through the same stream, so its buffer is flushed and the position taken
        // back to the start before reading.
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[4096];
        while (auto n = std::fread(buf, 1, sizeof buf, f)) s.append(buf, n);
        return s;
    }
    // Frames presented during turn i (its events, redraw and wait).
    int frames_in(std::size_t i) const {
        // The recorded counts are running totals, so the turn before is subtracted. With totals 1,
        // 1, 1, 2 turn 3 drew 2 - 1 = 1 frame, and turn 0 is counted from zero.
        const int before = i == 0 ? 0 : script.seen[i - 1].presents;
        return script.seen[i].presents - before;
    }
    // Needs a turn that asked for a wake-up: an empty wake must not be dereferenced.
    std::chrono::nanoseconds wait_of(std::size_t i) const { return *script.seen[i].wake - script.seen[i].at; }

    front::testing::Harness harness;
    std::optional<DesktopApp> app;
    std::shared_ptr<Window> the_window = std::make_shared<Window>();
    Presenter* presenter = nullptr;
    Script script;
    int windows_made = 0;
};

// A single zero side is enough to stop drawing: the height stays 720 here. The empty turn 2 shows
// that the stop outlasts the turn that brought the resize.
TEST_F(Routing, AZeroSizedWindowDrawsNothingUntilItsSizeComesBack) {
    script.turns = {{}, {window(Resized{0, 720})}, {}, {window(Resized{800, 600})}, {}};
    run();
    ASSERT_GE(script.seen.size(), 5u);
    EXPECT_EQ(frames_in(0), 1);
    EXPECT_EQ(frames_in(1), 0);
    EXPECT_EQ(frames_in(2), 0);
    EXPECT_EQ(wait_of(1), kHiddenWake);
    EXPECT_EQ(wait_of(2), kHiddenWake);
    // The new size reaches the front and the renderer and a frame comes at once.
    EXPECT_EQ(frames_in(3), 1);
    EXPECT_EQ(app->front.window_size, (std::array<float, 2>{800, 600}));
    ASSERT_EQ(presenter->sizes.size(), 1u);  // the zero size is not passed on
    EXPECT_EQ(presenter->sizes[0], (std::array<std::uint32_t, 2>{800, 600}));
}

// Covers the window twice, because there are two ways out: the uncovering event in turn 3 and the
// focus in turn 5.
TEST_F(Routing, AnOccludedWindowWaitsUntilUncoveredOrFocused) {
    script.turns = {{},
                    {window(Occluded{true})},
                    {},
                    {window(Occluded{false})},
                    {window(Occluded{true})},
                    {window(Focused{true})},
                    {}};
    run();
    ASSERT_GE(script.seen.size(), 7u);
    EXPECT_EQ(frames_in(0), 1);
    EXPECT_EQ(frames_in(1), 0);
    EXPECT_EQ(frames_in(2), 0);
    EXPECT_EQ(wait_of(2), kHiddenWake);
    EXPECT_EQ(frames_in(3), 1);  // uncovered: at once
    EXPECT_EQ(frames_in(4), 0);
    EXPECT_EQ(frames_in(5), 1);  // focus on a shown window ends the occlusion
    EXPECT_FALSE(app->occluded);
}

// With the window not shown, focus in turn 2 must not end the occlusion, unlike in the test
// before. The pointer is pressed in turn 1, stays pressed through the focus gain and is released
// by the loss in turn 3.
TEST_F(Routing, FocusOnAHiddenWindowKeepsItOccludedAndLosingFocusReleasesThePointer) {
    the_window->shown = false;
    script.turns = {{window(Occluded{true})},
                    {window(Button{MouseButton::left, true})},
                    {window(Focused{true})},
                    {window(Focused{false})}};
    run();
    EXPECT_TRUE(app->occluded);
    // The presenter exists although it drew nothing: the renderer is made for an occluded window
    // too.
    EXPECT_EQ(presenter->presents, 0);
    ASSERT_GE(script.seen.size(), 4u);
    EXPECT_EQ(wait_of(2), kHiddenWake);
    // Pressed, then the focus went: the press is forgotten.
    EXPECT_TRUE(script.seen[1].pressed);
    EXPECT_TRUE(script.seen[2].pressed);
    EXPECT_FALSE(script.seen[3].pressed);
}

// The resume in turn 3 must bring a frame in that same turn and use the window already there.
TEST_F(Routing, ASuspensionStopsFramesAndALaterResumeMakesNothingAgain) {
    script.turns = {{}, {loop_event::Suspended{}}, {}, {loop_event::Resumed{}}, {}};
    run();
    ASSERT_GE(script.seen.size(), 5u);
    EXPECT_EQ(frames_in(0), 1);
    EXPECT_EQ(frames_in(1), 0);
    EXPECT_EQ(frames_in(2), 0);
    EXPECT_EQ(wait_of(2), kHiddenWake);
    EXPECT_EQ(frames_in(3), 1);
    EXPECT_EQ(windows_made, 1);
    EXPECT_FALSE(app->suspended);
    EXPECT_EQ(read(app->err), "");  // the trace is off
}

TEST_F(Routing, TheTraceNamesSuspensionsResizesFocusAndOcclusion) {
    app->trace = true;
    // Puts the heartbeat's starting point on the test clock, like the frame times in SetUp.
    app->last_heartbeat = harness.now;
    // All four events arrive in one turn with the suspension first, so the three after it must
    // still be handled and traced while the app is suspended.
    script.turns = {{loop_event::Suspended{}, window(Resized{800, 600}), window(Focused{false}),
                     window(Occluded{true})}};
    run();
    const std::string err = read(app->err);
    for (const char* line : {"quillmoor_desktop event=suspended\n", "quillmoor_desktop event=resize width=800 height=600\n",
                             "quillmoor_desktop event=focus focused=false\n",
                             "quillmoor_desktop event=occlusion occluded=true\n"}) {
        EXPECT_NE(err.find(line), std::string::npos) << line;
    }
    // No resume was sent, so the suspension holds to the end and the later events must leave no
    // redraw waiting.
    EXPECT_TRUE(app->suspended);
    EXPECT_FALSE(app->redraw_pending);
}

}  // namespace
}  // namespace qm::desktop
