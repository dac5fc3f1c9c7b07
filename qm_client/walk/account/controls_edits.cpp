#include "qm_client/walk/account/controls_edits.hpp"

#include <utility>
#include <variant>

#include "qm_client/controls/page_input.hpp"
#include "qm_client/walk/account/settings_write.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_core/overloaded.hpp"
#include "qm_proto/settings/section_check.hpp"

namespace qm::walk {

namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

void save_camera(Walk& walk, const controls::page_event::SaveCamera& camera) {
    walk.interface.camera_sensitivity = camera.sensitivity;
    walk.interface.gamepad_deadzone = camera.dead_zone;
    walk.interface.invert_y = camera.invert;
    // The input drags and looks by the new values whether or not the section is taken.
    walk.input.camera_sensitivity = camera.sensitivity;
    walk.input.invert_pitch = camera.invert;
    // Over the stored interface settings, so that the other values stay as the account has
    // them, brought into the check's ranges: one value out of range (a scale another device
    // stored) would have every camera change refused.
    settings::Settings stored = settings::within_interface_ranges(
        settings::interface_from_sections(walk.account_copy).value_or(walk.interface));
    stored.camera_sensitivity = camera.sensitivity;
    stored.gamepad_deadzone = camera.dead_zone;
    stored.invert_y = camera.invert;
    // The edit's own values out of range are refused by the copy; the live values keep them.
    apply_settings_section(walk, "interface", bytes_of(stored.serialize()));
}

}  // namespace

void tick_controls(Walk& walk, WalkClock::time_point now) {
    if (!walk.controls) {
        walk.controls_clock.reset();
        return;
    }
    const WalkClock::time_point since = walk.controls_clock.value_or(now);
    const double dt = now > since ? std::chrono::duration<double>(now - since).count() : 0.0;
    walk.controls_clock = now;
    controls::tick_capture(*walk.controls, static_cast<float>(dt));
    bool close = false;
    for (const controls::ControlsPageEvent& event : std::exchange(walk.controls->events, {})) {
        std::visit(Overloaded{
                       [&](const controls::page_event::SaveBindings& save) {
                           apply_settings_section(walk, save.section, bytes_of(settings::write_bindings(save.rows)));
                       },
                       [&](const controls::page_event::SaveCamera& camera) { save_camera(walk, camera); },
                       [&](const controls::page_event::Close&) { close = true; },
                   },
                   event);
    }
    if (close) {
        walk.controls.reset();
        walk.controls_clock.reset();
    }
}

void open_controls(Walk& walk) {
    if (!walk.play) return;
    hud_input::HudInputState& st = walk.hud_state;
    const hud_layout::HudMetrics& metrics = walk.play->hud_metrics;
    std::optional<controls::ControlsPage> page = std::exchange(st.set_aside_sheet, std::nullopt);
    // A sheet set aside for another character, or with none in play, starts afresh.
    const std::optional<Character>& current = walk.play->snapshot.character;
    if (!current || st.set_aside_character != current->id) page.reset();
    if (!page) {
        using controls::DeviceKind;
        std::vector<DeviceKind> offered{DeviceKind::keyboard_mouse, DeviceKind::controller};
        if (metrics.device_class != hud_layout::kDesktop) offered = {DeviceKind::controller};
        const DeviceKind preferred =
            metrics.input_kind == hud_layout::kGamepad ? DeviceKind::controller : DeviceKind::keyboard_mouse;
        const settings::Settings& s = walk.interface;
        page = controls::open_page(std::move(offered), preferred, walk.input.bindings, walk.entry.walk_bindings,
                                   controls::CameraValues{s.camera_sensitivity, s.gamepad_deadzone, s.invert_y});
    }
    page->controller_present = st.active_gamepad.has_value() || st.gamepad_used;
    host::release_input(walk);
    st.hud_taken.clear();
    // One sheet over the world at a time: the controls close an open macro editor.
    walk.macro_editor.reset();
    walk.controls = std::move(page);
    walk.controls_clock.reset();
}

}  // namespace qm::walk
