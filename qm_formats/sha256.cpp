/*
 * Hashes one whole buffer by feeding it to a Sha256Stream once.
 */
#include "qm_formats/sha256.hpp"

namespace qm::formats {

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256Stream stream;
    stream.update(bytes);
    return stream.digest();
}

}  // namespace qm::formats
