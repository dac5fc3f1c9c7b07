#pragma once

// A rider seated on its mount: the mount drawn under the draw's place and heading, the rider
// moved so that its pelvis sits on the mount's saddle.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/tiles.hpp"
#include "qm_formats/character_file.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/character/draw.hpp"

namespace qm::character {

// The turn of a draw about the vertical axis, column-major.
Mat4 heading_matrix(float heading);

// The seat above the saddle bone's pivot: values 15 to 17 of the mount's record, the three
// that carry no rule of their own.
Position seat_offset(const formats::Mount& mount);

// Appends the rider's draw and then the mount's (body `mount_body` of `bodies`, playing its clip
// named `clip_name`, else its first clip, at `time`). Appends the draw unchanged when either
// body is not in the list, the mount lacks a "saddle" bone or the rider a "ride" clip.
void seat_on_mount(std::span<const Body> bodies, std::uint64_t mount_body, const Position& seat,
                   const CharacterDraw& draw, std::string_view clip_name, float time,
                   std::vector<CharacterDraw>& out);

}  // namespace qm::character
