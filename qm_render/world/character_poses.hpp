#pragma once

// The frame's character loop: for each character the build it is drawn with, its view test,
// its pose and ground lift, its face, its slot of bone matrices in "character bones", its draw
// entry, and the see-through window of the first character that opens one.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "qm_render/camera/projection.hpp"
#include "qm_render/character/draw.hpp"
#include "qm_render/character/instance.hpp"
#include "qm_render/scene/continent_gpu.hpp"
#include "qm_render/world/character_cache.hpp"

namespace qm::world {

// One listed character, in list order, as the character draws read it.
struct CharacterEntry {
    std::optional<CharacterBuildKey> cached;  // none: the default body's set
    std::uint64_t build = 0;                  // the default body
    std::uint64_t level = 0;                  // of the set drawn and of its bone list
    std::uint32_t first_slot = 0;             // mat4 index of its header in "character bones"
    float distance = 0.0f;                    // from the camera, metres
};

struct CharacterCounters {
    std::uint32_t listed = 0;
    std::array<std::uint32_t, 3> mounts_by_level{};
    std::array<std::uint32_t, 3> others_by_level{};
    std::uint32_t exact_builds = 0;
    friend bool operator==(const CharacterCounters&, const CharacterCounters&) = default;
};

struct CharacterFrame {
    std::vector<std::uint8_t> bones;  // the "character bones" bytes
    std::vector<CharacterEntry> entries;
    Vec4 window{};  // centre in clip space, radius in clip-space height, the character's depth
};

struct CharacterViewInputs {
    DVec3 camera{};
    Frustum frustum;
    Mat4 view_proj{};
    float fov_y = 1.0f;
    float near = 0.1f;
    float animation_seconds = 0.0f;
    bool full_detail = false;
    // The device's storage-binding limit: a character whose slot would reach past it is not
    // listed that frame.
    std::uint64_t bone_bytes_limit = 0;
};

// 0 at rest, 1 blinking (0.13 s in a period of the character's own), 2 mouth open while it
// talks.
std::uint8_t expression_of(std::uint64_t entity_id, float seconds, bool talking);

// How the draw holds the body to the ground: the main clip's kind, or with a second clip of
// weight above 0 that the body has, the second's at weight 1 and the larger of both below.
character::ClipKind draw_clip_kind(const character::Body& body, const character::CharacterDraw& draw);

// The height by which a posed mesh rises so that its lowest point stands 0.00005 above its
// placement: kind 1 by its lowest skinned vertex, kind 2 by its lowest point near 0.14 of the
// body's size; never lowered.
float ground_lift(const character::CharacterShape& shape, std::span<const Mat4> bones,
                  std::span<const std::uint8_t> level_bones, character::ClipKind kind, float size);

// The body index of every mount body and creature body of the scene, which are never lifted.
std::set<std::uint64_t> unlifted_bodies(const scene::Scene& scene);

// Runs the loop over the frame's characters.
CharacterFrame prepare_characters(CharacterGpuCache& cache, std::span<const character::CharacterDraw> draws,
                                  const gpu::ContinentGpu& continent, const CharacterViewInputs& view,
                                  CharacterCounters& counters);

}  // namespace qm::world
