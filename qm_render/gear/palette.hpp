#pragma once

// Character textures as palette indices: one byte a texel naming one of at most 256 entries, each
// a colour for the face at rest, blinking and talking.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qm_core/result.hpp"
#include "qm_formats/face_file.hpp"

namespace qm::gear {

inline constexpr std::string_view kAtlasColourLimit = "character atlas exceeds 256 colours";
inline constexpr std::size_t kAtlasEntries = 256;

using Rgba = std::array<std::uint8_t, 4>;  // in texture byte order

// Rest, blink and talk colours of one palette entry.
using ColourTriple = std::array<Rgba, 3>;
// Kept beside an atlas while it is filled.
using ColourIndexMap = std::map<ColourTriple, std::uint8_t>;

struct CharacterAtlas {
    std::vector<std::uint8_t> texels;  // row-major palette indices
    std::vector<Rgba> colours;         // the rest colour of each entry
    // Blink colours, then talk colours, each as long as `colours`; none for a faceless atlas.
    std::optional<std::array<std::vector<Rgba>, 2>> expressions;
    friend bool operator==(const CharacterAtlas&, const CharacterAtlas&) = default;

    // `texel_count` zero texels and no colours.
    static CharacterAtlas create(std::size_t texel_count, bool with_expressions);

    // The entry of the triple, added when new; without expressions only the rest colour counts.
    // A failure leaves the atlas and the map as they were.
    Result<std::uint8_t> colour_index(ColourIndexMap& map, const Rgba& rest, const Rgba& blink,
                                      const Rgba& talk);
};

// One texel per four texture bytes. The face level counts only when both of its pictures are
// exactly as long as the texture; `face` may be null.
Result<CharacterAtlas> atlas_from_texture(std::span<const std::uint8_t> texture,
                                          const character::FaceLevel* face);

}  // namespace qm::gear
