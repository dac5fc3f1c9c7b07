/*
 * Looks the variable up on every call; unset, empty and "true" all give false.
 */
#include "qm_core/env.hpp"

#include <cstdlib>
#include <string_view>

namespace qm::env {

bool is_one(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace qm::env
