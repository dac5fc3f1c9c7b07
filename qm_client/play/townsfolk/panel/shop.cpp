// The Shop tab's body (buying and buying back from the resident) and the sell grid of the
// player's bags that stands beside the panel or in place of the shop list.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/item_panes.hpp"
#include "qm_client/play/market/market.hpp"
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

// Yields false both when there is no talk and when the resident is out of reach. shop_body uses it
// to disable the stepper and the trade buttons; the rows and prices are drawn either way.
bool talk_in_reach(const play::Play& p) { return p.townsfolk.talk && p.townsfolk.talk->in_reach; }

// Draws a rule one u thick and leaves y alone, so the caller adds the spacing. Each trade row
// draws the rule above itself, and the list needs one more after its last row.
void divider(CanvasLayer& layer, const Geometry& g, float y) {
    layer.box({g.content_x, y, g.content_width, g.style.u}, 0.0f, g.style.row_colour(8), kClear, 0.0f);
}

// A linear search in which the first good with the code wins. The result points into the vendor's
// own goods, so it must not be kept past a change of the market state. Null stands for both no
// vendor and no such good.
const VendorGood* good_for(const play::Play& p, std::uint32_t code) {
    if (!p.market.vendor) return nullptr;
    for (const VendorGood& good : p.market.vendor->goods) {
        if (good.code == code) return &good;
    }
    return nullptr;
}

// Merges two cases into "none": the code is not among the goods, or it is listed without a buying
// price. The sell grid takes none as "not wanted"; a price of 0 would still count as wanted.
std::optional<std::int64_t> pays_for(const play::Play& p, std::uint32_t code) {
    const VendorGood* good = good_for(p, code);
    return good ? good->pays : std::nullopt;
}

// A row of the goods or buy-back list: badge, name, price line and button.
struct TradeRow {
    std::uint32_t code = 0;
    std::string price_label;  // before the coins; empty for none
    // The total for the row, already multiplied by the quantity; trade_row draws it as it stands.
    std::int64_t coins = 0;
    std::string button;
    TownsfolkCommand command;
    // The largest part of the content width that the button may take, so that a long label cannot
    // squeeze out the name.
    float button_share = 0.4f;
};

// Returns the bottom edge of the row, which the caller passes in as the y of the next one.
// `can_trade` only sets whether the button reacts; the layout is the same with and without it.
float trade_row(Section& out, const play::Play& p, const Geometry& g, const TradeRow& row, float y, bool can_trade) {
    const PanelStyle& s = g.style;
    const float u = s.u;
    const float L = g.content_x;
    const float W = g.content_width;
    const float h = s.heading;
    const float b = s.body;
    // The share cap is applied last and so wins over the minimum of s.control: with W = 300 and a
    // share of 0.4 the button is at most 120 wide, however long its label is.
    const float bw = std::min(
        std::max(text::measure_width(row.button, h, FontChoice::InterRegular, 0.0f) + 24 * u + 1, s.control),
        row.button_share * W);
    const float i = std::max({40 * u * std::sqrt(s.t), 2.2f * h, s.row});
    const float nx = L + i + 10 * u;
    // What is left between badge and button after gaps of 10 u and 8 u. The floor of 1 keeps the
    // wrapping width positive on a very narrow panel.
    const float nw = std::max(W - i - 10 * u - bw - 8 * u, 1.0f);
    std::string name = item_name(p, row.code);
    const float nh = text::measure_wrapped(name, nw, h, FontChoice::InterSemiBold, 0.0f);
    // The larger of two heights: badge, control or a one-line name, and the name as it really
    // wraps. With u = 1, h = 15, b = 13 and i and s.row at 40, one line gives 43.8 + 16 = 59.8; a
    // name of two lines (nh = 40.5) gives 76.05 and sets the height.
    const float rh = std::max(std::max({i, s.row, 1.35f * h + 6 * u + 1.35f * b}) + 16 * u, 16 * u + 2 * u + nh + 1.35f * b);
    divider(out.layer, g, y);
    draw_initial(*s.palette, u, name, {L, y + (rh - i) / 2, i, i}, out.layer);
    // Name and price line are centred as one block, so a short name does not stick to the top of a
    // row whose height comes from the badge.
    const float block = nh + 2 * u + 1.35f * b;
    const float top = y + (rh - block) / 2;
    // The name is moved into the layer here, so measuring it and drawing its initial have to come
    // before.
    front::FrontText& n = out.layer.text(std::move(name), {nx, top, nw, nh}, h, s.row_colour(5), FontChoice::InterSemiBold, true, 0);
    n.clip = front::Rect{nx, y, nw, rh};
    const float line = top + nh + 2 * u;
    // Moves on only past a label, so without one the coins start flush with the name.
    float x = nx;
    if (!row.price_label.empty()) {
        const float lw = text::measure_width(row.price_label, b, FontChoice::InterRegular, 0.0f) + 1;
        out.layer.text(row.price_label, {x, line, lw, 1.35f * b}, b, s.row_colour(6), FontChoice::InterRegular, false, 0);
        x += lw + 8 * u;
    }
    // 0.675 b is half of the 1.35 b line height: draw_coins is given the middle of the line, not
    // its top.
    draw_coins(s, row.coins, x, line + 0.675f * b, b, &out.layer);
    out.elements.push_back(panel_element(row.button, row.command,
                                         {L + W - bw, y + (rh - s.row) / 2, bw, s.row},
                                         style::Secondary, can_trade));
    return y + rh;
}

}  // namespace

