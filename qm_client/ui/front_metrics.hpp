#pragma once

// The front layout's metrics as the shared interface helpers take them: where the card is,
// the margins and content size, and the pass's scales and flags.

#include <cstdint>

namespace qm::ui {

struct FrontMetrics {
    std::uint32_t beside_card = 0;  // a box must stay left of the card
    float card_x = 0;
    float margin_x = 0;
    float margin_y = 0;
    float content_width = 0;
    float content_height = 0;
    float scale = 1;
    float text_scale = 1;
    std::uint8_t tv_like = 0;
    std::uint8_t hud_backed = 0;
    std::uint8_t compact = 0;
};

}  // namespace qm::ui
