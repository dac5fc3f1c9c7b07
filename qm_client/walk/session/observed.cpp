/*
 * Turns the movement entries of a snapshot into world positions, keeps the latest one of each
 * entity and measures how far each moved per tick. An entry without a platform is already in world
 * coordinates. One with a platform is an offset that is turned and shifted by a pose, looked up
 * first on the entity's own flight route and then among the world's platforms. Entries that cannot
 * be placed are left out of the tracks and measurements but are still passed on. Finished flights
 * have to be dropped separately, by authoritative tick.
 */
#include "qm_client/walk/session/observed.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>

#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_formats/continent.hpp"

namespace qm::session {
namespace {

// Route time runs at 20 path ticks a second whatever the tick rate.
constexpr std::uint64_t kPathUnitsPerSecond = 20 * 65536;

// 1/64 m to metres: rounded to f32 first, as the server does.
double metres(std::int32_t sixty_fourths) {
    // A float holds 24 significant bits, so from 16777216 units (262144 m) on, neighbouring values
    // merge: 16777217 gives 262144.0. Dividing in double would keep the difference and part from
    // the server.
    return static_cast<double>(static_cast<float>(sixty_fourths) * (1.0f / 64.0f));
}

// The pose on the entity's flight route at the entry's tick. The caller has checked that the entry
// names a platform. The result is empty when the recorded flight is for another route or has not
// departed yet.
std::optional<continent::PathPose> rider_pose(const Session& s, const wire::ChangedSlot& entry) {
    const auto it = s.riders.find(entry.entity_id);
    if (it == s.riders.end() || s.tick_hz == 0) return std::nullopt;
    const Rider& rider = it->second;
    if (!rider.route || rider.route->path.id != *entry.record.platform) return std::nullopt;
    // The signed difference keeps the order right when the tick counter wraps past zero.
    if (static_cast<std::int32_t>(entry.tick - rider.departure) < 0) return std::nullopt;
    const std::span<const PathNode> path = rider.route->path.path;
    if (path.empty()) return std::nullopt;
    std::uint64_t total = 0;
    for (const PathNode& node : path) total += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    total *= 65536;
    // Time is in path ticks with 16 fraction bits. At 60 ticks a second, 30 ticks after departure
    // are 30 * 1310720 / 60 = 655360, or 10 path ticks. The cap holds a rider at the end of the
    // route.
    const std::uint64_t elapsed = std::min(std::uint64_t{entry.tick - rider.departure} * kPathUnitsPerSecond / s.tick_hz, total);
    const std::uint64_t time = rider.reverse ? total - elapsed : elapsed;
    // The end of the route is read straight from the last node, so pose_on_path is asked only for
    // times before the end.
    continent::PathPose pose = time == total ? continent::PathPose{path.back().position, path.back().heading}
                                             : continent::pose_on_path(path, time);
    // A reversed rider faces against the path: half a turn is added, and the cast wraps it back
    // into 16 bits.
    if (rider.reverse) pose.heading = static_cast<std::uint16_t>(pose.heading + 32768);
    return pose;
}

std::optional<continent::PathPose> platform_pose(const Session& s, const wire::ChangedSlot& entry) {
    if (!s.world) return std::nullopt;
    const std::vector<MovingPlatform>& platforms = s.world->platforms.platforms;
    const std::uint64_t id = *entry.record.platform;
    // The binary search relies on the platforms being sorted by id.
    const auto it = std::lower_bound(platforms.begin(), platforms.end(), id,
                                     [](const MovingPlatform& p, std::uint64_t key) { return p.id < key; });
    if (it == platforms.end() || it->id != id || it->path.empty()) return std::nullopt;
    // The entry's own tick sets the clock, since an entry may be older than the snapshot it came
    // in.
    return continent::pose_on_path(it->path, platform_clock(s, entry.tick));
}

// True for stepping on, stepping off and changing from one platform to another.
bool frame_change(const std::optional<std::uint64_t>& before, const std::optional<std::uint64_t>& after) {
    if (!before) return after.has_value();
    return !after || *after != *before;
}

// The larger of the two; a step that is not a number leaves the widest as it is.
void widen(double& widest, double step) {
    if (step > widest) widest = step;
}

void measure(Session& s, const Track& before, const Track& after) {
    const auto ticks = static_cast<std::int32_t>(after.tick - before.tick);
    // A repeated or older tick gives no step length, and zero would divide below.
    if (ticks < 1) return;
    const double dx = after.x - before.x;
    const double dy = after.y - before.y;
    const double dz = after.z - before.z;
    // The distance is spread over the gap: 3 m in 2 ticks counts as 1.5.
    const double step = std::sqrt(dx * dx + dy * dy + dz * dz) / ticks;
    widen(s.widest_step_m_per_tick, step);
    if (frame_change(before.platform, after.platform)) {
        ++s.frame_changes;
        widen(s.widest_step_at_frame_change_m_per_tick, step);
    }
}

}  // namespace

std::optional<Track> place_entry(const Session& s, const wire::ChangedSlot& entry) {
    const wire::MoveRecord& r = entry.record;
    Track track;
    track.tick = entry.tick;
    track.platform = r.platform;
    if (!r.platform) {
        track.x = metres(r.x);
        track.y = metres(r.y);
        track.z = metres(r.z);
        return track;
    }
    std::optional<continent::PathPose> pose = rider_pose(s, entry);
    if (!pose) pose = platform_pose(s, entry);
    if (!pose) return std::nullopt;
    const double a = static_cast<double>(pose->heading) * 2.0 * std::numbers::pi / 65536.0;
    const double c = std::cos(a);
    const double n = std::sin(a);
    const double rx = metres(r.x);
    const double rz = metres(r.z);
    // At a quarter turn the cosine is 0 and the sine 1, so an offset of 1 m along x becomes 1 m
    // along z. Height is not turned.
    track.x = static_cast<double>(pose->position.x) + rx * c - rz * n;
    track.z = static_cast<double>(pose->position.z) + rx * n + rz * c;
    track.y = static_cast<double>(pose->position.y) + metres(r.y);
    return track;
}

Outcome<void> place_movements(Session& s, std::vector<wire::ChangedSlot> entries) {
    for (const wire::ChangedSlot& entry : entries) {
        const std::optional<Track> track = place_entry(s, entry);
        if (!track) continue;
        ++s.states;
        const auto [it, fresh] = s.observed.try_emplace(entry.entity_id, *track);
        if (fresh) continue;
        measure(s, it->second, *track);
        // The track is replaced even when its tick was not newer and nothing was measured.
        it->second = *track;
    }
    if (entries.empty()) return {};
    return send_event(s.events, walk::world_event::Movements{std::move(entries)});
}

void drop_arrived_riders(Session& s) {
    const std::uint64_t keep = 5 * std::uint64_t{std::max<std::uint32_t>(s.tick_hz, 1)};
    std::erase_if(s.riders, [&](const auto& entry) {
        // The 32-bit difference is read as signed before it is widened, so a flight still under
        // way comes out negative and is kept.
        const auto behind = static_cast<std::int64_t>(static_cast<std::int32_t>(s.authoritative_tick - entry.second.arrival));
        return behind >= 0 && static_cast<std::uint64_t>(behind) >= keep;
    });
}

}  // namespace qm::session
