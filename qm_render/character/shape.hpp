#pragma once

// A character mesh reduced to its distinct skinned points, grouped by skin, and the distinct
// edges between them: enough to pose the surface on the processor and cut it with a plane.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qm_formats/mesh_level.hpp"
#include "qm_render/camera/projection.hpp"

namespace qm::character {

struct SkinCluster {
    std::vector<Vec3> positions;
    std::array<std::uint8_t, 4> bones{};  // into the level's bone list
    std::array<std::uint8_t, 4> weights{};
    friend bool operator==(const SkinCluster&, const SkinCluster&) = default;
};

struct CharacterShape {
    std::vector<SkinCluster> clusters;
    // Point numbers run over the clusters' positions in order; each pair (smaller, larger),
    // ascending.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> edges;
    friend bool operator==(const CharacterShape&, const CharacterShape&) = default;
};

// The shape of the triangles among the first `count` indices; a trailing one or two indices add
// points but no edges.
CharacterShape character_shape(std::span<const MeshVertex> vertices, std::span<const std::uint16_t> indices,
                               std::size_t count);

}  // namespace qm::character
