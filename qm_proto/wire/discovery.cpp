/*
 * Builds a DiscoveryGrid only when its dimensions and byte count agree.
 */
#include "qm_proto/wire/discovery.hpp"

namespace qm::wire {

std::optional<DiscoveryGrid> DiscoveryGrid::create(std::uint32_t key_a, std::uint32_t key_b, std::uint16_t width,
                                                   std::uint16_t height, std::vector<std::uint8_t> bytes) {
    // Widened first, since 65535 * 65535 does not fit an int.
    const std::uint64_t cells = std::uint64_t{width} * height;
    if (cells < 1 || cells > kMaxDiscoveryCells) return std::nullopt;
    // Rounds up: 9 cells need 2 bytes.
    if (bytes.size() != (cells + 7) / 8) return std::nullopt;
    return DiscoveryGrid{key_a, key_b, width, height, std::move(bytes)};
}

}  // namespace qm::wire
