/*
 * Decides whether two root certificate files may be used: each certificate is hashed with SHA-256
 * and compared with the pin of its role, and the pair is handed out only when both match.
 */
#include "qm_net/world_client/pinned_roots.hpp"

#include "qm_formats/sha256.hpp"

namespace qm::world_client {

RootDigest root_digest(const net::Certificate& certificate) { return formats::sha256(certificate); }

net::Result<void> check_pinned(const net::Certificate& active, const net::Certificate& backup,
                               const std::optional<PinnedRoots>& pins) {
    const auto refused = [] { return std::unexpected(net::Failure::of(kPinnedRootsOnly)); };
    // Absent pins and a mismatch in either role give the same failure, so its text does not tell
    // which root was wrong.
    if (!pins) return refused();
    if (root_digest(active) != pins->root_a) return refused();
    if (root_digest(backup) != pins->root_b) return refused();
    return {};
}

net::Result<std::pair<net::Certificate, net::Certificate>> read_pinned_roots(
    const std::filesystem::path& active_root, const std::filesystem::path& backup_root,
    const std::optional<PinnedRoots>& pins, const ReadCertificates& read) {
    auto active = read(active_root);
    if (!active) return std::unexpected(std::move(active.error()));
    auto backup = read(backup_root);
    if (!backup) return std::unexpected(std::move(backup.error()));
    // Must come before the [0] accesses, which need an element. It also stops a second certificate
    // from passing unnoticed, since only the first is hashed.
    if (active->size() != 1 || backup->size() != 1) return std::unexpected(net::Failure::of(kOneCertificatePerRoot));
    if (auto pinned = check_pinned((*active)[0], (*backup)[0], pins); !pinned) {
        return std::unexpected(std::move(pinned.error()));
    }
    return std::pair{std::move((*active)[0]), std::move((*backup)[0])};
}

}  // namespace qm::world_client
