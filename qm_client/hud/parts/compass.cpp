/*
 * Builds the compass as primitives appended to a front frame: surfaces, lines, one turning mark
 * and texts. The drawing code works in the glance template's design units, and map_point and
 * screen_rect carry each position to screen pixels just before it is pushed. Heading and bearing
 * are reduced to one signed turn that places the target marker and rotates the icon, while the
 * readouts format the angles themselves. Nothing is kept between calls except the two constant
 * palettes.
 */
#include "qm_client/hud/parts/compass.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qm_client/strings/strings.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::compass {

namespace {

using front::Colour;
using front::Point;
using parts::rgba;
using parts::with_alpha;

// Mirroring happens in design space, before scale and origin. With a canvas 200 wide, scale 2 and
// origin 10, a mirrored x of 30 becomes 170 and lands at 350.
Point map_point(const hud_layout::GlanceTemplate& g, float x, float y) {
    if (g.mirror_x) x = g.canvas[0] - x;
    if (g.mirror_y) y = g.canvas[1] - y;
    return {x * g.scale + g.origin[0], y * g.scale + g.origin[1]};
}

front::Rect screen_rect(const hud_layout::GlanceTemplate& g, const hud_layout::Rect& design) {
    const hud_layout::Rect r = hud_layout::map_design_rect(g, design);
    return {r.x, r.y, r.width, r.height};
}

void line(front::FrontFrame& frame, Point a, Point b, float width, Colour colour) {
    frame.over_lines.push_back(front::FrontLine{colour, a, b, width});
}

// fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to reach 330. A tiny
// negative can round up to exactly 360, so a caller that needs a value below 360 must fold again,
// as degrees_text does.
float wrap360(float v) {
    float m = std::fmod(v, 360.0f);
    if (m < 0) m += 360.0f;
    return m;
}

}  // namespace

// The two sets differ only in entry 8, the target marker's colour, which is darker by day. At
// night it equals entry 7. The returned reference stays valid for the whole run.
const Palette& palette(bool day) {
    static const Palette night{rgba(229, 138, 92), rgba(241, 211, 107), rgba(155, 214, 122), rgba(165, 187, 255),
                               rgba(5, 5, 5),      rgba(249, 247, 239), rgba(217, 220, 210), rgba(255, 188, 112),
                               rgba(255, 188, 112), rgba(27, 39, 36)};
    static const Palette daytime{rgba(229, 138, 92), rgba(241, 211, 107), rgba(155, 214, 122), rgba(165, 187, 255),
                                 rgba(5, 5, 5),      rgba(249, 247, 239), rgba(217, 220, 210), rgba(255, 188, 112),
                                 rgba(161, 80, 17),  rgba(27, 39, 36)};
    return day ? daytime : night;
}

std::string degrees_text(float degrees) {
    if (!std::isfinite(degrees)) degrees = 0;
    // The second modulo catches rounding up to a full turn: 359.6 rounds to 360 and prints as 000.
    const int whole = static_cast<int>(std::lround(wrap360(degrees))) % 360;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%03d\u00b0", whole);
    return buffer;
}

std::string distance_text(float metres) {
    // NaN, infinities and negatives become 0, which also keeps the integer cast below defined.
    if (!std::isfinite(metres) || metres < 0) metres = 0;
    const float rounded = std::round(metres);
    if (metres < 1000.0f) {
        return strings::text_with("hud_compass_metres", {{"n", std::to_string(static_cast<long long>(rounded))}});
    }
    char buffer[32];
    // The cap bounds the text at 1000000.0, well inside the buffer. 1500 metres gives 1.5.
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(std::min(metres, 1e9f)) / 1000.0);
    return strings::text_with("hud_compass_kilometres", {{"n", buffer}});
}

// Only the centre goes through map_point, so mirroring moves the text without reversing it. The
// box is 1.35 text sizes high and starts 0.675 above the centre: size 10 at scale 2 gives 20
// pixels, a 27 pixel box and a top 13.5 above. The width must be measured before the string is
// moved into the frame.
void place_text(const hud_layout::GlanceTemplate& g, front::FrontFrame& frame, std::string text,
                std::array<float, 2> at, float size, std::uint8_t font, Colour colour) {
    const float px = size * g.scale;
    const auto choice = static_cast<text::FontChoice>(std::min<std::uint8_t>(font, 6));
    const float width = text::measure_width(text, px, choice, 0) + 2;
    const Point centre = map_point(g, at[0], at[1]);
    front::FrontText t;
    t.text = std::move(text);
    t.rect = {centre[0] - 0.5f * width, centre[1] - 0.675f * px, width, 1.35f * px};
    t.colour = colour;
    t.line_height = 1.35f * px;
    t.size = px;
    t.align = 1;
    t.font = choice;
    frame.texts.push_back(std::move(t));
}

