// The panel's footer strip and the bodies of the Overview and Talk tabs, with the on-screen
// keyboard that replaces the Talk body.

#include "qm_client/play/townsfolk/panel/sections.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::townsfolk::panel {

namespace {

// The glyph before a warning notice of the transcript.
constexpr std::uint8_t kWarningGlyph = 44;


namespace k = command_kind;
using text::FontChoice;

// Draws a heading at y in a box one line high, 1.35 times the small size. y is not handed back, so
// callers step past the heading themselves by 1.35f * s.small plus 6 * u, and the two line heights
// have to stay equal.
void overline(Section& out, const Geometry& g, std::string_view key, const Colour& colour, float y) {
    const PanelStyle& s = g.style;
    front::FrontText& t = out.layer.text(qm::text::upper_case(strings::text(key)),
                                         {g.content_x, y, g.content_width, 1.35f * s.small}, s.small, colour,
                                         FontChoice::InterSemiBold, false, 0);
    t.letter_spacing = 1.2f * s.u;
}

// True when the vendor in the market state is the resident being talked to and has goods. A vendor
// left over from another resident, or one with an empty list, yields no shop button in
// overview_body.
bool stock_here(const play::Play& p) {
    const auto& v = p.market.vendor;
    return p.townsfolk.talk && v && v->resident == p.townsfolk.talk->resident && !v->goods.empty();
}

}  // namespace

// Adds 24 * u of padding plus 1 to the measured label, raises that to s.control, then caps it at
// the content width. The cap comes last, so it wins even over s.control. With u = 1, control = 44
// and width 300, a 50 wide label gives 75 and a 10 wide one gives 44. Pass the same primary flag
// as the button's style, since it picks the font that is measured.
float button_width(const Geometry& g, std::string_view label, bool primary) {
    const PanelStyle& s = g.style;
    const float w = text::measure_width(label, s.heading, primary ? FontChoice::InterSemiBold : FontChoice::InterRegular, 0.0f);
    return std::min(std::max(24 * s.u + w + 1, s.control), g.content_width);
}

// The rule along the top of a footer that has a height, the Quests tab's too.
static void separate_footer(Section& footer, const Geometry& g) {
    // The height must be final before this runs, as a zero height is how an empty footer avoids
    // getting a stray line. The rule spans the panel's width, not the narrower content column.
    if (footer.height > 0.0f) {
        footer.layer.box({g.panel_x, 0.0f, g.panel_width, g.style.u}, 0.0f, g.style.row_colour(8), kClear, 0.0f);
    }
}

