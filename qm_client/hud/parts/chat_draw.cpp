/*
 * Draws the chat into the HUD frame, either as the open panel or as fading recent lines over the
 * game. draw_chat_panel chooses between them; draw_open lays down the panel, tabs and toggles,
 * trims the list for a notice and the newest-messages button, then draws the messages and the
 * input row. Boxes come ready from the HUD layout, and the code here fits text into them. Focus
 * kinds 9 to 17 pushed along the way are the numbers that the focus and press states are compared
 * with. recent_lines serves both drawing and measuring, so the two agree.
 */
#include "qm_client/hud/parts/chat_draw.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qm_client/hud/parts/chat_command.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::parts {

namespace {

using icons::FigureKind;
using play::ChatChannel;
using play::ChatLine;
using text::FontChoice;

constexpr std::uint8_t fig(FigureKind k) { return static_cast<std::uint8_t>(k); }

struct LineColours {
    Colour name;
    Colour message;
};

// Colours for the open panel, whose background changes between day and night. System lines use one
// colour for name and message.
LineColours open_colours(ChatChannel channel, bool day) {
    switch (channel) {
        case ChatChannel::Whisper:
            return day ? LineColours{rgba(31, 94, 80), rgba(36, 51, 42)} : LineColours{rgba(134, 225, 187), rgba(242, 240, 228)};
        case ChatChannel::System:
            return day ? LineColours{rgba(180, 90, 28), rgba(180, 90, 28)} : LineColours{rgba(240, 182, 115), rgba(240, 182, 115)};
        default:
            return day ? LineColours{rgba(36, 51, 42), rgba(47, 63, 53)} : LineColours{rgba(243, 240, 226), rgba(229, 227, 214)};
    }
}

// One set for day and night, because the recent lines bring their own dark strip.
LineColours recent_colours(ChatChannel channel) {
    switch (channel) {
        case ChatChannel::Whisper: return {rgba(134, 225, 187), rgba(246, 244, 236)};
        case ChatChannel::System: return {rgba(240, 190, 116), rgba(240, 190, 116)};
        default: return {rgba(248, 246, 238), rgba(243, 241, 231)};
    }
}

float width_of(std::string_view text, float size, FontChoice font) { return text::measure_width(text, size, font, 0); }
// The floor of 1 keeps the wrap width positive when the box has no room left.
float wrapped(std::string_view text, float width, float size, FontChoice font) {
    return text::measure_wrapped(text, std::max(width, 1.0f), size, font, 0);
}

// Empty text is blank, while bytes that do not decode count as content. The send button relies on
// this to stay disabled for a line of spaces.
bool blank(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::optional<char32_t> c = text_rules::decode_next(text, at);
        if (!c || !text_rules::is_white_space(*c)) return false;
    }
    return true;
}

float bottom(const Rect& r) { return r.y + r.height; }
float right(const Rect& r) { return r.x + r.width; }

// Tab 0 shows all channels, so a channel's value moves up by one here; draw_tabs takes the one off
// again to index `unread`.
std::uint8_t selected_tab(const play::ChatPanel& chat) {
    return chat.filtered ? static_cast<std::uint8_t>(static_cast<std::uint8_t>(chat.channel) + 1) : 0;
}

std::string tab_label(std::uint8_t tab) {
    static constexpr std::string_view kLabels[] = {"hud_channel_all", "hud_channel_say", "hud_channel_whisper",
                                                   "hud_channel_system"};
    return strings::text(kLabels[std::min<std::uint8_t>(tab, 3)]);
}

// Works on the text pushed last, so it may run only after push_text has returned true; otherwise
// back() could reach another item's text or an empty list.
void set_clip(HudPainter& p, const Rect& clip) { p.frame.texts.back().clip = to_front(clip); }

