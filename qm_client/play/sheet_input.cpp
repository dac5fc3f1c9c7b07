/*
 * Turns one wheel amount into a scroll or a focus step. The order of the checks in `sheet_input`
 * decides what takes it: an open talk, the chat box while no panel is open, the deletion sheet,
 * the chat panel, the characters card, and last the list at the top of `rows`. Each branch
 * returns, so one amount never moves two of them.
 */
#include <algorithm>
#include <cmath>

#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/deletion.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/play/townsfolk/input.hpp"

namespace qm::play {

namespace {

bool listed_kind(const PanelRow& row) {
    if (std::holds_alternative<row::Close>(row.action) || std::holds_alternative<row::MarketRow>(row.action)) return true;
    const auto* request = std::get_if<PlayIntent>(&row.action);
    return request != nullptr && (std::holds_alternative<play_intent::TakeFlight>(*request) ||
                                  std::holds_alternative<play_intent::Select>(*request));
}

bool in_chat_box(const Play& play) {
    const auto& rect = play.hud.chat.rect;
    return rect && ui::contains(*rect, {play.pointer[0], play.pointer[1]});
}

}  // namespace

// Stops at the first row of another kind, so listed rows further down do not count and the result
// is also the index just past the list.
std::size_t count_leading_kinds(const std::vector<PanelRow>& rows) {
    const auto end = std::ranges::find_if_not(rows, listed_kind);
    return static_cast<std::size_t>(end - rows.begin());
}

void Play::sheet_input(float amount) {
    if (!std::isfinite(amount)) return;
    if (townsfolk.panel_open) {
        townsfolk::wheel(*this, amount);
        return;
    }
    if (amount != 0.0f && panel_open == 0 && hud.chat.shown) {
        if (!hud.chat.lines.empty() && in_chat_box(*this)) scroll_chat(amount > 0.0f ? 1 : -1);
        return;
    }
    if (panel_open == 0 || amount == 0.0f || std::holds_alternative<panel_kind::Items>(panel)) return;
    // Steps and stops follow the text scale the panel was drawn and hit at.
    const float drawn = panel_text_scale(*this, layout_size, drawn_ui_scale(*this));
    // At step 0 the characters card is still shown, so the wheel falls through to it.
    if (pending_deletion && pending_deletion->step != 0) {
        const deletion::SheetLayout layout = deletion::sheet_layout(*this, layout_size, drawn);
        const float most = std::max(layout.most_scroll, 0.0f);
        pending_deletion->scroll = std::clamp(pending_deletion->scroll + amount * 44.0f * drawn, 0.0f, most);
        return;
    }
    if (std::holds_alternative<panel_kind::Chat>(panel) && form_field == kNoFormField) {
        scroll_chat(amount > 0.0f ? 1 : -1);
        return;
    }
    const bool people = std::ranges::any_of(
        rows, [](const PanelRow& r) { return std::holds_alternative<row::PickPeople>(r.action); });
    if (people) {
        // The card's layout keeps the scroll inside its rows.
        characters_scroll = std::max(characters_scroll + amount * 44.0f * drawn, 0.0f);
        // Marks the focus as already seen and drops the hover, leaving the focus itself where it
        // was.
        last_focused_row = focus;
        hovering = 0;
        return;
    }
    const std::size_t n = count_leading_kinds(rows);
    if (n == 0) return;
    // Small amounts add up until they reach one row; the remainder is then discarded, so an amount
    // of 3 still moves one row.
    wheel_focus += amount;
    if (std::fabs(wheel_focus) < 1.0f) return;
    wheel_focus = 0.0f;
    focus = std::min<std::uint64_t>(focus, n - 1);
    if (amount > 0.0f) {
        focus = std::min<std::uint64_t>(focus + 1, n - 1);
    } else if (focus > 0) {
        --focus;
    }
    hovering = 0;
    // The pick follows the focus at once, without waiting for a rebuild.
    if (const auto* request = std::get_if<PlayIntent>(&rows[focus].action)) {
        if (const auto* select = std::get_if<play_intent::Select>(request)) {
            selected_character = static_cast<std::uint64_t>(select->character);
        }
    }
}

}  // namespace qm::play
