// The Shrine tab: the class, faith and level line with the purse, the market notice, and the
// skills of the class with what each costs and Learn where it is taught here.

#include <algorithm>
#include <array>
#include <variant>
#include <cmath>
#include <string>
#include <utility>

#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/panel/sections.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_render/front/icons.hpp"
#include "qm_render/front/text.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::townsfolk {

namespace {

namespace k = command_kind;
using text::FontChoice;

// A class or faith the table has no text for shows its number rather than stopping.
std::string numbered_text(std::string_view prefix, unsigned number) {
    // Prefix and number form the key: "faith_" with 2 looks up "faith_2" and falls back to "2".
    const std::string key = std::string(prefix) + std::to_string(number);
    return strings::try_text(key).value_or(std::to_string(number));
}

// The key that an action bar slot is pressed with on a keyboard.
std::string_view slot_key(std::uint8_t slot) {
    // Slots count from 0, so slot 4 is "Q"; from 6 on the result is empty. The view refers to
    // string literals and stays valid after the call.
    static constexpr std::array<std::string_view, 6> kKeys{"1", "2", "3", "4", "Q", "E"};
    return slot < kKeys.size() ? kKeys[slot] : std::string_view{};
}

// In this state the status line names the player's own faith, and neither level nor offering is
// shown.
constexpr std::uint8_t kOtherFaith = 3;

// A skill shown with its level and offering: one to learn here, and the states that only show it
// (2, and any the shrine sends beyond the other faith's).
bool shows_level(std::uint8_t state) { return state != 0 && state != kOtherFaith; }

}  // namespace

// Draws the notice at y and moves y below it with a gap of 10 u. Without a notice y stays as it
// is, so callers can call this unconditionally and need no spacing of their own.
void panel_text_block(const play::Play& p, const panel::Geometry& g, float& y, CanvasLayer& layer) {
    const std::uint32_t notice = p.snapshot.error;
    if (notice == 0) return;
    const PanelStyle& s = g.style;
    std::string text = strings::game_text(notice);
    // Measured before the text is moved into the layer on the next line.
    const float h = text::measure_wrapped(text, g.content_width, s.body, FontChoice::InterMedium, 0.0f);
    layer.text(std::move(text), {g.content_x, y, g.content_width, h}, s.body, s.row_colour(14), FontChoice::InterMedium, true, 0);
    y += h + 10 * s.u;
}

