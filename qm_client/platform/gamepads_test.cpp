// test-labels: walk
#include "qm_client/platform/gamepads.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>

namespace qm::gamepads {
namespace {

// Unlike the default settings, the two thresholds differ, so a value between them can tell a held
// direction from a released one.
constexpr GamepadSettings kWalkSettings{0.75f, 0.65f};

TEST(GamepadsTest, AnAxisDirectionPressesFromTheHighThresholdAndReleasesBelowTheLowOne) {
    struct Case {
        bool held;
        float value;
        bool pressed;
    };
    // Both boundaries count as pressed: 0.75 presses and 0.65 still holds. A full push the other
    // way, -1, is no press of this direction.
    const Case cases[] = {{false, 0.74f, false}, {false, 0.75f, true}, {true, 0.70f, true},
                          {true, 0.65f, true},   {true, 0.64f, false}, {false, -1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Gamepads::direction_pressed(kWalkSettings, c.held, c.value), c.pressed);
    }
}

// The walk's pads with one virtual controller plugged in, not yet polled.
class VirtualController : public ::testing::Test {
  protected:
    void SetUp() override {
        // Opening comes first because it starts the SDL subsystem that the virtual joystick is
        // attached to.
        auto opened = Gamepads::open(kWalkSettings);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        pads.emplace(std::move(*opened));
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr);
        id = SDL_JoystickInstanceID(joystick);
    }
    // Runs before pads is destroyed, so the joystick is detached while SDL's subsystem is still
    // up.
    void TearDown() override { unplug(); }
    // Tests call this themselves and TearDown calls it again, so the null joystick marks the work
    // as done.
    void unplug() {
        if (joystick == nullptr) return;
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        EXPECT_EQ(SDL_JoystickDetachVirtual(index), 0);
    }

    std::optional<Gamepads> pads;
    int index = -1;
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = 0;
};

// A virtual controller: a stick pushed past the press threshold, eased back between the two
// thresholds and then below the low one, a button pressed and released, and the unplugging.
TEST_F(VirtualController, ReportsItsChanges) {

    std::vector<GamepadEvent> events = pads->poll();
    ASSERT_FALSE(events.empty());
    // poll() adds Connected before it reads the new pad, so it leads any state changes of the same
    // poll.
    EXPECT_EQ(events.front(), GamepadEvent(event::Connected{id}));
    EXPECT_EQ(pads->connected(), 1u);

    const auto axis_buttons = [](const std::vector<GamepadEvent>& list) {
        std::vector<event::AxisButton> out;
        for (const auto& e : list) {
            // A stick move also yields a plain Axis event, which is left out here along with the
            // other axes.
            if (const auto* b = std::get_if<event::AxisButton>(&e); b && b->axis == SDL_CONTROLLER_AXIS_LEFTX) out.push_back(*b);
        }
        return out;
    };
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 26000), 0);  // 0.79
    auto pressed = axis_buttons(pads->poll());
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0], (event::AxisButton{id, SDL_CONTROLLER_AXIS_LEFTX, true, true}));
    // 22000 / 32767 is above 0.65 and below 0.75: the held direction stays pressed and no
    // direction change is told, though the value moved.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 22000), 0);  // 0.67
    EXPECT_TRUE(axis_buttons(pads->poll()).empty());
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 20000), 0);  // 0.61
    auto released = axis_buttons(pads->poll());
    ASSERT_EQ(released.size(), 1u);
    EXPECT_FALSE(released[0].pressed);

    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1), 0);
    std::optional<event::Button> button;
    for (const auto& e : pads->poll()) {
        if (const auto* b = std::get_if<event::Button>(&e)) button = *b;
    }
    ASSERT_TRUE(button.has_value());
    EXPECT_EQ(*button, (event::Button{id, SDL_CONTROLLER_BUTTON_A, true}));

    unplug();
    events = pads->poll();
    ASSERT_FALSE(events.empty());
    // Lost pads are handled first in poll(), so Disconnected leads the list.
    EXPECT_EQ(events.front(), GamepadEvent(event::Disconnected{id}));
    EXPECT_EQ(pads->connected(), 0u);
}

// A press let go before the next poll, as under one slow frame, is still told, press first;
// one announced while the window had no focus is forgotten.
TEST_F(VirtualController, APressReleasedBetweenTwoPollsIsStillTold) {
    (void)pads->poll();

    const auto buttons = [](const std::vector<GamepadEvent>& list) {
        std::vector<event::Button> out;
        for (const auto& e : list) {
            if (const auto* b = std::get_if<event::Button>(&e)) out.push_back(*b);
        }
        return out;
    };
    // The window's event loop pumps SDL's events between the walk's polls.
    const auto tap = [&](std::uint8_t button) {
        // Pumping after each change lets SDL announce it before the next one overwrites the live
        // state.
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, button, 1), 0);
        SDL_PumpEvents();
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, button, 0), 0);
        SDL_PumpEvents();
    };
    tap(SDL_CONTROLLER_BUTTON_B);
    // By this poll the button is up again and equals the stored state, so both events can come
    // from the queue alone.
    EXPECT_EQ(buttons(pads->poll()), (std::vector<event::Button>{{id, SDL_CONTROLLER_BUTTON_B, true},
                                                                 {id, SDL_CONTROLLER_BUTTON_B, false}}));
    EXPECT_TRUE(buttons(pads->poll()).empty());

    tap(SDL_CONTROLLER_BUTTON_A);
    pads->forget_announced();
    // With the queue cleared, the live read finds the button up, as stored, and has nothing to
    // report.
    EXPECT_TRUE(buttons(pads->poll()).empty());

    unplug();
    (void)pads->poll();
}

}  // namespace
}  // namespace qm::gamepads