// Lays out one tab's footer from the top down with cursor as the next free y. Each branch that
// places something ends by adding s.gap and sets any; the shared tail then removes that last gap.
// Coordinates start at the footer's own top.
Section footer(const play::Play& p, const Geometry& g) {
    const Townsfolk& t = p.townsfolk;
    const PanelStyle& s = g.style;
    const float u = s.u;
    const float W = g.content_width;
    const float R = s.row;
    const float cx = g.content_x;
    const float right = cx + W;
    Section out;
    float cursor = 12 * u;
    bool any = false;
    // The Quests tab builds its own section with its own height, so it gets the rule and leaves
    // before the shared height calculation below.
    if (g.tab == tab::Quests) {
        Section quests = quests_footer(p, g);
        separate_footer(quests, g);
        return quests;
    }
    if (g.tab == tab::Overview) {
        std::string label = strings::text("townsfolk_goodbye");
        world_hud::KeyHint hint = world_hud::key_glyph(g.input_kind, 4, p.front_bindings);
        // The front bindings are asked first and the walk bindings serve as a fallback. The hint
        // has to join the label before button_width measures it, or the button would be too narrow
        // for its text.
        if (!hint.label) hint = world_hud::key_glyph(g.input_kind, 4, p.walk_bindings);
        if (hint.label) label += " (" + *hint.label + ")";
        const float b = button_width(g, label, false);
        if (p.snapshot.coin) {
            const std::string purse = strings::text("npc_purse");
            const float pw = text::measure_width(purse, s.body, FontChoice::InterRegular, 0.0f);
            // With no layer given, this call serves for its returned width, which the wrap test
            // below needs. The later call passes the layer and a real position to draw the same
            // amount.
            const float c = draw_coins(s, *p.snapshot.coin, 0.0f, 0.0f, s.body, nullptr);
            out.layer.text(purse, {cx, cursor + (R - 1.35f * s.body) / 2, pw + 1, 1.35f * s.body}, s.body,
                           s.row_colour(6), FontChoice::InterRegular, false, 0);
            draw_coins(s, *p.snapshot.coin, cx + pw + 1 + 8 * u, cursor + R / 2, s.body, &out.layer);
            // The purse and the button share a row while they fit. With u = 1, purse text 60,
            // coins 70, gap 8 and button 160 the sum is 8 + 61 + 70 + 8 + 160 = 307, so at W = 300
            // the button drops to the next row.
            if (8 * u + pw + 1 + c + s.gap + b > W) cursor += R;
        }
        out.elements.push_back(panel_element(std::move(label), TownsfolkCommand::of(k::Goodbye),
                                             {right - b, cursor, b, R}, style::Secondary, true));
        cursor += R + s.gap;
        any = true;
    } else if (g.tab == tab::Shop) {
        const std::string hint = strings::text("npc_sell_pick");
        // When the grids lie beside each other both sides are already visible, so the button that
        // swaps stock and bags is left out and the hint takes the full width.
        const bool toggle = grid_place(p, g) != GridPlace::Beside;
        float toggle_w = 0.0f;
        std::string toggle_label;
        float hint_w = W;
        bool own_row = !toggle;
        if (toggle) {
            toggle_label = strings::text(t.bags_shown ? "npc_stock" : "npc_your_bags");
            // The extra 0.8f * s.heading + 12 * u leaves room for the trailing mark set on the
            // element below, which button_width knows nothing of.
            toggle_w = std::min(0.8f * s.heading + button_width(g, toggle_label, false) + 12 * u, W);
            hint_w = W - toggle_w - s.gap;
            // A hint squeezed under two fifths of the width moves to a row of its own above the
            // button. With W = 300, gap 8 and a toggle of 180, 112 is left, which is below 120, so
            // the hint gets all 300 and the button follows underneath.
            if (hint_w < 0.4f * W) {
                hint_w = W;
                own_row = true;
            }
        }
        const float h = text::measure_wrapped(hint, hint_w, s.body, FontChoice::InterRegular, 0.0f);
        // Beside the button, a short hint is centred on the row. One taller than R starts at the
        // cursor instead of rising above it, and the row then advances by the larger of R and h.
        const float hint_y = own_row ? cursor : cursor + std::max(0.0f, R - h) / 2;
        out.layer.text(hint, {cx, hint_y, hint_w, h}, s.body, s.row_colour(6), FontChoice::InterRegular, true, 0);
        if (!toggle) {
            cursor += h + s.gap;
        } else {
            if (own_row) cursor += h + 6 * u;
            PanelElement e =
                panel_element(std::move(toggle_label), TownsfolkCommand::of(k::ShopSide),
                              {right - toggle_w, cursor, toggle_w, R}, style::Secondary,
                              !t.talk || t.talk->in_reach);
            e.trailing = 22;
            out.elements.push_back(std::move(e));
            cursor += own_row ? R + s.gap : std::max(R, h) + s.gap;
        }
        any = true;
    } else if (g.tab == tab::Talk && t.talk) {
        const TownsfolkTalk& talk = *t.talk;
        if (talk.ended) {
            std::string again = strings::text("townsfolk_again");
            std::string close = strings::text("hud_close");
            // Both widths are taken here because the labels are moved into the elements just below
            // and are no longer usable afterwards.
            const float b1 = button_width(g, again, false);
            const float b2 = button_width(g, close, true);
            const float total = b1 + s.gap + b2;
            PanelElement first = panel_element(std::move(again), TownsfolkCommand::of(k::TalkAgain),
                                               {}, style::Secondary, talk.can_talk_again);
            PanelElement second = panel_element(
                std::move(close), TownsfolkCommand::of(k::CloseEnded), {}, style::Primary, true);
            // The pair sits right-aligned on one row when it fits; otherwise each button takes a
            // full-width row, talk again first. The elements were created with empty rectangles,
            // so both branches must set all four values of each.
            if (total <= W) {
                first.x = cx + W - total;
                second.x = first.x + b1 + s.gap;
                first.y = second.y = cursor;
                first.width = b1;
                second.width = b2;
                first.height = second.height = R;
                cursor += R + s.gap;
            } else {
                first.x = second.x = cx;
                first.width = second.width = W;
                first.height = second.height = R;
                first.y = cursor;
                cursor += R + s.gap;
                second.y = cursor;
                cursor += R + s.gap;
            }
            out.elements.push_back(std::move(first));
            out.elements.push_back(std::move(second));
            // A talk that takes no typed text, or that wants short answers, falls through with any
            // still false and gets no footer.
            any = true;
        } else if (talk.input_max_characters > 0 && !talk.short_answers) {
            std::string say = strings::text("townsfolk_say");
            const float sw = std::max(64 * u, button_width(g, say, true));
            // A send button wider than two fifths of the row goes under the field. With W = 300
            // and gap 8, a 100 wide button leaves the field 192, while a 130 wide one passes the
            // 120 limit and both become 300 wide.
            const bool below = sw > 0.4f * W;
            const float field_w = below ? W : W - sw - s.gap;
            const bool allowed = typing_allowed(talk);
            // An empty input shows a prompt with the resident's name in the field. That prompt is
            // display text alone: the send test below reads talk.input, so it can't be sent by
            // mistake.
            std::string shown = talk.input.empty() ? strings::with_name("townsfolk_input_to", talk.name) : talk.input;
            out.elements.push_back(
                panel_element(std::move(shown), TownsfolkCommand::of(k::FocusInput),
                              {cx, cursor, field_w, R}, style::TextField, allowed));
            if (below) cursor += R + s.gap;
            // Sending needs typing to be allowed, no reply pending and something besides white
            // space, so an input of three spaces keeps the button off while the field stays
            // usable.
            const bool say_on = allowed && !talk.awaiting && !text_rules::trim_white_space(talk.input).empty();
            const ui::Rect say_rect = below ? ui::Rect{cx, cursor, W, R} : ui::Rect{cx + field_w + s.gap, cursor, sw, R};
            out.elements.push_back(panel_element(std::move(say), TownsfolkCommand::of(k::SendLine),
                                                 say_rect, style::Primary, say_on));
            cursor += R + s.gap;
            any = true;
        }
    } else if (g.tab == tab::Shrine) {
        const std::string line = strings::text("shrine_offering_line");
        const float h = text::measure_wrapped(line, W, s.body, FontChoice::InterRegular, 0.0f);
        out.layer.text(line, {cx, cursor, W, h}, s.body, s.row_colour(6), FontChoice::InterRegular, true, 0);
        cursor += h + s.gap;
        any = true;
    }
    // Leaving here keeps the section without content or a computed height. Going on would subtract
    // a gap that was never added.
    if (!any) return out;
    // Takes back the gap the last branch added and puts 12 * u there instead. With u = 1, R = 44
    // and gap 8, one row leaves the cursor at 12 + 44 + 8 = 64, so the height is 68: the row with
    // 12 above and below.
    out.height = 12 * u + (cursor - s.gap);
    separate_footer(out, g);
    return out;
}

