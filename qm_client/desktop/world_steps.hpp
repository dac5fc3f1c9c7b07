#pragma once

// What the desktop's world lifecycle reaches the world session and the renderers through: one
// table of steps, the program's own functions by default (`system_world_steps`) and scripted
// ones in tests. The lifecycle itself (desktop/world_lifecycle.cpp) only moves state between
// the front and the walk.

#include <array>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/front/records.hpp"
#include "qm_client/program/error.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/walk.hpp"
#include "qm_net/client_config.hpp"
#include "qm_net/world_client/ticket_source.hpp"

namespace qm::desktop {

class FramePresenter;

// The front's queued device-token operations and its world request, by the shell's names.
using TokenOp = front::DeviceTokenChange;
using WorldStartRequest = front::WorldEntryRequest;

inline constexpr std::string_view kWorldNotWaitedFor = "quillmoor world not waited for: ";
inline constexpr std::string_view kWorldConnectingKey = "world_connecting";
inline constexpr std::string_view kWorldQueueKey = "world_queue";
inline constexpr std::string_view kWorldUnreachableKey = "world_unreachable";
inline constexpr std::string_view kWorldStoppedUpdateKey = "world_stopped_update";
inline constexpr std::string_view kWorldStoppedMaintenanceKey = "world_stopped_maintenance";

// World frames and the updates of a kept walk come at most this often.
inline constexpr std::chrono::nanoseconds kWorldFramePeriod{16'000'000};
// Reconnecting shorter than this stays drawn.
inline constexpr std::chrono::seconds kReconnectShown{1};
// Reconnecting this long (or longer) without an update or maintenance stop ends the world.
inline constexpr std::chrono::seconds kUnreachableAfter{180};

// Stop reasons as the receive step records them.
inline constexpr std::uint8_t kStopRestart = 0;
inline constexpr std::uint8_t kStopUpdate = 1;
inline constexpr std::uint8_t kStopNone = 255;

enum class LoadingStep : std::uint8_t { Waiting, Live, Ended };
enum class WorldFrameResult : std::uint8_t { FrontShown, Stay, Ended };

// An error that ends a world: its text (message and causes) and, when it carries one, the
// strings-table key the front shows for it.
struct WorldError {
    Error error;
    std::optional<std::string> status_key;  // none: "world_failed"
};

// The session's stop as a world error: its detail is the text (its key when it has none),
// its key the status.
WorldError world_error(const walk::Stopped& stopped);

// What the walk needs before the surface can be lent to it.
struct WorldReadiness {
    bool renderer = false;   // the walk holds its world renderer
    bool continent = false;  // and the renderer its continent
};

// What a fresh world ticket is fetched with: a new sign-in and pack check.
struct TicketJob {
    net::ClientConfig config;  // the sign-in configuration
    std::string session_token;
    std::filesystem::path packs_folder;
    std::uint8_t flag = 0;
    std::optional<std::string> world;
};

struct WorldSteps {
    // A walk from its start values, not started.
    std::function<walk::Walk(walk::WalkEntry entry, std::FILE* err)> new_walk;
    // The world renderer on the interface renderer's device, at its surface's format and size.
    std::function<std::expected<walk::WorldRendererBox, std::string>(FramePresenter& renderer, bool desktop_tier)>
        create_world_renderer;
    // Starts the walk's threads and hands it the renderer, which the walk keeps.
    std::function<void(walk::Walk& walk, walk::WorldRendererBox renderer)> start;
    std::function<walk::FrameResult(walk::Walk& walk, bool drawing, const walk::FrameIo& io)> frame;
    std::function<std::expected<void, walk::Stopped>(walk::Walk& walk, std::FILE* out)> receive;
    std::function<void(walk::Walk& walk)> release_input;
    std::function<WorldReadiness(const walk::Walk& walk)> readiness;
    // Moves the window surface to the walk's renderer; false when it was not lent.
    std::function<bool(FramePresenter& renderer, walk::Walk& walk)> lend_surface;
    // Moves it back; the surface's size, or none when the world held no surface.
    std::function<std::optional<std::array<std::uint32_t, 2>>(FramePresenter& renderer, walk::Walk& walk)>
        take_back_surface;
    // The refill job of the walk's ticket source.
    std::function<world_client::TicketFactory(TicketJob job)> ticket_job;
};

// The program's steps: `Walk::create`, `walk::start`, `walk::frame`,
// `receive::apply_world_events`, `host::release_input`, the presenter's world renderer and
// surface hand-over, and the pack sync as the ticket job.
WorldSteps system_world_steps();

// The walk's ticket source: the entry check's ticket as its first cache, and the job.
world_client::TicketSource ticket_source(const std::optional<front::EntryProgress::Ready>& ready,
                                         world_client::TicketFactory job);

}  // namespace qm::desktop
