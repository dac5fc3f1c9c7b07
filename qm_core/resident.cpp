/*
 * Turns the page count the kernel reports into bytes, and asks glibc's allocator to return free
 * heap pages; with other C libraries that request does nothing.
 */
#include "qm_core/resident.hpp"

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>

namespace qm::resident {

std::optional<std::uint64_t> resident_bytes() {
    // The second field of statm: resident pages.
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    // No readable /proc gives "unknown" rather than zero.
    if (file == nullptr) return std::nullopt;
    unsigned long long size = 0, pages = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &pages);
    std::fclose(file);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (read != 2 || page <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}

// The shift drops the remainder: 3,000,000 bytes give 2.
std::uint64_t resident_megabytes() { return resident_bytes().value_or(0) >> 20; }

void give_back_freed_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace qm::resident
