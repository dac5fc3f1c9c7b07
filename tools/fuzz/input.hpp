#pragma once

// A fuzz input read as a script from the front: a read past the end gives zeros, so every
// input is some script.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm::fuzz {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}

    bool empty() const { return rest_.empty(); }
    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        const std::uint8_t b = rest_[0];
        rest_ = rest_.subspan(1);
        return b;
    }
    // Little-endian: the operands of | are unsequenced, so each part is read into its own name.
    std::uint16_t u16() {
        const std::uint16_t lo = byte();
        const std::uint16_t hi = byte();
        return static_cast<std::uint16_t>(lo | hi << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        const std::uint32_t hi = u16();
        return lo | hi << 16;
    }
    std::uint64_t u64() {
        const std::uint64_t lo = u32();
        const std::uint64_t hi = u32();
        return lo | hi << 32;
    }
    // Up to n bytes.
    std::span<const std::uint8_t> bytes(std::size_t n) {
        const auto taken = rest_.first(n < rest_.size() ? n : rest_.size());
        rest_ = rest_.subspan(taken.size());
        return taken;
    }
    std::span<const std::uint8_t> rest() { return bytes(rest_.size()); }

  private:
    std::span<const std::uint8_t> rest_;
};

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A broken round trip or invariant: the fuzzer keeps the input and reports it.
inline void require(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace qm::fuzz
