#pragma once

// What a point hits in a small widget with an outer frame, an inner area, three buttons and
// a list of cells (the calendar preview).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm_client/ui/rect.hpp"

namespace qm::ui {

struct HitCell {
    Rect rect;
    std::uint64_t id = 0;
};

struct HitLayout {
    Rect outer;
    Rect inner;
    std::array<Rect, 3> buttons{};
    std::vector<HitCell> cells;
    // Compact widgets have only their inner area.
    bool compact = false;
};

// Kinds of hit: the inner area, the three buttons, a cell, and the rest of the frame.
inline constexpr std::uint8_t kHitInner = 0;
inline constexpr std::uint8_t kHitFirstButton = 1;
inline constexpr std::uint8_t kHitCell = 4;
inline constexpr std::uint8_t kHitFrame = 5;

struct WidgetHit {
    std::uint8_t kind = kHitFrame;
    // The cell's id, for a cell.
    std::optional<std::uint64_t> cell;
    friend bool operator==(const WidgetHit&, const WidgetHit&) = default;
};

// None outside the outer rectangle. Inside, in this order: the inner area, the buttons, the
// first cell that holds the point, else the frame. A compact widget has only the inner area
// and the frame.
std::optional<WidgetHit> widget_hit_test(const HitLayout& layout, Point p);

}  // namespace qm::ui
