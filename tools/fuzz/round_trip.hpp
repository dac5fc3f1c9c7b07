#pragma once

// decode -> encode -> decode must give the same value, and encoding that again the same
// bytes. Values without an equality are compared by their encodings alone.

#include <charconv>
#include <cmath>
#include <concepts>
#include <string_view>

#include "qm_proto/json/record.hpp"
#include "tools/fuzz/input.hpp"

namespace qm::fuzz {

// `decoded` is a reader's result (std::expected or std::optional); nothing is checked
// when it refused.
template <typename Decoded, typename Write, typename Read>
void round_trip(const Decoded& decoded, Write write, Read read) {
    if (!decoded) return;
    const auto written = write(*decoded);
    const auto back = read(written);
    require(back.has_value());
    if constexpr (std::equality_comparable<std::remove_cvref_t<decltype(*decoded)>>) {
        require(*back == *decoded);
    }
    require(write(*back) == written);
}

// Whether a number of the JSON text lies beyond the f32 range. A float field reads it as an
// infinity, which the writer writes as null: such a value has no text that reads back.
inline bool beyond_f32(std::string_view text) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t end = text.find_first_not_of("+-.0123456789eE", i);
            const std::string_view literal = text.substr(i, end - i);
            double value = 0;
            std::from_chars(literal.data(), literal.data() + literal.size(), value);
            if (std::isinf(static_cast<float>(value))) return true;
            if (end == std::string_view::npos) break;
            i = end - 1;
        }
    }
    return false;
}

// A record with a text reader (JSON) and a writer: the round trip holds for every text but
// one with a number beyond the f32 range.
template <typename Read, typename Write>
void json_text_round_trip(std::string_view text, Read read, Write write) {
    const auto decoded = read(text);
    if (beyond_f32(text)) return;
    round_trip(decoded, write, read);
}

// The same through the JSON description of T.
template <typename T>
void json_round_trip(std::string_view text) {
    json_text_round_trip(
        text, [](std::string_view t) { return json::read<T>(t); },
        [](const T& value) { return json::write(value); });
}

}  // namespace qm::fuzz