// Stacks a quotation, the quests grouped by status and a grid of buttons, moving y down past each.
// A part with nothing to show adds no heading and no space, so the next one closes up.
Section overview_body(const play::Play& p, const Geometry& g) {
    const Townsfolk& t = p.townsfolk;
    const PanelStyle& s = g.style;
    const float u = s.u;
    const float L = g.content_x;
    const float W = g.content_width;
    Section out;
    float y = 16 * u;

    // Slots count from 1 while the table counts from 0. Testing slot >= 1 first keeps zero and
    // negative values from turning into huge indexes in the cast; a slot outside the table simply
    // gives no quotation.
    if (t.talk && t.talk->slot >= 1 && static_cast<std::size_t>(t.talk->slot) <= t.table.residents.size()) {
        const TownsfolkDef& def = t.table.residents[t.talk->slot - 1];
        if (!def.fallback_keys.empty()) {
            if (const std::optional<std::string> said = strings::try_text(def.fallback_keys.front())) {
                std::string quote = "\u201C" + *said + "\u201D";
                const float h = text::measure_wrapped(quote, W, s.heading, FontChoice::InterRegular, 0.0f);
                out.layer.text(std::move(quote), {L, y, W, h}, s.heading, s.row_colour(5), FontChoice::InterRegular, true, 0);
                y += h + 16 * u;
            }
        }
    }

    struct Group {
        std::string_view heading;
        std::uint8_t status;
        char32_t glyph;
        std::size_t colour;
        bool filled;
        std::string_view line;
    };
    // The order here is the order of the groups on screen. Status 0 and status 2 share a question
    // mark and differ by colour and by the filled flag. A quest with a status not listed here does
    // not appear in this tab.
    static constexpr std::array<Group, 3> kGroups{{{"npc_ready", 0, U'?', 10, true, "npc_ready"},
                                                   {"npc_available", 1, U'!', 13, true, "npc_available_one"},
                                                   {"npc_progress", 2, U'?', 6, false, "npc_progress_one"}}};
    // What is left for a title after padding, the leading key glyph and the trailing mark. With u
    // = 1, heading 16 and W = 300 it is 300 - 24 - 30 - 20.8 = 225.2. The floor of 1 keeps the
    // wrap width positive on a very narrow panel.
    const float tw = std::max(W - 24 * u - (1.25f * s.heading + 10 * u) - (0.8f * s.heading + 8 * u), 1.0f);
    const float least = std::max(18 * u + 1.35f * s.heading + 1.35f * s.body, s.row);
    for (const Group& group : kGroups) {
        if (std::ranges::none_of(t.quests, [&](const ResidentQuest& q) { return q.status == group.status; })) continue;
        overline(out, g, group.heading, s.row_colour(group.colour), y);
        y += 1.35f * s.small + 6 * u;
        for (std::size_t i = 0; i < t.quests.size(); ++i) {
            const ResidentQuest& q = t.quests[i];
            if (q.status != group.status) continue;
            const float th = text::measure_wrapped(q.title, tw, s.heading, FontChoice::InterSemiBold, 0.0f);
            const float rh = std::max(least, th + 1.35f * s.body + 20 * u);
            // The command carries i, the position in t.quests, not the position within the group.
            // With statuses 1, 0, 1 the ready group sends 1 and the available group sends 0 and 2.
            // Sorting or filtering a copy of the list would break that link.
            PanelElement e = panel_element(q.title, TownsfolkCommand::with_wide(k::Quest, i),
                                           {L, y, W, rh}, style::ListRow, true);
            if (group.status == 2) {
                // Counts finished objectives, not progress inside them: objectives at 3 of 3 and 2
                // of 5 read as 1 done out of 2.
                const auto done = std::ranges::count_if(q.objectives, [](const QuestObjective& o) { return o.done >= o.needed; });
                e.detail = strings::text_with(group.line, {{"done", std::to_string(done)},
                                                           {"all", std::to_string(q.objectives.size())}});
            } else {
                e.detail = strings::text(group.line);
            }
            e.key = group.glyph;
            e.key_colour = s.row_colour(group.colour);
            e.key_filled = group.filled;
            e.trailing = 22;
            out.elements.push_back(std::move(e));
            y += rh + 6 * u;
        }
        y += 10 * u;
    }

    struct Button {
        std::string label;
        TownsfolkCommand command;
        std::uint8_t glyph = kNoGlyph;
        bool interactive = true;
    };
    std::vector<Button> buttons;
    if (stock_here(p)) buttons.push_back({strings::text("npc_shop"), TownsfolkCommand::with_byte(k::Tab, tab::Shop)});
    // Service kinds outside 1 to 4 take the default label and glyph, yet the command still carries
    // the original kind. The buttons are switched off only while a talk exists and is out of
    // reach.
    for (const std::uint8_t kind : t.services_in_reach) {
        Button b;
        switch (kind) {
            case 1: b.label = strings::text("service_flight"), b.glyph = 20; break;
            case 2: b.label = strings::text("service_mailbox"), b.glyph = 18; break;
            case 3: b.label = strings::text("service_auctioneer"), b.glyph = 19; break;
            case 4: b.label = strings::text("service_shrine"), b.glyph = 21; break;
            default: b.label = strings::game_text(61005), b.glyph = 17; break;
        }
        b.command = TownsfolkCommand::with_byte(k::Service, kind);
        b.interactive = !t.talk || t.talk->in_reach;
        buttons.push_back(std::move(b));
    }
    // An open talk takes precedence over greeting: its button just switches to the Talk tab,
    // whereas the greeting button names the nearest resident and slot to start one.
    if (t.talk) {
        buttons.push_back({strings::with_name("npc_talk_to", t.talk->name), TownsfolkCommand::with_byte(k::Tab, tab::Talk)});
    } else if (t.nearest_resident) {
        buttons.push_back({strings::text("townsfolk_greet"),
                           TownsfolkCommand::talk(t.nearest_resident->resident, t.nearest_resident->slot)});
    }
    if (!buttons.empty()) {
        overline(out, g, "npc_direct_services", s.row_colour(6), y);
        y += 1.35f * s.small + 6 * u;
        const auto glyph_room = [&](const Button& b) { return b.glyph != kNoGlyph ? 8 * u + s.heading : 0.0f; };
        float widest = 0.0f;
        for (const Button& b : buttons) {
            // The allowance of s.heading + 40 * u exceeds the padding and trailing mark subtracted
            // for lw below, so a label that passes the two-column test also fits its cell on one
            // line.
            const float natural = text::measure_width(b.label, s.heading, FontChoice::InterSemiBold, 0.0f) + glyph_room(b) +
                                  s.heading + 40 * u;
            widest = std::max(widest, natural);
        }
        // The widest button decides for the whole grid. With u = 1, heading 16, a label of 80 and
        // a glyph, the widest is 80 + 24 + 16 + 40 = 160, so two columns need 328; at W = 320
        // there is one.
        const int columns = 2 * widest + 8 * u <= W ? 2 : 1;
        const float cw = (W - static_cast<float>(columns - 1) * 8 * u) / static_cast<float>(columns);
        // All cells share the height of the tallest label, which keeps the rows aligned. It has to
        // be found before the next loop, which moves the labels away.
        float bh = s.row;
        for (const Button& b : buttons) {
            const float lw = std::max(cw - 24 * u - (0.8f * s.heading + 8 * u) - glyph_room(b), 1.0f);
            bh = std::max(bh, text::measure_wrapped(b.label, lw, s.heading, FontChoice::InterSemiBold, 0.0f) + 16 * u);
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const int column = columns == 2 ? static_cast<int>(i % 2) : 0;
            // Steps down when a new row begins, except for the first button. The last row's height
            // is therefore added once, after the loop.
            if (i > 0 && column == 0) y += bh + 8 * u;
            Button& b = buttons[i];
            PanelElement e =
                panel_element(std::move(b.label), b.command,
                              {L + static_cast<float>(column) * (cw + 8 * u), y, cw, bh},
                              style::ListRow, b.interactive);
            e.leading = b.glyph;
            e.trailing = 22;
            out.elements.push_back(std::move(e));
        }
        y += bh;
    }
    out.height = y + 16 * u;
    return out;
}