void draw(const hud_layout::GlanceTemplate& g, front::FrontFrame& frame, const CompassInput& input,
          const parts::HudTheme& theme, const Palette& pal) {
    const auto& a = g.inner_a;
    const auto& c = g.inner_c;
    const float u = g.scale;
    // A non-finite heading counts as north, since the tick range below casts values derived from
    // it to int.
    const float h = std::isfinite(input.heading) ? input.heading : 0.0f;

    // 1. The panel: the capsule joined with the box beside it.
    front::FrontSurface panel;
    panel.rect = screen_rect(g, g.main_rects[0]);
    panel.joined_box = screen_rect(g, g.main_rects[1]);
    panel.radius = 14 * u;
    panel.fill = theme.control;
    panel.border = theme.control_edge;
    panel.border_width = 1.2f * u;
    panel.shape = 1;
    panel.shadow = front::SurfaceShadow{theme.shadow, {theme.shadow_x * u, theme.shadow_y * u}, theme.shadow_blur * u};
    frame.surfaces.push_back(panel);

    // 2. The tape well.
    const hud_layout::Rect tape{g.inner_b[0], g.inner_b[1], g.hole[0], g.hole[1]};
    front::FrontSurface well;
    well.rect = screen_rect(g, tape);
    well.radius = 0.5f * std::min(well.rect[2], well.rect[3]);
    well.fill = pal[4];
    well.shape = 1;
    frame.surfaces.push_back(well);

    // 3. Ticks every 15 degrees.
    const int mode = static_cast<int>(a[7]);
    const bool horizontal = a[16] != 0;
    if (mode != 2 && std::isfinite(a[15])) {
        // Ceil and floor keep only ticks inside the window of a[15] degrees either side. Heading
        // 10 with a window of 40 gives j from -2 to 3, that is -30 to 45 degrees.
        const int first = static_cast<int>(std::ceil((h - a[15]) / 15.0f));
        const int last = static_cast<int>(std::floor((h + a[15]) / 15.0f));
        for (int j = first; j <= last; ++j) {
            // j is left unwrapped so the tape runs on across north: at heading 355, j = 24 stands
            // for 360 and sits 5 degrees past the centre.
            const float axis = a[13] + (15.0f * static_cast<float>(j) - h) * a[14];
            // Every third tick is a multiple of 45 degrees; the remainder test also holds for
            // negative j.
            const bool major = j % 3 == 0;
            const float length = major ? 5.0f : 3.0f;
            const float width = (major ? 1.3f : 0.9f) * u;
            const Colour colour = with_alpha(theme.ink, theme.ink[3] * (major ? 0.85f : 0.45f));
            // start is the position across the tape and direction the sign of growth; the tape's
            // orientation decides which of them is x.
            auto tick = [&](float start, float direction) {
                const float end = start + direction * length;
                if (horizontal) {
                    line(frame, map_point(g, axis, start), map_point(g, axis, end), width, colour);
                } else {
                    line(frame, map_point(g, start, axis), map_point(g, end, axis), width, colour);
                }
            };
            if (mode == 1) tick(a[8], a[9]);
            if (a[10] != 0) tick(a[11], a[12]);
        }
    }

    // 4. The centre marker.
    if (a[0] != 0) {
        const Point p1 = map_point(g, a[1], a[2]);
        const Point p2 = map_point(g, a[3], a[4]);
        const Point p3 = map_point(g, a[5], a[6]);
        const Point mid{(p2[0] + p3[0]) / 2, (p2[1] + p3[1]) / 2};
        line(frame, p1, p2, 1.4f * u, theme.ink);
        line(frame, p2, p3, 1.4f * u, theme.ink);
        line(frame, p3, p1, 1.4f * u, theme.ink);
        line(frame, p1, mid, 1.4f * u, theme.ink);
    }

    // 5. The target marker and its turning icon.
    float d = 0;
    if (input.has_target) {
        // Adding 540 before wrapping and taking 180 off after gives the shorter signed turn.
        // Bearing 10 at heading 350 gives 200, then 20; bearing 350 at heading 10 gives 160, then
        // -20.
        d = wrap360(input.bearing - h + 540.0f) - 180.0f;
        // A target beyond the tape's reach stays at its end, and the icon's rotation stops at the
        // same limit. std::clamp needs a[20] to be non-negative.
        d = std::clamp(d, -a[20], a[20]);
        const float cx = a[17] + (a[21] != 0 ? d * a[19] : 0.0f);
        const float cy = a[18] + (a[21] != 0 ? 0.0f : d * a[19]);
        const Point top = map_point(g, cx, cy - 3.3f);
        const Point right = map_point(g, cx + 3.3f, cy);
        const Point bottom = map_point(g, cx, cy + 3.3f);
        const Point left = map_point(g, cx - 3.3f, cy);
        line(frame, top, right, 1.6f * u, pal[8]);
        line(frame, right, bottom, 1.6f * u, pal[8]);
        line(frame, bottom, left, 1.6f * u, pal[8]);
        line(frame, left, top, 1.6f * u, pal[8]);
        const Point centre = map_point(g, cx, cy);
        line(frame, centre, centre, 4.2f * u, pal[8]);
        const Point icon = map_point(g, c[6], c[7]);
        // The mark is placed by its corner, hence 6 units back from the centre of a 12 unit icon.
        // Its angle is in radians.
        frame.marks.push_back(front::FrontMark{{icon[0] - 6 * u, icon[1] - 6 * u}, 12 * u, pal[7],
                                               d * 3.14159265f / 180.0f, 10});
    }

    // 6 to 8. The readouts.
    place_text(g, frame, strings::text("hud_compass_heading"), {c[0], c[1]}, c[2], 3, pal[6]);
    place_text(g, frame, degrees_text(h), {c[3], c[4]}, c[5], 4, pal[5]);
    if (input.has_target) {
        // This prints the true bearing, not the clamped turn that places the marker.
        place_text(g, frame, degrees_text(input.bearing), {c[8], c[9]}, c[10], 4, pal[7]);
        place_text(g, frame, distance_text(input.distance), {c[11], c[12]}, c[13], 3, pal[5]);
    }

    // 9, 10. The label, shrunk to fit its widest word, and the caption.
    float label_y = c[15];
    float caption_y = c[20];
    // Flipping y would put the caption above the label, so the two trade ends of their shared
    // span. With label top 10, height 20, caption centre 40 and size 10, the caption moves to
    // 16.75 and the label top to 26.75; both layouts span 10 to 46.75.
    if (g.mirror_y) {
        caption_y = c[15] + 0.675f * c[21];
        label_y = c[20] + 0.675f * c[21] - c[17];
    }
    if (!input.label.empty()) {
        const front::Rect box = screen_rect(g, {c[14], label_y, c[16], c[17]});
        float size = c[18] * u;
        float widest = 0;
        std::size_t start = 0;
        const std::string& label = input.label;
        // Wrapping can break only between words, so the widest word sets the size. The inclusive
        // bound lets a trailing space yield one empty word, and start then passes the end.
        while (start <= label.size()) {
            std::size_t end = label.find(' ', start);
            if (end == std::string::npos) end = label.size();
            widest = std::max(widest, text::measure_width(std::string_view(label).substr(start, end - start), size,
                                                          text::FontChoice::InterBold, 0));
            start = end + 1;
        }
        // Two pixels of slack are kept: size 18 with a 120 pixel word in a 102 pixel box becomes
        // 15. The floor of 6 is in screen pixels, so a very long word may still overflow.
        if (widest > box[2] - 2 && widest > 0) size = std::max(6.0f, size * (box[2] - 2) / widest);
        front::FrontText t;
        t.text = label;
        t.rect = box;
        t.colour = theme.ink;
        t.line_height = 1.1f * size;
        t.size = size;
        t.wrap = true;
        t.align = 1;
        t.font = text::FontChoice::InterBold;
        frame.texts.push_back(std::move(t));
    }
    if (!input.caption.empty()) place_text(g, frame, input.caption, {c[19], caption_y}, c[21], 2, theme.ink_soft);
}

}  // namespace qm::compass
