// The world map's view record of a moment, and the focus moves over what it shows.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "qm_client/controls/control_label.hpp"
#include "qm_client/hud/layout/frame.hpp"
#include "qm_client/hud/parts/model.hpp"
#include "qm_client/map/chrome.hpp"
#include "qm_client/map/entry_order.hpp"
#include "qm_client/map/view.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_render/front/text.hpp"

namespace qm::world_map {

namespace {

// Input kinds as the play state's input_kind holds them. Kind 2 has no name here, yet fill_hints
// and build_view treat it apart from the others.
constexpr std::uint8_t kKeyboardMouse = 0;
constexpr std::uint8_t kGamepad = 1;
constexpr std::uint8_t kTouch = 3;

// An action with no label in the binding list gives none instead of an empty cap, which lets
// fill_hints try another action for the close glyph.
std::optional<world_hud::KeyHint> bound_glyph(std::uint32_t action, const settings::BindingList& list) {
    world_hud::KeyHint hint = world_hud::key_glyph(kKeyboardMouse, action, list);
    if (!hint.label) return std::nullopt;
    return hint;
}

world_hud::KeyHint cap(std::string_view key) { return {strings::text(key), 0}; }
world_hud::KeyHint pad_glyph(std::string_view key) {
    std::string label = strings::text(key);
    // The glyph is looked up before the label is moved into the result; afterwards the string
    // would no longer hold its text.
    const std::uint8_t glyph = controls::button_glyph(label);
    return {std::move(label), glyph};
}

// Hints are added in display order, and in a run of keys for one purpose only the last carries the
// words: left, up and down have empty text and right says "map2_pan". A hint without a key, such
// as the drag one, is words alone. Kind 2 and touch leave the list empty.
void fill_hints(map::MapView& view, std::uint8_t kind, const settings::BindingList& list) {
    if (kind == 2 || kind == kTouch) return;
    if (kind == kKeyboardMouse) {
        view.hints.push_back({cap("map2_left"), {}});
        view.hints.push_back({cap("map2_up"), {}});
        view.hints.push_back({cap("map2_down"), {}});
        view.hints.push_back({cap("map2_right"), strings::text("map2_pan")});
        view.hints.push_back({bound_glyph(kActionZoomOut, list), {}});
        view.hints.push_back({bound_glyph(kActionZoomIn, list), strings::text("map2_zoom")});
        view.hints.push_back({bound_glyph(kActionNext, list), strings::text("map2_next")});
        view.hints.push_back({bound_glyph(kActionCentre, list), strings::text("map2_center")});
        view.hints.push_back({std::nullopt, strings::text("map2_drag")});
        view.close_glyph = bound_glyph(kActionCancelOrMenu, list);
        // The back action stands in only when the cancel action has no label; if neither has one,
        // the close glyph stays empty.
        if (!view.close_glyph) view.close_glyph = bound_glyph(kActionBack, list);
        return;
    }
    view.hints.push_back({pad_glyph("map2_stick"), strings::text("map2_pan")});
    view.hints.push_back({pad_glyph("map2_left_trigger"), {}});
    view.hints.push_back({pad_glyph("map2_right_trigger"), strings::text("map2_zoom")});
    view.hints.push_back({pad_glyph("map2_y"), strings::text("map2_center")});
    view.close_glyph = pad_glyph("map2_b");
}

// The world point of a candidate; none for the close button or an index past the lists.
std::optional<std::array<double, 2>> point_of(const map::MapView& view, map::MapFocus c) {
    // A focus is kept in the map state as a bare index while the view is built anew, so the index
    // is checked against the lists of this view before use.
    switch (c.kind) {
        case map::kFocusOwn: return view.own_position;
        case map::kFocusService:
            if (c.index < view.services.size()) return std::array{view.services[c.index].x, view.services[c.index].z};
            return std::nullopt;
        case map::kFocusPlace:
            if (c.index < view.places.size()) {
                const auto& p = view.places[c.index].position;
                return std::array<double, 2>{p[0], p[1]};
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

// Surface position of a candidate under the state's current view. None when the view has no sample
// or the candidate has no world point, and callers treat that as not reachable.
std::optional<front::Point> projected(const map::WorldMapState& state, const map::MapView& view, map::MapFocus c) {
    const std::optional<map::ViewSample> sample = map::view_sample(state, view);
    const std::optional<std::array<double, 2>> at = point_of(view, c);
    if (!sample || !at) return std::nullopt;
    return map::project(*sample, view, (*at)[0], (*at)[1]);
}

// The rectangle is x, y, width, height, with the right and bottom edges left out: from x 10 with
// width 20, 10 is inside and 30 is not, so two touching rectangles never both claim a point.
bool in_rect(const map::Rect& r, front::Point p) { return p[0] >= r[0] && p[0] < r[0] + r[2] && p[1] >= r[1] && p[1] < r[1] + r[3]; }

float hint_bar_height(const map::MapView& view, const map::ScreenPalette& pal) {
    return map::hint_bar_shown(view) ? map::hint_bar_rect(view, pal)[3] : 0.0f;
}

// Only services and places are told apart by index. For the other kinds a leftover index is
// ignored, so the player's marker still matches after the focus has been on, say, place 7.
bool same_focus(map::MapFocus a, map::MapFocus b) {
    if (a.kind != b.kind) return false;
    return (a.kind != map::kFocusService && a.kind != map::kFocusPlace) || a.index == b.index;
}

}  // namespace

std::optional<std::string> region_at(std::span<const formats::PlaceLabel> places, double x, double z) {
    constexpr double kCell = 8.0;
    // Just under 2^63, about 9.22e18, so the casts to 64-bit integers below stay within range.
    constexpr double kLimit = 9.0e18;
    // Floor and not truncation, so cells keep their width across zero: x = 20 falls in cell 2, and
    // x = -3 in cell -1 rather than 0.
    const double fx = std::floor(x / kCell);
    const double fz = std::floor(z / kCell);
    // A point that is not a number, or beyond every cell, lies in no region.
    if (!(std::fabs(fx) < kLimit && std::fabs(fz) < kLimit)) return std::nullopt;
    const auto cx = static_cast<std::int64_t>(fx);
    const auto cz = static_cast<std::int64_t>(fz);
    // Each run is row, first x, end x, and the search relies on the runs being sorted by row and
    // then end. With runs {5, 0, 3} and {5, 6, 9}, cell x 2 in row 5 finds the first and matches;
    // x 3 passes over it, since its end is excluded, finds the second and fails on its start of 6.
    // The first region in the list that holds the cell wins.
    for (const formats::PlaceLabel& place : places) {
        if (place.kind != formats::PlaceKind::region || place.cells.empty()) continue;
        // The first run whose (row, end x) comes after the point's (row, x).
        const auto run = std::ranges::upper_bound(place.cells, std::pair{cz, cx}, std::less{},
                                                  [](const std::array<std::int64_t, 3>& r) { return std::pair{r[0], r[2]}; });
        if (run != place.cells.end() && (*run)[0] == cz && (*run)[1] <= cx && cx < (*run)[2]) return place.name;
    }
    return std::nullopt;
}

namespace {

void clear_of_chat(map::MapView& view, const play::ChatPanel& chat) {
    // A chat neither open nor shown takes no room, and the insets stay as the play state gave
    // them.
    if (!chat.open && !chat.shown) return;
    const hud_layout::HudFrame& hud = view.hud_frame;
    const float u = hud.unit;
    const float t = hud.text_factor;
    // Collapsed: one line of the chat shows.
    const float collapsed = chat.open ? 0.0f : 18 * u * t + 12 * u;
    float open = 0.0f;
    if (chat.open) {
        std::vector<parts::ChatLineView> lines;
        lines.reserve(chat.lines.size());
        for (const play::ChatLine& line : chat.lines)
            lines.push_back({line.name, line.text, static_cast<std::uint8_t>(line.channel)});
        const parts::ChatLinesBlock block = parts::wrap_chat_lines(
            lines, chat.filtered, static_cast<std::uint8_t>(chat.channel), chat.scroll_back, hud.chat_box.width, u, t);
        // An open chat with no lines to show reserves nothing, because collapsed is zero as well
        // while the chat is open.
        if (block.lines > 0) open = 16 * u + block.height;
    }
    const float reach = std::max(collapsed, open);
    const auto& box = hud.chat_box;
    // As for the panels' top reserve: the chat sits at the bottom on most layouts, and there
    // it would push the map's top down to it. Only a box over the upper half takes the room.
    if (box.y + box.height / 2.0f >= view.surface[1] / 2.0f) return;
    // insets[3] is the left inset: a chat box that ends inside it, with its gap of 12 units, does
    // not reach the map. Otherwise the top inset can only grow. With u = 1, a box at y 20 and a
    // reach of 30, it becomes at least 58.
    if (reach > 0 && box.x + box.width + 12 * u > view.insets[3]) {
        view.insets[0] = std::max(view.insets[0], box.y + reach + 8 * u);
    }
}

}  // namespace

// Builds a fresh record from the walk without changing the walk. Later steps read fields set by
// earlier ones, so the order matters. There is no view without a play state.
std::optional<map::MapView> build_view(const walk::Walk& walk, std::array<double, 2> own, double camera_yaw,
                                       std::optional<std::array<float, 2>> pointer) {
    if (!walk.play) return std::nullopt;
    const play::Play& play = *walk.play;
    const map::WorldMapState& m = walk.world_map;
    const hud_layout::HudMetrics& metrics = play.hud_metrics;
    const bool tv = metrics.device_class == hud_layout::kTv;
    map::MapView view;
    // 1. The HUD layout and the text factor.
    const float text_factor = std::clamp(play.hud.text_scale > 0 ? play.hud.text_scale : walk.interface.text_scale, 0.75f, 2.0f);
    // The television factor comes after the clamp, so the text scale can reach 2.0 * 1.75 = 3.5
    // there. The HUD frame below gets the factor without it.
    view.text_scale = text_factor * (tv ? 1.75f : 1.0f);
    // At least one unit each way, so a window without a size does not give an empty surface.
    view.surface = {std::max(metrics.size[0], 1.0f), std::max(metrics.size[1], 1.0f)};
    view.hud_frame = play.hud.kept_frame ? *play.hud.kept_frame
                                         : hud_layout::hud_frame(world_hud::compose_metrics(play, view.surface, text_factor));
    // 2. The play state's insets, the top kept below the chat panel where it reaches in.
    view.insets = metrics.insets;
    // Needs both hud_frame and the plain insets in place: it measures the chat in the frame and
    // raises the top inset, which a later assignment would undo.
    clear_of_chat(view, play.hud.chat);
    view.ui_scale = metrics.ui_scale > 0 ? metrics.ui_scale : 1.0f;
    // 3. The hints by input kind.
    const std::uint8_t kind = play.hud.input_kind;
    fill_hints(view, kind, m.map_bindings);
    // 4. The region under the player.
    view.region_name = region_at(m.places, own[0], own[1]);
    // 5. The player, the heading and the pointer.
    view.own_position = own;
    // Turns the camera's yaw into the map's heading by counting the other way from a quarter turn:
    // yaw 0 gives pi/2, and yaw pi/2 gives 0.
    view.heading = static_cast<float>(std::numbers::pi / 2 - camera_yaw);
    view.own_name = play.snapshot.character ? play.snapshot.character->name : std::string();
    // A pointer passed in wins over the walk's cursor and counts as present. The cursor is present
    // only while it is inside, and with neither the view keeps its defaults.
    if (pointer) {
        view.pointer = *pointer;
        view.pointer_present = true;
    } else if (walk.pointer.cursor) {
        view.pointer = {static_cast<float>((*walk.pointer.cursor)[0]), static_cast<float>((*walk.pointer.cursor)[1])};
        view.pointer_present = walk.pointer_inside;
    }
    // 6. The flags.
    view.touch = kind == kTouch;
    // True for keyboard and mouse, touch and any kind above; false for the gamepad and kind 2.
    view.buttons_shown = kind == kKeyboardMouse || kind > 2;
    view.gamepad = kind == kGamepad;
    view.reduced_motion = walk.reduced_motion != 0 || walk.interface.reduce_flashing;
    // A button held while the map is closed does not count as a press on it.
    view.pointer_pressed = walk.left_button_down && m.open();
    view.day = walk.interface.day_theme;
    // The model's lists as they stand.
    view.services = m.services;
    view.places = m.places;
    // Without a picture the overview stays empty, and move_focus then changes the focus but starts
    // no glide.
    if (const map::OverviewPicture* picture = m.picture()) view.overview = map::extent_of(*picture);
    view.discovery = m.discovery;
    // One time for the whole view; move_focus takes it as the start of a glide, so drawing and
    // glide share a clock.
    view.now = map::MapClock::now();
    return view;
}

std::optional<map::MapView> view_now(const walk::Walk& walk) {
    const std::optional<std::array<double, 2>> own = own_position(walk);
    if (!own) return std::nullopt;
    return build_view(walk, *own, walk.input.camera_yaw);
}

// Discovery is asked of services and places in both modes, so an undiscovered one can never take
// the focus. A step stops there, since it may lead to something off the surface; only Next also
// needs the point to be in plain sight.
bool focus_visible(const map::WorldMapState& state, const map::MapView& view, map::MapFocus c, bool step) {
    if (c.kind == map::kFocusService || c.kind == map::kFocusPlace) {
        const std::optional<std::array<double, 2>> at = point_of(view, c);
        if (!at || !map::discovered(view, (*at)[0], (*at)[1])) return false;
    }
    if (step) return true;
    const std::optional<front::Point> p = projected(state, view, c);
    if (!p) return false;
    const map::ScreenPalette& pal = map::screen_palette(view.day);
    const float s = view.ui_scale;
    // The lowest y that counts: on a surface 1080 high with no bottom inset, a hint bar of 40 and
    // a scale of 1, it is 1080 - 40 - 26 = 1014.
    const float bottom = view.surface[1] - view.bottom() - hint_bar_height(view, pal) - 26 * s;
    // Written as a negated range check so that a coordinate that is not a number counts as out of
    // sight.
    if (!(view.left() <= (*p)[0] && (*p)[0] <= view.surface[0] - view.right() && view.top() <= (*p)[1] && (*p)[1] <= bottom)) {
        return false;
    }
    // A point under the title card or a button lies on the surface but is covered, so it does not
    // count either.
    if (in_rect(map::title_card_rect(view, pal), *p)) return false;
    for (const map::MapButton& b : map::screen_buttons(view)) {
        if (in_rect({b.x, b.y, b.width, b.height}, *p)) return false;
    }
    return true;
}

// Distance from the middle of the surface, or none if the point does not lie ahead in direction d.
// For d = {1, 0}, a point 300 right and 400 down has a product of 300 and returns 500. The
// distance is not weighted by the angle.
std::optional<float> step_candidate(const map::WorldMapState& state, const map::MapView& view, map::MapFocus c,
                                    std::array<float, 2> d) {
    const std::optional<front::Point> p = projected(state, view, c);
    if (!p) return std::nullopt;
    const float vx = (*p)[0] - view.surface[0] / 2;
    const float vy = (*p)[1] - view.surface[1] / 2;
    // The product must exceed 1, so a candidate the view is already centred on, with a product
    // near 0, is not picked again.
    if (!(vx * d[0] + vy * d[1] > 1.0f)) return std::nullopt;
    return std::hypot(vx, vy);
}

// Handles Next, which cycles through what is in sight, and Step, which goes to the nearest
// candidate in a direction. Any other command leaves the state untouched.
void move_focus(map::WorldMapState& state, const map::MapView& view, const MapCommand& cmd) {
    const auto* next = std::get_if<command::Next>(&cmd);
    const auto* step = std::get_if<command::Step>(&cmd);
    if (next == nullptr && step == nullptr) return;
    // 1. The view the candidates are taken from: for Next the one the cycle started in.
    map::WorldMapState from = state;
    // Only the copy loses its glide, so candidates are judged from the view at rest and not from a
    // passing moment of the movement.
    from.glide_start.reset();
    if (next) {
        // Saved on the first Next and kept for those that follow. Each Next may move the centre,
        // and judging from there would change the set of candidates in the middle of a cycle.
        if (!state.saved_view) state.saved_view = map::SavedView{state.centre, state.zoom};
        from.centre = state.saved_view->centre;
        from.zoom = state.saved_view->zoom;
    }
    // 2, 3. The candidates that count.
    std::vector<map::MapFocus> candidates;
    const auto offer = [&](map::MapFocus c) {
        if (focus_visible(from, view, c, step != nullptr)) candidates.push_back(c);
    };
    offer({map::kFocusOwn, 0});
    if (from.zoom == map::MapZoom::Near) {
        for (std::size_t i = 0; i < view.services.size(); ++i) offer({map::kFocusService, i});
    }
    if (from.zoom != map::MapZoom::Whole) {
        std::vector<map::MapLabelBox> labels;
        // Labels are laid out only for Next, which skips towns whose label found no place. A step
        // may go to a town without one.
        if (next) labels = map::place_labels(from, view, map::screen_palette(view.day));
        for (std::size_t i = 0; i < view.places.size(); ++i) {
            if (view.places[i].kind != formats::PlaceKind::town) continue;
            if (next && std::ranges::none_of(labels, [i](const map::MapLabelBox& l) { return l.place == i; })) continue;
            offer({map::kFocusPlace, i});
        }
    }
    // 4.
    world_map::focus_sort(candidates, from, view);

    map::MapFocus chosen;
    if (step) {
        // 5. The nearest in the direction; none leaves the view where it is.
        std::optional<float> best;
        for (const map::MapFocus& c : candidates) {
            const std::optional<float> d = step_candidate(from, view, c, step->direction);
            // Only a strictly smaller distance replaces the best, so of two equally near
            // candidates the one earlier in the sorted order stays.
            if (d && (!best || map::total_less(*d, *best))) {
                best = d;
                chosen = c;
            }
        }
        if (!best) {
            // The focus is cleared, but the centre and zoom stay as they are.
            state.focus_kind = map::kFocusNone;
            return;
        }
    } else {
        // 6. Round the candidates and the close button.
        candidates.push_back({map::kFocusClose, 0});
        const map::MapFocus current{state.focus_kind, state.focus_index};
        const auto at = std::ranges::find_if(candidates, [&](const map::MapFocus& c) { return same_focus(c, current); });
        const std::size_t n = candidates.size();
        if (at != candidates.end()) {
            const auto i = static_cast<std::size_t>(at - candidates.begin());
            // Adding n before taking one away keeps the unsigned index from wrapping below zero:
            // with n = 4, backward from 0 gives 3, and forward from 3 gives 0.
            chosen = candidates[next->backward ? (i + n - 1) % n : (i + 1) % n];
        } else {
            // When the old focus is none or has dropped out of the candidates, forward begins at
            // the first one and backward at the close button.
            chosen = next->backward ? candidates.back() : candidates.front();
        }
    }
    state.focus_kind = chosen.kind;
    state.focus_index = chosen.index;

    // 7, 8. The view glides to the new focus unless it lies clear of the edges; with a pad it
    // always does. The close button has no place on the map.
    const std::optional<std::array<double, 2>> at = point_of(view, chosen);
    if (!at || !view.overview) return;
    // Measured in the real state and not in the copy, since what matters here is where the point
    // stands on the surface now.
    const std::optional<front::Point> p = projected(state, view, chosen);
    if (!p) return;
    const float s = view.ui_scale;
    float margin = 26 * s;
    if (chosen.kind == map::kFocusPlace) {
        // A place needs room for half its name on each side of the point, plus 10 units: a name
        // 100 wide at scale 1 gives a margin of 60, where other kinds take 26.
        margin = 10 * s + text::measure_width(view.places[chosen.index].name, 15 * s * view.text_scale,
                                              text::FontChoice::InterMedium, 0) /
                              2;
    }
    const map::ScreenPalette& pal = map::screen_palette(view.day);
    const map::Rect card = map::title_card_rect(view, pal);
    const float px = (*p)[0];
    const float py = (*p)[1];
    // Stricter than focus_visible, which tests the bare point: here the margin must fit on both
    // sides, with 48 units free below the title card and 26 above the hint bar.
    const bool clear = view.left() <= px - margin && px + margin <= view.surface[0] - view.right() &&
                       card[1] + card[3] <= py - 48 * s &&
                       py + 26 * s <= view.surface[1] - view.bottom() - hint_bar_height(view, pal);
    if (clear && !view.gamepad) return;
    // The old centre and zoom are stored first, because the last assignment overwrites the centre
    // with the glide's target. The zoom itself does not change.
    state.glide_from_centre = state.centre;
    state.glide_from_zoom = state.zoom;
    state.glide_start = view.now;
    state.centre = *at;
}

}  // namespace qm::world_map
