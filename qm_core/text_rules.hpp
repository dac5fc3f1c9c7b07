#pragma once

// Text rules shared by every reader that takes player or server text: UTF-8 checks and
// lengths, the Unicode White_Space set, control characters and the clean-line rule.

#include <cstddef>
#include <optional>
#include <string_view>

namespace qm::text_rules {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Bytes that the code point takes in UTF-8: 1 to 4; 0 for a surrogate or a value past U+10FFFF.
std::size_t utf8_length(char32_t code_point);

// Decodes the code point that starts at `pos` and moves `pos` past it; nothing (and `pos`
// unchanged) when the bytes there are not well-formed UTF-8 or `pos` is at the end.
std::optional<char32_t> decode_next(std::string_view bytes, std::size_t& pos);

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t code_point);

// The control characters (general category Cc): U+0000..U+001F and U+007F..U+009F.
bool is_control(char32_t code_point);

// Whether valid UTF-8 text holds a control character. Invalid UTF-8 counts as holding one.
bool has_control(std::string_view text);

// The text without the White_Space code points at its start and end. Text that is not valid
// UTF-8 is trimmed up to its first invalid byte from either side.
std::string_view trim_white_space(std::string_view text);

// The text without the White_Space code points at its end; white space at its start stays.
// Text that is not valid UTF-8 is trimmed back to its last invalid byte.
std::string_view trim_trailing_white_space(std::string_view text);

// A clean line: valid UTF-8, no control character, no white space at its start or end. The
// empty text is a clean line.
bool is_clean_line(std::string_view text);

}  // namespace qm::text_rules
