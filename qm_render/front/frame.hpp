#pragma once

// One picture of the two-dimensional interface, as a caller hands it to the interface
// renderer: backdrop settings, layers, pointer, clock and layout flags. Plain values and
// owned lists only, built from scratch every frame. Lengths are logical pixels, origin top
// left, y down; colours are sRGB with straight alpha.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_core/sky_state.hpp"
#include "qm_render/camera/projection.hpp"
#include "qm_render/front/text.hpp"

namespace qm::front {

using Colour = std::array<float, 4>;  // red, green, blue, alpha, 0..1
using Rect = std::array<float, 4>;    // x, y, width, height; (x, y) the top-left corner
using Point = std::array<float, 2>;

inline constexpr std::string_view kFrameNotFinite = "front frame dimensions/time must be finite";

// A segment with round caps.
struct FrontLine {
    Colour colour{};
    Point from{};
    Point to{};
    float width = 1.0f;
};

struct SurfaceShadow {
    Colour colour{};
    Point offset{};
    float blur = 0.0f;  // twice the Gaussian standard deviation
};

struct SurfacePicture {
    Rect sheet{};  // texels of the 2048 x 2048 picture sheet
    float turn = 0.0f;  // radians
    float alpha = 1.0f;
};

struct FrontSurface {
    std::optional<Point> dash;  // dash length, gap length
    std::optional<SurfaceShadow> shadow;
    std::optional<SurfacePicture> picture;
    std::optional<Rect> joined_box;  // the surface is then a capsule joined with this box
    // Drawn only inside; a clip that is not finite or has no area hides the surface.
    std::optional<Rect> clip;
    Rect rect{};
    float radius = 0.0f;  // corner radius, or the chamfer of a chamfered surface
    Colour fill{};
    Colour border{};
    float border_width = 0.0f;
    std::uint8_t shape = 0;  // 0 paper sheet, 1 rounded, 2 chamfered
    bool divider = false;    // a horizontal rule (shape 0 only)
    bool ornate = false;     // a decorated sheet (shape 0 only)
};

struct FrontText {
    std::string text;
    Rect rect{};
    Colour colour{};
    std::optional<float> line_height;  // 1.35 x size when absent
    std::optional<Rect> clip;
    std::optional<Colour> shadow;  // a copy one pixel lower, beneath the text
    float size = 16.0f;
    float letter_spacing = 0.0f;
    float scroll = 0.0f;
    bool wrap = false;
    std::uint8_t align = 0;  // 0 left, 1 centre, 2 right
    text::FontChoice font = text::FontChoice::InterRegular;
};

struct FrontControl {
    std::optional<std::size_t> caret;  // byte index into the label
    // Everything the control draws (face, marks, label, caret) stays inside; a clip that is
    // not finite or has no area hides the control.
    std::optional<Rect> clip;
    std::string label;
    Rect rect{};
    float size = 16.0f;
    bool focused = false;
    bool hovered = false;
    bool light = false;  // the day palette whatever the frame's palette
    bool disabled = false;
    bool selected = false;
    bool checked = false;
    bool select_all = false;
    std::uint8_t icon = 255;  // 255 none, 0 envelope, 1 key, 2 the Apple logo
    std::uint8_t kind = 0;    // 0 button, 1 primary, 2 link, 3 text field, 4 check box
};

struct FrontMark {
    Point position{};  // top-left corner of the mark's box
    float size = 24.0f;
    Colour colour{};
    float angle = 0.0f;  // radians
    std::uint8_t kind = 0;  // a figure kind; 97..100 the HUD triangle up, right, down, left
};

struct FrontEmblem {
    bool show_progress = false;
    float progress = 0.0f;
    Rect rect{};
    std::uint8_t kind = 0;  // 1 the dot spiral, anything else the title wordmark
};

inline constexpr std::uint8_t kNoCursor = 255;

struct FrontCursor {
    Point position{};
    float size = 32.0f;
    Colour outline{};
    Colour fill{};
    std::uint8_t kind = 0;  // 0, 1, 2, 3, 5 or 6; 255 means no cursor
    std::uint8_t badge = 0;  // 0..10
    std::array<std::uint8_t, 2> spare{};  // not read by the drawing
};

// A small 3-D person drawn into an interface rectangle after the frame.
struct PeopleFigure {
    Rect rect{};
    Rect clip{};
    std::uint8_t people = 1;  // 1..6
    std::uint8_t body = 1;    // 1 or 2
    std::uint8_t variant = 1;  // 1-based; 0 counts as 1
};

// Where the shell's pointer handling finds a widget; the renderer does not read these.
struct HitRegion {
    Rect rect{};
    std::uint8_t kind = 0;  // 3 a text field
    std::uint8_t flags = 0;
};

struct FrontFrame {
    // Clock and place
    double time = 0.0;  // the caller's monotonic animation seconds
    std::optional<double> clock;  // wall-clock Unix seconds for the sky
    std::optional<std::array<double, 3>> location;  // latitude, longitude (degrees), distance (m)
    OrbitSettings sky = kDefaultOrbits;
    std::optional<SkyState> sky_view;
    std::optional<CameraView> planet_view;

    // Geometry and pointer
    Point viewport{1.0f, 1.0f};
    std::array<float, 4> safe_insets{};  // top, right, bottom, left
    Point pointer{0.5f, 0.5f};  // fractions of the viewport
    std::optional<Point> still_pointer;
    float text_scale = 1.0f;
    float load_progress = 0.0f;

    // Layers
    std::vector<FrontLine> under_lines;
    std::vector<FrontLine> over_lines;
    std::vector<FrontSurface> surfaces;
    std::vector<FrontText> texts;
    std::vector<FrontControl> controls;
    std::vector<FrontMark> marks;
    std::vector<FrontEmblem> emblems;
    std::vector<PeopleFigure> figures;
    std::optional<Rect> pedestal;
    std::optional<Rect> backdrop_rect;
    std::string sun_label;
    std::string planet_label;
    std::optional<FrontCursor> cursor;
    std::vector<HitRegion> hit_regions;

    // Opacities
    float field_open = 0.0f;
    float interface_alpha = 1.0f;
    float backdrop_alpha = 1.0f;
    float ornament_alpha = 1.0f;

    // Flags
    bool day = false;
    bool world_style = false;
    bool pointer_present = false;
    bool still = false;
    bool hold = false;
    bool reduced_motion = false;
    // Drawn single-pass as when the renderer has latched it: the front asked for it.
    bool single_pass = false;
    bool tv = false;
    bool touch = false;
    bool sky_screen = false;
    bool live_sky = false;  // the renderer's own decision replaces it
    bool keep_picture = false;
    bool live_backdrop = false;
    bool backdrop_only = false;
    std::uint8_t scene = 0;  // 0 title, 1 sign-in, 2 status, 3 HUD-backed, 4 local scene, 5 overlay

    // A deep copy: the renderer works on its own.
    FrontFrame clone() const { return *this; }
};

// The viewport must be finite and positive and the time finite.
bool frame_is_valid(const FrontFrame& frame);

}  // namespace qm::front
