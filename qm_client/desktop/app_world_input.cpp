#include "qm_client/desktop/app.hpp"

namespace qm::desktop {

void DesktopApp::world_input_event(ActiveLoop& loop, walk::Walk& walk, const WindowEvent& event) {
    walk::world_input_event(walk, loop, event, world_input, [this](std::uint32_t width, std::uint32_t height) {
        if (renderer) renderer->resize(width, height);
    });
}

void DesktopApp::device_event(walk::Walk& walk, const DeviceEvent& event) {
    walk::raw_motion_event(walk, event, world_input, clock ? clock() : walk::WalkClock::now());
}

}  // namespace qm::desktop
