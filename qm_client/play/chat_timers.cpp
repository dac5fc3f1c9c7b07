#include "qm_client/play/chat_timers.hpp"

#include <algorithm>
#include <limits>
#include <variant>

namespace qm::chat_timers {

namespace {

constexpr float kNotRunning = std::numeric_limits<float>::infinity();

double seconds_since(Instant from, Instant now) {
    return now < from ? 0.0 : std::chrono::duration<double>(now - from).count();
}

bool chat_input_open(const play::Play& p) {
    return p.panel_open != 0 && std::holds_alternative<play::panel_kind::Chat>(p.panel);
}

// The box goes back to what pinning asks for; unpinned, it scrolls back to the newest line.
void settle_box(play::ChatPanel& chat) {
    chat.shown = chat.pinned;
    if (!chat.pinned) {
        chat.scroll_back = 0;
        chat.shown_at.reset();
    }
}

// A close fade that typing or another close cut short is over: the input is drawn settled.
void stop_close_fade(play::ChatPanel& chat) {
    chat.close_fade_at.reset();
    chat.clock = kNotRunning;
    chat.settled = 1;
}

void fade_lines(play::ChatPanel& chat, Instant now, bool reduce_flashing) {
    for (play::ChatLine& line : chat.lines) {
        if (line.faded) continue;
        if (!chat.fade_on) {
            line.opacity = 1.0f;
            continue;
        }
        const double age = seconds_since(line.added_at, now);
        const double delay = chat.fade_seconds;
        if (reduce_flashing) {
            line.opacity = age < delay ? 1.0f : 0.0f;
        } else {
            line.opacity = age <= delay ? 1.0f : static_cast<float>(std::max(0.0, 1.0 - (age - delay)));
        }
        if (line.opacity <= 0.0f) {
            line.opacity = 0.0f;
            line.faded = true;
        }
    }
}

}  // namespace

void set_fade(play::ChatPanel& chat, settings::ChatFade fade) {
    switch (fade) {
        case settings::ChatFade::fifteen: chat.fade_on = true; chat.fade_seconds = 15.0f; break;
        case settings::ChatFade::thirty: chat.fade_on = true; chat.fade_seconds = 30.0f; break;
        case settings::ChatFade::never: chat.fade_on = false; chat.fade_seconds = 0.0f; break;
    }
}

void advance(play::Play& p, Instant now, bool reduce_flashing) {
    play::ChatPanel& chat = p.hud.chat;

    // 1. A market form field goes with its panel.
    // The on-screen keys over the chat panel may be editing it.
    const bool market_open = p.panel_open != 0 && (std::holds_alternative<play::panel_kind::Market>(p.panel) ||
                                                   (std::holds_alternative<play::panel_kind::Chat>(p.panel) && p.keyboard_open != 0));
    if (p.form_field != play::kNoFormField && !market_open) {
        p.form_field = play::kNoFormField;
        p.editing = 0;
        p.edit_text.clear();
    }
    // 2. While a field takes text, the chat's clocks wait.
    if (p.form_field != play::kNoFormField) return;

    // 3. The hide asked for.
    if (p.panel_open == 0 && chat.shown) {
        if (chat.hide_at && now - *chat.hide_at >= kHideDelay) {
            settle_box(chat);
            chat.hide_at.reset();
        }
        chat.clock = chat.shown && chat.shown_at ? static_cast<float>(seconds_since(*chat.shown_at, now)) : kNotRunning;
        chat.settled = 1;
    }

    // 4. The input closes itself after a pause in typing. The townsfolk panel opens as the
    // same kind of play panel; its talk is never the chat line's to close.
    if (chat_input_open(p) && !p.townsfolk.panel_open) {
        if (p.edit_text != chat.box_text || !chat.input_changed_at) {
            chat.input_changed_at = now;
            stop_close_fade(chat);
        }
        const auto idle = std::chrono::duration_cast<std::chrono::seconds>(now - *chat.input_changed_at);
        if (idle >= kIdleClose && !chat.completion_pending) {
            if (!chat.close_fade_at) chat.close_fade_at = now;
            const double fading = seconds_since(*chat.close_fade_at, now);
            chat.clock = static_cast<float>(fading);
            chat.settled = 0;
            if (reduce_flashing || fading >= kCloseFadeSeconds) {
                p.panel_open = 0;
                settle_box(chat);
                chat.hide_at.reset();
                chat.close_fade_at.reset();
                chat.input_flags = {0, 0};
                chat.clock = kNotRunning;
                chat.settled = 1;
            }
        }
    } else {
        // The pause ends with the line: opened again, it has its whole 8 s.
        chat.input_changed_at.reset();
        if (chat.close_fade_at) stop_close_fade(chat);
    }

    // 5. What the player can see is read.
    if (chat.shown || chat_input_open(p)) {
        if (chat.filtered) {
            chat.unread[static_cast<std::size_t>(chat.channel)] = 0;
        } else {
            chat.unread = {0, 0, 0};
        }
    }

    // 6. Line fade.
    fade_lines(chat, now, reduce_flashing);

    // 7. The box follows the input.
    chat.open = chat_input_open(p);
    if (chat.open) chat.box_text = p.edit_text;

    // The box's fade in: from the frame it was first seen shown or typed in.
    const bool shown = chat.shown || chat.open;
    if (shown != p.hud.chat_shown) {
        p.hud.chat_shown = shown;
        p.hud.chat_changed_at = now;
    }
    p.hud.chat_age = p.hud.chat_changed_at ? static_cast<float>(seconds_since(*p.hud.chat_changed_at, now)) : kNotRunning;
}

}  // namespace qm::chat_timers
