/*
 * Joins an error's message and its causes, in the order they are held, into a block of lines or a
 * single line.
 */
#include "qm_client/program/error.hpp"

namespace qm::desktop {

std::string error_report(const Error& error) {
    std::string out = "Error: " + error.message + "\n";
    if (!error.causes.empty()) {
        out += "\nCaused by:\n";
        for (const auto& cause : error.causes) out += "    " + cause + "\n";
    }
    return out;
}

std::string one_line(const Error& error) {
    std::string out = error.message;
    for (const auto& cause : error.causes) out += ": " + cause;
    return out;
}

}  // namespace qm::desktop
