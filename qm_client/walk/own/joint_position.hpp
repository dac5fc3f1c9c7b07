#pragma once

// Where a joint of a drawn character is in the world: the body posed as the draw asks, the
// joint's point through its bone matrix, turned by the draw's facing and moved to its place.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/character/draw.hpp"

namespace qm::gait {

// The joint's tail point when `tail` is set, else its head (pivot); none when the draw's body
// is not among `bodies` (empty while no character file is loaded) or the joint is not in it.
std::optional<DVec3> joint_world_position(std::span<const character::Body> bodies, const character::CharacterDraw& draw,
                                          std::size_t joint, bool tail);

namespace internal {

// A draw's body posed once, for callers that ask for several of its points.
struct PosedBody {
    const character::Body* body = nullptr;
    const character::CharacterDraw* draw = nullptr;
    std::vector<Mat4> matrices;
};

std::optional<PosedBody> pose_body(std::span<const character::Body> bodies, const character::CharacterDraw& draw);
// A point in joint `joint`'s own space, in the world; none past the joints or the matrices.
std::optional<DVec3> world_point(const PosedBody& posed, std::size_t joint, const Position& point);

}  // namespace internal

}  // namespace qm::gait
