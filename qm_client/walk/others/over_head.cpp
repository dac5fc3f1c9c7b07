/*
 * Draws the name plates over characters' heads into a frame, with health, timed effects and cast
 * bars, and returns the screen areas of townsfolk near enough to talk to. Each frame draw_markers
 * builds a candidate plate per entity, sorts them by distance and gives each a full box, a small
 * pip or no place. The finished shapes go into a PlateCache that the caller keeps between frames,
 * so a plate that drops out can still fade away from its last shapes. Layout holds one frame's
 * inputs and sizes and does the projecting and drawing. Fading depends on hud.now and on the
 * change times stored in the cache.
 */
#include "qm_client/walk/others/over_head.hpp"

#include <algorithm>
#include <compare>
#include <cmath>
#include <cstdio>
#include <utility>

#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/others/markers.hpp"
#include "qm_client/walk/others/plates.hpp"
#include "qm_client/walk/pick/project.hpp"
#include "qm_render/front/rounded.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::markers {

namespace {

using front::Colour;

// Radii before scaling; draw multiplies them by the plate unit. The default covers both players
// and the own plate.
float corner_radius(std::uint8_t kind) {
    switch (kind) {
        case kTownsfolkKind: return 4.0f;
        case kCreatureKind: return 2.0f;
        default: return 8.0f;
    }
}

// Compares exactly, with no tolerance: the smallest change in any of these values makes
// draw_markers empty the plate cache.
bool same_safe_area(const hud_layout::SafeArea& a, const hud_layout::SafeArea& b) {
    return a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.left == b.left &&
           a.corner_radii == b.corner_radii && a.size == b.size && a.gap == b.gap;
}

// A negative amount shrinks the rectangle, which draw_markers uses to take the selection margin
// off again.
ui::Rect grown(const ui::Rect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

// The left and top edges count as inside, the right and bottom ones do not, so a point on the
// border between two touching rectangles belongs to just one.
bool inside(const ui::Rect& r, const std::array<float, 2>& p) {
    return r.x <= p[0] && p[0] < r.x + r.width && r.y <= p[1] && p[1] < r.y + r.height;
}

bool finite(const walk::DPoint& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// At t = 0 the result is a, at t = 1 it is b; alpha is mixed like the other channels.
Colour blend(const Colour& a, const Colour& b, float t) {
    Colour c{};
    for (std::size_t i = 0; i < 4; ++i) c[i] = a[i] * (1 - t) + b[i] * t;
    return c;
}

front::FrontSurface box(const ui::Rect& r, float radius, Colour fill, Colour border, float border_width) {
    return front::rounded_surface({r.x, r.y, r.width, r.height}, radius, fill, border, border_width);
}

front::FrontText line(std::string text, const ui::Rect& r, Colour colour, float size, float line_height,
                      text::FontChoice font, float spacing) {
    front::FrontText t;
    t.text = std::move(text);
    t.rect = {r.x, r.y, r.width, r.height};
    t.colour = colour;
    t.size = size;
    t.line_height = line_height;
    t.letter_spacing = spacing;
    t.align = 1;
    t.font = font;
    return t;
}

// "Harm 4", or "Harm 1.3" for the last seconds of what the own character cast on another.
std::string pill_text(const std::string& name, double left, bool tenths) {
    char buffer[32];
    if (tenths) {
        // Rounds up to the next tenth: 1.25 seconds becomes 12.5 tenths, then 13, and reads 1.3.
        // The small subtraction keeps floating-point noise just above a whole tenth from adding
        // another one.
        std::snprintf(buffer, sizeof buffer, "%.1f", std::ceil(std::max(left, 0.0) * 10.0 - 1e-6) / 10.0);
    } else {
        // Whole seconds round up too, so 3.2 seconds left reads 4.
        std::snprintf(buffer, sizeof buffer, "%.0f", std::ceil(std::max(left, 0.0) - 1e-6));
    }
    return name + " " + buffer;
}

// Takes the slot of an effect: the ones listed get the danger border on their pill, the rest the
// accent border.
bool second_border(std::uint8_t kind) {
    switch (kind) {
        case 2: case 7: case 8: case 10: case 11: case 12: case 14: return true;
        default: return false;
    }
}

// An unknown code gives no body, and candidate then gives that entity no plate.
std::optional<std::uint64_t> looked_up(const std::map<std::uint16_t, std::uint64_t>& map, std::uint16_t code) {
    const auto it = map.find(code);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// Lives for one draw_markers call and only refers to the caller's objects. The scale and screen
// size start as placeholders of 1 and must be set before anything is projected or drawn, and
// view.scene must not be null.
struct Layout {
    const MarkerHud& hud;
    const MarkerView& view;
    const OwnPlateSource& own;
    const parts::HudTheme& theme;
    float u = 1.0f;
    float width = 1.0f;
    float height = 1.0f;

    // Negative when the second time lies before the first; callers clamp where that matters.
    double seconds(PlateClock::time_point from, PlateClock::time_point to) const {
        return std::chrono::duration<double>(to - from).count();
    }

    std::optional<std::array<float, 2>> project(const walk::DPoint& p) const {
        const auto at = pick::project_point(view.camera, view.width, view.height, p);
        // The screen edges count as visible. The test is written as a negated "inside" so that a
        // NaN coordinate, which fails every comparison, is rejected as well.
        if (!at || !((*at)[0] >= 0 && (*at)[0] <= width && (*at)[1] >= 0 && (*at)[1] <= height)) return std::nullopt;
        return at;
    }

    float body_height(std::uint64_t model) const {
        const scene::Scene& s = *view.scene;
        // A scene without bodies, or a model past the end of the list, counts as height 0, so the
        // plate then stands just the headroom over the feet.
        return s.bodies && model < s.bodies->size() ? (*s.bodies)[model].height : 0.0f;
    }

    // How far over its feet an entity's plate stands: its headroom over the head, over the
    // mount's head while it rides one.
    float plate_lift(const walk::WalkEntity& e, std::uint64_t body) const {
        return body_height(plates::anchor_body(e, *view.scene, body).value_or(body)) + plates::kHeadroom;
    }

    // The plate of one entity, when it gets one.
    std::optional<NamePlate> candidate(std::uint64_t id, const walk::WalkEntity& e, const PlateSettings& settings) const {
        // The codes decide the kind in a fixed order: a primary code makes a townsperson, else a
        // secondary code makes a creature, and an entity with neither is a player.
        const scene::Scene& s = *view.scene;
        NamePlate p;
        p.id = id;
        std::optional<std::uint64_t> body;
        bool allowed = false;
        if (e.primary_code != 0) {
            p.kind = kTownsfolkKind;
            p.townsfolk = std::pair{id, e.primary_code};
            // Resident codes start at 1, so code 1 reads entry 0; the branch has already ruled out
            // 0, which would wrap round. A code past the list or a name key without text falls
            // back to the general townsfolk label.
            const std::size_t index = e.primary_code - 1u;
            std::optional<std::string> name;
            if (index < s.townsfolk.residents.size()) name = strings::try_text(s.townsfolk.residents[index].name_key);
            p.name = name ? *name : strings::text("townsfolk_label");
            body = looked_up(s.resident_bodies, e.primary_code);
            allowed = settings.residents;
        } else if (e.secondary_code != 0) {
            p.kind = kCreatureKind;
            // A name the entity carries itself wins over the scene's name for its creature code.
            p.name = e.name;
            if (p.name.empty()) {
                if (const auto it = s.creature_names.find(e.secondary_code); it != s.creature_names.end()) p.name = it->second;
            }
            body = looked_up(s.creatures, e.secondary_code);
            allowed = settings.creatures;
            // The override beats the newest sample, as it does for the pose; an entity with
            // neither counts as 0.
            const std::uint8_t h = e.health_override ? *e.health_override
                                   : e.track.empty() ? 0
                                                     : e.track.back().movement.aux_a;
            p.has_health = h != 0;
            // Byte 0 means there is no health to show, and 1 to 255 spread over 0 to 1: 1 gives an
            // empty bar, 128 gives 127 / 254 = 0.5 and 255 a full one.
            p.health = p.has_health ? static_cast<float>(h - 1) / 254.0f : 0.0f;
        } else {
            p.kind = kPlayerKind;
            // A nameless player gets no plate, not even as the target.
            if (e.name.empty()) return std::nullopt;
            p.name = e.name;
            p.level = e.tag_value;
            body = model_for_look(s, e.build_code);
            allowed = settings.players;
        }
        // Being the target does not help here either: without a body or a finite shown position
        // there is nothing to measure or project.
        if (!body || !e.shown_position || !finite(*e.shown_position)) return std::nullopt;
        const bool target = hud.target == id;
        // The target keeps its plate even when its kind is switched off or its highlight is 0; the
        // range test below lets it through as well.
        if (!target && (!allowed || e.highlight == 0)) return std::nullopt;
        const walk::DPoint& at = *e.shown_position;
        const double dx = at[0] - view.own_position[0];
        const double dy = at[1] - view.own_position[1];
        const double dz = at[2] - view.own_position[2];
        p.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!target && !(p.distance < kPlateRange)) return std::nullopt;
        // Over the head of the body it is drawn with, or the mount's head, within reading range;
        // a target beyond it keeps the same lift for the pinned plate.
        const auto over = plates::anchor(id, e, p.kind, s, view.own_position, *body);
        const auto anchor = project(over ? walk::DPoint{over->position[0], over->position[1], over->position[2]}
                                         : walk::DPoint{at[0], at[1] + plate_lift(e, *body), at[2]});
        // A target with highlight 0 is pinned even when its head is on screen. Pinning puts the
        // anchor at the top of the safe area, midway between its sides: a width of 1280 with
        // insets of 0 and 100 gives x = 590.
        if (anchor && !(target && e.highlight == 0)) {
            p.anchor = *anchor;
        } else if (target) {
            const hud_layout::SafeArea& safe = hud.safe;
            p.anchor = {(safe.left + (width - safe.right)) / 2.0f, safe.top};
        } else {
            return std::nullopt;
        }
        return p;
    }

    // The effect pills over the box.
    void pills(PlateEntry& entry, const NamePlate& p, const ui::Rect& b) const {
        if (view.blows == nullptr) return;
        const auto found = view.blows->effects.find(p.id);
        if (found == view.blows->effects.end()) return;
        std::vector<const blows::TimedEffect*> effects;
        // Sorts pointers into view.blows, so the stored effects keep their order and are not
        // copied.
        for (const blows::TimedEffect& e : found->second) effects.push_back(&e);
        const std::uint64_t own_id = own.id;
        // The own character's effects come first, then those that end soonest. The order matters
        // because the row stops after four pills.
        std::ranges::stable_sort(effects, [&](const blows::TimedEffect* x, const blows::TimedEffect* y) {
            const bool xo = x->actor == own_id;
            const bool yo = y->actor == own_id;
            if (xo != yo) return xo;
            return x->end < y->end;
        });
        float x = b.x;
        std::size_t drawn = 0;
        for (const blows::TimedEffect* e : effects) {
            if (drawn == 4) break;
            // The source packs two numbers: 0x00050001 has flag 1 in its low half and index 5 in
            // its high half, and so names skill 5. With another flag, an index out of range or an
            // empty skill name, the slot's own text is used.
            const std::uint16_t flag = static_cast<std::uint16_t>(e->source & 0xFFFFu);
            const std::uint16_t index = static_cast<std::uint16_t>(e->source >> 16);
            std::optional<std::string> name;
            const auto& skills = view.blows->skill_names;
            if (flag == 1 && index < skills.size() && !skills[index].name.empty()) {
                name = std::string(skills[index].name);
            } else {
                name = strings::try_text("effect_" + std::to_string(e->slot));
            }
            // An effect without a name is skipped before it is counted, so it does not use up one
            // of the four places.
            if (!name) continue;
            const double left = seconds(hud.now, e->end);
            // Tenths appear only for what the own character put on somebody else, and only near
            // the end: 2.2 seconds still reads 3, while 2.1 reads 2.1.
            const bool tenths = e->actor == own_id && p.id != own_id && left <= 2.1;
            std::string label = pill_text(*name, left, tenths);
            const float w = text::measure_width(label, 11.0f * u, text::FontChoice::InterMedium, 0.0f) + 8.0f * u;
            // Pills are 16 units high and end 3 units above the box. They run to the right from
            // its left edge and may reach past its right one.
            const ui::Rect r{x, b.y - 19.0f * u, w, 16.0f * u};
            const Colour border = second_border(e->slot) ? theme.danger : theme.accent;
            entry.shapes.push_back(box(r, (tenths ? 8.0f : 4.0f) * u, tenths ? theme.raised : theme.sunken, border,
                                       1.5f * u));
            entry.texts.push_back(line(std::move(label), r, theme.ink, 11.0f * u, 16.0f * u,
                                       text::FontChoice::InterMedium, 0.0f));
            x += w + 3.0f * u;
            ++drawn;
        }
    }

    void draw(PlateEntry& entry, const NamePlate& p, const LabelBox& label, const ui::Rect& b, bool hovered,
              bool selected, bool expanded) const {
        // The ring reaches 4 units beyond the box. draw_markers reserves the same margin when it
        // places a selected plate, so the two numbers must change together.
        if (selected) entry.shapes.push_back(box(grown(b, 4 * u), 12 * u, {}, theme.accent, 2 * u));
        Colour border{};
        float border_width = 0.0f;
        // Hovering overrides the border of the kind; a far label that is not hovered has none.
        if (hovered) {
            border = theme.accent;
            border_width = u;
        } else if (!label.far) {
            border = p.kind == kOwnKind ? theme.accent : theme.control_edge;
            border_width = (p.kind == kOwnKind ? 2.0f : 1.0f) * u;
        }
        const bool talk = p.kind == kTownsfolkKind && p.distance <= kTalkReach;
        Colour fill = expanded ? theme.raised : theme.control;
        if (talk && expanded && hud.talk_highlight) fill = blend(theme.raised, theme.accent, 0.16f);
        entry.shapes.push_back(box(b, corner_radius(p.kind) * u, fill, border, border_width));
        const float offset = label.far ? 1.0f : p.kind == kOwnKind ? 4.0f : 3.0f;
        const float size = label.far ? 13.0f : 15.0f;
        const float line_height = label.far ? 20.0f : 22.0f;
        const text::FontChoice font = p.kind == kCreatureKind ? text::FontChoice::SerifRegular : hud.name_font;
        entry.texts.push_back(line(p.name, {b.x, b.y + offset * u, b.width, line_height * u}, theme.ink, size * u,
                                   line_height * u, font, 0.0f));
        if (label.line && !label.far) {
            entry.texts.push_back(line(*label.line, {b.x, b.y + 26.0f * u, b.width, 15.0f * u}, theme.ink_soft,
                                       10.5f * u, 15.0f * u, text::FontChoice::InterMedium, 1.2f * u));
        }
        // Full health is left out unless the plate is selected, so an unhurt creature shows just
        // its name.
        if (p.has_health && (p.health < 1.0f || selected)) {
            const bool aimed = hud.target == p.id && p.kind == kCreatureKind && hud.target_extra.has_value();
            const float h = (aimed ? 4.0f : 2.5f) * u;
            // The bar is inset 3 units on each side; the lower limit keeps its width positive on a
            // very narrow box.
            const float w = std::max(b.width - 6.0f * u, 1.0f);
            const ui::Rect track{b.x + 3.0f * u, b.y + b.height - 1.5f * u - h, w, h};
            entry.shapes.push_back(box(track, h / 2, theme.sunken, {}, 0.0f));
            ui::Rect filled = track;
            filled.width = std::clamp(p.health, 0.0f, 1.0f) * w;
            entry.shapes.push_back(box(filled, h / 2, theme.danger, {}, 0.0f));
        }
        pills(entry, p, b);
        if (view.blows != nullptr) {
            if (const auto cast = view.blows->casts.find(p.id); cast != view.blows->casts.end()) {
                const double span = seconds(cast->second.start, cast->second.end);
                // A cast of zero or negative length counts as finished. From second 10 to 12, at
                // 11.5, the share is 0.75; a time before the start is raised to 0 where the width
                // is set.
                const double done = span > 0 ? std::min(seconds(cast->second.start, hud.now) / span, 1.0) : 1.0;
                const ui::Rect bar{b.x, b.y + b.height + 2.0f * u, b.width, 4.0f * u};
                entry.shapes.push_back(box(bar, 2.0f * u, theme.sunken, {}, 0.0f));
                ui::Rect filled = bar;
                filled.width = static_cast<float>(std::max(done, 0.0)) * b.width;
                entry.shapes.push_back(box(filled, 2.0f * u, theme.accent, {}, 0.0f));
            }
        }
    }
};

void fade(front::FrontSurface& s, float f) {
    s.fill[3] *= f;
    s.border[3] *= f;
}

}  // namespace

std::string markers_line(const MarkerCounts& c) {
    return "walk_markers plates=" + std::to_string(c.plates) + " pips=" + std::to_string(c.pips) +
           " talk=" + std::to_string(c.talk) + " labels=" + std::to_string(c.labels) +
           " floaters=" + std::to_string(c.floaters) + " particles=" + std::to_string(c.particles) +
           " trails=" + std::to_string(c.trails) + " log=" + std::to_string(c.log) + "\n";
}

float plate_unit(float a, float b, float c) { return a * b * std::max(1.0f, 0.75f / std::max(b * c, 0.01f)); }

// Eases from the opacity at the last change towards 1 or 0, fast at first and slow at the end: a
// plate starting at 0 reaches 1 - 0.125 = 0.875 at half of kPlateFade.
float plate_opacity(const PlateEntry& e, PlateClock::time_point now) {
    const double since = std::chrono::duration<double>(now - e.changed).count();
    const float k = 1.0f - static_cast<float>(std::clamp(since / kPlateFade, 0.0, 1.0));
    const float target = e.shown_at_change != 0 ? 1.0f : 0.0f;
    return e.opacity_at_change + (target - e.opacity_at_change) * (1.0f - k * k * k);
}

std::vector<MarkerButton> draw_markers(front::FrontFrame& out, MarkerStats& stats, const walk::EntityTable& entities,
                                       const OwnPlateSource& own, const PlateSettings& settings, const MarkerHud& hud,
                                       const MarkerView& view, PlateCache& cache) {
    std::vector<MarkerButton> buttons;
    // 1. A new safe area (a resized window) drops every plate at once.
    if (!cache.built_for || !same_safe_area(*cache.built_for, hud.safe)) {
        cache.plates.clear();
        cache.built_for = hud.safe;
    } else {
        // Every kept plate counts as gone until the placing loop marks it shown again; whatever
        // stays at 0 fades out at the end.
        for (auto& [id, entry] : cache.plates) entry.shown = 0;
    }
    // Without a scene nothing is emitted, but the cache keeps its entries, already marked as not
    // shown.
    if (view.scene == nullptr) return buttons;
    const parts::HudTheme& theme = parts::theme_for(hud.day);
    Layout layout{hud, view, own, theme};
    layout.u = plate_unit(hud.ui_scale, hud.hud_scale, hud.text_scale);
    layout.width = static_cast<float>(view.width);
    layout.height = static_cast<float>(view.height);
    const float u = layout.u;

    // 2, 3. The own plate first, then every other character's, nearest first.
    std::optional<NamePlate> own_plate;
    if (settings.own && !own.name.empty() && finite(view.own_position)) {
        const walk::DPoint& at = view.own_position;
        const float lift = (own.model ? layout.body_height(*own.model) : 0.0f) + plates::kHeadroom;
        if (const auto anchor = layout.project({at[0], at[1] + lift, at[2]})) {
            own_plate = NamePlate{std::nullopt, own.name, false, 0.0f, own.id, *anchor, 0.0, 0, kOwnKind};
        }
    }
    std::vector<NamePlate> plates;
    for (const auto& [id, e] : entities) {
        // The entity table may hold the own character too; its own plate then replaces the
        // ordinary one, so it does not get two.
        if (id == own.id && own_plate) continue;
        if (auto p = layout.candidate(id, e, settings)) plates.push_back(std::move(*p));
    }
    // 4.
    std::ranges::stable_sort(plates, [](const NamePlate& a, const NamePlate& b) {
        // The strong order is total even if a distance is NaN, where a plain less-than would break
        // what the sort requires. Equal distances keep the table's order.
        return std::strong_order(a.distance, b.distance) < 0;
    });
    // Goes in after the sort and so is placed first: earlier plates claim their room, and later
    // ones that overlap them shrink to pips.
    if (own_plate) plates.insert(plates.begin(), *own_plate);

    LabelContext context;
    if (hud.target && hud.target_extra) context.aim = AimRecord{*hud.target, *hud.target_extra};
    context.scale = u;
    context.name_font = hud.name_font;
    context.screen = {layout.width, layout.height};
    const hud_layout::SafeArea& safe = hud.safe;
    LabelPlacing placing;
    placing.left = safe.left;
    placing.right = layout.width - safe.right;
    placing.top = safe.top;
    placing.bottom = layout.height - safe.bottom;
    placing.avoid_corners = view.avoid_corners;
    // Plates keep clear of the HUD here; of each other through the overlap test.
    placing.placed = view.panels;
    std::vector<ui::Rect> accepted;
    // A plate with no place clear of the panels and the labels goes at once: faded out where it
    // stood it would lie over what took its place.
    const auto left_out = [&](std::uint64_t id) { cache.plates.erase(id); };

    // 5, 6.
    for (const NamePlate& p : plates) {
        const bool creature_target = hud.target == p.id && p.kind == kCreatureKind;
        // Plates fade over the last 5 metres of the range: 2 metres inside the limit gives 0.4. A
        // targeted creature stays at full strength at any distance.
        const float distance_fade =
            creature_target ? 1.0f : static_cast<float>(std::clamp((kPlateRange - p.distance) / 5.0, 0.0, 1.0));
        const MarkerEntry entry{p.name, p.id, p.anchor, p.distance, p.level, p.kind};
        const LabelBox collapsed = name_label_box(context, entry, false);
        const ui::Rect collapsed_rect{collapsed.x, collapsed.y, collapsed.width, collapsed.height};
        // The test uses the collapsed box at its wished position even for a hovered or selected
        // plate, so expanding does not change the answer.
        const bool overlap =
            std::ranges::any_of(accepted, [&](const ui::Rect& r) { return overlaps_open(collapsed_rect, r); });
        ui::Rect pip{p.anchor[0] - 7 * u, p.anchor[1] - 12 * u, 14 * u, 6 * u};
        // Keeps the pip 4 pixels inside the screen. The inner maximum stops the upper bound from
        // falling below the lower one on a tiny screen, which std::clamp does not allow.
        pip.x = std::clamp(pip.x, 4.0f, std::max(layout.width - 4.0f - pip.width, 4.0f));
        pip.y = std::clamp(pip.y, 4.0f, std::max(layout.height - 4.0f - pip.height, 4.0f));
        bool hovered = false;
        if (hud.pointer) {
            // Tests the pointer against the collapsed box or the pip, never the expanded box;
            // otherwise growing under the pointer would change the area that keeps it hovered.
            // Focus counts only when there is no pointer.
            if (const auto placed = place_label(placing, overlap ? pip : collapsed_rect)) hovered = inside(*placed, *hud.pointer);
        } else if (hud.focused) {
            hovered = *hud.focused == p.id;
        }
        const bool selected = hud.selected == p.id;
        const bool expanded = selected || hovered;
        PlateEntry fresh;
        fresh.distance_fade = distance_fade;
        fresh.expanded = expanded;
        if (overlap && !expanded) {
            const auto placed = place_label(placing, pip);
            if (!placed) {
                left_out(p.id);
                continue;
            }
            fresh.shapes.push_back(box(*placed, 3 * u, theme.accent, theme.raised, u));
            ++stats.pips;
        } else {
            const LabelBox label = name_label_box(context, entry, expanded);
            const float grow = selected ? 4 * u : 0.0f;
            const ui::Rect wish = grown({label.x, label.y, label.width, label.height}, grow);
            std::optional<ui::Rect> placed = place_label(placing, wish);
            // A targeted creature must not lose its plate to a crowded spot: the search goes down
            // the middle of the safe area in 48 steps of 8 units, from 0 to 376 units below its
            // top, and takes the first place that fits.
            if (!placed && creature_target) {
                const float centre = (safe.left + (layout.width - safe.right)) / 2.0f;
                for (int i = 0; i < 48 && !placed; ++i) {
                    placed = place_label(placing, {centre - wish.width / 2, safe.top + i * 8 * u, wish.width, wish.height});
                }
            }
            if (!placed) {
                left_out(p.id);
                continue;
            }
            // Takes the selection margin off again, so the box is drawn at label size while the
            // accepted rectangle below still includes the ring.
            const ui::Rect b = grown(*placed, -grow);
            // A plate expanded despite an overlap claims no room, so hovering it does not turn
            // farther plates into pips.
            if (!overlap) accepted.push_back(*placed);
            if (p.kind == kTownsfolkKind && p.distance <= kTalkReach && p.townsfolk) {
                // The talk button is at least 44 scaled pixels on each side and stays centred on
                // the box: at scale 1 a box 30 high gains 7 above and 7 below. It follows the
                // interface scale alone, not the plate unit.
                const float side = 44.0f * hud.ui_scale;
                ui::Rect r = b;
                if (r.width < side) {
                    r.x -= (side - r.width) / 2;
                    r.width = side;
                }
                if (r.height < side) {
                    r.y -= (side - r.height) / 2;
                    r.height = side;
                }
                buttons.push_back({r, p.townsfolk->first, p.townsfolk->second});
                ++stats.talk;
            }
            layout.draw(fresh, p, label, b, hovered, selected, expanded);
            ++stats.plates;
        }
        PlateEntry& kept = cache.plates[p.id];
        // The old entry must be copied before it is overwritten: its fade state is carried into
        // the rebuilt plate, or the fade would start afresh every frame.
        const PlateEntry previous = kept;
        kept = std::move(fresh);
        kept.shown = 1;
        kept.shown_at_change = previous.shown_at_change;
        kept.changed = previous.changed;
        kept.opacity_at_change = previous.opacity_at_change;
    }

    // 7. Fade and emit: plain plates first, the expanded ones over them.
    std::vector<front::FrontSurface> raised_shapes;
    std::vector<front::FrontText> raised_texts;
    for (auto it = cache.plates.begin(); it != cache.plates.end();) {
        PlateEntry& e = it->second;
        if (e.shown != e.shown_at_change) {
            // Must run before the next two lines, since plate_opacity reads the values they
            // overwrite. A plate that vanishes at 0.6 while fading in thus starts down from 0.6
            // without a jump.
            e.opacity_at_change = plate_opacity(e, hud.now);
            e.changed = hud.now;
            e.shown_at_change = e.shown;
        }
        const float opacity = plate_opacity(e, hud.now);
        // Both conditions are needed: a plate that has just appeared also has opacity 0 but must
        // stay.
        if (e.shown == 0 && opacity <= 0.0f) {
            it = cache.plates.erase(it);
            continue;
        }
        const float f = opacity * e.distance_fade;
        auto& shapes = e.expanded ? raised_shapes : out.surfaces;
        auto& texts = e.expanded ? raised_texts : out.texts;
        // Works on copies, because a fading plate reuses its cached shapes on later frames and
        // dimming them in place would add up from frame to frame.
        for (front::FrontSurface s : e.shapes) {
            fade(s, f);
            shapes.push_back(std::move(s));
        }
        for (front::FrontText t : e.texts) {
            t.colour[3] *= f;
            texts.push_back(std::move(t));
        }
        ++it;
    }
    // Expanded plates are held back until now so that they come after all the plain ones, whatever
    // their order in the cache.
    out.surfaces.insert(out.surfaces.end(), raised_shapes.begin(), raised_shapes.end());
    out.texts.insert(out.texts.end(), raised_texts.begin(), raised_texts.end());
    return buttons;
}

}  // namespace qm::markers
