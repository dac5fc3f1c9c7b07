/*
 * Dresses one detail level of a body in the selected gear. Each family's bones go from reference
 * index to name, to the wearing body's bone, and to that bone's place in the body level's list,
 * while hidden bones are flagged along the way. Only when every slot has been taken are the
 * visible triangles counted, the atlas packed and its colours counted, since these steps need the
 * complete flags and pieces. The result holds pointers into the wearing body and the gear map, so
 * both must outlive it and stay unmoved.
 */
#include "qm_formats/gear_fitting.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "qm_core/result.hpp"

namespace qm::gear {

namespace {

using character::Body;
using character::MeshLevel;

// The wearing body's bone that carries reference bone r's name.
Result<std::size_t> match_bone(const Body& reference, const Body& wearing, std::uint8_t r) {
    // Gear files are checked against kGearSkeletonBones, so an index can still lie past the end of
    // a smaller reference skeleton.
    if (r >= reference.skeleton.size()) return std::unexpected(kUnknownGearBone);
    const std::string& name = reference.skeleton[r].name;
    for (std::size_t i = 0; i < wearing.skeleton.size(); ++i) {
        if (wearing.skeleton[i].name == name) return i;
    }
    return std::unexpected(kBodyLacksBone);
}

std::size_t count_colours(const GearedLevel& geared) {
    std::unordered_set<std::uint32_t> colours;
    for (const AtlasIsland& island : geared.islands) {
        const MeshLevel& level = *geared.pieces[island.piece];
        for (const auto& [x, y] : island.texels) {
            // Four bytes per texel, row by row: in a texture of side 16, texel (3, 2) starts at (2
            // * 16 + 3) * 4 = 140.
            const std::uint64_t at = (std::uint64_t{y} * level.texture_side + x) * 4;
            check(at + 4 <= level.texture.size(), "a checked level's texture holds every texel");
            std::uint32_t colour = 0;
            // All four bytes take part, so two texels that differ only in alpha count as two
            // colours. Byte order does not matter, as the values are only compared for equality.
            std::memcpy(&colour, level.texture.data() + at, 4);
            colours.insert(colour);
        }
    }
    return colours.size();
}

}  // namespace

Result<GearedLevel> fit_gear_to_body(const GearFile& gear, const Body& reference, const Body& wearing,
                                     const GearSelection& codes, std::size_t level_index) {
    if (level_index >= wearing.levels.size()) return std::unexpected(kMissingBodyLevel);
    const character::LevelCeilings& ceilings = character::ceilings_of(level_index);
    const MeshLevel& body_level = wearing.levels[level_index];

    GearedLevel geared;
    geared.pieces.push_back(&body_level);
    std::vector<std::uint8_t> identity(body_level.bones.size());
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<std::uint8_t>(i);
    geared.bone_remaps.push_back(std::move(identity));

    // One flag per bone of the wearing body; std::vector<bool> would give no span.
    const std::size_t bone_count = wearing.skeleton.size();
    // make_unique clears the array, so each bone starts out visible.
    const auto hidden = std::make_unique<bool[]>(bone_count);
    for (std::size_t slot = 0; slot < codes.size(); ++slot) {
        if (codes[slot] == 0) continue;
        const auto found = gear.find(codes[slot]);
        if (found == gear.end()) return std::unexpected(kMissingFamily);
        const GearFamily& family = found->second;
        if (family.slot != slot) return std::unexpected(kWrongSlot);
        for (const std::uint8_t r : family.hidden_bones) {
            QM_TRY_LET(bone, match_bone(reference, wearing, r));
            hidden[*bone] = true;
        }
        check(level_index < family.levels.size(), "a gear family has three levels");
        const MeshLevel& gear_level = family.levels[level_index];
        std::vector<std::uint8_t> remap;
        remap.reserve(gear_level.bones.size());
        for (const std::uint8_t r : gear_level.bones) {
            QM_TRY_LET(bone, match_bone(reference, wearing, r));
            // The remap stores a position in the list, not the bone itself: with body level bones
            // {4, 7, 9}, bone 9 becomes 2.
            const auto at = std::find(body_level.bones.begin(), body_level.bones.end(), *bone);
            if (at == body_level.bones.end()) return std::unexpected(kBoneMissingFromLevel);
            remap.push_back(static_cast<std::uint8_t>(at - body_level.bones.begin()));
        }
        // Pieces and remaps grow together, so one index serves both; index 0 is the body, which is
        // why the gear count below starts at 1.
        geared.pieces.push_back(&gear_level);
        geared.bone_remaps.push_back(std::move(remap));
    }

    const std::span<const bool> hidden_view(hidden.get(), bone_count);

    // Hidden body triangles are left out, but gear triangles count in full. A body of 2500
    // triangles that loses 2 under a helmet of 2 still comes to 2500.
    std::uint64_t triangles = 0;
    for (std::size_t t = 0; t < body_level.indices.size() / 3; ++t) {
        if (!triangle_hidden(body_level, t, hidden_view)) ++triangles;
    }
    for (std::size_t piece = 1; piece < geared.pieces.size(); ++piece)
        triangles += geared.pieces[piece]->indices.size() / 3;
    if (triangles > ceilings.triangles) return std::unexpected(kOverTriangleCeiling);

    QM_TRY_LET(islands, pack_atlas(geared.pieces, hidden_view, ceilings.texture_side));
    geared.islands = std::move(*islands);

    if (count_colours(geared) > kMaxAtlasColours) return std::unexpected(kTooManyColours);
    return geared;
}

}  // namespace qm::gear
