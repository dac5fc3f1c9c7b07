// The items panel's rows: one per slot of every shown container, pane by pane, the bag and
// bank tabs when the panel is tabbed, then the rows of what can be done now, all placed in
// slot units and linked to their nearest neighbours on each side.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/play/item_panes.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::play {

namespace pi = play_intent;

namespace {

// Indexed by equipment slot number, 0 to 5, in the same order as the names draw_items puts on the
// slots.
constexpr std::array<std::string_view, 6> kEquipmentSlotNames{
    "items_equip_back",  "items_equip_head",  "items_equip_shoulders",
    "items_equip_chest", "items_equip_hands", "items_equip_legs_feet"};

// Scans the whole snapshot and returns the first item in that place, or null for an empty slot.
// Places are signed and the container numbers here are not, so both sides are compared as 16-bit
// unsigned values.
const Item* item_at(const Play& p, std::uint16_t container, std::uint16_t slot) {
    for (const Item& i : p.snapshot.items) {
        if (static_cast<std::uint16_t>(i.place.container) == container && static_cast<std::uint16_t>(i.place.slot) == slot) {
            return &i;
        }
    }
    return nullptr;
}

// False for an empty slot, for a kind the table does not know and for an item whose bag_slots is
// zero.
bool has_bag_on(const Play& p, std::uint16_t bag_slots, std::uint16_t slot) {
    const Item* bag = item_at(p, bag_slots, slot);
    if (bag == nullptr) return false;
    const formats::ItemDef* def = p.item_table.find(bag->kind);
    return def != nullptr && def->bag_slots != 0;
}

// The container name that a slot's label starts with.
std::string container_title(std::uint16_t container) {
    using namespace items;
    // The tests rely on the order of the container numbers: what is neither the backpack nor below
    // kBagSlots has passed both bag cases, and whatever is left at the end is the bank's bag
    // slots.
    if (container == kBackpack) return strings::text("items_backpack");
    if (container < kBagSlots) return strings::text_with("items_bag", {{"number", std::to_string(container)}});
    if (container == kBagSlots) return strings::text("items_bag_slots");
    if (container == kEquipment) return strings::text("items_equipped");
    if (container == kBank) return strings::game_text(61005);
    // Bank bags are numbered from 1 for the player: container 8 gives 8 - 7 = 1.
    if (container < kBankBagSlots) {
        return strings::text_with("items_bank_bag", {{"number", std::to_string(container - 7)}});
    }
    return strings::text("items_bank_bag_slots");
}

// An auction duration in hours: whole hours as an integer, else the shortest decimal.
std::string hours_text(std::int32_t seconds) {
    // 43200 seconds give 12; 5400 do not divide evenly and go on to to_chars, which gives 1.5 in
    // any locale.
    if (seconds % 3600 == 0) return std::to_string(seconds / 3600);
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds / 3600.0);
    // If the conversion fails, the hours are cut to a whole number.
    return error == std::errc{} ? std::string(buffer.data(), end) : std::to_string(seconds / 3600);
}

