#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::wire {

inline constexpr std::uint32_t kMaxDiscoveryCells = 1048576;

// One bit a cell, as the world sent it.
struct DiscoveryGrid {
    std::uint32_t key_a = 0;
    std::uint32_t key_b = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> bits;

    // None unless 1 <= width * height <= 1048576 and the bytes hold exactly one bit a cell.
    static std::optional<DiscoveryGrid> create(std::uint32_t key_a, std::uint32_t key_b, std::uint16_t width,
                                               std::uint16_t height, std::vector<std::uint8_t> bytes);

    friend bool operator==(const DiscoveryGrid&, const DiscoveryGrid&) = default;
};

}  // namespace qm::wire
