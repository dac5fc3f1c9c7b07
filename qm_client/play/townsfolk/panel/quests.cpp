// The Quests tab: one quest of the resident in full, with chips to switch between quests,
// its objectives and rewards, the reward cards to choose from, and its two footer buttons.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/panel/sections.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::townsfolk::panel {

namespace {

namespace k = command_kind;
using text::FontChoice;

// An index past the end gives null, which covers an empty list too. The pointer leads into the
// play state's own list, so it must not be kept once that list may change.
const ResidentQuest* selected(const play::Play& p) {
    const Townsfolk& t = p.townsfolk;
    return t.selected_quest < t.quests.size() ? &t.quests[t.selected_quest] : nullptr;
}

// Having no talk counts as out of reach; the first test also guards the access that follows it.
bool in_reach(const play::Play& p) { return p.townsfolk.talk && p.townsfolk.talk->in_reach; }

// The text is put in upper case here, so callers pass it as it stands. The spacing is set through
// the reference that `text` returns, straight after the call.
void overline(CanvasLayer& layer, const Geometry& g, std::string text, float y, float width, const Colour& colour) {
    const PanelStyle& s = g.style;
    front::FrontText& t = layer.text(qm::text::upper_case(text), {g.content_x, y, width, 1.35f * s.small}, s.small, colour,
                                     FontChoice::InterSemiBold, false, 0);
    t.letter_spacing = 1.2f * s.u;
}

// The rule spans the whole content whatever `width` is; that limits the heading alone. Callers
// move `y` on by the same 10 units plus one small line, so a change here must be made there too.
void divider_with_heading(CanvasLayer& layer, const Geometry& g, float y, std::string_view key, float width) {
    const PanelStyle& s = g.style;
    layer.box({g.content_x, y, g.content_width, s.u}, 0.0f, s.row_colour(8), kClear, 0.0f);
    overline(layer, g, strings::text(key), y + 10 * s.u, width, s.row_colour(6));
}

}  // namespace

std::string reward_label(const QuestRewardItem& item) {
    // Counts of 1 and below show the bare name, while 3 gives the name followed by × 3.
    if (item.count < 2) return item.name;
    return item.name + " \u00D7 " + std::to_string(item.count);
}

Section quests_footer(const play::Play& p, const Geometry& g) {
    Section out;
    const ResidentQuest* q = selected(p);
    // Without a selected quest the section is returned as created, with no buttons.
    if (q == nullptr) return out;
    const PanelStyle& s = g.style;
    const float u = s.u;
    const float L = g.content_x;
    const float W = g.content_width;
    const bool reach = in_reach(p);
    std::string primary;
    // Reach decides whether the main button works, except that pinning works from anywhere, and a
    // reward still to be chosen keeps it off even in reach.
    bool live = reach;
    std::string secondary = strings::text("npc_back");
    if (q->status == 1) {
        primary = strings::text("npc_accept");
        secondary = strings::text("npc_decline");
    } else if (q->status == 2) {
        primary = strings::text(q->pinned ? "npc_pinned" : "npc_pin");
        live = true;
    } else if (!q->reward_choices.empty() && !p.townsfolk.chosen_reward) {
        primary = strings::text("npc_choose_first");
        live = false;
    } else {
        primary = strings::text("npc_complete");
    }
    // The cap is applied last, so it wins over the minimum size. In a column of 400 at unit 1 this
    // button gets at most 180, which leaves the main one at most 400 - 180 - 8 = 212, and the two
    // keep their gap.
    const float sw = std::min(
        std::max(text::measure_width(secondary, s.heading, FontChoice::InterRegular, 0.0f) + 24 * u + 1, s.control), 0.45f * W);
    const float pw = std::min(
        std::max(text::measure_width(primary, s.heading, FontChoice::InterSemiBold, 0.0f) + 24 * u + 1, s.control),
        W - sw - 8 * u);
    // The labels are moved into the elements, so both widths have to be measured before this
    // point.
    out.elements.push_back(panel_element(std::move(secondary), TownsfolkCommand::of(k::FirstTab),
                                         {L, 12 * u, sw, s.row}, style::Secondary, true));
    out.elements.push_back(panel_element(std::move(primary), TownsfolkCommand::of(k::Inert),
                                         {L + W - pw, 12 * u, pw, s.row},
                                         q->status == 2 ? style::Secondary : style::Primary, live));
    out.height = s.row + 24 * u;
    return out;
}

