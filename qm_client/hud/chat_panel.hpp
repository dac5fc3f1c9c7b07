#pragma once

// The chat box's record inside the HUD part of the play state: its lines, unread counters,
// scroll, channel, the line waiting for its answer and the names whispers and replies go to.
// The HUD draws it; the play state's chat code (chat.cpp) changes it.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>

#include "qm_client/ui/rect.hpp"

namespace qm::play {

using ChatClock = std::chrono::steady_clock;

enum class ChatChannel : std::uint8_t { Say = 0, Whisper = 1, System = 2 };

inline constexpr std::size_t kMostChatLines = 100;

struct ChatLine {
    std::string name;  // empty for system lines
    std::string text;
    ChatClock::time_point added_at;
    float opacity = 1.0f;
    ChatChannel channel = ChatChannel::Say;
    bool faded = false;  // faded out for good: the line no longer shows
};

// The HUD's mark of chat activity; the chat code refreshes all four fields together and the
// HUD derives its fading from them.
struct HudChatActivity {
    std::optional<ChatClock::time_point> at;
    std::uint32_t line_mark = 0;
    float idle = 0.0f;
    std::uint8_t active = 0;
};

inline constexpr std::uint8_t kChatIdle = 0;
inline constexpr std::uint8_t kChatUnavailable = 1;  // set by the HUD while the link is restored
inline constexpr std::uint8_t kChatNoticeShown = 2;
inline constexpr std::uint8_t kChatAwaitingAnswer = 3;

struct ChatPanel {
    std::deque<ChatLine> lines;  // oldest first
    std::array<std::uint64_t, 3> unread{};  // by channel; saturating
    std::uint64_t scroll_back = 0;  // visible lines back from the newest
    bool open = false;   // the chat play panel is the open panel
    bool shown = false;  // the HUD shows the box while it is not open
    bool filtered = false;  // a channel tab is selected
    ChatChannel channel = ChatChannel::Say;  // the tab, and where a plain line goes
    std::uint8_t send_state = kChatIdle;
    std::string notice;
    std::string whisper_target;  // of the last confirmed own whisper
    std::string reply_target;    // the last player who whispered to us
    std::string box_text;        // the play state's edit text as the box shows it
    HudChatActivity activity;
    // Where the HUD last drew the box; none until it has been drawn.
    std::optional<ui::Rect> rect;

    // The clocks the walk frame advances (chat_timers.hpp): the box hides a moment after it
    // was asked to unless pinned, the input closes itself after a pause in typing, lines fade.
    bool pinned = false;
    std::optional<ChatClock::time_point> hide_at;
    std::optional<ChatClock::time_point> shown_at;
    std::optional<ChatClock::time_point> input_changed_at;
    std::optional<ChatClock::time_point> close_fade_at;
    bool completion_pending = false;
    std::array<std::uint8_t, 2> input_flags{};
    float clock = std::numeric_limits<float>::infinity();  // seconds; infinity: not running
    std::uint8_t settled = 1;  // 0 while the input fades out
    bool fade_on = true;
    float fade_seconds = 15.0f;

    // Whether a line of `c` passes the selected tab.
    bool visible(ChatChannel c) const { return !filtered || c == channel; }

    // Adds a line stamped `now`, the time of the frame or loop turn it came in, which its fade
    // counts from. `in_front`: no form field is edited and the chat play panel is the open
    // panel, so an open box marks the activity.
    void push_line(ChatLine line, bool in_front, ChatClock::time_point now);
    // The same at the steady clock's now, for a test outside any frame.
    void push_line(ChatLine line, bool in_front) { push_line(std::move(line), in_front, ChatClock::now()); }
    void touch_activity();
};

}  // namespace qm::play