void draw_tabs(HudPainter& p, const play::ChatPanel& chat, Colour panel_border) {
    const auto& tabs = p.hud.chat_tabs;
    const float u = p.u();
    const HudTheme& t = p.theme;
    if (!tabs.empty()) {
        const Rect& first = tabs.front();
        const Rect& last = tabs.back();
        p.frame.surfaces.push_back(rounded({first.x, bottom(first) - u, right(last) - first.x, u}, 0, panel_border));
    }
    const std::uint8_t selected = selected_tab(chat);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const Rect& tab = tabs[i];
        // A lone tab stands for the whole row: it names the selected channel and, unless that is
        // tab 0, carries its unread count.
        const bool single = tabs.size() == 1;
        const std::uint8_t index = single ? selected : static_cast<std::uint8_t>(std::min<std::size_t>(i, 3));
        std::string label = single ? strings::text_with("hud_chat_showing", {{"channel", tab_label(index)}})
                                   : tab_label(index);
        push_focus(p, tab, 9, i, false, 4);
        float b = 0;
        std::uint64_t count = 0;
        if (index > 0) count = chat.unread[index - 1];
        // Width set aside for the unread badge, estimated at one font size per digit: a count of
        // 12 takes two sizes and 12 units. The label is centred in what remains, and the pill is
        // drawn 4 units narrower to stay off the tab's edge.
        if (count != 0) b = static_cast<float>(std::to_string(count).size()) * p.size_px(t.tiny) + 12 * u;
        const bool is_selected = index == selected;
        TextStyle style = t.small;
        style.font = is_selected ? FontChoice::InterSemiBold : FontChoice::InterRegular;
        const Rect at{tab.x, p.centred_y(tab.y, tab.height, style), tab.width - b, p.line_px(style)};
        if (push_text(p, std::move(label), at, style, is_selected ? t.ink : t.ink_soft)) p.frame.texts.back().align = 1;
        if (is_selected) {
            p.frame.surfaces.push_back(rounded({tab.x + 6 * u, bottom(tab) - 2 * u, tab.width - 12 * u, 2 * u}, u, t.accent));
        }
        if (b > 0) {
            const float h = p.line_px(t.tiny) + 4 * u;
            const Rect pill{right(tab) - b, tab.y + (tab.height - h) / 2, b - 4 * u, h};
            p.frame.surfaces.push_back(rounded(pill, 999 * u, t.accent));
            const Rect digits{pill.x, p.centred_y(pill.y, pill.height, t.tiny), pill.width, p.line_px(t.tiny)};
            if (push_text(p, std::to_string(count), digits, t.tiny, t.on_accent)) p.frame.texts.back().align = 1;
        }
    }
}

void draw_toggle(HudPainter& p, const std::optional<Rect>& button, std::int64_t kind, FigureKind figure, bool on) {
    if (!button) return;
    const float u = p.u();
    push_focus(p, *button, kind, 0, false, 4);
    Colour colour = p.theme.ink_soft;
    if (on) {
        p.frame.surfaces.push_back(rounded(*button, 4 * u, with_alpha(p.theme.accent, 0.16f)));
        colour = p.theme.accent;
    }
    // The icon grows with the text factor but never beyond the button.
    const float s = std::min({16 * u * p.tf(), button->width, button->height});
    push_figure(p, fig(figure), button->x + (button->width - s) / 2, button->y + (button->height - s) / 2, s, colour);
}

