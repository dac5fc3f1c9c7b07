/*
 * Turns SDL's queued events into the loop's own and lets the loop sleep until the next event or
 * deadline. The source polls SDL in drain and passes each event through the translator, which may
 * answer with none, one or several loop events. A key press stays in the translator until the
 * following event shows whether it typed text, and drain flushes it at the end, so no press is
 * left behind while the loop sleeps. Wake-up events end a wait and are dropped before translation.
 */
#include "qm_client/desktop/sdl_events.hpp"

#include <SDL2/SDL.h>

#include <algorithm>

namespace qm::desktop {

namespace {

// Both enter keys give the same name; a key without a name here becomes other and is told apart by
// its character or scancode.
NamedKey named(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP: return NamedKey::up;
        case SDLK_DOWN: return NamedKey::down;
        case SDLK_LEFT: return NamedKey::left;
        case SDLK_RIGHT: return NamedKey::right;
        case SDLK_TAB: return NamedKey::tab;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return NamedKey::enter;
        case SDLK_ESCAPE: return NamedKey::escape;
        case SDLK_BACKSPACE: return NamedKey::backspace;
        case SDLK_DELETE: return NamedKey::del;
        case SDLK_HOME: return NamedKey::home;
        case SDLK_END: return NamedKey::end;
        case SDLK_PAGEUP: return NamedKey::page_up;
        case SDLK_PAGEDOWN: return NamedKey::page_down;
        default: return NamedKey::other;
    }
}

// The character of a printable key as its keycode names it (the layout's, unshifted).
std::string character(SDL_Keycode key) {
    // Takes 0x20 to 0x7e, so SDLK_a (0x61) gives "a" even with shift held; the typed "A" arrives
    // as text. Return (0x0d), delete (0x7f) and the arrow keys, whose codes lie far above, give an
    // empty string.
    if (key >= 0x20 && key < 0x7f) return std::string(1, static_cast<char>(key));
    return {};
}

Modifiers modifiers(std::uint16_t mod) {
    // Each mask covers the left and the right key. The values fill Modifiers by position, so their
    // order must follow its fields.
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
}

LoopEvent window(WindowEvent event) { return loop_event::Window{std::move(event)}; }

}  // namespace

std::vector<LoopEvent> SdlTranslator::flush() {
    std::vector<LoopEvent> out;
    if (held_key_) out.push_back(window(std::move(*held_key_)));
    // Moving the key out leaves the optional engaged, so without the reset the next flush would
    // send the press again.
    held_key_.reset();
    return out;
}