// Fills two separate results: the controls that go below the conversation, returned as a section,
// and the conversation itself in its own layer with its own coordinates. The controls are placed
// as if the conversation had no height; place_transcript opens the space for it later. Without a
// talk, transcript is left as it was passed in.
Section talk_body(const play::Play& p, const Geometry& g, std::optional<TranscriptLayer>& transcript) {
    const Townsfolk& t = p.townsfolk;
    Section out;
    if (!t.talk) return out;
    const TownsfolkTalk& talk = *t.talk;
    const PanelStyle& s = g.style;
    const float u = s.u;
    const float L = g.content_x;
    const float W = g.content_width;
    float y = 24 * u;
    // Quick picks and the goodbye button are withheld while a reply is pending or once the talk
    // has ended, so neither can be pressed then.
    if (!talk.ended && !talk.awaiting) {
        if (!talk.quick_picks.empty()) {
            out.layer.box({L, y, W, u}, 0.0f, s.row_colour(8), kClear, 0.0f);
            overline(out, g, "npc_ask_about", s.row_colour(6), y + 10 * u);
            y += 10 * u + 1.35f * s.small + 6 * u;
            for (std::size_t i = 0; i < talk.quick_picks.size(); ++i) {
                const std::string& pick = talk.quick_picks[i];
                const float h = text::measure_wrapped(pick, std::max(W - 24 * u, 1.0f), s.heading, FontChoice::InterRegular, 0.0f);
                const float height = std::max(s.row, h + 16 * u);
                out.elements.push_back(
                    panel_element(pick, TownsfolkCommand::with_wide(k::QuickPick, i),
                                  {L, y, W, height}, style::ListRow, talk.in_reach));
                y += 6 * u + height;
            }
        }
        if (talk.greeted) {
            std::string label = strings::text("townsfolk_goodbye");
            const float w = std::min(
                std::max(24 * u + text::measure_width(label, s.heading, FontChoice::InterRegular, 0.0f) + 1, s.control), W);
            out.elements.push_back(panel_element(std::move(label), TownsfolkCommand::of(k::Goodbye),
                                                 {L, y, w, s.row}, style::Secondary,
                                                 talk.in_reach));
            y += 6 * u + s.row;
        }
    }
    out.height = y + 6 * u;

    TranscriptLayer& layer = transcript.emplace();
    layer.top = 12 * u;
    const float iw = std::max(W - 8 * u, 1.0f);
    // Below 1.5 a bubble may take four fifths of the width, from there on all of it. With u = 1
    // and W = 308, iw is 300 and bmax 240, which leaves 216 for the text inside the bubble's
    // padding.
    const float bmax = s.t < 1.5f ? iw * 0.8f : iw;
    const float line = s.heading;
    const float label_size = s.body;
    const float label_line = 1.35f * label_size;
    const std::string thinking = "\u2022\u2022\u2022  " + strings::with_name("townsfolk_thinking", talk.name);
    const std::string ended = strings::with_name("townsfolk_ended", talk.name);
    const std::string you = strings::text("townsfolk_you");
    float ty = 4 * u;
    int previous = -1;  // none
    // Measures text once per size and limit and keeps the result in the transcript line, so
    // redrawing a long talk at the same width skips the work. The text is not compared, so a
    // stored measure holds while the line's text stays the same. Passing null, as for the thinking
    // and ended texts, measures anew.
    const auto measure = [&](const TranscriptLine* cached, const std::string& text, float size, float limit) {
        TextMeasure m;
        if (cached != nullptr && cached->measure.size == size && cached->measure.limit == limit) return cached->measure;
        m.size = size;
        m.limit = limit;
        m.line_width = text::measure_width(text, size, FontChoice::InterRegular, 0.0f) + 1;
        // The text is wrapped at its own width when that is under the limit, so short lines get
        // narrow bubbles rather than ones as wide as allowed.
        m.width = std::max(std::min(m.line_width, limit), 1.0f);
        m.height = text::measure_wrapped(text, m.width, size, FontChoice::InterRegular, 0.0f);
        if (cached != nullptr) cached->measure = m;
        return m;
    };
    std::size_t index = 0;
    const auto notice = [&](const TranscriptLine* cached, const std::string& text, bool warning) {
        if (index > 0) ty += 12 * u;
        const float a = warning ? 6 * u + label_size : 0.0f;
        const TextMeasure m = measure(cached, text, label_size, iw - a);
        // Centres icon and text as one unit. With u = 1, iw = 300, a = 20 and a text width of 180,
        // x is 4 + 50 = 54 and the text runs from 74 to 254, leaving 50 on both sides.
        const float x = 4 * u + (iw - a - m.width) / 2;
        if (warning) {
            layer.items.icon(x, ty + (1.35f * label_size - label_size) / 2, label_size, s.row_colour(15), kWarningGlyph);
        }
        layer.items.text(text, {x + a, ty, m.width, m.height}, label_size, s.row_colour(5), FontChoice::InterRegular, true, 1);
        ty += m.height;
        // Forgets the speaker, so the next bubble shows a name again even if the same one spoke
        // before the notice.
        previous = -1;
    };
    const auto spoken = [&](const TranscriptLine* cached, const std::string& text, int speaker, bool pending) {
        // Consecutive bubbles of one speaker sit 4 * u apart under a single name. A change of
        // speaker adds a wider gap and a new name line, with the gap dropped for the first entry.
        if (speaker == previous) {
            ty += 4 * u;
        } else {
            if (index > 0) ty += 12 * u;
            layer.items.text(speaker == 1 ? you : talk.name, {4 * u, ty, iw, label_line}, label_size, s.row_colour(6),
                             FontChoice::InterRegular, false, speaker == 1 ? 2 : 0);
            ty += 4 * u + label_line;
        }
        const TextMeasure m = measure(cached, text, line, bmax - 24 * u);
        const float bw = m.width + 24 * u;
        const float bh = m.height + 16 * u;
        // The player's bubbles end at the right edge and the resident's start at the left. With u
        // = 1, iw = 300 and a 124 wide bubble, the player's x is 180 and its right edge 304.
        const float x = speaker == 1 ? 4 * u + iw - bw : 4 * u;
        const std::size_t fill = speaker == 1 ? 5 : 1;
        const std::size_t border = speaker == 1 ? 5 : 9;
        front::FrontSurface& b =
            layer.items.box({x, ty, bw, bh}, 8 * u, pending ? kClear : s.row_colour(fill), s.row_colour(border), u);
        if (pending) b.dash = front::Point{4 * u, 3 * u};
        layer.items.text(text, {x + 12 * u, ty + 8 * u, m.width, m.height}, line,
                         s.row_colour(pending ? 6 : speaker == 1 ? 0 : 5), FontChoice::InterRegular, true, 0);
        ty += bh;
        previous = speaker;
    };
    for (const TranscriptLine& l : talk.transcript) {
        if (l.kind == TranscriptLine::Notice) {
            notice(&l, l.text, l.warning);
        } else {
            spoken(&l, l.text, l.kind == TranscriptLine::Player ? 1 : 0, false);
        }
        ++index;
    }
    // The pending reply is drawn as speaker 0, so it joins the resident's preceding bubbles
    // without repeating the name. Its dashed outline has no fill.
    if (talk.awaiting) {
        spoken(nullptr, thinking, 0, true);
        ++index;
    }
    if (talk.ended) notice(nullptr, ended, false);
    layer.content_height = ty + 4 * u;
    return out;
}

