/*
 * Turns one character draw into two, a rider and its mount, by posing both bodies and measuring
 * where the saddle and the pelvis end up. Both points are taken relative to the draw's position
 * and under the same heading, so their difference is how far the rider has to move. The checks
 * come first, and until they pass nothing but the original draw is appended. The poses are sampled
 * anew on each call and nothing is kept.
 */
#include "qm_render/character/rider.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "qm_render/character/pose.hpp"

namespace qm::character {

namespace {

// The first item with that name wins; names are compared exactly.
template <typename T>
std::optional<std::size_t> find_named(const std::vector<T>& items, std::string_view name) {
    const auto at = std::find_if(items.begin(), items.end(), [&](const T& item) { return item.name == name; });
    if (at == items.end()) return std::nullopt;
    return static_cast<std::size_t>(at - items.begin());
}

// Where a bind-pose point of one bone of the drawn body lies, relative to the draw's position.
Vec4 posed_point(const Body& body, const CharacterDraw& draw, const Mat4& heading, std::size_t bone,
                 const Position& point) {
    const std::vector<Mat4> matrices = bone_matrices(body, sample_pose(body, draw));
    // The heading stands on the left, so it turns the point after the pose has been applied. The
    // bone number must lie within the skeleton, as one from find_named does.
    return mat4::transform(mat4::mul(heading, matrices[bone]), {point.x, point.y, point.z, 1.0f});
}

}  // namespace

// A quarter turn takes (x, y, z) to (-z, y, x).
Mat4 heading_matrix(float heading) {
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    return {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
}

Position seat_offset(const formats::Mount& mount) { return {mount.further[1], mount.further[2], mount.further[3]}; }

void seat_on_mount(std::span<const Body> bodies, std::uint64_t mount_body, const Position& seat,
                   const CharacterDraw& draw, std::string_view clip_name, float time,
                   std::vector<CharacterDraw>& out) {
    // Both body numbers come from world data: one that the list lacks draws the rider alone.
    if (mount_body >= bodies.size() || draw.body >= bodies.size()) {
        out.push_back(draw);
        return;
    }
    const Body& mount = bodies[mount_body];
    const Body& rider = bodies[draw.body];
    const auto saddle = find_named(mount.skeleton, "saddle");
    const auto ride = find_named(rider.clips, "ride");
    if (!saddle || !ride) {
        out.push_back(draw);
        return;
    }

    // The mount takes no upper-body layers: the draw's clip numbers are the rider body's.
    CharacterDraw mount_draw = draw;
    mount_draw.fade_present = 0;
    mount_draw.overlay_present = false;
    mount_draw.additive_present = false;
    mount_draw.pitch = 0.0f;
    mount_draw.body = mount_body;
    // A mount without clips gets number 0 as well; sample_pose then gives the rest pose.
    mount_draw.base_clip = find_named(mount.clips, clip_name).value_or(0);
    mount_draw.base_time = time;
    mount_draw.gear = {};

    const Mat4 heading = heading_matrix(draw.heading);
    const Bone& saddle_bone = mount.skeleton[*saddle];
    const Position seat_point{saddle_bone.pivot.x + seat.x, saddle_bone.pivot.y + seat.y,
                              saddle_bone.pivot.z + seat.z};
    const Vec4 s = posed_point(mount, mount_draw, heading, *saddle, seat_point);

    CharacterDraw rider_draw = draw;
    // Only the base clip, its time and the fade change. Overlay, additive layer and pitch stay on,
    // and the pelvis is measured with them.
    rider_draw.base_clip = *ride;
    rider_draw.fade_present = 0;
    rider_draw.base_time = time;

    Vec4 lift = s;
    // A saddle point at height 1.8 and a pelvis at 0.8 lift the rider by 1.0. Without a pelvis the
    // rider's origin goes to the saddle point.
    if (const auto pelvis = find_named(rider.skeleton, "pelvis")) {
        const Vec4 p = posed_point(rider, rider_draw, heading, *pelvis, rider.skeleton[*pelvis].pivot);
        for (std::size_t i = 0; i < 3; ++i) lift[i] = s[i] - p[i];
    }
    for (std::size_t i = 0; i < 3; ++i) rider_draw.position[i] += static_cast<double>(lift[i]);

    out.push_back(rider_draw);
    out.push_back(mount_draw);
}

}  // namespace qm::character
