/*
 * Names the part of a widget that a point falls on by testing rectangles in a fixed order; the
 * first match wins where they overlap.
 */
#include "qm_client/ui/widget_hit.hpp"

namespace qm::ui {

std::optional<WidgetHit> widget_hit_test(const HitLayout& layout, Point p) {
    if (!contains(layout.outer, p)) return std::nullopt;
    if (contains(layout.inner, p)) return WidgetHit{kHitInner, std::nullopt};
    if (layout.compact) return WidgetHit{kHitFrame, std::nullopt};
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        if (contains(layout.buttons[i], p)) {
            // Index 0 gives kind 1 and index 2 gives 3, the last value below kHitCell.
            return WidgetHit{static_cast<std::uint8_t>(kHitFirstButton + i), std::nullopt};
        }
    }
    for (const HitCell& cell : layout.cells) {
        if (contains(cell.rect, p)) return WidgetHit{kHitCell, cell.id};
    }
    return WidgetHit{kHitFrame, std::nullopt};
}

}  // namespace qm::ui
