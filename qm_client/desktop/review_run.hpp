#pragma once

// The HUD review mode of the program: each review command run, the interactive one on an
// SDL2 window with the interface renderer drawing into it.

#include <cstdio>
#include <expected>

#include "qm_client/desktop/review_args.hpp"
#include "qm_client/program/error.hpp"

namespace qm::desktop {

// Batch modes print their lines on `out`.
std::expected<void, Error> run_review_command(const review_args::ReviewCommand& command, std::FILE* out);

}  // namespace qm::desktop
