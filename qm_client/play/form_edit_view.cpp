/*
 * Places and draws the chat panel while it edits a market form field. The layout is built from the
 * foot of the surface upwards: the field line, then the on-screen keys and their commands, then
 * whatever height is left for recent chat. It works from the play's current rows and pairs each
 * rectangle with a row index, so drawing and hit testing agree only if both use the same rows,
 * size and text scale.
 */
#include "qm_client/play/form_edit_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/panels/canvas.hpp"

namespace qm::play {

namespace {

constexpr std::size_t kColumns = 10;
constexpr front::Colour kHistoryFill{0x11 / 255.0f, 0x17 / 255.0f, 0x26 / 255.0f, 0xCC / 255.0f};
constexpr front::Colour kHistoryBorder{0x6C / 255.0f, 0x78 / 255.0f, 0x87 / 255.0f, 1.0f};
constexpr front::Colour kLineInk{0xF5 / 255.0f, 0xF0 / 255.0f, 0xEA / 255.0f, 1.0f};

// The first match is enough because the layout needs one of each kind, or the start of the run of
// keys. A kind that is absent gives nullopt and is simply not placed.
template <typename Kind>
std::optional<std::size_t> first_row(const std::vector<PanelRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (std::holds_alternative<Kind>(rows[i].action)) return i;
    }
    return std::nullopt;
}

// The insets the panel keeps clear: the system safe area on a device that has one.
std::array<float, 2> insets(const Play& p, std::array<float, 2> size) {
    if (p.hud_metrics.device_class != hud_layout::kSystemSafeArea) return {0.0f, 0.0f};
    // A copy, so the safe area is worked out for the surface being laid out and not the size
    // stored in the play.
    hud_layout::HudMetrics m = p.hud_metrics;
    m.size = size;
    const hud_layout::SafeArea a = hud_layout::safe_area(m);
    // Takes the larger inset of each opposite pair, vertical first, so one margin serves both
    // sides.
    return {std::max(a.top, a.bottom), std::max(a.left, a.right)};
}

}  // namespace

bool form_edit_shown(const Play& p) {
    return p.panel_open != 0 && std::holds_alternative<panel_kind::Chat>(p.panel) && p.form_field != kNoFormField;
}

// `y` is the top of the line being placed and only moves up. At 1280 by 720, scale 1, no insets:
// the margin is 24, D is 792 and the side buttons 176, so the field line starts at y 652, with
// Close at x 24, the field at 208 (424 wide) and Done at 640.
KeyboardLayout keyboard_layout(const Play& p, std::array<float, 2> size, float t) {
    KeyboardLayout out;
    const auto [w, h] = size;
    const auto [v, h_in] = insets(p, size);
    const float m = std::max(h_in, 24.0f);
    const float u = t;
    const float kh = 44 * u;
    const float a = 8 * u;
    const float D = std::min(18 * kh, w - 2 * m);
    // On a narrow surface the 0.28 share takes over, which leaves the field at least 44 percent of
    // the width between the gaps.
    const float sb = std::min(4 * kh, 0.28f * (D - 2 * a));
    const float lift = 24.0f;  // no system text input lifts the keys here

    float y = h - std::max(v, lift) - kh;
    const std::vector<PanelRow>& rows = p.rows;
    if (const auto close = first_row<row::Close>(rows)) out.rows.push_back({*close, {m, y, sb, kh - 4}});
    if (const auto field = first_row<row::ChatField>(rows)) out.rows.push_back({*field, {m + sb + a, y, D - 2 * a - 2 * sb, kh - 4}});
    if (const auto done = first_row<row::ChatSend>(rows)) out.rows.push_back({*done, {m + D - sb, y, sb, kh - 4}});

    y -= a;
    if (const auto first = first_row<row::KeyboardKey>(rows)) {
        std::size_t n = 0;
        while (*first + n < rows.size() && std::holds_alternative<row::KeyboardKey>(rows[*first + n].action)) ++n;
        // Rounds up, so 26 keys take three lines. The extra line subtracted below is for the
        // commands under them.
        const auto key_lines = static_cast<float>((n + kColumns - 1) / kColumns);
        y -= (key_lines + 1) * kh;
        // Adding one 4-pixel gap before dividing makes the tenth key end exactly at the right
        // edge. The 10 has to match kColumns.
        const float key_w = (D + 4) / 10;
        for (std::size_t j = 0; j < n; ++j) {
            out.rows.push_back({*first + j, {m + static_cast<float>(j % kColumns) * key_w,
                                             y + static_cast<float>(j / kColumns) * kh, key_w - 4, kh - 4}});
        }
        const float command_w = (D + 4) / 4;
        // These rows are taken by position, not by kind, so the row list must keep the commands
        // directly after the last key.
        for (std::size_t i = 0; i < 4 && *first + n + i < rows.size(); ++i) {
            out.rows.push_back({*first + n + i, {m + static_cast<float>(i) * command_w, y + key_lines * kh, command_w - 4, kh - 4}});
        }
        y -= a;
    }
    const float top = std::max(v, p.top_reserve);
    // The bottom edge stays at `y`; a reserved top only shortens the area, and the height can drop
    // below zero when the keys reach past it.
    out.history = {m, std::max(y - 208 * u, top), D, std::min(208 * u, y - top)};
    return out;
}

