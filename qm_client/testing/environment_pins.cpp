// The world's pins of the program's online test build (quillmoor_online_test), in place of the
// configured ones: the digests of the test roots, 64 hexadecimal digits each, from
// QUILLMOOR_TEST_ROOT_A_SHA256 and QUILLMOOR_TEST_ROOT_B_SHA256. The shipped program never
// links this file.

#include <cstdlib>

#include "qm_core/hex.hpp"
#include "qm_net/world_client/pinned_roots.hpp"

namespace qm::world_client {

std::optional<PinnedRoots> built_in_pins() {
    const char* a_text = std::getenv("QUILLMOOR_TEST_ROOT_A_SHA256");
    const char* b_text = std::getenv("QUILLMOOR_TEST_ROOT_B_SHA256");
    if (a_text == nullptr || b_text == nullptr) return std::nullopt;
    const auto a = hex::decode_sha256(a_text);
    const auto b = hex::decode_sha256(b_text);
    if (!a || !b) return std::nullopt;
    return PinnedRoots{*a, *b};
}

}  // namespace qm::world_client
