#pragma once

// The desktop's light or dark preference, as the window's theme: the desktop portal's
// appearance setting, read once and then followed through its change signal on a thread of
// its own; without a portal, night from 19:00 to 07:00 by the local clock.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace qm::desktop {

// The portal's "color-scheme": 0 no preference, 1 dark, 2 light.
enum class ColourScheme : std::uint8_t { none = 0, dark = 1, light = 2 };

// What a portal value means; anything but 1 or 2 states no preference.
ColourScheme colour_scheme(std::uint32_t value);

// Night by the local clock: from 19:00 to 07:00.
bool night_by_clock(std::time_t now);

// The session bus as the environment names it, else the user's bus socket when it exists;
// none when there is no session bus to ask (a bus is never started for this).
std::optional<std::string> session_bus_address();

class SystemTheme {
public:
    // Watches the portal on the bus at `address` (the session bus when none). The watching
    // thread is never waited for: at exit it is simply left.
    static std::shared_ptr<SystemTheme> watch(std::optional<std::string> address = std::nullopt);

    // The portal's last word: none until it answered, when it has none, or with no portal.
    ColourScheme scheme() const { return static_cast<ColourScheme>(state_->scheme.load()); }
    // Whether the portal has been asked (answered or not), for tests that wait on it.
    bool asked() const { return state_->asked.load(); }
    // Dark by the portal, else by the local clock at `now`.
    bool dark(std::time_t now) const;
    // Ends the watch within a quarter second; tests only.
    void stop() { state_->stop.store(true); }

    struct State {
        std::atomic<std::uint8_t> scheme{0};
        std::atomic<bool> asked{false};
        std::atomic<bool> stop{false};
    };

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace qm::desktop
