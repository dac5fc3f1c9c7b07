#pragma once

// The session's always-on lines on standard output, each written whole with its line end.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::session {

void write_line(std::string_view line);

// "walk dropped list={list} count={count} bound={bound}": a bounded list or queue let its
// oldest entries go for newer ones.
void write_dropped(std::string_view list, std::uint64_t count, std::size_t bound);

// The drops of one bounded list, traced with write_dropped at the 1st, 2nd, 4th, 8th... drop
// of the process, so that a flood writes a few lines rather than one per entry.
class DropTrace {
public:
    constexpr DropTrace(std::string_view list, std::size_t bound) : list_(list), bound_(bound) {}
    void dropped(std::uint64_t count = 1);

private:
    std::string_view list_;
    std::size_t bound_;
    std::atomic<std::uint64_t> total_{0};
};

// "true" or "false".
inline std::string_view flag_text(bool value) { return value ? "true" : "false"; }

// A number with `decimals` digits after the point, rounded half to even as printf does.
std::string fixed(double value, int decimals);

}  // namespace qm::session
