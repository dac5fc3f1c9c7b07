#pragma once

// The movement model's bits depend on subnormal numbers being kept: a thread whose MXCSR
// flushes them (FTZ) or reads them as zero (DAZ) would step differently from the server.

#include <xmmintrin.h>

namespace qm::movesim {

inline constexpr unsigned kMxcsrFlushToZero = 1u << 15;
inline constexpr unsigned kMxcsrDenormalsAreZero = 1u << 6;

// True when neither FTZ nor DAZ is set on this thread.
inline bool subnormals_kept() {
    return (_mm_getcsr() & (kMxcsrFlushToZero | kMxcsrDenormalsAreZero)) == 0;
}

}  // namespace qm::movesim
