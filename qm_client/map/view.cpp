/*
 * Turns the map state and one frame's inputs into a centre and scale, then uses them to put world
 * points on the screen, lay out place labels and decide what is highlighted. Nothing is kept
 * between calls: view_sample works the view out again from the state and the frame's clock, so
 * results agree only when they are asked for with the same state and view. The labels come first,
 * because their list is passed on to resolve_focus and a town can be picked there by pointer or
 * gamepad only through its label. The town lookups at the end work in world metres and depend on
 * neither zoom nor surface size.
 */
#include "qm_client/map/view.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>

#include "qm_client/strings/strings.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::map {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Texels times metres a texel: a 64 texel wide picture at 16 m a texel covers 1024 m.
double content_width(const OverviewExtent& o) { return o.width * o.metres_per_texel; }
double content_height(const OverviewExtent& o) { return o.height * o.metres_per_texel; }

front::Point place_point(const ViewSample& v, const MapView& view, const formats::PlaceLabel& p) {
    return project(v, view, p.position[0], p.position[1]);
}

// The left and top edges belong to the box, the right and bottom ones do not, so two boxes that
// share an edge cannot both claim a point.
bool in_box(const Rect& r, front::Point p) {
    return r[0] <= p[0] && p[0] < r[0] + r[2] && r[1] <= p[1] && p[1] < r[1] + r[3];
}

// A fixed priority, not the nearest target: the own position within 18 scaled pixels wins even
// when a service is closer, then services, then town labels. Region labels are passed over.
MapFocus pointer_search(const WorldMapState& state, const MapView& view, const ViewSample& v,
                        std::span<const MapLabelBox> labels, front::Point p) {
    const float s = view.ui_scale;
    const front::Point own = project(v, view, view.own_position[0], view.own_position[1]);
    if (screen_distance(own, p) <= 18 * s) return {kFocusOwn, 0};
    if (const ServicePick pick = service_under_pointer(state, view, p); pick.found) return {kFocusService, pick.index};
    // place_labels gives towns no label at Whole, so the search ends here whatever list was passed
    // in.
    if (state.zoom == MapZoom::Whole) return {};
    for (const MapLabelBox& label : labels) {
        if (label.kind == formats::PlaceKind::town && in_box(label.box, p)) return {kFocusPlace, label.place};
    }
    return {};
}

// Picks what is nearest the surface centre, whatever its kind. On equal distances the earlier
// offer stays, so the own position beats services and services beat towns: own 12 px away against
// a service at 10.5 gives the service, but at 12 each gives the own position.
MapFocus gamepad_search(const WorldMapState& state, const MapView& view, const ViewSample& v,
                        std::span<const MapLabelBox> labels) {
    const float s = view.ui_scale;
    const float radius = 24 * s;
    const front::Point c{view.surface[0] / 2, view.surface[1] / 2};
    std::optional<PickBest> best;
    const auto offer = [&](MapFocus candidate, front::Point at) {
        const float d = screen_distance(at, c);
        if (!best) {
            // Stays empty when the candidate is out of the radius, so the next offer seeds again.
            best = pick_candidate(candidate, d, radius);
        } else {
            marker_near_pointer(best, candidate, d, radius);
        }
    };
    offer({kFocusOwn, 0}, project(v, view, view.own_position[0], view.own_position[1]));
    if (state.zoom == MapZoom::Near) {
        for (std::size_t i = 0; i < view.services.size(); ++i) {
            const MapService& service = view.services[i];
            if (discovered(view, service.x, service.z)) offer({kFocusService, i}, project(v, view, service.x, service.z));
        }
    }
    if (state.zoom != MapZoom::Whole) {
        for (std::size_t i = 0; i < view.places.size(); ++i) {
            const formats::PlaceLabel& place = view.places[i];
            if (place.kind != formats::PlaceKind::town) continue;
            // A town whose label was dropped for lack of room cannot be focused, even with its
            // point right under the centre.
            const bool labelled = std::ranges::any_of(labels, [&](const MapLabelBox& l) { return l.place == i; });
            if (labelled && discovered(view, place.position[0], place.position[1])) {
                offer({kFocusPlace, i}, place_point(v, view, place));
            }
        }
    }
    return best ? best->focus : MapFocus{};
}

}  // namespace

// Maps the float's bits to an integer that sorts the same way. For a negative value the shifts
// give 0x7fffffff, and the xor flips all bits but the sign, so larger magnitudes sort lower: -2
// becomes 0xbfffffff, below -1 at 0xc07fffff. Unlike <, this also orders NaN, which keeps it valid
// as a sort comparison.
bool total_less(float a, float b) {
    auto key = [](float f) {
        std::int32_t i = std::bit_cast<std::int32_t>(f);
        return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
    };
    return key(a) < key(b);
}

