#pragma once

// A process for the update tests to wait on: "sleep" for the given seconds, started from the
// search path. A process that has come and gone, or one that is still there.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/types.h>

#include <string>

extern char** environ;

namespace qm::update::testing {

inline pid_t start_sleep(const char* seconds) {
    pid_t pid = -1;
    char sleep[] = "sleep";
    std::string text(seconds);
    char* argv[] = {sleep, text.data(), nullptr};
    EXPECT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    return pid;
}

}  // namespace qm::update::testing