// The message list inside `list`.
void draw_messages(HudPainter& p, const play::ChatPanel& chat, const Rect& list) {
    const HudTheme& t = p.theme;
    const float u = p.u();
    // These pointers reach into chat.lines, which must not change while the list is being drawn.
    std::vector<const ChatLine*> selected;
    for (const ChatLine& line : chat.lines) {
        if (!chat.filtered || line.channel == chat.channel) selected.push_back(&line);
    }
    if (selected.empty()) {
        if (chat.filtered && chat.channel == ChatChannel::Whisper) {
            push_text(p, strings::text("hud_no_whispers"), list, t.body, t.ink_soft);
        }
        return;
    }
    // Scrolling back counts lines of the filtered list, not pixels: 3 of 10 hides the newest
    // three. The cap keeps the resize below from wrapping around.
    const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(chat.scroll_back, selected.size()));
    selected.resize(selected.size() - dropped);
    const float sz = p.size_px(t.body);
    const float lh = p.line_px(t.body);
    struct Taken {
        const ChatLine* line;
        float nw;
        float ww;
        float h;
    };
    std::vector<Taken> taken;
    float total = 0;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        const ChatLine& line = **it;
        const float nw = line.name.empty() ? 0 : width_of(line.name, sz, FontChoice::InterSemiBold) + 6 * u;
        // A long name still leaves the message three font sizes of width; what then sticks out of
        // the list is cut by the clip.
        const float ww = std::max(list.width - nw, 3 * sz);
        const float h = std::max(wrapped(line.text, ww, sz, t.body.font), lh);
        // The newest line is taken even when it is taller than the list, so the list is not left
        // empty. Half a pixel of slack absorbs rounding in the sums.
        if (!taken.empty() && total + h > list.height + 0.5f) break;
        taken.push_back({&line, nw, ww, h});
        total += h + 2 * u;
    }
    // Short content sits at the bottom. `total` includes a gap after the last line, which comes
    // off here: two 20-pixel lines at unit 1 total 44, fill 42, and start 58 down in a list of
    // 100.
    float y = list.y + std::max(0.0f, list.height - (total - 2 * u));
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        const LineColours colours = open_colours(it->line->channel, p.frame.day);
        // The bottom limit matters for a single line taller than the list, which would otherwise
        // run into the input row.
        const Rect clip{list.x, y, list.width, std::min(it->h, bottom(list) - y)};
        if (it->nw > 0) {
            TextStyle name = t.body;
            name.font = FontChoice::InterSemiBold;
            if (push_text(p, it->line->name, {list.x, y, it->nw, it->h}, name, colours.name)) set_clip(p, clip);
        }
        // The box is a unit wider than the width the height was measured at, so the text needs no
        // more rows than `h` allows.
        if (push_text(p, it->line->text, {list.x + it->nw, y, it->ww + u, it->h}, t.body, colours.message)) {
            set_clip(p, clip);
        }
        y += it->h + 2 * u;
    }
}