namespace panel {

// State 0 is a skill already known: below level 2 it counts as known from the start, and its key
// is named only for input kind 0 and a skill that has one. States 1, 2 and any unknown one fall to
// the default and show the level.
std::string shrine_status(const ShrineSkill& skill, std::uint8_t own_faith, std::uint8_t input_kind) {
    switch (skill.state) {
        case 0:
            if (skill.level < 2) return strings::text("shrine_from_start");
            if (input_kind == 0 && skill.key) {
                return strings::text_with("shrine_on_key", {{"key", std::string(slot_key(*skill.key))}});
            }
            return strings::text("shrine_learned");
        case kOtherFaith: return strings::text_with("shrine_other_faith", {{"faith", numbered_text("faith_", own_faith)}});
        default: return strings::text_with("level_banner", {{"level", std::to_string(skill.level)}});
    }
}

Section shrine_body(const play::Play& p, const Geometry& g) {
    const PanelStyle& s = g.style;
    const float u = s.u;
    const float L = g.content_x;
    const float W = g.content_width;
    const float h15 = s.heading;
    const float h13 = s.body;
    const float h12 = s.small;
    Section out;
    float y = 16 * u;
    // Without a folio the body is only the top margin and a possible notice.
    if (!p.market.shrine) {
        panel_text_block(p, g, y, out.layer);
        out.height = y;
        return out;
    }
    const ShrineFolio& folio = *p.market.shrine;
    std::string header = numbered_text("class_", folio.class_);
    // A faith outside 1 to 3 is left out of the header, together with its separator dot.
    if (folio.own_faith >= 1 && folio.own_faith <= 3) header += " \u00B7 " + numbered_text("faith_", folio.own_faith);
    header += " \u00B7 " + strings::text_with("level_banner", {{"level", std::to_string(folio.level)}});
    const std::optional<std::int64_t>& purse = p.snapshot.coin;
    // Measures only, as no layer is given. Without a known purse the width is 0, and the header
    // has the line almost to itself.
    const float pw = purse ? draw_coins(s, *purse, 0.0f, 0.0f, h15, nullptr) : 0.0f;
    const float hw = text::measure_width(header, h15, FontChoice::InterSemiBold, 0.0f);
    // With u = 1 and W = 300, a header of 200 and a purse of 80 need 288 and share a line. A purse
    // of 100 needs 308, so the header takes the full width and the purse goes right-aligned below
    // it.
    const bool fits = hw + 8 * u + pw <= W;
    const float wrap = fits ? std::max(W - pw - 8 * u, 1.0f) : W;
    const float hh = text::measure_wrapped(header, wrap, h15, FontChoice::InterSemiBold, 0.0f);
    out.layer.text(std::move(header), {L, y, wrap, hh}, h15, s.row_colour(5), FontChoice::InterSemiBold, true, 0);
    if (fits) {
        if (purse) draw_coins(s, *purse, L + W - pw, y + hh / 2, h15, &out.layer);
        y += hh;
    } else {
        y += hh + 6 * u;
        if (purse) {
            draw_coins(s, *purse, L + W - pw, y + 1.35f * h15 / 2, h15, &out.layer);
            y += 1.35f * h15;
        }
    }
    y += 12 * u;
    panel_text_block(p, g, y, out.layer);
    front::FrontText& over = out.layer.text(qm::text::upper_case(strings::text("shrine_skills")), {L, y, W, 1.35f * h12}, h12,
                                            s.row_colour(6), FontChoice::InterSemiBold, false, 0);
    over.letter_spacing = 1.2f * u;
    y += 1.35f * h12 + 6 * u;

    const std::string learn = strings::text("shrine_learn");
    // As wide as the label needs and at least s.control, but the cap of 0.4 W is applied last and
    // wins on a narrow panel.
    const float lw = std::min(std::max(24 * u + text::measure_width(learn, h15, FontChoice::InterSemiBold, 0.0f) + 1, s.control),
                              0.4f * W);
    const float icon = std::max(40 * u * std::sqrt(s.t), 2.2f * h15);
    const float least = std::max(icon, s.row);
    const float tx = L + icon + 10 * u;
    // Learn is disabled while a market request is pending, just as the shop's trade buttons are.
    const bool idle = std::holds_alternative<market::pending::None>(p.market.pending);
    for (const ShrineSkill& skill : folio.skills) {
        const float r = y;
        out.layer.box({L, r, W, u}, 0.0f, s.row_colour(8), kClear, 0.0f);
        // Only state 1 has a Learn button, so the other rows give that width to the text. All
        // heights below are measured with this width and must be drawn with it too.
        const float tw = std::max(W - icon - 10 * u - (skill.state == 1 ? 8 * u + lw : 0.0f), 1.0f);
        const float nh = text::measure_wrapped(skill.name, tw, h15, FontChoice::InterSemiBold, 0.0f);
        const std::string status = shrine_status(skill, folio.own_faith, g.input_kind);
        const bool leveled = shows_level(skill.state);
        // A status with an offering stays on one line because the coins follow it; the others may
        // wrap.
        const float sh = leveled ? 1.35f * h13 : text::measure_wrapped(status, tw, h13, FontChoice::InterMedium, 0.0f);
        const float dh = skill.text.empty() ? 0.0f : text::measure_wrapped(skill.text, tw, h13, FontChoice::InterRegular, 0.0f);
        const float db = skill.text.empty() ? 0.0f : dh + 2 * u;
        // The text block or the icon decides, whichever is taller. With u = 1, nh = 20.25, sh =
        // 17.55 and least = 40, a skill without description gives 39.8, so 40 + 16 = 56. A
        // description of 35.1 adds 37.1 and makes it 92.9.
        const float rh = 16 * u + std::max(nh + 2 * u + sh + db, least);
        // Known and learnable skills (0 and 1) get one colour row for name and glyph; the later
        // states get others.
        const std::size_t name_row = skill.state <= 1 ? 5 : 6;
        const std::size_t status_row = leveled && skill.state != 1 ? 13 : 6;
        const std::size_t glyph_row = skill.state <= 1 ? 5 : 7;
        // The HUD's table of ability icons, so that a skill looks the same on the action bar.
        const std::uint8_t glyph = world_hud::ability_icon(skill.icon);
        // A skill without an icon gets its initial in the same square, so the text column does not
        // shift.
        if (glyph != icons::kNoIcon) {
            out.layer.box({L, r + 8 * u, icon, icon}, kBoxRadius * u, s.row_colour(1), s.row_colour(9), u);
            out.layer.icon(L + 0.15f * icon, r + 8 * u + 0.15f * icon, 0.7f * icon, s.row_colour(glyph_row), glyph);
        } else {
            draw_initial(*s.palette, u, skill.name, {L, r + 8 * u, icon, icon}, out.layer);
        }
        out.layer.text(skill.name, {tx, r + 8 * u, tw, nh}, h15, s.row_colour(name_row), FontChoice::InterSemiBold, true, 0);
        const float st = r + 8 * u + nh + 2 * u;
        if (leveled) {
            // Limited to the text column; the coins start 10 u after the width actually used.
            const float sw = std::min(tw, text::measure_width(status, h13, FontChoice::InterMedium, 0.0f) + 1);
            front::FrontText& line =
                out.layer.text(status, {tx, st, sw, 1.35f * h13}, h13, s.row_colour(status_row), FontChoice::InterMedium, false, 0);
            line.clip = front::Rect{tx, r, tw, rh};
            draw_coins(s, skill.offering, tx + sw + 10 * u, st + 0.675f * h13, h13, &out.layer);
        } else {
            front::FrontText& line =
                out.layer.text(status, {tx, st, tw, sh}, h13, s.row_colour(status_row), FontChoice::InterMedium, true, 0);
            line.clip = front::Rect{tx, r, tw, rh};
        }
        if (!skill.text.empty()) {
            out.layer.text(skill.text, {tx, st + sh + 2 * u, tw, dh + 2 * u}, h13, s.row_colour(6), FontChoice::InterRegular,
                           true, 0);
        }
        if (skill.state == 1) {
            PanelElement e;
            e.text = learn;
            // Learn identifies the skill by its `place`, not by its position in this loop.
            e.command = TownsfolkCommand::with_byte(k::ShrineLearn, skill.place);
            e.x = L + W - lw;
            e.y = r + (rh - s.row) / 2;
            e.width = lw;
            e.height = s.row;
            e.style = style::Primary;
            // An offering equal to the purse is enough: 100 coins allow an offering of 100, 99 do
            // not. With an unknown purse the button stays enabled.
            e.interactive = idle && (!purse || *purse >= skill.offering);
            out.elements.push_back(std::move(e));
        }
        y = r + rh;
    }
    // Closes the list below its last row; with no skills it is the only rule under the heading.
    out.layer.box({L, y, W, u}, 0.0f, s.row_colour(8), kClear, 0.0f);
    out.height = y + 16 * u;
    return out;
}

}  // namespace panel
}  // namespace qm::townsfolk
