#pragma once

// Mouse, pen and touch on a host's panes. An item acts only when the pointer is released on
// the item (and cell) it was pressed on; a slider acts at once on press and follows the
// pointer while held; on touch a vertical move of more than 12 px turns the press into a
// scroll. Actions go to the owner's handler, called with one `PaneAction`.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "qm_client/panes/layout.hpp"
#include "qm_client/panes/model.hpp"

namespace qm::pane {

// How far beside a slider's track a press still grabs it, in pixels.
inline constexpr float kTrackReach = 12.0f;
// How far a touch moves vertically before it scrolls, in pixels.
inline constexpr float kDragStart = 12.0f;

inline bool contains(const Rect& r, Point p) {
    return r[0] <= p[0] && p[0] < r[0] + r[2] && r[1] <= p[1] && p[1] < r[1] + r[3];
}

// Where along a track x lies, 0 to 1. A track under 1 px (a stacked slider in a narrow pane)
// has no length to divide by, and gives 0.
inline float track_fraction(const Rect& track, float x) {
    if (!(track[2] >= 1.0f)) return 0.0f;
    const float f = (x - track[0]) / track[2];
    if (std::isnan(f)) return 0.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

template <typename Item>
PaneHit<Item> hit_test(const PaneLayout<Item>& layout, const std::vector<PaneRow<Item>>& rows, Point p) {
    if (layout.back_item && contains(layout.back_rect, p)) return hit::OnItem<Item>{*layout.back_item, false, 0};
    if (!contains(layout.viewport, p)) return hit::Nothing{};
    const auto box = std::find_if(layout.rows.begin(), layout.rows.end(),
                                  [&](const PaneRowBox<Item>& b) { return contains(b.rect, p); });
    if (box == layout.rows.end() || !box->item || box->row >= rows.size()) return hit::Nothing{};
    const Item& item = *box->item;
    const auto first_part = [&]() -> std::optional<std::uint64_t> {
        for (std::size_t i = 0; i < box->parts.size(); ++i) {
            if (contains(box->parts[i], p)) return i;
        }
        return std::nullopt;
    };
    switch (kind_of<Item>(rows[box->row])) {
        case PaneRowKind::Card:
            if (!box->parts.empty() && contains(box->parts[0], p)) return hit::OnItem<Item>{item, false, 0};
            return hit::Nothing{};
        case PaneRowKind::Slider: {
            if (box->parts.empty()) return hit::OnItem<Item>{item, false, 0};
            const Rect& t = box->parts[0];
            if (p[0] < t[0] - kTrackReach || p[0] > t[0] + t[2] + kTrackReach) return hit::OnItem<Item>{item, false, 0};
            return hit::OnItem<Item>{item, true, track_fraction(t, p[0])};
        }
        case PaneRowKind::Choice:
        case PaneRowKind::Tabs:
            if (const auto cell = first_part()) return hit::OnCell<Item>{item, *cell};
            return hit::OnItem<Item>{item, false, 0};
        case PaneRowKind::TileGrid:
            if (const auto cell = first_part()) return hit::OnCell<Item>{item, *cell};
            return hit::Nothing{};
        default: return hit::OnItem<Item>{item, false, 0};
    }
}

template <typename Item>
const Item* hit_item(const PaneHit<Item>& h) {
    if (const auto* i = std::get_if<hit::OnItem<Item>>(&h)) return &i->item;
    if (const auto* c = std::get_if<hit::OnCell<Item>>(&h)) return &c->item;
    return nullptr;
}

template <typename Item, typename Apply>
void pointer_pressed(PaneHost<Item>& host, Point p, Apply&& apply) {
    if (!host.panes[0] && !host.panes[1]) return;
    const std::size_t top = top_pane(host);
    const Pane<Item>& pane = *host.panes[top];
    const PaneHit<Item> h = hit_test(pane.layout, pane.content.rows, p);
    if (const Item* item = hit_item(h)) host.focus[top] = *item;
    const auto* on_item = std::get_if<hit::OnItem<Item>>(&h);
    const bool slider = on_item != nullptr && on_item->slider;
    host.press = PanePress<Item>{h, top, p, false, slider};
    if (slider) apply(PaneAction<Item>{action::Fraction<Item>{on_item->item, on_item->fraction}});
}

template <typename Item, typename Apply>
void pointer_moved(PaneHost<Item>& host, Point p, Apply&& apply) {
    if (!host.press || host.press->pane > 1 || !host.panes[host.press->pane]) return;
    PanePress<Item>& press = *host.press;
    Pane<Item>& pane = *host.panes[press.pane];
    if (press.slider) {
        const Item* item = hit_item(press.hit);
        if (item == nullptr) return;
        const Slot<Item> wanted = *item;
        for (const PaneRowBox<Item>& box : pane.layout.rows) {
            if (!same_item(box.item, wanted)) continue;
            if (!box.parts.empty()) {
                apply(PaneAction<Item>{action::Fraction<Item>{*item, track_fraction(box.parts[0], p[0])}});
            }
            return;
        }
        return;
    }
    if (!host.context || host.context->input_kind != kTouchInput) return;
    const float dy = p[1] - press.position[1];
    if (std::abs(dy) > kDragStart || press.dragging) {
        press.dragging = true;
        press.position = p;
        float& scroll = host.scroll[press.pane];
        scroll = std::clamp(scroll - dy, 0.0f, highest_scroll(pane.layout));
        if (std::isnan(scroll)) scroll = 0.0f;
    }
}

template <typename Item, typename Apply>
void pointer_released(PaneHost<Item>& host, Point p, Apply&& apply) {
    const std::optional<PanePress<Item>> press = std::exchange(host.press, std::nullopt);
    if (!press || press->dragging || press->slider || std::holds_alternative<hit::Nothing>(press->hit)) return;
    if (press->pane > 1 || !host.panes[press->pane]) return;
    const Pane<Item>& pane = *host.panes[press->pane];
    const PaneHit<Item> h = hit_test(pane.layout, pane.content.rows, p);
    const Item* released = hit_item(h);
    const Item* pressed = hit_item(press->hit);
    if (released == nullptr || pressed == nullptr || !(*released == *pressed)) return;
    if (const auto* cell = std::get_if<hit::OnCell<Item>>(&h)) {
        const auto* was = std::get_if<hit::OnCell<Item>>(&press->hit);
        if (was == nullptr || was->index != cell->index) return;
        apply(PaneAction<Item>{action::Cell<Item>{was->item, was->index}});
        return;
    }
    if (!std::holds_alternative<hit::OnItem<Item>>(press->hit)) return;
    apply(PaneAction<Item>{action::Activate<Item>{*pressed}});
}

// The wheel and other scrolls of the top pane, kept inside its content; the pane is laid out
// with it the next time its content is set.
template <typename Item>
void scroll_by(PaneHost<Item>& host, float amount) {
    const std::size_t top = top_pane(host);
    if (!host.panes[top] || std::isnan(amount)) return;
    host.scroll[top] = clamp_scroll(host.scroll[top] + amount, highest_scroll(host.panes[top]->layout));
}

}  // namespace qm::pane
