/*
 * Runs a child process to completion with its output sent to a file in a temporary folder, then
 * returns that text with the exit code. A file, unlike a pipe, cannot fill up and stall the child
 * while the parent is still waiting.
 */
#include "qm_render/gpu/testing/run_program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qm_core/testing/temp_folder.hpp"

extern char** environ;

namespace qm::gpu::testing {

ProgramResult run_program(const std::vector<std::string>& arguments) {
    qm::testing::TempFolder folder;
    const std::string log = (folder.path() / "output").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open: stderr becomes a duplicate of the redirected stdout, so both share one
    // file offset and neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    ProgramResult result;
    // posix_spawnp returns the error number directly, so zero means started.
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        result.output = "could not start " + arguments.front();
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps exit_code at -1, yet its output is still read below.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
    return result;
}

}  // namespace qm::gpu::testing
