#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace qm::packgen {

// The whole argument as one number of type T, or nothing.
template <typename T>
std::optional<T> parse_number(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Writes the file and reports it on `out`; a failure goes to `err`. Returns the exit status.
int write_or_report(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                    std::ostream& out, std::ostream& err);

}  // namespace qm::packgen
