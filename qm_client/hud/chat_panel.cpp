/*
 * Adds lines to the chat record while keeping its size cap, unread counts and scroll position in
 * step.
 */
#include "qm_client/hud/chat_panel.hpp"

#include <utility>

namespace qm::play {

void ChatPanel::touch_activity() {
    activity.at = ChatClock::now();
    activity.line_mark = std::numeric_limits<std::uint32_t>::max();
    activity.idle = std::numeric_limits<float>::infinity();
    activity.active = 1;
}

void ChatPanel::push_line(ChatLine line, bool in_front, ChatClock::time_point now) {
    line.added_at = now;
    line.opacity = 1.0f;
    // Dropping the oldest line first keeps the deque at 100 at most.
    if (lines.size() >= kMostChatLines) lines.pop_front();
    const auto c = static_cast<std::size_t>(line.channel);
    // Unread means the box is neither open nor shown, or another tab is selected.
    if ((!open && !shown) || (filtered && line.channel != channel)) {
        if (unread[c] != std::numeric_limits<std::uint64_t>::max()) ++unread[c];
    }
    // Keep a scrolled-back view on the same lines.
    if (scroll_back > 0 && visible(line.channel)) ++scroll_back;
    lines.push_back(std::move(line));
    if (open && in_front) touch_activity();
}

}  // namespace qm::play
