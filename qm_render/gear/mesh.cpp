/*
 * Turns a body and its worn gear into one triangle mesh with one palette atlas. The fit decides
 * which pieces and texture islands are used; each island's texels are then copied into the atlas
 * and its triangles emitted as separate corners. Gear corners that coincide with a base body
 * vertex are welded onto the matching vertex of the requested body, and the others are bent bone
 * by bone from the base skeleton to the requested one. Everything read from the pieces relies on
 * the fit having succeeded first.
 */
#include "qm_render/gear/mesh.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

namespace qm::gear {

namespace {

using character::Body;
using character::Bone;
using character::FaceLevel;
using character::MeshLevel;
using character::MeshVertex;

// Stands in for a direction that has no usable length, so encoded normals and hulls are not built
// from a division by zero.
constexpr Vec3 kUp = {0.0f, 1.0f, 0.0f};

Vec3 to_vec(const Position& p) { return {p.x, p.y, p.z}; }

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 cross(const Vec3& a, const Vec3& b) {
    // Order matters: swapping a and b flips the result, and with it the frames of bones and the
    // side a flat normal faces.
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float length(const Vec3& v) { return std::sqrt(dot(v, v)); }

// v over its length, or `fallback` when it has none (or none that a float holds).
Vec3 normalised_or(const Vec3& v, const Vec3& fallback) {
    const float l = length(v);
    // The negated test catches NaN as well as zero; the second catches a squared length that
    // overflowed to infinity.
    if (!(l > 0.0f) || !std::isfinite(l)) return fallback;
    return {v[0] / l, v[1] / l, v[2] / l};
}

// a * side + b * dir + c * third, component by component in that order.
Vec3 combine(float a, float b, float c, const BoneFrame& frame) {
    Vec3 out;
    for (int i = 0; i < 3; ++i) out[i] = a * frame.side[i] + b * frame.dir[i] + c * frame.third[i];
    return out;
}

// Reads the bytes as signed, so 127 is 1.0 and 129 is -127, or -1.0. The fourth byte is ignored.
Vec3 decode_direction(const std::array<std::uint8_t, 4>& bytes) {
    return {static_cast<float>(static_cast<std::int8_t>(bytes[0])) / 127.0f,
            static_cast<float>(static_cast<std::int8_t>(bytes[1])) / 127.0f,
            static_cast<float>(static_cast<std::int8_t>(bytes[2])) / 127.0f};
}

// Inverse of decode_direction for components in -1..1; the fourth byte comes out 0. A component of
// 0.7071 gives 89.8 and is stored as 90.
std::array<std::uint8_t, 4> encode_direction(const Vec3& unit) {
    std::array<std::uint8_t, 4> out{};
    for (int i = 0; i < 3; ++i) {
        const float scaled = std::round(std::clamp(unit[i], -1.0f, 1.0f) * 127.0f);
        const float held = std::clamp(scaled, -128.0f, 127.0f);
        out[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(held));
    }
    return out;
}

// A direction carried from the base frame into the requested one, without pivot or length.
Vec3 turn_direction(const Vec3& n, const BoneRetarget& r) {
    return combine(dot(n, r.base.side), dot(n, r.base.dir), dot(n, r.base.third), r.requested);
}

// Since -0.0 == 0.0, both zeros give the same bits. All other values must agree to the last bit to
// share a key, so a corner 0.001 off a body vertex does not match it.
std::uint32_t position_bits(float v) { return v == 0.0f ? 0u : std::bit_cast<std::uint32_t>(v); }

// Takes a position in the index list, not a vertex number: corner k of triangle t is at 3 * t + k.
const MeshVertex& corner_of(const MeshLevel& level, std::size_t index_position) {
    check(index_position < level.indices.size(), "an island's triangles lie in its piece");
    const std::uint16_t index = level.indices[index_position];
    check(index < level.vertices.size(), "a checked level's indices name its vertices");
    return level.vertices[index];
}

Rgba rgba_at(std::span<const std::uint8_t> bytes, std::size_t texel) {
    check(4 * texel + 4 <= bytes.size(), "a checked texture holds every texel of its side");
    Rgba colour;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(4 * texel), 4, colour.begin());
    return colour;
}

// The face level of the requested level when the face has one level per body level, each as
// wide as the body level's texture.
const FaceLevel* fitting_face(const character::FaceFile* face, const Body& body, std::size_t level) {
    // With equal level counts, a `level` that is valid for the body is valid for the face too; the
    // caller has had it checked by the fit.
    if (face == nullptr || face->levels.size() != body.levels.size()) return nullptr;
    for (std::size_t i = 0; i < body.levels.size(); ++i) {
        if (face->levels[i].side != body.levels[i].texture_side) return nullptr;
    }
    return &face->levels[level];
}

// What a base key was first paired with. The requested key is kept so that later corners with the
// same base key can be held to the same partner.
struct Matched {
    std::uint16_t vertex = 0;  // in the requested level
    SkinKey requested;
};

// Base-level corners to the requested level's vertices at the same index positions, when the
// two levels are the same mesh skinned alike and the pairing is one to one.
std::optional<std::map<SkinKey, std::uint16_t>> body_match(const Body& base, const Body& requested,
                                                           const GearSelection& selection, std::size_t level) {
    // With nothing worn there are no gear corners to weld, so the maps need not be built.
    if (std::all_of(selection.begin(), selection.end(), [](std::uint32_t code) { return code == 0; }))
        return std::nullopt;
    // The same body needs no weld: retargeting a bone onto itself leaves its points in place apart
    // from rounding.
    if (&base == &requested || level >= base.levels.size() || level >= requested.levels.size())
        return std::nullopt;
    const MeshLevel& base_level = base.levels[level];
    const MeshLevel& requested_level = requested.levels[level];
    if (base_level.indices.size() != requested_level.indices.size()) return std::nullopt;

    // Translates requested bone numbers to base ones by name, so keys from both bodies can be
    // compared. One requested bone without a namesake in the base rules out the whole match.
    std::vector<std::uint8_t> to_base(requested.skeleton.size());
    for (std::size_t r = 0; r < requested.skeleton.size(); ++r) {
        const auto same = std::find_if(base.skeleton.begin(), base.skeleton.end(),
                                       [&](const Bone& b) { return b.name == requested.skeleton[r].name; });
        if (same == base.skeleton.end()) return std::nullopt;
        to_base[r] = static_cast<std::uint8_t>(same - base.skeleton.begin());
    }

    std::map<SkinKey, Matched> forward;
    std::map<SkinKey, SkinKey> backward;
    for (std::size_t i = 0; i < base_level.indices.size(); ++i) {
        const std::uint16_t vertex = requested_level.indices[i];
        const SkinKey base_key = skin_key(corner_of(base_level, i), base_level.bones);
        const SkinKey requested_key = skin_key(corner_of(requested_level, i), requested_level.bones, to_base);
        // Positions may differ between the bodies, but the merged bones and weights must be equal.
        if (base_key.influences != requested_key.influences) return std::nullopt;
        // Several vertices can share a key, for instance when they differ in uv alone. Repeats
        // must lead to the same requested key, and the first vertex number stands for them all.
        const auto [at, fresh] = forward.try_emplace(base_key, Matched{vertex, requested_key});
        if (!fresh && at->second.requested != requested_key) return std::nullopt;
        // The reverse check: two base places that fall together on the requested body would make
        // the pairing ambiguous, so the match is dropped.
        const auto [back, back_fresh] = backward.try_emplace(requested_key, base_key);
        if (!back_fresh && back->second != base_key) return std::nullopt;
    }
    std::map<SkinKey, std::uint16_t> match;
    // The source map is walked in ascending key order, so the end is the right insertion hint each
    // time.
    for (const auto& [key, matched] : forward) match.emplace_hint(match.end(), key, matched.vertex);
    return match;
}

// The requested body's vertex that a gear corner lies on, if any.
const MeshVertex* welded_onto(const std::map<SkinKey, std::uint16_t>& match, const MeshVertex& corner,
                              std::span<const std::uint8_t> piece_bones, const MeshLevel& body_level) {
    // Gear bone lists hold base skeleton numbers, as the base body's do, so the keys compare
    // directly. The skin has to agree as well as the place.
    const auto found = match.find(skin_key(corner, piece_bones));
    if (found == match.end()) return nullptr;
    check(found->second < body_level.vertices.size(), "a body match names vertices of the requested level");
    return &body_level.vertices[found->second];
}

// A gear corner bent from the base skeleton onto the requested one; its bone slots become
// positions in the requested level's bone list.
void retarget_corner(MeshVertex& corner, std::span<const BoneRetarget> retargets,
                     std::span<const std::uint8_t> bone_map) {
    Vec3 position{}, normal{}, hull{};
    const Vec3 p = to_vec(corner.position);
    const Vec3 n = decode_direction(corner.normal);
    const Vec3 h = decode_direction(corner.hull);
    for (std::size_t k = 0; k < 4; ++k) {
        // Unused slots are skipped before their bone number is looked at, so it may be out of
        // range and stays unchanged.
        if (corner.weights[k] == 0) continue;
        const std::uint8_t j = corner.bones[k];
        check(j < retargets.size(), "a checked gear vertex names bones of its level");
        const BoneRetarget& r = retargets[j];
        const float w = static_cast<float>(corner.weights[k]) / 255.0f;
        // The offset from the base pivot is measured along the base bone's axes and rebuilt along
        // the requested bone's.
        const Vec3 d = sub(p, r.base_pivot);
        const Vec3 along = combine(dot(d, r.base.side), dot(d, r.base.dir), dot(d, r.base.third), r.requested);
        const Vec3 turned_n = turn_direction(n, r);
        const Vec3 turned_h = turn_direction(h, r);
        for (int i = 0; i < 3; ++i) {
            // The ratio scales all three axes, so a longer bone also widens what it carries. With
            // pivots at heights 0.9 and 1.0 and a ratio of 2, a point at 1.0 goes to 1.0 + 2 * 0.1
            // = 1.2. Each bone adds its share by weight, 255 being the whole.
            position[i] += w * (r.requested_pivot[i] + r.ratio * along[i]);
            normal[i] += w * turned_n[i];
            hull[i] += w * turned_h[i];
        }
        // Written after j has picked the retarget, because from here on the slot counts in the
        // requested level's bone list.
        corner.bones[k] = bone_map[j];
    }
    corner.position = {position[0], position[1], position[2]};
    // Blended directions are shorter than one and can cancel out, so they are normalised again,
    // with up for a zero sum.
    corner.normal = encode_direction(normalised_or(normal, kUp));
    corner.hull = encode_direction(normalised_or(hull, kUp));
}

}  // namespace

// Keeps the level's own vertex and index lists, so shared vertices stay shared, whereas
// build_geared_mesh gives each corner its own. All indices count towards the shape. The atlas step
// is the one that can fail.
Result<CharacterMesh> plain_character_mesh(const MeshLevel& level, const FaceLevel* face) {
    QM_TRY_LET(atlas, atlas_from_texture(level.texture, face));
    return CharacterMesh{level.vertices, level.indices, std::move(*atlas), level.indices.size(), level.texture_side};
}

BoneFrame bone_frame(const Bone& bone) {
    const Vec3 v = sub(to_vec(bone.second_point), to_vec(bone.pivot));
    const float l = length(v);
    BoneFrame frame;
    frame.dir = l > 1e-8f ? Vec3{v[0] / l, v[1] / l, v[2] / l} : kUp;
    // A cross product with a nearly parallel guide has almost no length, so bones within about 18
    // degrees of the z axis use x instead. A bone along y gets side (1, 0, 0) and third (0, 0, 1).
    const Vec3 guide = std::fabs(frame.dir[2]) < 0.95f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{1.0f, 0.0f, 0.0f};
    frame.side = normalised_or(cross(frame.dir, guide), kUp);
    frame.third = cross(frame.side, frame.dir);
    return frame;
}

// A base bone without length has nothing to scale by, so the ratio falls back to 1 instead of
// dividing by zero.
BoneRetarget bone_retarget(const Bone& base, const Bone& requested) {
    const float base_length = length(sub(to_vec(base.second_point), to_vec(base.pivot)));
    const float requested_length = length(sub(to_vec(requested.second_point), to_vec(requested.pivot)));
    return {to_vec(base.pivot), to_vec(requested.pivot), bone_frame(base), bone_frame(requested),
            base_length > 1e-8f ? requested_length / base_length : 1.0f};
}

SkinKey skin_key(const MeshVertex& vertex, std::span<const std::uint8_t> bones,
                 std::optional<std::span<const std::uint8_t>> second) {
    SkinKey key;
    key.position = {position_bits(vertex.position.x), position_bits(vertex.position.y),
                    position_bits(vertex.position.z)};
    for (std::size_t k = 0; k < 4; ++k) {
        if (vertex.weights[k] == 0) continue;
        check(vertex.bones[k] < bones.size(), "a checked vertex names bones of its level");
        std::uint8_t bone = bones[vertex.bones[k]];
        if (second) {
            check(bone < second->size(), "a bone table covers its skeleton");
            bone = (*second)[bone];
        }
        // Slots that resolve to the same bone are added together, so how a vertex splits or orders
        // its influences does not affect the key.
        auto slot = std::find_if(key.influences.begin(), key.influences.end(),
                                 [&](const SkinInfluence& s) { return s.weight != 0 && s.bone == bone; });
        if (slot == key.influences.end()) {
            // There are at most four influences, so an empty slot is left whenever a new bone
            // turns up.
            slot = std::find_if(key.influences.begin(), key.influences.end(),
                                [](const SkinInfluence& s) { return s.weight == 0; });
            slot->bone = bone;
        }
        // Four weights of 255 add up to 1020, which is why the merged weight is 16 bits wide.
        slot->weight = static_cast<std::uint16_t>(slot->weight + vertex.weights[k]);
    }
    std::sort(key.influences.begin(), key.influences.end(), [](const SkinInfluence& a, const SkinInfluence& b) {
        // Empty slots sort last and hold bone 0 and weight 0, so equal skins give equal arrays.
        if ((a.weight == 0) != (b.weight == 0)) return a.weight != 0;
        return a.bone < b.bone;
    });
    return key;
}

std::uint16_t atlas_coordinate(std::uint16_t coordinate, std::uint16_t piece_side, std::int32_t offset,
                               std::uint16_t atlas_side) {
    // 65535 stands for the full side of a texture. The far edge of a 16-texel piece at offset 16
    // in a 128-texel atlas is (65535 * 16 + 16 * 65535) / 128 = 16383.75, stored as 16384, a
    // quarter of the side.
    const double moved =
        (static_cast<double>(coordinate) * piece_side + static_cast<double>(offset) * 65535.0) / atlas_side;
    // The clamp has to come before the cast, since converting an out-of-range double to 16 bits is
    // undefined.
    return static_cast<std::uint16_t>(std::clamp(std::round(moved), 0.0, 65535.0));
}

Result<CharacterMesh> build_geared_mesh(const Body& base, const Body& requested, const GearFile& families,
                                        const GearSelection& selection, std::size_t level,
                                        const character::FaceFile* face) {
    // Must come first: it refuses a missing level or family before the lines below index with
    // `level`.
    QM_TRY_LET(fit, fit_gear_to_body(families, base, requested, selection, level));
    const MeshLevel& body_level = requested.levels[level];
    const FaceLevel* face_level = fitting_face(face, requested, level);
    const std::uint16_t side = character::ceilings_of(level).texture_side;

    CharacterMesh mesh;
    mesh.atlas = CharacterAtlas::create(std::size_t{side} * side, face_level != nullptr);
    mesh.texture_side = side;

    std::vector<std::vector<BoneRetarget>> retargets(fit->pieces.size());
    // Piece 0 is the body, already on the requested skeleton, so its entry stays empty.
    for (std::size_t p = 1; p < fit->pieces.size(); ++p) {
        const MeshLevel& piece = *fit->pieces[p];
        const std::vector<std::uint8_t>& bone_map = fit->bone_remaps[p];
        const std::size_t count = std::min(piece.bones.size(), bone_map.size());
        for (std::size_t j = 0; j < count; ++j) {
            check(piece.bones[j] < base.skeleton.size() && bone_map[j] < body_level.bones.size() &&
                      body_level.bones[bone_map[j]] < requested.skeleton.size(),
                  "a gear fit names bones of both skeletons");
            // The two lookups differ: a gear bone slot gives a base skeleton number directly,
            // while the remap gives a slot of the body level, whose bone list then gives the
            // requested skeleton number.
            retargets[p].push_back(
                bone_retarget(base.skeleton[piece.bones[j]], requested.skeleton[body_level.bones[bone_map[j]]]));
        }
    }
    const auto match = body_match(base, requested, selection, level);

    const std::size_t last_piece = fit->pieces.size() - 1;
    // When the seventh slot is worn, the last piece is taken to be its piece.
    const bool seventh_slot = selection[kSlotCount - 1] != 0;
    std::vector<MeshVertex> seventh;
    ColourIndexMap colours;
    // Corners of the seventh slot are parked until all others are placed, so that the shape's
    // indices form one unbroken run from 0.
    const auto emit = [&](const MeshVertex& corner, bool to_seventh) {
        if (to_seventh) {
            seventh.push_back(corner);
            return;
        }
        check(mesh.vertices.size() < 65536, "the triangle ceiling keeps vertex numbers in 16 bits");
        mesh.indices.push_back(static_cast<std::uint16_t>(mesh.vertices.size()));
        mesh.vertices.push_back(corner);
    };

    for (const AtlasIsland& island : fit->islands) {
        const std::size_t p = island.piece;
        const MeshLevel& piece = *fit->pieces[p];
        const std::uint16_t piece_side = piece.texture_side;
        // Face variants exist for body texels alone; gear passes its main colour for all three
        // states and so looks the same in each.
        const bool expressive = p == 0 && face_level != nullptr;
        for (const auto& [x, y] : island.texels) {
            const std::size_t texel = std::size_t{y} * piece_side + x;
            const Rgba main = rgba_at(piece.texture, texel);
            const Rgba blink = expressive ? rgba_at(face_level->blinking, texel) : main;
            const Rgba talk = expressive ? rgba_at(face_level->talking, texel) : main;
            // Fails the whole build when the palette has no room for another entry.
            QM_TRY_LET(index, mesh.atlas.colour_index(colours, main, blink, talk));
            // Signed 64-bit sums let a negative offset show up as a negative number for the check
            // instead of wrapping round.
            const std::int64_t ax = std::int64_t{x} + island.offset[0];
            const std::int64_t ay = std::int64_t{y} + island.offset[1];
            check(ax >= 0 && ay >= 0 && ax < side && ay < side, "a packed island lies inside the atlas");
            mesh.atlas.texels[static_cast<std::size_t>(ax + ay * side)] = *index;
        }
        const bool to_seventh = seventh_slot && p == last_piece;
        for (const std::uint32_t t : island.triangles) {
            std::array<MeshVertex, 3> corners;
            bool welded = false;
            for (std::size_t k = 0; k < 3; ++k) {
                MeshVertex& corner = corners[k];
                corner = corner_of(piece, 3 * std::size_t{t} + k);
                if (p != 0) {
                    // A welded corner takes place, hull and skin from the requested body, so it
                    // moves exactly with the vertex under it. Its uv and material remain the
                    // gear's.
                    if (const MeshVertex* onto = match ? welded_onto(*match, corner, piece.bones, body_level) : nullptr) {
                        corner.position = onto->position;
                        corner.hull = onto->hull;
                        corner.bones = onto->bones;
                        corner.weights = onto->weights;
                        welded = true;
                    } else {
                        retarget_corner(corner, retargets[p], fit->bone_remaps[p]);
                    }
                }
                // Runs for body and gear alike, and turns uv from the piece's own texture to the
                // place its island has in the atlas.
                for (std::size_t c = 0; c < 2; ++c)
                    corner.uv[c] = atlas_coordinate(corner.uv[c], piece_side, island.offset[c], side);
            }
            // One welded corner is enough to change the triangle's shape, so the gear's stored
            // normals are replaced by the plane's on all three corners. The corner order decides
            // which way it faces, and a triangle without area gets up.
            if (welded) {
                const Vec3 p0 = to_vec(corners[0].position);
                const Vec3 face_normal = cross(sub(to_vec(corners[1].position), p0), sub(to_vec(corners[2].position), p0));
                const auto flat = encode_direction(normalised_or(face_normal, kUp));
                for (MeshVertex& corner : corners) corner.normal = flat;
            }
            for (const MeshVertex& corner : corners) emit(corner, to_seventh);
        }
    }

    // Taken before the parked corners are added, which leaves the seventh slot outside the count.
    mesh.shape_index_count = mesh.indices.size();
    for (const MeshVertex& corner : seventh) emit(corner, false);
    return mesh;
}

}  // namespace qm::gear
