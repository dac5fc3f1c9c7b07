#pragma once

// Strict JSON text reader: RFC 8259 over UTF-8, one value, only space, tab, line feed and
// carriage return around it. Builds a Document that keeps every object's members in text
// order, repeated keys included.

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

#include "qm_proto/json/value.hpp"

namespace qm::json {

// A refusal: the reader's own description (never shown to a user) and where reading stopped.
struct Error {
    std::string message;
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

template <typename T>
using Result = std::expected<T, Error>;

inline constexpr std::uint32_t kNoDepthLimit = std::numeric_limits<std::uint32_t>::max();
// Arrays and objects nest at most 127 levels deep, the top-level value counting as the
// first: an array or object at the 128th level is refused.
inline constexpr std::uint32_t kDepthLimit = 127;

struct ParseOptions {
    // Deepest nesting level of arrays and objects allowed anywhere in the text.
    std::uint32_t max_depth = kDepthLimit;
};

// Parses one complete JSON text. Numbers are classified as `Number` says; a number beyond the
// double range, invalid UTF-8 (surrogates escaped alone included), a raw control character in
// a string, a nesting past `max_depth`, or anything but white space after the value refuses.
Result<Document> parse(std::string_view text, const ParseOptions& options = {});

// Classifies one number literal as the reader does; the literal must be valid JSON number
// syntax. Nothing when it lies beyond the double range.
std::expected<Number, std::string_view> classify_number(std::string_view literal);

}  // namespace qm::json
