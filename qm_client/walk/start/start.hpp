#pragma once

// qm_client/walk/start holds the walk's start, online or offline, and the world network thread.
//
// Turning a freshly built walk into a running session: the session's channels and threads.
// Online, the world network thread and then the session thread; offline, on the local planet
// pack, only the session thread, whose inbox the start fills with what a server would send.
// Failures end up in the walk's `loading_failure`, and then no thread starts.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "qm_client/walk/session/session.hpp"
#include "qm_client/walk/start/network.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_core/failure.hpp"

namespace qm::walk {

inline constexpr std::string_view kNoPlanetFile = "pack has no planet file";
inline constexpr std::string_view kOneContinent = "an offline walk needs a planet file with one continent";
inline constexpr std::string_view kBeforeEpoch = "system time is before the Unix epoch";
inline constexpr std::string_view kOfflineCharacterName = "Play Here";
inline constexpr std::string_view kPlanetFileName = "planet.bin";
inline constexpr std::string_view kResidentsRefused = "the pack's residents were refused";
inline constexpr std::string_view kResidentIsOwnCharacter = "a resident has the own character's id";

// The number of steps of a built-in movement scenario; names match exactly.
std::optional<std::uint32_t> scenario_steps(std::string_view name);

// The world renderer is optional: a walk without one runs headless.
void start(Walk& walk, WorldRendererBox renderer = nullptr);

namespace internal {

// How the start runs the world network thread's body.
struct StartSeams {
    std::function<void(network::WorldThreadStart)> network_thread = [](network::WorldThreadStart s) {
        network::thread_main(std::move(s));
    };
    // Where an offline session's commands go: nowhere, unless a test holds the receiver.
    std::optional<session::CommandSender> offline_commands;
    // The queues' bounds; a test makes them small to see a flood overrun them.
    session::QueueBounds bounds;
};

void start(Walk& walk, WorldRendererBox renderer, const StartSeams& seams);

// 65536 to a turn, from degrees of any sign.
std::uint16_t offline_heading(float degrees);

// The offline world's clock in Unix seconds at `now`; with a fixed time of day, the start of
// the half-day plus time_of_day × 1800 s.
std::expected<std::int64_t, Failure> offline_clock(const OfflineStart& offline, std::chrono::system_clock::time_point now);

// The messages a world server's network thread would have put in the inbox, with the
// character at `place`, else at the offline start's point: the hello, the welcome, the
// character, the clock, then, when the pack lists residents, their slots (each a townsfolk
// entry), and the first snapshot, which also carries each resident's movement sample.
std::expected<std::vector<session::NetworkEvent>, Failure> offline_messages(
    const std::filesystem::path& packs_folder, const OfflineStart& offline, std::chrono::system_clock::time_point now,
    std::optional<Position> place = std::nullopt);

}  // namespace internal
}  // namespace qm::walk