// The 128-bit product of two 64-bit values cannot overflow, so the comparison with the limits is
// exact. For example 5,000,000,000,000,000,000 × 2 is above the 64-bit maximum and comes back as
// that maximum, not as a negative price.
std::int64_t saturated_product(std::int64_t a, std::int64_t b) {
    const __int128 product = static_cast<__int128>(a) * static_cast<__int128>(b);
    if (product > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
    if (product < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(product);
}

// An absent count, 0, 1 and negative numbers all end up as 1, so callers can multiply without a
// check. There is no upper bound here, which is why shop_body multiplies with saturated_product.
std::int64_t shop_quantity(const play::Play& p) {
    const std::optional<std::int64_t> q = market::field_as_integer(p.market.fields, market::field::kQuantity);
    return q && *q >= 2 ? *q : 1;
}

// Looks up with find, so an unknown code neither throws nor adds an entry; it gets game text
// 61038.
std::string item_name(const play::Play& p, std::uint32_t code) {
    const auto found = p.item_names.find(code);
    return found != p.item_names.end() ? found->second : strings::game_text(61038);
}

// In mode 0 the right side is tried before the left. With u = 1, a surface of 1280 and a grid of
// 360, a panel at 20 that is 400 wide ends at 420 and puts the grid at 432. The same panel at 860
// leaves 20 on its right, so the grid goes to 860 - 12 - 360 = 488.
std::optional<float> beside_x(const Geometry& g) {
    const float u = g.style.u;
    const float right = g.panel_x + g.panel_width;
    if (g.mode == 0) {
        if (g.detail_width <= g.surface_width - right) return right + 12 * u;
        // A panel on the right of the window takes the grid on its left.
        if (g.detail_width + 12 * u <= g.panel_x) return g.panel_x - 12 * u - g.detail_width;
    } else if (g.mode == 1 && g.detail_width >= 240 * u) {
        // Mode 1 looks at the grid's width alone and not at the surface: at u = 1 a width of 240
        // is enough and 239 is not. Modes other than 0 and 1 get no place beside the panel.
        return right + 12 * u;
    }
    return std::nullopt;
}

// Decides in order: no grid at all, beside the panel if there is room, and only then in place of
// the list. `bags_shown` therefore matters only when beside_x finds no place.
GridPlace grid_place(const play::Play& p, const Geometry& g) {
    const Townsfolk& t = p.townsfolk;
    const auto& v = p.market.vendor;
    // The talk and the vendor are tested before they are dereferenced, so the order of the
    // conditions matters. Comparing the residents keeps stock that belongs to someone else from
    // opening a grid in this talk.
    if (g.tab != tab::Shop || !t.talk || !t.talk->in_reach || !v || v->resident != t.talk->resident || v->goods.empty()) {
        return GridPlace::None;
    }
    // Tests whether there is a position, not whether it is nonzero; a left edge of 0 would still
    // count.
    if (beside_x(g)) return GridPlace::Beside;
    return t.bags_shown ? GridPlace::Instead : GridPlace::None;
}

// Lays the tab out from top to bottom with y as the running edge: mode chips, then for buying the
// stepper, purse, notice and goods, or for buying back the purse, notice and entries. Every step
// has to leave y below what it drew, because the section's height is taken from it.
Section shop_body(const play::Play& p, const Geometry& g) {
    const Townsfolk& t = p.townsfolk;
    const PanelStyle& s = g.style;
    const float u = s.u;
    const float L = g.content_x;
    const float W = g.content_width;
    const float h = s.heading;
    Section out;
    // The grid takes over the body, so the section stays empty with height 0, without even the
    // mode chips.
    if (grid_place(p, g) == GridPlace::Instead) return out;
    if (!p.market.vendor) {
        out.height = 16 * u;
        return out;
    }
    const market::VendorStock& stock = *p.market.vendor;
    const bool reach = talk_in_reach(p);
    // A pending request disables the trade buttons, so a second trade cannot be started from here
    // before the first is settled. The mode chips and the stepper do not wait for it.
    const bool can_trade = reach && std::holds_alternative<market::pending::None>(p.market.pending);
    const std::int64_t q = shop_quantity(p);

    float y = 16 * u;
    float x = 0.0f;
    const std::string chips[2] = {strings::text("npc_buy"),
                                  strings::text_with("npc_buyback", {{"n", std::to_string(stock.buyback.size())}})};
    for (std::uint8_t mode = 0; mode < 2; ++mode) {
        const float w = std::min(
            std::max(s.control, text::measure_width(chips[mode], h, FontChoice::InterSemiBold, 0.0f) + 24 * u + 1), W);
        // `x > 0` keeps the first chip from wrapping, and the 0.5 forgives rounding. With u = 1, W
        // = 300 and chips of 140 and 170, the second would run from 146 to 316 and so moves to a
        // new line.
        if (x > 0 && x + w > W + 0.5f) {
            x = 0.0f;
            y += s.row + 6 * u;
        }
        out.elements.push_back(panel_element(
            chips[mode], TownsfolkCommand::with_byte(k::ShopMode, mode), {L + x, y, w, s.row},
            t.shop_mode == mode ? style::Primary : style::Secondary, true));
        x += w + 6 * u;
    }
    y += s.row + 12 * u;

    // Without a value the purse is left out altogether, which differs from a purse of 0 coins.
    const std::optional<std::int64_t>& purse = p.snapshot.coin;
    // 0 is buying; any other value falls to the buy-back branch.
    if (t.shop_mode == 0) {
        const float c = s.control;
        // Stepping down needs a quantity of 2 or more, since shop_quantity never reports less than
        // 1. Stepping up depends on reach alone.
        PanelElement less = panel_element("\u2212", TownsfolkCommand::with_byte(k::QuantityStep, 0),
                                          {L, y, c, c}, style::Toggle, q >= 2 && reach);
        less.selected = 24;
        out.elements.push_back(std::move(less));
        const std::string number = std::to_string(q);
        // The number gets at least one heading size of width, so narrow digits do not pull the
        // plus button closer.
        const float nb = std::max(text::measure_width(number, h, FontChoice::InterSemiBold, 0.0f), h) + 12 * u;
        out.layer.text(number, {L + c, y + (c - 1.35f * h) / 2, nb, 1.35f * h}, h, s.row_colour(5), FontChoice::InterSemiBold,
                       false, 1);
        PanelElement more = panel_element("+", TownsfolkCommand::with_byte(k::QuantityStep, 1),
                                          {L + c + nb, y, c, c}, style::Toggle, reach);
        more.selected = 23;
        out.elements.push_back(std::move(more));
        float yp = y;
        if (purse) {
            // With no layer draw_coins draws nothing and only returns the width, which is needed
            // first to right-align the purse. With u = 1, W = 300, c = 40 and nb = 30 the stepper
            // and gap take 118, so a purse up to 182 wide stays on the same line; a wider one
            // drops below.
            const float pw = draw_coins(s, *purse, 0.0f, 0.0f, h, nullptr);
            if (W < 2 * c + nb + 8 * u + pw) yp = y + c + 6 * u;
            draw_coins(s, *purse, L + W - pw, yp + c / 2, h, &out.layer);
        }
        // Continues from yp and not y, so a purse that dropped to its own line is not overdrawn.
        y = yp + c + 12 * u;
        // Takes y by reference and moves it only when there is a notice to show.
        panel_text_block(p, g, y, out.layer);
        front::FrontText& heading = out.layer.text(qm::text::upper_case(strings::text("npc_sells")),
                                                   {L, y, W, 1.35f * s.small}, s.small, s.row_colour(6),
                                                   FontChoice::InterSemiBold, false, 0);
        heading.letter_spacing = 1.2f * u;
        y += 1.35f * s.small + 6 * u;
        bool any = false;
        // A good without an asking price is one the resident only lists for buying, if at all. It
        // gets no row here but still counts for pays_for and for the goods test in grid_place.
        for (const VendorGood& good : stock.goods) {
            if (!good.asks) continue;
            TradeRow row;
            row.code = good.code;
            if (q > 1) row.price_label = strings::text_with("npc_for_count", {{"count", std::to_string(q)}});
            // The row shows the price of the whole quantity: 250 each at a quantity of 3 reads
            // 750. The command below carries only the item code, not the quantity.
            row.coins = saturated_product(*good.asks, q);
            row.button = strings::text("npc_buy");
            row.command = TownsfolkCommand::with_word(k::Buy, good.code);
            y = trade_row(out, p, g, row, y, can_trade);
            any = true;
        }
        // The goods list may be filled and still yield no row, when none of its entries has an
        // asking price, so emptiness of the list would be the wrong test.
        if (any) {
            divider(out.layer, g, y);
        } else {
            out.layer.text(strings::text("npc_nothing_for_sale"), {L, y + 24 * u, W, 1.35f * h}, h, s.row_colour(6),
                           FontChoice::InterRegular, true, 1);
            y += 24 * u + 1.35f * h;
        }
    } else {
        if (purse) {
            const float pw = draw_coins(s, *purse, 0.0f, 0.0f, h, nullptr);
            draw_coins(s, *purse, L + W - pw, y + 0.7f * h, h, &out.layer);
            y += 1.4f * h + 10 * u;
        }
        panel_text_block(p, g, y, out.layer);
        for (const BuybackEntry& entry : stock.buyback) {
            TradeRow row;
            row.code = entry.code;
            row.price_label = strings::text_with("npc_sold", {{"n", std::to_string(entry.quantity)}});
            // The entry's price is per piece: 5 sold at 12 each cost 60 to get back. The command
            // names the entry and not the item, because two entries may hold the same item.
            row.coins = saturated_product(entry.quantity, entry.price);
            row.button = strings::text("npc_buy_back");
            row.command = TownsfolkCommand::with_word(k::BuyBack, entry.entry);
            row.button_share = 0.45f;
            y = trade_row(out, p, g, row, y, can_trade);
        }
        if (!stock.buyback.empty()) {
            divider(out.layer, g, y);
        } else {
            out.layer.text(strings::text("npc_nothing_to_buy_back"), {L, y + s.body, W, 1.35f * h}, h, s.row_colour(6),
                           FontChoice::InterRegular, true, 1);
            y += s.body + 1.35f * h;
        }
    }
    out.height = y + 16 * u;
    return out;
}

// Only computes the layout; draw_sell_grid draws it and hands out the commands. Title and tabs are
// placed from the top and the detail block from the bottom, and the cells share what remains
// between them.
SellGrid sell_grid(const play::Play& p, const Geometry& g, ui::Rect G) {
    const float u = g.style.u;
    SellGrid out;
    out.card = G;
    // The smallest height for tabs and for the bottom row of buttons. In the safe-area device
    // class it follows the HUD scale instead of the panel's unit.
    const float T = g.device_class == hud_layout::kSystemSafeArea ? 44 * p.hud_metrics.ui_scale : 32 * u;
    out.x0 = G.x + 14 * u;
    out.y0 = G.y + 14 * u;
    out.inner_width = std::max(G.width - 28 * u, 1.0f);
    const float IW = out.inner_width;
    const float IH = std::max(G.height - 28 * u, 1.0f);

    // The backpack is always listed first; bags 1 to 4 follow only where they have capacity. The
    // list is thus never empty, and dividing by its size below is sound.
    std::vector<std::uint16_t> containers{play::items::kBackpack};
    for (std::uint16_t n = 1; n <= 4; ++n) {
        if (p.container_capacity(n) != 0) containers.push_back(n);
    }
    // The stored position may name a bag that is no longer there. The backpack is then shown,
    // without changing the stored value.
    const std::uint16_t chosen =
        std::ranges::find(containers, p.sell_list_position) != containers.end() ? p.sell_list_position : play::items::kBackpack;
    out.container = chosen;
    const float tabs_y = out.y0 + 1.35f * 20 * u + 4 * u;
    const float tab_h = std::max(T, 2.2f * 13 * u);
    const float tab_w = IW / static_cast<float>(containers.size());
    for (std::size_t i = 0; i < containers.size(); ++i) {
        out.tabs.push_back({play::items::container_label(p, containers[i]),
                            {out.x0 + static_cast<float>(i) * tab_w, tabs_y, tab_w, tab_h},
                            containers[i],
                            containers[i] == chosen});
    }
    const float R = std::max(T, 12 * u + 1.35f * 15 * u);
    out.row = R;
    // The detail block: two text lines of 1.4 × 13 u, a 4 u gap and the button row. With u = 1 and
    // R = 40 that is 36.4 + 4 + 40 = 80.4. `row_y` below has to add up the same parts, or the
    // buttons leave the card's inner edge.
    const float D = 4 * u + 2 * (1.4f * 13 * u) + R;
    out.detail_top = out.y0 + IH - D;
    const std::uint64_t slots = p.container_capacity(chosen);
    // Rounds up to full rows of four: 18 slots give 5. The minimum of 1 keeps the division by `fr`
    // valid for a container without slots.
    const std::uint64_t rows = std::max<std::uint64_t>((slots + 3) / 4, 1);
    const float cells_top = tabs_y + tab_h + 8 * u;
    const float H = std::max(out.detail_top - 8 * u - cells_top, 1.0f);
    const float fr = static_cast<float>(rows);
    // The side of a square cell is the smallest of three limits. With u = 1, IW = 300, H = 250 and
    // 5 rows they are 58, (300 - 24) / 4 = 69 and (250 - 32) / 5 = 43.6, so the height decides.
    // The floor of 1 covers gaps that alone exceed the height.
    const float c = std::max(1.0f, std::min({58 * u, (IW - 3 * 8 * u) / 4, (H - (fr - 1) * 8 * u) / fr}));
    const float left = out.x0 + (IW - (4 * c + 24 * u)) / 2;
    const auto slot_of = [&](const Item& i) {
        return static_cast<std::uint16_t>(i.place.container) == chosen;
    };
    // One cell per slot, filled or not, so that empty slots are drawn and can be focused too.
    // Inside this loop `k` is the slot number and hides the command_kind alias.
    for (std::uint64_t k = 0; k < slots; ++k) {
        GridCell cell;
        cell.rect = {left + static_cast<float>(k % 4) * (c + 8 * u), cells_top + static_cast<float>(k / 4) * (c + 8 * u), c, c};
        cell.container = chosen;
        cell.slot = static_cast<std::uint16_t>(k);
        for (const Item& i : p.snapshot.items) {
            // Narrowing to 16 bits first turns a slot of -1 into 65535, which is no slot of a
            // container with fewer slots than that.
            if (!slot_of(i) || static_cast<std::uint64_t>(static_cast<std::uint16_t>(i.place.slot)) != k) continue;
            cell.name = item_name(p, i.kind);
            cell.count = i.quantity;
            cell.code = i.kind;
            cell.picked = p.picked && static_cast<std::uint64_t>(i.id) == p.picked_item;
            cell.not_wanted = !pays_for(p, i.kind).has_value();
            break;
        }
        out.cells.push_back(std::move(cell));
    }

    // Searches all the bags and not just the chosen one, so the picked stack keeps its detail
    // block while another tab is open.
    const Item* picked = nullptr;
    if (p.picked) {
        for (const Item& i : p.snapshot.items) {
            if (static_cast<std::uint64_t>(i.id) == p.picked_item && i.place.container >= 0 &&
                i.place.container < static_cast<std::int16_t>(play::items::kBagSlots)) {
                picked = &i;
            }
        }
    }
    const float row_y = out.detail_top + 2 * 1.4f * 13 * u + 4 * u;
    // With nothing picked the block holds only the hint. Quantity, sell label and button
    // rectangles keep their defaults, and draw_sell_grid skips them because `picked` and `stepper`
    // are false.
    if (picked == nullptr) {
        out.title = strings::text("grid_pick");
        out.price_line = strings::text("grid_pick_detail");
        return out;
    }
    // At least 1, because std::clamp needs its lower bound not to exceed the upper. With a stack
    // of 5, a picked count of 0 becomes 1 and 9 becomes 5.
    const std::uint64_t stack = static_cast<std::uint64_t>(std::max<std::int64_t>(picked->quantity, 1));
    const std::uint64_t q = std::clamp<std::uint64_t>(p.picked_count, 1, stack);
    out.quantity = q;
    out.picked = true;
    out.title = strings::text_with("game_61026", {{"name", item_name(p, picked->kind)}, {"count", std::to_string(q)}});
    if (const std::optional<std::int64_t> price = pays_for(p, picked->kind)) {
        const std::int64_t total = saturated_product(*price, static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                                 q, std::numeric_limits<std::int64_t>::max())));
        out.price_line = strings::text_with("grid_sells_for", {{"price", strings::coin_text(total)}});
        // A single piece has nothing to step through, so the sell button then gets the full width.
        out.stepper = picked->quantity >= 2;
        out.wanted = true;
    } else {
        out.price_line = strings::text("grid_not_wanted");
    }
    out.sell_label = strings::text_with("grid_sell", {{"count", std::to_string(q)}});
    const float right = out.x0 + IW;
    if (out.stepper) {
        // Sized for four digits and not for the current number, so the plus button stays put while
        // the count changes.
        const float Q = std::max(0.8f * R, text::measure_width("0000", 15 * u, FontChoice::InterSemiBold, 0.0f) + 8 * u);
        out.less = {out.x0, row_y, R, R};
        out.number = {out.x0 + R, row_y, Q, R};
        out.more = {out.x0 + R + Q, row_y, R, R};
        const float sx = out.x0 + R + Q + R + 8 * u;
        out.sell = {sx, row_y, std::max(right - sx, 1.0f), R};
    } else {
        out.sell = {out.x0, row_y, IW, R};
    }
    return out;
}

