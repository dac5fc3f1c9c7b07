/*
 * Builds a line by recursion over the pattern: each value is written at its placeholder, then the
 * rest of the pattern is handled with one value fewer, until the overload without values copies
 * the tail.
 */
#pragma once

// Trace and report lines: "{}" in a pattern takes the next value (texts as they are,
// numbers in their shortest decimal form); "{{" and "}}" are braces.

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>

namespace qm::desktop {

namespace line_format_detail {

template <class T>
void append(std::string& out, const T& value) {
    // Tested before the arithmetic branch because bool is arithmetic too; a char does go there and
    // prints its code, 'A' as 65.
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_arithmetic_v<T>) {
        char buf[64];
        const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
        out.append(buf, end);
    } else {
        out += std::string_view(value);
    }
}

// With no values left, a remaining "{}" is printed as it stands.
inline void format_into(std::string& out, std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        out += pattern[i];
        if ((pattern[i] == '{' || pattern[i] == '}') && i + 1 < pattern.size() && pattern[i + 1] == pattern[i]) ++i;
    }
}

// Values left over when the pattern ends are dropped silently.
template <class T, class... Rest>
void format_into(std::string& out, std::string_view pattern, const T& value, const Rest&... rest) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            out += c;
            ++i;
        } else if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            // Written straight to the output and never rescanned, so braces inside a text value
            // stay as they are.
            append(out, value);
            format_into(out, pattern.substr(i + 2), rest...);
            return;
        } else {
            out += c;
        }
    }
}

}  // namespace line_format_detail

template <class... Args>
std::string line_format(std::string_view pattern, const Args&... args) {
    std::string out;
    line_format_detail::format_into(out, pattern, args...);
    return out;
}

}  // namespace qm::desktop
