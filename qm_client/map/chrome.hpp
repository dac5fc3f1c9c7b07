#pragma once

// The map screen's fixed furniture: the close button, the three bottom buttons (centre on me,
// zoom out, zoom in), the title card with the region's name, the hint bar; and whether a screen
// point lies clear of all of it. Recomputed on every use; nothing is kept.

#include <cstdint>
#include <vector>

#include "qm_client/map/map_view.hpp"

namespace qm::map {

inline constexpr std::uint8_t kButtonClose = 0;
inline constexpr std::uint8_t kButtonCentre = 1;
inline constexpr std::uint8_t kButtonZoomOut = 2;
inline constexpr std::uint8_t kButtonZoomIn = 3;

struct MapButton {
    std::uint8_t kind = kButtonClose;
    float x = 0, y = 0, width = 0, height = 0;
};

// Close, then with the bottom buttons shown Zoom in, Zoom out and Centre (right to left).
std::vector<MapButton> screen_buttons(const MapView& view);

Rect title_card_rect(const MapView& view, const ScreenPalette& palette);
Rect hint_bar_rect(const MapView& view, const ScreenPalette& palette);
// Whether the hint bar is there: not with touch input, and only with a hint.
bool hint_bar_shown(const MapView& view);

struct HintPlacement {
    float x = 0, y = 0, width = 0, height = 0;  // from the bar's content origin
    float glyph_width = 0;
};
struct HintLayout {
    std::vector<HintPlacement> items;
    float height = 0;
};
HintLayout layout_hints(const MapView& view, const ScreenPalette& palette, float width);

bool point_clear_of_chrome(const MapView& view, const ScreenPalette& palette, front::Point point, float margin);

// `reading`: the overview is not there yet (bottom buttons disabled, no hint bar).
void draw_chrome(std::int64_t focus_kind, MapZoom zoom, const MapView& view, const ScreenPalette& palette,
                 front::FrontFrame& frame, float text_scale, float ui_scale, bool reading);

// The width of a key glyph's cap at least `height` high, as the HUD draws it.
float glyph_width(const MapView& view, const world_hud::KeyHint& glyph, float height);

}  // namespace qm::map
