#pragma once

// What the renderers do with a posed character: its block in the instance buffer, skinning
// queries on the processor and the ground kind of its clip.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/character/shape.hpp"

namespace qm::character {

inline constexpr std::size_t kInstanceHeaderBytes = 64;

// Appends one instance block: tint, expression (0 rest, 1 blinking, 2 talking) and zeros to 64
// bytes, then per entry of the level's bone list the model matrix times that bone's matrix.
// Little-endian f32, column-major.
void write_instance(std::vector<std::uint8_t>& bytes, const std::array<float, 4>& tint, std::int8_t expression,
                    const Mat4& model, std::span<const Mat4> bones, std::span<const std::uint8_t> level_bones);

// Row `row` (0 x, 1 y, 2 z) of the cluster's blended bone matrix: dotted with (p, 1) it gives
// that coordinate of a skinned point of the cluster.
Vec4 skin_vertex(const SkinCluster& cluster, std::span<const Mat4> bones, std::span<const std::uint8_t> level_bones,
                 std::size_t row);

// The lowest skinned height among points whose z is not above `limit`, and where edges cross
// z = limit; +infinity when there is none.
float lowest_skinned_height(const CharacterShape& shape, std::span<const Mat4> bones,
                            std::span<const std::uint8_t> level_bones, float limit);

enum class ClipKind : std::uint8_t {
    Free = 0,
    Standing = 1,
    ClimbingOut = 2,  // over a ledge
    Riding = 3,
};

struct AnimationSet {
    // How the clip holds the body to the ground at `time`; a clip the body lacks, or one without
    // frames, counts as standing.
    static ClipKind clip_kind(const Body& body, std::uint64_t clip, float time);
};

}  // namespace qm::character
