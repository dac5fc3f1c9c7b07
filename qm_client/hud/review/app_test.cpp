// test-labels: hud_review
#include "qm_client/hud/review/app.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qm_client/hud/review/cases.hpp"

namespace qm::review {
namespace {

namespace we = desktop::window_event;

// What the fakes saw, shared so that it outlives them.
struct Log {
    // Grows by one with each refresh_title, so its length tells how many refreshes there were.
    std::vector<std::string> titles;
    std::vector<std::array<std::uint32_t, 2>> sizes;
    std::vector<std::array<std::uint32_t, 2>> resizes;
    std::vector<std::string> drops;  // "renderer", "window" as each goes
    int presents = 0;
    // Set by a test to make every later present fail with this text.
    std::optional<std::string> present_error;
};

class FakeWindow final : public ReviewWindow {
public:
    explicit FakeWindow(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    // Writes through the shared log, which the fixture still holds after the app has dropped its
    // window.
    ~FakeWindow() override { log_->drops.push_back("window"); }
    void set_title(const std::string& title) override { log_->titles.push_back(title); }
    void request_inner_size(std::uint32_t w, std::uint32_t h) override { log_->sizes.push_back({w, h}); }
    // Fixed, whatever size was requested, so the tests read requested sizes from the log instead.
    std::array<std::uint32_t, 2> inner_size() const override { return {1920, 1080}; }

private:
    std::shared_ptr<Log> log_;
};

class FakeRenderer final : public ReviewRenderer {
public:
    explicit FakeRenderer(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    ~FakeRenderer() override { log_->drops.push_back("renderer"); }
    void resize(std::uint32_t w, std::uint32_t h) override { log_->resizes.push_back({w, h}); }
    std::expected<bool, std::string> present(const front::FrontFrame& frame) override {
        // Counted before the failure check, so a present that fails is counted too.
        ++log_->presents;
        // Runs on each presented frame: a scene without any text fails whichever test drew it.
        EXPECT_GT(frame.texts.size(), 0u);
        if (log_->present_error) return std::unexpected(*log_->present_error);
        return true;
    }

private:
    std::shared_ptr<Log> log_;
};

// An app wired to the fakes, driven through run_app_event just as the shell's loop drives it.
// Construction makes no window; a test calls resume() when it wants one.
struct Fixture {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    ReviewApp app;
    // The clock gives the same instant at each call, so no result depends on real time.
    desktop::ActiveLoop loop{[] { return desktop::Instant{}; }};
    std::optional<std::string> window_failure;
    std::optional<std::string> renderer_failure;

