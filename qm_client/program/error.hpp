#pragma once

// What the program's entry ends with when a run fails: a message and the chain of causes
// under it (a system error beneath "read sign-in configuration", say).

#include <string>
#include <vector>

namespace qm::desktop {

struct Error {
    std::string message;
    std::vector<std::string> causes;
};

// The error exit's text on standard error: "Error: " and the message, then, when there are
// causes, a blank line, "Caused by:" and each cause indented by four spaces.
std::string error_report(const Error& error);

// The same error on one line, each cause after ": ".
std::string one_line(const Error& error);

}  // namespace qm::desktop
