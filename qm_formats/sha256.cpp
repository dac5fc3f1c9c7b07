#include "qm_formats/sha256.hpp"

#include <nettle/sha2.h>

namespace qm::formats {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    Sha256Digest digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

}  // namespace qm::formats
