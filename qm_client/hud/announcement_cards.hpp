#pragma once

// Two announcement cards built from the strings table: a plain warning and a countdown
// before a restart. The review tool's sample scenes show them in the status block.

#include <string_view>

#include "qm_client/hud/world_hud_state.hpp"

namespace qm::announcements {

// Title "Warning · {text}", no detail, not urgent.
world_hud::Announcement warning_card(std::string_view text);

// Title "{line} — {text}" with {line} = "Restart in {time}"; no detail.
world_hud::Announcement countdown_card(std::string_view time, std::string_view text, bool emphasis);

}  // namespace qm::announcements
