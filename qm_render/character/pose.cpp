/*
 * Turns a body's clips and a CharacterDraw into one matrix per bone. sample_pose layers the clips
 * in a fixed order, base, fade, overlay, additive and then pitch, each step changing the pose left
 * by the one before; bone_matrices then walks the skeleton from parents to children. The functions
 * share no state, and a clip that cannot be used simply drops its layer.
 */
#include "qm_render/character/pose.hpp"

#include <algorithm>
#include <cmath>

#include "qm_core/result.hpp"

namespace qm::character {

namespace {

using quaternion::kIdentity;

// Inline forms for the per-bone loops, where a call per quaternion costs as much as its maths.
inline Quaternion product(const Quaternion& a, const Quaternion& b) {
    // The order matters: product(a, b) turns by b first and then by a.
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

inline Quaternion unit(const Quaternion& q) {
    const float l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    // Written as a negated comparison so that a length that is not a number also gives the
    // identity.
    if (!(l > 1e-6f)) return kIdentity;
    return {q.w / l, q.x / l, q.y / l, q.z / l};
}

}  // namespace

namespace quaternion {

Quaternion multiply(const Quaternion& a, const Quaternion& b) { return product(a, b); }

Quaternion conjugate(const Quaternion& q) { return {q.w, -q.x, -q.y, -q.z}; }

Quaternion normalise(const Quaternion& q) { return unit(q); }

}  // namespace quaternion

namespace {

constexpr float kMaxPitch = 0.6108653f;  // 35 degrees

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// max(t, 0), with a time that is not a number taken as 0.
float not_negative(float t) { return t > 0.0f ? t : 0.0f; }

inline Quaternion nlerp(const Quaternion& a, const Quaternion& b, float t) {
    const float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // q and -q are the same rotation, so `b` is flipped onto the side of `a`. Without this,
    // halfway between (1, 0, 0, 0) and (-1, 0, 0, 0) the sum would be zero.
    const float s = d < 0.0f ? -1.0f : 1.0f;
    const float u = 1.0f - t;
    return unit(
        {a.w * u + s * b.w * t, a.x * u + s * b.x * t, a.y * u + s * b.y * t, a.z * u + s * b.z * t});
}

Position mix(const Position& a, const Position& b, float t) {
    const float u = 1.0f - t;
    return {a.x * u + b.x * t, a.y * u + b.y * t, a.z * u + b.z * t};
}

// Shifting a 64-bit value by 64 or more is undefined, so bones from 64 on count as unmasked.
bool masked(std::uint64_t mask, std::size_t bone) { return bone < 64 && ((mask >> bone) & 1u) != 0; }

// `a` blended toward `b` in place: the rotations that both hold, then the root.
void lerp_into(BodyPose& a, const BodyPose& b, float t) {
    const std::size_t n = std::min(a.rotations.size(), b.rotations.size());
    // Bones that only `a` holds are cut off here; bone_matrices later gives them the identity.
    a.rotations.resize(n);
    for (std::size_t i = 0; i < n; ++i) a.rotations[i] = nlerp(a.rotations[i], b.rotations[i], t);
    a.root_rotation = nlerp(a.root_rotation, b.root_rotation, t);
    a.offset = mix(a.offset, b.offset, t);
}

void blend_into(BodyPose& a, const BodyPose& b, std::uint64_t mask, float wm, float wo) {
    wm = clamp01(wm);
    wo = clamp01(wo);
    const std::size_t n = std::min(a.rotations.size(), b.rotations.size());
    a.rotations.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        a.rotations[i] = nlerp(a.rotations[i], b.rotations[i], masked(mask, i) ? wm : wo);
    // The root follows the unmasked weight, so an overlay confined to the upper body does not move
    // the whole figure.
    a.root_rotation = nlerp(a.root_rotation, b.root_rotation, wo);
    a.offset = {a.offset.x + (b.offset.x - a.offset.x) * wo, a.offset.y + (b.offset.y - a.offset.y) * wo,
                a.offset.z + (b.offset.z - a.offset.z) * wo};
}

// A clip returned from here has at least one frame, which the additive step relies on when it
// takes frame 0.
const Clip* usable_clip(const Body& body, std::uint64_t clip) {
    if (clip >= body.clips.size() || body.clips[clip].frames.empty()) return nullptr;
    return &body.clips[clip];
}

Mat4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

}  // namespace

namespace pose {

BodyPose lerp(const BodyPose& a, const BodyPose& b, float t) {
    BodyPose out = a;
    lerp_into(out, b, t);
    return out;
}

BodyPose blend(const BodyPose& a, const BodyPose& b, std::uint64_t mask, float masked_weight, float other_weight) {
    BodyPose out = a;
    blend_into(out, b, mask, masked_weight, other_weight);
    return out;
}

}  // namespace pose

BodyPose sample_clip(const Clip& clip, float time) {
    const std::size_t n = clip.frames.size();
    if (n == 0) return {};
    if (n == 1) return clip.frames[0];
    // Time wraps round the clip. With 4 frames at rate 10, time 0.35 gives f = 3.5: halfway from
    // frame 3 back to frame 0.
    float f = std::fmod(static_cast<float>(clip.frame_rate) * not_negative(time), static_cast<float>(n));
    if (!(f >= 0.0f)) f = 0.0f;  // an infinite time
    const std::size_t i = std::min(static_cast<std::size_t>(std::floor(f)), n - 1);
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    BodyPose out = clip.frames[i];
    lerp_into(out, clip.frames[j], f - static_cast<float>(i));
    return out;
}

// A stored mask wins. Otherwise it is the spine and everything below it, found in one pass because
// parents come first: with hips 0, spine 1 and chest 2 in a chain the mask is 6. Zero means there
// is no spine.
std::uint64_t upper_body_mask(const Body& body) {
    if (body.upper_body_mask != 0) return body.upper_body_mask;
    std::uint64_t mask = 0;
    const std::size_t count = std::min<std::size_t>(body.skeleton.size(), 64);
    for (std::size_t i = 0; i < count; ++i) {
        const Bone& bone = body.skeleton[i];
        if (bone.name == "spine" || (bone.parent != kRootParent && masked(mask, bone.parent)))
            mask |= std::uint64_t{1} << i;
    }
    return mask;
}

float held_time(const Clip& clip, float time) {
    const std::size_t n = std::max<std::size_t>(clip.frames.size(), 1);
    const float fps = static_cast<float>(std::max<std::uint8_t>(clip.frame_rate, 1));
    // Stops just short of the last frame, since sample_clip would blend onward from it into frame
    // 0. Five frames at rate 10 hold at 0.3999; a single frame holds at 0.
    const float last = std::max(static_cast<float>(n - 1) / fps - 0.0001f, 0.0f);
    return std::min(not_negative(time), last);
}

BodyPose rest_pose(const Body& body) {
    BodyPose pose;
    pose.rotations.assign(body.skeleton.size(), kIdentity);
    return pose;
}

BodyPose sample_pose(const Body& body, const CharacterDraw& draw) {
    const Clip* base = usable_clip(body, draw.base_clip);
    BodyPose p = base ? sample_clip(*base, draw.base_time) : rest_pose(body);

    if (draw.fade_present == 1 && draw.fade_weight > 0.0f) {
        if (const Clip* previous = usable_clip(body, draw.previous_clip))
            lerp_into(p, sample_clip(*previous, draw.previous_time), std::min(draw.fade_weight, 1.0f));
    }

    const std::uint64_t upper = upper_body_mask(body);
    // Stays 0 without a usable overlay, which also switches off the pitch at the end.
    float m = 0.0f;
    if (draw.overlay_present && draw.overlay_weight > 0.0f) {
        if (const Clip* overlay = usable_clip(body, draw.overlay_clip)) {
            const float t = is_looping_clip(overlay->name) ? draw.overlay_time : held_time(*overlay, draw.overlay_time);
            m = std::min(draw.overlay_weight, 1.0f);
            // With no mask every bone takes the second weight, so it must be the full one.
            // Otherwise weight 0.8 and share 0.25 give 0.8 above and 0.2 below.
            const float lower = upper != 0 ? m * clamp01(draw.overlay_lower_share) : m;
            blend_into(p, sample_clip(*overlay, t), upper, m, lower);
        }
    }

    if (draw.additive_present && draw.additive_weight > 0.0f && !p.rotations.empty()) {
        if (const Clip* additive = usable_clip(body, draw.additive_clip)) {
            const BodyPose s = sample_clip(*additive, held_time(*additive, draw.additive_time));
            const BodyPose& reference = additive->frames[0];
            const float a = std::min(draw.additive_weight, 1.0f);
            const std::size_t n =
                std::min({p.rotations.size(), reference.rotations.size(), s.rotations.size()});
            for (std::size_t i = 0; i < n; ++i) {
                // Without a mask every bone but the roots takes part.
                const bool selected = upper != 0 ? masked(upper, i)
                                                 : i < body.skeleton.size() && body.skeleton[i].parent != kRootParent;
                if (!selected) continue;
                // The turn since the clip's first frame; at that frame it is the identity and the
                // bone stays as it is.
                const Quaternion d = product(s.rotations[i], quaternion::conjugate(reference.rotations[i]));
                const float sa = (d.w < 0.0f ? -1.0f : 1.0f) * a;
                const float u = 1.0f - a;
                // A blend from the identity toward that turn by `a`, with the sign above choosing
                // the shorter way.
                const Quaternion e = unit({u * 1.0f + sa * d.w, u * 0.0f + sa * d.x,
                                                            u * 0.0f + sa * d.y, u * 0.0f + sa * d.z});
                p.rotations[i] = unit(product(e, p.rotations[i]));
            }
        }
    }

    const float angle = std::clamp(draw.pitch, -kMaxPitch, kMaxPitch) * m;
    if (std::fabs(angle) > 1e-4f) {
        // A quaternion holds half its angle, so a quarter here turns each bone by half the pitch.
        // Spine and chest, one below the other, add up to the whole.
        const Quaternion r{std::cos(angle / 4.0f), std::sin(angle / 4.0f), 0.0f, 0.0f};
        const std::size_t n = std::min(p.rotations.size(), body.skeleton.size());
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& name = body.skeleton[i].name;
            if (name == "spine" || name == "chest")
                p.rotations[i] = unit(product(r, p.rotations[i]));
        }
    }
    return p;
}

Mat4 rotation_matrix(const Quaternion& q) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    // Stored column by column, like translation(), and correct only for a unit quaternion.
    return {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z),        2.0f * (x * z - w * y),        0.0f,
            2.0f * (x * y - w * z),        1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x),        0.0f,
            2.0f * (x * z + w * y),        2.0f * (y * z - w * x),        1.0f - 2.0f * (x * x + y * y), 0.0f,
            0.0f,                          0.0f,                          0.0f,                          1.0f};
}

