#pragma once

// Small bodies whose posed joints can be worked out by hand: every clip holds one frame, so a
// body stands exactly as its bones are given, moved and turned by the clip's root.

#include <cstdint>
#include <string>
#include <vector>

#include "qm_formats/character_file.hpp"

namespace qm::blows_testing {

inline constexpr std::uint8_t kRoot = character::kRootParent;

character::Bone bone(std::string name, std::uint8_t parent, Position head, Position tail);

// One frame: the root moved by `offset` and turned by `root`, every other bone unturned.
character::Clip still_clip(std::string name, std::size_t bones, Position offset = {},
                           character::Quaternion root = {});

character::Body body_of(std::vector<character::Bone> skeleton, std::vector<character::Clip> clips = {},
                        std::vector<float> radii = {}, float height = 1.7742f);

}  // namespace qm::blows_testing
