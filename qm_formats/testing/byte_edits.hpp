#pragma once

// Small edits of a good file's bytes, from which the reader tests make their bad files.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace qm::formats::testing {

// The first n bytes (n at most the size).
inline std::vector<std::uint8_t> first(std::vector<std::uint8_t> bytes, std::size_t n) {
    bytes.resize(std::min(n, bytes.size()));
    return bytes;
}

// The bytes with `values` written from offset `at` on.
inline std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t at,
                                         std::initializer_list<std::uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// The bytes as `edit` leaves them.
inline std::vector<std::uint8_t> edited(std::vector<std::uint8_t> bytes,
                                        const std::function<void(std::vector<std::uint8_t>&)>& edit) {
    edit(bytes);
    return bytes;
}

// The bytes with `tail` after them.
inline std::vector<std::uint8_t> appended(std::vector<std::uint8_t> bytes,
                                          const std::vector<std::uint8_t>& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

}  // namespace qm::formats::testing
