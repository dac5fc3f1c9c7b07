#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "qm_formats/character_file.hpp"
#include "qm_formats/face_file.hpp"
#include "qm_formats/gear_file.hpp"
#include "qm_formats/mesh_level.hpp"

namespace qm::packgen {

// A flat rectangle of two triangles whose four corners lean wholly on one bone slot and whose
// uv covers texels [x0, x1) x [y0, y1) of the level's texture, painted in one colour.
struct Quad {
    std::uint8_t slot = 0;  // index into the level's bone list
    std::uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::array<std::uint8_t, 4> colour{};
};

// A level of the given bone list and texture side made of the quads; texels no quad paints are 0.
character::MeshLevel quad_level(std::vector<std::uint8_t> bones, std::uint16_t side, const std::vector<Quad>& quads);

// The columns a card of quads spans across, in the level's x.
struct CardSpan {
    float lo = 0.0f;
    float hi = 0.0f;
};
CardSpan card_span(const character::MeshLevel& level);

// Makes a level of quads (`quad_level`) a solid card: centred on the vertical axis and
// narrowed as its body's `span` gives, its painted side facing -z, a back behind it, and each
// corner's outline direction pointing out of its quad. A piece worn over the body stands
// `proud` out of the body's card on both sides. The first form takes the level's own span.
void make_solid_card(character::MeshLevel& level);
void make_solid_card(character::MeshLevel& level, CardSpan span, float proud = 0.0f);

// The uv value of texel-space coordinate `at` on a texture of `side`.
std::uint16_t uv_of(double at, std::uint16_t side);

// A small people pack: one three-bone body (root, torso, head) with a two-frame clip, its face and
// two gear families, a hat in slot 0 that hides the head and boots in slot 3. The body and the
// gear are flat quads, one triangle pair each, as the fitting and mesh tests count them.
struct Wearables {
    character::CharacterFile characters;
    character::FaceFile faces;
    gear::GearFile gear;
};
inline constexpr std::uint32_t kHatCode = 101;
inline constexpr std::uint32_t kBootsCode = 202;
Wearables sample_wearables();
// The same with the body and every gear level made solid cards of the body's span, as the
// sample's packs carry them.
Wearables solid_wearables();

// Writes the solid sample as the character, face and gear files of one people and variant in `folder`;
// gives the paths written.
std::expected<std::vector<std::filesystem::path>, std::string> write_sample_wearables(
    const std::filesystem::path& folder, std::uint8_t people, std::uint8_t variant);

}  // namespace qm::packgen
