// The items panel's picture: the card, its title and purse, the message and trade lines, the
// pane headers, the standing figure behind the equipment, the slots and the drag ghost.

#include <algorithm>
#include <cmath>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/item_panes.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_render/front/rounded.hpp"

namespace qm::play {

namespace {

using panels::TextFlags;

front::FrontSurface rounded(const ui::Rect& r, float radius, const front::Colour& fill, const front::Colour& border,
                            float width) {
    return front::rounded_surface({r.x, r.y, r.width, r.height}, radius, fill, border, width);
}

// Alpha is zero, so it stands for no fill on the outline rings and for no edge on the figure's
// parts and the tab underline.
constexpr front::Colour kClear{0.0f, 0.0f, 0.0f, 0.0f};

// The bare name, without the count that slot_text adds: the slot picture hands the quantity to
// push_wrapped_text as its own argument. A kind with no entry in item_names gets text 61038, the
// same fallback slot_text uses.
std::string item_name(const Play& p, const Item& item) {
    const auto found = p.item_names.find(item.kind);
    return found != p.item_names.end() ? found->second : strings::game_text(61038);
}

}  // namespace

// Reads what build_items_rows left behind: rows, pane_headers, items_content and items_tabbed.
// Their rectangles are in slot units, so each is multiplied by the slot size g and shifted by the
// origin (x0, y0) before drawing. The method is const and writes to the frame alone, so the rows
// must be built before it runs.
void Play::draw_items(front::FrontFrame& f, std::array<float, 2> size, float x) const {
    const panels::UiPalette& pal = panels::palette(day);
    const panels::PanelCanvas canvas{f};
    const auto [w, h] = size;
    const ItemsOrigin o = items_origin(size, x);
    const float g = o.slot;
    const float t = o.text;
    const float x0 = o.x;
    const float y0 = o.y;
    const float cw = items_content[0];
    const float ch = items_content[1];
    float v = 0.0f;
    float h_in = 0.0f;
    if (hud_metrics.device_class == hud_layout::kSystemSafeArea) {
        hud_layout::HudMetrics m = hud_metrics;
        m.size = size;
        const hud_layout::SafeArea area = hud_layout::safe_area(m);
        // The larger inset of each pair serves both sides, so an inset on one edge gives equal
        // margins on both. Other device classes keep zero.
        v = std::max(area.top, area.bottom);
        h_in = std::max(area.left, area.right);
    }
    const float mh = std::max(h_in, 12.0f);
    const float top = std::max(v, top_reserve);

    // The card.
    const float p = std::min(0.25f * g, 12 * t);
    const float cwp = cw * g + 2 * p;
    // Wants at least 560 text units, gives way to the side margins, but does not get narrower than
    // its content. With t = 1, mh = 12 and cwp = 500, a 1280 wide screen gives 560; a 480 wide one
    // leaves 456 between the margins, so the content's 500 wins.
    const float W = std::max(std::min(std::max(cwp, 560 * t), w - 2 * mh), cwp);
    // Centres the card on the content, then keeps it inside the margins. The right limit is
    // applied last, so a card too wide for both margins runs over the left one.
    const float card_x = std::min(std::max(x0 - p - (W - cw * g - 2 * p) / 2, mh), w - mh - W);
    const float card_y = top + 14 - std::min(8 * t, 14.0f);
    // The height is measured from card_y, so the bottom edge lands p below the content's last line
    // wherever the top was put.
    front::FrontSurface card = rounded({card_x, card_y, W, ch * g + y0 + p - card_y}, 14 * t, pal.surface, pal.rule,
                                       std::max(t, 1.0f));
    card.shadow = pal.shadow;
    f.surfaces.push_back(std::move(card));

    // Title and purse.
    const bool bank_shown = items_tabbed != 0 ? bank_tab != 0 : snapshot.bank_open;
    const bool sell = selling();
    const std::string panel_name = sell ? strings::text("auction_sell") : strings::game_text(bank_shown ? 61005 : 61004);
    // Without a character the title is text 61004 alone, even while selling or with the bank
    // shown, because the items_title text needs a name.
    const std::string title =
        snapshot.character
            ? strings::text_with("items_title", {{"name", snapshot.character->name}, {"panel", panel_name}})
            : strings::game_text(61004);
    float purse = 0.0f;
    // What push_coin returns is taken off the title's width below, with a 12 unit gap, so that a
    // long name does not run into the purse. With no coin in the snapshot the title gets the whole
    // width.
    if (snapshot.coin) purse = 12 * t + canvas.push_coin(*snapshot.coin, card_x + W - 16 * t, top + 14 + 15 * t, 15 * t, day);
    const front::Rect title_box{card_x + 16 * t, top + 14, std::max(W - 32 * t - purse, 1.0f), 30 * t};
    canvas.push_text(title, title_box, 22 * t, pal.text, TextFlags{false, 0, text::FontChoice::SerifSemibold, title_box});

    // The message line.
    const bool upright = hud_metrics.device_class == hud_layout::kSystemSafeArea && w < h;
    // Lines reserved for the message. An upright safe-area screen lets it wrap over two, which
    // moves the trade line from 60 to 90 text units below the title's top.
    const float r = upright ? 2.0f : 1.0f;
    std::string message;
    const Item* held = held_item_of(*this);
    // An error comes before any prompt, so a refusal shows even while an item is held. After it
    // come the selling prompt, the question for the current item_mode, and last the prompt for an
    // empty hand.
    if (snapshot.error != 0) {
        message = strings::game_text(snapshot.error);
    } else if (held != nullptr && sell) {
        message = strings::text_with("auction_selling", {{"item", slot_text(held)}});
    } else if (held != nullptr) {
        static constexpr std::array<const char*, 4> kAsk{"items_holding", "items_split_ask", "items_destroy_ask",
                                                         "items_trade_ask"};
        // The modes index kAsk in the order action_rows switches on them: 1 split, 2 destroy, 3
        // trade. The clamp keeps a larger mode inside the array by showing the trade question.
        message = strings::text_with(kAsk[std::min<std::uint64_t>(item_mode, 3)], {{"item", slot_text(held)}});
    } else {
        message = strings::text(sell ? "auction_pick" : "items_choose");
    }
    canvas.push_text(message, {card_x + 16 * t, top + 14 + 30 * t, W - 32 * t, 30 * t * r}, 18 * t, pal.text_soft,
                     TextFlags{upright, 0, text::FontChoice::InterRegular, std::nullopt});

    // The trade line.
    if (snapshot.trade) {
        // Stays as the partner's name when no character in the snapshot has the peer's id.
        std::string partner = strings::game_text(61038);
        for (const Character& c : snapshot.characters) {
            if (c.id == snapshot.trade->peer) partner = c.name;
        }
        std::string line = strings::text_with(
            "game_61040", {{"name", partner}, {"count", std::to_string(snapshot.trade->offered.size())}});
        // The count is of what the player gives; the names are of what the partner puts in.
        for (const Item& incoming : snapshot.trade->incoming) line += ", " + slot_text(&incoming);
        canvas.push_text(line, {card_x + 16 * t, top + 14 + (r + 1) * 30 * t, W - 32 * t, 30 * t}, 18 * t,
                         pal.text_soft, TextFlags{false, 0, text::FontChoice::InterRegular, std::nullopt});
    }

    // Shared by slot texts, small labels and the drag ghost. The inner max keeps the upper bound
    // from falling below 8, which std::clamp requires: with t = 0.4, 18 * t is 7.2, so both bounds
    // become 8. With g = 60 and t = 1 the size is 10.2.
    const float min_size = std::clamp(0.17f * g, 8.0f, std::max(8.0f, 18 * t));

    // Pane headers.
    for (const PaneHeader& header : pane_headers) {
        const panels::TabLabel tab{header.title, {header.x * g + x0, header.y * g + y0, header.width * g, header.height * g},
                                   true};
        canvas.push_tabs(std::span(&tab, 1), day, t);
    }

    // The standing figure behind the equipment.
    std::size_t equipped = 0;
    // The box starts inside out, so the first equipment row sets all four edges. With no such row
    // it stays that way, and the count below keeps it from being used.
    float min_x = 1e9f, min_y = 1e9f, max_x = -1e9f, max_y = -1e9f;
    for (const PanelRow& row : rows) {
        const auto* slot = std::get_if<row::Slot>(&row.action);
        if (slot == nullptr || slot->place.container != items::kEquipment) continue;
        ++equipped;
        min_x = std::min(min_x, row.rect[0]);
        min_y = std::min(min_y, row.rect[1]);
        max_x = std::max(max_x, row.rect[0] + row.rect[2]);
        max_y = std::max(max_y, row.rect[1] + row.rect[3]);
    }
    // The figure stands between the outer slot columns, so a box under three slots wide has no
    // room for it.
    if (equipped >= 2 && max_x - min_x >= 3) {
        // The figure is 100 units tall and is allowed 54 across; its parts span 50. For a box of 4
        // by 3 slots with g = 50, the height gives 0.94 * 150 / 100 = 1.41 and the two free
        // columns give 100 / 54 = 1.85, so k is 1.41.
        const float k = std::min(0.94f * (max_y - min_y) * g / 100, (max_x - min_x - 2) * g / 54);
        const float cx = x0 + g * (min_x + max_x) / 2;
        const float ty = y0 + min_y * g + ((max_y - min_y) * g - 100 * k) / 2;
        const front::Colour target = day ? panels::rgba(0x24332AFF) : panels::rgba(0xB1C0B2FF);
        const float fraction = day ? 0.92f : 0.55f;
        front::Colour fill = pal.surface;
        // Moves red, green and blue towards the target and leaves the surface's own alpha.
        for (std::size_t i = 0; i < 3; ++i) fill[i] += (target[i] - fill[i]) * fraction;
        // Each part is x, y, width, height and corner radius in figure units, with x measured from
        // the centre line and y from the top.
        static constexpr std::array<std::array<float, 5>, 7> kParts{{{-8, 0, 16, 17, 8},
                                                                     {-3.5f, 14, 7, 7, 2},
                                                                     {-15, 19, 30, 36, 7},
                                                                     {-25, 21, 8.5f, 39, 4.25f},
                                                                     {16.5f, 21, 8.5f, 39, 4.25f},
                                                                     {-13, 50, 12, 50, 5},
                                                                     {1, 50, 12, 50, 5}}};
        for (const auto& part : kParts) {
            f.surfaces.push_back(
                rounded({cx + part[0] * k, ty + part[1] * k, part[2] * k, part[3] * k}, part[4] * k, fill, kClear, 0.0f));
        }
    }

    // The rows.
    static constexpr std::array<const char*, 6> kEquipNames{"items_equip_back",  "items_equip_head",
                                                            "items_equip_shoulders", "items_equip_chest",
                                                            "items_equip_hands", "items_equip_legs_feet"};
    // Insets each row on all sides, so touching slots show a gap of 2 * e: with g = 50 that is 4.
    const float e = std::max(0.04f * g, 1.5f);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PanelRow& row = rows[i];
        const ui::Rect R{row.rect[0] * g + x0 + e, row.rect[1] * g + y0 + e, row.rect[2] * g - 2 * e,
                            row.rect[3] * g - 2 * e};
        const bool focused = focus == i;
        const bool hovered = hovering == 1 && hovered_row == i;
        if (const auto* slot = std::get_if<row::Slot>(&row.action)) {
            const Item* item = item_on(*this, slot->place);
            const bool holds_held = held != nullptr && item != nullptr && item->id == held->id;
            front::FrontControl c;
            c.rect = {R.x, R.y, R.width, R.height};
            c.size = 18;
            c.focused = focused;
            c.hovered = hovered;
            c.selected = holds_held;
            c.kind = item != nullptr ? 0 : 2;
            f.controls.push_back(std::move(c));
            if (item == nullptr) {
                canvas.push_slot({R.x, R.y, R.width, R.height}, std::nullopt, false, false, day, t);
                // The empty slot's picture is not told about focus or hover, so the ring is added
                // here.
                if (focused || hovered) {
                    f.surfaces.push_back(rounded(R, std::min(0.14f * R.width, 11 * t), kClear, pal.accent, 1.5f * t));
                }
            }
            if (holds_held) {
                // The ring sits 2 * t outside the slot and its radius grows by the same amount,
                // which keeps the two curves parallel.
                f.surfaces.push_back(rounded({R.x - 2 * t, R.y - 2 * t, R.width + 4 * t, R.height + 4 * t},
                                             std::min(0.14f * R.width, 11 * t) + 2 * t, kClear, pal.accent, 1.5f * t));
            }
            ui::Rect inner{R.x + 0.07f * g, R.y + 0.07f * g, R.width - 0.14f * g, R.height - 0.14f * g};
            // The signed slot number is checked at both ends because it indexes kEquipNames. A
            // named slot gives its upper half to the slot's name and leaves the lower half for the
            // item.
            if (slot->place.container == items::kEquipment && slot->place.slot >= 0 && slot->place.slot < 6) {
                const front::Rect upper{inner.x, inner.y, inner.width, inner.height / 2};
                canvas.push_text(strings::text(kEquipNames[static_cast<std::size_t>(slot->place.slot)]), upper, min_size,
                                 pal.text_dim, TextFlags{true, 0, text::FontChoice::InterRegular, upper});
                inner = {inner.x, inner.y + inner.height / 2, inner.width, inner.height / 2};
            }
            if (item != nullptr) canvas.push_wrapped_text({inner.x, inner.y, inner.width, inner.height}, item_name(*this, *item), item->quantity, min_size, pal.text);
            continue;
        }
        const bool shown_tab = items_tabbed != 0 && std::holds_alternative<row::Tab>(row.action) &&
                               std::get<row::Tab>(row.action).tab == bank_tab;
        if (shown_tab) {
            // R.y + R.height + e is the row's bottom edge before the inset, so the underline hangs
            // just below the tab.
            const float uh = std::max(0.05f * g, 2.0f);
            f.surfaces.push_back(rounded({R.x, R.y + R.height + e, R.width, uh}, uh / 2, pal.accent, kClear, 0.0f));
        }
        front::FrontControl c;
        c.label = row.label;
        c.rect = {R.x, R.y, R.width, R.height};
        // Three tenths of the row's height, at most 18 * t, but not below min_size even if that
        // cap is smaller.
        c.size = std::max(min_size, std::min(0.3f * R.height, 18 * t));
        c.focused = focused;
        c.hovered = hovered;
        c.selected = shown_tab;
        const auto* market_row = std::get_if<row::MarketRow>(&row.action);
        // These rows carry the step forward: use the item, confirm the split, list it.
        // DestroyConfirm is left at the ordinary kind.
        const bool primary = std::holds_alternative<row::UseHeld>(row.action) ||
                             std::holds_alternative<row::SplitConfirm>(row.action) ||
                             (market_row != nullptr && market_row->action.kind == market::MarketAction::ListItem);
        c.kind = primary ? 1 : 0;
        f.controls.push_back(std::move(c));
    }

    // The drag ghost.
    if (pressed && pressed->moved == 1 && held != nullptr) {
        // Pushed after every row's control and offset 12 from the pointer. It also has kind 1, so
        // during a drag that kind does not mark a primary row alone.
        front::FrontControl ghost;
        ghost.label = slot_text(held);
        ghost.rect = {pointer[0] + 12, pointer[1] + 12, 1.8f * g, 2.2f * min_size};
        ghost.size = min_size;
        ghost.kind = 1;
        f.controls.push_back(std::move(ghost));
    }
}

}  // namespace qm::play