void draw_input_row(HudPainter& p, const play::ChatPanel& chat, std::uint8_t link) {
    const HudTheme& t = p.theme;
    const float u = p.u();
    const float tf = p.tf();
    const float lh = p.line_px(t.body);
    // `link` comes from chat_link_state. States 1 and 3, drawn by draw_open as reconnecting and
    // loading, grey the field and block sending.
    const bool enabled = link == 0 || link == 2;
    if (const auto& c = p.hud.channel_button) {
        front::FrontSurface s = rounded(*c, 4 * u, t.raised);
        s.border = t.edge;
        s.border_width = u;
        p.frame.surfaces.push_back(s);
        push_focus(p, *c, 15, 0, false, 4);
        const std::string label = chat_target_label(ChatDestination{chat.box_text, chat.whisper_target, chat.reply_target,
                                                                     static_cast<std::uint8_t>(chat.channel)});
        // The width leaves room for the chevron: at unit and text factor 1 a 120-pixel button
        // gives the label 8 to 92, and the chevron starts at 96.
        push_text(p, label, {c->x + 8 * u, c->y + (c->height - lh) / 2, std::max(1.0f, c->width - 20 * u - 16 * u * tf),
                             c->height},
                  t.body, t.ink);
        const float size = 16 * u * tf;
        push_figure(p, fig(FigureKind::chevron_down), right(*c) - size - 8 * u, c->y + (c->height - size) / 2, size, t.ink);
    }
    if (const auto& f = p.hud.chat_input) {
        // The notice belongs to the field only in this send state; in other states draw_open may
        // show it as a card above the messages.
        const bool error = !chat.notice.empty() && chat.send_state == play::kChatNoticeShown;
        front::FrontSurface s = rounded(*f, 4 * u, enabled ? t.raised : t.sunken);
        s.border = error ? t.danger : enabled ? t.edge : t.edge_faint;
        s.border_width = error ? 2 * u : u;
        p.frame.surfaces.push_back(s);
        push_focus(p, *f, 16, 0, false, 4);
        const bool typed = !chat.box_text.empty();
        std::string shown = chat.box_text;
        Colour colour = t.ink;
        if (!typed) {
            colour = t.ink_faint;
            // A whisper without a target needs a name first, so the placeholder asks for that.
            shown = strings::text(chat.channel == ChatChannel::Whisper && chat.whisper_target.empty() ? "hud_name_message"
                                                                                                       : "hud_message");
        }
        float a = 0;
        float kh = 0;
        const world_hud::KeyHint enter{std::string("Enter"), 0};
        // The Enter hint appears only where a keyboard can send. Elsewhere `a` stays 0, which
        // gives the text the full width and skips the key cap below.
        if (enabled && p.hud.input_kind == hud_layout::kKeyboardMouse) {
            kh = std::max(f->height - 12 * u, 1.0f);
            a = 8 * u + key_cap_width(enter, p.hud, kh);
        }
        const float typed_width = typed ? width_of(chat.box_text, p.size_px(t.body), t.body.font) : 0;
        const float visible = std::max(1.0f, f->width - 24 * u - a);
        if (push_text(p, std::move(shown), {f->x + 12 * u, f->y + (f->height - lh) / 2, f->width - 24 * u, f->height},
                      t.body, colour)) {
            front::FrontText& text = p.frame.texts.back();
            text.wrap = false;
            // Keeps the end of a long line in view with 2 units for the caret: 300 typed in 200
            // visible scrolls by 102, which puts the end at 198. The caret's position below uses
            // the same numbers, so the two must change together.
            text.scroll = std::max(0.0f, typed_width - visible + 2 * u);
            // Stops short of the key cap, so scrolled text does not run beneath it.
            text.clip = front::Rect{f->x + 4 * u, f->y + 4 * u, std::max(0.0f, std::max(0.0f, f->width - 8 * u) - a),
                                    std::max(0.0f, f->height - 8 * u)};
        }
        if (a > 0) draw_key_cap(p, right(*f) - a, f->y + (f->height - kh) / 2, enter, kh);
        // Kind 16 is the field's own focus kind, pushed above. The caret stands at the end of the
        // text, held inside the visible part.
        if (enabled && p.state.focus.kind == 16) {
            p.frame.surfaces.push_back(rounded(
                {f->x + 12 * u + std::min(typed_width, std::max(0.0f, visible - 2 * u)), f->y + (f->height - lh) / 2, u, lh},
                0, t.ink));
        }
        if (error) {
            // The notice stands one line above the field but is aligned to the chat box, so it can
            // use more than the field's width.
            const float y = f->y - p.line_px(t.small) - 4 * u;
            const Rect& box = p.hud.chat_box;
            push_figure(p, fig(FigureKind::stop), box.x + 12 * u, y, 16 * u * tf, t.danger);
            TextStyle style = t.small;
            style.font = FontChoice::InterMedium;
            push_text(p, chat.notice, {box.x + 36 * u, y, box.width - 48 * u, p.line_px(t.small)}, style, t.danger);
        }
    }
    if (const auto& b = p.hud.send_button) {
        const bool can_send = !blank(chat.box_text) && enabled;
        front::FrontSurface s = rounded(*b, 8 * u, t.sunken);
        Colour label = t.ink_faint;
        s.border = t.edge_faint;
        s.border_width = u;
        if (can_send) {
            // Kind 17 is this button's focus kind, so the pressed fill shows while the press state
            // names it, and only when sending is possible.
            s.fill = p.state.press.kind == 17 ? t.pressed : t.ink;
            s.border = t.ink;
            s.border_width = 0;
            label = t.surface;
        }
        p.frame.surfaces.push_back(s);
        push_focus(p, *b, 17, 0, false, 8);
        TextStyle style = t.body;
        style.font = FontChoice::InterMedium;
        if (push_text(p, strings::text("chat_send"), {b->x, p.centred_y(b->y, b->height, style), b->width, p.line_px(style)},
                      style, label)) {
            p.frame.texts.back().align = 1;
        }
    }
}

