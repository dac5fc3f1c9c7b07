#pragma once

// The rows of the play panels, rebuilt whole from the play state (`Play::rebuild_rows`) and
// linked for keyboard and gamepad focus (`Play::link_rows`); both are members of `Play`.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qm_client/play/panel_row.hpp"

namespace qm::play {

struct Play;

// Whether the HUD's text scale, device class or safe-area margins differ from those the items
// rows were last built with.
bool items_inputs_changed(const Play& play);

}  // namespace qm::play

namespace qm::play::keyboard {

// The on-screen keyboard of the characters panel and the deletion sheet: the characters of
// the keyboard text of the case, keeping only letters, digits, '-' and '\''.
std::vector<char32_t> keys(bool upper);

}  // namespace qm::play::keyboard

namespace qm::market {

// The form row of one market field: its label and current text (empty when unset); activating
// it edits the field.
play::PanelRow field_row(const std::map<std::uint8_t, std::string>& form, std::uint8_t key);

}  // namespace qm::market