// Gives the transcript the height left over in the view and pushes the controls below it. Expects
// a body fresh from talk_body: each call shifts and lengthens it again. The transcript's own items
// keep their coordinates.
void place_transcript(Section& body, TranscriptLayer& transcript, const Geometry& g, float view_height,
                      float scrolled_top) {
    const PanelStyle& s = g.style;
    // With a view of 600, a body of 200 and 100 above it, T is 300 and the total fills the view
    // exactly. When less than the minimum remains, the minimum is used and the total grows past
    // the view.
    const float T = std::max(view_height - (body.height + scrolled_top), 96 * s.u * s.t);
    transcript.view_height = T;
    const float top = transcript.top;
    for (PanelElement& e : body.elements) {
        if (e.y >= top) e.y += T;
    }
    for (front::FrontSurface& b : body.layer.boxes) {
        if (b.rect[1] >= top) b.rect[1] += T;
    }
    for (front::FrontText& t : body.layer.texts) {
        if (t.rect[1] >= top) {
            t.rect[1] += T;
            // The clip rectangle is in the same coordinates as the text, so it has to move along
            // or the shifted text would be cut off.
            if (t.clip) (*t.clip)[1] += T;
        }
    }
    body.height += T;
}

// Lays the keys of the current case out in a grid and the four command buttons in wrapping rows
// beneath it. The key set comes from a string, so adding or reordering keys needs no change here.
Section keyboard_body(const play::Play& p, const Geometry& g) {
    const Townsfolk& t = p.townsfolk;
    Section out;
    if (!t.talk) return out;
    const PanelStyle& s = g.style;
    const float u = s.u;
    const float L = g.content_x;
    const float W = g.content_width;
    const std::string keys = strings::text(t.keyboard_upper ? "keyboard_upper" : "keyboard_keys");
    // Fits as many keys of at least s.control as the width allows, from 1 to 10. With W = 300, gap
    // 8 and control 44, 308 / 52 gives 5 columns, and each key then widens to (300 - 32) / 5 =
    // 53.6.
    const int columns =
        std::clamp(static_cast<int>(std::floor((W + s.gap) / (s.gap + s.control))), 1, 10);
    const float kw = std::max((W - static_cast<float>(columns - 1) * s.gap) / static_cast<float>(columns), 1.0f);
    std::size_t pos = 0;
    std::size_t count = 0;
    // Walks the string by code point rather than by byte, so a letter of several bytes makes one
    // key. The command carries the code point itself, not its place in the grid.
    while (const std::optional<char32_t> c = text_rules::decode_next(keys, pos)) {
        const std::size_t row = count / static_cast<std::size_t>(columns);
        const std::size_t column = count % static_cast<std::size_t>(columns);
        out.elements.push_back(panel_element(
            utf8_of(*c), TownsfolkCommand::with_word(k::Key, static_cast<std::uint32_t>(*c)),
            {L + static_cast<float>(column) * (kw + s.gap),
             12 * u + static_cast<float>(row) * (s.row + s.gap), kw, s.row},
            style::Secondary, true));
        ++count;
    }
    // Rounds up so that a partly filled last row counts: 26 keys in 5 columns give 6 rows. No keys
    // give 0 rows, and the command buttons start at the top.
    const std::size_t rows = (count + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns);
    float y = 12 * u + static_cast<float>(rows) * (s.row + s.gap);
    float x = 0.0f;
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> kCommands{{
        {"keyboard_space", k::Space},
        {"keyboard_delete", k::Backspace},
        {"keyboard_case", k::KeyboardCase},
        {"keyboard_done", k::KeyboardDone},
    }};
    for (const auto& [key, kind] : kCommands) {
        std::string label = strings::text(key);
        const float w = std::min(
            std::max(text::measure_width(label, s.heading, FontChoice::InterRegular, 0.0f) + 24 * u + 1, s.control), W);
        // Testing x > 0 keeps a row from being left empty, and the half unit absorbs rounding in
        // the summed widths. With W = 300, gap 8 and buttons of 120, the third would end at 376
        // and so opens a new row.
        if (x > 0 && x + w > W + 0.5f) {
            y += s.row + s.gap;
            x = 0.0f;
        }
        out.elements.push_back(panel_element(std::move(label), TownsfolkCommand::of(kind),
                                             {L + x, y, w, s.row}, style::Secondary, true));
        x += w + s.gap;
    }
    // Here y is still the top of the last command row, so that row's height is added along with
    // the bottom margin.
    out.height = y + s.row + 12 * u;
    return out;
}

}  // namespace qm::townsfolk::panel