bool total_less(double a, double b) {
    auto key = [](double f) {
        std::int64_t i = std::bit_cast<std::int64_t>(f);
        return i ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(i >> 63) >> 1);
    };
    return key(a) < key(b);
}

float screen_distance(front::Point a, front::Point b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// The fit scale is the floor, so the whole picture's scale is the smallest one shown. With a fit
// of 0.703, Near gives 0.75 and Middle gives 0.703; with a fit of 2.93 all three levels are the
// same.
double zoom_scale(MapZoom zoom, double fit) {
    switch (zoom) {
    case MapZoom::Near:
        return std::max(fit, 0.75);
    case MapZoom::Middle:
        return std::max(fit, 0.3125);
    case MapZoom::Whole:
        break;
    }
    return fit;
}

// The fit is the smaller of the two ratios of logical pixels to metres, so the content fits both
// ways: 1280 x 720 over 1024 m gives 1.25 and 0.703, and 0.703 is used.
ViewSample current_view(const WorldMapState& state, const MapView& view, double content_w, double content_h) {
    const double s = view.ui_scale;
    const double across = static_cast<double>(view.surface[0]) / s / content_w;
    const double down = static_cast<double>(view.surface[1]) / s / content_h;
    const double fit = std::isnan(down) ? across : std::min(across, down);
    if (!state.glide_start || view.reduced_motion) return {state.centre[0], state.centre[1], zoom_scale(state.zoom, fit)};
    // Stays 0 when the clock reads earlier than the start, which holds the glide at its first
    // frame instead of running it backwards.
    double u = 0.0;
    if (view.now > *state.glide_start) {
        u = std::chrono::duration<double>(view.now - *state.glide_start).count() / kGlideSeconds;
    }
    u = std::min(u, 1.0);
    // Eases with zero speed at both ends: 50 ms of the 200 give u = 0.25 and e = 0.0625 * 2.5 =
    // 0.15625.
    const double e = u * u * (3 - 2 * u);
    // Both ends use the current fit, so a resize during a glide moves the start scale as well as
    // the target.
    const double a = zoom_scale(state.glide_from_zoom, fit);
    const double b = zoom_scale(state.zoom, fit);
    return {state.glide_from_centre[0] + e * (state.centre[0] - state.glide_from_centre[0]),
            state.glide_from_centre[1] + e * (state.centre[1] - state.glide_from_centre[1]), a + e * (b - a)};
}

std::optional<ViewSample> view_sample(const WorldMapState& state, const MapView& view) {
    if (!view.overview) return std::nullopt;
    return current_view(state, view, content_width(*view.overview), content_height(*view.overview));
}

// The offset from the centre is taken in double and narrowed afterwards, so large world
// coordinates lose no precision. z grows northwards and screen y downwards, hence the subtraction.
// At ui_scale 2 and 0.75 px a metre, a point 10 m east and north of the centre lands 15 px right
// of and above the middle.
front::Point project(const ViewSample& v, const MapView& view, double x, double z) {
    const float s = view.ui_scale;
    const float sx = (static_cast<float>((x - v.cx) * v.k) + view.surface[0] / s / 2) * s;
    const float sy = (view.surface[1] / s / 2 - static_cast<float>((z - v.cz) * v.k)) * s;
    return {sx, sy};
}

bool discovered(const std::optional<wire::DiscoveryGrid>& grid, double x, double z) {
    return !grid || cell_discovered(*grid, x, z);
}

bool discovered(const MapView& view, double x, double z) { return discovered(view.discovery, x, z); }

// The order place_labels sorts by, for a single pair. Without an overview or with an index out of
// range it is false both ways, so the two count as equal.
bool label_before(const WorldMapState& state, const MapView& view, std::size_t a, std::size_t b) {
    const auto v = view_sample(state, view);
    if (!v || a >= view.places.size() || b >= view.places.size()) return false;
    const formats::PlaceLabel& pa = view.places[a];
    const formats::PlaceLabel& pb = view.places[b];
    if (pa.kind != pb.kind) return pa.kind == formats::PlaceKind::region;
    const front::Point c{view.surface[0] / 2, view.surface[1] / 2};
    return total_less(screen_distance(place_point(*v, view, pa), c), screen_distance(place_point(*v, view, pb), c));
}

// Greedy placement: labels are tried in priority order and one that hits the chrome or a label
// already placed is dropped, not moved. Of two overlapping towns 85 and 87 px from the centre, the
// first keeps its label.
std::vector<MapLabelBox> place_labels(const WorldMapState& state, const MapView& view, const ScreenPalette& palette) {
    const auto v = view_sample(state, view);
    if (!v) return {};
    const float s = view.ui_scale;
    const float t = view.text_scale;
    const float W = view.surface[0];
    const float H = view.surface[1];
    // The order's keys once: regions first, then by distance from the centre.
    const front::Point centre{W / 2, H / 2};
    std::vector<float> keys(view.places.size());
    for (std::size_t i = 0; i < view.places.size(); ++i) {
        keys[i] = screen_distance(place_point(*v, view, view.places[i]), centre);
    }
    std::vector<std::size_t> order(view.places.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so places at equal distances keep their list order and the same labels win from
    // frame to frame.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        const formats::PlaceKind ka = view.places[a].kind;
        const formats::PlaceKind kb = view.places[b].kind;
        if (ka != kb) return ka == formats::PlaceKind::region;
        return total_less(keys[a], keys[b]);
    });

    std::vector<MapLabelBox> placed;
    for (const std::size_t i : order) {
        const formats::PlaceLabel& place = view.places[i];
        const bool region = place.kind == formats::PlaceKind::region;
        // Whole shows regions only, Near towns only, Middle both.
        if (!region && state.zoom == MapZoom::Whole) continue;
        if (region && state.zoom == MapZoom::Near) continue;
        if (!discovered(view, place.position[0], place.position[1])) continue;
        MapLabelBox label;
        label.text = region ? text::upper_case(place.name) : place.name;
        label.place = i;
        label.kind = place.kind;
        label.size = region ? 17.0f : 15.0f;
        label.line_height = region ? 22.0f : 20.0f;
        const float z = label.size * t * s;
        label.letter_spacing = region ? 0.08f * z : 0.0f;
        const float w = text::measure_width(label.text, z, label.font, label.letter_spacing) + 12 * s;
        const float h = label.line_height * t * s + 2 * s;
        auto [px, py] = place_point(*v, view, place);
        Rect box{};
        if (region) {
            // Only a region whose anchor is inside the safe area is pulled in to fit; one anchored
            // outside is not dragged to the edge.
            if (view.left() <= px && px < W - view.right() && view.top() <= py && py < H - view.bottom()) {
                // An empty range (a label wider than the safe area) keeps the anchor.
                const float lo_x = view.left() + 8 * s + w / 2;
                const float hi_x = W - view.right() - 8 * s - w / 2;
                const float lo_y = view.top() + 8 * s + h / 2;
                const float hi_y = H - view.bottom() - 8 * s - h / 2;
                if (lo_x <= hi_x) px = std::clamp(px, lo_x, hi_x);
                if (lo_y <= hi_y) py = std::clamp(py, lo_y, hi_y);
            }
            box = {px - w / 2, py - h / 2, w, h};
        } else {
            // A town's label sits above its point, its bottom edge 14 scaled pixels higher. At
            // unit scales the box is 22 high, so its top is 36 above the point.
            box = {px - w / 2, py - 14 * s - h, w, h};
        }
        const auto corner_ok = [&](float x, float y) {
            return view.left() <= x && x <= W - view.right() && view.top() <= y && y <= H - view.bottom() &&
                   point_clear_of_chrome(view, palette, {x, y}, 4 * s);
        };
        if (!corner_ok(box[0], box[1]) || !corner_ok(box[0] + w, box[1] + h)) continue;
        // Boxes must be at least this far apart on one axis; exactly the gap is enough.
        const float gap = 4 * s;
        const bool collides = std::ranges::any_of(placed, [&](const MapLabelBox& other) {
            const Rect& b = other.box;
            return box[0] < b[0] + b[2] + gap && box[0] + w + gap > b[0] && box[1] < b[1] + b[3] + gap &&
                   box[1] + h + gap > b[1];
        });
        if (collides) continue;
        label.box = box;
        placed.push_back(std::move(label));
    }
    return placed;
}

