// Opening and closing the world map, its keys, and the pan and zoom arithmetic.
#include <algorithm>
#include <cmath>
#include <utility>

#include "qm_client/map/chrome.hpp"
#include "qm_client/map/view.hpp"
#include "qm_client/settings/builtin_bindings.hpp"
#include "qm_client/walk/world_map/world_map.hpp"
#include "qm_core/overloaded.hpp"

namespace qm::world_map {

namespace {

using settings::Binding;
using settings::Control;

// Walking keeps going while the map is open; these close it.
constexpr std::uint32_t kFirstWalkAction = 21;
// Both ends count. handle_control answers false for actions 21 to 24, so the press is reported as
// not taken and the map stays open.
constexpr std::uint32_t kLastWalkAction = 24;
constexpr std::uint32_t kActionToggleMap = 60;
// The map's own actions, 81 to 84, lie above this bound as well, so handle_control has to match
// them before it swallows everything from here up.
constexpr std::uint32_t kFirstBarAction = 63;

bool plain(const Binding& b) { return b.context == settings::BindingContext::any && b.held == 0; }

// The first match in list order wins. The pointer refers into the caller's storage, so it must not
// be used after that list is changed.
const Binding* first_plain(std::span<const Binding> list, Control control) {
    for (const Binding& b : list) {
        if (b.control == control && plain(b)) return &b;
    }
    return nullptr;
}

// The walk's bindings with the map's four keys where the player left them as they came.
settings::BindingList map_bindings_of(const settings::BindingList& current) {
    const settings::BindingList builtin = bindings::read_builtin(bindings::walk_table(), bindings::kWalkTableMapStop);
    // The work is done on a copy, so the walk's own bindings keep their targets for these four
    // keys.
    settings::BindingList copy = current;
    static constexpr std::array<std::pair<Control, std::uint32_t>, 4> kDefaults{{
        {Control::keyboard_c, kActionCentre},
        {Control::keyboard_minus, kActionZoomOut},
        {Control::keyboard_equal, kActionZoomIn},
        {Control::keyboard_tab, kActionNext},
    }};
    for (const auto& [control, action] : kDefaults) {
        const Binding* mine = first_plain(copy, control);
        const Binding* theirs = first_plain(builtin, control);
        // A key missing from both lists counts as unchanged too, and so receives the map's action.
        // A key the player cleared or gave another target keeps the player's choice.
        const bool unchanged = (mine == nullptr && theirs == nullptr) ||
                               (mine != nullptr && theirs != nullptr && mine->target == theirs->target);
        if (!unchanged) continue;
        // This can invalidate `mine`, which points into the copy, so the comparison has to be
        // finished first. Removing each plain entry of the control leaves the one pushed next as
        // the only match for first_plain; entries with modifiers stay.
        std::erase_if(copy, [control](const Binding& b) { return b.control == control && plain(b); });
        copy.push_back(Binding{control, settings::BindingContext::any, 0, settings::target::Action{action}});
    }
    return copy;
}

// The binding of a control with the modifiers held now, else its plain one.
const Binding* binding_of(const walk::Walk& walk, std::uint8_t control) {
    // This is the list toggle stored at opening, not the walk's current one.
    const settings::BindingList& list = walk.world_map.map_bindings;
    std::uint8_t held = 0;
    if (walk.play) {
        for (const auto& [pressed, value] : walk.input.pressed) {
            // Written as a negation so that a NaN value is skipped along with zero and negative
            // ones.
            if (!(value > 0.0f)) continue;
            const Binding* b = first_plain(list, static_cast<Control>(pressed));
            if (b == nullptr) continue;
            if (const auto* m = std::get_if<settings::target::Modifier>(&b->target); m && m->modifier >= 1 && m->modifier <= 7) {
                // Modifier n sets bit n - 1: modifiers 1 and 3 held give 0b101, which is 5. The
                // range check above keeps the shift between 0 and 6, so the mask fits its eight
                // bits.
                held = static_cast<std::uint8_t>(held | (1u << (m->modifier - 1)));
            }
        }
    }
    if (held != 0) {
        for (const Binding& b : list) {
            // The mask must match exactly. With modifiers 1 and 3 held, a binding that asks for
            // modifier 1 alone is passed over and the plain binding is used.
            if (code(b.control) == control && b.context == settings::BindingContext::any && b.held == held) return &b;
        }
    }
    return first_plain(list, static_cast<Control>(control));
}

// None covers both a control without a binding and a binding whose target is something other than
// an action.
std::optional<std::uint32_t> action_of(const Binding* b) {
    if (b == nullptr) return std::nullopt;
    if (const auto* a = std::get_if<settings::target::Action>(&b->target)) return a->action;
    return std::nullopt;
}

double content_width(const map::OverviewExtent& o) { return o.width * o.metres_per_texel; }
double content_height(const map::OverviewExtent& o) { return o.height * o.metres_per_texel; }

// The smaller ratio is the one at which both sides fit. A 1280 by 720 surface over 4000 by 3000
// metres gives 0.32 across and 0.24 down, so the result is 0.24 pixels per metre.
double fit_scale(const map::OverviewExtent& o, double width, double height) {
    const double across = width / content_width(o);
    const double down = height / content_height(o);
    return std::isnan(down) ? across : std::min(across, down);
}

// Lower bound first; a range that is empty or not a number keeps the value inside what it can.
double clamp_to(double v, double low, double high) { return std::min(std::max(v, low), high); }

// The origin is the corner with the lowest x and the highest z, since z falls towards the bottom
// of the screen. With origin_z 600 and a content height of 400 metres, the centre's z stays
// between 200 and 600.
void clamp_centre(map::WorldMapState& state, const map::OverviewExtent& o) {
    state.centre[0] = clamp_to(state.centre[0], o.origin_x, o.origin_x + content_width(o));
    state.centre[1] = clamp_to(state.centre[1], o.origin_z - content_height(o), o.origin_z);
}

// Call this before changing centre or zoom: it records the present values as the glide's starting
// point.
void start_glide(map::WorldMapState& state, map::MapClock::time_point now) {
    state.glide_from_centre = state.centre;
    state.glide_from_zoom = state.zoom;
    state.glide_start = now;
}

// The rectangle is x, y, width, height. Its right and bottom edges are outside, so a point on the
// line between two touching rectangles belongs to one of them only.
bool inside(const std::array<float, 4>& r, std::array<float, 2> p) {
    return p[0] >= r[0] && p[0] < r[0] + r[2] && p[1] >= r[1] && p[1] < r[1] + r[3];
}

// std::clamp lets a NaN through, so stick values are filtered here before held_pan adds them up.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// The shown position takes precedence over the one in the own state. Only x and z are used; the
// height plays no part on the map.
std::optional<std::array<double, 2>> own_position(const walk::Walk& walk) {
    const walk::FrameState& f = walk.frame;
    if (f.shown) return std::array<double, 2>{f.shown->position[0], f.shown->position[2]};
    if (f.own) return std::array<double, 2>{f.own->state.position.x, f.own->state.position.z};
    return std::nullopt;
}

void release_held(map::WorldMapState& state) {
    state.held_pan = {};
    state.stick = {};
    state.drag_from.reset();
}

void toggle(walk::Walk& walk) {
    map::WorldMapState& m = walk.world_map;
    if (m.open()) {
        // Closing changes only the focus kind and the remembered zoom. The other fields keep their
        // values until the next opening resets them.
        m.focus_kind = map::kMapClosed;
        m.remembered_zoom = m.zoom;
        return;
    }
    const std::optional<std::array<double, 2>> own = own_position(walk);
    // Without a position there is nothing to centre on, so the map stays closed and its state is
    // left untouched.
    if (!own) return;
    m.map_bindings = map_bindings_of(walk.input.bindings);
    m.focus_kind = map::kFocusNone;
    m.focus_index = 0;
    m.glide_start.reset();
    m.centre = *own;
    // The zoom carries over from the last closing, while the centre always starts again at the
    // player.
    m.zoom = m.remembered_zoom;
    m.saved_view.reset();
    m.opened_at = map::MapClock::now();
    // Pan flags, stick or a drag left from an earlier opening would otherwise move the fresh view.
    release_held(m);
    m.button_pressed = false;
}

bool handle_control(walk::Walk& walk, std::uint8_t c) {
    // A closed map takes nothing.
    if (!walk.world_map.open()) return false;
    const auto is = [c](Control control) { return c == code(control); };
    // 1. The remote's keys go nowhere while the map is open.
    if (is(Control::remote_long_press) || (c >= code(Control::remote_up) && c <= code(Control::remote_back)) ||
        is(Control::remote_play_pause) || is(Control::remote_double_click)) {
        return true;
    }
    // 2. The arrow keys pan while held.
    map::WorldMapState& m = walk.world_map;
    // The assignment's own value, true, is also the answer that the map took the press. Only
    // presses arrive here; key_event in screen.cpp clears the flag on release.
    if (is(Control::keyboard_left)) return m.held_pan[map::kPanLeft] = true;
    if (is(Control::keyboard_right)) return m.held_pan[map::kPanRight] = true;
    if (is(Control::keyboard_up)) return m.held_pan[map::kPanUp] = true;
    if (is(Control::keyboard_down)) return m.held_pan[map::kPanDown] = true;
    // 3. A modifier reaches the walk.
    const Binding* binding = binding_of(walk, c);
    // The walk must see the modifier, because binding_of works out the held mask from the walk's
    // pressed inputs.
    if (binding != nullptr && std::holds_alternative<settings::target::Modifier>(binding->target)) return false;
    const std::optional<std::uint32_t> action = action_of(binding);
    const auto bound = [&](std::uint32_t a) { return action == a; };
    // 4. The command.
    std::optional<MapCommand> found;
    // Order matters from here on. The fixed gamepad controls and the map's own actions are tested
    // before the general action ranges below, which would swallow them.
    if (is(Control::gamepad_ascend) || bound(kActionZoomIn)) {
        found = command::Zoom{true, std::nullopt};
    } else if (is(Control::gamepad_descend) || bound(kActionZoomOut)) {
        found = command::Zoom{false, std::nullopt};
    } else if (is(Control::gamepad_fly) || bound(kActionCentre)) {
        found = command::Centre{};
    } else if (bound(kActionNext)) {
        found = command::Next{false};
    } else if (is(Control::keyboard_shift_tab) && action_of(first_plain(m.map_bindings, Control::keyboard_tab)) == kActionNext) {
        // Shift+Tab steps backward only while plain Tab still means Next. If the player gave Tab
        // another target, the press falls through to whatever its own binding says.
        found = command::Next{true};
    } else if (is(Control::gamepad_back)) {
        found = command::Close{};
    } else if ((is(Control::keyboard_enter) || is(Control::gamepad_confirm)) && m.focus_kind == map::kFocusClose) {
        // Enter and confirm close the map only with the focus on the close button. With any other
        // focus they go on to the tests below.
        found = command::Close{};
    } else if (is(Control::gamepad_dpad_up)) {
        found = command::Step{{0, -1}};
    } else if (is(Control::gamepad_dpad_right)) {
        found = command::Step{{1, 0}};
    } else if (is(Control::gamepad_dpad_down)) {
        found = command::Step{{0, 1}};
    } else if (is(Control::gamepad_dpad_left)) {
        found = command::Step{{-1, 0}};
    } else if (!action || *action >= kFirstBarAction) {
        // A control without an action is swallowed too, so it cannot act on the world behind the
        // map.
        return true;
    } else if (*action >= kFirstWalkAction && *action <= kLastWalkAction) {
        return false;
    } else if (*action == kActionBack || *action == kActionToggleMap || *action == kActionCancelOrMenu) {
        found = command::Close{};
    } else {
        return true;
    }
    // 5.
    handle_command(walk, *found);
    return true;
}

void handle_command(walk::Walk& walk, const MapCommand& cmd) {
    map::WorldMapState& m = walk.world_map;
    if (std::holds_alternative<command::Close>(cmd)) {
        // toggle would open a closed map, so the check keeps Close from ever opening one. Close
        // also comes before the position and play checks, so the map can be closed when no view
        // can be built.
        if (m.open()) toggle(walk);
        return;
    }
    const std::optional<std::array<double, 2>> own = own_position(walk);
    if (!m.open() || !own || !walk.play) return;
    const std::optional<map::MapView> view = build_view(walk, *own, walk.input.camera_yaw);
    if (!view) return;
    std::visit(Overloaded{
                   [&](const command::Next&) { move_focus(m, *view, cmd); },
                   [&](const command::Step&) { move_focus(m, *view, cmd); },
                   [&](const command::Centre&) {
                       // The glide must record the old centre before the next line replaces it.
                       start_glide(m, view->now);
                       m.centre = *own;
                   },
                   [&](const command::Zoom& z) { zoom_step(m, *view, z.in, z.anchor); },
                   [&](const command::Drag& d) {
                       // held_pan sends its delta in logical pixels and pan_by expects physical
                       // ones. At a ui_scale of 2, a delta of 10 becomes 20 here, and pan_by
                       // divides it back to 10.
                       const float s = view->ui_scale;
                       pan_by(m, *view, {d.delta[0] * s, d.delta[1] * s});
                   },
                   [](const command::Close&) {},
               },
               cmd);
}

void pan_by(map::WorldMapState& state, const map::MapView& view, std::array<float, 2> delta) {
    state.focus_kind = map::kFocusNone;
    // Dropping the glide lets the pan act at once from the stored centre. This happens even when
    // there is no overview to pan over.
    state.glide_start.reset();
    state.saved_view.reset();
    if (!view.overview) return;
    const map::OverviewExtent& o = *view.overview;
    const double s = view.ui_scale;
    const double k = map::zoom_scale(state.zoom, fit_scale(o, view.surface[0] / s, view.surface[1] / s));
    // The content follows the drag, so the centre moves the other way: a drag to the right lowers
    // x, a drag down raises z. At ui_scale 2 and 0.75 pixels per metre, 30 physical pixels are 15
    // logical ones, or 20 metres.
    state.centre[0] -= delta[0] / s / k;
    state.centre[1] += delta[1] / s / k;
    clamp_centre(state, o);
}

void zoom_step(map::WorldMapState& state, const map::MapView& view, bool in, std::optional<std::array<float, 2>> anchor) {
    state.focus_kind = map::kFocusNone;
    state.saved_view.reset();
    if (!view.overview) return;
    const float s = view.ui_scale;
    const std::array<float, 2> logical{view.surface[0] / s, view.surface[1] / s};
    const std::array<float, 2> a =
        anchor ? std::array<float, 2>{(*anchor)[0] / s, (*anchor)[1] / s} : std::array<float, 2>{logical[0] / 2, logical[1] / 2};
    // Must come before zoom_about, which overwrites both zoom and centre.
    start_glide(state, view.now);
    map::MapZoom next = map::MapZoom::Near;
    if (in) {
        // The steps run Whole, Middle, Near, one at a time. A step past either end asks for the
        // zoom already set, which leaves the scale as it is.
        next = state.zoom == map::MapZoom::Whole ? map::MapZoom::Middle : map::MapZoom::Near;
    } else {
        next = state.zoom == map::MapZoom::Near ? map::MapZoom::Middle : map::MapZoom::Whole;
    }
    zoom_about(state, *view.overview, logical, next, a);
}

void zoom_about(map::WorldMapState& state, const map::OverviewExtent& o, std::array<float, 2> surface, map::MapZoom zoom,
                std::array<float, 2> anchor) {
    const double fit = fit_scale(o, surface[0], surface[1]);
    // The old scale has to be read before state.zoom is replaced.
    const double k = map::zoom_scale(state.zoom, fit);
    // Going to Whole ignores the anchor and centres the content. If the zoom is Whole already, the
    // code below runs with equal scales and the centre stays put, apart from the clamp.
    if (zoom == map::MapZoom::Whole && state.zoom != map::MapZoom::Whole) {
        state.zoom = map::MapZoom::Whole;
        state.centre = {o.origin_x + content_width(o) / 2, o.origin_z - content_height(o) / 2};
        return;
    }
    state.zoom = zoom;
    const double k2 = map::zoom_scale(zoom, fit);
    const double gx = anchor[0] - surface[0] / 2.0;
    const double gy = anchor[1] - surface[1] / 2.0;
    // This is the world point under the anchor, which the new centre keeps in place. With the
    // centre's x at 100, an anchor 60 pixels to its right and 0.5 pixels per metre, the point is
    // at 220. At 1 pixel per metre the centre becomes 160, again 60 pixels to its left.
    const double wx = state.centre[0] + gx / k;
    const double wz = state.centre[1] - gy / k;
    state.centre = {wx - gx / k2, wz + gy / k2};
    // Near the edge of the content the clamp wins, and the anchored point may then shift on the
    // screen.
    clamp_centre(state, o);
}

void pointer_released(walk::Walk& walk, std::array<float, 2> p) {
    map::WorldMapState& m = walk.world_map;
    m.drag_from.reset();
    // Reading and clearing in one step means a press counts for one release at most, even if the
    // rectangles turn out not to be valid.
    const bool pressed = std::exchange(m.button_pressed, false);
    if (!m.button_rects_valid || !pressed) return;
    // Press and release must both fall in the same button, so sliding off before letting go
    // cancels it.
    const auto counts = [&](std::size_t i) { return inside(m.button_rects[i], m.press_position) && inside(m.button_rects[i], p); };
    if (counts(1)) {
        m.step_button_mode();
    } else if (counts(2)) {
        // The HUD view takes the request next frame.
        if (walk.play) walk.play->hud.open_calendar_request = true;
    } else if (counts(0)) {
        toggle(walk);
    }
}

std::uint8_t pointer_target(const walk::Walk& walk, std::array<float, 2> p) {
    const std::optional<map::MapView> view = view_now(walk);
    if (!view) return 255;
    // Where buttons overlap, the first in the list takes the point.
    for (const map::MapButton& b : map::screen_buttons(*view)) {
        if (inside({b.x, b.y, b.width, b.height}, p)) return b.kind;
    }
    return 255;
}

void held_pan(walk::Walk& walk, double elapsed) {
    map::WorldMapState& m = walk.world_map;
    if (!m.open()) return;
    const std::optional<map::MapView> view = view_now(walk);
    if (!view) return;
    const auto flag = [&](std::size_t i) { return m.held_pan[i] ? 1.0f : 0.0f; };
    const std::array<float, 2> stick{finite_or_zero(walk.hud_state.map_pan[0]), finite_or_zero(walk.hud_state.map_pan[1])};
    // Stored before the early return below, so a stick that has come back to rest is recorded as
    // zero.
    m.stick = stick;
    // The right key and a stick to the right look further east: the content moves left, the
    // way a drag to the left moves it.
    const float x = std::clamp(flag(map::kPanRight) - flag(map::kPanLeft) + stick[0], -1.0f, 1.0f);
    // Up is positive here. Opposite keys cancel out, and a key together with the stick goes no
    // faster than either at full.
    const float y = std::clamp(flag(map::kPanUp) - flag(map::kPanDown) + stick[1], -1.0f, 1.0f);
    if (x == 0.0f && y == 0.0f) return;
    const float width = view->surface[0] / view->ui_scale;
    // Full deflection moves one surface width per second: 1280 logical pixels over 0.016 seconds
    // make about 20. The cap of 0.1 seconds keeps a long pause between frames from throwing the
    // view far away, and negative times count as zero.
    const float t = static_cast<float>(std::min(std::max(elapsed, 0.0), 0.1));
    // Only x is negated, because a Drag's y points down: looking further up means moving the
    // content down.
    handle_command(walk, command::Drag{{-x * width * t, y * width * t}});
}

}  // namespace qm::world_map
