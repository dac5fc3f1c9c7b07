#include "qm_client/walk/hud_input/hud_input.hpp"

namespace qm::hud_input {

bool held_key_index(walk::Walk&, std::uint8_t, bool) { return false; }

bool handle_control(walk::Walk&, std::uint8_t, bool) { return false; }

}  // namespace qm::hud_input
