#pragma once

// The HUD's chat: the open panel (tabs, pin and enlarge toggles, notice card, message list,
// newest pill, quick phrases, input row) while typing or shown, else the recent lines on their
// dark strips over the world.

#include <optional>

#include "qm_client/hud/parts/painter.hpp"

namespace qm::parts {

// Returns where the input's items (quick phrases and the input row) begin among what it
// added; with no input drawn, the end of what it added.
ItemMark draw_chat_panel(HudPainter& p);

// What the chat shows this frame as one block: the open panel's box, or the recent lines
// still shown in their box; none when it shows nothing.
std::optional<Rect> chat_block_size(const hud_layout::HudFrame& hud, const world_hud::WorldHudState& state);

// The link state as the panel reads it: 1 reconnecting, 3 loading messages, 0 and 2 usable.
std::uint8_t chat_link_state(const play::ChatPanel& chat);

}  // namespace qm::parts
