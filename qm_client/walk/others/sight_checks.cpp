/*
 * Builds one frame's line-of-sight segments, each from the eye to a point above a character's
 * head. The table is walked once as a ring from the caller's counter; the lambda filters entities
 * by sample, body and distance, and the last id taken sets the next starting point. That counter
 * is all that lasts between calls, so a fresh one each time would favour the lowest ids.
 */
#include "qm_client/walk/others/sight_checks.hpp"

#include <optional>

namespace qm::walk {

namespace {

// The body an entity is drawn with for its head height; none when the scene lacks it.
std::optional<std::uint64_t> known_body(const scene::Scene& scene, const WalkEntity& e, std::uint16_t mount) {
    std::uint64_t body = 0;
    if (e.secondary_code != 0) {
        // A code the scene lacks gives none; it does not fall back to the mount or to body 0.
        const auto found = scene.creatures.find(e.secondary_code);
        if (found == scene.creatures.end()) return std::nullopt;
        body = found->second;
    } else if (mount != 0) {
        const auto found = scene.mounts.find(mount);
        if (found == scene.mounts.end()) return std::nullopt;
        body = found->second.body;
    }
    // sight_checks indexes the bodies with this result unchecked, so the range test has to stay
    // here.
    if (!scene.bodies || body >= scene.bodies->size()) return std::nullopt;
    return body;
}

}  // namespace

std::vector<host::SegmentCheck> sight_checks(const EntityTable& entities, std::uint64_t& counter,
                                             const scene::Scene& scene, markers::PlacingContext placing,
                                             const DPoint& player, const DPoint& eye) {
    std::vector<host::SegmentCheck> checks;
    std::uint64_t last = 0;
    const auto consider = [&](std::uint64_t id, const WalkEntity& e) {
        if (checks.size() >= kSightChecksPerFrame || e.track.empty()) return;
        const TrackSample& sample = e.track.back();
        const auto body = known_body(scene, e, sample.movement.mount_code);
        if (!body) return;
        placing.character = id;
        const DPoint at = markers::flight_position(placing, sample.movement, static_cast<std::uint32_t>(sample.tick));
        const double dx = at[0] - player[0];
        const double dy = at[1] - player[1];
        const double dz = at[2] - player[2];
        // The negated comparison also rejects a distance that is NaN.
        if (!(dx * dx + dy * dy + dz * dz < kSightReachSquared)) return;
        const double head = at[1] + (*scene.bodies)[*body].height + kHeadClearance;
        checks.push_back({id,
                          Position{static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2])},
                          Position{static_cast<float>(at[0]), static_cast<float>(head), static_cast<float>(at[2])}});
        last = id;
    };
    // Splitting at one iterator visits each entity at most once, even when the counter lies past
    // the last id.
    const auto split = entities.lower_bound(counter);
    for (auto it = split; it != entities.end(); ++it) consider(it->first, it->second);
    for (auto it = entities.begin(); it != split; ++it) consider(it->first, it->second);
    if (!checks.empty()) counter = last + 1;
    return checks;
}

}  // namespace qm::walk
