/*
 * Turns text or the "handoff" file into the helper's process id, and keeps an absent file (an
 * empty optional) apart from one that cannot be used (an error).
 */
#include "qm_client/update/handoff.hpp"

#include <charconv>
#include <system_error>

#include "qm_core/files.hpp"

namespace qm::desktop {

std::optional<std::uint32_t> parse_helper_id(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits followed by more text, such as "12 ", and values past 32 bits, such as 4294967296,
    // give none.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::expected<std::optional<std::uint32_t>, std::string> read_handoff_file(const std::filesystem::path& folder) {
    auto bytes = files::read_whole(folder / "handoff");
    if (!bytes) {
        if (bytes.error() == std::errc::no_such_file_or_directory) return std::nullopt;
        return std::unexpected(bytes.error().message());
    }
    const auto id = parse_helper_id(*bytes);
    // The file may not use the leading "+" that the parser itself lets through.
    if (!id || bytes->starts_with('+')) return std::unexpected(std::string("handoff holds no process id"));
    return *id;
}

}  // namespace qm::desktop
