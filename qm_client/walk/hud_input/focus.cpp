/*
 * Turns a HUD layout into an ordered list of focusable items and moves, uses or drops the focus
 * kept in play.hud_focus. focus_targets builds the list and focus_step works out a move from it
 * without touching the play state; apply_command ties the two together and writes the result back.
 * The order of the list carries meaning, since left and right look at the neighbours of the
 * focused entry to see whether they still belong to the same group. The list comes in as a
 * callable, so it can be built again after an action has changed the HUD.
 */
#include "qm_client/walk/hud_input/focus.hpp"

#include <algorithm>
#include <optional>

#include "qm_client/play/world_hud_compose.hpp"

namespace qm::hud_input {

namespace {

using namespace hud_kind;

// Several items share one of these kinds, and only the argument tells them apart.
bool indexed(std::uint64_t kind) { return kind == slot || kind == chat_tab || kind == quick_phrase; }

// The argument is ignored for the other kinds: {dock, 0} matches {dock, 5}, while slot 0 and slot
// 2 stay different items.
bool same_item(const HudAction& a, const HudAction& b) {
    return a.kind == b.kind && (!indexed(a.kind) || a.argument == b.argument);
}

// Returns a copy, so the result stays valid after a temporary list is gone.
std::optional<HudAction> find_kind(std::span<const HudAction> targets, std::uint64_t kind) {
    const auto at = std::ranges::find_if(targets, [&](const HudAction& t) { return t.kind == kind; });
    if (at == targets.end()) return std::nullopt;
    return *at;
}

template <typename Pred>
std::optional<HudAction> first_where(std::span<const HudAction> targets, Pred pred) {
    const auto at = std::ranges::find_if(targets, [&](const HudAction& t) { return pred(t.kind); });
    if (at == targets.end()) return std::nullopt;
    return *at;
}

// Searches from the back; over the bar group this yields the dock when it is listed, since
// focus_targets adds it after the slots.
template <typename Pred>
std::optional<HudAction> last_where(std::span<const HudAction> targets, Pred pred) {
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        if (pred(it->kind)) return *it;
    }
    return std::nullopt;
}

}  // namespace

bool in_bar_group(std::uint64_t kind) { return kind == slot || kind == dock; }

// open_panel counts as chat. It is listed just ahead of the chat's own items, so it becomes the
// group's first entry whenever it is laid out.
bool in_chat_group(std::uint64_t kind) {
    switch (kind) {
        case open_chat:
        case chat_tab:
        case chat_area:
        case chat_pin:
        case chat_size:
        case newest:
        case quick_phrase:
        case channel:
        case chat_input:
        case send:
        case open_panel: return true;
        default: return false;
    }
}

// Bar items must stay adjacent to each other, and chat items likewise, or left and right in
// focus_step would leave a group too early.
std::vector<HudAction> focus_targets(const FocusLayout& f) {
    std::vector<HudAction> out;
    const auto add = [&](std::uint64_t kind, std::uint64_t index = 0) { out.push_back({kind, index}); };
    if (f.target_box && f.has_target && f.target_usable) add(target);
    // An open dock lists slots 0 to 23 whatever slot_boxes holds, but only when the dock itself is
    // laid out.
    if (f.dock_open && f.dock_box) {
        for (std::uint64_t s = 0; s < kActionSlots; ++s) add(slot, s);
    } else {
        // Layout order is kept, not numeric order: boxes {2, 0} give slot 2, then slot 0.
        for (const std::uint64_t s : f.slot_boxes) add(slot, s);
    }
    if (f.dock_box) add(dock);
    if (f.panel_box) add(open_panel);
    if (f.chat_open) {
        for (std::uint64_t t = 0; t < f.chat_tabs; ++t) add(chat_tab, t);
        if (f.pin_box) add(chat_pin);
        if (f.size_box) add(chat_size);
        if (f.area_box) add(chat_area);
        if (f.newest_box) add(newest);
        for (std::uint64_t p = 0; p < f.quick_phrases; ++p) add(quick_phrase, p);
        if (f.channel_box && f.chat_mode != 2) add(channel);
        // Chat mode 2 removes the channel, input and send entries; second mode 1 removes input and
        // send but leaves the channel.
        const bool typing = f.chat_mode != 2 && f.chat_second_mode != 1;
        if (f.input_box && typing) add(chat_input);
        if (f.send_box && typing) add(send);
    } else {
        add(open_chat);
    }
    // These two are added unconditionally, so the list built here is never empty.
    add(first_button);
    add(second_button);
    if (f.third_button_box) add(third_button);
    return out;
}

