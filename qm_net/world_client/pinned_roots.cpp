#include "qm_net/world_client/pinned_roots.hpp"

#include "qm_formats/sha256.hpp"
#include "qm_net/world_client/pinned_digests.hpp"

namespace qm::world_client {
namespace {

constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Configure checked the digits; an empty text is no pin.
std::optional<RootDigest> from_hex(std::string_view text) {
    if (text.size() != 64) return std::nullopt;
    RootDigest out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

}  // namespace

std::optional<PinnedRoots> built_in_pins() {
    const auto a = from_hex(generated::kRootADigestHex);
    const auto b = from_hex(generated::kRootBDigestHex);
    if (!a || !b) return std::nullopt;
    return PinnedRoots{*a, *b};
}

RootDigest root_digest(const net::Certificate& certificate) { return formats::sha256(certificate); }

net::Result<void> check_pinned(const net::Certificate& active, const net::Certificate& backup,
                               const std::optional<PinnedRoots>& pins) {
    const auto refused = [] { return std::unexpected(net::Failure::of(kPinnedRootsOnly)); };
    if (!pins) return refused();
    if (root_digest(active) != pins->root_a) return refused();
    if (root_digest(backup) != pins->root_b) return refused();
    return {};
}

}  // namespace qm::world_client