    // The makers hold this, so a Fixture must stay where it was built. They read the failure texts
    // when called, which lets a test set one after construction and before resume().
    Fixture() {
        app = start_app(
            [this](const std::string&, std::uint32_t, std::uint32_t)
                -> std::expected<std::shared_ptr<ReviewWindow>, std::string> {
                if (window_failure) return std::unexpected(*window_failure);
                return std::make_shared<FakeWindow>(log);
            },
            [this](ReviewWindow&, std::uint32_t, std::uint32_t)
                -> std::expected<std::unique_ptr<ReviewRenderer>, std::string> {
                if (renderer_failure) return std::unexpected(*renderer_failure);
                return std::make_unique<FakeRenderer>(log);
            });
    }
    void send(const desktop::WindowEvent& event) { run_app_event(app, loop, desktop::loop_event::Window{event}); }
    void resume() { run_app_event(app, loop, desktop::loop_event::Resumed{}); }
    // Starts from a default key, which counts as a fresh press: only a test that sets pressed or
    // repeat itself gets a release or a repeat.
    void key(desktop::NamedKey named, std::optional<std::string> text = std::nullopt) {
        we::Key k;
        k.key = named;
        k.text = std::move(text);
        send(k);
    }
    // Sends the text under a key name with no meaning of its own, so on_key falls through to its
    // character options.
    void type(std::string text) { key(desktop::NamedKey::other, std::move(text)); }
    std::string title() const { return log->titles.empty() ? std::string() : log->titles.back(); }
};

// The fixed tail of the title; the parts before it change with the options.
constexpr std::string_view kKeysPart = " · arrows case, T theme, +/- text, C chat, I input, W weather";

TEST(ReviewApp, TitleNamesEveryOptionShown) {
    Fixture f;
    f.resume();
    EXPECT_EQ(f.title(), "HUD review · mac-keyboard · Day · text 1.00 · Keyboard and mouse · chat open · Clear" +
                             std::string(kKeysPart));
    // The refresh at the end of the resume has already asked for the first case's size.
    EXPECT_EQ(f.log->sizes.back(), (std::array<std::uint32_t, 2>{1920, 1080}));
    EXPECT_TRUE(f.loop.take_redraw_request());
    // Case 5 at night with large text, touch input, the chat open and rain.
    for (int i = 0; i < 5; ++i) f.key(desktop::NamedKey::right);
    // This case starts in day theme, so one press gives the Night expected below.
    f.type("t");
    // Plus and equals share one step: 1.00 becomes 1.25 and then 1.50.
    f.type("+");
    f.type("=");
    for (int i = 0; i < 2; ++i) f.type("w");
    EXPECT_EQ(f.title(), "HUD review · iphone-portrait-chat · Night · text 1.50 · Touch · chat open · Rain" +
                             std::string(kKeysPart));
    EXPECT_EQ(f.log->sizes.back(), (std::array<std::uint32_t, 2>{402, 874}));
}

TEST(ReviewApp, KeysStepTheOptionsWithinTheirRanges) {
    Fixture f;
    f.resume();
    std::vector<float> scales;
    for (int i = 0; i < 7; ++i) {
        f.type("+");
        scales.push_back(f.app.metrics.text_scale);
    }
    // Steps of 0.25 are exact in binary, so whole vectors can be compared; from 2.0 on, further
    // presses change nothing.
    EXPECT_EQ(scales, (std::vector<float>{1.25f, 1.5f, 1.75f, 2.0f, 2.0f, 2.0f, 2.0f}));
    f.key(desktop::NamedKey::right);  // a new case starts at its own text scale
    f.type("-");
    f.type("-");
    EXPECT_EQ(f.app.metrics.text_scale, 0.75f);
    // Left from the first case wraps to the last, with that case's theme and input.
    f.key(desktop::NamedKey::left);
    // The first press goes from case 1 back to 0, the second wraps from 0 to 7.
    f.key(desktop::NamedKey::left);
    EXPECT_EQ(f.app.case_index, 7u);
    EXPECT_FALSE(f.app.day);
    EXPECT_EQ(f.app.metrics.input_kind, hud_layout::kGamepad);
    EXPECT_NE(f.title().find("iphone-landscape-gamepad · Night"), std::string::npos) << f.title();
    // Four presses of I come back to the starting input, the title following each.
    std::vector<std::string> inputs;
    for (int i = 0; i < 4; ++i) {
        // A capital letter, which shows that letter case does not matter.
        f.type("I");
        inputs.push_back(f.title());
    }
    EXPECT_EQ(f.app.metrics.input_kind, hud_layout::kGamepad);
    EXPECT_NE(inputs[0].find("· Remote ·"), std::string::npos);
    EXPECT_NE(inputs[1].find("· Touch ·"), std::string::npos);
    EXPECT_NE(inputs[2].find("· Keyboard and mouse ·"), std::string::npos);
    EXPECT_NE(inputs[3].find("· Gamepad ·"), std::string::npos);
    // The weather steps round and stays with a new case; C closes the chat.
    for (int i = 0; i < 5; ++i) f.type("w");
    // Five presses return to index 0, so there are five weathers.
    EXPECT_EQ(f.app.weather, 0u);
    f.type("w");
    // Wraps from case 7 to 0; the theme and metrics are replaced, while the weather just chosen
    // stays.
    f.key(desktop::NamedKey::right);
    EXPECT_EQ(f.app.case_index, 0u);
    EXPECT_EQ(f.app.weather, 1u);
    f.type("c");
    EXPECT_NE(f.title().find("chat quiet"), std::string::npos) << f.title();
}

TEST(ReviewApp, OtherKeysRefreshOnlyTheTitleAndEscapeExits) {
    Fixture f;
    f.resume();
    const std::size_t titles = f.log->titles.size();
    const hud_layout::HudMetrics before = f.app.metrics;
    // Both letters are options by themselves, so splitting the text would change the theme and the
    // weather checked below.
    f.type("tw");                        // composed: two characters
    f.type("x");                         // no option
    f.key(desktop::NamedKey::up);        // a named key with no option
    // Each of the three presses rewrites the title even though no option changed.
    EXPECT_EQ(f.log->titles.size(), titles + 3);
    EXPECT_EQ(f.app.metrics.text_scale, before.text_scale);
    EXPECT_TRUE(f.app.day);
    EXPECT_EQ(f.app.weather, 0u);
    // Releases and repeats are ignored altogether.
    we::Key released;
    released.text = "t";
    released.pressed = false;
    f.send(released);
    we::Key repeat;
    repeat.text = "t";
    repeat.repeat = true;
    f.send(repeat);
    EXPECT_EQ(f.log->titles.size(), titles + 3);
    EXPECT_TRUE(f.app.day);
    f.key(desktop::NamedKey::escape);
    EXPECT_TRUE(f.loop.exiting());
    // Escape returns before the refresh, so no title is added.
    EXPECT_EQ(f.log->titles.size(), titles + 3);
}

TEST(ReviewApp, EventsBeforeTheRendererAreIgnored) {
    Fixture f;
    f.send(we::Resized{800, 600});
    f.send(we::RedrawRequested{});
    // The theme does flip here, but without a window no title is written.
    f.type("t");
    EXPECT_EQ(f.log->presents, 0);
    EXPECT_TRUE(f.log->resizes.empty());
    EXPECT_TRUE(f.log->titles.empty());
    EXPECT_FALSE(f.loop.exiting());
    f.resume();
    f.send(we::Resized{0, 600});
    // The zero width is raised to 1 and the height passes through unchanged.
    EXPECT_EQ(f.log->resizes.back(), (std::array<std::uint32_t, 2>{1, 600}));
    f.send(we::RedrawRequested{});
    EXPECT_EQ(f.log->presents, 1);
    // A second resume makes nothing new.
    f.resume();
    // One title from the first resume; the resize, the redraw and the second resume add none.
    EXPECT_EQ(f.log->titles.size(), 1u);
}

TEST(ReviewApp, FailuresAreKeptAndEndTheLoop) {
    {
        Fixture f;
        f.window_failure = "no display";
        f.resume();
        EXPECT_EQ(f.app.error, "no display");
        EXPECT_TRUE(f.loop.exiting());
        EXPECT_FALSE(f.app.window);
    }
    {
        Fixture f;
        f.renderer_failure = "adapter cannot present to game window";
        f.resume();
        EXPECT_EQ(f.app.error, "adapter cannot present to game window");
        EXPECT_TRUE(f.loop.exiting());
        // The window had been made by then, but was dropped along with the failed resume.
        EXPECT_FALSE(f.app.renderer);
    }
    {
        Fixture f;
        f.resume();
        // Set after the resume, as the renderer reads the shared log anew at each present.
        f.log->present_error = "front surface was lost";
        f.send(we::RedrawRequested{});
        EXPECT_EQ(f.app.error, "front surface was lost");
        EXPECT_TRUE(f.loop.exiting());
    }
}

TEST(ReviewApp, CloseExitsAndTheRendererGoesBeforeTheWindow) {
    Fixture f;
    f.resume();
    f.send(we::CloseRequested{});
    EXPECT_TRUE(f.loop.exiting());
    // The fixture's destructor would drop both as well; calling this first lets the order be read
    // from the log.
    loop_exiting(f.app);
    EXPECT_EQ(f.log->drops, (std::vector<std::string>{"renderer", "window"}));
}

TEST(ReviewApp, WholePixelsDropFractionsAndSaturate) {
    EXPECT_EQ(whole_pixels(1703.9f), 1703u);
    // Negative lengths and NaN both fail the test for being above zero, so they share the result
    // 0.
    EXPECT_EQ(whole_pixels(-4), 0u);
    EXPECT_EQ(whole_pixels(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(whole_pixels(1e12f), std::numeric_limits<std::uint32_t>::max());
}

}  // namespace
}  // namespace qm::review
