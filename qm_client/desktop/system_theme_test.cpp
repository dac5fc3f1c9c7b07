// test-labels: desktop
// The desktop's theme through a portal stand-in on a private session bus, and the clock's
// night where no portal answers.
#include "qm_client/desktop/system_theme.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "qm_client/desktop/testing/portal_double.hpp"

namespace qm::desktop {
namespace {

using testing::PortalDouble;
using testing::PortalValue;
using testing::PrivateBus;

// Needed because the watch answers from its own thread. The condition is tried before the
// deadline, so one that already holds costs no sleep; otherwise it is tried every 10 ms for about
// ten seconds. Running out of time only returns false, so the caller has to assert on the result.
bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// 2026-06-01 12:00 UTC, 21:00 nine hours east.
constexpr std::time_t kNoonUtc = 1780315200;

// Sets the time zone for one scope. The variable belongs to the whole process, so the destructor
// puts back what was there, and tzset() follows each change to make the C library take it up.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // Copied into a string at once, since the pointer from getenv() may not outlive the
        // setenv() below.
        if (const char* was = std::getenv("TZ")) before_ = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        // A variable that was unset is removed again rather than left empty, because the two are
        // different states.
        if (before_) {
            ::setenv("TZ", before_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> before_;
};

TEST(SystemTheme, ThePortalsSchemeDecidesAndAnythingElseFallsToTheClock) {
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    struct Case {
        const char* name;
        PortalValue value;
        bool read_one;
        ColourScheme scheme;
    };
    const Case cases[] = {
        {"dark", std::uint32_t{1}, true, ColourScheme::dark},
        {"light", std::uint32_t{2}, true, ColourScheme::light},
        {"no preference", std::uint32_t{0}, true, ColourScheme::none},
        {"a value past the known ones", std::uint32_t{3}, true, ColourScheme::none},
        {"a text where a number belongs", std::string("dark"), true, ColourScheme::none},
        {"an older portal without ReadOne", std::uint32_t{1}, false, ColourScheme::dark},
    };
    const TimeZone utc("UTC0");
    for (const Case& c : cases) {
        // Each case gets its own portal on the shared bus, and the watch starts only once that
        // portal is ready. asked() turns true with or without an answer, so a watch started too
        // early could pass for one that found no preference.
        const PortalDouble portal(bus.address(), c.value, c.read_one);
        ASSERT_TRUE(eventually([&] { return portal.ready(); })) << c.name;
        const auto theme = SystemTheme::watch(bus.address());
        ASSERT_TRUE(eventually([&] { return theme->asked(); })) << c.name;
        EXPECT_EQ(theme->scheme(), c.scheme) << c.name;
        // Without a preference the clock says: noon is day, midnight night.
        const bool by_clock = c.scheme == ColourScheme::none;
        EXPECT_EQ(theme->dark(kNoonUtc), c.scheme == ColourScheme::dark) << c.name;
        // Twelve hours past noon is 00:00 in UTC, where the clock alone says night. The light case
        // must still be false here, which shows that the portal's word outranks the clock.
        EXPECT_EQ(theme->dark(kNoonUtc + 12 * 3600), by_clock || c.scheme == ColourScheme::dark) << c.name;
        theme->stop();
    }
}

TEST(SystemTheme, AFlipOnTheDesktopIsFollowedWhileOtherSettingsChangeNothing) {
    const PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    PortalDouble portal(bus.address(), std::uint32_t{2});
    ASSERT_TRUE(eventually([&] { return portal.ready(); }));
    const auto theme = SystemTheme::watch(bus.address());
    ASSERT_TRUE(eventually([&] { return theme->asked(); }));
    EXPECT_EQ(theme->scheme(), ColourScheme::light);

    // Each change moves to a value other than the one just seen, so a wait cannot be met by the
    // state left from the step before.
    portal.change(std::uint32_t{1});
    EXPECT_TRUE(eventually([&] { return theme->scheme() == ColourScheme::dark; }));
    portal.change_other();
    portal.change(std::uint32_t{2});
    EXPECT_TRUE(eventually([&] { return theme->scheme() == ColourScheme::light; }));
    // A bad value now is no preference, not the last one kept.
    portal.change(std::string("light"));
    EXPECT_TRUE(eventually([&] { return theme->scheme() == ColourScheme::none; }));
    theme->stop();
}

TEST(SystemTheme, NoPortalOnTheBusOrNoBusAtAllLeavesTheClock) {
    const TimeZone utc("UTC0");
    {
        const PrivateBus bus;
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
        const auto theme = SystemTheme::watch(bus.address());
        ASSERT_TRUE(eventually([&] { return theme->asked(); }));
        EXPECT_EQ(theme->scheme(), ColourScheme::none);
        EXPECT_FALSE(theme->dark(kNoonUtc));
        theme->stop();
    }
    // No socket exists at this path. asked() must turn true all the same, or a caller waiting for
    // the first answer would use up its whole limit.
    const auto nowhere = SystemTheme::watch("unix:path=/nonexistent/bus");
    ASSERT_TRUE(eventually([&] { return nowhere->asked(); }));
    EXPECT_EQ(nowhere->scheme(), ColourScheme::none);
    EXPECT_TRUE(nowhere->dark(kNoonUtc + 12 * 3600));
}

TEST(SystemTheme, TheClocksNightRunsFromSevenInTheEveningToSevenInTheMorningLocally) {
    struct Case {
        const char* zone;
        std::time_t at;
        bool night;
    };
    // Both edges are tried one second apart. In a POSIX zone string the sign counts westward, so
    // JST-9 lies nine hours east: 12:00 UTC less two hours is 10:00 UTC, or 19:00 there, the first
    // second of night.
    const Case cases[] = {
        {"UTC0", kNoonUtc, false},
        {"JST-9", kNoonUtc, true},                    // 21:00
        {"UTC0", kNoonUtc + 7 * 3600 - 1, false},     // 18:59:59
        {"UTC0", kNoonUtc + 7 * 3600, true},          // 19:00
        {"UTC0", kNoonUtc - 5 * 3600 - 1, true},      // 06:59:59
        {"UTC0", kNoonUtc - 5 * 3600, false},         // 07:00
        {"JST-9", kNoonUtc - 2 * 3600, true},         // 19:00
        {"JST-9", kNoonUtc - 2 * 3600 - 1, false},    // 18:59:59
    };
    for (const Case& c : cases) {
        // Built anew for each row, so the previous zone is restored before the next one is set.
        const TimeZone zone(c.zone);
        EXPECT_EQ(night_by_clock(c.at), c.night) << c.zone << " " << c.at;
    }
}

}  // namespace
}  // namespace qm::desktop
