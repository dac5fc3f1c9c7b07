#pragma once

// The own character's arrival: the wait for the ground under it behind the entry backdrop,
// the planet zoom that follows, the skip prompt over both, and the report of the first
// seconds of the world.

#include <array>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_core/continent_place.hpp"
#include "qm_core/sky_state.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/frame/zoom_view.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::walk {

inline constexpr std::string_view kBackdropWithoutRenderer = "entry backdrop without renderer";
inline constexpr std::string_view kBackdropWithoutPanels = "entry backdrop without panels";
inline constexpr std::string_view kBackdropWithoutCharacterUi = "entry backdrop without character UI";
inline constexpr std::string_view kBackdropWithoutHudFrame = "entry backdrop without HUD frame";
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
// ground being ready or no entry to wait for). A ground that never comes keeps the backdrop
// up: nothing times out.
std::optional<FrameResult> wait_for_ground(Walk& walk, FrameClock::time_point now, bool live, const FrameIo& io);

// The backdrop's view state `t` seconds into the entry: the sky of the place the character
// arrives at, with the HUD and the skip prompt over it. Needs the play state and a current
// character; the world renderer is not needed to lay it out.
std::expected<front::FrontFrame, Stopped> backdrop_view(Walk& walk, FrameClock::time_point now, double t);

// The frames the backdrop draws, in order, from its view state. Without reduced motion the
// view alone, which blends in from the kept picture itself; with it the view's sky at full
// weight, the kept picture fading out over it for the first 0.4 s (unless skipped), and the
// view's HUD and prompt over both.
std::vector<front::FrontFrame> backdrop_frames(const front::FrontFrame& view, const front::FrontFrame* kept,
                                               double t, bool reduced_motion, bool skipped);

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

// The same for the interface drawn over the live world `t` seconds into the walk's entry. The
// world is the picture under it, so no backdrop is taken over: the picture seen before fades
// out through its own frame (`fading_view_state`).
void world_entry_prompt(front::FrontFrame& frame, const Walk& walk, double t);

// The picture the player saw before the world, drawn again over what follows it and fading
// out over the 0.4 s from `start`, without a pointer; none once faded, or with none kept.
std::optional<front::FrontFrame> fading_view_state(FrameClock::time_point start, const front::FrontFrame* kept,
                                                   FrameClock::time_point now);
// The same `t` seconds in.
std::optional<front::FrontFrame> fading_view_state(double t, const front::FrontFrame* kept);

// The same picture split for drawing under and over it: the copy returned keeps the view's
// backdrop without its interface; the view keeps its interface and becomes an overlay with no
// backdrop of its own.
front::FrontFrame companion_view_state(front::FrontFrame& view);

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

// Where the continent's origin lies on a planet that names none.
inline constexpr ContinentPlace kDefaultPlaceOrigin{0, 45.0, 0.0, 0.0};

// The entry's sky record: the world's orbits and planet, the hour and season of its clock, and
// `clock` (Unix seconds) when the sample carries one. The place is left to the caller.
SkyState entry_sky_state(const Walk& walk, std::optional<double> clock);

// What the entry's sky is worked out from.
struct EntrySkyInputs {
    SkyState sky;  // orbits and moment
    double planet_radius = 0.0;  // metres
    ContinentPlace origin = kDefaultPlaceOrigin;
    // The loading screen's sun and moons (FrontFrame positions in device units, radii over the
    // height); without them there is nothing to blend from.
    std::optional<std::array<float, 12>> cosmos;
    CameraView view;  // the planet view the bodies are seen through
    DVec3 observer{};  // where on the continent the sky is seen from, and how high
    std::array<float, 2> surface{1.0f, 1.0f};
};

// The sun and moons `t` seconds into the zoom: where the loading screen drew them at 0, the
// sky's own for the place under the observer from 0.5 on. None without the loading screen's
// bodies or a planet to place the observer on.
std::optional<EntrySky> entry_sky(const EntrySkyInputs& in, double t);

// Where the loaded continent's origin lies on the planet, as the world renderer places it:
// the planet's first place; none before a planet is loaded.
std::optional<ContinentPlace> place_origin(const Walk& walk);

// The world frame's entry sky: kept while the planet zoom is the camera in the first half
// second of the entry, cleared otherwise.
void keep_entry_sky(Walk& walk, const CameraView& view, std::array<float, 2> surface, FrameClock::time_point now);

// The backdrop's planet for progress `t`: the zoom down toward the entry point from where the
// loading screen's planet stood, with its sky; the sun and moons come from the loading
// screen's for the first half second. Nothing with reduced motion, after a skip or before the
// backdrop has placed the entry's camera.
void backdrop_planet(front::FrontFrame& backdrop, const Walk& walk, double t, std::optional<double> clock);

}  // namespace qm::walk
