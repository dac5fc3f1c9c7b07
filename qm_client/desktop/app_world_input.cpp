#include "qm_client/desktop/app.hpp"
#include "qm_client/play/hud_chat.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/hud_input/hud_hits.hpp"
#include "qm_client/walk/pick/actions.hpp"

namespace qm::desktop {

namespace {

// The world's own answers to a click: what the pointer picks, the interact key's effect and
// the ground point under the pointer.
void add_picking(walk::WorldInputConsumers& c) {
    c.interact = [](walk::Walk& walk) { pick::interact(walk, walk::WalkClock::now()); };
    // A click on a HUD piece is the HUD's; only then is the world picked.
    c.pointer_target_at = [](walk::Walk& walk, double x, double y) { return walk::pointer_target_at(walk, x, y); };
    c.ground_point_at = [](const walk::Walk& walk, ui::Point at) {
        return pick::ground_point_at(walk, at.x, at.y, walk::WalkClock::now());
    };
}

// The wheel goes to an open play panel, or to the chat box while the pointer is over it.
void add_scrolling(walk::WorldInputConsumers& c) {
    c.scroll_target = [](const walk::Walk& walk) {
        if (!walk.play) return false;
        return walk.play->panel_open != 0 || hud_chat::pointer_over_chat(&*walk.play) != nullptr;
    };
}

// The world HUD's side of the pointer: what the dispatcher asks before the world.
void add_hud(walk::WorldInputConsumers& c) {
    c.play = [](const walk::Walk& walk) -> std::optional<walk::PlayView> {
        if (!walk.play) return std::nullopt;
        const play::Play& p = *walk.play;
        walk::PlayView view;
        view.panel_open = p.panel_open != 0;
        view.hud_focused = p.hud_focus.kind != world_hud::kNoHudKind;
        view.holds_pointer = walk::ui_holds_pointer(p);
        view.hud_pressed = p.hud.remembered.has_value();
        view.pointer = ui::Point{p.pointer[0], p.pointer[1]};
        return view;
    };
    c.keyboard_and_mouse = [](walk::Walk& walk) {
        if (!walk.play || walk.play->hud.input_kind == 0) return;
        walk.play->hud.input_kind = 0;
        walk.play->hud_metrics.input_kind = 0;
        walk.play->hud.focus = {};
        walk.play->hud.hover = {};
    };
    c.hud_hit_at = [](const walk::Walk& walk, ui::Point at) {
        return walk.play && walk::hud_hit_at(*walk.play, at.x, at.y);
    };
    c.hud_item_at = [](const walk::Walk& walk, ui::Point at) {
        return walk.play && world_hud::hit_at(*walk.play, at.x, at.y).has_value();
    };
    c.pointer_at = [](walk::Walk& walk, ui::Point at) {
        if (walk.play) world_hud::hud_pointer_at(*walk.play, at.x, at.y);
    };
    c.pointer_release = [](walk::Walk& walk, ui::Point at, std::uint32_t after) {
        if (walk.play) world_hud::hud_pointer_release(*walk.play, at.x, at.y, after);
    };
}

}  // namespace

void DesktopApp::world_input_event(ActiveLoop& loop, walk::Walk& walk, const WindowEvent& event) {
    if (!world_consumers.interact) add_picking(world_consumers);
    if (!world_consumers.scroll_target) add_scrolling(world_consumers);
    if (!world_consumers.play) add_hud(world_consumers);
    walk::world_input_event(walk, loop, event, world_consumers, [this](std::uint32_t width, std::uint32_t height) {
        if (renderer) renderer->resize(width, height);
    });
}

void DesktopApp::device_event(walk::Walk& walk, const DeviceEvent& event) {
    walk::raw_motion_event(walk, event, world_consumers, clock ? clock() : walk::WalkClock::now());
}

}  // namespace qm::desktop
