/*
 * Works out where the keys of the chat's on-screen keyboard lie, as pairs of a row index and a
 * rectangle, without changing the play. The layout reads the panel's rows: the first unbroken run
 * of character keys, up to four rows directly after it as commands, and Send and Close wherever
 * they stand. That row order is a precondition, and the indices hold only until the rows are
 * rebuilt. Sizes come from the HUD's scales for the given surface, the same source that
 * keyboard_unit uses.
 */
#include "qm_client/play/keyboard_keys.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "qm_client/hud/layout/frame.hpp"

namespace qm::play {

namespace {

constexpr std::size_t kKeysPerLine = 10;

// Finds the first row whose action is of the given kind; no match gives an empty optional rather
// than an index past the end.
template <typename Kind>
std::optional<std::size_t> first_row_with(const std::vector<PanelRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (std::holds_alternative<Kind>(rows[i].action)) return i;
    }
    return std::nullopt;
}

hud_layout::Scales scales_of(const Play& play, std::array<float, 2> size, float text_scale) {
    // A copy, so that measuring for another surface or text scale leaves the play's own metrics
    // alone.
    hud_layout::HudMetrics m = play.hud_metrics;
    m.size = size;
    m.text_scale = text_scale;
    return hud_layout::scales(m);
}

}  // namespace

float keyboard_unit(const Play& play, std::array<float, 2> size, float text_scale) {
    return scales_of(play, size, text_scale).u;
}

bool is_key_row(const RowAction& action) {
    return std::holds_alternative<row::KeyboardKey>(action) || std::holds_alternative<row::KeyboardCase>(action) ||
           std::holds_alternative<row::KeyboardSpace>(action) || std::holds_alternative<row::KeyboardDelete>(action) ||
           std::holds_alternative<row::KeyboardDone>(action) || std::holds_alternative<row::ChatSend>(action) ||
           std::holds_alternative<row::Close>(action);
}

std::vector<std::pair<std::uint64_t, ui::Rect>> keyboard_rects(const Play& play, std::array<float, 2> size,
                                                               float text_scale) {
    std::vector<std::pair<std::uint64_t, ui::Rect>> out;
    if (play.panel_open == 0 || !std::holds_alternative<panel_kind::Chat>(play.panel) || play.keyboard_open == 0) {
        return out;
    }
    // A NaN or infinite size would spread into every rectangle, so it gives no keys.
    if (!std::isfinite(size[0]) || !std::isfinite(size[1])) return out;
    const std::vector<PanelRow>& rows = play.rows;
    const std::optional<std::size_t> first = first_row_with<row::KeyboardKey>(rows);
    if (!first) return out;
    std::size_t keys = 0;
    while (*first + keys < rows.size() && std::holds_alternative<row::KeyboardKey>(rows[*first + keys].action)) ++keys;
    const std::size_t commands = *first + keys;
    const std::optional<std::size_t> send = first_row_with<row::ChatSend>(rows);
    const std::optional<std::size_t> close = first_row_with<row::Close>(rows);

    const hud_layout::Scales k = scales_of(play, size, text_scale);
    const float o = k.u;
    const float gap = 6 * o;
    const float margin = 24 * o;
    // Rounds up, so a partly filled line counts: 26 keys give (26 + 9) / 10 = 3 lines. With the
    // command line and the Send and Close line that makes 5.
    const std::size_t key_lines = (keys + kKeysPerLine - 1) / kKeysPerLine;
    const std::size_t lines = key_lines + 1 + (send || close ? 1 : 0);
    const float n = static_cast<float>(lines);
    // At unit and text scale 1 the full width is 10 * 56 + 9 * 6 = 614; a surface narrower than
    // 614 + 48 gives its width less the margins.
    const float width = std::max(std::min(size[0] - 2 * margin, kKeysPerLine * 56 * k.t * o + (kKeysPerLine - 1) * gap), 0.0f);
    // Over the action bar when there is one, else at the foot of the surface; a short surface
    // makes the keys lower rather than push them off its top.
    const auto& kept = play.hud.kept_frame;
    const float bottom = kept && kept->bar ? kept->bar->y - 12 * o : size[1] - margin;
    const float room = std::max(bottom - margin, 0.0f);
    float height = 44 * k.t * o;
    // Five lines of 44 with four gaps of 6 need 244. With room for 200, the height drops to (200 -
    // 24) / 5 = 35.2.
    if (n * height + (n - 1) * gap > room) height = std::max((room - (n - 1) * gap) / n, 0.0f);
    const float top = bottom - (n * height + (n - 1) * gap);
    const float left = (size[0] - width) / 2;
    const float pitch = height + gap;

    const float key_w = std::max((width - (kKeysPerLine - 1) * gap) / kKeysPerLine, 0.0f);
    for (std::size_t e = 0; e < keys; ++e) {
        out.push_back({*first + e, {left + static_cast<float>(e % kKeysPerLine) * (key_w + gap),
                                    top + static_cast<float>(e / kKeysPerLine) * pitch, key_w, height}});
    }
    const float command_y = top + static_cast<float>(key_lines) * pitch;
    const float command_w = std::max((width - 3 * gap) / 4, 0.0f);
    // The second condition keeps the index inside the rows when fewer than four follow the keys.
    for (std::size_t i = 0; i < 4 && commands + i < rows.size(); ++i) {
        out.push_back({commands + i, {left + static_cast<float>(i) * (command_w + gap), command_y, command_w, height}});
    }
    const float last_y = command_y + pitch;
    const float half = std::max((width - gap) / 2, 0.0f);
    // Each of the two has a fixed half, so one without the other does not widen or move.
    if (send) out.push_back({*send, {left, last_y, half, height}});
    if (close) out.push_back({*close, {left + half + gap, last_y, half, height}});
    return out;
}

}  // namespace qm::play
