/*
 * Filters typed text and edits a field whose caret is a byte offset into UTF-8 text. Insertions
 * pass through accepted_text before the length check, so refused characters do not count towards
 * the limit. Caret moves and deletions share two boundary helpers that step over continuation
 * bytes, which keeps a character from being split. While select_all is set, an insertion or
 * deletion acts on the whole text and ignores the caret.
 */
#include "qm_client/front/entry_field.hpp"

#include <algorithm>

#include "qm_core/text_rules.hpp"

namespace qm::front {

std::size_t field_max_length(std::uint8_t field) {
    switch (field) {
        case kPhoneField: return 64;
        case kEmailField: return 320;
        default: return 128;
    }
}

bool accepted_char(char32_t c) { return !(c < 0x20 || (c >= 0x7F && c <= 0x9F)); }

std::optional<std::string> accepted_text(std::string_view typed, bool whole) {
    std::string out;
    out.reserve(typed.size());
    for (std::size_t pos = 0; pos < typed.size();) {
        const std::size_t start = pos;
        const std::optional<char32_t> c = text_rules::decode_next(typed, pos);
        if (!c) {
            if (whole) return std::nullopt;
            // If a failed decode did not advance, one byte is skipped here; without this the loop
            // would never end.
            if (pos == start) ++pos;
            continue;
        }
        if (!accepted_char(*c)) {
            if (whole) return std::nullopt;
            continue;
        }
        // Copies the original bytes of the character, so accepted text comes through unchanged.
        out.append(typed.substr(start, pos - start));
    }
    return out;
}

// The lead byte tells the length and each later byte carries six bits. U+20AC takes the three-byte
// branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, giving E2 82 AC.
EncodedChar encode_char(char32_t c) {
    EncodedChar e;
    const auto put = [&](unsigned v) { e.bytes[e.length++] = static_cast<char>(v); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | (c >> 6));
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | (c >> 12));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | ((c >> 18) & 0x07));
        put(0x80 | ((c >> 12) & 0x3F));
        put(0x80 | ((c >> 6) & 0x3F));
        put(0x80 | (c & 0x3F));
    }
    return e;
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits tell them from a lead byte.
bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The start of the character before `at`.
std::size_t previous_boundary(const std::string& text, std::size_t at) {
    if (at == 0) return 0;
    std::size_t pos = at - 1;
    while (pos > 0 && continuation(text[pos])) --pos;
    return pos;
}

// The end of the character that starts at `at`.
std::size_t next_boundary(const std::string& text, std::size_t at) {
    if (at >= text.size()) return text.size();
    std::size_t pos = at + 1;
    while (pos < text.size() && continuation(text[pos])) ++pos;
    return pos;
}

}  // namespace

void EntryField::insert(std::string_view typed, std::size_t limit) {
    // The dereference relies on passing false: in that mode accepted_text drops characters and
    // never returns none.
    const std::string insertion = *accepted_text(typed, false);
    if (select_all) {
        if (insertion.size() > limit) return;
        text = insertion;
        caret = text.size();
        select_all = false;
        return;
    }
    // The limit is in bytes, and an insertion goes in whole or not at all: 60 bytes plus 5 against
    // 64 changes nothing.
    if (text.size() + insertion.size() > limit) return;
    // The caret can be set directly from outside, so it is brought back inside the text before it
    // is used as an offset.
    caret = std::min(caret, text.size());
    text.insert(caret, insertion);
    caret += insertion.size();
}

void EntryField::delete_back() {
    if (select_all) {
        *this = EntryField{};
        return;
    }
    caret = std::min(caret, text.size());
    if (caret == 0) return;
    const std::size_t start = previous_boundary(text, caret);
    text.erase(start, caret - start);
    caret = start;
}

void EntryField::delete_forward() {
    if (select_all) {
        *this = EntryField{};
        return;
    }
    caret = std::min(caret, text.size());
    if (caret == text.size()) return;
    text.erase(caret, next_boundary(text, caret) - caret);
}

// Neither the character filter nor a length limit applies here; the caller answers for both.
void EntryField::replace(std::string_view whole) {
    text = std::string(whole);
    caret = text.size();
    select_all = false;
}

void EntryField::caret_left() {
    caret = previous_boundary(text, std::min(caret, text.size()));
    select_all = false;
}

void EntryField::caret_right() {
    caret = next_boundary(text, std::min(caret, text.size()));
    select_all = false;
}

}  // namespace qm::front
