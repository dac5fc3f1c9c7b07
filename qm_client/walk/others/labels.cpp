/*
 * Works out the text, size and place of the plates over characters' heads. A plate is first sized
 * from its name and optional second line and set above the anchor, pinned to the screen. The
 * placing step then takes a bare rectangle, pulls it inside the limits and refuses it if it meets
 * one placed earlier, so the order of calls decides which plate keeps a contested spot.
 */
#include "qm_client/walk/others/labels.hpp"

#include <algorithm>
#include <cmath>

#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::markers {

std::optional<std::string> label_text(std::uint16_t level, std::uint8_t kind) {
    switch (kind) {
        case kOwnKind: return std::nullopt;
        case kTownsfolkKind: return townsfolk::resident_plate_line();
        case kCreatureKind: return text::upper_case(strings::text("creature_label"));
        default:
            // Any kind without a case of its own lands here, and level 0 gives no line.
            if (level == 0) return std::nullopt;
            return text::upper_case(strings::text_with("level_overline", {{"level", std::to_string(level)}}));
    }
}

LabelBox name_label_box(const LabelContext& c, const MarkerEntry& e, bool highlighted) {
    const float s = c.scale;
    const bool aimed = c.aim && c.aim->entity == e.id && e.kind == kCreatureKind;
    LabelBox box;
    // Exactly 20 m is still near. Far plates skip the branch that adds a second line, so distant
    // townsfolk show their name alone.
    box.far = !aimed && !highlighted && e.distance > kFarDistance;
    const text::FontChoice font = e.kind == kCreatureKind ? text::FontChoice::SerifRegular : c.name_font;
    float w = text::measure_width(e.name, (box.far ? 13.0f : 15.0f) * s, font, 0.0f);
    const float padding = box.far ? 12.0f : 16.0f;
    float height = 28.0f;
    if (box.far) {
        height = 22.0f;
    } else if (e.kind == kTownsfolkKind || (e.kind == kCreatureKind && (highlighted || aimed))) {
        box.line = aimed ? std::optional<std::string>(c.aim->text) : label_text(e.level, e.kind);
        box.second_line = true;
        if (box.line) {
            w = std::max(w, text::measure_width(*box.line, 10.5f * s, text::FontChoice::InterMedium, 1.2f * s));
            height = aimed ? 50.0f : 45.0f;
        }
    }
    if (!box.far && e.kind == kOwnKind) height = 30.0f;
    const float sw = c.screen[0];
    const float sh = c.screen[1];
    box.width = std::min(w + padding * s, sw);
    box.height = height * s;
    // The left margin wins when the box is too wide: at screen and box width 1920 the upper bound
    // -4 is raised to 4.
    box.x = std::min(std::max(sw - 4.0f - box.width, 4.0f), std::max(e.anchor[0] - 0.5f * box.width, 4.0f));
    box.y = std::min(std::max(sh - 4.0f - box.height, 4.0f), std::max(e.anchor[1] - 6.0f * s - box.height, 4.0f));
    return box;
}

bool overlaps_open(const ui::Rect& a, const ui::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::optional<ui::Rect> place_label(const LabelPlacing& p, ui::Rect r) {
    // NaN sizes or limits fail these tests too.
    if (!(r.width <= p.right - p.left) || !(r.height <= p.bottom - p.top)) return std::nullopt;
    if (!std::isfinite(r.x) || !std::isfinite(r.y)) return std::nullopt;
    // std::clamp needs its upper bound no lower than its lower one; the inner max guarantees that
    // even when the subtraction rounds.
    r.x = std::clamp(r.x, p.left, std::max(p.right - r.width, p.left));
    r.y = std::clamp(r.y, p.top, std::max(p.bottom - r.height, p.top));
    // Nothing moves the rectangle after this, so the overlap test sees its final place.
    if (p.avoid_corners) r = p.avoid_corners(r);
    for (const ui::Rect& placed : p.placed) {
        if (overlaps_open(r, placed)) return std::nullopt;
    }
    return r;
}

}  // namespace qm::markers
