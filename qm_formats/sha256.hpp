#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qm::formats {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of FIPS 180-4.
Sha256Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace qm::formats
