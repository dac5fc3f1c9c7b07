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

// A fresh private folder under the system's temporary folder, removed by its destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace qm::gpu::testing
