/*
 * Carries a point of a drawn character's joint into the world. The body is posed once from the
 * draw, then the point goes through the joint's bone matrix, the draw's heading and its position,
 * in that order. A body or joint that is not there gives no point instead of a read past the end.
 */
#include "qm_client/walk/own/joint_position.hpp"

#include "qm_render/character/pose.hpp"
#include "qm_render/character/rider.hpp"

namespace qm::gait {

namespace internal {

// The result points at the body and the draw rather than copying them, so both must outlive it.
std::optional<PosedBody> pose_body(std::span<const character::Body> bodies, const character::CharacterDraw& draw) {
    if (draw.body >= bodies.size()) return std::nullopt;
    const character::Body& body = bodies[draw.body];
    return PosedBody{&body, &draw, character::bone_matrices(body, character::sample_pose(body, draw))};
}

std::optional<DVec3> world_point(const PosedBody& posed, std::size_t joint, const Position& point) {
    if (joint >= posed.body->skeleton.size() || joint >= posed.matrices.size()) return std::nullopt;
    const Vec4 model = mat4::transform(posed.matrices[joint], {point.x, point.y, point.z, 1.0f});
    // The fourth component is 0, so the heading matrix can only turn the point; the move to its
    // place is the sum below.
    const Vec4 turned = mat4::transform(character::heading_matrix(posed.draw->heading), {model[0], model[1], model[2], 0.0f});
    const auto& at = posed.draw->position;
    return DVec3{at[0] + double{turned[0]}, at[1] + double{turned[1]}, at[2] + double{turned[2]}};
}

}  // namespace internal

std::optional<DVec3> joint_world_position(std::span<const character::Body> bodies, const character::CharacterDraw& draw,
                                          std::size_t joint, bool tail) {
    const std::optional<internal::PosedBody> posed = internal::pose_body(bodies, draw);
    // The joint is checked before the skeleton is indexed below; the check inside world_point
    // would come too late for that.
    if (!posed || joint >= posed->body->skeleton.size()) return std::nullopt;
    const character::Bone& bone = posed->body->skeleton[joint];
    return internal::world_point(*posed, joint, tail ? bone.second_point : bone.pivot);
}

}  // namespace qm::gait
