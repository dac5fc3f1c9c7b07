#pragma once

// The two clocks of the front: monotonic instants for its timers, and whole Unix seconds of
// the system clock for the deadlines the login server gives (session, offer, flow expiry).

#include <chrono>
#include <cstdint>
#include <functional>

namespace qm::front {

using Instant = std::chrono::steady_clock::time_point;

// Whole seconds since 1970-01-01 of the system clock; 0 while it is set before then.
std::uint64_t unix_seconds_now();

// True while the current Unix time in whole seconds is below the expiry: an expiry equal to
// the current second has passed.
bool unix_now_before(std::uint64_t expiry);

struct Clocks {
    std::function<Instant()> monotonic;
    std::function<std::uint64_t()> unix_seconds;

    static Clocks system();
};

}  // namespace qm::front