ServicePick service_under_pointer(const WorldMapState& state, const MapView& view, front::Point point) {
    const auto v = view_sample(state, view);
    if (!v || state.zoom != MapZoom::Near) return {};
    const float s = view.ui_scale;
    // Gamepad is tested first, so it sets the radius even when touch is set too. With a mouse, a
    // service 14 px away is picked and one 15 px away is not.
    const float radius = (view.gamepad ? 24 : view.touch ? 22 : 14) * s;
    ServicePick best;
    float best_distance = kInfinity;
    for (std::size_t i = 0; i < view.services.size(); ++i) {
        const MapService& service = view.services[i];
        if (!discovered(view, service.x, service.z)) continue;
        const float d = screen_distance(project(*v, view, service.x, service.z), point);
        if (!(d <= radius)) continue;
        if (!best.found || total_less(d, best_distance)) {
            best = {true, i};
            best_distance = d;
        }
    }
    return best;
}

std::optional<PickBest> pick_candidate(MapFocus candidate, float distance, float radius) {
    // Negating <= refuses a NaN distance along with those beyond the radius.
    if (!(distance <= radius)) return std::nullopt;
    return PickBest{candidate, distance};
}

void marker_near_pointer(std::optional<PickBest>& best, MapFocus candidate, float distance, float radius) {
    if (!(distance <= radius)) return;
    if (!best || total_less(distance, best->distance)) best = PickBest{candidate, distance};
}

