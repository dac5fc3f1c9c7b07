#pragma once

// Detached worker threads: the program's own threads, whose failure to start is a broken
// invariant of the machine, never of input.

#include <cstddef>
#include <expected>
#include <functional>
#include <string_view>
#include <system_error>

namespace qm {

inline constexpr std::string_view kSpawnFailed = "failed to spawn thread";

// Runs `body` on a new detached thread, with a stack of `stack_bytes` (0: the system's
// default); a thread that cannot be started stops the program with "failed to spawn thread".
void spawn_detached(std::move_only_function<void()> body, std::size_t stack_bytes = 0);

// The same for a thread whose caller can go on without it: a failure to start is returned,
// and `body` is destroyed unrun.
std::expected<void, std::error_code> try_spawn_detached(std::move_only_function<void()> body,
                                                        std::size_t stack_bytes = 0);

}  // namespace qm
