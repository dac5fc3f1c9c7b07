#include "qm_net/world_client/pinned_roots.hpp"

#include "qm_core/hex.hpp"
#include "qm_net/world_client/pinned_digests.hpp"

// Alone in its file, and compiled alone: the program's online test build links a definition
// of its own in its place, and a static archive then leaves this one out.

namespace qm::world_client {

std::optional<PinnedRoots> built_in_pins() {
    // Configure checked the digits; an empty text is no pin.
    const auto a = hex::decode_sha256(generated::kRootADigestHex);
    const auto b = hex::decode_sha256(generated::kRootBDigestHex);
    if (!a || !b) return std::nullopt;
    return PinnedRoots{*a, *b};
}

}  // namespace qm::world_client
