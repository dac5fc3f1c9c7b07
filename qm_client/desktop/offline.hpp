#pragma once

// "--offline": a walk on the local planet pack with no server at all. The front is built
// without a sign-in configuration, so no sign-in, notice or update thread starts, no device
// token is read and no certificate is looked at; the world is started by the desktop's own
// request on its first poll once the renderer exists, and loads under the front's status
// screen like any other world.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "qm_client/desktop/options.hpp"
#include "qm_client/desktop/start_up.hpp"
#include "qm_client/desktop/world_steps.hpp"
#include "qm_client/front/front.hpp"
#include "qm_client/program/error.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::desktop {

struct DesktopApp;

// Where an offline walk starts: x = 0 at this height and z, heading 0 walks along +x, under a
// midday sky held still. The built-in sample content puts its spawn there, on flat ground.
inline constexpr double kOfflineStartHeight = 10.0;
inline constexpr float kOfflineStartZ = 100.0f;
inline constexpr float kOfflineHeading = 0.0f;
inline constexpr float kOfflineTimeOfDay = 12.0f;

// "quillmoor world could not start: {}" and "quillmoor world ended: {}".
inline constexpr std::string_view kWorldCouldNotStart = "quillmoor world could not start: ";
inline constexpr std::string_view kWorldEnded = "quillmoor world ended: ";

inline constexpr std::string_view kOfflineNoSignIn = "offline walk has no sign-in";
inline constexpr std::string_view kNoAnimatedCharacter = "no animated character reached a visible frame";

// Where an offline walk starts, with the sky held at its time of day.
walk::OfflineStart offline_start();

// The start-up of an offline run: the user's own settings and window preference, and
// nothing that needs a server.
std::expected<StartUp, Error> offline_start_up(DesktopOptions options);

// The desktop's own world request: no sign-in configuration and no ticket, the packs folder
// (the options' or the user folder's) and the offline start.
std::expected<WorldStartRequest, Error> offline_world_request(const DesktopOptions& options);

// Puts the front on the world's status screen with the request waiting for the first poll.
void request_offline_world(front::Front& front, WorldStartRequest request);

// An offline walk has nobody to fetch a ticket from.
world_client::TicketFactory offline_ticket_job();

// What the walk measures: with "--measure-frames N", N frames under the standing check.
walk::MeasurementOptions offline_measurement(const DesktopOptions& options);

// The frame counts of an offline run, which count world frames.
struct OfflineRun {
    std::optional<std::uint64_t> exit_after_frames;
    std::optional<std::uint64_t> measure_frames;
    // A run of a movement scenario, which ends when the scenario does.
    bool scenario = false;
    bool counted() const { return exit_after_frames || measure_frames; }
    // Whether the world's end ends the run, with the world's error.
    bool ends_with_world() const { return counted() || scenario; }
};

// The desktop's world steps for an offline run of `app`, which must outlive them: the walk
// starts with the run's measurement, its ticket job fails, and with a frame count
// ("--exit-after-frames" or "--measure-frames") the run counts world frames rather than the
// front's, ends once the walk has presented that many (or measured them) and written its live
// capture, or the wall-clock limit has passed, and with the world's error if it ends first. A movement
// scenario's run ends when the scenario reports its scripted run ended, and with the world's
// error (a failed check) when the world ends first. Takes the frame
// counts out of the options so that the front's frames end nothing.
OfflineRun prepare_offline_run(DesktopApp& app);

// The end of an offline run: a fatal error the run kept, else the held walk's check.
std::expected<void, Error> finish_offline_run(DesktopApp& app, const OfflineRun& run);

// Finishes a walk still held when the run ends: stops its session; its failure, else, when
// frames were asked for and no animated character was ever visible, the error
// kNoAnimatedCharacter.
std::expected<void, Error> check_animated_character(walk::Walk& walk, bool frames_requested);

}  // namespace qm::desktop
