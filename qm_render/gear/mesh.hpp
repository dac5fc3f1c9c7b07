#pragma once

// Drawable character meshes: a body level alone, or a body with its gear fitted on, bent from the
// base body's skeleton onto the requested body's, with one palette atlas for all pieces.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_formats/gear_fitting.hpp"
#include "qm_formats/mesh_level.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/gear/palette.hpp"

namespace qm::gear {

// One character at one level of detail. Every triangle corner is its own vertex and index i
// names vertex i; the first `shape_index_count` indices leave out the seventh slot's triangles.
struct CharacterMesh {
    std::vector<character::MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    CharacterAtlas atlas;
    std::uint64_t shape_index_count = 0;
    std::uint16_t texture_side = 0;
    friend bool operator==(const CharacterMesh&, const CharacterMesh&) = default;
};

// The level as it stands, its texture indexed through the face level when that fits; `face` may
// be null.
Result<CharacterMesh> plain_character_mesh(const character::MeshLevel& level, const character::FaceLevel* face);

// A bone's own axes: `dir` along pivot to tip, `side` and `third` across it.
struct BoneFrame {
    Vec3 side{};
    Vec3 dir{};
    Vec3 third{};
    friend bool operator==(const BoneFrame&, const BoneFrame&) = default;
};
BoneFrame bone_frame(const character::Bone& bone);

// Carries points held by a base-body bone onto the requested body's bone of the same name.
struct BoneRetarget {
    Vec3 base_pivot{};
    Vec3 requested_pivot{};
    BoneFrame base;
    BoneFrame requested;
    float ratio = 1.0f;  // requested length over base length
    friend bool operator==(const BoneRetarget&, const BoneRetarget&) = default;
};
BoneRetarget bone_retarget(const character::Bone& base, const character::Bone& requested);

struct SkinInfluence {
    std::uint8_t bone = 0;
    std::uint16_t weight = 0;  // 0: an empty slot
    friend auto operator<=>(const SkinInfluence&, const SkinInfluence&) = default;
};

// A vertex's place and skin in a form that compares exactly: position bit patterns (-0.0 made
// +0.0), then the influences merged by bone, filled slots first by ascending bone.
struct SkinKey {
    std::array<std::uint32_t, 3> position{};
    std::array<SkinInfluence, 4> influences{};
    friend auto operator<=>(const SkinKey&, const SkinKey&) = default;
};

// Each influence's bone is read through `bones`, then through `second` when given.
SkinKey skin_key(const character::MeshVertex& vertex, std::span<const std::uint8_t> bones,
                 std::optional<std::span<const std::uint8_t>> second = std::nullopt);

// A uv coordinate of a piece's texture (side `piece_side`) moved by `offset` texels into an atlas
// of side `atlas_side`: computed in f64, rounded half away from zero, clamped to 0..65535.
std::uint16_t atlas_coordinate(std::uint16_t coordinate, std::uint16_t piece_side, std::int32_t offset,
                               std::uint16_t atlas_side);

// The requested body wearing the selection at one level of detail. The base body is the first
// body of the gear's build range (the gear's bone numbers are its), and may be the requested body
// itself; `face` is the requested body's face, or null. The fit's refusals come back unchanged.
Result<CharacterMesh> build_geared_mesh(const character::Body& base, const character::Body& requested,
                                        const GearFile& families, const GearSelection& selection,
                                        std::size_t level, const character::FaceFile* face);

}  // namespace qm::gear
