#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qm {

// A broken invariant stops the program with its message.
[[noreturn]] inline void fail_invariant(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

inline void check(bool condition, std::string_view message) {
    if (!condition) fail_invariant(message);
}

}  // namespace qm
