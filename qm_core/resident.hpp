#pragma once

// The process's resident memory, as the system counts it: what the soak checks and the walk's
// periodic line watch for growth.

#include <cstdint>
#include <optional>

namespace qm::resident {

// Bytes of the process now in memory; none where the system does not say.
std::optional<std::uint64_t> resident_bytes();

// The same in whole megabytes (2^20 bytes), rounded down; 0 where unknown.
std::uint64_t resident_megabytes();

}  // namespace qm::resident
