#pragma once

// A virtual game controller plugged into SDL for one test: its buttons and axes are set by
// hand and read by the walk's pad layer as a real pad's.

#include <SDL.h>

#include <cstdint>

namespace qm::walk_testing {

struct VirtualPad {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;

    VirtualPad() {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index >= 0) joystick = SDL_JoystickOpen(index);
        if (joystick != nullptr) id = SDL_JoystickInstanceID(joystick);
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void button(std::uint8_t b, bool down) const { SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0); }
    void axis(std::uint8_t a, Sint16 value) const { SDL_JoystickSetVirtualAxis(joystick, a, value); }
    void unplug() {
        if (joystick == nullptr) return;
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        // Detaching one pad renumbers the others: find this one by its instance.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }
};

}  // namespace qm::walk_testing