float price_line_size(std::string_view line, float unit, float inner_width) {
    const float size = 13 * unit;
    const float w = text::measure_width(line, size, FontChoice::InterRegular, 0.0f);
    if (w <= inner_width) return size;
    return std::max(6.0f, size * inner_width / w);
}

void draw_sell_grid(const SellGrid& grid, const Geometry& g, bool day, const TownsfolkCommand& focused,
                    front::FrontFrame& frame, std::vector<TownsfolkCommand>& focus, std::vector<TownsfolkHitRegion>& hits) {
    const PanelStyle& s = g.style;
    const float u = s.u;
    const panels::PanelCanvas canvas{frame};
    const float IW = grid.inner_width;
    front::FrontSurface card;
    card.rect = {grid.card.x, grid.card.y, grid.card.width, grid.card.height};
    card.radius = kPanelRadius * u;
    card.fill = s.row_colour(0);
    card.border = s.row_colour(8);
    card.border_width = std::max(u, 1.0f);
    card.shadow = s.palette->shadow;
    card.shape = 1;
    frame.surfaces.push_back(card);
    canvas.push_text(strings::text("grid_your_bags"), {grid.x0, grid.y0, IW, 1.35f * 20 * u}, 20 * u, s.row_colour(5),
                     panels::TextFlags{false, 0, kTitleFont, std::nullopt});
    // A frame 3 u outside the rectangle with a clear fill, so it surrounds the tab or cell without
    // covering it.
    const auto mark = [&](const ui::Rect& r) {
        front::FrontSurface m;
        m.rect = {r.x - 3 * u, r.y - 3 * u, r.width + 6 * u, r.height + 6 * u};
        m.radius = kPanelRadius * u;
        m.fill = kClear;
        m.border = s.row_colour(10);
        m.border_width = 2 * u;
        m.shape = 1;
        frame.surfaces.push_back(m);
    };
    // Tabs and cells show their focus frame only without touch. The step and sell buttons do not
    // use this flag; they pass their focus to push_control.
    const bool marks = focused.kind == k::SellPicker && !s.touch;
    std::vector<panels::TabLabel> labels;
    for (const GridTab& tab : grid.tabs) {
        labels.push_back({tab.label, {tab.rect.x, tab.rect.y, tab.rect.width, tab.rect.height}, tab.selected});
    }
    canvas.push_tabs(labels, day, u);
    for (const GridTab& tab : grid.tabs) {
        if (marks && focused == TownsfolkCommand{k::SellPicker, 0, 0, tab.container}) mark(tab.rect);
    }
    for (const GridCell& cell : grid.cells) {
        std::optional<panels::SlotLabel> label;
        if (cell.name) label = panels::SlotLabel{*cell.name, cell.count};
        canvas.push_slot({cell.rect.x, cell.rect.y, cell.rect.width, cell.rect.height}, label, cell.picked, cell.not_wanted,
                         day, u);
        if (marks && focused == grid_pick_command(cell.container, cell.slot)) mark(cell.rect);
    }
    front::FrontSurface rule;
    rule.rect = {grid.x0, grid.detail_top - 6 * u, IW, u};
    rule.fill = s.row_colour(8);
    rule.shape = 1;
    frame.surfaces.push_back(rule);
    const float line = 1.4f * 13 * u;
    const front::Rect title{grid.x0, grid.detail_top, IW, line};
    canvas.push_text(grid.title, title, 0.9f * 15 * u, s.row_colour(5),
                     panels::TextFlags{false, 0, FontChoice::InterSemiBold, title});
    const front::Rect price{grid.x0, grid.detail_top + line, IW, line};
    canvas.push_text(grid.price_line, price, price_line_size(grid.price_line, u, IW), s.row_colour(6),
                     panels::TextFlags{false, 0, FontChoice::InterRegular, price});
    if (grid.stepper) {
        // `sub` tells the grid's commands apart: 0 a tab, 1 a cell, 2 less, 3 more, 4 sell. The
        // values must match those registered at the end, or the focused button is not the one
        // highlighted. The control has no label; its glyph is centred on top.
        const auto step = [&](const ui::Rect& r, std::uint16_t sub, std::uint8_t glyph) {
            canvas.push_control({r.x, r.y, r.width, r.height}, "", 0, false,
                                focused == TownsfolkCommand{k::SellPicker, 0, sub, 0}, 0.0f);
            const float z = std::max(8.0f, 0.5f * std::min(r.width, r.height));
            front::FrontMark m;
            m.position = {r.x + (r.width - z) / 2, r.y + (r.height - z) / 2};
            m.size = z;
            m.colour = s.row_colour(5);
            m.kind = glyph;
            frame.marks.push_back(m);
        };
        step(grid.less, 2, 24);
        step(grid.more, 3, 23);
        const float th = 1.35f * 15 * u;
        canvas.push_text(std::to_string(grid.quantity),
                         {grid.number.x, grid.number.y + (grid.number.height - th) / 2, grid.number.width, th}, 15 * u,
                         s.row_colour(5), panels::TextFlags{false, 1, FontChoice::InterSemiBold, std::nullopt});
    }
    // A stack the resident does not want still shows its button, but disabled. The entry at the
    // end also requires `wanted`, so that button gets neither focus nor a hit region.
    if (grid.picked) {
        canvas.push_control({grid.sell.x, grid.sell.y, grid.sell.width, grid.sell.height}, grid.sell_label, 1, !grid.wanted,
                            focused == TownsfolkCommand{k::SellPicker, 0, 4, 0}, 15 * u);
    }
    // Adds to both lists at once, so focus order and hit regions stay in step: tabs, cells,
    // stepper, sell.
    const auto entry = [&](TownsfolkCommand command, const ui::Rect& r) {
        focus.push_back(command);
        hits.push_back({command, r});
    };
    for (const GridTab& tab : grid.tabs) entry(TownsfolkCommand{k::SellPicker, 0, 0, tab.container}, tab.rect);
    for (const GridCell& cell : grid.cells) entry(grid_pick_command(cell.container, cell.slot), cell.rect);
    if (grid.stepper) {
        entry(TownsfolkCommand{k::SellPicker, 0, 2, 0}, grid.less);
        entry(TownsfolkCommand{k::SellPicker, 0, 3, 0}, grid.more);
    }
    if (grid.picked && grid.wanted) entry(TownsfolkCommand{k::SellPicker, 0, 4, 0}, grid.sell);
}

// Packs the container into the low 16 bits and the slot into the high ones: container 2, slot 5
// gives 2 + 5 × 65536 = 327682. The slot is widened before the shift, since a 16-bit value would
// be promoted to a signed int and could overflow.
TownsfolkCommand grid_pick_command(std::uint16_t container, std::uint16_t slot) {
    return TownsfolkCommand{k::SellPicker, 0, 1, static_cast<std::uint32_t>(container) | (static_cast<std::uint32_t>(slot) << 16)};
}

}  // namespace qm::townsfolk::panel
