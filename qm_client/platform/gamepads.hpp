#pragma once

// qm_client/platform holds the platform's game controllers.
//
// The game controllers the walk reads: opened through SDL's game controller layer, polled
// once a frame without touching the window's event queue. Each poll reports every button
// press and release SDL saw since the previous poll, in order (a press let go again within
// one slow frame still counts), then compares every controller's buttons and axes with the
// previous poll and reports what else changed; an axis
// also counts as a pair of buttons (its two directions), pressed from one threshold and
// released below a lower one, so a stick resting near the edge does not chatter.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::gamepads {

// SDL's game controller button and axis numbers.
namespace button {
inline constexpr std::uint8_t south = 0;  // A
inline constexpr std::uint8_t east = 1;   // B
inline constexpr std::uint8_t west = 2;   // X
inline constexpr std::uint8_t north = 3;  // Y
inline constexpr std::uint8_t select = 4;
inline constexpr std::uint8_t guide = 5;
inline constexpr std::uint8_t start = 6;
inline constexpr std::uint8_t left_stick = 7;
inline constexpr std::uint8_t right_stick = 8;
inline constexpr std::uint8_t left_shoulder = 9;
inline constexpr std::uint8_t right_shoulder = 10;
inline constexpr std::uint8_t dpad_up = 11;
inline constexpr std::uint8_t dpad_down = 12;
inline constexpr std::uint8_t dpad_left = 13;
inline constexpr std::uint8_t dpad_right = 14;
}  // namespace button
namespace axis {
inline constexpr std::uint8_t left_x = 0;
inline constexpr std::uint8_t left_y = 1;  // down is positive
inline constexpr std::uint8_t right_x = 2;
inline constexpr std::uint8_t right_y = 3;
inline constexpr std::uint8_t left_trigger = 4;
inline constexpr std::uint8_t right_trigger = 5;
}  // namespace axis

struct GamepadSettings {
    float press_threshold = 0.5f;
    float release_threshold = 0.5f;
};

namespace event {
struct Connected {
    std::int32_t pad = 0;
    friend bool operator==(const Connected&, const Connected&) = default;
};
struct Disconnected {
    std::int32_t pad = 0;
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
};
// SDL's button numbers.
struct Button {
    std::int32_t pad = 0;
    std::uint8_t button = 0;
    bool pressed = false;
    friend bool operator==(const Button&, const Button&) = default;
};
// -1 to 1; triggers 0 to 1.
struct Axis {
    std::int32_t pad = 0;
    std::uint8_t axis = 0;
    float value = 0.0f;
    friend bool operator==(const Axis&, const Axis&) = default;
};
// One direction of an axis crossing its thresholds.
struct AxisButton {
    std::int32_t pad = 0;
    std::uint8_t axis = 0;
    bool positive = true;
    bool pressed = false;
    friend bool operator==(const AxisButton&, const AxisButton&) = default;
};
}  // namespace event

using GamepadEvent =
    std::variant<event::Connected, event::Disconnected, event::Button, event::Axis, event::AxisButton>;

// A pad as the last poll read it: its buttons and axes by SDL's numbers, and each axis's
// positive direction as a pressed button (the triggers' presses).
struct PadState {
    std::vector<bool> buttons;
    std::vector<float> axes;
    std::vector<bool> positive;
};

class Gamepads {
  public:
    // Starts SDL's game controller layer; its error text when it cannot.
    static std::expected<Gamepads, std::string> open(GamepadSettings settings);

    Gamepads(Gamepads&& other) noexcept;
    Gamepads& operator=(Gamepads&& other) noexcept;
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;
    ~Gamepads();

    const GamepadSettings& settings() const { return settings_; }
    // Opens new controllers, drops lost ones and reports every change since the last poll.
    std::vector<GamepadEvent> poll();
    // Drops the button changes announced since the last poll: a window without the focus
    // reads no pad, and what was pressed meanwhile must not act once it has it again.
    void forget_announced();
    std::size_t connected() const { return pads_.size(); }
    // None for a pad that is not connected.
    std::optional<PadState> state(std::int32_t pad) const;

    // Whether a direction held at `held` stays (or becomes) pressed at `value`.
    static bool direction_pressed(const GamepadSettings& settings, bool held, float value);

  private:
    struct Pad {
        void* controller = nullptr;  // SDL_GameController
        std::vector<bool> buttons;
        std::vector<float> axes;
        std::vector<bool> positive;
        std::vector<bool> negative;
    };

    // The button changes SDL announced since the last poll, taken from its event stream as
    // they are announced, wherever the events are pumped.
    struct Announced;

    explicit Gamepads(GamepadSettings settings);
    void close_all();

    GamepadSettings settings_;
    std::map<std::int32_t, Pad> pads_;  // by SDL joystick instance id
    bool owns_subsystem_ = false;
    std::unique_ptr<Announced> announced_;
};

}  // namespace qm::gamepads
