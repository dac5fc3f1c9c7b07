#pragma once

// The one record the walk and its session thread both write: what the walk queued for the
// world and the held movement input. It sits behind a mutex with a poison mark: a thread that
// unwinds out of a held lock poisons it, and every later lock stops the program, because the
// queues may then be half written.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qm_core/input_command.hpp"
#include "qm_core/macros.hpp"
#include "qm_core/tiles.hpp"
#include "qm_net/world_client/messages.hpp"
#include "qm_proto/play/play_request.hpp"

namespace qm::host {

inline constexpr std::string_view kHostLinkPoisoned = "host link poisoned";

// A step of a running macro, handed to the session thread to number and send.
struct MacroStepHandoff {
    MacroAction::Command step;
    std::uint32_t macro = 0;
    bool continuing = false;  // the macro waits for the outcome of this step
};

// A line-of-sight check for a replica entry; the ends are not tested.
struct SegmentCheck {
    std::uint64_t id = 0;
    Position from;
    Position to;
};

// The walk's queues to the session hold this many entries each. The session takes them
// whole every tick, so only a stalled session fills one; the oldest then give way.
inline constexpr std::size_t kMaxHostQueue = 1'024;

// Traces that an entry of the queues gave way.
void host_queue_dropped();

// Appends to one of the queues, letting the oldest entry go when it is full.
template <typename T>
void push_bounded(std::deque<T>& queue, std::type_identity_t<T> value) {
    if (queue.size() >= kMaxHostQueue) {
        queue.pop_front();
        host_queue_dropped();
    }
    queue.push_back(std::move(value));
}

struct HostLinkState {
    std::deque<MacroStepHandoff> macro_steps;
    std::deque<world_client::WorldCommand> commands;
    // Each request's `press` holds the play state's own number until the session renumbers it.
    std::deque<PlayRequest> play_requests;
    std::vector<SegmentCheck> segment_checks;
    InputCommand input;
    std::uint32_t press_count = 0;  // roll presses, saturating
    std::uint8_t sticky_flags = 0;
    std::uint8_t flight_switch = 0;
    std::uint8_t toggle = 0;    // the use action
    std::uint8_t one_shot = 0;  // the mount action
};

class HostLink {
  public:
    // Holds the lock while it lives; unwinding out of it poisons the link.
    class Lock {
      public:
        explicit Lock(HostLink& link);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        HostLinkState& operator*() const { return link_.state_; }
        HostLinkState* operator->() const { return &link_.state_; }

      private:
        HostLink& link_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    // Stops the program with kHostLinkPoisoned when the link is poisoned.
    Lock lock() { return Lock(*this); }

  private:
    std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
    HostLinkState state_;
};

using SharedHostLink = std::shared_ptr<HostLink>;

}  // namespace qm::host
