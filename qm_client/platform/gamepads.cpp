/*
 * Turns SDL's game controllers into lists of change events. An event watch queues button changes
 * on whichever thread pumps SDL, and poll() drains that queue, then reads the live state of the
 * open pads and reports what still differs. Both steps compare with and update the same stored
 * state, so a change told from the queue is not told again by the live read. SDL holds a raw
 * pointer to the queue, so the queue lives on the heap, keeps its address across moves and must be
 * unregistered before it is freed.
 */
#include "qm_client/platform/gamepads.hpp"

#include <SDL.h>

#include <mutex>
#include <utility>

namespace qm::gamepads {

// poll() reports buttons and axes under SDL's own indices, while the header spells the numbers out
// without including SDL; a mismatch has to stop the build.
static_assert(button::south == SDL_CONTROLLER_BUTTON_A && button::east == SDL_CONTROLLER_BUTTON_B &&
              button::west == SDL_CONTROLLER_BUTTON_X && button::north == SDL_CONTROLLER_BUTTON_Y &&
              button::select == SDL_CONTROLLER_BUTTON_BACK && button::guide == SDL_CONTROLLER_BUTTON_GUIDE &&
              button::start == SDL_CONTROLLER_BUTTON_START && button::left_stick == SDL_CONTROLLER_BUTTON_LEFTSTICK &&
              button::right_stick == SDL_CONTROLLER_BUTTON_RIGHTSTICK &&
              button::left_shoulder == SDL_CONTROLLER_BUTTON_LEFTSHOULDER &&
              button::right_shoulder == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER &&
              button::dpad_up == SDL_CONTROLLER_BUTTON_DPAD_UP && button::dpad_down == SDL_CONTROLLER_BUTTON_DPAD_DOWN &&
              button::dpad_left == SDL_CONTROLLER_BUTTON_DPAD_LEFT &&
              button::dpad_right == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
static_assert(axis::left_x == SDL_CONTROLLER_AXIS_LEFTX && axis::left_y == SDL_CONTROLLER_AXIS_LEFTY &&
              axis::right_x == SDL_CONTROLLER_AXIS_RIGHTX && axis::right_y == SDL_CONTROLLER_AXIS_RIGHTY &&
              axis::left_trigger == SDL_CONTROLLER_AXIS_TRIGGERLEFT &&
              axis::right_trigger == SDL_CONTROLLER_AXIS_TRIGGERRIGHT);

struct Gamepads::Announced {
    struct Change {
        SDL_JoystickID pad;
        std::uint8_t button;
        bool down;
    };
    // SDL announces from whichever thread pumps its events.
    std::mutex mutex;
    std::vector<Change> changes;
    // Changes of a window that lost the focus are not polled for: the oldest go first.
    static constexpr std::size_t kLimit = 256;

    static int SDLCALL watch(void* self, SDL_Event* e) {
        if (e->type != SDL_CONTROLLERBUTTONDOWN && e->type != SDL_CONTROLLERBUTTONUP) return 0;
        auto& a = *static_cast<Announced*>(self);
        std::lock_guard lock(a.mutex);
        // A change dropped here cannot leave a button stuck: after the queue, poll() still
        // compares the stored state with the live one.
        if (a.changes.size() >= kLimit) a.changes.erase(a.changes.begin());
        a.changes.push_back({e->cbutton.which, e->cbutton.button, e->cbutton.state == SDL_PRESSED});
        return 0;
    }
};

namespace {

SDL_GameController* controller_of(void* handle) { return static_cast<SDL_GameController*>(handle); }

float axis_value(SDL_GameController* controller, int axis) {
    const Sint16 raw = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis));
    // The negative half of Sint16 is one longer, hence two divisors: -32768 gives exactly -1 and
    // 32767 exactly 1.
    return raw < 0 ? static_cast<float>(raw) / 32768.0f : static_cast<float>(raw) / 32767.0f;
}

}  // namespace

Gamepads::Gamepads(GamepadSettings settings) : settings_(settings), announced_(std::make_unique<Announced>()) {}

std::expected<Gamepads, std::string> Gamepads::open(GamepadSettings settings) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return std::unexpected(std::string(SDL_GetError()));
    Gamepads pads(settings);
    pads.owns_subsystem_ = true;
    SDL_AddEventWatch(&Announced::watch, pads.announced_.get());
    return pads;
}

// The moved-from object ends up with no pads, no queue and no claim on the subsystem, so its
// destructor closes nothing.
Gamepads::Gamepads(Gamepads&& other) noexcept
    : settings_(other.settings_),
      pads_(std::exchange(other.pads_, {})),
      owns_subsystem_(std::exchange(other.owns_subsystem_, false)),
      announced_(std::move(other.announced_)) {}

