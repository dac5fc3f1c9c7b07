#pragma once

// qm_client/walk/frame holds the walk frame and its steps: the continent's hand-over, the kicks and
// panels handed on, the render step, the frame's kept state, its small utilities, the sound link
// and the planet zoom's view.
//
// One walk frame: the per-frame update and draw of a world session, in its fixed order. It
// advances the walk's clocks, takes in what the session reported, plays the own character
// back between ticks, places the camera and the listener, and hands the world renderer its
// lists and the frame to present. Everything it keeps lives in the walk.

#include <cstdio>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/walk/own/look.hpp"
#include "qm_client/walk/walk.hpp"

namespace qm::front {
class FrontRenderer;
class WorldOverlay;
struct FrontCapture;
struct FrontFrame;
}  // namespace qm::front

namespace qm::walk {

// The way out to the title screen without a notice.
inline constexpr std::string_view kMainMenuKey = "main_menu";
inline constexpr std::string_view kWorldFailedKey = "world_failed";
// The error line of a people-figures pass that failed; the reason follows.
inline constexpr std::string_view kPeopleFiguresLinePrefix = "quillmoor people figures: ";
// The error line of a software cursor that could not be drawn after the figures.
inline constexpr std::string_view kSoftwareCursorLinePrefix = "quillmoor software cursor: ";

// Nothing (the world stays) or why it ends: `label` a strings-table key, `detail` the text.
using FrameResult = std::expected<void, Stopped>;

// What the frame reads and writes outside the walk.
struct FrameIo {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // The window's title; none: there is no window to title.
    std::function<void(const std::string&)> set_title;
    // The toggled bit of Caps Lock (none: unknown); without it the keyboard's state is read.
    std::function<std::optional<bool>()> caps_lock;
    OutputStart start_output = &audio::start_output;
    // The interface renderer lent to the walk, whose picture sheet holds the minimap; none:
    // the minimap is not painted.
    front::FrontRenderer* interface_renderer = nullptr;
    // A capture of the frame, world and interface, at that many presented; with
    // `capture_once_arrived`, at the first from that many on where the arrival is over and
    // the HUD is drawn (the live world, on a driver of any speed).
    std::optional<std::uint64_t> capture_at;
    bool capture_once_arrived = false;
    std::function<void(const front::FrontCapture&)> on_capture;
};

// `live` is false for a loading frame, which never draws.
FrameResult frame(Walk& walk, bool live, const FrameIo& io = {});

// The chat's clocks and the announcements advanced, then the cues they queued played through
// the sound library and the mixer; needs the play state.
void tell_player(Walk& walk, FrameClock::time_point now);

// The world clock in seconds: the server's clock advanced by the time since it was given,
// else Unix time (0 before 1970).
double world_seconds(const FrameState& frame, FrameClock::time_point now);

// The diagnostic title and "walk tick=" line of the own character's report.
std::string diagnostic_title(const FrameState& frame, const SessionPhase& phase);
std::string walk_tick_line(const FrameState& frame);

// Starts the sound for a pack folder that is new to the walk and gives the listener its place:
// 1.5 m above the shown position, facing the camera's yaw.
void hand_off_sound(FrameState& frame, const std::filesystem::path& pack_folder, const DPoint& shown,
                    double camera_yaw, const settings::Volumes& volumes, const FrameIo& io);

// The gait's view of the own character this frame: its motion relative to the ground under its
// feet, so that riding a platform is standing still, and the roll the playback is in.
gait::GaitInput own_gait_input(const PlaybackFrame& shown, const MoveState& state, double facing_heading,
                               bool face_heading);

// The flight route that carries the own character, while it stands on the route's vehicle.
const flight::RouteEntry* own_route(const FrameState& frame);
// A route's departure and its length: every node's wait and travel time.
std::optional<gait::RouteTiming> route_timing(const flight::RouteEntry* entry);

// The own character's clips and heading for this frame, with the body's clips and its stance:
// down, stealthy, in combat with its weapon, vaulting back.
void animate_own(FrameState& frame, const WalkInput& input, gait::Clips clips, const OwnStance& stance = {});

namespace internal {

// The world road from the own character's playback to the presented frame; defined with the
// renderer-facing code.
FrameResult world_road(Walk& walk, FrameClock::time_point now, const FrameIo& io);
// A play page that covers the window: any open panel but the chat and the lists.
bool covering_page(const Walk& walk);
// Such a page, drawn by the interface renderer without the world.
FrameResult page_road(Walk& walk, FrameClock::time_point now, const FrameIo& io);
// After a drawn page: its picture, and where its planet, sun and moons stood, for a later
// entry to start from.
void keep_page_picture(FrameState& frame, const front::FrontRenderer& interface_renderer,
                       const front::FrontFrame& page);
// After a drawn overlay: why its people figures failed, and apart from them why its held-back
// software cursor could not be drawn, on `err`, once for each reason in the walk. What failed is
// only left out; the frame goes on.
void say_overlay_failures(FrameState& frame, const front::WorldOverlay& overlay, std::FILE* err);
// The same from the two failures, the figures' and the cursor's.
void say_overlay_failures(FrameState& frame, const std::optional<std::string>& people,
                          const std::optional<std::string>& cursor, std::FILE* err);

}  // namespace internal
}  // namespace qm::walk
