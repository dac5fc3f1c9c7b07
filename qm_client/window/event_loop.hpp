#pragma once

// qm_client/window holds the window layer under the desktop and the walk: the event loop's shape
// and the pointer's looks.
//
// The window event loop, in the shape the desktop handlers expect: one resumed at start; then
// each turn delivers the queued events, a redraw for each window that asked for one, the
// about-to-wait notification, and waits for the next event or the wake-up time. Wake-ups sent
// from other threads only end the wait. The event source is SDL2 in the program and a fake in
// tests; the clock is a parameter so that pacing can be tested without waiting.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm_audio/device_change.hpp"

namespace qm::desktop {

using Instant = std::chrono::steady_clock::time_point;
using Clock = std::function<Instant()>;

// Keys the front handler names; any other key is `other` and may still carry text.
enum class NamedKey : std::uint8_t {
    other,
    up,
    down,
    left,
    right,
    tab,
    enter,
    escape,
    backspace,
    del,
    home,
    end,
    page_up,
    page_down,
};

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
    bool operator==(const Modifiers&) const = default;
};

// Back and forward are the side buttons; `other` carries the button's own number.
enum class MouseButton : std::uint8_t { left, right, middle, back, forward, other };

enum class TouchPhase : std::uint8_t { started, moved, ended, cancelled };

namespace window_event {
struct Resized {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct CloseRequested {};
struct Focused {
    bool focused = false;
};
struct Occluded {
    bool occluded = false;
};
struct Key {
    NamedKey key = NamedKey::other;
    // The key's own character ("a" for the A key, whatever the modifiers), empty for none.
    std::string character;
    // The text the key typed; none when it typed nothing.
    std::optional<std::string> text;
    bool pressed = true;
    // The physical key as an SDL scancode; 0 when the system did not identify it.
    std::uint16_t scancode = 0;
    // A press repeated by the key being held down.
    bool repeat = false;
};
struct ImePreedit {
    std::string text;
};
struct ImeCommit {
    std::string text;
};
struct PointerMoved {
    double x = 0;
    double y = 0;
};
struct PointerLeft {};
struct Wheel {
    // Exactly one is set: whole notches (positive up) or pixels (positive up).
    std::optional<float> lines;
    std::optional<float> pixels;
};
struct Button {
    MouseButton button = MouseButton::left;
    bool pressed = true;
    std::uint16_t code = 0;  // the button's number, for `other`
};
struct Touch {
    TouchPhase phase = TouchPhase::started;
};
struct ModifiersChanged {
    Modifiers modifiers;
};
struct RedrawRequested {};
}  // namespace window_event

using WindowEvent =
    std::variant<window_event::Resized, window_event::CloseRequested, window_event::Focused,
                 window_event::Occluded, window_event::Key, window_event::ImePreedit,
                 window_event::ImeCommit, window_event::PointerMoved, window_event::PointerLeft,
                 window_event::Wheel, window_event::Button, window_event::ModifiersChanged,
                 window_event::RedrawRequested, window_event::Touch>;

// What the input devices report apart from any window.
namespace device_event {
// Relative motion of the mouse in raw counts, unaccelerated and unbounded by the window.
struct MouseMotion {
    double dx = 0;
    double dy = 0;
};
// A sound device plugged in or taken away.
using SoundDevice = audio::DeviceChange;
}  // namespace device_event

using DeviceEvent = std::variant<device_event::MouseMotion, device_event::SoundDevice>;

namespace loop_event {
struct Resumed {};
struct Suspended {};
struct Window {
    WindowEvent event;
};
struct AboutToWait {};
struct Device {
    DeviceEvent event;
};
}  // namespace loop_event

using LoopEvent = std::variant<loop_event::Resumed, loop_event::Suspended, loop_event::Window,
                               loop_event::AboutToWait, loop_event::Device>;

// What a handler may do with the running loop.
class ActiveLoop {
public:
    explicit ActiveLoop(Clock clock) : clock_(std::move(clock)) {}

    void exit() { exiting_ = true; }
    bool exiting() const { return exiting_; }
    // The next turn's wait ends at this instant at the latest; none waits for an event.
    void wake_at(Instant at) { wake_at_ = at; }
    std::optional<Instant> wake_time() const { return wake_at_; }
    // A redraw event comes after this turn's queued events.
    void request_redraw() { redraw_requested_ = true; }
    bool take_redraw_request() { return std::exchange(redraw_requested_, false); }
    Instant now() const { return clock_(); }

private:
    Clock clock_;
    std::optional<Instant> wake_at_;
    bool exiting_ = false;
    bool redraw_requested_ = false;
};

// Where the loop's events come from.
class EventSource {
public:
    virtual ~EventSource() = default;
    // Every event queued now, translated, oldest first.
    virtual std::vector<LoopEvent> drain() = 0;
    // Waits for the next event, until `until` at the latest (none: no limit).
    virtual void wait(std::optional<Instant> until, const Clock& clock) = 0;
};

using EventHandler = std::function<void(ActiveLoop&, const LoopEvent&)>;

// Runs until a handler asks the loop to exit.
void run_loop(EventSource& source, const EventHandler& handler, const Clock& clock);

}  // namespace qm::desktop
