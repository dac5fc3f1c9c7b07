#pragma once

// Character-level helpers for interface texts: cutting a text to its first characters and
// the full Unicode upper case that titles and tabs are shown in, and the lower case searches
// compare in.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::text {

// The first n characters (code points) of a UTF-8 text, the whole text when it is shorter.
// Bytes that are not UTF-8 count as one character each.
std::string first_chars(std::string_view text, std::size_t n);

// The text in upper case by the full Unicode mappings, language-neutral ("straße" gives
// "STRASSE"). Bytes that are not UTF-8 become U+FFFD.
std::string upper_case(std::string_view text);
// The same in lower case ("ÉPÉE" gives "épée"), as searches compare names.
std::string lower_case(std::string_view text);

}  // namespace qm::text