// Pressing a gives the modifiers at once and holds the key; the text event "a" then completes it
// and the key goes out with its text. Text that comes while composing, or with no key held, goes
// out as a commit instead.
std::vector<LoopEvent> SdlTranslator::feed(const SDL_Event& event) {
    // This must come before the flush below, which would send the key without its text.
    if (event.type == SDL_TEXTINPUT && held_key_ && !composing_) {
        held_key_->text = std::string(event.text.text);
        return flush();
    }
    // Whatever the event is, the held press happened before it and so goes out first.
    auto out = flush();
    // Built in place: GCC 12 takes the moved temporaries for uninitialised raw motion.
    switch (event.type) {
        // SDL also sends this after the close event of its last window, so one click on the close
        // button can ask twice.
        case SDL_QUIT: out.push_back(window(window_event::CloseRequested{})); break;
        case SDL_APP_WILLENTERBACKGROUND: out.emplace_back(std::in_place_type<loop_event::Suspended>); break;
        case SDL_APP_DIDENTERFOREGROUND: out.emplace_back(std::in_place_type<loop_event::Resumed>); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Sent ahead of the key, so the modifiers are already current when the press or
            // release arrives.
            out.push_back(window(window_event::ModifiersChanged{modifiers(event.key.keysym.mod)}));
            window_event::Key key{named(event.key.keysym.sym), character(event.key.keysym.sym), std::nullopt,
                                  event.type == SDL_KEYDOWN,
                                  static_cast<std::uint16_t>(std::clamp<int>(event.key.keysym.scancode, 0, 0xffff)),
                                  event.key.repeat != 0};
            if (key.pressed) {
                // The flush above has emptied the slot, so no earlier press is overwritten.
                // Releases type no text and need no holding back.
                held_key_ = std::move(key);
            } else {
                out.push_back(window(std::move(key)));
            }
            break;
        }
        case SDL_TEXTEDITING:
            // An empty edit ends the composition. The edit event has already flushed a held press,
            // so the text after it still becomes a commit unless a new key is pressed in between.
            composing_ = event.edit.text[0] != '\0';
            out.push_back(window(window_event::ImePreedit{event.edit.text}));
            break;
        case SDL_TEXTINPUT:
            composing_ = false;
            out.push_back(window(window_event::ImeCommit{event.text.text}));
            break;
        case SDL_MOUSEMOTION:
            out.push_back(window(window_event::PointerMoved{static_cast<double>(event.motion.x),
                                                            static_cast<double>(event.motion.y)}));
            // The same motion as raw counts, which go on past the window's edge and while the
            // cursor is captured.
            out.emplace_back(std::in_place_type<loop_event::Device>,
                             DeviceEvent{device_event::MouseMotion{static_cast<double>(event.motion.xrel),
                                                                   static_cast<double>(event.motion.yrel)}});
            break;
        case SDL_AUDIODEVICEADDED:
        case SDL_AUDIODEVICEREMOVED:
            // On arrival SDL gives the device's index and on removal its instance id, so the two
            // numbers must not be compared.
            out.emplace_back(std::in_place_type<loop_event::Device>,
                             DeviceEvent{device_event::SoundDevice{event.type == SDL_AUDIODEVICEADDED, event.adevice.which,
                                                                   event.adevice.iscapture != 0}});
            break;
        case SDL_FINGERDOWN: out.push_back(window(window_event::Touch{TouchPhase::started})); break;
        case SDL_FINGERMOTION: out.push_back(window(window_event::Touch{TouchPhase::moved})); break;
        case SDL_FINGERUP: out.push_back(window(window_event::Touch{TouchPhase::ended})); break;
        case SDL_MOUSEWHEEL: {
            window_event::Wheel wheel;
            // Smooth wheels can report a fraction while the whole count is still 0: preciseY 0.25
            // with y 0 gives 0.25 lines. A flipped direction turns the sign back. Sideways
            // scrolling is not read and gives 0 lines.
            const float y = event.wheel.preciseY != 0 ? event.wheel.preciseY : static_cast<float>(event.wheel.y);
            wheel.lines = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -y : y;
            out.push_back(window(wheel));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // A button without a name stays other; its SDL number goes along in the event.
            MouseButton button = MouseButton::other;
            if (event.button.button == SDL_BUTTON_LEFT) button = MouseButton::left;
            if (event.button.button == SDL_BUTTON_RIGHT) button = MouseButton::right;
            if (event.button.button == SDL_BUTTON_MIDDLE) button = MouseButton::middle;
            if (event.button.button == SDL_BUTTON_X1) button = MouseButton::back;
            if (event.button.button == SDL_BUTTON_X2) button = MouseButton::forward;
            out.push_back(window(window_event::Button{button, event.type == SDL_MOUSEBUTTONDOWN,
                                                      static_cast<std::uint16_t>(event.button.button)}));
            break;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                // SDL sends this for size changes by the user and by the program alike, so its
                // separate resized event is not translated, which would report a user's resize
                // twice. Negative sizes become 0 before the unsigned cast.
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    out.push_back(window(window_event::Resized{
                        static_cast<std::uint32_t>(std::max(event.window.data1, 0)),
                        static_cast<std::uint32_t>(std::max(event.window.data2, 0))}));
                    break;
                case SDL_WINDOWEVENT_CLOSE: out.push_back(window(window_event::CloseRequested{})); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(window(window_event::Focused{true})); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(window(window_event::Focused{false})); break;
                case SDL_WINDOWEVENT_HIDDEN:
                case SDL_WINDOWEVENT_MINIMIZED: out.push_back(window(window_event::Occluded{true})); break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED: out.push_back(window(window_event::Occluded{false})); break;
                case SDL_WINDOWEVENT_EXPOSED: out.push_back(window(window_event::RedrawRequested{})); break;
                case SDL_WINDOWEVENT_LEAVE:
                    out.push_back(window(window_event::PointerLeft{}));
                    break;
                default: break;
            }
            break;
        default: break;
    }
    return out;
}

SdlEventSource::SdlEventSource() {
    // Gives the highest 32-bit value when SDL has no event type left; drain checks for it before
    // comparing.
    wake_type_ = SDL_RegisterEvents(1);
    // SDL sends text events only while text input is on, and the typed text of keys depends on
    // them.
    SDL_StartTextInput();
}

std::vector<LoopEvent> SdlEventSource::drain() {
    std::vector<LoopEvent> out;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Skipped before the translator sees it: a wake-up between a key press and its text would
        // otherwise flush the press without the text.
        if (wake_type_ != static_cast<std::uint32_t>(-1) && event.type == wake_type_) continue;
        for (auto& translated : translator_.feed(event)) out.push_back(std::move(translated));
    }
    for (auto& translated : translator_.flush()) out.push_back(std::move(translated));
    return out;
}

void SdlEventSource::wait(std::optional<Instant> until, const Clock& clock) {
    int timeout_ms = -1;
    if (until) {
        // Rounded up, because rounding down would wake the loop just before the deadline and make
        // it spin. 0.4 ms left waits 1 ms; a deadline now or in the past returns at once.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - clock()).count();
        if (left <= 0) return;
        // The cap keeps the value within int. A longer wait ends early, and the loop has to come
        // back and wait again.
        timeout_ms = static_cast<int>(std::min<long long>(left, 1'000'000));
    }
    // The event stays queued for the next drain.
    if (timeout_ms < 0) {
        SDL_WaitEvent(nullptr);
    } else {
        SDL_WaitEventTimeout(nullptr, timeout_ms);
    }
}

}  // namespace qm::desktop
