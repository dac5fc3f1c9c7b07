#include "qm_client/walk/hud_input/hud_input.hpp"

#include <algorithm>
#include <array>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/input/input_block.hpp"
#include "qm_client/walk/input/world_actions.hpp"
#include "qm_proto/settings/controls.hpp"

namespace qm::hud_input {

namespace {

using settings::Control;

constexpr std::uint8_t code(Control c) { return static_cast<std::uint8_t>(c); }

// A remote's presses never skip the intro: the remote steers the entry's own prompt.
constexpr std::array<std::uint8_t, 9> kRemoteControls{
    code(Control::remote_long_press), code(Control::remote_up),         code(Control::remote_down),
    code(Control::remote_left),       code(Control::remote_right),      code(Control::remote_confirm),
    code(Control::remote_back),       code(Control::remote_play_pause), code(Control::remote_double_click),
};

bool is_remote(std::uint8_t control) { return std::ranges::find(kRemoteControls, control) != kRemoteControls.end(); }

}  // namespace

void perform_skip(walk::Walk& walk, walk::WalkClock::time_point now) {
    if (walk.entry_state) walk.entry_state->skipped = true;
    walk.input_block_latch = 1;
    host::release_input(walk, now);
}

GateAnswer skip_gate(walk::Walk& walk, std::uint8_t control, bool pressed, walk::WalkClock::time_point now) {
    if (is_remote(control)) return {false, control};
    auto& listed = walk.skip_controls;
    if (std::ranges::find(listed, control) != listed.end()) {
        if (!pressed) std::erase(listed, control);
        return {true, control};
    }
    const bool taken = walk::input_blocked(walk, now);
    // A taken release is swallowed without being listed.
    if (!taken || !pressed) return {taken, control};
    listed.push_back(control);
    perform_skip(walk, now);
    return {true, control};
}

bool handle_control(walk::Walk& walk, std::uint8_t control, bool pressed) {
    if (skip_gate(walk, control, pressed, walk::WalkClock::now()).taken) return true;
    return walk::world_action_control(walk, control, pressed);
}

}  // namespace qm::hud_input
