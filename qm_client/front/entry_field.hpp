#pragma once

// The text entry fields' rules: their length limits, the characters they take and the UTF-8
// form of one character. The edits themselves are `EntryField`'s (vocabulary.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/front/vocabulary.hpp"

namespace qm::front {

// 64 bytes for the phone number, 320 for the e-mail address, 128 for the code.
std::size_t field_max_length(std::uint8_t field);

// Any Unicode scalar but the control characters below U+0020 and from U+007F to U+009F.
bool accepted_char(char32_t c);

// The text without its refused characters (and without bytes that are not UTF-8); none
// when `whole` is set and anything had to go.
std::optional<std::string> accepted_text(std::string_view typed, bool whole);

struct EncodedChar {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;
    std::string_view view() const { return {bytes.data(), length}; }
};

// The character's UTF-8 bytes, 1 to 4.
EncodedChar encode_char(char32_t c);

}  // namespace qm::front
