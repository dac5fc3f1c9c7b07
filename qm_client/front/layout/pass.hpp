#pragma once

// qm_client/front/layout holds the front's layout passes: every screen's elements, labels and
// controls, the sign-in card and the settings page.
//
// The front layout: one pass turns the front into the frame the interface renderer draws and
// the rectangles of the screen's elements, in the order of the screen's action list. A pass
// is a pure function of the front (and of the entry notice and the clock it reads): the same
// front gives the same rectangles, which the input handling and the scroll range rely on.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/front/vocabulary.hpp"
#include "qm_client/ui/front_metrics.hpp"
#include "qm_render/front/frame.hpp"

namespace qm::front {

struct Front;

// The insets (top, right, bottom, left) the front's layouts start from: a desktop's or a
// TV's on the card screens, none elsewhere.
std::array<float, 4> safe_area(const Front& front);

namespace layout {

// The colours of one theme.
struct Palette {
    Colour surface;    // card fill
    Colour surface_2;  // tracks, boxes
    Colour text;
    Colour secondary;
    Colour line;
    Colour muted;  // borders
    Colour accent;
    Colour good;
    Colour warning;
    Colour error;
    Colour caption;
    Colour over_text;  // over the backdrop
    Colour over_secondary;
};

Palette palette(bool day);
// The theme setting, with "system" following the front's automatic night flag.
bool is_day(const Front& front);

// The classic regime's light card and its border, which progress fills and divider lines
// also carry.
inline constexpr Colour kLightCardDay{0xF8 / 255.0f, 0xF4 / 255.0f, 0xEE / 255.0f, 1.0f};
inline constexpr Colour kLightCardNight{0xF5 / 255.0f, 0xF0 / 255.0f, 0xEA / 255.0f, 1.0f};
inline constexpr Colour kGold{0xB8 / 255.0f, 0x83 / 255.0f, 0x2F / 255.0f, 1.0f};
inline constexpr Colour kDayInk{0x0A / 255.0f, 0x1A / 255.0f, 0x2A / 255.0f, 1.0f};

// The sizes of one pass. s the scale, ts the text scale, T and t the text sizes, B the button
// height, g the spacing; W and H the window.
struct Metrics {
    bool card_regime = true;
    bool compact = false;
    float W = 0, H = 0;
    float s = 1, ts = 1;
    float T = 0, t = 0;
    float min_button = 0, B = 0, g = 0;
    float iv = 0, ih = 0;  // the safe insets, vertical and horizontal
    float my = 0, mx = 0;
    float F = 0;  // the footer, room for the version label
    float content_width = 0;
    float cb = 0;  // the content bottom
    float content_height = 0;
    float top = 0;  // the content top: below the notice box in a compact pass

    ui::FrontMetrics shared(bool beside_card, float card_x, bool tv_like, bool hud_backed) const;
};

// The metrics of a pass before the notice box takes its room.
Metrics metrics(const Front& front, bool compact);

struct Pass {
    FrontFrame frame;
    std::vector<Rect> rects;  // one per element, drawn or not
    bool overlap = false;     // the notice box overlaps the card (first pass only)
};

// The first pass, and the compact one instead when the notice box overlaps the card.
Pass layout_front(const Front& front);
Pass layout_pass(const Front& front, bool compact);

// A frame of the front's state before anything is laid out on it: its viewport, clock,
// pointer, safe insets (top, right, bottom, left), sky labels, scales and flags.
FrontFrame base_frame(const Front& front, float width, float height, const std::array<float, 4>& insets, bool day);

// Keeps the focused element in view by moving the scroll offset; a focus past the elements
// goes back to the first.
void scroll_focus_into_view(Front& front);

// A wrapped text in the day ink, clipped to the band and dropped when it lies outside it.
void push_clipped_text(FrontFrame& frame, std::string text, const Rect& rect, float size, float band_top,
                       float band_bottom);

// The logo's mark and wordmark at (x, y) for a size; the pair is 300 l wide with
// l = max(min(available / 300, size / 50), 0.01).
void push_logo(std::vector<FrontEmblem>& emblems, float x, float y, float available, float size, bool centred);
float logo_unit(float available, float size);
float logo_height(float unit);

// The detail, a line break and the message; the message alone without a detail.
std::string format_or_copy(const std::optional<std::string>& detail, const std::string& message);

// Whether the rectangle's vertical extent lies wholly in [top, bottom].
inline bool within(const Rect& r, float top, float bottom) { return r[1] >= top && r[1] + r[3] <= bottom; }

namespace internal {

// What the screen bodies share with the pass.
struct Body {
    const Front& front;
    const Metrics& m;
    const Palette& pal;
    bool day;
    FrontFrame& frame;
    std::vector<Rect>& rects;
    const std::vector<FrontAction>& actions;
};

void panel(FrontFrame& frame, const Rect& rect, float radius, const Colour& fill, const Colour& border, float width);
void text(FrontFrame& frame, std::string text, const Rect& rect, const Colour& colour, float size,
          text::FontChoice font = text::FontChoice::InterRegular, std::uint8_t align = 0,
          std::optional<Rect> clip = std::nullopt);
void icon(FrontFrame& frame, float x, float y, float size, const Colour& colour, std::uint8_t kind);

// Screen bodies.
void title_card(Body& body);
void sign_in_card(Body& body);
void status_card(Body& body);
void progress_screen(Body& body);
void local_scene(Body& body);

}  // namespace internal

}  // namespace layout
}  // namespace qm::front
