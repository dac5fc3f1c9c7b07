/*
 * Sets up the session from the server's welcome, one step after another, and stops at the first
 * step that fails. The start state is checked before anything in the session changes; then the
 * server's mover is stored, and flight routes and mounts are read from the pack through its
 * manifest. After that come the sky, the start heading and the events for the walk, and last the
 * loader is started at the character's position and the own state is reported. A failure undoes
 * nothing, so the order of the steps decides what a failed welcome leaves behind.
 */
#include "qm_client/walk/session/welcome.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "qm_client/walk/session/loader.hpp"
#include "qm_client/walk/session/prediction.hpp"
#include "qm_client/walk/session/replay.hpp"
#include "qm_client/walk/session/senders.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_core/result.hpp"
#include "qm_formats/chunk_file.hpp"
#include "qm_formats/mounts.hpp"
#include "qm_render/zoom/place.hpp"

namespace qm::session {
namespace {

namespace we = walk::world_event;

Outcome<std::vector<std::uint8_t>> read_chunk(const std::filesystem::path& folder,
                                              const formats::ManifestChunk& chunk) {
    auto bytes = packs::read_verified_chunk(folder, chunk);
    if (!bytes) return fail(packs::error_text(bytes.error()));
    return std::move(*bytes);
}

// Routes checked before a failing one stay in the map.
Outcome<void> read_flight_routes(Session& s, const formats::Manifest& manifest) {
    // Emptied before the manifest is searched, so a pack that lists no routes leaves none from an
    // earlier welcome.
    s.flight_routes.clear();
    const formats::ManifestChunk* chunk = formats::find_chunk(manifest, kFlightRoutesFileName);
    if (chunk == nullptr) return {};
    QM_TRY_BIND(const std::vector<std::uint8_t> bytes, read_chunk(s.packs_folder, *chunk));
    auto routes = FlightRoute::from_json(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!routes) return fail(std::string(kFlightRoutesFileName) + ": " + routes.error().message);
    for (FlightRoute& route : *routes) {
        if (const auto refusal = route_refusal(route)) return fail(*refusal);
        // Read before the route is moved from. Inside the call below, the move could happen before
        // the id is read.
        const std::uint64_t id = route.path.id;
        s.flight_routes.insert_or_assign(id, std::make_shared<const FlightRoute>(std::move(route)));
    }
    return {};
}

Outcome<void> read_mount_table(Session& s, const formats::Manifest& manifest) {
    const formats::ManifestChunk* chunk = formats::find_chunk(manifest, kMountsFileName);
    // A pack without the table clears the old mounts. If the table is listed but does not read,
    // the old mounts stay, since they are replaced only after parsing succeeds.
    if (chunk == nullptr) {
        s.mounts.clear();
        return {};
    }
    QM_TRY_BIND(const std::vector<std::uint8_t> bytes, read_chunk(s.packs_folder, *chunk));
    auto mounts = formats::read_mounts(bytes);
    if (!mounts) return fail(mounts.error());
    s.mounts = std::move(*mounts);
    return {};
}

}  // namespace

std::optional<std::string_view> route_refusal(const FlightRoute& route) {
    if (route.points[0] == route.points[1] || route.path.id == 0 || !route.path.prisms.empty()) {
        return kInvalidFlightEndpoints;
    }
    const std::vector<PathNode>& path = route.path.path;
    if (path.size() < 2 || path.size() > kMaxFlightNodes) return kFlightPathNodes;
    // Travel ticks belong to the leg that leaves a node, so the last node must have none and the
    // others at least one.
    if (path.back().travel_ticks != 0) return kInvalidFlightTiming;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (path[i].travel_ticks == 0) return kInvalidFlightTiming;
    }
    // Summed in 64 bits, where 1024 nodes of 32-bit ticks cannot overflow. Legs of 2^32 - 1 and 1
    // give 2^32 and are refused below; in 32 bits they would wrap to 0 and pass.
    std::uint64_t total = 0;
    for (const PathNode& node : path) {
        const Position& p = node.position;
        if (node.wait_ticks != 0 || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            return kInvalidFlightTiming;
        }
        total += std::uint64_t{node.wait_ticks} + node.travel_ticks;
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) return kInvalidFlightTiming;
    return std::nullopt;
}

Outcome<void> prepare_collision(Session& s, wire::event::Welcome event) {
    const std::shared_ptr<const Welcome> welcome = std::move(event.record);
    if (!welcome) return fail(wire::kInvalidWelcome);
    const MoveState& state = welcome->state;
    if (!valid_movement_state(state)) return fail(kInvalidAuthoritativeMovementState);

    s.server_mover = welcome->mover;
    QM_TRY_BIND(const formats::Manifest manifest, packs::read_folder_manifest(s.packs_folder));
    QM_TRY_VOID(read_flight_routes(s, manifest));
    QM_TRY_VOID(read_mount_table(s, manifest));
    QM_TRY_VOID(check_server_mover(s));

    s.sky = welcome->sky;
    const std::optional<PlanetPlace> place = zoom::sky_place(welcome->sky, Vec2{state.position.x, state.position.z});
    // Without a place under this sky the observer is put at latitude and longitude 0, so no value
    // from an earlier welcome remains.
    s.observer_place = place ? std::array<float, 2>{place->latitude, place->longitude} : std::array<float, 2>{};
    QM_TRY_VOID(send_event(s.events, we::Sky{welcome->sky}));

    s.host_link->lock()->input.heading = welcome->heading;
    if (s.scripted_input) {
        // A full turn is 65536 heading units, so 16384 gives a quarter turn, pi / 2.
        const double radians = static_cast<double>(welcome->heading) * 2.0 * std::numbers::pi / 65536.0;
        s.scripted_input->camera_yaw = radians;
        s.scripted_input->move_heading = radians;
    }

    const RollParameters& roll = welcome->mover.roll;
    QM_TRY_VOID(send_event(s.events, we::Welcome{s.tick_hz, welcome->heading, roll.duration_ticks,
                                                 roll.cooldown_ticks}));
    // Set after the checks and the first two events, so a welcome that fails before this point
    // keeps the previous own state.
    s.own_state = state;
    spawn_loader_at(s, state.position);
    return report_own_state(s);
}

}  // namespace qm::session
