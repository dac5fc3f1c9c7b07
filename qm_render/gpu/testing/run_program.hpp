#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm::gpu::testing {

struct ProgramResult {
    int exit_code = -1;  // -1 when it could not be started or did not exit normally
    std::string output;  // standard output and standard error together
};

// Runs a program found on PATH with an argument list (no shell) and waits for it.
ProgramResult run_program(const std::vector<std::string>& arguments);

}  // namespace qm::gpu::testing