// Returns the mark taken just before the quick phrases and the input row, which lets the caller
// tell those items from the panel and messages drawn earlier.
ItemMark draw_open(HudPainter& p, const play::ChatPanel& chat) {
    const HudTheme& t = p.theme;
    const float u = p.u();
    const float tf = p.tf();
    const bool day = p.frame.day;
    const Colour panel_border = day ? rgba(106, 121, 103, 87) : rgba(166, 182, 163, 77);
    front::FrontSurface panel = rounded(p.hud.chat_box, 14 * u, day ? rgba(243, 241, 230, 230) : rgba(22, 31, 27, 224));
    panel.shadow = p.shadow();
    panel.border = panel_border;
    panel.border_width = u;
    p.frame.surfaces.push_back(panel);
    draw_tabs(p, chat, panel_border);
    draw_toggle(p, p.hud.chat_toggle_button, 11, FigureKind::pin, p.state.chat.pinned);
    draw_toggle(p, p.hud.chat_size_button, 12, FigureKind::expand, p.state.chat_large);

    // A copy, trimmed from the top by the notice card and from the bottom by the newest-messages
    // button. Both trims must come before draw_messages, which fits its lines to the final height;
    // the focus area keeps the full box.
    Rect list = p.hud.chat_lines;
    push_focus(p, list, 10, 0, false, 4);
    // The card needs the large chat and the All or System tab. A notice in the kChatNoticeShown
    // state is left to the input field, so it does not appear twice.
    if (!chat.notice.empty() && chat.send_state != play::kChatNoticeShown && p.state.chat_large && (!chat.filtered || chat.channel == ChatChannel::System)) {
        const float lh = p.line_px(t.small);
        const float s = std::min(15 * u * tf, lh);
        const float tx = list.x + 10 * u + s + 6 * u;
        const float tw = std::max(1.0f, right(list) - 10 * u - tx);
        // Turns the measured height back into a row count, taking 1.35 font sizes per row: 27
        // pixels at size 10 is two rows. Longer notices are held to two.
        const float lines =
            std::clamp(std::round(wrapped(chat.notice, tw, p.size_px(t.small), t.small.font) / (p.size_px(t.small) * 1.35f)),
                       1.0f, 2.0f);
        const float ch = std::min(12 * u + lines * lh, list.height);
        front::FrontSurface card = rounded({list.x, list.y, list.width, ch}, 5 * u, t.sunken);
        card.border = t.caution;
        card.border_width = 1.2f * u;
        p.frame.surfaces.push_back(card);
        push_figure(p, fig(FigureKind::clock), list.x + 10 * u, list.y + 6 * u + (lh - s) / 2, s, t.caution);
        push_text(p, chat.notice, {tx, list.y + 6 * u, tw, lines * lh}, t.small, t.ink);
        // Capped at the list's height, so the remaining height cannot go negative.
        const float d = std::min(ch + 6 * u, list.height);
        list.y += d;
        list.height -= d;
    }
    const auto& pill = p.hud.new_messages_button;
    // The messages end 4 units above the button, and only while the list is scrolled back, the
    // same condition under which the button is drawn.
    if (pill && chat.scroll_back != 0) list.height = std::max(0.0f, pill->y - 4 * u - list.y);

    const std::uint8_t link = chat_link_state(chat);
    // Both of these states replace the messages, even when lines are already present.
    if (link == 1) {
        const float size = 16 * u * tf;
        push_figure(p, fig(FigureKind::no_signal), list.x, list.y, size, t.muted);
        push_text(p, strings::text("hud_chat_reconnecting"), {list.x + size + 8 * u, list.y, list.width - size - 8 * u, list.height},
                  t.body, t.muted);
    } else if (link == 3) {
        push_text(p, strings::text("hud_loading_messages"), list, t.body, t.ink_soft);
    } else {
        draw_messages(p, chat, list);
    }

    if (pill && chat.scroll_back != 0) {
        p.frame.surfaces.push_back(rounded(*pill, 999 * u, t.accent));
        push_focus(p, *pill, 13, 0, false, 999);
        const float s = 12 * u * tf;
        push_figure(p, fig(FigureKind::arrow_down), pill->x + 10 * u, pill->y + (pill->height - s) / 2, s, t.on_accent);
        if (push_text(p, strings::text("hud_chat_newest"),
                      {pill->x + 10 * u + s, p.centred_y(pill->y, pill->height, t.tiny), pill->width - 20 * u - s,
                       p.line_px(t.tiny)},
                      t.tiny, t.on_accent)) {
            p.frame.texts.back().align = 1;
        }
    }

    // From here on the input: its phrases and its row.
    const ItemMark input = mark_of(p.frame);
    // Texts for the quick phrase boxes, matched by position; a box past the third repeats the last
    // phrase.
    static constexpr std::string_view kPhrases[] = {"hud_quick_on_my_way", "hud_quick_thanks", "hud_quick_wait"};
    for (std::size_t k = 0; k < p.hud.quick_phrases.size(); ++k) {
        const Rect& q = p.hud.quick_phrases[k];
        front::FrontSurface s = rounded(q, 999 * u, t.raised);
        s.border = t.edge;
        s.border_width = u;
        p.frame.surfaces.push_back(s);
        push_focus(p, q, 14, k, false, 999);
        if (push_text(p, strings::text(kPhrases[std::min<std::size_t>(k, 2)]),
                      {q.x + 6 * u, p.centred_y(q.y, q.height, t.small), q.width - 12 * u, q.height}, t.small, t.ink)) {
            front::FrontText& text = p.frame.texts.back();
            text.align = 1;
            text.wrap = false;
            text.clip = to_front(q);
        }
    }

    // The system channel cannot be written to, so a note takes the place of the whole input row,
    // at the field's height and the box's width.
    if (chat.channel != ChatChannel::System) {
        draw_input_row(p, chat, link);
    } else if (const auto& f = p.hud.chat_input) {
        const Rect& box = p.hud.chat_box;
        push_text(p, strings::text("hud_system_read_only"), {box.x + 12 * u, f->y, box.width - 24 * u, f->height}, t.small,
                  t.ink_soft);
    }
    return input;
}

