/*
 * Measures the HUD's texts and turns them into the sizes the layout works from. hud_model lays the
 * frame out once to learn the unit, text factor and available room, fills in the widths that
 * depend on them, then lays it out again to measure the status column at its real width. When a
 * level entry is asked for, two more layouts decide whether the taller column may be used. The
 * metrics are passed by value and returned, so the caller's copy is untouched, and a field with
 * nothing to measure is either cleared or keeps the value it came with.
 */
#include "qm_client/hud/parts/model.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qm_client/hud/parts/chat_command.hpp"
#include "qm_client/hud/parts/text.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::parts {

using hud_layout::HudFrame;
using hud_layout::HudMetrics;
using hud_layout::Rect;
using text::FontChoice;

namespace {

constexpr FontChoice kRegular = FontChoice::InterRegular;
constexpr FontChoice kMedium = FontChoice::InterMedium;
constexpr FontChoice kSemiBold = FontChoice::InterSemiBold;
constexpr FontChoice kBold = FontChoice::InterBold;

float measured_width(std::string_view text, float size, FontChoice font) { return text::measure_width(text, size, font, 0); }

float key_width(std::string_view key, float size, FontChoice font) { return measured_width(strings::text(key), size, font); }

// Lines of a wrapped text, halves rounded away from zero.
float rounded_line_count(std::string_view text, float wrap, float size, FontChoice font) {
    // Takes a line to be 1.35 times the text size. At size 13 that is 17.55, so a height of 35.1
    // gives 2 lines.
    return std::round(text::measure_wrapped(text, wrap, size, font, 0) / (size * 1.35f));
}

// A channel that is neither whisper nor system reads as say.
std::string channel_name(std::uint8_t channel) {
    switch (channel) {
        case kWhisper: return strings::text("hud_channel_whisper");
        case kSystem: return strings::text("hud_channel_system");
        default: return strings::text("hud_channel_say");
    }
}

bool positive(const Rect& r) { return r.width > 0 && r.height > 0; }

// An empty box collides with nothing, so pieces without a size do not count as obstacles.
bool strict_overlap(const Rect& a, const Rect& b) {
    return positive(a) && positive(b) && hud_layout::overlaps(a, b);
}

// Exact comparison works here because both frames come from the same layout call with metrics that
// differ only in the status height.
bool same(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Two absent boxes are the same; a box that appears or vanishes is a change.
bool same(const std::optional<Rect>& a, const std::optional<Rect>& b) {
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// A taller status column is taken only when it moves nothing and the recent lines under it
// run into nothing.
bool level_entry_fits(const HudFrame& low, const HudFrame& high) {
    // The round menu button is the rail's first square; the interface button is not tested.
    const std::optional<Rect> HudFrame::*pieces[] = {&HudFrame::center_pill, &HudFrame::bar,
                                                     &HudFrame::rail_menu, &HudFrame::rail,
                                                     &HudFrame::jump_button, &HudFrame::roll_button,
                                                     &HudFrame::rail_map, &HudFrame::rail_bags,
                                                     &HudFrame::rail_chat};
    // Recent lines without a width are not shown, so there is nothing for them to run into.
    if (high.recent_box.width > 0) {
        std::vector<Rect> others{high.glance_box, high.status_box, hud_layout::glance_second_rect(high)};
        for (auto piece : pieces)
            if (high.*piece) others.push_back(*(high.*piece));
        for (const Rect& o : others)
            if (strict_overlap(high.recent_box, o)) return false;
    }
    for (auto piece : pieces)
        if (!same(low.*piece, high.*piece)) return false;
    // The status box's height is left out on purpose, since growing is what is being tried. Its
    // place and width must hold.
    return same(low.glance_box, high.glance_box) && same(low.chat_box, high.chat_box) &&
           low.status_box.x == high.status_box.x && low.status_box.y == high.status_box.y &&
           low.status_box.width == high.status_box.width;
}

}  // namespace

// Measures the window of at most six lines that the scroll position shows, without drawing them.
// Filtering comes first, so the scroll counts only lines that pass it.
ChatLinesBlock wrap_chat_lines(std::span<const ChatLineView> lines, bool filtered, std::uint8_t channel,
                               std::uint64_t scroll, float chat_width, float u, float t) {
    const float ut = u * t;
    std::vector<const ChatLineView*> shown;
    for (const ChatLineView& line : lines)
        if (!filtered || line.channel == channel) shown.push_back(&line);
    const std::uint64_t n = shown.size();
    const std::uint64_t back = std::min<std::uint64_t>(scroll, n) + 6;
    const std::uint64_t start = n > back ? n - back : 0;
    ChatLinesBlock block;
    for (std::uint64_t i = start; i < std::min<std::uint64_t>(start + 6, n); ++i) {
        const ChatLineView& line = *shown[i];
        const float prefix =
            measured_width(channel_name(line.channel) + " " + std::string(line.author), 15 * ut, kMedium);
        // The message wraps in what the channel and author leave free. The floor of 45 text units
        // keeps a long author name from leaving no width or a negative one.
        const float wrap = std::max(chat_width - 24 * u - (prefix + 12 * u), 45 * ut);
        const float h = text::measure_wrapped(line.message, wrap, 15 * ut, kRegular, 0);
        // The gap goes before every line but the first, and a short message still takes a full row
        // of 20 text units.
        block.height += (block.lines > 0 ? 4 * u : 0.0f) + std::max(h, 20 * ut);
        ++block.lines;
    }
    return block;
}

// Gaps go only between entries that have a height. With unit 1, heights 30, 0 and 20 give 30 + 20
// + 8 = 58; a single entry gets no gap, and none gives 0.
float stack_height(float unit, std::span<const float> heights) {
    float total = 0;
    int shown = 0;
    for (float h : heights) {
        if (!(h > 0)) continue;
        total += h;
        ++shown;
    }
    return shown > 1 ? total + 8 * unit * float(shown - 1) : total;
}

// Shortens the card's detail to the lines allowed, cutting at word ends, and returns the heights
// of title and detail. The title is never cut, so its height follows its full line count.
CardFit fit_card_text(const HudFrame& frame, const CardView& card, float width) {
    const float u = frame.unit;
    const float ut = u * frame.text_factor;
    // What the card's padding and fixed parts leave for text. hud_model adds the same amounts when
    // it picks the status width, so the two must change together.
    const float a = std::max(width - 24 * u - 18 * ut - 6 * u, 1.0f);
    const float size = 13 * ut;
    const float allowed =
        frame.text_factor >= 1.5f && frame.device_class == hud_layout::kSystemSafeArea ? 1.0f : 2.0f;
    CardFit out;
    out.detail = std::string(card.detail);
    if (rounded_line_count(card.detail, a, size, kRegular) > allowed) {
        // Cut points: the end of the first word, then every white space after it.
        std::vector<std::size_t> cuts;
        bool in_word = false;
        for (std::size_t pos = 0; pos < card.detail.size();) {
            const std::size_t at = pos;
            const std::optional<char32_t> c = text_rules::decode_next(card.detail, pos);
            // Text that does not decode ends the search; the cuts found so far are still used.
            if (!c) break;
            const bool space = text_rules::is_white_space(*c);
            // White space before the first word gives no cut, and each space of a run gives its
            // own: "ab  cd" is cut at 2 and 3. The position is the byte offset of the space, so
            // the cut text ends before it.
            if (space && (in_word || !cuts.empty())) cuts.push_back(at);
            if (!space) in_word = true;
        }
        const auto cut_at = [&](std::size_t pos) { return cut_with_ellipsis(card.detail, pos); };
        const auto fits = [&](std::size_t pos) { return rounded_line_count(cut_at(pos), a, size, kRegular) <= allowed; };
        // Checked before the search because the search takes it as given that the first cut fits.
        // When even one word is too long, only the ellipsis is left.
        if (cuts.empty() || !fits(cuts.front())) {
            out.detail = "…";
        } else {
            std::size_t lo = 0;  // fits
            std::size_t hi = cuts.size();
            // Halves the range while cuts[lo] fits and cuts[hi] does not, or hi is past the end.
            // This relies on a longer cut never taking fewer lines than a shorter one.
            while (hi - lo > 1) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (fits(cuts[mid])) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
            out.detail = cut_at(cuts[lo]);
        }
    }
    out.title_height = rounded_line_count(card.title, a, size, kMedium) * 18 * ut;
    // Rows are 18 text units high, a little over the 17.55 that measuring assumes. The cap holds
    // the height to the allowed lines whatever the cut text measures.
    out.detail_height = std::min(rounded_line_count(out.detail, a, size, kRegular), allowed) * 18 * ut;
    return out;
}

// Size of a plain prompt: an optional key chip, a label with the target's name, and a description
// below. The width is settled first because the description wraps inside it.
PromptSize prompt_size(const HudFrame& frame, const PromptView& prompt, float ui_scale, const ChipWidth& chip_width) {
    const float u = frame.unit;
    const float ut = u * frame.text_factor;
    const bool tv = frame.device_class == hud_layout::kTv;
    const bool touch = frame.input_kind == hud_layout::kTouch;
    const float room = frame.pill_room;
    float v = 0;
    float d_total = 0;
    bool wraps = false;
    std::string label;
    bool labelled = true;
    // An opening prompt has no key chip, so v stays 0 on every kind of input.
    if (prompt.kind == 3) {
        label = prompt.opening_label.empty() ? strings::text("hud_opening") : std::string(prompt.opening_label);
    } else if (touch) {
        label = std::string(prompt.action_label);
    } else {
        const KeyChipView chip = prompt.chip.value_or(KeyChipView{});
        v = 8 * u + chip_width((tv ? 13 : 12) * ut, u, chip, 22 * ut);
        // With no key bound, the "no key" text takes the place of both label and target name, so
        // the name can not wrap either.
        if (chip.label.empty()) {
            d_total = 24 * ut + key_width("hud_no_key", 17 * ut, kMedium);
            labelled = false;
        } else {
            label = std::string(prompt.action_label);
        }
    }
    if (labelled) {
        const float d = measured_width(label, 17 * ut, kMedium);
        const float e = measured_width(prompt.target_name, 15 * ut, kRegular);
        d_total = 4 * u + 8 * u + d + e;
        // The target's name moves to a second row when everything on one line would be wider than
        // the room. Without a name there is nothing to move.
        wraps = !prompt.target_name.empty() && 24 * u + v + d_total > room;
    }
    PromptSize out;
    out.width = std::min(24 * u + v + d_total, room);
    float extra = 0;
    if (!prompt.description.empty()) {
        const float h = text::measure_wrapped(prompt.description, std::max(out.width - 48 * u, 1.0f), 13 * ut, kMedium, 0);
        extra = std::max(h, 18 * ut) + 4 * u;
    }
    // With u and ut at 1, a bare prompt comes to 16 + 22 = 38 and the minimum of 40 wins; a
    // wrapped name adds 22 and gives 60. Touch has its own minimum of 44 times the interface
    // scale.
    out.height = std::max((wraps ? 2 * u + 20 * ut : 0.0f) + extra + 16 * u + 22 * ut, touch ? 44 * ui_scale : 40 * u);
    out.name_wrapped = wraps;
    return out;
}

// The order of steps matters: the widths must be set before the second layout, and the chat height
// before the level entry is tried, because each layout reads the metrics as they stand.
HudModel hud_model(HudMetrics m, const ModelInputs& in, const ChipWidth& chip_width) {
    // Cleared so that sizes left from an earlier pass do not shape the first layout. Only the
    // progress panel sets them again.
    m.pill_label_size.reset();
    m.pill_size.reset();
    const HudFrame first = hud_layout::hud_frame(m);
    const float u = first.unit;
    const float t = first.text_factor;
    const float ut = u * t;
    const float s = hud_layout::scales(m).s;
    const float s44 = 44 * s;
    const bool tv = first.device_class == hud_layout::kTv;
    const bool touch = m.input_kind == hud_layout::kTouch;
    const float small = (tv ? 13 : 12) * ut;
    const float region = first.content.width;
    const float chat_width = first.chat_box.width;
    const float room = first.pill_room;

    // Rail buttons: an icon, padding and the label.
    float rail = 0;
    // The three rail buttons share the width of the widest label, and never go below 44 scaled
    // units.
    for (std::string_view key : {"items_open", "chat_open", "hud_rail_map"})
        rail = std::max(rail, 24 * u + 8 * u + 16 * ut + key_width(key, 17 * ut, kMedium));
    m.rail_width = std::max(rail, s44);
    m.jump_label_width = std::max(24 * u + 8 * u + 20 * ut + key_width("jump", 17 * ut, kMedium), s44);

    if (m.input_kind == hud_layout::kKeyboardMouse) {
        std::array<float, 3> widths{};
        const std::string_view keys[] = {"bar_tier_base", "bar_tier_shift", "bar_tier_ctrl"};
        // Measured in capitals, since upper case is wider than the stored text.
        for (std::size_t i = 0; i < 3; ++i)
            widths[i] = measured_width(text::upper_case(strings::text(keys[i])), small, kBold) + 12 * u;
        m.tier_labels = widths;
    } else {
        m.tier_labels.reset();
    }

    // A sample countdown. Buttons that may show it are made wide enough for it as well as for
    // their usual text, so they need not change size when it appears.
    const std::string countdown = strings::text_with("hud_roll_seconds", {{"seconds", "2.0"}});
    if (!in.roll_key.empty() && !in.jump_key.empty()) {
        // The setting as stored, not the clamped factor.
        const float k = (m.text_scale * 14 + 6 + 20) * u;
        // With a text scale of 1, k is 14 + 6 + 20 = 40 units. Both keys must be named; if either
        // is missing, the pair of widths is cleared.
        m.bar_button_widths = std::array<float, 2>{
            std::max(measured_width(countdown, 13 * ut, kMedium), measured_width(in.roll_key, 13 * ut, kMedium)) + k,
            std::max(measured_width(in.jump_key, 13 * ut, kMedium), 0.0f) + k};
    } else {
        m.bar_button_widths.reset();
    }
    m.roll_label_width = std::max(
        24 * u + 8 * u + 20 * ut +
            std::max(key_width("action_roll", 17 * ut, kMedium), measured_width(countdown, 17 * ut, kMedium)),
        s44);
    m.send_button_width = std::max(std::max(key_width("chat_send", 15 * ut, kMedium) + 24 * u, 50 * u), s44);
    float tab = 0;
    for (std::string_view key : {"hud_channel_all", "hud_channel_say", "hud_channel_whisper", "hud_channel_system"})
        tab = std::max(tab, key_width(key, 13 * ut, kSemiBold));
    m.tab_label_width = tab;
    // The label is worked out from what is being typed as well as from the chosen channel, so this
    // width can change while the player types.
    const std::string target =
        chat_target_label({in.typed, in.whisper_target, in.reply_name, in.chat_channel});
    m.channel_button_width = measured_width(target, 15 * ut, kRegular) + 22 * u + 16 * ut;

    // The prompt, and the progress panel above it.
    std::optional<std::array<float, 2>> prompt;
    if (in.prompt) {
        const PromptView& p = *in.prompt;
        float w0 = 0;
        float h0 = 0;
        if (p.card) {
            const float wrap = std::max(std::min(320 * ut, room) - 48 * u, 1.0f);
            // An empty text still takes one line, so the card keeps its shape.
            const float desc = std::max(rounded_line_count(p.description, wrap, 15 * ut, kMedium), 1.0f);
            const float label = std::max(rounded_line_count(p.action_label, wrap, 17 * ut, kMedium), 1.0f);
            w0 = std::min(320 * ut, room);
            // With u and ut at 1, no TV and one line each, this is 20 + 16 + 20 + 12 + 12 + 42 +
            // 20 = 142. On touch the button part is at least s44.
            h0 = desc * 20 * ut + (tv ? 18 : 16) * ut + 20 * u + 12 * u + 12 * u +
                 std::max(label * 22 * ut + 20 * u, touch ? s44 : 0.0f) + 20 * u;
        } else if (p.kind == 2 && !p.description.empty()) {
            // The extra unit on top of the 28 of padding gives the text some slack, so it does not
            // wrap at exactly its own width.
            w0 = std::min({measured_width(p.description, 13 * ut, kMedium) + u + 28 * u, 360 * ut, room});
            const float n = std::max(rounded_line_count(p.description, std::max(w0 - 28 * u, 1.0f), 13 * ut, kMedium), 1.0f);
            h0 = n * 18 * ut + 16 * u;
        } else {
            const PromptSize size = prompt_size(first, p, s, chip_width);
            w0 = size.width;
            h0 = size.height;
            // The progress bar needs at least 224 units of width, if the room allows, and adds its
            // own height and gap below.
            if (p.progress != 0) {
                w0 = std::max(w0, std::min(224 * u, room));
                h0 += 6 * u + 6 * ut;
            }
        }
        m.center_pill_width = w0;
        m.center_pill_height = h0;
        m.center_pill_middle = p.card;
        prompt = std::array<float, 2>{w0, h0};
    }
    if (in.progress_panel) {
        const float pw = std::min(240 * ut, region);
        const float ph = 6 * ut + 22 * u + 18 * ut;
        m.pill_label_size = std::array<float, 2>{pw, ph};
        m.pill_size = prompt;
        // Replaces the prompt's own size set above with that of prompt and panel stacked. With u
        // and ut at 1 the panel is 46 high, so a prompt of 40 gives 40 + 8 + 46 = 94.
        m.center_pill_width = prompt ? std::max((*prompt)[0], pw) : pw;
        m.center_pill_height = prompt ? (*prompt)[1] + 8 * u + ph : ph;
        m.center_pill_shown = true;
    }

    // The collapsed chat row: label, key chip and unread badge.
    float chip = 0;
    if (m.input_kind == hud_layout::kKeyboardMouse && in.chat_chip) chip = chip_width(small, u, *in.chat_chip, 22 * ut) + 8 * u;
    float badge = 0;
    // The three channels' counts are added up; at 0 the badge takes no width, not even its
    // padding.
    const std::uint64_t unread = in.unread[0] + in.unread[1] + in.unread[2];
    if (unread > 0) {
        const std::string count = std::to_string(unread);
        badge = measured_width(strings::text_with("hud_chat_new", {{"count", count}}), small, kRegular) + 16 * u;
    }
    m.chat_row_width = badge + 24 * u + key_width("chat_open", 17 * ut, kMedium) + chip;

    if (in.interface_chip) {
        // The chip fits inside the button less 8 units above and below. Before the layout has
        // placed a button, a height of 40 units stands in.
        const float min_height = (first.interface_button ? first.interface_button->height : 40 * u) - 16 * u;
        const float k = chip_width(small, u, *in.interface_chip, min_height);
        m.interface_button_width = k + 24 * u + 8 * u + key_width("hud_interface", 17 * ut, kMedium) + 4 * u;
    }

    // The measured width is used only for a card standing alone: a status line, no card or this
    // device class leaves the width to the layout.
    if (in.status != 0 || !in.first_card || m.device_class == hud_layout::kSystemSafeArea) {
        m.status_width.reset();
    } else {
        const float text_w = std::max(measured_width(in.first_card->title, 13 * ut, kMedium),
                                      measured_width(in.first_card->detail, 13 * ut, kRegular));
        // The region is applied after the clamp, so a narrow screen wins over the 192 minimum.
        // With u and ut at 1, a text of 100 needs 149 and gets 192.
        m.status_width = std::min(std::clamp(text_w + 24 * u + 18 * ut + 6 * u + u, 192 * ut, 320 * ut), region);
    }

    // The status column, measured in the frame it will sit in.
    const HudFrame second = hud_layout::hud_frame(m);
    // These come from the second layout, where the status width set above has taken effect. A card
    // measured in the first frame could wrap differently.
    const float u2 = second.unit;
    const float ut2 = u2 * second.text_factor;
    std::vector<float> entries;
    // A status line takes the card's place; the two are never stacked.
    if (in.status != 0) {
        entries.push_back(12 * u2 + 18 * ut2);
    } else if (in.first_card) {
        const CardFit fit = fit_card_text(second, *in.first_card, second.status_box.width);
        entries.push_back(fit.title_height + fit.detail_height + 16 * u2);
    }
    if (in.breath) entries.push_back(6 * ut2 + 22 * u2 + 18 * ut2);
    // Always set, to 0 when there are no entries; the level entry below reads it without a check.
    m.status_height = stack_height(u2, entries);

    if (in.chat_open || in.chat_glance) {
        const float row = std::max(32 * ut, touch ? s44 : 32 * u);
        const ChatLinesBlock block = wrap_chat_lines(in.chat_lines, in.chat_filtered, in.chat_channel, in.scroll,
                                                     chat_width, u, t);
        float total = block.height;
        // An empty chat still keeps one row of text.
        total = std::max(total, 20 * ut);
        if (!in.chat_notice.empty()) total += 4 * u + 18 * ut;
        m.chat_height = 2 * row + 52 * u + total;
    }

    // Tries the column with one more entry. The trial works on a copy, so the metrics keep the
    // lower height unless the taller frame leaves the other pieces where they were.
    if (in.level_entry) {
        const float h3 = *m.status_height;
        entries.push_back(12 * u2 + 18 * ut2);
        HudMetrics taller = m;
        taller.status_height = stack_height(u2, entries);
        if (level_entry_fits(hud_layout::hud_frame(m), hud_layout::hud_frame(taller))) {
            m.status_height = taller.status_height;
        } else {
            m.status_height = h3;
        }
    }
    return m;
}

}  // namespace qm::parts
