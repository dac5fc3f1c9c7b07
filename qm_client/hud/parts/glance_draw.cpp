/*
 * Places the glance panel beside the compass and paints it by appending surfaces, marks and texts
 * to the front frame. draw_glance first asks place_glance for the boxes and stops before touching
 * the frame when there is no room. The boxes then go to draw_minimap, and the season and sky lines
 * follow in the text box. Nothing is kept between calls. The minimap takes its unit and day flag
 * from MinimapData, while the two lines take theirs from the HUD frame and the front frame, so a
 * caller has to fill both alike for a matching look.
 */
#include "qm_client/hud/parts/glance_draw.hpp"

#include <algorithm>

#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/minimap/minimap.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::parts {

namespace {

using hud_layout::Rect;
using text::FontChoice;

// The smallest rectangle covering both. With x 10 and width 20 against x 50 and width 5, the
// result starts at 10 and is 45 wide.
Rect span_of(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x);
    const float y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.width, b.x + b.width);
    const float y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

front::FrontText line_text(std::string text, const Rect& r, float size, float line, FontChoice font, front::Colour c,
                           std::uint8_t align) {
    front::FrontText t;
    t.text = std::move(text);
    t.rect = {r.x, r.y, r.width, r.height};
    t.colour = c;
    t.size = size;
    t.line_height = line;
    t.font = font;
    t.align = align;
    return t;
}

