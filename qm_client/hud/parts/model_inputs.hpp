#pragma once

// What the HUD model measures, read from the HUD part of the play state: one road for the
// walk's frame and for the review tool, so both measure the same texts.

#include <optional>
#include <vector>

#include "qm_client/hud/parts/model.hpp"
#include "qm_client/hud/world_hud_state.hpp"

namespace qm::parts {

// The model's view of the state; the chat lines' views point into `lines` (and the state).
ModelInputs model_inputs(const world_hud::WorldHudState& state, std::vector<ChatLineView>& lines);

// The state's interaction prompt as the model measures it, its chip the interaction key.
std::optional<PromptView> prompt_view(const world_hud::WorldHudState& state);

// The HUD's key cap measure, for `hud_model`.
const ChipWidth& key_cap_chip_width();

}  // namespace qm::parts
