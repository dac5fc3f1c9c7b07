#pragma once

// SDL2 as the event loop's source: its events translated into the loop's, and the wait.
// A key press is held back until the next event, which may be the text it typed; a text
// event after a non-empty composition is the input method's commit.

#include <cstdint>
#include <optional>
#include <vector>

#include "qm_client/window/event_loop.hpp"

union SDL_Event;

namespace qm::desktop {

class SdlTranslator {
public:
    // The loop events that one SDL event completes, in order.
    std::vector<LoopEvent> feed(const SDL_Event& event);
    // The key press still held back, if any.
    std::vector<LoopEvent> flush();
    bool composing() const { return composing_; }

private:
    std::optional<window_event::Key> held_key_;
    bool composing_ = false;
};

class SdlEventSource final : public EventSource {
public:
    // SDL's video must be started; events of other threads' wake-ups are dropped.
    SdlEventSource();
    std::vector<LoopEvent> drain() override;
    void wait(std::optional<Instant> until, const Clock& clock) override;

    // The event type other threads push to end the wait.
    std::uint32_t wake_event_type() const { return wake_type_; }

private:
    SdlTranslator translator_;
    std::uint32_t wake_type_ = 0;
};

}  // namespace qm::desktop
