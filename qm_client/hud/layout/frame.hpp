#pragma once

// qm_client/hud/layout holds the HUD's geometry: metrics and safe area, the frame's boxes, side
// panels, the glance and its placement.
//
// The HUD's box layout of one frame: the rectangle of every HUD piece in surface pixels, the
// slot, tab and button lists and the scales the drawing needs. It is the single source of HUD
// geometry: the drawing paints from it, hit tests test against it and the walk's labels and
// the panels keep clear of it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm_client/hud/layout/glance.hpp"
#include "qm_client/hud/layout/place.hpp"
#include "qm_client/hud/layout/safe_area.hpp"

namespace qm::hud_layout {

// The scales every HUD length is written in.
struct Scales {
    float s = 0.01f;  // pixels per layout point
    float c = 0;      // the base unit: the HUD size setting times s
    float u = 0;      // the unit: c, times 1.75 on a TV
    float t = 1;      // the text factor
    float text_unit = 0;  // t x u
    float gap = 0;        // 8 x u
    bool large_text = false;
    bool touch = false;
};

Scales scales(const HudMetrics& metrics);

struct SlotCell {
    Rect rect;
    std::uint64_t slot = 0;  // tier x 8 + column
};

struct BarButtons {
    Rect roll;
    Rect jump;
};

struct TierStrip {
    Rect outer;
    std::array<Rect, 3> cells{};
};

struct HudFrame {
    std::vector<Rect> touch_zones;
    std::vector<SlotCell> slots;
    std::vector<Rect> tier_tags;
    std::vector<Rect> chat_tabs;
    std::vector<Rect> quick_phrases;
    GlanceTemplate glance;
    Rect content;
    Rect status_box;
    Rect glance_box;
    Rect chat_box;
    Rect recent_box;
    Rect chat_lines;
    std::optional<Rect> center_pill;
    std::optional<Rect> bar;
    std::optional<Rect> interface_button;
    std::optional<Rect> rail_menu;
    std::optional<Rect> rail;
    std::optional<Rect> rail_map;
    std::optional<Rect> rail_bags;
    std::optional<Rect> rail_chat;
    std::optional<Rect> jump_button;
    std::optional<Rect> roll_button;
    std::optional<Rect> picker_button;
    std::optional<Rect> tier_button;
    std::optional<Rect> dock_button;
    std::optional<BarButtons> bar_buttons;
    std::optional<TierStrip> tier_strip;
    std::optional<Rect> pill_label;
    std::optional<Rect> chat_toggle_button;
    std::optional<Rect> chat_size_button;
    std::optional<Rect> new_messages_button;
    std::optional<Rect> channel_button;
    std::optional<Rect> chat_input;
    std::optional<Rect> send_button;
    float unit = 0;
    float text_factor = 1;
    std::array<float, 4> corner_radii{};
    std::array<float, 2> size{};
    float gap = 0;
    float pill_room = 0;
    bool recent_at_top = false;
    bool rail_grid = false;
    bool labelled_buttons = false;
    std::uint8_t device_class = kDesktop;
    std::uint8_t input_kind = kKeyboardMouse;
};

// The frame's layout from its (measured) metrics. Never fails: degenerate metrics give empty
// or zero-sized rectangles.
HudFrame hud_frame(const HudMetrics& metrics);

// The glance's second main rectangle on the screen.
Rect glance_second_rect(const HudFrame& frame);

// The screen rectangles the HUD covers, for whatever must keep clear of it.
struct OccupiedRects {
    std::vector<Rect> rects;
    std::array<float, 4> corner_radii{};
    std::array<float, 2> size{};
    float gap = 0;
};

OccupiedRects occupied_rects(const HudFrame& frame);

}  // namespace qm::hud_layout
