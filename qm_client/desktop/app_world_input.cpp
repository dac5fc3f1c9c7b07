#include "qm_client/desktop/app.hpp"
#include "qm_client/desktop/world_consumers.hpp"
#include "qm_client/play/hud_chat.hpp"
#include "qm_client/play/townsfolk/input.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/hud_input/hud_hits.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/pick/actions.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_proto/settings/bindings.hpp"

namespace qm::desktop {

namespace {

// The world's own answers to a click: what the pointer picks, the interact key's effect and
// the ground point under the pointer.
void add_picking(walk::WorldInputConsumers& c) {
    c.interact = [](walk::Walk& walk, walk::WalkClock::time_point now) { pick::interact(walk, now); };
    // An over-head marker button begins a talk before anything else is picked.
    c.click_marker = [](walk::Walk& walk, ui::Point at, walk::WalkClock::time_point now) {
        return pick::click_marker(walk, at.x, at.y, now);
    };
    // A click on a HUD piece is the HUD's; only then is the world picked.
    c.pointer_target_at = [](walk::Walk& walk, double x, double y, walk::WalkClock::time_point now) {
        return walk::pointer_target_at(walk, x, y, now);
    };
    c.ground_point_at = [](const walk::Walk& walk, ui::Point at, walk::WalkClock::time_point now) {
        return pick::ground_point_at(walk, at.x, at.y, now);
    };
}

// The wheel goes to an open play panel, or to the chat box while the pointer is over it.
void add_scrolling(walk::WorldInputConsumers& c) {
    c.scroll_target = [](const walk::Walk& walk) {
        if (!walk.play) return false;
        return walk.play->panel_open != 0 || hud_chat::pointer_over_chat(&*walk.play) != nullptr;
    };
}

// The world HUD and the play panels: what the dispatcher reads of them and asks before the
// world, the pointer over their pieces and rows, and the keys and text a panel takes, turned
// into panel commands by the front table.
void add_play(walk::WorldInputConsumers& c) {
    c.play = [](const walk::Walk& walk) -> std::optional<walk::PlayView> {
        if (!walk.play) return std::nullopt;
        const play::Play& p = *walk.play;
        walk::PlayView view;
        view.panel_open = p.panel_open != 0;
        view.hud_focused = p.hud_focus.kind != world_hud::kNoHudKind;
        view.holds_pointer = p.pressed.has_value() || walk::ui_holds_pointer(p);
        view.hud_pressed = p.hud.remembered.has_value();
        view.pointer = ui::Point{p.pointer[0], p.pointer[1]};
        return view;
    };
    c.keyboard_and_mouse = [](walk::Walk& walk) {
        if (!walk.play || walk.play->hud.input_kind == 0) return;
        hud_input::switch_input_kind(walk, 0);
        walk.play->hud.slot_picker = false;
    };
    c.sheet_input = [](walk::Walk& walk, float amount) {
        if (walk.play) walk.play->sheet_input(amount);
    };
    c.request_wake = [](walk::Walk& walk) { walk::request_wake(walk); };
    // Moving the mouse over an open panel leaves the controller's focus; a sheet in the panel
    // keeps the pointer to itself.
    c.panel_motion = [](walk::Walk& walk, double dx, double dy) {
        if (!walk.play || walk.play->panel_open == 0) return false;
        play::Play& p = *walk.play;
        if ((dx != 0.0 || dy != 0.0) && p.hud_focus.kind != world_hud::kNoHudKind) p.hud_focus = world_hud::kNoHudAction;
        return p.pending_deletion.has_value() && p.pending_deletion->step != 0;
    };
    c.hud_hit_at = [](const walk::Walk& walk, ui::Point at) {
        if (!walk.play) return false;
        // The townsfolk panel's elements lie over the HUD.
        if (walk.play->townsfolk.panel_open && !townsfolk::region_at(walk.play->townsfolk.layout, {at.x, at.y}).none()) {
            return false;
        }
        return walk::hud_hit_at(*walk.play, at.x, at.y);
    };
    c.hud_item_at = [](const walk::Walk& walk, ui::Point at) {
        return walk.play && world_hud::hit_at(*walk.play, at.x, at.y).has_value();
    };
    c.panel_pointer_move = [](walk::Walk& walk, ui::Point at) {
        if (!walk.play || walk.play->pointer_at({at.x, at.y})) return;
        walk.play->panel_pointer_move({at.x, at.y});
    };
    // The HUD remembers the piece a press starts on and acts when it is let go over it; the
    // panels do the same with their rows.
    c.pointer_at = [](walk::Walk& walk, ui::Point at) {
        if (!walk.play || walk.play->pointer_at({at.x, at.y})) return;
        world_hud::hud_pointer_at(*walk.play, at.x, at.y);
        walk.play->panel_press({at.x, at.y});
    };
    c.pointer_release = [](walk::Walk& walk, ui::Point at, std::uint32_t after, walk::WalkClock::time_point now) {
        if (!walk.play || walk.play->pointer_release({at.x, at.y}, after)) return;
        world_hud::hud_pointer_release(*walk.play, at.x, at.y, after, now);
        walk.play->pointer_release({at.x, at.y}, after, false, now);
    };
    c.activate_hovered_row = [](walk::Walk& walk, ui::Point at, std::uint32_t after) {
        if (walk.play && !walk.play->townsfolk.panel_open) walk.play->use_item_at_pointer({at.x, at.y}, after);
    };
    c.open_keyboard = [](walk::Walk& walk, std::string text, bool show_keys) {
        if (walk.play) walk.play->open_keyboard(std::move(text), show_keys);
    };
    c.townsfolk_input = [](walk::Walk& walk, const walk::PanelInput& command, std::uint32_t after,
                           walk::WalkClock::time_point now) {
        if (!walk.play) return;
        play::Play& p = *walk.play;
        // The open townsfolk panel reads the controls with its own bindings.
        if (p.townsfolk.panel_open) {
            std::visit(Overloaded{
                           [&](const walk::panel_event::Key& key) {
                               p.townsfolk_input({static_cast<settings::Control>(key.control), {}, {}}, after);
                           },
                           [&](const walk::panel_event::Text& text) {
                               p.townsfolk_input({settings::Control::keyboard_text, {}, text.text}, after);
                           },
                       },
                       command);
            return;
        }
        std::visit(Overloaded{
                       [&](const walk::panel_event::Key& key) {
                           const auto control = static_cast<settings::Control>(key.control);
                           if (const auto action = bindings::action_for_control(p.front_bindings, control)) {
                               p.panel_command(*action, std::nullopt, control, after, now);
                           }
                       },
                       [&](const walk::panel_event::Text& text) {
                           p.panel_command(10, text.text, settings::Control::keyboard_text, after, now);
                       },
                   },
                   command);
    };
}

}  // namespace

void fill_world_consumers(walk::WorldInputConsumers& consumers) {
    if (!consumers.interact) add_picking(consumers);
    if (!consumers.scroll_target) add_scrolling(consumers);
    if (!consumers.play) add_play(consumers);
}

void DesktopApp::world_input_event(ActiveLoop& loop, walk::Walk& walk, const WindowEvent& event) {
    fill_world_consumers(world_consumers);

    walk::world_input_event(walk, loop, event, world_consumers, [this](std::uint32_t width, std::uint32_t height) {
        if (renderer) renderer->resize(width, height);
    });
}

void DesktopApp::device_event(walk::Walk& walk, const DeviceEvent& event) {
    fill_world_consumers(world_consumers);
    walk::raw_motion_event(walk, event, world_consumers, clock ? clock() : walk::WalkClock::now());
}

}  // namespace qm::desktop