// One cursor, `y`, runs down the tab: blocks are placed at it and then move it on by their own
// height and gap. Plain drawing goes to the layer; chips and reward cards become elements, so they
// can take focus and hits.
Section quests_body(const play::Play& p, const Geometry& g) {
    const Townsfolk& t = p.townsfolk;
    const PanelStyle& s = g.style;
    const float u = s.u;
    const float L = g.content_x;
    const float W = g.content_width;
    const float h = s.heading;
    Section out;
    const ResidentQuest* q = selected(p);
    if (q == nullptr) {
        out.height = 16 * u;
        return out;
    }
    const bool reach = in_reach(p);
    float y = 16 * u;
    // A single quest needs no chips, as there is nothing to switch to.
    if (t.quests.size() >= 2) {
        float x = 0.0f;
        for (std::size_t i = 0; i < t.quests.size(); ++i) {
            const ResidentQuest& quest = t.quests[i];
            std::string label = quest.status == 0 ? "? " + quest.title : quest.status == 1 ? "! " + quest.title : quest.title;
            const float w = std::min(
                std::max(s.control, text::measure_width(label, h, FontChoice::InterSemiBold, 0.0f) + 24 * u + 1), W);
            // The test on `x` keeps a chip as wide as the column from leaving an empty row before
            // it. Half a unit of rounding is allowed: in a column of 400 a chip ending at 400.4
            // stays, and one ending at 401 wraps.
            if (x > 0 && x + w > W + 0.5f) {
                x = 0.0f;
                y += s.row + 6 * u;
            }
            out.elements.push_back(panel_element(
                std::move(label), TownsfolkCommand::with_wide(k::Quest, i), {L + x, y, w, s.row},
                i == t.selected_quest ? style::Primary : style::Secondary, true));
            x += w + 6 * u;
        }
        y += s.row + 14 * u;
    }

    static constexpr std::array<std::pair<std::string_view, std::size_t>, 3> kStatus{
        {{"npc_ready", 10}, {"npc_new_quest", 13}, {"npc_progress", 6}}};
    // Statuses above 2 are held to the last entry, which keeps the index inside the table.
    const auto& [status_key, status_row] = kStatus[std::min<std::size_t>(q->status, 2)];
    const std::string status = strings::text(status_key);
    const float pill_w = text::measure_width(status, s.small, FontChoice::InterBold, 0.0f) + 16 * u;
    const float pill_h = 4 * u + 1.35f * s.small;
    const float px = L + W - pill_w;
    // The pill is 4 units taller than the line, so it starts 2 units above `y`. Its text is put 2
    // units lower again and so lines up with the overline on the left.
    const float py = y + (1.35f * s.small - pill_h) / 2;
    out.layer.box({px, py, pill_w, pill_h}, pill_h / 2, s.row_colour(status_row), kClear, 0.0f);
    out.layer.text(status, {px, py + 2 * u, pill_w, 1.35f * s.small}, s.small, s.row_colour(0), FontChoice::InterBold, false, 1);
    // The overline gives way to the pill and a gap of 8 units, and the floor of 1 keeps its width
    // positive when the pill fills the column.
    overline(out.layer, g, q->overline, y, std::max(W - pill_w - 8 * u, 1.0f), s.row_colour(6));
    y += 4 * u + pill_h;

    const float title_size = 20 * u * s.t;
    const float th = text::measure_wrapped(q->title, W, title_size, kTitleFont, 0.0f);
    out.layer.text(q->title, {L, y, W, th}, title_size, s.row_colour(5), kTitleFont, true, 0);
    y += th + 8 * u;
    // The measured height is for lines of 1.35 times the size, so it is scaled to the 1.55 used
    // below. Three lines at size 15 go from 60.75 to 69.75; without this the text would run into
    // the objectives.
    const float dh = text::measure_wrapped(q->description, W, h, FontChoice::InterRegular, 0.0f) * (1.55f / 1.35f);
    front::FrontText& description =
        out.layer.text(q->description, {L, y, W, dh}, h, s.row_colour(5), FontChoice::InterRegular, true, 0);
    description.line_height = 1.55f * h;
    y += dh + 14 * u;

    divider_with_heading(out.layer, g, y, "npc_objectives", W);
    y = y + 10 * u + 1.35f * s.small + 6 * u;
    const float line = 1.35f * h;
    for (const QuestObjective& o : q->objectives) {
        // Going past the goal counts as done and the counter shows it as it is, such as 5 / 3. An
        // objective that needs 0 is done from the start.
        const bool done = o.done >= o.needed;
        const Colour& colour = s.row_colour(done ? 10 : 6);
        const std::string counter = std::to_string(o.done) + " / " + std::to_string(o.needed);
        const float cw = text::measure_width(counter, h, FontChoice::InterSemiBold, 0.0f);
        out.layer.text(counter, {L + W - cw - 1, y, cw + 1, line}, h, colour, FontChoice::InterSemiBold, false, 2);
        if (done) {
            out.layer.icon(L, y + (line - h) / 2, h, colour, 26);
        } else {
            // The ring is 0.7 of the icon's size with a margin of 0.15 on all sides, so it sits
            // centred where the tick would be. A radius of half its width makes it a circle.
            out.layer.box({L + 0.15f * h, y + (line - h) / 2 + 0.15f * h, 0.7f * h, 0.7f * h}, 0.35f * h, kClear, colour,
                          1.5f * u);
        }
        // What remains after the mark, the counter and two gaps of 8: with a column of 400, size
        // 15 and a counter 40 wide, that is 400 - 15 - 8 - 41 - 8 = 328.
        const float tw = std::max(W - h - 8 * u - cw - 1 - 8 * u, 1.0f);
        const float oh = text::measure_wrapped(o.text, tw, h, FontChoice::InterRegular, 0.0f);
        out.layer.text(o.text, {L + h + 8 * u, y, tw, oh}, h, s.row_colour(5), FontChoice::InterRegular, true, 0);
        // Even an empty text takes a full line, since the mark and counter need that height.
        y += std::max(oh, line) + 6 * u;
    }

    y += 8 * u;
    // The heading is held to 0.4 of the width because the coins and the note share its line from
    // the right.
    divider_with_heading(out.layer, g, y, "npc_rewards", 0.4f * W);
    const float heading_y = y + 10 * u;
    const float centre = heading_y + 1.35f * s.small / 2;
    float right = L + W;
    if (!q->reward_note.empty()) {
        const float nw = text::measure_width(q->reward_note, s.body, FontChoice::InterSemiBold, 0.0f) + 1;
        // `right` is the right edge of the free space: the note takes its width first, then a gap,
        // and the coins end where that leaves off.
        right -= nw;
        out.layer.text(q->reward_note, {right, centre - 0.675f * s.body, nw, 1.35f * s.body}, s.body, s.row_colour(10),
                       FontChoice::InterSemiBold, false, 0);
        right -= 10 * u;
    }
    // A quest that pays nothing shows a copper coin of 0.
    const float cw = draw_coins(s, q->coin_reward, 0.0f, 0.0f, s.body, nullptr);
    // Coins are drawn from left to right, so the amount is measured first, without a layer, to
    // find the left edge that makes it end at `right`.
    draw_coins(s, q->coin_reward, right - cw, centre, s.body, &out.layer);
    y = heading_y + 1.35f * s.small + 8 * u;

    if (!q->reward_items.empty()) {
        // The badge grows with the square root of the text scale, slower than the text, and never
        // goes below 32 units: a scale of 1.5 gives about 39.2.
        const float b = 32 * u * std::sqrt(std::max(s.t, 1.0f));
        const float ch = 12 * u + b;
        float x = 0.0f;
        for (const QuestRewardItem& item : q->reward_items) {
            std::string label = reward_label(item);
            const float w = std::min(text::measure_width(label, s.body, FontChoice::InterMedium, 0.0f) + 12 * u + b + 14 * u, W);
            if (x > 0 && x + w > W + 0.5f) {
                x = 0.0f;
                y += ch + 6 * u;
            }
            const float cx = L + x;
            out.layer.box({cx, y, w, ch}, kBoxRadius * u, s.row_colour(1), s.row_colour(8), u);
            draw_initial(*s.palette, u, item.name, {cx + 6 * u, y + 6 * u, b, b}, out.layer);
            // The label's width was used for `w` above, so it can be moved here. Its box starts 6
            // units right of the badge and stops 6 short of the frame.
            out.layer.text(std::move(label), {cx + b + 12 * u, y + (ch - 1.35f * s.body) / 2, std::max(w - b - 18 * u, 1.0f),
                                              1.35f * s.body},
                           s.body, s.row_colour(5), FontChoice::InterMedium, false, 0);
            x += w + 6 * u;
        }
        y += ch + 12 * u;
    }

    if (!q->reward_choices.empty()) {
        const bool chosen = t.chosen_reward.has_value();
        // The heading stands out in its own colour while a finished quest waits for a choice, and
        // returns to the usual one once a card is picked.
        const std::size_t heading_row = q->status == 0 && !chosen ? 13 : 6;
        overline(out.layer, g, strings::text(q->status == 0 ? "npc_choose_required" : "npc_choose_one"), y, W,
                 s.row_colour(heading_row));
        // A column of 400 at unit 1 holds three cards of (400 - 16) / 3 = 128. With a text scale
        // of 1.5 the limit rises to 432, so the same column gets two.
        const int columns = W >= 288 * u * s.t ? 3 : 2;
        const float cw = (W - static_cast<float>(columns - 1) * 8 * u) / static_cast<float>(columns);
        // The tallest name and description set one height for all cards, so the rows stay even and
        // a single step leads from one to the next.
        float tallest = 0.0f;
        for (const QuestRewardChoice& c : q->reward_choices) {
            const float inner = std::max(cw - 12 * u, 1.0f);
            tallest = std::max(tallest, text::measure_wrapped(c.name, inner, s.body, FontChoice::InterSemiBold, 0.0f) + 2 * u +
                                            text::measure_wrapped(c.description, inner, s.small, FontChoice::InterRegular, 0.0f));
        }
        const float card_h = 10 * u + 6 * u + 8 * u + std::min(0.4f * cw, 44 * u * s.t) + tallest;
        float cy = y + 1.35f * s.small + 6 * u;
        for (std::size_t i = 0; i < q->reward_choices.size(); ++i) {
            const int column = static_cast<int>(i % static_cast<std::size_t>(columns));
            // `cy` moves down at the first card of a row and not after the last one, so it still
            // points at the final row after the loop, whether that row is full or not.
            if (i > 0 && column == 0) cy += card_h + 8 * u;
            PanelElement e =
                panel_element(q->reward_choices[i].name, TownsfolkCommand::with_wide(k::Reward, i),
                              {L + static_cast<float>(column) * (cw + 8 * u), cy, cw, card_h},
                              style::Tile, q->status != 2 && reach);
            e.detail = q->reward_choices[i].description;
            // An empty choice equals no index, so no card is marked until one has been chosen.
            e.selected = t.chosen_reward == i ? 1 : 0;
            out.elements.push_back(std::move(e));
        }
        y = cy + card_h;
    }
    out.height = y + 16 * u;
    return out;
}

}  // namespace qm::townsfolk::panel
