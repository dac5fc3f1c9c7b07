#pragma once

// Escaping of text placed into the hand-off listener's pages.

#include <string>
#include <string_view>

namespace qm::html {

// The text with the double quote, the ampersand, the apostrophe and the angle brackets
// written as character references; every other byte unchanged.
std::string escape(std::string_view text);

}  // namespace qm::html