std::vector<Mat4> bone_matrices(const Body& body, const BodyPose& pose) {
    std::vector<Mat4> out(body.skeleton.size());
    for (std::size_t i = 0; i < body.skeleton.size(); ++i) {
        const Bone& bone = body.skeleton[i];
        if (bone.parent == kRootParent) {
            // A root takes its place from the pose's offset and root rotation; its own pivot and
            // entry in `rotations` are not used.
            out[i] = mat4::mul(translation(pose.offset.x, pose.offset.y, pose.offset.z),
                               rotation_matrix(pose.root_rotation));
            continue;
        }
        check(bone.parent < i, "a checked skeleton lists parents before their children");
        const Quaternion& q = i < pose.rotations.size() ? pose.rotations[i] : kIdentity;
        const Position& c = bone.pivot;
        // Read from the right: the pivot goes to the origin, the bone turns, the pivot goes back,
        // and the parent's matrix follows. With an identity rotation the bone just moves with its
        // parent.
        out[i] = mat4::mul(mat4::mul(mat4::mul(out[bone.parent], translation(c.x, c.y, c.z)), rotation_matrix(q)),
                           translation(-c.x, -c.y, -c.z));
    }
    return out;
}

// Decides whether an overlay repeats or holds its end; the additive clip is held whatever its
// name.
bool is_looping_clip(std::string_view name) {
    return (name.size() >= 5 && name.ends_with("_loop")) || name == "cast" || name == "block_brace" ||
           name == "torch_hold_idle";
}

}  // namespace qm::character
