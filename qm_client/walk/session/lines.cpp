/*
 * Formats log lines and numbers and writes each line to standard output in one flushed call;
 * DropTrace thins repeated drop reports before they reach write_dropped.
 */
#include "qm_client/walk/session/lines.hpp"

#include <bit>
#include <cstdio>

namespace qm::session {

void write_line(std::string_view line) {
    std::string out(line);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void write_dropped(std::string_view list, std::uint64_t count, std::size_t bound) {
    write_line("walk dropped list=" + std::string(list) + " count=" + std::to_string(count) +
               " bound=" + std::to_string(bound));
}

void DropTrace::dropped(std::uint64_t count) {
    if (count == 0) return;
    // Adding atomically gives each caller its own range of the count. Going from 3 to 5 passes 4
    // and writes one line with count=5.
    const std::uint64_t before = total_.fetch_add(count, std::memory_order_relaxed);
    // A power of two was reached or passed.
    if (std::bit_width(before) != std::bit_width(before + count)) write_dropped(list_, before + count, bound_);
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
    // snprintf's length leaves out the terminator, hence one more byte here and the cut
    // afterwards.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", decimals, value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

}  // namespace qm::session