// The panel; the count of the markers that fell on its picture.
std::size_t draw_minimap(front::FrontFrame& frame, const hud_layout::GlancePopup& boxes, const MinimapData& m) {
    const HudTheme& t = theme_for(m.day);
    const float u = m.unit;
    front::FrontSurface panel = rounded(boxes.frame, 12 * u, t.control);
    panel.border = t.control_edge;
    panel.border_width = u;
    frame.surfaces.push_back(panel);
    // Grows the box by 4 units on each side, hence 8 across. The fill has zero alpha, so the
    // border alone shows.
    const auto outline = [&](const Rect& r) {
        front::FrontSurface s = rounded({r.x - 4 * u, r.y - 4 * u, r.width + 8 * u, r.height + 8 * u}, 10 * u,
                                        front::Colour{0, 0, 0, 0});
        s.border = t.accent;
        s.border_width = 2 * u;
        frame.surfaces.push_back(s);
    };
    if (m.outline_first) outline(boxes.frame);
    if (m.outline_second) outline(boxes.picture);

    const Rect& map = boxes.picture;
    const float span_m = minimap_span(m.zoom);
    std::size_t drawn = 0;
    if (m.has_picture) {
        const double texels = span_m / minimap::kTexelMetres;
        // The player's place in the picture, counted in texels from its corner. A player at the
        // centre point lands on kSide / 2.
        const double tx = (m.player_x - m.centre_x) / minimap::kTexelMetres + minimap::kSide / 2.0;
        // World z runs against the picture's y: a larger z gives a smaller ty, so north is up.
        const double ty = (m.centre_z - m.player_z) / minimap::kTexelMetres + minimap::kSide / 2.0;
        front::FrontSurface picture = rounded(map, 8 * u, front::Colour{1, 1, 1, 1});
        // The source square is centred on the player, so half its side is taken off. It turns by
        // minus the heading, the same turn the markers get below; changing one alone would slide
        // the markers off the ground they stand on.
        picture.picture = front::SurfacePicture{
            {static_cast<float>(minimap::kSheetX + tx - texels / 2), static_cast<float>(minimap::kSheetY + ty - texels / 2),
             static_cast<float>(texels), static_cast<float>(texels)},
            m.heading ? -*m.heading : 0.0f,
            1.0f};
        frame.surfaces.push_back(picture);
        // Markers from the panel's centre, which stands for the player.
        const float cx = map.x + map.width / 2;
        const float cy = map.y + map.height / 2;
        // Frame units per metre: a map 320 wide showing 160 m gives 2.
        const float scale = map.width / span_m;
        const float turn = m.heading.value_or(0.0f);
        for (const MinimapMarker& marker : m.markers) {
            const float dx = static_cast<float>(marker.x - m.player_x) * scale;
            const float dz = static_cast<float>(m.player_z - marker.z) * scale;
            // Turns the offset by minus the heading. At a heading of pi/2, a marker 10 to the
            // right (dx 10, dz 0) lands 10 above the centre.
            const float px = cx + dx * std::cos(-turn) - dz * std::sin(-turn);
            const float py = cy + dx * std::sin(-turn) + dz * std::cos(-turn);
            // The marker's disc has a radius of 10.5 units, so this keeps 12 units between it and
            // the picture's edge. Markers further out are dropped, not moved to the rim, and do
            // not count.
            const float inset = 22.5f * u;
            // Written to fail for a point that overflowed to NaN as well.
            if (!(px >= map.x + inset && px <= map.x + map.width - inset && py >= map.y + inset &&
                  py <= map.y + map.height - inset)) {
                continue;
            }
            frame.surfaces.push_back(rounded({px - 10.5f * u, py - 10.5f * u, 21 * u, 21 * u}, 10.5f * u, t.raised));
            frame.marks.push_back(front::FrontMark{{px - 6.5f * u, py - 6.5f * u}, 13 * u, t.ink, 0, marker.kind});
            ++drawn;
        }
        // North on the rim, turned with the heading.
        const float r = map.width / 2 - 13 * u;
        // At heading 0 the sign stands straight above the centre, at pi/2 straight to the left.
        const float nx = cx + r * std::sin(-turn);
        const float ny = cy - r * std::cos(-turn);
        frame.surfaces.push_back(rounded({nx - 9 * u, ny - 9 * u, 18 * u, 18 * u}, 9 * u, t.surface));
        frame.texts.push_back(line_text(strings::text("map_north"), {nx - 9 * u, ny - 8 * u, 18 * u, 16 * u}, 11 * u, 16 * u,
                                        FontChoice::InterBold, t.ink, 1));
    } else {
        // Without a picture neither markers nor north are drawn, and the count returned stays 0.
        frame.surfaces.push_back(rounded(map, 8 * u, t.sunken));
        frame.texts.push_back(line_text(strings::text("map_reading"), {map.x, map.y + map.height / 2 - 9 * u, map.width, 18 * u},
                                        13 * u, 18 * u, FontChoice::InterMedium, t.ink_soft, 1));
    }
    // The caption left in the row under the picture, the scale in its side cell.
    const Rect& cell = boxes.side_cell;
    const std::string metres = std::to_string(static_cast<int>(span_m));
    frame.texts.push_back(line_text(strings::text_with("minimap_metres", {{"metres", metres}}), cell, 12 * u, cell.height,
                                    FontChoice::InterMedium, t.ink_soft, 2));
    // The width ends the title 4 units before the side cell. The floor of 1 keeps it positive when
    // the cell starts close to the panel's left edge.
    frame.texts.push_back(line_text(strings::text("map_title"),
                                    {boxes.frame.x + 9 * u, cell.y, std::max(cell.x - boxes.frame.x - 13 * u, 1.0f), cell.height},
                                    13 * u, cell.height, FontChoice::InterSemiBold, t.ink, 0));
    if (m.reconnecting) {
        const float s = 16 * u;
        frame.marks.push_back(front::FrontMark{{map.x + 8 * u, map.y + 8 * u}, s, t.caution, 0,
                                               static_cast<std::uint8_t>(icons::FigureKind::no_signal)});
        // Starts 6 units after the mark and ends 8 units before the picture's right edge.
        frame.texts.push_back(line_text(strings::text("hud_reconnecting"),
                                        {map.x + 8 * u + s + 6 * u, map.y + 8 * u, map.width - 22 * u - s, s}, 12 * u, s,
                                        FontChoice::InterMedium, t.caution, 0));
    }
    // The wash covers the whole panel, not just the picture, and is stronger while pressed.
    if (m.pointer && ui::contains(boxes.frame, ui::Point{(*m.pointer)[0], (*m.pointer)[1]})) {
        frame.surfaces.push_back(rounded(boxes.frame, 12 * u, with_alpha(t.ink, m.pointer_pressed ? 0.16f : 0.06f)));
    }
    return drawn;
}

}  // namespace

