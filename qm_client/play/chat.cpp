/*
 * Turns typed text into say and whisper actions, keeps the one sent line until its answer comes,
 * and puts incoming lines and notices into the chat log and the recent lines. Sending stores the
 * text in pending_text and its number in pending_press; an event or refusal with the same press
 * settles it, by dropping the text or handing it back to the edit field. No second line goes out
 * while one is pending. The chat box mirrors edit_text and is brought in line after a change,
 * except while a form field holds the text.
 */
#include "qm_client/play/chat.hpp"

#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "qm_client/play/panel_row.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::play {

namespace {

namespace pi = play_intent;
using text_rules::trim_white_space;

bool chat_in_front(const Play& p) {
    return p.form_field == kNoFormField && std::holds_alternative<panel_kind::Chat>(p.panel);
}

// The box follows the panel and the edit text unless a form field holds the text.
void sync_box(Play& p) {
    if (p.form_field != kNoFormField) return;
    p.hud.chat.open = p.panel_open != 0 && std::holds_alternative<panel_kind::Chat>(p.panel);
    p.hud.chat.box_text = p.edit_text;
}

// "{name}" and "{text}" are looked for in the template only, so braces in what was said stay.
std::string format_line(std::string_view key, std::string_view name, std::string_view text) {
    const std::string pattern = strings::text(key);
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const std::string_view rest = std::string_view(pattern).substr(i);
        // Both placeholders are six characters long, hence the steps of 6. Anything else, a lone
        // brace included, is copied byte by byte.
        if (rest.starts_with("{name}")) {
            out += name;
            i += 6;
        } else if (rest.starts_with("{text}")) {
            out += text;
            i += 6;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

std::string_view line_key(ChatKind kind) {
    switch (kind) {
        case ChatKind::Say: return "chat_say";
        case ChatKind::Whisper: return "chat_whisper_from";
        case ChatKind::WhisperSent: return "chat_whisper_to";
    }
    // A kind outside the three named values ends up here, so the caller has a key in every case.
    return "chat_say";
}

// The message after a reply prefix, or none when the text is no reply.
std::optional<std::string_view> reply_message(std::string_view text) {
    // The character after the prefix must be a space: "/reply hi" fails the "/r" round on its 'e'
    // and matches in the next one, and "/rhello" is no reply. A bare "/r" gives an empty message,
    // which differs from none: it is still a reply, with nothing to say.
    for (const std::string_view prefix : {"/r", "/reply"}) {
        if (text == prefix) return std::string_view{};
        if (text.size() > prefix.size() && text.starts_with(prefix) && text[prefix.size()] == ' ') {
            return trim_white_space(text.substr(prefix.size() + 1));
        }
    }
    return std::nullopt;
}

}  // namespace

// Works on the text alone, without the channel or targets: "/w Ann hello there" gives a whisper to
// "Ann" saying "hello there", "/s hello" and "hello" both say "hello". Returns none for blank text
// and for a whisper that lacks a message.
std::optional<PlayAction> Play::parse_chat_line(std::string_view typed) {
    std::string_view text = trim_white_space(typed);
    std::optional<std::string_view> whisper;
    if (text.size() > 2 && text.starts_with("/w ")) {
        whisper = text.substr(3);
    } else if (text.size() > 8 && text.starts_with("/whisper ")) {
        whisper = text.substr(9);
    }
    if (whisper) {
        const std::string_view rest = trim_white_space(*whisper);
        // The text is trimmed, so a space found here is never the first character and the name
        // before it is not empty.
        const std::size_t space = rest.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::string_view message = trim_white_space(rest.substr(space + 1));
        if (message.empty()) return std::nullopt;
        return PlayAction{pi::Whisper{std::string(rest.substr(0, space)), std::string(message)}};
    }
    if (text.size() > 2 && text.starts_with("/s ")) text.remove_prefix(3);
    text = trim_white_space(text);
    if (text.empty()) return std::nullopt;
    return PlayAction{pi::Say{std::string(text)}};
}

void Play::send_chat_line(std::uint32_t source) {
    ChatPanel& chat = hud.chat;
    if (pending_text || chat.channel == ChatChannel::System || chat.send_state == kChatUnavailable) return;
    const std::string_view text = trim_white_space(edit_text);
    std::optional<PlayAction> action;
    if (const std::optional<std::string_view> message = reply_message(text)) {
        // Tested before the message, so even a bare "/r" explains that there is nobody to reply
        // to. The typed text stays as it is.
        if (chat.reply_target.empty()) {
            chat.send_state = kChatNoticeShown;
            chat.notice = strings::text("hud_chat_no_reply");
            if (chat_in_front(*this)) chat.touch_activity();
            return;
        }
        if (message->empty()) return;
        action = pi::Whisper{chat.reply_target, std::string(*message)};
    } else if (chat.channel == ChatChannel::Whisper && !text.starts_with("/")) {
        if (!chat.whisper_target.empty()) {
            action = pi::Whisper{chat.whisper_target, std::string(text)};
        } else {
            const std::size_t space = text.find(' ');
            if (space == std::string_view::npos) return;
            const std::string_view message = trim_white_space(text.substr(space + 1));
            if (message.empty()) return;
            action = pi::Whisper{std::string(text.substr(0, space)), std::string(message)};
        }
    } else {
        action = parse_chat_line(text);
        if (!action) return;
    }
    // The channel follows what was sent, so the next plain line goes the same way.
    chat.channel = std::holds_alternative<pi::Whisper>(*action) ? ChatChannel::Whisper : ChatChannel::Say;
    register_action(std::move(*action), source);
    // Read after register_action, so that it is the number the answer will carry.
    pending_press = press_counter;
    pending_text = edit_text;
    chat.notice.clear();
    chat.send_state = kChatAwaitingAnswer;
    editing = 0;
    keyboard_open = 0;
    if (form_field == kNoFormField) {
        if (chat_in_front(*this)) chat.touch_activity();
        sync_box(*this);
    }
}

void Play::submit_chat(std::uint32_t source) {
    ChatPanel& chat = hud.chat;
    if (!trim_white_space(edit_text).empty() && !pending_text) {
        const std::uint32_t before = press_counter;
        send_chat_line(source);
        // An unchanged counter means that nothing was sent, for instance "/w Ann" without a
        // message; the text and the box then stay open for correction.
        if (press_counter == before) return;
        edit_text.clear();
        editing = 0;
        keyboard_open = 0;
        if (form_field == kNoFormField) {
            chat.open = false;
            chat.box_text.clear();
        }
        return;
    }
    editing = 0;
    keyboard_open = 0;
    // With a line still pending, whatever has been typed since is kept as a draft while the box
    // closes.
    if (!pending_text) edit_text.clear();
    if (form_field == kNoFormField) {
        chat.open = false;
        chat.box_text = edit_text;
    }
}

void Play::scroll_chat(std::int64_t delta) {
    ChatPanel& chat = hud.chat;
    std::uint64_t count = 0;
    for (const ChatLine& line : chat.lines) count += chat.visible(line.channel) ? 1 : 0;
    // One visible line short of the count, so scrolling cannot pass the last one. With 5 visible
    // lines, a scroll_back of 3 and a delta of 9, the sum 12 is cut to 4.
    const std::uint64_t largest = count == 0 ? 0 : count - 1;
    std::uint64_t back = chat.scroll_back;
    if (delta < 0) {
        // The magnitude in unsigned arithmetic, so the most negative delta has one too.
        const std::uint64_t up = ~static_cast<std::uint64_t>(delta) + 1;
        back = back > up ? back - up : 0;
    } else {
        const auto down = static_cast<std::uint64_t>(delta);
        // The sum stops at the largest value instead of wrapping round to a small one.
        back = down > std::numeric_limits<std::uint64_t>::max() - back ? std::numeric_limits<std::uint64_t>::max()
                                                                        : back + down;
    }
    chat.scroll_back = std::min(back, largest);
    if (chat_in_front(*this)) chat.touch_activity();
}

void Play::remember_line(std::string text) {
    // The oldest line goes before the new one is added, which keeps the queue within
    // kMostRecentLines.
    if (recent.size() >= kMostRecentLines) recent.pop_front();
    recent.push_back(RecentLine{std::move(text), PlayClock::now()});
}

void Play::post_chat_notice(std::string text, PlayClock::time_point now) {
    hud.chat.push_line(ChatLine{.name = {}, .text = text, .channel = ChatChannel::System}, chat_in_front(*this), now);
    remember_line(std::move(text));
}

void give_back_pending_line(Play& p, std::string notice, PlayClock::time_point now) {
    if (!p.pending_text) return;
    ChatPanel& chat = p.hud.chat;
    std::string sent = std::move(*p.pending_text);
    p.pending_text.reset();
    p.pending_press = 0;
    // Newer typing wins: the returned line fills the field only when that is empty, and is dropped
    // otherwise.
    if (p.edit_text.empty()) p.edit_text = std::move(sent);
    chat.send_state = kChatNoticeShown;
    chat.notice = std::move(notice);
    // On the chat panel's own field only while no conversation with a resident is open; the
    // notice line behind another panel is already among the recent lines, so it is kept once.
    if (chat_in_front(p) && !p.townsfolk.talk) {
        chat.touch_activity();
        p.rebuild_rows();
        p.focus_row_with_action(row::ChatField{});
        p.remember_line(chat.notice);
    } else {
        p.post_chat_notice(chat.notice, now);
    }
    // Last, because edit_text may have just taken the returned line and the box must show it.
    sync_box(p);
}

void receive_chat_line(Play& p, wire::ChatEvent event, PlayClock::time_point now) {
    ChatPanel& chat = p.hud.chat;
    bool line = event.error == 0;
    if (p.pending_text && event.press == p.pending_press) {
        if (event.error == 0) {
            if (event.channel == ChatKind::WhisperSent) chat.whisper_target = event.name;
            // A line sent without clearing the field is removed now that it is accepted; text
            // changed in the meantime is kept.
            if (p.edit_text == *p.pending_text) p.edit_text.clear();
            p.pending_text.reset();
            chat.send_state = kChatIdle;
            chat.notice.clear();
        } else {
            give_back_pending_line(p, strings::game_text(event.error), now);
            return;
        }
    }
    if (!line) {
        // An error that answers no pending line touches neither the edit text nor the chat log,
        // only the recent lines.
        p.remember_line(strings::game_text(event.error));
        return;
    }
    if (event.channel == ChatKind::Whisper) chat.reply_target = event.name;
    const ChatChannel channel = event.channel == ChatKind::Say ? ChatChannel::Say : ChatChannel::Whisper;
    chat.push_line(ChatLine{.name = event.name, .text = event.text, .channel = channel}, chat_in_front(p), now);
    sync_box(p);
    p.remember_line(format_line(line_key(event.channel), event.name, event.text));
}

void refuse_chat_line(Play& p, std::uint32_t press, std::uint32_t code, std::string_view reason,
                      PlayClock::time_point now) {
    // A refusal for any other press is ignored, so a late one cannot return a line sent after it.
    if (!p.pending_text || press != p.pending_press) return;
    give_back_pending_line(p, unsent_notice(code, reason), now);
}

}  // namespace qm::play
