// test-labels: desktop
// The desktop's wish for less motion through a portal stand-in on a private session bus: what
// the portal's settings mean, how the watch follows their changes, the environment's word
// over both, and the front and a live world following a flip within one frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/system_theme.hpp"
#include "qm_client/desktop/testing/fake_window.hpp"
#include "qm_client/desktop/testing/portal_double.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::desktop {
namespace {

using testing::PortalDouble;
using testing::PortalValue;
using testing::PrivateBus;

// Each setting is a namespace and a key on the portal. The first pair carries an unsigned number,
// where 1 asks for less motion; the second carries a boolean, where false does.
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kReducedMotion = "reduced-motion";
constexpr const char* kInterface = "org.gnome.desktop.interface";
constexpr const char* kAnimations = "enable-animations";

// Polls every 10 ms for up to 10 seconds, since the watch learns of the portal's values in its own
// time. The condition is tried before the clock, so one that already holds returns at once. A
// timeout comes back as false, leaving the caller to choose between ASSERT and EXPECT.
bool soon(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// QUILLMOOR_REDUCE_MOTION as a case sets it, put back afterwards.
class MotionVariable {
public:
    explicit MotionVariable(const char* value) {
        // The old value is copied into a string before set() runs, because setenv may invalidate
        // the pointer getenv gave. A variable that was not there leaves before_ empty, which
        // differs from one that was set to "".
        if (const char* was = std::getenv(kName)) before_ = was;
        set(value);
    }
    ~MotionVariable() { set(before_ ? before_->c_str() : nullptr); }
    MotionVariable(const MotionVariable&) = delete;
    MotionVariable& operator=(const MotionVariable&) = delete;

private:
    // Null removes the variable, while an empty string sets it to nothing; the cases below tell
    // the two apart.
    static void set(const char* value) {
        if (value != nullptr) {
            ::setenv(kName, value, 1);
        } else {
            ::unsetenv(kName);
        }
    }
    static constexpr const char* kName = "QUILLMOOR_REDUCE_MOTION";
    std::optional<std::string> before_;
};

TEST(ReducedMotion, ThePortalsTwoSettingsDecideAndAValueOfAnotherTypeCountsAsNone) {
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    // A value inherited from the developer's shell would override the portal in the
    // system_reduces_motion check below.
    const MotionVariable unset(nullptr);
    struct Case {
        const char* name;
        // An empty optional means the case never sets that key on the portal double.
        std::optional<PortalValue> reduced_motion, animations;
        bool read_one;
        bool reduced;
    };
    // Either setting is enough to ask for less motion, and neither can veto the other: 0 with
    // animations false gives true, and so does 1 with animations true. The type has to match too,
    // so a text "1", a boolean true or a number 0 for animations leaves motion on.
    const Case cases[] = {
        {"neither setting", std::nullopt, std::nullopt, true, false},
        {"reduced motion asked", std::uint32_t{1}, std::nullopt, true, true},
        {"no preference", std::uint32_t{0}, std::nullopt, true, false},
        {"a value past the known ones", std::uint32_t{2}, std::nullopt, true, false},
        {"reduced motion as a text", std::string("1"), std::nullopt, true, false},
        {"reduced motion as a boolean", true, std::nullopt, true, false},
        {"animations off", std::nullopt, false, true, true},
        {"animations on", std::nullopt, true, true, false},
        {"animations as a number", std::nullopt, std::uint32_t{0}, true, false},
        {"animations off outweigh no preference", std::uint32_t{0}, false, true, true},
        {"reduced motion outweighs animations on", std::uint32_t{1}, true, true, true},
        {"an older portal without ReadOne", std::nullopt, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh portal for each case, so no value carries over from the one before. The settings
        // go in before the watch starts, which makes this a test of the first read and not of
        // change signals.
        PortalDouble portal(bus.address(), std::uint32_t{0}, c.read_one);
        if (c.reduced_motion) portal.set(kAppearance, kReducedMotion, *c.reduced_motion);
        if (c.animations) portal.set(kInterface, kAnimations, *c.animations);
        ASSERT_TRUE(soon([&] { return portal.ready(); }));
        const auto theme = SystemTheme::watch(bus.address());
        // Without this wait, the cases that expect false could pass before the portal had been
        // asked at all.
        ASSERT_TRUE(soon([&] { return theme->asked(); }));
        EXPECT_EQ(theme->reduces_motion(), c.reduced);
        EXPECT_EQ(system_reduces_motion(theme.get()), c.reduced);
        theme->stop();
    }
}

TEST(ReducedMotion, TheWatchFollowsEachSettingsChangesAndNoPortalIsMotion) {
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    PortalDouble portal(bus.address(), std::uint32_t{2});
    portal.set(kInterface, kAnimations, true);
    ASSERT_TRUE(soon([&] { return portal.ready(); }));
    const auto theme = SystemTheme::watch(bus.address());
    ASSERT_TRUE(soon([&] { return theme->asked(); }));
    EXPECT_FALSE(theme->reduces_motion());

    portal.set(kInterface, kAnimations, false);
    EXPECT_TRUE(soon([&] { return theme->reduces_motion(); }));
    // Each setting is kept apart: the other one turning on and off leaves this one standing.
    portal.set(kAppearance, kReducedMotion, std::uint32_t{1});
    portal.set(kAppearance, kReducedMotion, std::uint32_t{0});
    // The scheme change serves as a marker. It is sent after the two motion changes, so once the
    // watch reports dark it has been through those as well, and the check that follows does not
    // pass merely because they are still on their way.
    portal.change(std::uint32_t{1});
    EXPECT_TRUE(soon([&] { return theme->scheme() == ColourScheme::dark; }));
    EXPECT_TRUE(theme->reduces_motion());
    portal.set(kInterface, kAnimations, true);
    EXPECT_TRUE(soon([&] { return !theme->reduces_motion(); }));
    // Animations are on at this point, so this 1 alone has to turn the answer to true. The text
    // "1" sent next then falls back to animations on, which gives false.
    portal.set(kAppearance, kReducedMotion, std::uint32_t{1});
    EXPECT_TRUE(soon([&] { return theme->reduces_motion(); }));
    // A bad value now counts as none, not as the last one kept.
    portal.set(kAppearance, kReducedMotion, std::string("1"));
    EXPECT_TRUE(soon([&] { return !theme->reduces_motion(); }));
    theme->stop();

    // With no bus at this address the watch must still reach asked(), or a caller waiting for the
    // first answer would hang; the answer is then motion.
    const auto nowhere = SystemTheme::watch("unix:path=/nonexistent/bus");
    ASSERT_TRUE(soon([&] { return nowhere->asked(); }));
    EXPECT_FALSE(nowhere->reduces_motion());
    EXPECT_FALSE(system_reduces_motion(nowhere.get()));
}

TEST(ReducedMotion, TheEnvironmentsOneAndZeroOverrideThePortal) {
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    PortalDouble reducing(bus.address(), std::uint32_t{0});
    reducing.set(kInterface, kAnimations, false);
    ASSERT_TRUE(soon([&] { return reducing.ready(); }));
    const auto theme = SystemTheme::watch(bus.address());
    ASSERT_TRUE(soon([&] { return theme->asked(); }));
    // The portal has to ask for less motion here, otherwise the "0" case below would prove
    // nothing.
    ASSERT_TRUE(theme->reduces_motion());
    const auto none = SystemTheme::watch("unix:path=/nonexistent/bus");
    ASSERT_TRUE(soon([&] { return none->asked(); }));
    struct Case {
        const char* variable;
        // The expected answers for the watch that reads animations off, for the watch that found
        // no bus, and for a null watch.
        bool with_reducing_portal, with_quiet_portal, without_watch;
    };
    // Just the exact texts "1" and "0" override. An empty text, "yes" and "10" count as unset, so
    // for them the first column follows the portal with true and the other two stay false.
    const Case cases[] = {
        {nullptr, true, false, false}, {"1", true, true, true}, {"0", false, false, false},
        {"", true, false, false},      {"yes", true, false, false}, {"10", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "unset");
        // Put back at the end of each round. Both watches were started before the loop, so the
        // variable has to take effect at the call to system_reduces_motion.
        const MotionVariable variable(c.variable);
        EXPECT_EQ(system_reduces_motion(theme.get()), c.with_reducing_portal);
        EXPECT_EQ(system_reduces_motion(none.get()), c.with_quiet_portal);
        EXPECT_EQ(system_reduces_motion(nullptr), c.without_watch);
    }
    theme->stop();
}

// The front reads the setting at each of its frames, and a live world at each of its own,
// where no front frame runs.
TEST(ReducedMotion, AFlipOnTheDesktopReachesTheFrontAndALiveWorldWithinAFrame) {
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    const MotionVariable unset(nullptr);
    PortalDouble portal(bus.address(), std::uint32_t{0});
    portal.set(kInterface, kAnimations, true);
    ASSERT_TRUE(soon([&] { return portal.ready(); }));
    const auto theme = SystemTheme::watch(bus.address());
    ASSERT_TRUE(soon([&] { return theme->asked(); }));

    front::testing::Harness harness;
    auto made = front::Front::create({}, harness.hooks());
    ASSERT_TRUE(made.has_value());
    std::optional<DesktopApp> app;
    // The app's clock is the harness's, so time moves only where front_frame adds 16 ms and no
    // step depends on real time.
    app.emplace(DesktopApp{.front = std::move(*made), .clock = [&harness] { return harness.now; }});
    auto window = std::make_shared<testing::FakeWindow>();
    // The window holds a plain pointer to the watch. The watch is declared before the window and
    // the app, and so is destroyed after them.
    window->theme = theme.get();
    app->window = window;
    app->last_front_frame = harness.now;
    // An ASSERT inside the lambda leaves just the lambda, not the test; the checks after each call
    // are what test the outcome.
    const auto front_frame = [&] {
        harness.now += std::chrono::milliseconds(16);
        ASSERT_TRUE(app->front_frame().has_value());
    };

    front_frame();
    EXPECT_FALSE(app->front.reduce_motion);
    portal.set(kInterface, kAnimations, false);
    ASSERT_TRUE(soon([&] { return theme->reduces_motion(); }));
    front_frame();
    EXPECT_TRUE(app->front.reduce_motion);

    int world_frames = 0;
    // Stands in for the real frame step, so world_frame runs its own logic without drawing
    // anything, and the counter shows that each call got as far as this step.
    app->steps.frame = [&world_frames](walk::Walk&, bool, const walk::FrameIo&) -> walk::FrameResult {
        ++world_frames;
        return {};
    };
    app->walk.emplace(walk_testing::make_walk("/nonexistent/packs"));
    app->walk->live = true;
    // The front already took in the reduced setting in its last frame, so this first world frame
    // has to hand it on to the walk as 1.
    ASSERT_EQ(app->world_frame(), WorldFrameResult::Stay);
    EXPECT_EQ(app->walk->reduced_motion, 1);

    // No front frame runs from here on, so the world frame itself must notice the flip.
    portal.set(kInterface, kAnimations, true);
    ASSERT_TRUE(soon([&] { return !theme->reduces_motion(); }));
    ASSERT_EQ(app->world_frame(), WorldFrameResult::Stay);
    EXPECT_EQ(app->walk->reduced_motion, 0);
    portal.set(kAppearance, kReducedMotion, std::uint32_t{1});
    ASSERT_TRUE(soon([&] { return theme->reduces_motion(); }));
    ASSERT_EQ(app->world_frame(), WorldFrameResult::Stay);
    EXPECT_EQ(app->walk->reduced_motion, 1);
    EXPECT_EQ(world_frames, 3);
    // A choice of the front's stands in the world until the desktop changes its mind again.
    app->front.reduce_motion = false;
    // The desktop still asks for less motion, but that is no new flip, so the front's own false
    // must reach the walk as 0 and not be overwritten.
    ASSERT_EQ(app->world_frame(), WorldFrameResult::Stay);
    EXPECT_EQ(app->walk->reduced_motion, 0);
    app->walk.reset();
    theme->stop();
}

}  // namespace
}  // namespace qm::desktop
