#pragma once

// Posing a body each frame from its clips: a base clip, cross-faded from the previous one, with
// an upper-body overlay, an additive layer and an upper-body pitch on top; then one model-space
// matrix per bone. Nothing is kept between calls.

#include <cstdint>
#include <string_view>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/character/draw.hpp"

namespace qm::character {

namespace quaternion {

inline constexpr Quaternion kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

// The Hamilton product a b.
Quaternion multiply(const Quaternion& a, const Quaternion& b);
Quaternion conjugate(const Quaternion& q);
// q over its length; the identity when the length is 1e-6 or less.
Quaternion normalise(const Quaternion& q);

}  // namespace quaternion

namespace pose {

// Each rotation (the first min(|a|, |b|)) and the root rotation blended the short way and
// renormalised; the root translation blended straight.
BodyPose lerp(const BodyPose& a, const BodyPose& b, float t);
// Like lerp, with weight `masked` for bones whose bit of `mask` is set (bones 0 to 63) and `other`
// for the rest and the root; both weights are clamped to 0..1.
BodyPose blend(const BodyPose& a, const BodyPose& b, std::uint64_t mask, float masked, float other);

}  // namespace pose

// The frame at `time` (seconds), wrapping every frames / fps seconds; the last frame blends
// toward the first. A negative time is 0; a clip without frames gives an empty pose.
BodyPose sample_clip(const Clip& clip, float time);

// The body's own mask, or when it has none "spine" and every bone below it (first 64 bones).
std::uint64_t upper_body_mask(const Body& body);

// For a clip that does not loop: the time held just before the last frame so it never wraps.
float held_time(const Clip& clip, float time);

// One identity rotation per bone, identity root rotation, no root translation.
BodyPose rest_pose(const Body& body);

// The pose that the draw asks for.
BodyPose sample_pose(const Body& body, const CharacterDraw& draw);

// R(q) as a column-major 4 x 4 matrix.
Mat4 rotation_matrix(const Quaternion& q);

// One matrix per bone taking a bind-pose model-space point to its posed place. A root bone takes
// the root translation and rotation; every other bone turns about its pivot under its parent.
// A pose with fewer rotations than bones leaves the rest unturned.
std::vector<Mat4> bone_matrices(const Body& body, const BodyPose& pose);

// "..._loop", "cast", "block_brace" and "torch_hold_idle".
bool is_looping_clip(std::string_view name);

}  // namespace qm::character
