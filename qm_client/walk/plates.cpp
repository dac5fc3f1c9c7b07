/*
 * Finds an entity's body in the scene's tables, chosen by which of its codes is set.
 */
#include "qm_client/walk/plates.hpp"

namespace qm::plates {

std::optional<std::uint64_t> anchor_body(const walk::WalkEntity& entity, const scene::Scene& scene) {
    const auto find = [](const std::map<std::uint16_t, std::uint64_t>& table,
                         std::uint16_t code) -> std::optional<std::uint64_t> {
        const auto it = table.find(code);
        if (it == table.end()) return std::nullopt;
        return it->second;
    };
    // The first nonzero code decides alone: if its table lacks it, the result is empty, with no
    // fallback to the next table or to the 0 given when both codes are 0.
    if (entity.primary_code != 0) return find(scene.resident_bodies, entity.primary_code);
    if (entity.secondary_code != 0) return find(scene.creatures, entity.secondary_code);
    return 0;
}

}  // namespace qm::plates