// The selling rows: with an item picked, its prices, the durations and List; without one,
// the way back to the other auction pages.
void add_selling_rows(Play& p, const Item* held) {
    using market::MarketAction;
    using market::MarketPage;
    const auto market_row = [&](std::string label, MarketAction action) {
        p.push_row(std::move(label), "", row::MarketRow{action});
    };
    const market::MarketState& m = p.market;
    // With nothing picked there is nothing to price, so the rows are the other pages and Close,
    // and the function ends here.
    if (held == nullptr) {
        market_row(strings::text("auction_browse"), {MarketAction::SelectPage, {static_cast<std::uint8_t>(MarketPage::Browse), 0}});
        market_row(strings::text("auction_listings"), {MarketAction::SelectPage, {static_cast<std::uint8_t>(MarketPage::Listings), 0}});
        market_row(strings::text("auction_bids"), {MarketAction::SelectPage, {static_cast<std::uint8_t>(MarketPage::Bids), 0}});
        p.push_row(strings::game_text(61008), "back", row::Close{});
        return;
    }
    // Three rows for each price: edit, lower, raise. In a three-column layout each price then
    // fills one line and the durations after them start a new one.
    for (const std::uint8_t key : {market::field::kStart, market::field::kBuyout}) {
        // Looked up with find, which adds no entry. An absent key and an emptied text both read as
        // auction_none.
        const auto found = m.fields.find(key);
        const std::string value =
            found == m.fields.end() || found->second.empty() ? strings::text("auction_none") : found->second;
        market_row(strings::text_with("market_field",
                                      {{"label", strings::text(key == market::field::kStart ? "auction_start" : "auction_buyout")},
                                       {"value", value}}),
                   {MarketAction::EditField, {key, 0}});
        // The second byte is the direction of the step: 0 lowers, 1 raises.
        market_row(strings::text("auction_lower"), {MarketAction::StepField, {key, 0}});
        market_row(strings::text("auction_raise"), {MarketAction::StepField, {key, 1}});
    }
    // Durations and deposits are read in step by the same index, so the panel must have a deposit
    // for each duration.
    for (std::size_t i = 0; i < m.panel.durations.size(); ++i) {
        std::string label = strings::text_with("auction_duration", {{"hours", hours_text(m.panel.durations[i])},
                                                                    {"deposit", strings::coin_text(m.panel.deposits[i])}});
        // The mark goes around the finished label, hours and deposit included.
        if (i == m.duration) label = strings::text_with("market_selected", {{"item", label}});
        market_row(std::move(label), {MarketAction::SetDuration, {static_cast<std::uint8_t>(i), 0}});
    }
    market_row(strings::text_with("auction_list_item", {{"item", p.slot_text(held)}}), {MarketAction::ListItem});
    p.push_row(strings::text("items_put_back"), "back", row::PutBack{});
}

// The action rows for what can be done now: with the held item, or with the panel itself.
// They are pushed onto the rows and taken off again, to follow the slot rows.
std::vector<PanelRow> action_rows(Play& p) {
    // Everything pushed from here on belongs to the action rows; rows already present stay where
    // they are.
    const std::size_t start = p.rows.size();
    const auto add = [&](std::string label, std::string_view icon, RowAction action) {
        p.push_row(std::move(label), icon, std::move(action));
    };
    const auto take = [&] {
        // Moves the new rows out, then cuts the list back to its old length. Each return has to go
        // through this step, or the rows would stay in the list ahead of the slots with no place
        // set.
        std::vector<PanelRow> out(std::make_move_iterator(p.rows.begin() + static_cast<std::ptrdiff_t>(start)),
                                  std::make_move_iterator(p.rows.end()));
        p.rows.resize(start);
        return out;
    };
    const Item* held = nullptr;
    // An id that is no longer in the snapshot leaves held null, so a held item that has gone
    // brings back the rows for an empty hand.
    if (p.holding == 1) {
        for (const Item& i : p.snapshot.items) {
            if (static_cast<std::uint64_t>(i.id) == p.held_item) held = &i;
        }
    }
    // Comes before everything else, so selling offers no bank, trade, logout, split or destroy
    // rows.
    if (p.selling()) {
        add_selling_rows(p, held);
        return take();
    }
    if (held == nullptr) {
        if (p.snapshot.bank_open) add(strings::text("items_close_bank"), "bank", pi::CloseBank{});
        for (const std::uint64_t herb : p.plants) add(strings::game_text(61022), "herb", pi::Harvest{herb});
        if (p.snapshot.trade) {
            add(strings::game_text(61020), "trade", pi::ConfirmTrade{});
            add(strings::game_text(61021), "trade", pi::CancelTrade{});
        }
        add(strings::game_text(61023), "logout", pi::Logout{});
        add(strings::game_text(61008), "back", row::Close{});
        return take();
    }
    // Each mode adds its own rows, and Put back follows them all, so there is a way out of every
    // mode. Modes other than 1, 2 and 3 get the first choice of actions.
    switch (p.item_mode) {
        case 1:
            add(strings::text("items_fewer"), "item", row::SplitFewer{});
            add(strings::text("items_more"), "item", row::SplitMore{});
            add(strings::text_with("items_split_count", {{"count", std::to_string(p.split_count)}}), "item",
                row::SplitConfirm{});
            break;
        case 2: add(strings::game_text(61016), "item", row::DestroyConfirm{}); break;
        case 3: {
            // Leaves the player out of the list of trade partners. With no character in play
            // nobody is skipped.
            const std::optional<std::int64_t> in_play =
                p.snapshot.character ? std::optional<std::int64_t>(p.snapshot.character->id) : std::nullopt;
            for (const Character& c : p.snapshot.characters) {
                if (in_play && c.id == *in_play) continue;
                add(c.name, "trade", row::TradeOffer{c.id});
            }
            break;
        }
        default: {
            const formats::ItemDef* def = p.item_table.find(held->kind);
            const std::int16_t container = held->place.container;
            std::optional<std::uint32_t> primary;
            // The order of these tests decides the main action. A worn item gets 61015 even with
            // the bank open; otherwise an open bank offers 61018 for items within its container
            // range and 61017 for the rest. With the bank closed, an item that has an equipment
            // slot gets 61014, and one without gets no main action.
            if (container == items::kEquipment) {
                primary = 61015;
            } else if (p.snapshot.bank_open) {
                primary = container >= items::kBank && container <= items::kBankBagSlots ? 61018 : 61017;
            } else if (def != nullptr && def->slot) {
                primary = 61014;
            }
            if (primary) add(strings::game_text(*primary), "item", row::UseHeld{});
            // A single item cannot be split, so the row needs a quantity of at least two.
            if (held->quantity > 1) add(strings::game_text(61010), "", row::SplitStart{});
            add(strings::game_text(61019), "trade", row::TradeStart{});
            add(strings::game_text(61016), "item", row::DestroyStart{});
            break;
        }
    }
    add(strings::text("items_put_back"), "back", row::PutBack{});
    return take();
}

