#pragma once

// The program's entry: one executable, three modes chosen by the first argument.
//   quillmoor --hud-review [review arguments]   the HUD review tool
//   quillmoor --apply-update ...                the update helper
//   quillmoor [desktop options]                 the desktop game

#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm_client/program/error.hpp"

namespace qm::desktop {

// "Quillmoor client: release 26.12.04 number 6 commit {commit}" and a line break.
std::string banner(std::string_view commit);

// The running executable's path, from /proc/self/exe; none when it cannot be read.
std::optional<std::filesystem::path> executable_path();

// Runs the mode that the arguments (the program path first) choose. The desktop game writes
// its banner on `err` before anything else.
std::expected<void, Error> run(std::span<const std::string> args,
                               const std::optional<std::filesystem::path>& executable,
                               std::string_view commit, std::FILE* err);

// The process status of a run's result, after writing the error exit's report on `err`.
int exit_status(const std::expected<void, Error>& result, std::FILE* err);

}  // namespace qm::desktop
