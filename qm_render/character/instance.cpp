/*
 * Writes a posed character's block for the instance buffer, skins points on the processor to find
 * how low a body reaches, and sorts clips by how they hold it to the ground. Bones are reached in
 * two steps: a cluster's slot picks an entry of the level's bone list, and that entry picks the
 * skeleton's matrix. write_instance lays the matrices out in the order of the same list.
 * lowest_skinned_height builds on skin_vertex, while the clip test stands apart and uses the
 * clip's name, frames and rate.
 */
#include "qm_render/character/instance.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>

#include "qm_core/result.hpp"

namespace qm::character {

namespace {

// Shifting out the low byte first gives the same bytes on any host: 1.0f, 0x3F800000, is written
// as 00 00 80 3F.
void append_f32(std::vector<std::uint8_t>& bytes, float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

float dot_point(const Vec4& row, const Vec3& p) { return row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3]; }

// Clip names that stand on the ground, besides "climb_top" once it is up.
constexpr std::string_view kStandingClips[] = {
    "run",
    "sit",
    "use",
    "hit",
    "idle",
    "walk",
    "roll",
    "cast",
    "death",
    "brace",
    "turn_l",
    "turn_r",
    "attack",
    "get_up",
    "strafe_l",
    "strafe_r",
    "attack_b",
    "walk_back",
    "jump_land",
    "land_hard",
    "door_push",
    "hit_heavy",
    "hit_react",
    "fish_cast",
    "fish_reel",
    "jump_start",
    "cast_start",
    "dodge_lean",
    "vault_back",
    "combat_idle",
    "shield_slam",
    "block_brace",
    "taunt_shout",
    "bow_release",
    "attack_heavy",
    "cast_release",
    "stealth_idle",
    "stealth_walk",
    "gather_reach",
    "boat_sit_helm",
    "chop_log_loop",
    "bow_draw_loop",
    "melee_2h_swing",
    "kick_interrupt",
    "bow_quick_shot",
    "cast_heal_loop",
    "fish_idle_loop",
    "mine_vein_loop",
    "chop_tree_loop",
    "cast_aoe_pulse",
    "bow_volley_loop",
    "torch_hold_idle",
    "melee_1h_swing_a",
    "melee_1h_swing_b",
    "ground_slam_cone",
    "cast_direct_loop",
    "cast_summon_loop",
    "combat_idle_melee",
    "cast_heal_release",
    "shrine_pray_learn",
    "combat_idle_ranged",
    "combat_idle_caster",
    "cast_instant_flick",
    "gather_ground_loop",
    "boat_sit_passenger",
    "cast_direct_release",
    "cast_summon_release",
    "melee_heavy_finisher",
};

}  // namespace

void write_instance(std::vector<std::uint8_t>& bytes, const std::array<float, 4>& tint, std::int8_t expression,
                    const Mat4& model, std::span<const Mat4> bones, std::span<const std::uint8_t> level_bones) {
    bytes.reserve(bytes.size() + kInstanceHeaderBytes + 64 * level_bones.size());
    for (const float v : tint) append_f32(bytes, v);
    append_f32(bytes, static_cast<float>(expression));
    // Four tint values, the expression and these 11 zeros make 16 floats, the 64 bytes of
    // kInstanceHeaderBytes.
    for (int i = 0; i < 11; ++i) append_f32(bytes, 0.0f);
    for (const std::uint8_t b : level_bones) {
        check(b < bones.size(), "a checked level's bone list names bones of its skeleton");
        // The bone's matrix acts first and the model's second, so the model also scales and turns
        // the bone's offset.
        for (const float v : mat4::mul(model, bones[b])) append_f32(bytes, v);
    }
}

Vec4 skin_vertex(const SkinCluster& cluster, std::span<const Mat4> bones, std::span<const std::uint8_t> level_bones,
                 std::size_t row) {
    check(row < 3, "a skinned row is x, y or z");
    Vec4 out{};
    for (std::size_t k = 0; k < 4; ++k) {
        // Skipped before the check below, so a slot without weight may hold any bone number.
        if (cluster.weights[k] == 0) continue;
        check(cluster.bones[k] < level_bones.size() && level_bones[cluster.bones[k]] < bones.size(),
              "a checked vertex's bone slots name bones of its level");
        const Mat4& m = bones[level_bones[cluster.bones[k]]];
        // A weight of 255 is a full share and 51 is 0.2. The sum is not normalised, so weights
        // that add up to less pull the point towards the origin.
        const float w = static_cast<float>(cluster.weights[k]) / 255.0f;
        // Matrices are column-major: row 1 is read from elements 1, 5, 9 and 13.
        for (std::size_t c = 0; c < 4; ++c) out[c] += w * m[c * 4 + row];
    }
    return out;
}

float lowest_skinned_height(const CharacterShape& shape, std::span<const Mat4> bones,
                            std::span<const std::uint8_t> level_bones, float limit) {
    float lowest = std::numeric_limits<float>::infinity();
    const auto keep = [&](float y) {
        if (!std::isnan(y)) lowest = std::min(lowest, y);
    };
    std::vector<std::array<float, 2>> points;  // (y, z)
    for (const SkinCluster& cluster : shape.clusters) {
        // A cluster's points share their bones and weights, so two blended rows serve them all.
        const Vec4 row_y = skin_vertex(cluster, bones, level_bones, 1);
        const Vec4 row_z = skin_vertex(cluster, bones, level_bones, 2);
        for (const Vec3& p : cluster.positions) {
            const float y = dot_point(row_y, p);
            const float z = dot_point(row_z, p);
            // Points past the limit are stored too, because the edges count through the points of
            // all clusters in order.
            points.push_back({y, z});
            // Negated so that a point exactly on the limit counts, and so does one whose z is NaN.
            if (!(z > limit)) keep(y);
        }
    }
    for (const auto& [a, b] : shape.edges) {
        check(a < points.size() && b < points.size(), "a shape's edges join its points");
        const auto [ya, za] = points[a];
        const auto [yb, zb] = points[b];
        // Both comparisons are strict, so zb - za is never zero; an end on the limit was already
        // kept above. With limit 1, an edge from height 0 at z 0.5 to height -8 at z 1.5 crosses
        // at 0 + 0.5 / 1 * -8 = -4.
        if ((za < limit && limit < zb) || (zb < limit && limit < za)) keep(ya + (limit - za) / (zb - za) * (yb - ya));
    }
    return lowest;
}

ClipKind AnimationSet::clip_kind(const Body& body, std::uint64_t clip, float time) {
    if (clip >= body.clips.size() || body.clips[clip].frames.empty()) return ClipKind::Standing;
    const Clip& c = body.clips[clip];
    if (c.name == "ride") return ClipKind::Riding;
    if (c.name == "climb_top") {
        // The climb lasts for 80% of the clip: 11 frames at 10 a second give 10 * 0.8 / 10 = 0.8
        // seconds. A rate of 0 counts as 1 to avoid dividing by zero, and the early return above
        // keeps size() - 1 from wrapping.
        const float up = static_cast<float>(c.frames.size() - 1) * 0.8f /
                         static_cast<float>(std::max<std::uint8_t>(c.frame_rate, 1));
        return time < up ? ClipKind::ClimbingOut : ClipKind::Standing;
    }
    // The name must match exactly, case included. A name that is not listed counts as Free, so a
    // new clip that stands on the ground has to be added to the list.
    const bool standing = std::find(std::begin(kStandingClips), std::end(kStandingClips), c.name) !=
                          std::end(kStandingClips);
    return standing ? ClipKind::Standing : ClipKind::Free;
}

}  // namespace qm::character
