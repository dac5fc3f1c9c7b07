#pragma once

// The status card of the loading screen, measured: its parts' heights at a card width.

#include "qm_client/front/layout/pass.hpp"
#include "qm_client/front/layout/status.hpp"

namespace qm::front::layout {

struct StatusCardHeights {
    float title_row = 0;
    float body = 0;
    float detail_box = 0;  // 0 without a detail
    float total = 0;
};

// The card's content at the width, with one button row per row of the section.
StatusCardHeights fit_text_width(const ChoiceSection& section, float card_width, const Metrics& m);

}  // namespace qm::front::layout
