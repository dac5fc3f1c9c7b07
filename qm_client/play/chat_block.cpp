// Where the HUD's chat lies in a frame, and the room the panels keep free at the top for it.

#include "qm_client/hud/parts/chat_draw.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/play/world_hud_compose.hpp"

namespace qm::play {

std::optional<ChatBlockFrame> Play::chat_block_frame(std::array<float, 2> size, float text_scale) {
    top_reserve = 0.0f;
    if (!world_hud::character_current(*this)) return std::nullopt;
    // The metrics the HUD itself lays out with: above a shown text entry, touch as a device
    // with a safe area.
    const hud_layout::HudMetrics metrics = world_hud::compose_metrics(*this, size, text_scale);
    const hud_layout::HudFrame frame = world_hud::frame_for(*this, metrics);
    const std::optional<ui::Rect> block = parts::chat_block_size(frame, hud);
    if (!block) return std::nullopt;
    // The chat sits at the bottom on most layouts; only a block in the upper half (the recent
    // lines of a wide device with a safe area) takes room from the top.
    if (block->y + block->height / 2.0f < metrics.size[1] / 2.0f) {
        top_reserve = 8.0f * frame.unit + block->y + block->height;
    }
    return ChatBlockFrame{*block, frame.chat_box.y, frame.chat_box.width, block->height};
}

}  // namespace qm::play
