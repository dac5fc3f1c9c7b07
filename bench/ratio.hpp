#pragma once

// Speed beside a baseline, measured in the same run: both are timed in alternating rounds and
// the fastest round of each counts, so other work on a shared machine disturbs the figure less
// than it does the rates. Rounds are timed in this thread's CPU time, or in wall time for work
// that uses other threads.

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace qm::bench {

inline double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double wall_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

using Clock = double (*)();

template <typename F>
double seconds_for(F& f, std::size_t calls, Clock clock) {
    const double start = clock();
    for (std::size_t i = 0; i < calls; ++i) f();
    return clock() - start;
}

// The speed of `ours` as a multiple of `baseline`'s on the same work: above 1 when ours is
// faster. Each round makes at least `round_seconds` of calls to `ours`.
template <typename Ours, typename Baseline>
double speed_ratio(Ours ours, Baseline baseline, int rounds = 7, double round_seconds = 0.02,
                   Clock clock = thread_cpu_seconds) {
    std::size_t calls = 1;
    while (seconds_for(ours, calls, clock) < round_seconds && calls < (std::size_t{1} << 30)) calls *= 2;
    double best_ours = std::numeric_limits<double>::infinity();
    double best_baseline = std::numeric_limits<double>::infinity();
    for (int r = 0; r < rounds; ++r) {
        best_baseline = std::min(best_baseline, seconds_for(baseline, calls, clock));
        best_ours = std::min(best_ours, seconds_for(ours, calls, clock));
    }
    return best_baseline / best_ours;
}

}  // namespace qm::bench
