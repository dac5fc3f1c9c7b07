// test-labels: characters
#include "qm_render/gear/mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/packgen/wearables.hpp"

namespace qm::gear {
namespace {

using character::Body;
using character::FaceFile;
using character::FaceLevel;
using character::MeshLevel;
using character::MeshVertex;
using packgen::Quad;

constexpr GearSelection kNone{};
// Slots are numbered from 0: the hat is in slot 0 and the boots are in slot 3.
constexpr GearSelection kHatAndBoots{packgen::kHatCode, 0, 0, packgen::kBootsCode, 0, 0, 0};
constexpr std::uint32_t kPlateCode = 303;
constexpr std::uint32_t kCloakCode = 707;

// The sample people's body with three equal levels, so that every level of detail exists.
Body three_level_body() {
    Body body = packgen::sample_wearables().characters.bodies[0];
    // The list copies level 0 three times before the assignment replaces the old levels, so
    // reading from the vector being assigned is fine.
    body.levels = {body.levels[0], body.levels[0], body.levels[0]};
    return body;
}

GearFamily family_of(std::uint8_t slot, const MeshLevel& level) {
    GearFamily family;
    family.slot = slot;
    // The same mesh serves at each level, so a test can ask for any of the three.
    family.levels = {level, level, level};
    return family;
}

// The sample gear with each family's vertices marked by material: hat 1, boots 2.
GearFile marked_gear() {
    GearFile gear = packgen::sample_wearables().gear;
    for (auto& [code, family] : gear) {
        // Marks are set on a copy of the sample. Body vertices keep material 0, which lets the
        // tests pick each piece out of the finished mesh.
        for (MeshLevel& level : family.levels)
            for (MeshVertex& v : level.vertices) v.material = code == packgen::kHatCode ? 1 : 2;
    }
    return gear;
}

// Keeps mesh order, so the result can be compared corner by corner with corners_of the source
// level.
std::vector<MeshVertex> with_material(const CharacterMesh& mesh, std::uint8_t material) {
    std::vector<MeshVertex> out;
    for (const MeshVertex& v : mesh.vertices)
        if (v.material == material) out.push_back(v);
    return out;
}

// The corners of a level in index order.
std::vector<MeshVertex> corners_of(const MeshLevel& level) {
    // Expands shared vertices into one entry per corner, the layout build_geared_mesh produces.
    std::vector<MeshVertex> out;
    for (const std::uint16_t i : level.indices) out.push_back(level.vertices[i]);
    return out;
}

// Retargeted positions pass through bone axes and weights in float, so they are compared with a
// tolerance and not bit by bit.
void expect_near(const Position& actual, const Position& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

Rgba colour_at(const MeshLevel& level, std::size_t x, std::size_t y) {
    // Four bytes per texel, row by row; for a side of 16, texel (2, 1) starts at byte 4 * 18 = 72.
    const std::size_t at = 4 * (y * level.texture_side + x);
    return {level.texture[at], level.texture[at + 1], level.texture[at + 2], level.texture[at + 3]};
}

TEST(GearedMesh, SevenZeroCodesGiveTheBodyAloneInItsIslands) {
    const Body body = three_level_body();
    const GearFile gear = packgen::sample_wearables().gear;
    for (const std::size_t level : {0u, 1u, 2u}) {
        SCOPED_TRACE(level);
        const std::uint16_t side = character::ceilings_of(level).texture_side;
        const auto mesh = build_geared_mesh(body, body, gear, kNone, level, nullptr);
        ASSERT_TRUE(mesh.has_value()) << mesh.error();
        // The same fit is run again to learn the island order and offsets, which the expected mesh
        // is then built from.
        const auto fit = fit_gear_to_body(gear, body, body, kNone, level);
        ASSERT_TRUE(fit.has_value());
        const MeshLevel& source = body.levels[level];

        EXPECT_EQ(mesh->texture_side, side);
        EXPECT_EQ(mesh->atlas.texels.size(), std::size_t{side} * side);
        EXPECT_EQ(mesh->atlas.colours.size(), 3u);
        EXPECT_EQ(mesh->indices.size(), source.indices.size());
        // No seventh slot is worn, so the shape covers all indices.
        EXPECT_EQ(mesh->shape_index_count, mesh->indices.size());
        std::size_t n = 0;
        for (const AtlasIsland& island : fit->islands) {
            for (const auto& [x, y] : island.texels) {
                // Goes from a piece texel to its atlas texel; the palette entry found there must
                // give back the source colour.
                const std::size_t at = (x + island.offset[0]) + std::size_t(y + island.offset[1]) * side;
                EXPECT_EQ(mesh->atlas.colours[mesh->atlas.texels[at]], colour_at(source, x, y));
            }
            for (const std::uint32_t t : island.triangles) {
                for (std::size_t k = 0; k < 3; ++k, ++n) {
                    // Body corners are neither welded nor bent, so everything but the uv must
                    // equal the source vertex exactly.
                    MeshVertex expected = source.vertices[source.indices[3 * t + k]];
                    for (std::size_t c = 0; c < 2; ++c)
                        expected.uv[c] = atlas_coordinate(expected.uv[c], source.texture_side, island.offset[c], side);
                    // Stops before an index past the end is read if the mesh is too short. The
                    // count after the loops catches one that is too long.
                    ASSERT_LT(n, mesh->vertices.size());
                    EXPECT_EQ(mesh->vertices[n], expected);
                    EXPECT_EQ(mesh->indices[n], n);
                }
            }
        }
        EXPECT_EQ(n, mesh->vertices.size());
    }
}

TEST(GearedMesh, GearOnItsOwnBaseBodyKeepsItsPlaceAndTakesTheBodysBoneList) {
    const Body body = three_level_body();
    const GearFile gear = marked_gear();
    for (const std::size_t level : {0u, 2u}) {
        SCOPED_TRACE(level);
        // Base and requested are one object, so no weld is tried and the gear goes through the
        // retarget with equal skeletons and a ratio of 1.
        const auto mesh = build_geared_mesh(body, body, gear, kHatAndBoots, level, nullptr);
        ASSERT_TRUE(mesh.has_value()) << mesh.error();
        // The hat hides the head: four body triangles, two of the hat, two of the boots.
        EXPECT_EQ(mesh->indices.size(), 24u);
        EXPECT_EQ(mesh->shape_index_count, 24u);
        // Four body triangles with three corners each make 12.
        EXPECT_EQ(with_material(*mesh, 0).size(), 12u);

        struct Piece {
            std::uint32_t code;
            std::uint8_t material;
            std::uint8_t body_bone_slot;  // the gear bone's position in the body level's bone list
        } pieces[] = {{packgen::kHatCode, 1, 2}, {packgen::kBootsCode, 2, 0}};
        for (const Piece& piece : pieces) {
            const std::vector<MeshVertex> worn = with_material(*mesh, piece.material);
            const std::vector<MeshVertex> own = corners_of(gear.at(piece.code).levels[level]);
            ASSERT_EQ(worn.size(), own.size());
            for (std::size_t i = 0; i < worn.size(); ++i) {
                expect_near(worn[i].position, own[i].position);
                // The gear's facing survives being decoded, turned and encoded again.
                EXPECT_EQ(worn[i].normal, (std::array<std::uint8_t, 4>{0, 0, 127, 0}));
                EXPECT_EQ(worn[i].hull, (std::array<std::uint8_t, 4>{0, 127, 0, 0}));  // a zero hull sum is up
                // The first slot is rewritten to the body level's numbering; the slots without
                // weight are left at 0.
                EXPECT_EQ(worn[i].bones, (std::array<std::uint8_t, 4>{piece.body_bone_slot, 0, 0, 0}));
                EXPECT_EQ(worn[i].weights, own[i].weights);
            }
        }
    }
}

TEST(GearedMesh, GearFollowsALongerMovedBone) {
    const Body base = three_level_body();
    Body requested = base;
    // The bodies differ in this one bone, which carries the boots, so any movement comes from the
    // retarget.
    requested.skeleton[0].pivot = {0.0f, 1.0f, 0.0f};  // the root is twice as long and higher
    requested.skeleton[0].second_point = {0.0f, 1.2f, 0.0f};
    const GearFile gear = marked_gear();

    const auto mesh = build_geared_mesh(base, requested, gear, {0, 0, 0, packgen::kBootsCode, 0, 0, 0}, 0, nullptr);
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    const std::vector<MeshVertex> boots = with_material(*mesh, 2);
    const std::vector<MeshVertex> own = corners_of(gear.at(packgen::kBootsCode).levels[0]);
    ASSERT_EQ(boots.size(), own.size());
    for (std::size_t i = 0; i < boots.size(); ++i) {
        const Position& p = own[i].position;
        // The base pivot is at height 0.9 and the new one at 1.0. A corner at height 0.4 lies 0.5
        // below the old pivot, so it ends 1.0 below the new one, at 0. Width and depth double too,
        // since the ratio applies to all axes.
        expect_near(boots[i].position, {2.0f * p.x, 1.0f + 2.0f * (p.y - 0.9f), 2.0f * p.z});
    }
}

// A plate on the torso whose corners lie exactly on the body's torso corners.
GearFile gear_with_plate(float corner_z) {
    GearFile gear = marked_gear();
    // The bone list holds base skeleton bone 1, the bone of the torso, so place and skin can both
    // match the body.
    MeshLevel plate = packgen::quad_level({1}, 16, {Quad{0, 0, 0, 8, 8, {1, 2, 3, 255}}});
    for (MeshVertex& v : plate.vertices) {
        // The one thing that varies between cases: 0 or -0 lies on the body, 0.001 does not.
        v.position.z = corner_z;
        // Points along x, unlike the plane the welded plate ends up in, so the normal tells which
        // path a corner took.
        v.normal = {127, 0, 0, 0};
        v.material = 1;
    }
    // Slot 1 is also where the test's selection names this code; a family in another slot would be
    // refused.
    gear.emplace(kPlateCode, family_of(1, plate));
    return gear;
}

TEST(GearedMesh, GearCornersOnBaseVerticesWeldOntoTheRequestedBodyWithFlatNormals) {
    const Body base = three_level_body();
    Body moved = base;
    for (MeshLevel& level : moved.levels) {
        for (MeshVertex& v : level.vertices) {
            // Both height and depth change, so a welded corner cannot be mistaken for one left in
            // its old place.
            v.position = {v.position.x, v.position.y + 0.25f, v.position.x};  // tilted into the plane z = x
            // Byte 129 is -127 as a signed value, so this hull points along -z. That is not the up
            // fallback a plate without a hull would get.
            v.hull = {0, 0, 129, 0};
        }
    }
    Body renamed = moved;
    // The bone does not carry the torso, yet the match fails: each requested bone must have a
    // namesake in the base.
    renamed.skeleton[2].name = "skull";
    Body collapsed = moved;  // two torso corners of the base onto one place
    // Two base keys now lead to one requested key, which the backward map turns down.
    collapsed.levels[0].vertices[5].position = collapsed.levels[0].vertices[4].position;
    Body reskinned = moved;
    // The corner hangs on another bone than its base partner, so the influences differ. Level 0 is
    // the level built below, so changing it there is enough.
    reskinned.levels[0].vertices[4].bones = {2, 0, 0, 0};

    struct Case {
        const char* what;
        float corner_z;
        const Body* requested;
        bool welds;
    } cases[] = {
        {"on the body", 0.0f, &moved, true},
        {"negative zero matches zero", -0.0f, &moved, true},
        {"a requested bone the base lacks", 0.0f, &renamed, false},
        {"two base corners on one requested corner", 0.0f, &collapsed, false},
        {"a requested corner skinned otherwise", 0.0f, &reskinned, false},
        {"off the body", 0.001f, &moved, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GearFile gear = gear_with_plate(c.corner_z);
        // The base stays the unmoved body in all cases, because the plate was made to lie on that
        // one.
        const auto mesh = build_geared_mesh(base, *c.requested, gear, {0, kPlateCode, 0, 0, 0, 0, 0}, 0, nullptr);
        ASSERT_TRUE(mesh.has_value()) << mesh.error();
        const std::vector<MeshVertex> plate = with_material(*mesh, 1);
        const std::vector<MeshVertex> own = corners_of(gear.at(kPlateCode).levels[0]);
        const MeshLevel& torso_level = c.requested->levels[0];
        // The body's torso is its second quad: vertices 4 to 7, skinned to bone slot 1.
        ASSERT_EQ(plate.size(), 6u);
        for (std::size_t i = 0; i < plate.size(); ++i) {
            // Plate vertices 0 to 3 pair with torso vertices 4 to 7 in the same order.
            const MeshVertex& onto = torso_level.vertices[4 + gear.at(kPlateCode).levels[0].indices[i]];
            if (c.welds) {
                EXPECT_EQ(plate[i].position, onto.position);
                EXPECT_EQ(plate[i].hull, onto.hull);
                EXPECT_EQ(plate[i].bones, onto.bones);
                EXPECT_EQ(plate[i].weights, onto.weights);
                // (x1 - x0, 0, x1 - x0) x (0, y1 - y0, 0) with y falling: along (1, 0, -1).
                EXPECT_EQ(plate[i].normal, (std::array<std::uint8_t, 4>{90, 0, static_cast<std::uint8_t>(-90), 0}));
            } else {
                // The moved body's bones stand where the base's do, so a corner that is bent
                // instead of welded keeps its own place.
                expect_near(plate[i].position, {own[i].position.x, own[i].position.y, c.corner_z});
                EXPECT_EQ(plate[i].normal, (std::array<std::uint8_t, 4>{127, 0, 0, 0}));
                // Slot 1 of the body level's bone list; in the plate's own list the same bone was
                // slot 0.
                EXPECT_EQ(plate[i].bones, (std::array<std::uint8_t, 4>{1, 0, 0, 0}));
            }
            // Neither path touches the material.
            EXPECT_EQ(plate[i].material, 1);
        }
    }
}

TEST(GearedMesh, TheSeventhSlotComesLastAndOutsideTheShape) {
    const Body body = three_level_body();
    GearFile gear = marked_gear();
    MeshLevel cloak = packgen::quad_level({1}, 16, {Quad{0, 0, 0, 16, 16, {5, 5, 5, 255}}});
    for (MeshVertex& v : cloak.vertices) v.material = 2;
    // Slot 6, counted from 0, is the seventh slot.
    gear.emplace(kCloakCode, family_of(6, cloak));
    // The boots are left off, so material 2 is the cloak's alone.
    const auto mesh = build_geared_mesh(body, body, gear, {packgen::kHatCode, 0, 0, 0, 0, 0, kCloakCode}, 0, nullptr);
    ASSERT_TRUE(mesh.has_value()) << mesh.error();
    // Four body triangles and two of the hat give 18 corners, and the cloak adds 6.
    ASSERT_EQ(mesh->indices.size(), 18u + 6u);
    EXPECT_EQ(mesh->shape_index_count, 18u);
    for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
        // Holds in both directions: no cloak corner before 18 and no other corner from 18 on.
        EXPECT_EQ(mesh->vertices[i].material == 2, i >= 18) << i;
        EXPECT_EQ(mesh->indices[i], i);
    }
}

// One bone, 256 quads of 2 x 2 texels in as many colours on a 32-texel texture.
Body full_palette_body() {
    std::vector<Quad> quads;
    for (std::uint16_t c = 0; c < 256; ++c) {
        // Lays the quads out 16 to a row; number 17 starts at texel (2, 2). The first colour
        // channel is the quad's number, so no two quads share a colour.
        const auto x = static_cast<std::uint16_t>(2 * (c % 16));
        const auto y = static_cast<std::uint16_t>(2 * (c / 16));
        quads.push_back({0, x, y, static_cast<std::uint16_t>(x + 2), static_cast<std::uint16_t>(y + 2),
                         {static_cast<std::uint8_t>(c), 50, 60, 255}});
    }
    Body body;
    body.skeleton = {{"root", character::kRootParent, {0, 0, 0}, {0, 1, 0}}};
    // One level alone, so a face must have exactly one level, 32 texels wide, to be used.
    body.levels = {packgen::quad_level({0}, 32, quads)};
    return body;
}

TEST(GearedMesh, AFaceThatOverfillsThePaletteFailsAndTheBodyBuildsWithoutIt) {
    const Body body = full_palette_body();
    const std::vector<std::uint8_t>& texture = body.levels[0].texture;
    FaceLevel blinking{32, texture, texture};
    // Turns 0 into 255 in the first channel, a colour the last quad already has. The palette still
    // overflows, because the first quad's colour now needs one entry that blinks and one that does
    // not: 257 in all.
    blinking.blinking[0] ^= 0xFF;  // one texel of the first quad blinks
    const FaceLevel small{16, std::vector<std::uint8_t>(16 * 16 * 4), std::vector<std::uint8_t>(16 * 16 * 4)};

    struct Case {
        const char* what;
        FaceFile face;
        bool fails;
    } cases[] = {
        {"a blink colour beyond 256", {{blinking}}, true},
        {"a face of another side", {{small}}, false},
        {"a face with a level the body lacks", {{blinking, small}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With nothing worn, an empty gear file is enough for the fit.
        const auto mesh = build_geared_mesh(body, body, {}, kNone, 0, &c.face);
        if (c.fails) {
            EXPECT_EQ(mesh, std::unexpected(kAtlasColourLimit));
        } else {
            ASSERT_TRUE(mesh.has_value()) << mesh.error();
            // A face that does not fit is not an error: it is dropped, and the atlas carries no
            // expressions.
            EXPECT_FALSE(mesh->atlas.expressions.has_value());
        }
    }
    const auto plain = build_geared_mesh(body, body, {}, kNone, 0, nullptr);
    ASSERT_TRUE(plain.has_value()) << plain.error();
    // Exactly 256 colours still fit, so the failure above comes from the face and not from the
    // body.
    EXPECT_EQ(plain->atlas.colours.size(), 256u);
    // Two triangles, or six corners, for each quad.
    EXPECT_EQ(plain->indices.size(), 256u * 6u);
}

TEST(GearedMesh, TheFitsRefusalsComeBackUnchanged) {
    const Body body = three_level_body();
    Body one_level = body;
    // Level 0 is still there, so asking for level 1 is what gets refused.
    one_level.levels.resize(1);
    const GearFile gear = marked_gear();
    struct Case {
        const char* what;
        const Body* requested;
        GearSelection selection;
        std::size_t level;
        Refusal refusal;
    } cases[] = {
        {"a code the range lacks", &body, {999, 0, 0, 0, 0, 0, 0}, 0, kMissingFamily},
        {"the hat in the boots' slot", &body, {0, 0, 0, packgen::kHatCode, 0, 0, 0}, 0, kWrongSlot},
        {"a level the body lacks", &one_level, kHatAndBoots, 1, kMissingBodyLevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares the whole result, so a mesh or a different refusal fails the test as well.
        EXPECT_EQ(build_geared_mesh(body, *c.requested, gear, c.selection, c.level, nullptr),
                  std::unexpected(c.refusal));
    }
}

TEST(AtlasCoordinate, MovesScalesRoundsHalfAwayAndClamps) {
    struct Case {
        std::uint16_t coordinate, piece_side;
        std::int32_t offset;
        std::uint16_t atlas_side, expected;
    } cases[] = {
        {32768, 16, 10, 128, 9216},  // (524288 + 655350) / 128 = 9215.92
        {1, 1, 0, 2, 1},             // exactly one half rounds up
        {0, 16, 0, 128, 0},
        {65535, 16, 112, 128, 65535},  // the far edge of a piece placed at the far edge
        {65535, 16, 113, 128, 65535},  // past the atlas: clamped
        {100, 16, -5, 128, 0},         // before it: clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.coordinate << " offset " << c.offset);
        // The two clamped cases work out as 65535 * 129 / 128 = 66047, above the range, and (1600
        // - 327675) / 128 = -2547.5, below it.
        EXPECT_EQ(atlas_coordinate(c.coordinate, c.piece_side, c.offset, c.atlas_side), c.expected);
    }
}

TEST(BoneRetarget, FramesFollowTheBoneAndFallBackWhenItHasNoLength) {
    struct Case {
        const char* what;
        Position pivot, tip;
        BoneFrame frame;
    } cases[] = {
        {"along y", {0, 1, 0}, {0, 3, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"no length points up", {2, 2, 2}, {2, 2, 2}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"along z takes the x guide", {0, 0, 0}, {0, 0, 2}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact comparison works here because the lengths are 0 or 2, which divide without
        // rounding, and a -0.0 from the cross product equals 0.0.
        EXPECT_EQ(bone_frame({"b", 0, c.pivot, c.tip}), c.frame);
    }
    const character::Bone short_bone{"a", 0, {0, 0, 0}, {0, 1, 0}};
    const character::Bone long_bone{"a", 0, {1, 0, 0}, {1, 3, 0}};
    const character::Bone point{"a", 0, {0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(bone_retarget(short_bone, long_bone).ratio, 3.0f);
    // A base bone without length gives a ratio of 1, not infinity.
    EXPECT_EQ(bone_retarget(point, long_bone).ratio, 1.0f);
    EXPECT_EQ(bone_retarget(short_bone, long_bone).requested_pivot, (Vec3{1, 0, 0}));
}

TEST(SkinKey, MergesInfluencesByBoneAndOrdersThem) {
    MeshVertex v;
    v.position = {-0.0f, 1.0f, 2.0f};
    v.bones = {2, 0, 1, 3};
    // Through the table below, slots 2 and 0 both name bone 7, giving 100 + 55 = 155; slot 1 names
    // bone 5 and slot 3 names bone 9, with 50 each. Sorted by bone that is 5, 7, 9 and an empty
    // slot.
    v.weights = {100, 55, 50, 50};
    const std::vector<std::uint8_t> bones = {7, 5, 7, 9};  // slots 0 and 1 name one bone
    const SkinKey key = skin_key(v, bones);
    // The second and third values are the float bit patterns of 1.0 and 2.0; the first shows -0.0
    // stored as plain zero.
    EXPECT_EQ(key.position, (std::array<std::uint32_t, 3>{0u, 0x3F800000u, 0x40000000u}));
    EXPECT_EQ(key.influences, (std::array<SkinInfluence, 4>{{{5, 50}, {7, 155}, {9, 50}, {0, 0}}}));

    // Through a second table two bones become one; a zero weight adds nothing.
    v.weights = {100, 0, 50, 105};
    // Indexed by the bone numbers from the first table, so it needs entries up to 9. Bones 5, 7
    // and 9 all become 4, and 100 + 50 + 105 makes 255.
    const std::vector<std::uint8_t> second = {0, 0, 0, 0, 0, 4, 0, 4, 0, 4};
    EXPECT_EQ(skin_key(v, bones, second).influences, (std::array<SkinInfluence, 4>{{{4, 255}, {0, 0}, {0, 0}, {0, 0}}}));
}

}  // namespace
}  // namespace qm::gear
