#pragma once

// What the panels' input shares beyond the members of `Play` (panel_input.cpp).

#include <string>

namespace qm::play {

// Removes the text's last character, a whole UTF-8 sequence; an empty text stays empty.
void remove_last_character(std::string& text);

}  // namespace qm::play