void draw_form_edit(const Play& p, front::FrontFrame& f, std::array<float, 2> size, float t) {
    f.scene = 5;
    const KeyboardLayout l = keyboard_layout(p, size, t);
    const panels::PanelCanvas canvas{f};

    // The newest lines that fit, at least one, oldest on top.
    const float lh = 26 * t;
    // At scale 1 a full history of 208 holds eight lines of 26. The finite and positive test
    // guards the cast against a zero scale or a negative height.
    const float fit = std::floor(l.history.height / lh);
    const std::size_t n = std::isfinite(fit) && fit > 0 ? static_cast<std::size_t>(fit) : 0;
    const std::size_t k = std::min(std::max<std::size_t>(n, 1), p.recent.size());
    if (k > 0) {
        const float block_h = 12 * t + static_cast<float>(k) * lh;
        // Anchored at the bottom, so a short history sits just above the keys.
        const float block_y = l.history.y + l.history.height - block_h;
        front::FrontSurface block;
        block.rect = {l.history.x, block_y, l.history.width, block_h};
        block.fill = kHistoryFill;
        block.border = kHistoryBorder;
        block.border_width = 1.0f;
        block.shape = 1;
        f.surfaces.push_back(block);
        for (std::size_t i = 0; i < k; ++i) {
            const RecentLine& line = p.recent[p.recent.size() - k + i];
            canvas.push_text(line.text,
                             {l.history.x + 10 * t, block_y + static_cast<float>(i) * lh + 6 * t, l.history.width - 20 * t, lh},
                             17 * t, kLineInk, panels::TextFlags{true, 0, text::FontChoice::InterRegular, std::nullopt});
        }
    }

    for (const RowRect& placed : l.rows) {
        if (placed.row >= p.rows.size()) continue;
        const PanelRow& row = p.rows[placed.row];
        front::FrontControl c;
        c.rect = to_front(placed.rect);
        c.size = 18 * t;
        c.focused = placed.row == p.focus;
        c.hovered = p.hovering == 1 && p.hovered_row == placed.row;
        c.label = row.label;
        if (std::holds_alternative<row::ChatField>(row.action)) {
            c.label = p.edit_text;
            c.kind = 3;
            // Typing goes to the field even while focus is on a key, so it keeps its focused look
            // and its caret, which sits at the end of the text.
            c.focused = c.focused || p.keyboard_open != 0 || p.editing != 0;
            if (c.focused) c.caret = p.edit_text.size();
        } else if (std::holds_alternative<row::ChatSend>(row.action)) {
            c.kind = 1;
        } else if (std::holds_alternative<row::Close>(row.action)) {
            c.kind = 2;
        } else {
            c.kind = c.focused ? 1 : 0;
        }
        f.controls.push_back(std::move(c));
    }
}

}  // namespace qm::play
