#pragma once

#include <string>

#include "qm_proto/json/reader.hpp"

namespace qm::settings {

// A JSON reader's refusal as the one text that section readers return, with its line and
// column: "Invalid value at line 2 column 15".
std::string error_text(const json::Error& error);

}  // namespace qm::settings
