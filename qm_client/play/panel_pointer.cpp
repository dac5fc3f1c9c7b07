// The pointer over the play panels: hover, the press that may pick an item up, the drag and
// the release that activates the row the press began on.

#include <algorithm>
#include <cmath>

#include "qm_client/play/play.hpp"
#include "qm_client/play/world_hud_compose.hpp"

namespace qm::play {

namespace {

constexpr float kDragThreshold = 6.0f;
constexpr float kTouchDragThreshold = 12.0f;
constexpr auto kTouchHold = std::chrono::milliseconds(500);

bool items_panel(const Play& p) { return std::holds_alternative<panel_kind::Items>(p.panel); }

const RowAction* hovered_action(const Play& p) {
    if (p.hovering != 1 || p.hovered_row >= p.rows.size()) return nullptr;
    return &p.rows[p.hovered_row].action;
}

}  // namespace

void Play::panel_pointer_move(std::array<float, 2> position) {
    pointer = position;
    // The HUD piece under the pointer gets its hover tint and its slot tooltip; the chat box's
    // pointer-over test reads the position kept above.
    if (const std::optional<world_hud::HudAction> hit = world_hud::hit_at(*this, position[0], position[1])) {
        hud.hover = {static_cast<std::int64_t>(hit->kind), hit->argument};
    } else {
        hud.hover = {};
    }
    const std::optional<std::uint64_t> hit = panel_open != 0 ? row_at(position) : std::nullopt;
    hovering = hit ? 1 : 0;
    hovered_row = hit.value_or(0);
    if (hit && items_panel(*this)) focus = *hit;
    if (pressed && pressed->moved == 0) {
        const bool touch_press = touch.pointer != kNoTouchPointer;
        const float threshold =
            touch_press ? kTouchDragThreshold * std::clamp(layout_size[1] / 720.0f, 1.0f, 3.0f) : kDragThreshold;
        const float dx = position[0] - pressed->at[0];
        const float dy = position[1] - pressed->at[1];
        if (std::sqrt(dx * dx + dy * dy) > threshold) pressed->moved = 1;
    }
}

void Play::panel_press(std::array<float, 2> position) {
    if (panel_open == 0) return;
    panel_pointer_move(position);
    if (hovering != 1 || hovered_row >= rows.size()) {
        pressed.reset();
        return;
    }
    focus = hovered_row;
    last_focused_row = hovered_row;
    PressedRow press{rows[hovered_row].action, position, 0, 0, 0};
    if (const auto* slot = std::get_if<row::Slot>(&press.action)) {
        if (const Item* lying = item_on(*this, slot->place)) {
            if (holding == 0) {
                holding = 1;
                held_item = static_cast<std::uint64_t>(lying->id);
                item_mode = 0;
                press.picked_up = 1;
            }
            press.on_held = holding == 1 && held_item == static_cast<std::uint64_t>(lying->id) ? 1 : 0;
        }
    }
    pressed = std::move(press);
    rebuild_rows();
}

void Play::pointer_release(std::array<float, 2> position, std::uint32_t after, bool tap, PlayClock::time_point now) {
    if (panel_open == 0) {
        pressed.reset();
        return;
    }
    panel_pointer_move(position);
    std::optional<PressedRow> press = std::exchange(pressed, std::nullopt);
    if (!press) return;
    const RowAction* hovered = hovered_action(*this);
    if (press->on_held == 1 && press->moved == 1) {
        const Item* held = held_item_of(*this);
        if (hovered == nullptr) {
            clear_held(*this);
        } else if (*hovered == press->action) {
            // Dropped where it was picked up: it stays held.
        } else if (const auto* slot = std::get_if<row::Slot>(hovered); held != nullptr && slot != nullptr) {
            drop_held_item(Item(*held), slot->place, after);
        } else {
            clear_held(*this);
        }
        rebuild_rows();
        return;
    }
    const auto* request = std::get_if<PlayIntent>(&press->action);
    if (request != nullptr && std::holds_alternative<play_intent::Select>(*request)) {
        // A click on a character picks it; entering is the Enter world row's.
        if (!pending_deletion && hovered != nullptr && *hovered == press->action) {
            selected_character = static_cast<std::uint64_t>(std::get<play_intent::Select>(*request).character);
            characters_message.reset();
        }
    } else if (hovered != nullptr && *hovered == press->action && press->picked_up == 0) {
        const bool name_field = std::holds_alternative<row::NameField>(press->action);
        const bool tap_only = std::holds_alternative<row::DeleteTyped>(press->action) || name_field;
        if (!tap_only || tap) {
            apply_row_action(press->action, after, now);
        } else if (name_field && !pending_deletion) {
            // A click on the name hands it to the physical keyboard: the keys and the character
            // rows go away, so the field is focused where it stands once they have.
            characters_message.reset();
            keyboard_open = 0;
            editing = 1;
            focus_row_with_action(row::NameField{});
        }
    }
    rebuild_rows();
}

void Play::use_item_at_pointer(std::array<float, 2> position, std::uint32_t after) {
    if (panel_open == 0) return;
    panel_pointer_move(position);
    pressed.reset();
    if (const RowAction* hovered = hovered_action(*this)) {
        if (const auto* slot = std::get_if<row::Slot>(hovered)) {
            if (const Item* lying = item_on(*this, slot->place)) use_held_item(Item(*lying), after);
        }
    }
    rebuild_rows();
}

void Play::held_row_tick(std::array<float, 2> position, std::uint32_t after, PlayClock::time_point now) {
    if (touch.pointer == kNoTouchPointer || touch.flags[0] != 0 || touch.flags[1] != 0) return;
    if (now - touch.started < kTouchHold || panel_open == 0 || !items_panel(*this)) return;
    const std::optional<std::uint64_t> hit = row_at(position);
    if (!hit || *hit >= rows.size()) return;
    const auto* slot = std::get_if<row::Slot>(&rows[*hit].action);
    if (slot == nullptr || item_on(*this, slot->place) == nullptr) return;
    touch.flags[1] = 1;
    use_item_at_pointer(position, after);
}

}  // namespace qm::play
