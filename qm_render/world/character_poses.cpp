/*
 * Turns the frame's character draws into one packed buffer of bone matrices and a list of entries
 * that index into it. A draw first gets its build and level, then has to pass the view test and
 * the buffer limit; only then is it posed, lifted to the ground, given a face and written. Slots
 * advance only for listed characters, so an entry's first slot always matches where its matrices
 * lie. The loop also updates the caller's cache and counters, while the helpers for face, clip
 * kind and lift depend on their arguments alone.
 */
#include "qm_render/world/character_poses.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_core/result.hpp"
#include "qm_render/character/instance.hpp"
#include "qm_render/character/pose.hpp"

namespace qm::world {

using character::ClipKind;

// The multiplication spreads neighbouring ids, and two ranges of the high bits then pick the
// period, from 3 to just under 5.5 s, and a phase within it. Id 1 gives remainders 889 and 125, so
// a period of 5.2225 s and a phase of about 0.65 s: its first blink starts at about 4.57 s.
std::uint8_t expression_of(std::uint64_t entity_id, float seconds, bool talking) {
    const std::uint64_t g = entity_id * 0x9E3779B97F4A7C15ull;
    const float period = static_cast<float>((g >> 40) % 1000) / 400.0f + 3.0f;
    const float phase = static_cast<float>((g >> 50) % 1000) / 1000.0f * period;
    // Negative times count as 0; fmod of a negative sum would be negative and read as a blink.
    const float t = std::max(seconds, 0.0f);
    if (std::fmod(phase + t, period) < 0.13f) return 1;
    if (talking) {
        // The mouth runs 3.6 cycles a second, each about 0.15 s open and 0.125 s shut.
        const float mouth = phase + 3.6f * t;
        return mouth - std::floor(mouth) < 0.55f ? 2 : 0;
    }
    return 0;
}

character::ClipKind draw_clip_kind(const character::Body& body, const character::CharacterDraw& draw) {
    const ClipKind first = character::AnimationSet::clip_kind(body, draw.base_clip, draw.base_time);
    // The index is checked before the clip is read, and a clip without frames counts as absent.
    const bool second = draw.fade_present == 1 && draw.fade_weight > 0.0f && draw.previous_clip < body.clips.size() &&
                        !body.clips[draw.previous_clip].frames.empty();
    if (!second) return first;
    const ClipKind other = character::AnimationSet::clip_kind(body, draw.previous_clip, draw.previous_time);
    if (draw.fade_weight >= 1.0f) return other;
    // Relies on the order of the enum's values: free is lowest and climbing out highest, so a
    // blend of standing and climbing out counts as climbing out.
    return std::max(first, other);
}

float ground_lift(const character::CharacterShape& shape, std::span<const Mat4> bones,
                  std::span<const std::uint8_t> level_bones, ClipKind kind, float size) {
    float lowest = std::numeric_limits<float>::infinity();
    if (kind == ClipKind::Standing) {
        for (const character::SkinCluster& cluster : shape.clusters) {
            // One matrix row for each cluster is enough, since only the height is wanted: each
            // vertex then costs a single dot product.
            const Vec4 row = character::skin_vertex(cluster, bones, level_bones, 1);
            for (const Vec3& p : cluster.positions) {
                const float y = row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3];
                if (!std::isnan(y)) lowest = std::min(lowest, y);
            }
        }
    } else if (kind == ClipKind::ClimbingOut) {
        lowest = character::lowest_skinned_height(shape, bones, level_bones, 0.14f * size);
    } else {
        return 0.0f;
    }
    // A lowest point of -0.02 gives a lift of 0.02005, and one of 0.5 gives 0. With no vertices
    // the lowest stays infinite, which also ends as 0.
    return std::max(0.00005f - lowest, 0.0f);
}

std::set<std::uint64_t> unlifted_bodies(const scene::Scene& scene) {
    std::set<std::uint64_t> out;
    for (const auto& [code, mount] : scene.mounts) out.insert(mount.body);
    for (const auto& [code, body] : scene.creatures) out.insert(body);
    return out;
}

