#pragma once

// The CPU half of drawing a front frame: validating it, advancing the renderer's small
// animation state, turning the layers into vector instances, the quiet list and the frame
// uniforms. Nothing here touches the device, so a build can be checked, or made by hand and
// recorded, without drawing a whole frame.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm_render/front/cosmos_layout.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {

inline constexpr std::size_t kMaxInstances = 16384;
inline constexpr std::size_t kMaxQuietRects = 32;
inline constexpr std::string_view kCapacityExceeded = "front vector capacity exceeded";

// The unit of all vector drawing and the front shader's vertex format: five groups of four
// f32, stepped once per instance.
struct VectorInstance {
    std::array<float, 4> rect{};       // shape box; for segments x0, y0, x1, y1
    std::array<float, 4> color{};      // fill or ink, sRGB
    std::array<float, 4> secondary{};  // border or second colour
    std::array<float, 4> style{};      // kind, two kind parameters, fade (1 near quiet rectangles)
    std::array<float, 4> uv{};         // texture window, dash, light direction, second box
    friend bool operator==(const VectorInstance&, const VectorInstance&) = default;
};
static_assert(sizeof(VectorInstance) == 80);

// The front shader's uniform block, 36 vec4.
struct FrameUniforms {
    std::array<float, 4> viewport{};  // width, height, 1, number of quiet rectangles
    std::array<float, 4> motion{};    // clock, hue phase, single pass, day
    std::array<Rect, kMaxQuietRects> quiet{};
    Rect field{};
    std::array<float, 4> universe{};  // live sky, interface opacity, 0, 0
};
static_assert(sizeof(FrameUniforms) == 576);

// Adds a rectangle to the quiet list: one that an existing rectangle contains is dropped,
// the ones it contains go. Past 32 rectangles, the pair whose joint box wastes the least
// area is merged, until 32 are left.
void add_quiet_rect(std::vector<Rect>& quiet, const Rect& rect);

// What the renderer keeps between drawn frames; a refused frame leaves it as it was.
struct DrawState {
    std::optional<double> last_time;
    float clock = 0.0f;  // the backdrop's animation seconds
    std::optional<double> cached_clock;  // wall-clock seconds last used
    std::array<float, 4> focus{0.5f, 0.5f, 0.5f, 0.37f};  // pointer x, y and anchor x, y
    std::array<float, 2> drift{};
    std::uint8_t last_scene = 0;
    // The layout the last front frame drew, for the world's hand-over.
    std::optional<CachedLayout> layout_cache;
};

// What the cosmos backdrop adds below the interface.
struct Backdrop {
    std::vector<VectorInstance> instances;
    float hue_phase = 0.0f;
    std::vector<FrontText> captions;  // drawn where no surface lies over them
};

class GlyphAtlas;

// Instances [first, end) of a frame's build, drawn only inside `clip` (viewport pixels).
struct ClipRun {
    std::size_t first = 0;
    std::size_t end = 0;
    Rect clip{};
    friend bool operator==(const ClipRun&, const ClipRun&) = default;
};

// A scissor rectangle in whole target pixels.
struct PixelBox {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// Whether a clip can show anything: finite, with a positive width and height.
bool clip_shows(const Rect& clip);

// The clip on a target of `target_width` x `target_height` pixels showing `viewport`: the
// pixels whose centres lie inside it, within the target; none when no pixel is left or the
// clip does not show.
std::optional<PixelBox> clip_scissor(const Rect& clip, Point viewport, std::uint32_t target_width,
                                     std::uint32_t target_height);

// One frame ready to record.
struct FrameBuild {
    std::vector<VectorInstance> instances;
    std::size_t backdrop_count = 0;  // the first instances are the backdrop's
    // The clipped stretches of the interface, in order and apart; the rest is not clipped.
    std::vector<ClipRun> clips;
    FrameUniforms uniforms{};
    bool live_sky = false;
    bool live_backdrop = false;
    bool single_pass = false;
    bool backdrop_only = false;
    bool load_target = false;  // draw over the target's picture instead of clearing it
    // The frame as drawn: its clock, location and live-sky decision settled.
    FrontFrame frame;
};

struct BuildContext {
    // The place the universe globe was made for, when there is one.
    std::optional<std::array<double, 3>> globe_location;
    bool single_pass_latched = false;
    // Wall-clock Unix seconds; 0 before the epoch.
    std::function<double()> wall_clock;
    // The backdrop for the frame copy; none draws no backdrop.
    std::function<Backdrop(const FrontFrame& copy, bool single_pass)> backdrop;
    // Where texts, labels and logos are rasterised; without one, no glyph is drawn.
    GlyphAtlas* atlas = nullptr;
    // The target's width in device pixels; 0 takes the viewport's (one pixel to a unit).
    std::uint32_t pixel_width = 0;
};

// Builds one frame, or refuses it with kFrameNotFinite and leaves the state as it was. When
// the frame's glyphs do not fit into what is left of the atlas, the atlas is emptied and the
// frame's layers built once more; only a frame that does not fit an empty atlas fails, with
// kAtlasFull.
std::expected<FrameBuild, std::string> build_frame(DrawState& state, const FrontFrame& frame,
                                                   const BuildContext& context);

// Seconds since the Unix epoch from the system's real-time clock; 0 for an instant not
// after the epoch.
double system_wall_clock();

// Where the backdrop looks, as fractions of the viewport, for the frame's scene.
std::array<float, 2> backdrop_anchor(const FrontFrame& frame);

// The live-sky field for the frame's margins and how far it is opened.
Rect live_sky_field(const FrontFrame& frame);

// A segment with round caps, the colour on both colour slots.
VectorInstance line_instance(const FrontLine& line);

}  // namespace qm::front
