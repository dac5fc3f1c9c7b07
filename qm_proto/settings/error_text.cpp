/*
 * Joins a JSON reader's message and its position into one sentence.
 */
#include "qm_proto/settings/error_text.hpp"

#include <string_view>

namespace qm::settings {

std::string error_text(const json::Error& error) {
    std::string_view message = error.message;
    // Without this, the position would follow a full stop.
    if (message.ends_with('.')) message.remove_suffix(1);
    return std::string(message) + " at line " + std::to_string(error.line) + " column " +
           std::to_string(error.column);
}

}  // namespace qm::settings
