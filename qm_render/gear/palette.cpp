/*
 * Gives each distinct colour, or each distinct triple of rest, blink and talk colours, the next
 * free palette entry and stores texels as entry numbers. atlas_from_texture walks the texels in
 * order and asks colour_index for each one, passing along a map that remembers the triples already
 * placed. The first new triple to meet a full palette ends the conversion with an error.
 */
#include "qm_render/gear/palette.hpp"

#include <algorithm>

namespace qm::gear {

namespace {

Rgba texel_rgba(std::span<const std::uint8_t> bytes, std::size_t texel) {
    Rgba colour;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(4 * texel), 4, colour.begin());
    return colour;
}

}  // namespace

CharacterAtlas CharacterAtlas::create(std::size_t texel_count, bool with_expressions) {
    CharacterAtlas atlas;
    atlas.texels.assign(texel_count, 0);
    if (with_expressions) atlas.expressions.emplace();
    return atlas;
}

Result<std::uint8_t> CharacterAtlas::colour_index(ColourIndexMap& map, const Rgba& rest, const Rgba& blink,
                                                  const Rgba& talk) {
    // Without expressions blink and talk are folded into rest, so keys differ only where the rest
    // colour does.
    const ColourTriple key = expressions ? ColourTriple{rest, blink, talk} : ColourTriple{rest, rest, rest};
    // Looked up before the limit is tested, so a full palette still serves the triples it holds.
    if (const auto found = map.find(key); found != map.end()) return found->second;
    if (colours.size() >= kAtlasEntries) return std::unexpected(kAtlasColourLimit);
    const auto index = static_cast<std::uint8_t>(colours.size());
    colours.push_back(rest);
    if (expressions) {
        (*expressions)[0].push_back(blink);
        (*expressions)[1].push_back(talk);
    }
    map.emplace(key, index);
    return index;
}

Result<CharacterAtlas> atlas_from_texture(std::span<const std::uint8_t> texture, const character::FaceLevel* face) {
    const bool with_face =
        face != nullptr && face->blinking.size() == texture.size() && face->talking.size() == texture.size();
    // One to three trailing bytes are dropped by the division.
    const std::size_t count = texture.size() / 4;
    CharacterAtlas atlas = CharacterAtlas::create(count, with_face);
    ColourIndexMap map;
    for (std::size_t n = 0; n < count; ++n) {
        const Rgba rest = texel_rgba(texture, n);
        const Rgba blink = with_face ? texel_rgba(face->blinking, n) : rest;
        const Rgba talk = with_face ? texel_rgba(face->talking, n) : rest;
        QM_TRY_SET(atlas.texels[n], atlas.colour_index(map, rest, blink, talk));
    }
    return atlas;
}

}  // namespace qm::gear
