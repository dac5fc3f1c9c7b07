#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qm_formats/pack_reader.hpp"
#include "qm_formats/mesh_level.hpp"

namespace qm::gear {

inline constexpr std::string_view kEmptyIsland = "empty gear UV island";
inline constexpr std::string_view kAtlasOverflow = "gear atlas overflow";

// One texture island of one piece and where its texels go in the atlas.
struct AtlasIsland {
    std::vector<std::uint32_t> triangles;                         // triangle t uses indices 3t, 3t+1, 3t+2
    std::vector<std::pair<std::uint16_t, std::uint16_t>> texels;  // (x, y), ordered by x, then y
    std::size_t piece = 0;
    std::array<std::int32_t, 2> offset{};  // atlas cell of (x, y) is (x + dx, y + dy)
    friend bool operator==(const AtlasIsland&, const AtlasIsland&) = default;
};

// Piece 0 is the body level; its triangles whose three dominant bones are hidden are left out.
// `hidden` holds one flag per bone of the body's skeleton.
Result<std::vector<AtlasIsland>> pack_atlas(std::span<const character::MeshLevel* const> pieces,
                                            std::span<const bool> hidden, std::uint16_t side);

// True when every vertex of triangle t of the body level has a hidden dominant bone.
bool triangle_hidden(const character::MeshLevel& body_level, std::size_t triangle, std::span<const bool> hidden);

}  // namespace qm::gear
