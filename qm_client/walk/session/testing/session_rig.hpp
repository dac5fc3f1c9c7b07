#pragma once

// A session record wired to channels the test holds the other ends of, and a loop on a fake
// clock whose sleep moves the clock on and whose movement step only counts.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "qm_client/walk/receive/world_event.hpp"
#include "qm_client/walk/session/session.hpp"
#include "qm_client/walk/session/thread.hpp"
#include "qm_move/world.hpp"
#include "qm_net/world_client/messages.hpp"

namespace qm::session_testing {

struct SessionRig {
    session::NetworkEventSender inbox;
    walk::WorldEventReceiver events;
    channel::Receiver<world_client::WorldCommand> commands;
    host::SharedHostLink host_link;
    session::StopFlag stop_flag;
    std::unique_ptr<session::Session> session;

    // An online session: no loopback, no network thread.
    static SessionRig make();

    void send(session::NetworkEvent event) const { inbox.send(std::move(event)); }
    std::vector<walk::WorldEvent> take_events();
    std::vector<world_client::WorldCommand> take_commands();
};

// The hello of a world at `tick_hz` with time scale `scale_units` / 4096, first tick `first`.
world_client::event::Connected connected(std::uint16_t tick_hz = 20, bool resumed = false,
                                         std::uint32_t first = 0, std::uint16_t scale_units = 4096);

// A snapshot at `tick` with time scale `scale_units` / 4096 and no own state.
world_client::event::ReplicaSample snapshot(std::uint32_t tick, std::uint16_t scale_units = 4096);

// The collision block's world with a door on an ordinary switch across x 278..284 at
// z 300..301 (9 to 13 m), written by the pack writer and loaded as the loader does; loaded
// once for the test program. A block that does not load stops the program.
inline constexpr std::uint64_t kDoorSwitch = 0x42;
const CollisionWorld& block_world();

// The offline start's mover: 0.4 m radius, 1.8 m tall, 6 m/s on the ground, rolls of 5 m.
Mover offline_mover();

// Makes the session ready to predict at `tick_hz` on a copy of the block world, loaded around
// tile (0, 0), with the door open: own and authoritative state standing at `at` at tick `tick`, the mover and its
// tuning, own character 42. The caller drains the events this sends.
void make_ready(session::Session& session, Position at, std::uint32_t tick = 100, std::uint32_t tick_hz = 20);

// A held input that walks at `heading` (65536 to a turn).
InputCommand walking(std::uint16_t heading);

inline constexpr std::uint16_t kNorth = 16384;  // +z

// The kinds of `events`, in order.
std::vector<std::size_t> places(const std::vector<walk::WorldEvent>& events);

// The events of type T among `events`, in order.
template <typename T>
std::vector<T> all_of(const std::vector<walk::WorldEvent>& events) {
    std::vector<T> out;
    for (const auto& e : events) {
        if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
    }
    return out;
}

struct FakeLoop {
    session::Clock::time_point now{std::chrono::seconds(1000)};
    std::uint32_t steps = 0;
    std::vector<session::Clock::duration> sleeps;

    session::Loop loop();
};

}  // namespace qm::session_testing
