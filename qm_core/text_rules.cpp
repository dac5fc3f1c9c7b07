/*
 * Decodes UTF-8 strictly and builds the validity, control-character, trimming and clean-line rules
 * on that one decoder. decode_next moves the caller's position only on success, so the loops here
 * stop at a malformed byte instead of skipping it. Trimming from the end finds a candidate start
 * by stepping backwards, then confirms it by decoding forwards.
 */
#include "qm_core/text_rules.hpp"

#include <cstdint>

namespace qm::text_rules {

std::optional<char32_t> decode_next(std::string_view bytes, std::size_t& pos) {
    if (pos >= bytes.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII; 80 to BF are
    // continuation bytes and cannot lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    // The subtraction cannot wrap, since `pos` is below the size here.
    if (bytes.size() - pos < n) return std::nullopt;
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Well-shaped bytes can still carry a forbidden value: E0 80 AF gives 0x2F, below the
    // three-byte minimum of 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += n;
    return cp;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // ASCII runs are the common case.
        if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!decode_next(bytes, pos)) return false;
    }
    return true;
}

std::size_t utf8_length(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp < 0x800) return 2;
    // Must come before the three-byte test, whose range contains the surrogates.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp < 0x10000) return 3;
    if (cp <= 0x10FFFF) return 4;
    return 0;
}

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool has_control(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto cp = decode_next(text, pos);
        if (!cp || is_control(*cp)) return true;
    }
    return false;
}

namespace {

// Start of the last code point that ends at `end`, or nothing when the bytes before are not
// one well-formed code point.
std::optional<std::size_t> last_start(std::string_view text, std::size_t end) {
    std::size_t start = end;
    // A code point takes at most four bytes, so the search looks at no more than four.
    while (start > 0 && end - start < 4) {
        --start;
        if ((static_cast<std::uint8_t>(text[start]) & 0xC0) != 0x80) {
            std::size_t pos = start;
            // The decoded length must reach `end` exactly. In C3 A9 80 the search stops at C3, but
            // that sequence ends one byte short, so the stray 80 is refused.
            if (decode_next(text, pos) && pos == end) return start;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view trim_trailing_white_space(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const auto start = last_start(text, end);
        if (!start) break;
        std::size_t pos = *start;
        const auto cp = decode_next(text, pos);
        if (!cp || !is_white_space(*cp)) break;
        end = *start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Decoding moves a copy, so `begin` passes a code point only once it is known to be white
        // space.
        std::size_t pos = begin;
        const auto cp = decode_next(text, pos);
        if (!cp || !is_white_space(*cp)) break;
        begin = pos;
    }
    return trim_trailing_white_space(text.substr(begin));
}

bool is_clean_line(std::string_view text) {
    // No control character implies valid UTF-8; an invalid byte counts as a control.
    if (has_control(text)) return false;
    // The trimmed view is a part of `text`, so equal sizes mean that nothing was removed.
    return trim_white_space(text).size() == text.size();
}

}  // namespace qm::text_rules
