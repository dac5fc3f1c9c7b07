#pragma once

// Speed beside a baseline, measured in the same run: both are timed in alternating rounds of
// this thread's CPU time and the fastest round of each counts, so other work on a shared
// machine disturbs the figure less than it does the wall-clock rates.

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

template <typename F>
double seconds_for(F& f, std::size_t calls) {
    const double start = thread_cpu_seconds();
    for (std::size_t i = 0; i < calls; ++i) f();
    return thread_cpu_seconds() - start;
}

// The speed of `ours` as a multiple of `baseline`'s on the same work: above 1 when ours is
// faster. Each round makes at least `round_seconds` of calls to `ours`.
template <typename Ours, typename Baseline>
double speed_ratio(Ours ours, Baseline baseline, int rounds = 7, double round_seconds = 0.02) {
    std::size_t calls = 1;
    while (seconds_for(ours, calls) < round_seconds && calls < (std::size_t{1} << 30)) calls *= 2;
    double best_ours = std::numeric_limits<double>::infinity();
    double best_baseline = std::numeric_limits<double>::infinity();
    for (int r = 0; r < rounds; ++r) {
        best_baseline = std::min(best_baseline, seconds_for(baseline, calls));
        best_ours = std::min(best_ours, seconds_for(ours, calls));
    }
    return best_baseline / best_ours;
}

}  // namespace qm::bench
