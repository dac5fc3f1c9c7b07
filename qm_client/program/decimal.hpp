#pragma once

// Unsigned decimal numbers as the command lines give them, with the messages that say why a
// text is none.

#include <cstdint>
#include <expected>
#include <string_view>

namespace qm::desktop {

inline constexpr std::string_view kEmptyInteger = "cannot parse integer from empty string";
inline constexpr std::string_view kInvalidDigit = "invalid digit found in string";
inline constexpr std::string_view kIntegerTooLarge = "number too large to fit in target type";

// Decimal digits with one optional leading "+", at most `max`.
std::expected<std::uint64_t, std::string_view> parse_unsigned(std::string_view text,
                                                              std::uint64_t max);

}  // namespace qm::desktop
