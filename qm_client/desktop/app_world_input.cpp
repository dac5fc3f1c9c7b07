#include "qm_client/desktop/app.hpp"
#include "qm_client/play/hud_chat.hpp"
#include "qm_client/walk/pick/actions.hpp"

namespace qm::desktop {

namespace {

// The world's own answers to a click: what the pointer picks, the interact key's effect and
// the ground point under the pointer.
void add_picking(walk::WorldInputConsumers& c) {
    c.interact = [](walk::Walk& walk) { pick::interact(walk, walk::WalkClock::now()); };
    c.pointer_target_at = [](walk::Walk& walk, double x, double y) {
        const std::optional<pick::PickHit> hit = pick::pick_at(walk, x, y);
        if (!hit || !hit->target) return false;
        pick::perform(walk, pick::action_for(*hit->target, hit->player_in_spot), walk::WalkClock::now());
        return true;
    };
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

}  // namespace

void DesktopApp::world_input_event(ActiveLoop& loop, walk::Walk& walk, const WindowEvent& event) {
    if (!world_consumers.interact) add_picking(world_consumers);
    if (!world_consumers.scroll_target) add_scrolling(world_consumers);
    walk::world_input_event(walk, loop, event, world_consumers, [this](std::uint32_t width, std::uint32_t height) {
        if (renderer) renderer->resize(width, height);
    });
}

void DesktopApp::device_event(walk::Walk& walk, const DeviceEvent& event) {
    walk::raw_motion_event(walk, event, world_consumers, clock ? clock() : walk::WalkClock::now());
}

}  // namespace qm::desktop