// The edges of a row's rectangle, which itself is stored as x, y, width and height. Gaps and
// overlaps are plain differences of these.
struct Box {
    float x0, y0, x1, y1;
};

Box box_of(const PanelRow& r) { return {r.rect[0], r.rect[1], r.rect[0] + r.rect[2], r.rect[1] + r.rect[3]}; }

// The nearest row on one side: the gap on that axis, plus a penalty when the two do not
// overlap on the other one; the lower index wins a tie, and a row with none is its own.
void link_by_geometry(std::vector<PanelRow>& rows) {
    const std::size_t n = rows.size();
    enum Side { kLeft, kRight, kUp, kDown };
    for (std::size_t i = 0; i < n; ++i) {
        const Box a = box_of(rows[i]);
        // Each side starts out pointing at the row itself with an infinite distance, so any row
        // found on that side replaces it.
        std::array<std::uint64_t, 4> best{i, i, i, i};
        std::array<float, 4> distance{INFINITY, INFINITY, INFINITY, INFINITY};
        for (std::size_t k = 0; k < n; ++k) {
            if (k == i) continue;
            const Box b = box_of(rows[k]);
            // Positive when the two share a span on this axis, by its length; negative when they
            // are apart, by the distance between them.
            const float across_x = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
            const float across_y = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
            // Costs 2 when the rows meet only at a corner and 6 when they are one slot apart
            // sideways. A row straight ahead at a gap of 1.5 therefore beats a corner neighbour at
            // gap 0, which counts as 2.
            const auto penalty = [](float o) { return o > 0.01f ? 0.0f : (0.5f - o) * 4.0f; };
            const auto offer = [&](Side side, bool on_side, float gap, float overlap) {
                if (!on_side) return;
                const float d = gap + penalty(overlap);
                // Strictly less, so of two equal candidates the one met first, with the lower
                // index, stays.
                if (d < distance[side]) {
                    distance[side] = d;
                    best[side] = k;
                }
            };
            // The 0.01 allowance lets rows that share an edge count as neighbours despite float
            // rounding in their positions.
            offer(kLeft, b.x1 <= a.x0 + 0.01f, a.x0 - b.x1, across_y);
            offer(kRight, b.x0 >= a.x1 - 0.01f, b.x0 - a.x1, across_y);
            offer(kUp, b.y1 <= a.y0 + 0.01f, a.y0 - b.y1, across_x);
            offer(kDown, b.y0 >= a.y1 - 0.01f, b.y0 - a.y1, across_x);
        }
        PanelRow& r = rows[i];
        r.next = (i + 1) % n;
        // Adding n first keeps the unsigned index from wrapping below zero: row 0 gets n - 1, the
        // last row.
        r.previous = (i + n - 1) % n;
        r.left = best[kLeft];
        r.right = best[kRight];
        r.up = best[kUp];
        r.down = best[kDown];
    }
}

}  // namespace