HudAction focus_step(std::span<const HudAction> targets, HudAction focus, std::uint8_t action) {
    if (targets.empty()) return world_hud::kNoHudAction;
    const auto at = std::ranges::find_if(targets, [&](const HudAction& t) { return same_item(t, focus); });
    if (at == targets.end()) return targets.front();
    const std::size_t i = static_cast<std::size_t>(at - targets.begin());
    // The size is added before subtracting because the index is unsigned: with 18 entries, index 0
    // gives (0 + 17) % 18 = 17, the last one.
    const HudAction prev = targets[(i + targets.size() - 1) % targets.size()];
    const HudAction next = targets[(i + 1) % targets.size()];
    const std::optional<HudAction> bar_first = first_where(targets, in_bar_group);
    const std::optional<HudAction> bar_last = last_where(targets, in_bar_group);
    const std::optional<HudAction> chat_first = first_where(targets, in_chat_group);
    const std::uint64_t kind = focus.kind;
    // Stays empty when the move has no destination, which keeps the focus in place at the end.
    std::optional<HudAction> to;
    switch (action) {
        case focus_action::next: to = next; break;
        case focus_action::previous: to = prev; break;
        case focus_action::up:
            if (kind == second_button || in_chat_group(kind)) {
                to = find_kind(targets, first_button);
            } else if (in_bar_group(kind)) {
                to = find_kind(targets, target);
            }
            break;
        case focus_action::down:
            if (kind == target) {
                to = bar_first;
            } else if (kind == first_button) {
                to = find_kind(targets, second_button);
                // Without a second button, down from the first one enters the chat instead.
                if (!to) to = chat_first;
            }
            break;
        case focus_action::left:
            if (kind == second_button) {
                to = find_kind(targets, first_button);
            } else if (in_bar_group(kind)) {
                // With target, slot 2, slot 0 listed, left from slot 0 reaches slot 2; left from
                // slot 2 meets the target, which is outside the bar, and goes to the first chat
                // entry.
                to = in_bar_group(prev.kind) ? std::optional{prev} : chat_first;
            } else if (in_chat_group(kind) && in_chat_group(prev.kind)) {
                to = prev;
            }
            break;
        case focus_action::right:
            if (in_chat_group(kind)) {
                // Past the last chat entry the focus jumps to the end of the bar, or stays if no
                // bar item is listed.
                to = in_chat_group(next.kind) ? std::optional{next} : bar_last;
            } else if (in_bar_group(kind) && in_bar_group(next.kind)) {
                to = next;
            }
            break;
        default: break;
    }
    return to ? *to : focus;
}

