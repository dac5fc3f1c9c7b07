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
    return qm::desktop::exit_status(result, stderr);
}
