/*
 * Decides whether a townsfolk line may be shown, with one rule for keys and another for literal
 * text.
 */
#include "qm_proto/play/townsfolk.hpp"

#include "qm_core/text_rules.hpp"

namespace qm {

namespace {

// Explicit ranges keep the answer independent of the locale and refuse bytes outside ASCII.
bool is_key_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

}  // namespace

bool is_valid(const TownsfolkLine& line) {
    if (const auto* key = std::get_if<townsfolk_line::Key>(&line)) {
        // The loop below would let an empty key through.
        if (key->key.empty()) return false;
        for (char c : key->key) {
            if (!is_key_byte(c)) return false;
        }
        return true;
    }
    const std::string& text = std::get<townsfolk_line::Text>(line).text;
    // Text that is not UTF-8 counts as holding a control character.
    return !text_rules::has_control(text) && !text_rules::trim_white_space(text).empty();
}

}  // namespace qm
