/*
 * Cuts UTF-8 texts by characters and changes their case through ICU. Cutting walks the text with
 * the shared decoder and copies the source bytes as they are, bad ones included. Both case
 * functions run through one helper that goes to UTF-16, maps and comes back, and that hands the
 * input back unchanged when an ICU step fails.
 */
#include "qm_render/front/text_chars.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

#include "qm_core/text_rules.hpp"

namespace qm::text {

std::string first_chars(std::string_view text, std::size_t n) {
    std::string out;
    // The text bounds the room, so a huge n reserves little: 7 bytes and n = 100 give min(100, 2)
    // = 2, and the string grows from there.
    out.reserve(std::min(n, (text.size() + 3) / 4));
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < n && pos < text.size(); ++taken) {
        const std::size_t start = pos;
        // A failed decode steps one byte from start, wherever the decoder left pos, so the loop
        // moves on.
        if (!text_rules::decode_next(text, pos)) pos = start + 1;
        out.append(text, start, pos - start);
    }
    return out;
}

namespace {

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::string mapped_case(std::string_view text, CaseMapping mapping) {
    if (text.empty()) return {};
    // UTF-8 to UTF-16, then ICU's root-locale case mapping, then back.
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes, so this room suffices, terminator
    // included.
    std::vector<UChar> wide(text.size() + 1);
    int32_t wide_length = 0;
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);
    // Full mappings can lengthen a text; a first guess too short is told the length it needs.
    std::vector<UChar> mapped(static_cast<std::size_t>(wide_length) + 16);
    int32_t mapped_length = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        status = U_ZERO_ERROR;
        mapped_length = mapping(mapped.data(), static_cast<int32_t>(mapped.size()), wide.data(), wide_length, "", &status);
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
        // On overflow ICU reports the full length: 40 sharp s have room for 56, need 80, and the
        // second attempt gets 81.
        mapped.resize(static_cast<std::size_t>(mapped_length) + 1);
    }
    if (U_FAILURE(status)) return std::string(text);
    // One UTF-16 unit becomes at most three UTF-8 bytes; a surrogate pair becomes four for its two
    // units.
    std::string out(static_cast<std::size_t>(mapped_length) * 3 + 1, '\0');
    int32_t out_length = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, mapped.data(),
                mapped_length, &status);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(out_length));
    return out;
}

}  // namespace

std::string upper_case(std::string_view text) { return mapped_case(text, u_strToUpper); }

std::string lower_case(std::string_view text) { return mapped_case(text, u_strToLower); }

}  // namespace qm::text
