/*
 * Plays the server's side of movement for tests: it reads a client datagram, steps its own
 * character up to the datagram's tick and replies with a snapshot of the result. The steps run
 * through session::predict_tick on a session of its own, so client and peer move by the same
 * rules. state_ belongs to tick_, and the two must advance together.
 */
#include "qm_client/walk/session/testing/move_peer.hpp"

#include <utility>

#include "qm_client/walk/session/movement.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_core/result.hpp"
#include "qm_move/loading.hpp"
#include "qm_net/testing/world_server.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"

namespace qm::session_testing {

namespace {

MoveState standing(const Position& at) {
    MoveState s;
    s.position = at;
    s.grounded = true;
    s.mode = MoveMode::Walk;
    return s;
}

}  // namespace

MovePeer::MovePeer(const std::filesystem::path& pack, const Position& spawn, std::uint32_t first_tick,
                   std::uint16_t scale_units)
    : rig_(SessionRig::make()), state_(standing(spawn)), tick_(first_tick), scale_units_(scale_units) {
    session::Session& s = *rig_.session;
    session::ContinentLoadJob job;
    job.folder = pack;
    job.radius = -1;
    auto loaded = session::load_collision_world(job);
    check(loaded.has_value(), "the peer's world loads");
    s.world = std::move(loaded->world);
    s.world_loaded = TileKey{0, 0};
    s.tick_hz = 20;
    // The same units go out in each snapshot's header, so the client can derive the step length
    // used here.
    s.time_scale = static_cast<float>(scale_units) / 4096.0f;
    s.server_mover = welcome_at(spawn)->mover;
    check(session::check_server_mover(s).has_value(), "the peer's mover is valid");
}

std::vector<std::uint8_t> MovePeer::first_snapshot() { return snapshot(tick_); }

std::vector<std::vector<std::uint8_t>> MovePeer::answer(std::span<const std::uint8_t> datagram) {
    auto read = net::testing::read_client_datagram(datagram);
    if (!read || read->commands.empty()) return {};
    const std::uint32_t tick = read->header.tick;
    // A repeated or older tick gets no reply; the signed difference keeps this right when ticks
    // wrap.
    if (static_cast<std::int32_t>(tick - tick_) <= 0) return {};
    for (std::uint32_t n = tick_ + 1; static_cast<std::int32_t>(n - tick) <= 0; ++n) {
        // Commands run from newest to oldest. With tick_ at 100 and a datagram for 103 holding two
        // commands, 103 takes the first, 102 the second, and 101, at age 2, repeats the oldest
        // one.
        const std::size_t age = tick - n;
        const InputCommand command = age < read->commands.size() ? read->commands[age] : read->commands.back();
        auto stepped = session::predict_tick(*rig_.session, state_, n, command, false);
        if (!stepped) return {};
        state_ = stepped->state;
    }
    tick_ = tick;
    ++answered_;
    return {snapshot(tick)};
}

// Each call uses up a sequence number, the first being 1 more than the starting value, even when
// the tick repeats.
std::vector<std::uint8_t> MovePeer::snapshot(std::uint32_t tick) {
    wire::SnapshotHeader header;
    header.sequence = ++sequence_;
    header.tick = tick;
    header.aux16 = scale_units_;
    header.aux8 = 2;
    return wire::testing::snapshot_datagram(header, wire::own_state::Full{0, state_}, {}, 8);
}

}  // namespace qm::session_testing
