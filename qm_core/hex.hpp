#pragma once

// Hexadecimal text of bytes, and 64-digit SHA-256 values read back from text.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::hex {

// Two lower-case digits per byte, high nibble first, no separators.
std::string encode_lower(std::span<const std::uint8_t> bytes);

// The value of one hexadecimal digit of either case; none for any other byte.
std::optional<std::uint8_t> digit_value(char c);

// Exactly 64 hexadecimal digits of either case as 32 bytes, the first two digits giving the
// first byte; none for any other text (no sign, no white space, no other length).
std::optional<std::array<std::uint8_t, 32>> decode_sha256(std::string_view text);

}  // namespace qm::hex