// One line as laid out: `nw` is the name's width with its 6-unit gap, or 0 without a name, `ww`
// the message's wrap width and `h` the height granted. `line` points into the chat panel, which
// must outlive it.
struct Taken {
    const ChatLine* line;
    float nw;
    float ww;
    float h;
};

// The recent lines that fit the box, newest first, with their total height.
std::vector<Taken> recent_lines(const HudPainter& p, const play::ChatPanel& chat, float& total) {
    const Rect r = p.hud.recent_box;
    const HudTheme& t = p.theme;
    const float u = p.u();
    const float sz = p.size_px(t.body);
    const float lh = p.line_px(t.body);
    const float uw = std::max(1.0f, r.width - 12 * u);
    std::vector<Taken> taken;
    total = 0;
    for (auto it = chat.lines.rbegin(); it != chat.lines.rend(); ++it) {
        // Lines faded out are passed over without ending the walk, so older visible ones can still
        // be taken; the negated test also drops a NaN opacity.
        if (!(it->opacity > 0)) continue;
        const float nw = it->name.empty() ? 0 : width_of(it->name, sz, FontChoice::InterSemiBold) + 6 * u;
        const float ww = std::max(uw - nw, 3 * sz);
        const float th = std::clamp(wrapped(it->text, ww, sz, t.body.font), lh, 2 * lh);
        const float room = r.height - total + 0.5f;
        if (room < lh) break;
        // A message gets at most two rows, and one when two no longer fit. With 20-pixel rows in a
        // 60-pixel box, a first message of 40 leaves 20.5 with the slack, so a second two-row
        // message is cut to 20 and the walk ends.
        const float h = th <= room ? th : lh;
        taken.push_back({&*it, nw, ww, h});
        total += h;
    }
    return taken;
}