Gamepads& Gamepads::operator=(Gamepads&& other) noexcept {
    if (this != &other) {
        // Must come before announced_ is replaced: that assignment frees the old queue, which SDL
        // would otherwise still write to.
        close_all();
        settings_ = other.settings_;
        pads_ = std::exchange(other.pads_, {});
        owns_subsystem_ = std::exchange(other.owns_subsystem_, false);
        announced_ = std::move(other.announced_);
    }
    return *this;
}

Gamepads::~Gamepads() { close_all(); }

// The controllers are closed while the subsystem still runs. The null check covers a moved-from
// object, and clearing the flag keeps a second call from quitting the subsystem twice.
void Gamepads::close_all() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(controller_of(pad.controller));
    pads_.clear();
    if (announced_) SDL_DelEventWatch(&Announced::watch, announced_.get());
    if (owns_subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    owns_subsystem_ = false;
}

void Gamepads::forget_announced() {
    if (!announced_) return;
    std::lock_guard lock(announced_->mutex);
    announced_->changes.clear();
}

std::optional<PadState> Gamepads::state(std::int32_t pad) const {
    const auto it = pads_.find(pad);
    if (it == pads_.end()) return std::nullopt;
    return PadState{it->second.buttons, it->second.axes, it->second.positive};
}

// Between the two thresholds the answer is held itself: with 0.75 and 0.65, a value of 0.70 keeps
// a pressed direction pressed and a released one released.
bool Gamepads::direction_pressed(const GamepadSettings& settings, bool held, float value) {
    return held ? value >= settings.release_threshold : value >= settings.press_threshold;
}

std::vector<GamepadEvent> Gamepads::poll() {
    std::vector<GamepadEvent> out;
    // Called without the mutex held: the update can announce button changes itself, and watch
    // would then lock the mutex on this thread.
    SDL_GameControllerUpdate();

    // Lost controllers first, so that a pad that came back under a new id is seen as new.
    for (auto it = pads_.begin(); it != pads_.end();) {
        if (SDL_GameControllerGetAttached(controller_of(it->second.controller)) == SDL_TRUE) {
            ++it;
            continue;
        }
        SDL_GameControllerClose(controller_of(it->second.controller));
        // Buttons still held on a lost pad get no release events; its queued changes are skipped
        // below too.
        out.push_back(event::Disconnected{it->first});
        it = pads_.erase(it);
    }
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_IsGameController(index) != SDL_TRUE) continue;
        // A device index shifts as devices come and go, so pads are keyed by the instance id,
        // which is negative on failure.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0 || pads_.contains(id)) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller == nullptr) continue;
        Pad pad;
        pad.controller = controller;
        // Starts with all buttons up and axes centred, so a button already held at connection is
        // reported as a press after Connected, in this same poll.
        pad.buttons.assign(SDL_CONTROLLER_BUTTON_MAX, false);
        pad.axes.assign(SDL_CONTROLLER_AXIS_MAX, 0.0f);
        pad.positive.assign(SDL_CONTROLLER_AXIS_MAX, false);
        pad.negative.assign(SDL_CONTROLLER_AXIS_MAX, false);
        pads_.emplace(id, std::move(pad));
        out.push_back(event::Connected{id});
    }

    // What SDL announced, in order: a press and its release between two polls are both told.
    std::vector<Announced::Change> changes;
    if (announced_) {
        std::lock_guard lock(announced_->mutex);
        changes = std::exchange(announced_->changes, {});
    }
    for (const Announced::Change& c : changes) {
        const auto it = pads_.find(c.pad);
        // A change that matches the stored state was already told, for example by the live read of
        // the previous poll. A pad that is not open has nothing to compare with.
        if (it == pads_.end() || c.button >= it->second.buttons.size() || it->second.buttons[c.button] == c.down) continue;
        it->second.buttons[c.button] = c.down;
        out.push_back(event::Button{c.pad, c.button, c.down});
    }

    for (auto& [id, pad] : pads_) {
        SDL_GameController* controller = controller_of(pad.controller);
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            const bool down =
                SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(b)) == 1;
            if (down == pad.buttons[b]) continue;
            pad.buttons[b] = down;
            out.push_back(event::Button{id, static_cast<std::uint8_t>(b), down});
        }
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
            const float value = axis_value(controller, a);
            const auto axis = static_cast<std::uint8_t>(a);
            if (value != pad.axes[a]) {
                pad.axes[a] = value;
                out.push_back(event::Axis{id, axis, value});
            }
            const bool positive = direction_pressed(settings_, pad.positive[a], value);
            if (positive != pad.positive[a]) {
                pad.positive[a] = positive;
                out.push_back(event::AxisButton{id, axis, true, positive});
            }
            // The negated value lets the same thresholds serve the other direction. Positive is
            // checked first, so a flick from -1 to 1 reports the new press before the old release.
            const bool negative = direction_pressed(settings_, pad.negative[a], -value);
            if (negative != pad.negative[a]) {
                pad.negative[a] = negative;
                out.push_back(event::AxisButton{id, axis, false, negative});
            }
        }
    }
    return out;
}

}  // namespace qm::gamepads