// A zoom other than 1 or 2 gets the closest view, 160 m.
float minimap_span(std::uint8_t zoom) {
    switch (zoom) {
        case 1: return 320.0f;
        case 2: return 640.0f;
        default: return 160.0f;
    }
}

std::optional<hud_layout::GlancePopup> place_glance(const hud_layout::HudFrame& hud) {
    std::vector<Rect> obstacles{hud.status_box, hud.chat_box};
    // The status and chat boxes always count as obstacles, these only when the layout placed them.
    for (const std::optional<Rect>* box : {&hud.center_pill, &hud.bar, &hud.rail_menu, &hud.rail, &hud.jump_button,
                                           &hud.roll_button}) {
        if (*box) obstacles.push_back(**box);
    }
    const Rect first = hud_layout::map_design_rect(hud.glance, hud.glance.main_rects[0]);
    const Rect second = hud_layout::map_design_rect(hud.glance, hud.glance.main_rects[1]);
    const bool vertical = hud_layout::is_vertical(hud.glance.pose);
    // In a vertical pose the panel hangs on the second rectangle alone, otherwise on the area
    // covering both.
    const Rect anchor = vertical ? second : span_of(first, second);
    return hud_layout::glance_popup(anchor, vertical, hud.content, hud.unit, hud.text_factor, obstacles);
}

std::optional<GlancePlaced> draw_glance(front::FrontFrame& frame, const hud_layout::HudFrame& hud,
                                        const GlanceData& glance, const MinimapData& minimap) {
    const std::optional<hud_layout::GlancePopup> placed = place_glance(hud);
    if (!placed) return std::nullopt;
    const std::size_t markers = draw_minimap(frame, *placed, minimap);
    // Filled in even when the two lines are hidden below, so the caller still learns where the
    // text would go.
    GlancePlaced result{*placed, {placed->text_box.x, placed->text_box.y}, placed->text_box.width, 0, markers};
    if (glance.visibility != 3) {
        static constexpr std::string_view kWeather[] = {"hud_weather_clear", "hud_weather_cloudy", "hud_weather_rain",
                                                        "hud_weather_snow", "hud_weather_wind"};
        const float ut = hud.unit * hud.text_factor;
        // The day flag here is the front frame's, not the minimap's.
        const front::Colour colour = frame.day ? rgba(87, 102, 89) : rgba(177, 192, 178);
        const std::string steps = std::to_string(std::min<std::uint8_t>(glance.moonlight, 4));
        const Rect one{result.text_origin[0], result.text_origin[1], result.text_width, 18 * ut};
        frame.texts.push_back(line_text(
            strings::text_with("hud_season_day", {{"season", glance.season}, {"day", std::to_string(glance.day)}}), one,
            13 * ut, 18 * ut, FontChoice::InterRegular, colour, 0));
        // Weather is capped at 4, which keeps the index inside the table: a value of 7 reads as
        // wind.
        frame.texts.push_back(line_text(
            strings::text_with("hud_glance_sky", {{"weather", strings::text(kWeather[std::min<std::uint8_t>(glance.weather, 4)])},
                                                  {"steps", steps}}),
            {one.x, one.y + 18 * ut, one.width, 18 * ut}, 13 * ut, 18 * ut, FontChoice::InterRegular, colour, 0));
    }
    return result;
}

}  // namespace qm::parts
