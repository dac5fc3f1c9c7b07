/*
 * Builds sessions that a test drives by hand, with no network behind them. SessionRig::make splits
 * three channels so that the session holds one end of each and the rig the other, while the host
 * link and the stop flag are shared by both. A test sends network events in, runs passes or
 * updates, and drains the events and commands that come out. make_ready skips the exchange of
 * hello, welcome and loading by writing the session's fields itself, on a copy of a collision
 * world that is built once per program.
 */
#include "qm_client/walk/session/testing/session_rig.hpp"

#include "qm_core/result.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_move/loading.hpp"
#include "qm_client/walk/session/dynamic_state.hpp"
#include "qm_client/walk/session/server_params.hpp"
#include "tools/packgen/collision_block.hpp"
#include "tools/packgen/manifest_writer.hpp"

namespace qm::session_testing {

SessionRig SessionRig::make() {
    SessionRig rig;
    auto [inbox_tx, inbox_rx] = channel::unbounded<session::NetworkEvent>();
    auto [events_tx, events_rx] = channel::unbounded<walk::WorldEvent>();
    auto [commands_tx, commands_rx] = channel::unbounded<world_client::WorldCommand>();
    rig.inbox = std::move(inbox_tx);
    rig.events = std::move(events_rx);
    rig.commands = std::move(commands_rx);
    // The rig and the session hold the same link and flag objects, so a test can still queue work
    // or raise the flag after the session has moved to another thread.
    rig.host_link = std::make_shared<host::HostLink>();
    rig.stop_flag = std::make_shared<std::atomic<bool>>(false);
    rig.session = session::make_session(session::SessionLinks{
        std::move(inbox_rx), std::move(events_tx), std::move(commands_tx), rig.host_link, rig.stop_flag, {}, {}});
    return rig;
}

std::vector<walk::WorldEvent> SessionRig::take_events() {
    // Drains without waiting: the first try_receive that yields nothing ends the loop, so the
    // result holds only what was sent before the call.
    std::vector<walk::WorldEvent> out;
    while (auto event = events.try_receive()) out.push_back(std::move(*event));
    return out;
}

std::vector<world_client::WorldCommand> SessionRig::take_commands() {
    std::vector<world_client::WorldCommand> out;
    while (auto command = commands.try_receive()) out.push_back(std::move(*command));
    return out;
}

world_client::event::Connected connected(std::uint16_t tick_hz, bool resumed, std::uint32_t first,
                                         std::uint16_t scale_units) {
    world_client::event::Connected c;
    c.hello.schema = 35;
    c.hello.tick_hz = tick_hz;
    c.hello.clock_rate = scale_units;
    c.hello.clock_tick = first;
    // Has to equal kSlotBits, with which world_frame writes and reads its payloads.
    c.hello.slot_bits = 10;
    c.hello.characters = 60;
    c.hello.radius_m = 120;
    // The same id that make_ready gives the session as its own character.
    c.hello.character_id = 42;
    c.resumed = resumed;
    return c;
}

world_client::event::ReplicaSample snapshot(std::uint32_t tick, std::uint16_t scale_units) {
    world_client::event::ReplicaSample s;
    s.sample.tick = tick;
    // Keeps the low 16 bits of the tick, so tick 65537 has sequence 1.
    s.sample.sequence = static_cast<std::uint16_t>(tick);
    s.sample.aux16 = scale_units;
    s.sample.part_count = 1;
    s.sample.aux8 = 2;
    // Arrival times follow from the tick alone, one second per tick: tick 100 arrives at 100 s on
    // the session's clock.
    s.received = session::Clock::time_point(std::chrono::seconds(tick));
    return s;
}

const CollisionWorld& block_world() {
    // The first caller builds the world, and the language makes later or concurrent callers wait
    // for that one result. The folder object lives only inside the lambda, so all reading of the
    // files has to be done before it returns.
    static const CollisionWorld world = [] {
        const testing::TempFolder folder;
        packgen::CollisionBlock block = packgen::collision_block();
        tile::Prism door = packgen::box_prism(40, tile::ColliderKind::solid, 278.0f, 300.0f, 284.0f, 301.0f,
                                              9.0f, 13.0f);
        // Set before push_back, which stores a copy of the prism.
        door.switch_id = kDoorSwitch;
        block.tiles[4].prisms.push_back(door);  // the centre tile, (0, 0)
        check(packgen::write_collision_files(folder.path(), block).has_value(), "the collision block is written");
        check(packgen::write_folder_manifest(folder.path()).has_value(), "the collision block is listed");
        session::ContinentLoadJob job;
        job.folder = folder.path();
        job.radius = -1;
        auto loaded = session::load_collision_world(job);
        check(loaded.has_value(), "the collision block loads");
        // The world is a member of the result and not a local variable, so without the move it
        // would be copied.
        return std::move(loaded->world);
    }();
    return world;
}

Mover offline_mover() {
    Mover m;
    m.body = {0.4f, 1.8f, 0.4f, 0.3f, 0.05f, 0.70710677f, 9.81f, 5.0f, 1.0f};
    m.speeds = {6.0f, 6.0f, 3.0f, 2.5f, 14.0f};
    m.may_fly = true;
    m.roll = RollParameters{5.0f, 16, 40, 6};
    return m;
}

void make_ready(session::Session& s, Position at, std::uint32_t tick, std::uint32_t tick_hz) {
    s.tick_hz = tick_hz;
    s.own_character = 42;
    s.server_mover = offline_mover();
    check(session::check_server_mover(s).has_value(), "the offline mover is valid");
    // Assigning from the shared const world copies it, so what a session changes in its own world
    // does not reach other tests.
    s.world = block_world();
    s.world_loaded = TileKey{0, 0};  // the block's centre: steps on it ask the loader for nothing
    // Has to be in place before apply_acknowledged_states below, which brings the copied world
    // into line with the switches.
    s.switch_states[kDoorSwitch] = 0;
    s.authoritative_tick = tick;
    // Both ticks start equal, so the session begins with no predicted step ahead of the server.
    s.predicted_tick = tick;
    MoveState standing;
    standing.position = at;
    standing.grounded = true;
    standing.mode = MoveMode::Walk;
    s.own_state = standing;
    s.authoritative_state = standing;
    check(session::apply_acknowledged_states(s).has_value(), "the door opens");
    s.ready = true;
}

std::vector<std::size_t> places(const std::vector<walk::WorldEvent>& events) {
    std::vector<std::size_t> out;
    // The kind is the alternative's position in the variant, so an alternative inserted into
    // WorldEvent shifts the numbers that tests compare with.
    for (const auto& e : events) out.push_back(e.index());
    return out;
}

InputCommand walking(std::uint16_t heading) {
    InputCommand c;
    c.heading = heading;
    c.forward = 127;
    return c;
}

session::Loop FakeLoop::loop() {
    // The three functions capture this, so the FakeLoop has to outlive the returned Loop and stay
    // where it is.
    return session::Loop{
        [this] { return now; },
        [this](session::Clock::duration d) {
            sleeps.push_back(d);
            // No other function of the loop moves the clock, so time stands still within a pass
            // until it sleeps.
            now += d;
        },
        [this](session::Session&) -> session::Outcome<void> {
            ++steps;
            return {};
        },
    };
}

}  // namespace qm::session_testing
