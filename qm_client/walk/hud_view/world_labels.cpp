/*
 * Turns world positions into HUD drawing commands: each draw function projects points through the
 * camera, skips what does not project, and appends lines, surfaces, marks or texts to the caller's
 * frame. Two builders feed the drawing: world_labels makes the records that draw_world_labels
 * places, and state_tiles_of makes the tiles for draw_state_tiles. Nothing is kept here between
 * frames; the floater queue belongs to the caller and is pruned in place. Both placing functions
 * test against the occupied boxes they are given, so the caller has to pass in whatever is already
 * on screen.
 */
#include "qm_client/walk/hud_view/world_labels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/others/markers.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/pick/project.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/scene/ring.hpp"
#include "qm_render/scene/scene.hpp"

namespace qm::walk_hud {

namespace {

using front::Colour;

// Straight-line distance in three dimensions, so a difference in height counts towards a label's
// range as well.
double distance(const DVec3& a, const DVec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Gate for positions before they are sorted or projected: one NaN or infinite coordinate rejects
// the whole point.
bool finite(const DVec3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

front::FrontText text_item(std::string text, const front::Rect& r, Colour colour, float size, text::FontChoice font) {
    front::FrontText t;
    t.text = std::move(text);
    t.rect = r;
    t.colour = colour;
    t.size = size;
    t.align = 1;
    t.font = font;
    return t;
}

}  // namespace

// Spots come first in the result, in their given order, then doors. The order only matters for
// ties later, because draw_world_labels sorts again by current flag and distance.
std::vector<WorldLabel> world_labels(std::span<const pick::InteractionSpot> spots,
                                     std::span<const pick::DoorState> doors, const DVec3& player) {
    std::vector<WorldLabel> labels;
    // Empty when the player stands at no spot; an empty optional equals no index, so then no spot
    // below is marked current.
    const std::optional<std::size_t> current = pick::spot_at(spots, player);
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const pick::InteractionSpot& s = spots[i];
        WorldLabel l;
        switch (s.kind) {
            case 1: l = {strings::text("service_flight"), "service_use_flight", {}, parts::rgba(237, 241, 245)}; break;
            case 2: l = {strings::text("service_mailbox"), "service_use_mailbox", {}, parts::rgba(138, 208, 216)}; break;
            case 3:
                l = {strings::text("service_auctioneer"), "service_use_auctioneer", {}, parts::rgba(226, 190, 118)};
                break;
            case 4: l = {strings::text("service_shrine"), "service_use_shrine", {}, parts::rgba(240, 196, 106)}; break;
            // Every kind outside 1 to 4 lands here, so a new kind shows the bank hint until it
            // gets a case of its own.
            default: l = {strings::game_text(61005), "service_use_bank", {}, parts::rgba(217, 185, 116)}; break;
        }
        l.position = {s.x, s.y, s.z};
        l.is_current = current == i;
        l.range = 40.0;
        labels.push_back(std::move(l));
    }
    for (const pick::DoorState& d : doors) {
        // A door is current only while no spot is, so a spot's use hint wins over a door's.
        // Several near doors can be current at once. Doors are labelled to 20 m, half the reach of
        // spots, and carry their id so that the draw can report which ones were placed.
        labels.push_back({strings::text("door_name"), d.open != 0 ? "door_use_close" : "door_use_open", d.position,
                          parts::rgba(224, 214, 194), !current && d.near != 0, 20.0, d.id});
    }
    return labels;
}

// Alpha is full until 5 m before the range and falls to 0 at it; size is full up to 8 m and
// shrinks to 0.6 at the range. With range 40, d = 24 gives size 1 - 0.4 * 16/32 = 0.8, and d = 38
// gives alpha 0.4. Past the range alpha goes negative, so callers clamp it or filter by range
// first.
LabelFade label_fade(double d, double range) {
    LabelFade f;
    f.alpha = static_cast<float>(std::min((range - d) / 5.0, 1.0));
    // The inner max keeps the divisor at 1 or more when the range is 9 m or shorter.
    if (d > 8.0) f.size = static_cast<float>(1.0 - 0.4 * std::min((d - 8.0) / std::max(range - 8.0, 1.0), 1.0));
    return f;
}

// Filters by range, sorts by priority, then places greedily: each label takes its plate if that is
// free and is otherwise dropped for this frame, never moved to another spot. `drawn` is added to,
// not reset, so one counter can run over several draws.
PlacedLabels draw_world_labels(front::FrontFrame& out, std::size_t& drawn, std::span<const WorldLabel> labels,
                               const WorldView& view, float s) {
    PlacedLabels placed;
    const float width = static_cast<float>(view.width);
    // The labels in range, the current one first, then the others nearest first: a plate that
    // would fall on one placed before it is left out, so that no text is written over another.
    struct InRange {
        // Points into the caller's span, which has to stay unchanged until the drawing loop ends.
        const WorldLabel* label;
        double d;
    };
    std::vector<InRange> order;
    for (const WorldLabel& l : labels) {
        // A NaN distance would break the ordering that the sort below requires. A player position
        // that is not finite is caught by the range test instead, as the comparison is then false.
        if (!finite(l.position)) continue;
        const double d = distance(view.player, l.position);
        if (d <= l.range) order.push_back({&l, d});
    }
    // Stable, so labels at equal distance keep their input order and do not swap places from frame
    // to frame.
    std::ranges::stable_sort(order, [](const InRange& a, const InRange& b) {
        if (a.label->is_current != b.label->is_current) return a.label->is_current;
        return a.d < b.d;
    });
    for (const auto& [label, d] : order) {
        const WorldLabel& l = *label;
        const LabelFade fade = label_fade(d, l.range);
        const auto base = pick::project_point(view.camera, view.width, view.height, l.position);
        const auto top = pick::project_point(view.camera, view.width, view.height,
                                             {l.position[0], l.position[1] + 4.0, l.position[2]});
        // Both the spot itself and the point 4 m above it must project, since the plate hangs from
        // the upper one and the stem runs down to the lower.
        if (!base || !top) continue;
        // The current label shows its use hint; the others show whole metres rounded down, so 12.9
        // reads "12 m".
        const std::string second = l.is_current ? strings::text(l.hint_key)
                                                : std::to_string(static_cast<long long>(std::floor(d))) + " m";
        const float name_size = 19.0f * s * fade.size;
        const float second_size = 14.0f * s * fade.size;
        const float name_w = text::measure_width(l.name, name_size, text::FontChoice::InterSemiBold, 0.0f);
        const float second_w = text::measure_width(second, second_size, text::FontChoice::InterRegular, 0.0f);
        // Wide enough for the wider of the two text lines plus 14 units of padding a side, but at
        // least 8 units short of the window at each side in total width. The texts shrink with
        // distance while the plate's height stays fixed.
        const float plate_w = std::min(2 * 14 * s + std::max(name_w + 18 * s, second_w), width - 16 * s);
        const float plate_h = 50 * s;
        // Centred over the upper point and raised 58 units above it, but held 8 units below the
        // window's top edge so that a close label stays readable.
        ui::Rect plate{(*top)[0] - plate_w / 2, std::max((*top)[1] - 58 * s, 8 * s), plate_w, plate_h};
        // Runs before the overlap test because it can move the plate; the test and the recorded
        // rectangle must both use the final place.
        if (view.avoid_corners) plate = view.avoid_corners(plate);
        const auto on_plate = [&](const ui::Rect& r) { return markers::overlaps_open(plate, r); };
        if (std::ranges::any_of(view.occupied, on_plate) || std::ranges::any_of(placed.plates, on_plate)) continue;
        // Recorded at once, so that the labels later in the order see this plate as taken.
        placed.plates.push_back(plate);
        const float alpha = std::clamp(fade.alpha, 0.0f, 1.0f);
        if (!l.is_current) {
            const float dx = (*base)[0] - (*top)[0];
            const float dy = (*base)[1] - (*top)[1];
            const float length = std::hypot(dx, dy);
            // The stem's width is 8% of its length on screen, held between 4 and 24 pixels: a 200
            // pixel stem is 16 wide.
            const float w = std::clamp(length * 0.08f, 4.0f, 24.0f);
            front::FrontLine stem;
            stem.colour = parts::with_alpha(l.colour, 0.6f * alpha);
            stem.from = {(*top)[0], (*top)[1]};
            // Seen from nearly straight above, the two points almost coincide; a stem shorter than
            // it is wide is replaced by a vertical stub of length w.
            stem.to = length < w ? front::Point{(*top)[0], (*top)[1] + w} : front::Point{(*base)[0], (*base)[1]};
            stem.width = w;
            out.under_lines.push_back(stem);
        }
        front::FrontSurface box;
        box.rect = {plate.x, plate.y, plate.width, plate.height};
        box.radius = 10 * s;
        box.fill = parts::rgba(10, 26, 42, static_cast<int>(std::lround(200 * alpha)));
        box.border = parts::with_alpha(l.colour, 0.8f * alpha);
        box.border_width = l.is_current ? 2 * s : s;
        box.shape = 1;
        out.surfaces.push_back(box);
        out.texts.push_back(text_item(l.name, {plate.x, plate.y + 4 * s, plate.width, 26 * s},
                                      parts::with_alpha(l.colour, alpha), name_size, text::FontChoice::InterSemiBold));
        out.texts.push_back(text_item(second, {plate.x, plate.y + 28 * s, plate.width, 18 * s},
                                      parts::with_alpha(parts::rgba(245, 240, 234), alpha), second_size,
                                      text::FontChoice::InterRegular));
        // Only current plates are handed back as hints, while door ids are handed back for every
        // door plate drawn, current or not.
        if (l.is_current) placed.hints.push_back(plate);
        if (l.door) placed.doors.push_back(*l.door);
        ++drawn;
    }
    return placed;
}

// Tiles keep their slot's index: a skipped slot leaves a default tile without an icon, so the row
// does not close up.
std::array<StateTile, kStateTiles> state_tiles_of(const world_hud::VitalsView& v) {
    std::array<StateTile, kStateTiles> tiles{};
    for (std::size_t i = 0; i < kStateTiles; ++i) {
        StateTile& t = tiles[i];
        if (!v.gauge[i].shown || v.icons[i] == world_hud::kNoIcon) continue;
        t.icon = v.icons[i];
        // NaN is handled apart because std::clamp would pass it through; it counts as nothing
        // done.
        t.fill = std::isnan(v.gauge[i].fraction) ? 0.0f : std::clamp(v.gauge[i].fraction, 0.0f, 1.0f);
        if (v.cooling[i] && v.cooldown_seconds[i] > 0) t.count = v.cooldown_seconds[i];
    }
    return tiles;
}

// Works in three steps: build a list of candidate rectangles in order of preference, take the
// first that fits, then draw the four tiles into it. Every early return comes before anything is
// pushed, so a failed call leaves the frame untouched.
std::optional<ui::Rect> draw_state_tiles(front::FrontFrame& out, std::span<const StateTile, kStateTiles> tiles,
                                         float health, const StateTileView& view) {
    // Written as a negated comparison so that a NaN health is refused along with 0 and below.
    if (!(health > 0.0f) || !finite(view.own)) return std::nullopt;
    const float u = view.unit;
    // Toward the camera along the ground; straight overhead, against the view's heading.
    double dx = view.camera.eye[0] - view.own[0];
    double dz = view.camera.eye[2] - view.own[2];
    // Below this length the direction cannot be normalised reliably, and at 0 it would divide by
    // zero.
    if (const double len = std::hypot(dx, dz); len > 1e-6) {
        dx /= len;
        dz /= len;
    } else {
        dx = -std::cos(view.camera.yaw);
        dz = -std::sin(view.camera.yaw);
    }
    // Projects a point on the character's own height: `along` metres toward the camera and
    // `across` metres at a right angle to that. With the camera at x = 94 and the character at
    // (100, 100), dx is -1, so at(1.1, 0) is x = 98.9 and at(0, 1.1) is z = 98.9.
    const auto at = [&](double along, double across) {
        return pick::project_point(view.camera, view.width, view.height,
                                   {view.own[0] + along * dx - across * dz, view.own[1], view.own[2] + along * dz + across * dx});
    };
    const auto front_point = at(1.1, 0.0);
    if (!front_point) return std::nullopt;

    // Four tiles of 26 units with three gaps of 4 between them: 104 + 12 = 116. The stride of 30
    // in the drawing loop has to agree with this.
    const float row_w = 116 * u;
    const float row_h = 26 * u;
    std::vector<ui::Rect> candidates{{(*front_point)[0] - row_w / 2, (*front_point)[1] + 4 * u, row_w, row_h}};
    const auto centre = pick::project_point(view.camera, view.width, view.height, view.own);
    const std::array<std::optional<std::array<float, 2>>, 2> sides{at(0.0, 1.1), at(0.0, -1.1)};
    // Gaps of 6, 22, 38, 54, 70 and 86 units, with both sides tried at one gap before moving
    // further out. With the place under the point that makes at most 13 candidates.
    for (int k = 0; k < 6; ++k) {
        const float gap = (6.0f + 16.0f * static_cast<float>(k)) * u;
        for (const auto& side : sides) {
            if (!side) continue;
            const float reference = centre ? (*centre)[0] : (*front_point)[0];
            const float y = (*side)[1] - row_h / 2;
            // Outward: away from the character on the screen.
            candidates.push_back((*side)[0] >= reference ? ui::Rect{(*side)[0] + gap, y, row_w, row_h}
                                                         : ui::Rect{(*side)[0] - gap - row_w, y, row_w, row_h});
        }
    }
    const float width = static_cast<float>(view.width);
    const float height = static_cast<float>(view.height);
    std::optional<ui::Rect> row;
    for (ui::Rect c : candidates) {
        // The corner avoider may shift the candidate, so the window and overlap tests follow it.
        if (view.avoid_corners) c = view.avoid_corners(c);
        if (c.x < 0 || c.y < 0 || c.x + c.width > width || c.y + c.height > height) continue;
        if (std::ranges::any_of(view.occupied, [&](const ui::Rect& r) { return markers::overlaps_open(c, r); })) continue;
        row = c;
        break;
    }
    if (!row) return std::nullopt;

    const Colour dark = parts::rgba(10, 26, 42, 200);
    const Colour edge = parts::rgba(245, 240, 234, 90);
    const Colour ink = parts::rgba(245, 240, 234);
    for (std::size_t i = 0; i < kStateTiles; ++i) {
        const StateTile& t = tiles[i];
        const ui::Rect r{row->x + static_cast<float>(i) * 30 * u, row->y, 26 * u, 26 * u};
        front::FrontSurface tile;
        tile.rect = {r.x, r.y, r.width, r.height};
        tile.radius = 4 * u;
        tile.shape = 1;
        tile.fill = t.icon ? parts::rgba(28, 44, 58, 220) : dark;
        tile.border = edge;
        tile.border_width = u;
        out.surfaces.push_back(tile);
        // An empty slot still shows its dark frame, which keeps the row four tiles wide.
        if (!t.icon) continue;
        const float s = 18 * u;
        out.marks.push_back(front::FrontMark{{r.x + (r.width - s) / 2, r.y + (r.height - s) / 2}, s, ink, 0.0f, *t.icon});
        // At fill 0.25 the shade covers the top 19.5 of 26 units and the bar at the foot is 5.5 of
        // its full 22 units long.
        if (t.fill < 1.0f) {
            // Two bars: the share still to come dimmed over the icon, the share done along the foot.
            front::FrontSurface shade;
            shade.rect = {r.x, r.y, r.width, r.height * (1.0f - t.fill)};
            shade.radius = 4 * u;
            shade.shape = 1;
            shade.fill = parts::rgba(0, 0, 0, 140);
            out.surfaces.push_back(shade);
            front::FrontSurface done;
            done.rect = {r.x + 2 * u, r.y + r.height - 4 * u, (r.width - 4 * u) * t.fill, 2 * u};
            done.radius = u;
            done.shape = 1;
            done.fill = parts::rgba(240, 196, 106);
            out.surfaces.push_back(done);
        }
        if (t.count) {
            out.texts.push_back(text_item(std::to_string(*t.count), {r.x, r.y + 5 * u, r.width, 16 * u}, ink, 13 * u,
                                          text::FontChoice::InterBold));
        }
    }
    return row;
}

std::string aim_text(const std::optional<std::string>& name, const std::string& reading) {
    if (!name) return reading;
    return strings::text_with("hud_target_aims", {{"reading", reading}, {"name", *name}});
}

// Each frame the anchor is looked up afresh, so a text follows its moving character. A text whose
// character cannot be found or projected is skipped but stays queued, and may show again before
// its time runs out.
std::size_t draw_floaters(front::FrontFrame& out, std::deque<blows::Floater>& floaters, const FloaterView& view) {
    const auto age = [&](const blows::Floater& f) { return std::chrono::duration<double>(view.now - f.start).count(); };
    // Age alone decides removal, so texts that are never visible leave the queue too.
    std::erase_if(floaters, [&](const blows::Floater& f) { return age(f) > kFloaterSeconds; });
    std::size_t drawn = 0;
    const float u = view.unit;
    for (const blows::Floater& f : floaters) {
        const double t = age(f);
        if (t < 0.0) continue;  // its blow has not landed yet
        std::optional<DVec3> anchor;
        if (f.character.tag == blows::kOwnTag) {
            // The own character is placed from the view rather than the entity table; without an
            // own position its texts are skipped.
            if (view.own_position) anchor = DVec3{(*view.own_position)[0], (*view.own_position)[1] + view.own_height,
                                                  (*view.own_position)[2]};
        } else if (view.entities != nullptr && view.scene != nullptr) {
            const auto it = view.entities->find(f.character.id);
            if (it != view.entities->end() && it->second.shown_position) {
                const walk::DPoint& p = *it->second.shown_position;
                // Fallback height when the entity has no model or the scene no body for it; the
                // text would otherwise start at the feet.
                float height = 1.7f;
                const auto model = markers::model_for_entity(*view.scene, it->second);
                if (model && view.scene->bodies && *model < view.scene->bodies->size()) {
                    height = (*view.scene->bodies)[*model].height;
                }
                anchor = DVec3{p[0], p[1] + height, p[2]};
            }
        }
        if (!anchor || !finite(*anchor)) continue;
        const auto at = pick::project_point(view.camera, view.width, view.height, *anchor);
        if (!at) continue;
        // Runs from 1 at the start to 0 at 1.2 s. Alpha stays full until a third is left, at 0.8
        // s, then fades. The rise is quick at first and slows: at 0.6 s life is 0.5 and the text
        // has risen 42 of its 56 units.
        const float life = static_cast<float>(1.0 - t / kFloaterSeconds);
        const float alpha = std::min(3.0f * life, 1.0f);
        const float rise = (1.0f - life * life) * 56.0f;
        Colour colour = parts::rgba(243, 240, 225);
        float size = 28.0f;
        text::FontChoice font = text::FontChoice::InterBold;
        switch (f.style) {
            case blows::FloaterStyle::amount_own: colour = parts::rgba(224, 122, 114); break;
            case blows::FloaterStyle::heal:
                colour = parts::rgba(134, 225, 187);
                size = 26.0f;
                break;
            case blows::FloaterStyle::notice:
                colour = parts::rgba(177, 192, 178);
                size = 18.0f;
                font = text::FontChoice::InterMedium;
                break;
            default: break;
        }
        // The box is 160 units wide and centred on the anchor, then shifted sideways by up to 52
        // units per unit of `lateral`.
        front::FrontText text = text_item(
            f.text, {(*at)[0] + (-80.0f + f.lateral * 52.0f) * u, (*at)[1] - (40.0f + rise) * u, 160.0f * u, 34.0f * u},
            parts::with_alpha(colour, alpha), size * f.scale * u, font);
        // The shadow's alpha follows the text's, so that no dark outline is left behind as the
        // text fades.
        text.shadow = front::Colour{0.0f, 0.0f, 0.0f, 40.0f / 255.0f * alpha};
        out.texts.push_back(std::move(text));
        ++drawn;
    }
    return drawn;
}

// Projects a ring on the ground, turns it into segments between neighbouring visible points, then
// strokes all segments twice. A mark partly out of view keeps the segments that remain.
bool draw_click_marker(front::FrontFrame& out, const GroundMark& mark, const camera::SceneView& ground,
                       const CameraView& camera, std::uint32_t width, std::uint32_t height, float unit) {
    if (!std::isfinite(mark.x) || !std::isfinite(mark.z)) return false;
    const std::optional<camera::TileHit> under = camera::tile_at(ground, mark.x, mark.z);
    if (!under) return false;
    const float centre = under->tile->tile->ground_height(static_cast<float>(under->local_x),
                                                          static_cast<float>(under->local_z));
    // An age of 0.2 s gives 0.5. A negative age counts as 0, and no age means full strength.
    const float fade =
        mark.age ? static_cast<float>(std::max(1.0 - std::max(*mark.age, 0.0) / 0.4, 0.0)) : 1.0f;
    if (fade <= 0.0f) return false;
    // The dashed flag is ignored while the walk lasts, so the ring stays solid until an age is
    // set.
    const bool dashed = mark.age && mark.dashed;

    // The ring's 32 points a little over their own ground, the first again at the end.
    constexpr std::uint32_t kSteps = 32;
    std::vector<scene::ScreenPoint> points;
    points.reserve(kSteps);
    for (std::uint32_t i = 0; i < kSteps; ++i) {
        // The wrapped index below relies on every call appending exactly one point, hidden ones
        // included; a skipped point would shift the ring or read past the end.
        scene::ring_ground_height(i, mark.x, mark.z, centre, camera, static_cast<float>(width),
                                  static_cast<float>(height), ground, points);
    }
    constexpr int kPoints = kSteps + 1;
    std::array<std::optional<std::array<float, 2>>, kPoints> ring;
    for (int i = 0; i < kPoints; ++i) {
        const scene::ScreenPoint& p = points[static_cast<std::size_t>(i) % kSteps];
        if (p.visible) ring[i] = std::array<float, 2>{p.x, p.y};
    }
    struct Segment {
        front::Point from, to;
        float factor;
    };
    std::vector<Segment> segments;
    for (int i = 0; i + 1 < kPoints; ++i) {
        // Keeps two segments and skips two: 0, 1, 4, 5 and so on, which makes eight dashes, 16 of
        // the 32 segments.
        if (dashed && (i / 2) % 2 != 0) continue;
        if (ring[i] && ring[i + 1]) segments.push_back({*ring[i], *ring[i + 1], 1.0f});
    }
    if (!dashed) {
        if (const auto dot = pick::project_point(camera, width, height, DVec3{mark.x, centre + 0.05, mark.z}))
            segments.push_back({*dot, *dot, 1.6f});
    }
    if (segments.empty()) return false;
    // A light stroke under a dark one, so the ring reads on any ground.
    const float px = unit * 32.0f / 24.0f;
    // All light strokes go in before the first dark one; stroking segment by segment would lay a
    // light end over its neighbour's dark line. A full solid ring with its dot gives 2 * 33 = 66
    // lines.
    for (const auto& [colour, width_of] : {std::pair{parts::rgba(248, 246, 239), 4.25f}, std::pair{parts::rgba(27, 40, 34), 1.75f}}) {
        for (const Segment& s : segments)
            out.under_lines.push_back({parts::with_alpha(colour, fade), s.from, s.to, s.factor * width_of * px});
    }
    return true;
}

}  // namespace qm::walk_hud
