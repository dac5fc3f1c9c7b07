#pragma once

// The two roots the world trusts, pinned by the SHA-256 of their DER bytes: Root A in the
// active root file, Root B in the backup file, each in its own role.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "qm_net/failure.hpp"
#include "qm_net/tls/pem.hpp"

namespace qm::world_client {

inline constexpr std::string_view kOneCertificatePerRoot = "each root file must contain exactly one certificate";
inline constexpr std::string_view kPinnedRootsOnly = "world client trusts only the owner's pinned Root A and Root B";

using RootDigest = std::array<std::uint8_t, 32>;

struct PinnedRoots {
    RootDigest root_a{};
    RootDigest root_b{};
};

// The deployment's pins; none when the build was configured without them, and then every
// root is refused.
std::optional<PinnedRoots> built_in_pins();

RootDigest root_digest(const net::Certificate& certificate);

// The active root against Root A, and only when that matches, the backup against Root B.
net::Result<void> check_pinned(const net::Certificate& active, const net::Certificate& backup,
                               const std::optional<PinnedRoots>& pins);

using ReadCertificates = std::function<net::Result<net::CertificateList>(const std::filesystem::path&)>;

// The two root files read afresh, one certificate each, checked against the pins; the backup
// is not read when the active root fails.
net::Result<std::pair<net::Certificate, net::Certificate>> read_pinned_roots(
    const std::filesystem::path& active_root, const std::filesystem::path& backup_root,
    const std::optional<PinnedRoots>& pins, const ReadCertificates& read = net::read_pem_certificates);

}  // namespace qm::world_client
