#pragma once

// Which characters near the player have their plates tested for a clear line of sight: a
// few a frame, round-robin through the entity table, handed to the session thread, whose
// answers come back as the entities' highlights.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qm_client/walk/host/host_link.hpp"
#include "qm_client/walk/others/entity.hpp"
#include "qm_client/walk/others/markers.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::walk {

inline constexpr std::size_t kSightChecksPerFrame = 6;
inline constexpr double kSightReachSquared = 40.0 * 40.0;
// Above the top of the body.
inline constexpr double kHeadClearance = 0.25;

// From `counter` to the end of the table and then from its start, up to six entities with a
// sample, a body the scene knows (by creature code, else mount code, else body 0) and within
// 40 m of `player`: a check from `eye` to each one's head. When any were found the counter
// moves past the last of them. `placing.character` is set per entity.
std::vector<host::SegmentCheck> sight_checks(const EntityTable& entities, std::uint64_t& counter,
                                             const scene::Scene& scene, markers::PlacingContext placing,
                                             const DPoint& player, const DPoint& eye);

}  // namespace qm::walk
