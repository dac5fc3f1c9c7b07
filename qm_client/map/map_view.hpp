#pragma once

// The per-frame record the map screen is laid out, drawn and hit-tested from (`MapView`, filled
// by the world map), and the day and night colour blocks of the in-world interface it paints
// with. All lengths in physical pixels of the window surface.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/world_hud_state.hpp"
#include "qm_client/map/model.hpp"
#include "qm_render/front/frame.hpp"
#include "qm_render/front/text.hpp"

namespace qm::map {

using front::Colour;
using front::Rect;

// One hint of the hint bar: a key glyph and a text, either may be missing.
struct HintItem {
    std::optional<world_hud::KeyHint> glyph;
    std::string text;
};

// Where and how large the overview picture is, without its bytes.
struct OverviewExtent {
    double origin_x = 0.0;
    double origin_z = 0.0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double metres_per_texel = 0.0;
};
inline OverviewExtent extent_of(const OverviewPicture& p) {
    return {p.origin_x, p.origin_z, p.width, p.height, p.metres_per_texel};
}

struct MapView {
    std::vector<HintItem> hints;
    hud_layout::HudFrame hud_frame;
    std::optional<world_hud::KeyHint> close_glyph;
    std::vector<MapService> services;
    std::vector<formats::PlaceLabel> places;
    std::optional<OverviewExtent> overview;
    std::array<float, 2> surface{1.0f, 1.0f};
    std::array<float, 4> insets{};  // top, right, bottom, left
    std::optional<std::string> region_name;
    std::array<double, 2> own_position{};
    float heading = 0.0f;  // radians
    std::string own_name;
    std::optional<wire::DiscoveryGrid> discovery;
    bool pointer_present = false;
    std::array<float, 2> pointer{};
    float ui_scale = 1.0f;
    float text_scale = 1.0f;
    bool day = false;
    bool buttons_shown = false;
    bool touch = false;
    bool gamepad = false;
    bool reduced_motion = false;
    bool pointer_pressed = false;
    // The clock reading the view's glide is sampled at: one view, one moment.
    MapClock::time_point now{};

    float top() const { return insets[0]; }
    float right() const { return insets[1]; }
    float bottom() const { return insets[2]; }
    float left() const { return insets[3]; }
};

struct TypeStyle {
    float size = 15.0f;
    float line_height = 20.0f;
    text::FontChoice font = text::FontChoice::InterRegular;
};

// The in-world interface's colour block of one theme.
struct ScreenPalette {
    Colour fill_hover, fill_button, fill_pressed, card_fill, card_border, ink, ink_soft, ink_muted, edge_disabled,
        edge, accent;
    TypeStyle title_style{17, 22, text::FontChoice::InterMedium};
    TypeStyle body_style{15, 20, text::FontChoice::InterRegular};
    TypeStyle small_style{13, 18, text::FontChoice::InterRegular};
};

const ScreenPalette& screen_palette(bool day);

}  // namespace qm::map
