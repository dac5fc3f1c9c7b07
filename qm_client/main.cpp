#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qm_client/desktop/entry.hpp"

#ifndef QM_BUILD_COMMIT
#define QM_BUILD_COMMIT "unknown"
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const auto result =
        qm::desktop::run(args, qm::desktop::executable_path(), QM_BUILD_COMMIT, stderr);
    const int status = qm::desktop::exit_status(result, stderr);
    // Detached worker threads may still run: end without static destructors under them.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}