// A gamepad ignores the stored focus. Otherwise a stored focus comes before the pointer, and one
// that fails its checks gives no focus at all instead of falling back to the pointer.
MapFocus resolve_focus(const WorldMapState& state, const MapView& view, const ScreenPalette& /*palette*/,
                       std::span<const MapLabelBox> labels) {
    const auto v = view_sample(state, view);
    if (!v) return {};
    if (view.gamepad) return gamepad_search(state, view, *v, labels);
    if (state.focus_kind != kFocusNone) {
        const MapFocus focus{state.focus_kind, state.focus_index};
        // The stored index may be past the end of this frame's lists, so it is checked before use.
        // Kinds other than service and place are returned as they are.
        if (focus.kind == kFocusService) {
            if (focus.index >= view.services.size()) return {};
            const MapService& service = view.services[focus.index];
            if (!discovered(view, service.x, service.z)) return {};
        } else if (focus.kind == kFocusPlace) {
            if (focus.index >= view.places.size()) return {};
            const formats::PlaceLabel& place = view.places[focus.index];
            if (!discovered(view, place.position[0], place.position[1])) return {};
        }
        return focus;
    }
    if (view.pointer_present) return pointer_search(state, view, *v, labels, {view.pointer[0], view.pointer[1]});
    return {};
}

// Infinity makes all entries tie when there is no overview, so a stable sort by this distance
// leaves their order alone.
float entry_screen_distance(const WorldMapState& state, const MapView& view, std::int64_t kind, std::size_t index,
                            front::Point q) {
    const auto v = view_sample(state, view);
    if (!v) return kInfinity;
    front::Point p{};
    if (kind == kFocusService && index < view.services.size()) {
        p = project(*v, view, view.services[index].x, view.services[index].z);
    } else if (kind == kFocusPlace && index < view.places.size()) {
        p = place_point(*v, view, view.places[index]);
    } else {
        // Also reached by a service or place index out of range, which is then measured from the
        // own position.
        p = project(*v, view, view.own_position[0], view.own_position[1]);
    }
    return screen_distance(p, q);
}

std::optional<std::size_t> marker_near(std::span<const formats::PlaceLabel> places, double x, double z) {
    std::optional<std::size_t> best;
    double best_distance = 0.0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const formats::PlaceLabel& p = places[i];
        if (p.kind != formats::PlaceKind::town) continue;
        const double d = std::hypot(static_cast<double>(p.position[0]) - x, static_cast<double>(p.position[1]) - z);
        // The reach is inclusive. A NaN distance is refused too; d > kTownReach would let it
        // through as the first match.
        if (!(d <= kTownReach)) continue;
        if (!best || total_less(d, best_distance)) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

std::vector<std::size_t> services_of_place(std::span<const MapService> services,
                                           std::span<const formats::PlaceLabel> places,
                                           const formats::PlaceLabel& place) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < services.size(); ++i) {
        const auto town = marker_near(places, services[i].x, services[i].z);
        // Compared by value, so the caller may pass a copy of the entry. Each service counts for
        // one town index at most: with two towns at the same point, the earlier gets the service
        // and the other, differing in name, gets none.
        if (town && places[*town] == place) out.push_back(i);
    }
    return out;
}

// One text for each service, repeats included: a town with two banks lists "Bank" twice.
std::vector<std::string> place_label_for(std::span<const MapService> services,
                                         std::span<const formats::PlaceLabel> places,
                                         const formats::PlaceLabel& place) {
    std::vector<std::string> out;
    for (const std::size_t i : services_of_place(services, places, place)) out.push_back(strings::text(services[i].label_key));
    return out;
}

}  // namespace qm::map
