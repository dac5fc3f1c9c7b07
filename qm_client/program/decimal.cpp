/*
 * Reads unsigned decimal text digit by digit and refuses a number before it can pass the caller's
 * limit.
 */
#include "qm_client/program/decimal.hpp"

namespace qm::desktop {

std::expected<std::uint64_t, std::string_view> parse_unsigned(std::string_view text,
                                                              std::uint64_t max) {
    if (text.empty()) return std::unexpected(kEmptyInteger);
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::unexpected(kInvalidDigit);
    std::uint64_t value = 0;
    bool too_large = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::unexpected(kInvalidDigit);
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Later digits are still checked, so with a limit of 255 the text 999x reports the bad
        // digit, not the size.
        if (too_large) continue;
        // With max 255 and value 25, the digit 6 gives 249 / 10 = 24 and is refused, while 5 gives
        // 25 and fits.
        if (value > (max - d) / 10) {
            too_large = true;
            continue;
        }
        value = value * 10 + d;
    }
    if (too_large) return std::unexpected(kIntegerTooLarge);
    return value;
}

}  // namespace qm::desktop