// Both conditions matter: the market's page can still be Sell when another panel is open.
bool Play::selling() const {
    return std::holds_alternative<panel_kind::Items>(panel) && market.page == market::MarketPage::Sell;
}

// Sets label, icon and action. The rectangle and the links are filled in later by
// build_items_rows.
void Play::push_row(std::string label, std::string_view icon, RowAction action) {
    PanelRow r;
    r.label = std::move(label);
    r.icon = std::string(icon);
    r.action = std::move(action);
    rows.push_back(std::move(r));
}

// A null item gives the text for an empty slot, and a kind without a name gets the fallback 61038.
// A quantity of exactly one gives the bare name; any other number, zero included, goes into the
// counted form.
std::string Play::slot_text(const Item* item) const {
    if (item == nullptr) return strings::game_text(61009);
    const auto name = item_names.find(item->kind);
    std::string text = name != item_names.end() ? name->second : strings::game_text(61038);
    if (item->quantity == 1) return text;
    return strings::text_with("game_61026", {{"name", text}, {"count", std::to_string(item->quantity)}});
}

// Chooses the panes, makes the action rows, lays everything out, then appends slots, tabs and
// actions and links them. It clears pane_headers but not rows, so the caller has to hand it an
// empty list. Focus, hover and the links all use positions in this list, which makes the order of
// the appends matter.
void Play::build_items_rows() {
    using items::PaneGroup;
    const bool touch = hud_metrics.device_class == hud_layout::kSystemSafeArea;
    // Measured in slots, like every rectangle built here; draw_items turns them into pixels.
    const float h = touch ? 1.0f : 0.62f;
    const float row_width = touch ? 1.9f : 2.4f;
    const float least_slot = 44.0f * std::max(hud_metrics.ui_scale, 0.01f);

    // Selling offers the bags only: nothing worn, nothing banked.
    const bool sell = selling();
    std::vector<PaneGroup> bag_side;
    if (sell) {
        bag_side = {{{items::kBackpack}, 4}};
    } else {
        bag_side = {{{items::kEquipment}, 4}, {{items::kBackpack, items::kBagSlots}, 4}};
    }
    // Container n belongs to the bag in bag slot n - 1. The first three are judged by their
    // capacity and the fourth by the bag lying in slot 3. One bag is enough to show the pane;
    // containers with no slots are skipped further down.
    if (container_capacity(1) > 0 || container_capacity(2) > 0 || container_capacity(3) > 0 ||
        has_bag_on(*this, items::kBagSlots, 3)) {
        bag_side.push_back({{1, 2, 3, 4}, 4});
    }
    std::vector<PaneGroup> bank_side;
    if (snapshot.bank_open && !sell) {
        bank_side.push_back({{items::kBank, items::kBankBagSlots}, 4});
        // The same rule for the bank: containers 8 to 11 belong to its bag slots 0 to 3.
        if (container_capacity(8) > 0 || container_capacity(9) > 0 || container_capacity(10) > 0 ||
            has_bag_on(*this, items::kBankBagSlots, 3)) {
            bank_side.push_back({{8, 9, 10, 11}, 4});
        }
    }

    // Made before the layout, which needs to know how many action rows to leave room for.
    std::vector<PanelRow> actions = action_rows(*this);
    items::PaneRequest request;
    request.row_height = h;
    request.row_width = row_width;
    request.action_rows = actions.size();
    request.width = layout_size[0];
    request.height = layout_size[1];
    request.scale = layout_ui_scale;
    request.smallest_slot = touch ? least_slot : 0.0f;
    request.selling = sell;
    request.groups = bag_side;
    request.groups.insert(request.groups.end(), bank_side.begin(), bank_side.end());
    items::PaneLayout layout = items::layout_panes(*this, request);
    items_tabbed = 0;
    // Both sides are tried together first. If that pushes the slots below the least size on a
    // safe-area device, the panel is laid out again with one side and tabs. Without a bank side
    // there is nothing to switch to, so the small slots stay.
    if (touch && layout.slot_size < least_slot && !bank_side.empty()) {
        request.groups = bank_tab != 0 ? bank_side : bag_side;
        request.tabs = true;
        layout = items::layout_panes(*this, request);
        items_tabbed = 1;
    }

    pane_headers.clear();
    for (const items::PanePlacement& pane : layout.placements) {
        const auto c = static_cast<std::uint64_t>(pane.columns);
        float cursor = pane.y;
        for (const std::uint16_t container : pane.containers) {
            const std::uint64_t slots = container_capacity(container);
            // A container without slots gets no header and takes up no height.
            if (slots == 0) continue;
            pane_headers.push_back({items::container_label(*this, container), pane.x, cursor, static_cast<float>(c), 0.42f});
            const std::string title = container_title(container);
            const bool worn_columns = container == items::kEquipment && c > 2;
            for (std::uint64_t s = 0; s < slots; ++s) {
                const auto slot = static_cast<std::uint16_t>(s);
                const Item* lying = item_at(*this, container, slot);
                // Equipment slots go by name; all others are counted from 1, so slot 0 reads as 1.
                const std::string slot_name = container == items::kEquipment && s < kEquipmentSlotNames.size()
                                                  ? strings::text(kEquipmentSlotNames[s])
                                                  : std::to_string(s + 1);
                PanelRow r;
                r.label = strings::text_with(
                    "game_61027", {{"container", title}, {"slot", slot_name}, {"item", slot_text(lying)}});
                if (lying != nullptr) {
                    if (const formats::ItemDef* def = item_table.find(lying->kind)) {
                        // The icon is the item's equipment slot as a number, or kNoSlot if it has
                        // none. An item missing from the table leaves the icon empty.
                        r.icon = std::to_string(def->slot.value_or(formats::kNoSlot));
                    }
                }
                r.action = row::Slot{{static_cast<std::int16_t>(container), static_cast<std::int16_t>(slot)}};
                std::uint64_t column = s % c;
                std::uint64_t line = s / c;
                if (worn_columns && s < 6) {
                    constexpr std::array<std::uint64_t, 6> kLines{2, 0, 1, 0, 1, 2};
                    column = s < 3 ? 0 : c - 1;
                    line = kLines[s];
                }
                r.rect = {pane.x + static_cast<float>(column), cursor + 0.42f + static_cast<float>(line), 1.0f, 1.0f};
                rows.push_back(std::move(r));
            }
            // Two columns need half the slots rounded up: 6 gives 3. Elsewhere it is the slots
            // over the columns rounded up: 6 slots in 4 columns take 2 lines.
            const std::uint64_t lines = worn_columns ? slots - slots / 2 : (slots + c - 1) / c;
            // The slots, their 0.42 header and a 0.3 gap before the next container; three lines
            // advance the cursor by 3.72.
            cursor += static_cast<float>(lines) + 0.42f + 0.3f;
        }
    }

    if (items_tabbed != 0) {
        // Two equal tabs with 0.2 between them fill the panel: a width of 8.2 gives tabs of 4, the
        // second starting at 4.2.
        const float w = (layout.panel_width - 0.2f) * 0.5f;
        for (std::uint8_t tab = 0; tab < 2; ++tab) {
            PanelRow r;
            r.label = strings::game_text(tab == 0 ? 61004 : 61005);
            r.action = row::Tab{tab};
            r.rect = {static_cast<float>(tab) * (0.2f + w), 0.0f, w, h};
            rows.push_back(std::move(r));
        }
    }

    // Used as a divisor below, so a layout that reports no columns counts as one.
    const std::uint64_t c = std::max<std::uint64_t>(layout.action_columns, 1);
    // On a safe-area device the columns and their 0.2 gaps fill the panel: three in a width of 7.6
    // give 7.8 / 3 - 0.2 = 2.4. Elsewhere the width is fixed at the same 2.4 that was requested as
    // row_width.
    const float w = touch ? (0.2f + layout.panel_width) / static_cast<float>(c) - 0.2f : 2.4f;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const float column = static_cast<float>(i % c);
        const float line = static_cast<float>(i / c);
        actions[i].rect = {column * (0.2f + w), layout.actions_top + (h + 0.15f) * line, w, h};
        rows.push_back(std::move(actions[i]));
    }
    // Rounded up, so a part-filled last line counts: 11 actions in 3 columns take 4. The content
    // height includes the 0.15 gap after that line.
    const std::uint64_t lines = (actions.size() + c - 1) / c;
    items_content = {layout.panel_width, layout.actions_top + (h + 0.15f) * static_cast<float>(lines)};

    // Has to come last: the links are indices into rows and depend on every rectangle being set.
    link_by_geometry(rows);
}

}  // namespace qm::play
