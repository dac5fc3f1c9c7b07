/*
 * Converts bytes to lower-case hexadecimal text and reads 64-digit values back. Decoding passes
 * each character through digit_value, so one bad character makes the whole result none.
 */
#include "qm_core/hex.hpp"

namespace qm::hex {

std::string encode_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0f]);
    }
    return out;
}

std::optional<std::uint8_t> digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

std::optional<std::array<std::uint8_t, 32>> decode_sha256(std::string_view text) {
    // This check keeps the index 2 * i + 1 below, at most 63, inside the text.
    if (text.size() != 64) return std::nullopt;
    std::array<std::uint8_t, 32> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto high = digit_value(text[2 * i]);
        const auto low = digit_value(text[2 * i + 1]);
        if (!high || !low) return std::nullopt;
        // For the digits "78" this is 7 << 4 | 8, or 0x78.
        out[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return out;
}

}  // namespace qm::hex
