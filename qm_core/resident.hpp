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

// Hands the whole free pages inside the heap back to the system. The allocator keeps what a
// large drop (a continent replaced by the next) freed, so the process would stay at its peak.
void give_back_freed_memory();

}  // namespace qm::resident
