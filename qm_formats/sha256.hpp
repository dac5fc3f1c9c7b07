#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <nettle/sha2.h>

namespace qm::formats {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of FIPS 180-4.
Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// The same digest of bytes given piece by piece.
class Sha256Stream {
public:
    Sha256Stream() { sha256_init(&context_); }
    void update(std::span<const std::uint8_t> bytes) { sha256_update(&context_, bytes.size(), bytes.data()); }
    Sha256Digest digest() {
        Sha256Digest out{};
        sha256_digest(&context_, out.size(), out.data());
        return out;
    }

private:
    sha256_ctx context_;
};

}  // namespace qm::formats
