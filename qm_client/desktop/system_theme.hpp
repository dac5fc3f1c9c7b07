#pragma once

// The desktop's light or dark preference, as the window's theme, and its wish for less motion:
// the desktop portal's settings, read once and then followed through their change signal on a
// thread of its own. Without a portal, night from 19:00 to 07:00 by the local clock, and motion.

#include <atomic>
#include <chrono>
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

// How long the headless loop waits for the portal's first answer.
inline constexpr std::chrono::milliseconds kFirstAnswerWait{3000};

class SystemTheme {
public:
    // Watches the portal on the bus at `address` (the session bus when none). The watching
    // thread is never waited for: at exit it is simply left.
    static std::shared_ptr<SystemTheme> watch(std::optional<std::string> address = std::nullopt);

    // The portal's last word: none until it answered, when it has none, or with no portal.
    ColourScheme scheme() const { return static_cast<ColourScheme>(state_->scheme.load()); }
    // Whether the portal asks for less motion: the appearance's "reduced-motion" is 1, or the
    // desktop's "enable-animations" is false. A value of another type counts as none.
    bool reduces_motion() const { return state_->motion.load() != 0; }
    // Whether the portal has been asked (answered or not), for tests that wait on it.
    bool asked() const { return state_->asked.load(); }
    // Dark by the portal, else by the local clock at `now`.
    bool dark(std::time_t now) const;
    // Waits until the portal has been asked, at most `limit`; true when it has.
    bool wait_until_asked(std::chrono::milliseconds limit) const;
    // Ends the watch within a quarter second; tests only.
    void stop() { state_->stop.store(true); }

    struct State {
        std::atomic<std::uint8_t> scheme{0};
        std::atomic<std::uint8_t> motion{0};  // bit 0: reduced-motion is 1; bit 1: animations off
        std::atomic<bool> asked{false};
        std::atomic<bool> stop{false};
    };

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The motion setting as every frame reads it: QUILLMOOR_REDUCE_MOTION of 1 turns it on and 0
// off whatever the desktop says; otherwise the portal's word through `theme`, off without one.
bool system_reduces_motion(const SystemTheme* theme);

}  // namespace qm::desktop