namespace {

Mat4 placement(const Vec3& at, float heading) {
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    // Matrices are stored by columns, with the translation in elements 12 to 14. A quarter turn of
    // heading takes +x to +z.
    const Mat4 turn{c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
    const Mat4 move{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1};
    return mat4::mul(move, turn);
}

float length3(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The window round the head point, when the camera is outside the character and in front of it.
std::optional<Vec4> window_of(const Vec3& at, float size, float opening, const CharacterViewInputs& view) {
    const Vec3 head{at[0], at[1] + 0.55f * size, at[2]};
    const float distance = length3(head);
    // Written as a negated comparison so that a NaN distance is refused too.
    if (!(distance > 0.5f * size)) return std::nullopt;
    const Vec4 clip = mat4::transform(view.view_proj, {head[0], head[1], head[2], 1.0f});
    if (!(clip[3] > view.near)) return std::nullopt;
    // Moves the head point 0.35 of the size towards the camera, and the window's depth is taken
    // there. For size 1.8 at distance 6.3 the factor is 0.9. The distance test above keeps it over
    // 0.3.
    const float pull = 1.0f - 0.35f * size / distance;
    const Vec4 nearer = mat4::transform(view.view_proj, {head[0] * pull, head[1] * pull, head[2] * pull, 1.0f});
    // Projects a radius of 0.75 of the size: with size 1.8, a 90 degree field of view and a clip w
    // of 5, a full opening gives 0.27.
    const float radius = std::min(opening, 1.0f) * 0.75f * size / (std::tan(view.fov_y / 2.0f) * clip[3]);
    return Vec4{clip[0] / clip[3], clip[1] / clip[3], radius, nearer[2] / nearer[3]};
}

}  // namespace

CharacterFrame prepare_characters(CharacterGpuCache& cache, std::span<const character::CharacterDraw> draws,
                                  const gpu::ContinentGpu& continent, const CharacterViewInputs& view,
                                  CharacterCounters& counters) {
    CharacterFrame frame;
    const scene::Scene& scene = continent.scene;
    if (!scene.bodies) return frame;
    const std::vector<character::Body>& bodies = *scene.bodies;
    const gpu::CharacterTextures& defaults = continent.default_bodies;
    // Kept apart from the unlifted set, which also holds creatures: this one only decides which
    // counter a character goes to.
    std::set<std::uint64_t> mount_bodies;
    for (const auto& [code, mount] : scene.mounts) mount_bodies.insert(mount.body);
    const std::set<std::uint64_t> unlifted = unlifted_bodies(scene);
    const BuildChoiceInputs choice{scene.builds, &continent.build_link.jobs, view.camera, view.full_detail};

    std::uint32_t slot = 0;
    for (const character::CharacterDraw& draw : draws) {
        // The draw names a default slot, not a body; slot_builds turns it into the body index.
        // Both arrays are indexed below, so both sizes are checked.
        if (draw.body >= defaults.slots.size() || draw.body >= defaults.slot_builds.size()) continue;
        const std::uint64_t b = defaults.slot_builds[draw.body];
        if (b >= bodies.size()) continue;
        const character::Body& body = bodies[b];
        const ChosenBuild chosen = choose_build(cache, draw, b, body, choice);
        // Counted before the view test, so characters that end up unlisted are included.
        if (chosen.exact) ++counters.exact_builds;

        const float r = body.height;
        // Subtracted in double and only then narrowed: at 100000 m a float moves in steps of about
        // 8 mm, which would make characters jitter.
        const Vec3 at{static_cast<float>(draw.position[0] - view.camera[0]),
                      static_cast<float>(draw.position[1] - view.camera[1]),
                      static_cast<float>(draw.position[2] - view.camera[2])};
        // The box reaches one height to each side, 0.2 below the placement and 1.2 above it,
        // leaving room for poses that leave the body's upright outline.
        if (!view.frustum.intersects_box({at[0] - r, at[1] - 0.2f * r, at[2] - r},
                                         {at[0] + r, at[1] + 1.2f * r, at[2] + r}))
            continue;

        // The set drawn and its bone list share one level: the cached build's own when one is
        // drawn, else the level asked for.
        const std::uint64_t level = chosen.cached ? chosen.cached->level : chosen.level;
        const gear::CharacterGpu* set = chosen.cached ? cache.find(chosen.cached->key, level) : nullptr;
        if (set == nullptr) {
            if (level >= defaults.slots[draw.body].size()) continue;
            set = &defaults.slots[draw.body][level];
        }
        if (level >= body.levels.size()) continue;
        const std::vector<std::uint8_t>& level_bones = body.levels[level].bones;
        // One header matrix and one for each bone, 64 bytes apiece: 20 bones in slot 0 end at byte
        // 1344. A limit of 0 means none. A character that does not fit is skipped, but a later one
        // with fewer bones may still fit.
        const std::uint64_t slot_end = (std::uint64_t{slot} + 1 + level_bones.size()) * 64;
        if (view.bone_bytes_limit != 0 && slot_end > view.bone_bytes_limit) continue;

        // Done after the last test that can skip the draw, so only characters really listed are
        // marked.
        if (chosen.cached) mark_shown(cache, draw.entity_key, *chosen.cached);
        auto& by_level = mount_bodies.contains(b) ? counters.mounts_by_level : counters.others_by_level;
        ++by_level[std::min<std::uint64_t>(level, 2)];

        const character::BodyPose pose = character::sample_pose(body, draw);
        const std::vector<Mat4> matrices = character::bone_matrices(body, pose);
        const ClipKind kind = draw_clip_kind(body, draw);
        Vec3 placed = at;
        if ((kind == ClipKind::Standing || kind == ClipKind::ClimbingOut) && !unlifted.contains(b))
            placed[1] += ground_lift(set->shape, matrices, level_bones, kind, r);

        const std::uint8_t expression = expression_of(draw.entity_key, view.animation_seconds, draw.talking);
        character::write_instance(frame.bones, draw.tint, static_cast<std::int8_t>(expression),
                                  placement(placed, draw.heading), matrices, level_bones);
        frame.entries.push_back({chosen.cached ? std::optional(chosen.cached->key) : std::nullopt, draw.body, level,
                                 slot, length3(at)});
        ++counters.listed;

        // A radius of 0 means no window yet. If window_of gives none, a later character may still
        // open it.
        if (frame.window[2] == 0.0f && draw.window_opening > 0.0f) {
            if (auto window = window_of(placed, r, draw.window_opening, view)) frame.window = *window;
        }
        // Must advance by exactly the matrices written above, or later entries would point at
        // another character's bones.
        slot += 1 + static_cast<std::uint32_t>(level_bones.size());
    }
    return frame;
}

}  // namespace qm::world