namespace {

template <typename Targets>
void apply_command(play::Play& play, const Targets& build, std::uint8_t action, std::uint32_t stamp,
                   world_hud::HudClock::time_point now) {
    if (play.hud_focus.kind == world_hud::kNoHudKind) return;
    // Handled before the list is built, so backing out works even when the focused item has
    // vanished.
    if (action == focus_action::back || action == focus_action::cancel_or_menu) {
        // An open slot picker uses up the first back and leaves the focus on the dock; a second
        // back lets go of the focus.
        if (play.hud.slot_picker) {
            play.hud.slot_picker = false;
            play.hud_focus = HudAction{dock, 0};
            return;
        }
        play.hud_focus = world_hud::kNoHudAction;
        // Backing out of the chat line closes it.
        if (world_hud::keyboard_panel_open(play)) {
            play.panel_open = 0;
            play.sync_chat_box();
        }
        return;
    }
    const std::vector<HudAction> targets = build();
    if (targets.empty()) {
        play.hud_focus = world_hud::kNoHudAction;
        return;
    }
    // Checked ahead of confirm so that an item no longer listed is never used; the command only
    // moves the focus to the front.
    const bool listed = std::ranges::any_of(targets, [&](const HudAction& t) { return same_item(t, play.hud_focus); });
    if (!listed) {
        play.hud_focus = targets.front();
        return;
    }
    if (action == focus_action::confirm || action == focus_action::submit) {
        // Copied because the action receives the whole play state, and the kind is still needed
        // afterwards.
        const HudAction used = play.hud_focus;
        play.hud_pressed = used;
        world_hud::apply_hud_action(play, used, stamp, now);
        if (used.kind == open_chat) {
            // The list is built again because the action may have changed which chat items exist.
            const std::vector<HudAction> rebuilt = build();
            play.hud_focus = first_where(std::span<const HudAction>(rebuilt), in_chat_group).value_or(world_hud::kNoHudAction);
        } else if (used.kind == newest) {
            // The pill goes with the scroll; the focus stays on the lines it brought back.
            const std::vector<HudAction> rebuilt = build();
            play.hud_focus = find_kind(rebuilt, chat_area).value_or(play.hud_focus);
        }
        return;
    }
    play.hud_focus = focus_step(targets, play.hud_focus, action);
}

}  // namespace

void apply_hud_command(play::Play& play, const FocusLayout& layout, std::uint8_t action, std::uint32_t stamp,
                       world_hud::HudClock::time_point now) {
    apply_command(play, [&] { return focus_targets(layout); }, action, stamp, now);
}

FocusLayout focus_layout(const play::Play& play) {
    const world_hud::WorldHudState& s = play.hud;
    const hud_layout::HudFrame frame =
        hud_layout::hud_frame(world_hud::compose_metrics(play, s.size, s.text_scale));
    FocusLayout f;
    f.target_box = s.target.has_value();
    f.has_target = s.target.has_value();
    f.target_usable = s.target.has_value();
    f.dock_open = s.slot_picker;
    f.dock_box = frame.dock_button.has_value();
    for (const hud_layout::SlotCell& cell : frame.slots) f.slot_boxes.push_back(cell.slot);
    f.panel_box = frame.rail_bags.has_value();
    f.chat_open = s.chat.open || s.chat.shown;
    f.chat_tabs = frame.chat_tabs.size();
    f.pin_box = frame.chat_toggle_button.has_value();
    f.size_box = frame.chat_size_button.has_value();
    // An area without width or height cannot take the focus.
    f.area_box = frame.chat_lines.width > 0.0f && frame.chat_lines.height > 0.0f;
    f.newest_box = frame.new_messages_button.has_value() && s.chat.scroll_back != 0;
    f.quick_phrases = frame.quick_phrases.size();
    f.channel_box = frame.channel_button.has_value();
    f.input_box = frame.chat_input.has_value();
    f.send_box = frame.send_button.has_value();
    f.chat_mode = s.chat.channel == play::ChatChannel::System ? 2 : 0;
    f.chat_second_mode = s.chat.send_state == play::kChatUnavailable ? 1 : 0;
    f.third_button_box = frame.interface_button.has_value();
    return f;
}

std::vector<HudAction> focus_targets(const play::Play& play) { return focus_targets(focus_layout(play)); }

void apply_hud_command(play::Play& play, std::uint8_t action, std::uint32_t stamp, world_hud::HudClock::time_point now) {
    // Each build reads the play state anew, so a rebuild after confirm sees what the action
    // changed.
    apply_command(play, [&] { return focus_targets(play); }, action, stamp, now);
}

}  // namespace qm::hud_input
