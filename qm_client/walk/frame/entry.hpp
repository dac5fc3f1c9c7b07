#pragma once

// The own character's arrival: the wait for the ground under it behind the entry backdrop,
// the planet zoom that follows, the skip prompt over both, and the report of the first
// seconds of the world.

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/frame/zoom_view.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::walk {

inline constexpr std::string_view kGroundNeverLoaded = "the ground under the character did not load";
inline constexpr std::string_view kBackdropWithoutRenderer = "entry backdrop without renderer";
inline constexpr std::string_view kBackdropWithoutPanels = "entry backdrop without panels";
inline constexpr std::string_view kBackdropWithoutCharacterUi = "entry backdrop without character UI";

// How long the world waits for the arriving character's ground before it gives up.
inline constexpr std::chrono::seconds kGroundWaitLimit{30};
// The measurement window reports this long after the entry's start.
inline constexpr std::chrono::seconds kMeasurementSpan{12};

// An entry that arrived before the walk went live starts at its first live frame.
void start_entry_when_live(Walk& walk, FrameClock::time_point now);

// The entry measurement's sample of a live frame; writes the report once its 12 s are over.
void measure_entry(Walk& walk, FrameClock::time_point now, double frame_ms, std::FILE* out);

// One "entry_zoom_second ..." line (no line feed) for the record of second `second`.
std::string entry_second_line(std::size_t second, const MeasurementRecord& record);

// While the walk waits for the ground under the arriving character, a live frame draws the
// backdrop and ends with the result given. None: the frame goes on (a loading frame, the
// ground being ready or no entry to wait for). After 30 s without ground the world fails.
std::optional<FrameResult> wait_for_ground(Walk& walk, FrameClock::time_point now, bool live, const FrameIo& io);

// What the entry prompt is drawn with.
struct PromptStyle {
    float text_scale = 1.0f;
    bool light = false;
};

// Shapes the interface while the entry intro runs `t` seconds: the skip prompt alone, the
// interface fading in at the end, the backdrop taken over from `previous` for the first half
// second.
void entry_skip_prompt(front::FrontFrame& frame, const front::FrontFrame* previous, const PromptStyle& style,
                       const hud_layout::HudMetrics& metrics, double t, bool reduced_motion);

// The picture the player saw before the world, drawn again over what follows it and fading
// out over the 0.4 s from `start`, without a pointer; none once faded, or with none kept.
std::optional<front::FrontFrame> fading_view_state(FrameClock::time_point start, const front::FrontFrame* kept,
                                                   FrameClock::time_point now);

// Seconds the entry has run, capped at its limit; a skipped entry has run to its limit.
double entry_progress(const Walk& walk, FrameClock::time_point now);

// The walk's camera as it stands around a point 1.45 m above the entry point, 0.32 m to the
// right of the line it looks along.
CameraView entry_camera_record(const DVec3& point, double yaw, double pitch, double distance);

// The world frame's camera during the entry: the planet zoom until the entry limit, then the
// regular camera; after an entry that is not an arrival it blends in over the half second
// after the ground is ready. The entry ends here once its zoom is over. `focus` is the
// displayed position of the own character.
CameraView entry_camera(Walk& walk, const CameraView& regular, const DVec3& focus, FrameClock::time_point now);

}  // namespace qm::walk
