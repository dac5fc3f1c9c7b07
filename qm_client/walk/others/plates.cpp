/*
 * Chooses which entry of the scene's body list a label stands on; the index is not checked here,
 * so callers must test it against the list, as `anchor` does.
 */
#include "qm_client/walk/others/plates.hpp"

namespace qm::plates {

std::optional<std::uint64_t> anchor_body(const walk::WalkEntity& entity, const scene::Scene& scene,
                                         std::optional<std::uint64_t> drawn) {
    const std::uint16_t mount = entity.track.empty() ? 0 : entity.track.back().movement.mount_code;
    if (mount != 0) {
        const auto found = scene.mounts.find(mount);
        // An unknown mount ends the search: falling back to the rider's own body would put the
        // label at the wrong height.
        if (found == scene.mounts.end()) return std::nullopt;
        return found->second.body;
    }
    if (drawn) return drawn;
    if (entity.secondary_code != 0) {
        const auto found = scene.creatures.find(entity.secondary_code);
        if (found == scene.creatures.end()) return std::nullopt;
        return found->second;
    }
    // Code 0 means no creature, so players end up here.
    return 0;
}

}  // namespace qm::plates