void draw_recent(HudPainter& p, const play::ChatPanel& chat) {
    const Rect r = p.hud.recent_box;
    if (!(r.width > 0) || !(r.height > 0)) return;
    const HudTheme& t = p.theme;
    const float u = p.u();
    const float sz = p.size_px(t.body);
    float total = 0;
    const std::vector<Taken> taken = recent_lines(p, chat, total);
    // Without gaps between lines, `total` is the exact height of the block, which hangs from the
    // top or rests on the bottom of the box.
    float y = p.hud.recent_at_top ? r.y : r.y + r.height - total;
    const Colour strip_colour = rgba(8, 14, 11);
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
        // Scales the strip, its shadow, the text and the text shadow alike, so a line fades as
        // one; the clamp keeps values above 1 from raising the alphas.
        const float o = std::clamp(it->line->opacity, 0.0f, 1.0f);
        const LineColours colours = recent_colours(it->line->channel);
        // Unwrapped width, which lets the strip hug a short message: a 40 name and a 100 message
        // at unit 1 give 153. A wrapped message uses its full column, up to the box's width.
        const float single = width_of(it->line->text, sz, t.body.font);
        front::FrontSurface strip =
            rounded({r.x, y, std::min(it->nw + std::min(single, it->ww) + u + 12 * u, r.width), it->h}, 8 * u,
                    with_alpha(strip_colour, 0.26f * o));
        strip.shadow = front::SurfaceShadow{with_alpha(strip_colour, 0.2f * o), {0, 0}, 8 * u};
        p.frame.surfaces.push_back(strip);
        const Colour text_shadow = with_alpha(strip_colour, 0.94f * o);
        if (it->nw > 0) {
            TextStyle name = t.body;
            name.font = FontChoice::InterSemiBold;
            const Rect at{r.x + 6 * u, y, it->nw, it->h};
            if (push_text(p, it->line->name, at, name, with_alpha(colours.name, o))) {
                p.frame.texts.back().clip = to_front(at);
                p.frame.texts.back().shadow = text_shadow;
            }
        }
        const Rect at{r.x + 6 * u + it->nw, y, it->ww + u, it->h};
        if (push_text(p, it->line->text, at, t.body, with_alpha(colours.message, o))) {
            p.frame.texts.back().clip = to_front(at);
            p.frame.texts.back().shadow = text_shadow;
        }
        y += it->h;
    }
}

}  // namespace

std::uint8_t chat_link_state(const play::ChatPanel& chat) {
    // A line awaiting its answer leaves the list and the field usable.
    return chat.send_state == play::kChatAwaitingAnswer ? 0 : chat.send_state;
}

// The area the chat takes up, or nothing when it would show nothing. For recent lines it runs the
// same recent_lines as the drawing, with a scratch frame that serves only to build a painter. The
// width is the whole box, though the strips may be narrower.
std::optional<Rect> chat_block_size(const hud_layout::HudFrame& hud, const world_hud::WorldHudState& state) {
    const play::ChatPanel& chat = state.chat;
    if (chat.open || chat.shown) {
        const Rect& box = hud.chat_box;
        if (!(box.width > 0) || !(box.height > 0)) return std::nullopt;
        return box;
    }
    const Rect& r = hud.recent_box;
    if (!(r.width > 0) || !(r.height > 0)) return std::nullopt;
    front::FrontFrame scratch;
    const HudPainter p = make_painter(scratch, hud, state);
    float total = 0;
    if (recent_lines(p, chat, total).empty() || !(total > 0)) return std::nullopt;
    return Rect{r.x, hud.recent_at_top ? r.y : r.y + r.height - total, r.width, total};
}

// With only recent lines there is no input, so the mark is taken at the end and no chat item
// follows it.
ItemMark draw_chat_panel(HudPainter& p) {
    const play::ChatPanel& chat = p.state.chat;
    if (chat.open || chat.shown) return draw_open(p, chat);
    draw_recent(p, chat);
    return mark_of(p.frame);
}

}  // namespace qm::parts
