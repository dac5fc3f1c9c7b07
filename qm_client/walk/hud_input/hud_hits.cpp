/*
 * Answers what lies under the pointer and carries out clicks, asking the HUD before buttons or the
 * world. A press and its release are linked through play.hud.remembered: hud_pointer_at fills it,
 * and hud_pointer_release empties it and applies the piece only if both ends agree.
 */
#include "qm_client/walk/hud_input/hud_hits.hpp"

#include <algorithm>

#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/pick/actions.hpp"

namespace qm::walk {

bool hud_hit_at(const play::Play& play, float x, float y) {
    if (!world_hud::keyboard_panel_open(play)) return false;
    if (world_hud::hit_at(play, x, y) || play.row_at({x, y})) return false;
    const auto& kept = play.hud.kept_frame;
    // Without a kept frame there is no chat box to test against, so the point counts as outside.
    return !kept || !ui::contains(kept->chat_box, ui::Point{x, y});
}

bool hud_button_at(const play::Play* play, std::span<const ui::Rect> buttons, float x, float y) {
    if (play != nullptr && world_hud::hit_at(*play, x, y)) return false;
    return std::any_of(buttons.begin(), buttons.end(), [&](const ui::Rect& r) { return ui::contains(r, {x, y}); });
}

bool ui_holds_pointer(const play::Play& play) {
    if (play.panel_open == 0) return false;
    return std::holds_alternative<play::panel_kind::Characters>(play.panel) ||
           std::holds_alternative<play::panel_kind::Chat>(play.panel);
}

bool pointer_target_at(Walk& walk, double x, double y, WalkClock::time_point now) {
    if (walk.play && world_hud::hit_at(*walk.play, static_cast<float>(x), static_cast<float>(y))) return true;
    const std::optional<pick::PickHit> hit = pick::pick_at(walk, x, y, now);
    // A pick without a target performs nothing and leaves the click untaken.
    if (!hit || !hit->target) return false;
    pick::perform(walk, pick::action_for(*hit->target, hit->player_in_spot), now);
    return true;
}

}  // namespace qm::walk

namespace qm::world_hud {

namespace {

bool indexed(std::uint64_t kind) { return kind == 4 || kind == 9 || kind == 14; }

}  // namespace

void hud_pointer_at(play::Play& play, float x, float y) {
    play.pointer = {x, y};
    // Moving over empty space keeps the piece remembered earlier.
    if (const std::optional<HudAction> piece = hit_at(play, x, y)) play.hud.remembered = piece;
}

bool hud_pointer_release(play::Play& play, float x, float y, std::uint32_t after, HudClock::time_point now) {
    // Emptied before the action runs, so one press can be applied once at most.
    const std::optional<HudAction> pressed = std::exchange(play.hud.remembered, std::nullopt);
    if (!pressed) return false;
    const std::optional<HudAction> here = hit_at(play, x, y);
    // Kinds 4, 9 and 14 must match in argument too: pressing slot 2 and releasing on slot 3
    // applies nothing.
    if (here && here->kind == pressed->kind && (!indexed(here->kind) || here->argument == pressed->argument)) {
        apply_hud_action(play, *here, after, now);
    }
    return true;
}

}  // namespace qm::world_hud
