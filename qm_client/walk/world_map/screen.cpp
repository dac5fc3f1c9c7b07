// The world map over the world: its layer of the frame, the window events it takes while open
// and its hooks in the walk's screen table.
#include <cmath>

#include "qm_client/map/chrome.hpp"
#include "qm_client/map/draw.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/world_map/world_map.hpp"

namespace qm::world_map {

namespace {

namespace we = desktop::window_event;

// None until the walk has a cursor position. Callers then zoom about the middle or start no drag.
std::optional<std::array<float, 2>> cursor_of(const walk::Walk& walk) {
    if (!walk.pointer.cursor) return std::nullopt;
    return std::array<float, 2>{static_cast<float>((*walk.pointer.cursor)[0]), static_cast<float>((*walk.pointer.cursor)[1])};
}

bool key_event(walk::Walk& walk, const we::Key& k) {
    // A scancode of zero names no key here, so the event is left to others.
    if (k.scancode == 0) return false;
    const std::string_view name = walk::key_name(k.scancode);
    map::WorldMapState& m = walk.world_map;
    static constexpr std::array<std::pair<std::string_view, std::size_t>, 4> kArrows{{
        {"ArrowLeft", map::kPanLeft},
        {"ArrowRight", map::kPanRight},
        {"ArrowUp", map::kPanUp},
        {"ArrowDown", map::kPanDown},
    }};
    for (const auto& [key, index] : kArrows) {
        if (name == key) {
            // Press and release both land here. handle_control only ever sets these flags, so
            // without the release the pan would go on after the key is let go.
            m.held_pan[index] = k.pressed;
            return true;
        }
    }
    if (name == "NumpadSubtract" || name == "NumpadAdd") {
        // Repeats and releases are taken but do nothing, so holding the key gives a single zoom
        // step.
        if (k.pressed && !k.repeat) handle_command(walk, command::Zoom{name == "NumpadAdd", std::nullopt});
        return true;
    }
    return false;
}

bool wheel_event(walk::Walk& walk, const we::Wheel& w) {
    float& remainder = walk.hud_state.wheel_remainder;
    // Lines take precedence over pixels, and 40 pixels count as one line.
    const float step = w.lines ? *w.lines : w.pixels ? *w.pixels / 40.0f : 0.0f;
    // An infinite remainder would never shrink below one, and the loop below would not end; a NaN
    // would spoil every later sum.
    if (std::isfinite(step)) remainder += step;
    // Small movements add up across events. A remainder of 0.6 plus a step of 1.5 gives 2.1: two
    // zoom steps in, with 0.1 kept for the next event. Negative sums zoom out in the same way.
    while (std::fabs(remainder) >= 1.0f) {
        const bool in = remainder > 0.0f;
        remainder += in ? -1.0f : 1.0f;
        handle_command(walk, command::Zoom{in, cursor_of(walk)});
    }
    return true;
}

bool button_event(walk::Walk& walk, const we::Button& b) {
    // Other buttons are swallowed so that they do not reach the world behind the map.
    if (b.button != desktop::MouseButton::left) return true;
    map::WorldMapState& m = walk.world_map;
    const std::optional<std::array<float, 2>> at = cursor_of(walk);
    if (!b.pressed) {
        if (at) {
            // This ends the drag as well, so only the branch without a cursor has to do it by
            // itself.
            pointer_released(walk, *at);
        } else {
            m.drag_from.reset();
        }
        return true;
    }
    if (!at) {
        m.drag_from.reset();
        return true;
    }
    // These buttons act on the press itself, unlike those in pointer_released, which wait for the
    // release. A press elsewhere, including the 255 for no button, starts a drag.
    switch (pointer_target(walk, *at)) {
        case map::kButtonClose: handle_command(walk, command::Close{}); break;
        case map::kButtonCentre: handle_command(walk, command::Centre{}); break;
        case map::kButtonZoomOut: handle_command(walk, command::Zoom{false, std::nullopt}); break;
        case map::kButtonZoomIn: handle_command(walk, command::Zoom{true, std::nullopt}); break;
        default: m.drag_from = *at; break;
    }
    return true;
}

bool moved_event(walk::Walk& walk, const we::PointerMoved& moved) {
    // The map takes this event, so it has to record the cursor itself; cursor_of reads it for
    // later clicks and wheel steps.
    walk.pointer.cursor = std::array{moved.x, moved.y};
    map::WorldMapState& m = walk.world_map;
    m.focus_kind = map::kFocusNone;
    const std::array<float, 2> now{static_cast<float>(moved.x), static_cast<float>(moved.y)};
    if (m.drag_from) {
        if (walk.play) {
            if (const std::optional<map::MapView> view = view_now(walk)) {
                // Both points are in physical pixels, as pan_by expects, so the delta goes there
                // directly and not through a Drag command.
                pan_by(m, *view, {now[0] - (*m.drag_from)[0], now[1] - (*m.drag_from)[1]});
            }
        }
        // Moving the start along makes each delta cover one event only. It also happens when no
        // view could be built, so the content does not jump once one is available again.
        m.drag_from = now;
    }
    return true;
}

}  // namespace

bool window_event(walk::Walk& walk, const desktop::WindowEvent& event) {
    if (!walk.world_map.open()) return false;
    // Of the four handlers only this one may decline: keys other than the arrows and the numpad's
    // plus and minus are reported as not taken.
    if (const auto* k = std::get_if<we::Key>(&event)) return key_event(walk, *k);
    if (const auto* moved = std::get_if<we::PointerMoved>(&event)) return moved_event(walk, *moved);
    if (const auto* w = std::get_if<we::Wheel>(&event)) return wheel_event(walk, *w);
    if (const auto* b = std::get_if<we::Button>(&event)) return button_event(walk, *b);
    return false;
}

// The hooks capture nothing and work on the walk passed to them, so one table can serve any walk.
void install_screens(hud_input::Screens& screens) {
    screens.map_open = [](const walk::Walk& walk) { return walk.world_map.open(); };
    screens.toggle_map = [](walk::Walk& walk) { toggle(walk); };
    screens.map_action = [](walk::Walk& walk, std::uint8_t control) { return handle_control(walk, control); };
    screens.map_event = [](walk::Walk& walk, const desktop::WindowEvent& event) { return window_event(walk, event); };
    screens.map_pointer_released = [](walk::Walk& walk, ui::Point at) { pointer_released(walk, {at.x, at.y}); };
}

}  // namespace qm::world_map

namespace qm::walk {

std::optional<front::FrontFrame> map_screen_layer(Walk& walk, std::array<std::uint32_t, 2> surface) {
    if (!walk.play || !walk.world_map.open()) return std::nullopt;
    // view_now receives only the walk, not the surface, so the size has to be noted in the play
    // state before the view is built.
    play::note_surface(*walk.play, surface[0], surface[1], walk.interface.hud_scale);
    const std::optional<map::MapView> view = world_map::view_now(walk);
    if (!view) return std::nullopt;
    return map::draw_panel(walk.world_map, *view);
}

}  // namespace qm::walk
