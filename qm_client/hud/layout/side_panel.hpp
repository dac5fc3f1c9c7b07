#pragma once

// Boxes beside the HUD frame: the large side panels with their standing figure, and the
// popup that opens from the glance.

#include <optional>
#include <span>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/ui/rect.hpp"

namespace qm::hud_layout {

using ui::Rect;

struct SidePanelRect {
    Rect panel;
    Rect figure;  // the standing figure's box
    Rect plinth;  // the ellipse it stands on
    float margin = 0;
    float heading_size = 0;
    bool stacked = false;  // the figure sits above the panel
};

struct SidePanelInput {
    HudMetrics metrics;
    float extra_top_inset = 0;
    bool keeps_safe_area = false;  // the open panel is of kind 1, which keeps the safe area
    std::array<float, 2> size{};   // surface
    float text_scale = 1;          // pixels per text unit
    // The height of the pending announcement's text block, laid out by the caller in the
    // width inside the side margins, when one is pending.
    std::optional<float> announcement_height;
};

// Beside the panel on a wide screen, above it on a narrow one.
SidePanelRect side_panel_rect(const SidePanelInput& input);

// The side margin the narrow layout lays the announcement out within: the surface width
// less twice this.
float side_panel_margin(const HudMetrics& metrics, bool keeps_safe_area, std::array<float, 2> size);

struct GlancePopup {
    Rect frame;
    Rect picture;
    Rect side_cell;
    Rect text_box;
};

// The card that opens from the glance, inside `bounds` and clear of the obstacles; nothing
// when it does not fit.
std::optional<GlancePopup> glance_popup(const Rect& anchor, bool vertical, const Rect& bounds, float unit,
                                        float text_factor, std::span<const Rect> obstacles);

// One attempt of the popup at `x`.
std::optional<GlancePopup> fit_glance_popup(float x, float top, const Rect& anchor, const Rect& bounds, float unit,
                                            float text_factor, std::span<const Rect> obstacles);

}  // namespace qm::hud_layout
