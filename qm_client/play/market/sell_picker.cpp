// The selling side of a vendor: which stack is picked, how many of it, and the sale.

#include <algorithm>
#include <string>

#include "qm_client/play/item_panes.hpp"
#include "qm_client/play/market/market.hpp"

namespace qm::market {

namespace {

// Both sides are compared as unsigned 16-bit numbers because the cursor carries them that way. A
// container of -1 is thus found under 65535.
const Item* item_at(const play::Play& p, std::uint16_t container, std::uint16_t slot) {
    for (const Item& i : p.snapshot.items) {
        if (static_cast<std::uint16_t>(i.place.container) == container && static_cast<std::uint16_t>(i.place.slot) == slot) {
            return &i;
        }
    }
    return nullptr;
}

// The picked stack while it can be sold from here: in the backpack or a worn bag, never
// equipped, in the bank or lying in a bag slot.
const Item* sellable(const play::Play& p) {
    // The pick is an id that can outlast its item, so it is looked up afresh on each use. Null
    // covers no pick, an item that is gone and one in the wrong place.
    if (!p.picked) return nullptr;
    for (const Item& i : p.snapshot.items) {
        if (static_cast<std::uint64_t>(i.id) != p.picked_item) continue;
        if (i.place.container < 0 || i.place.container >= static_cast<std::int16_t>(play::items::kBagSlots)) return nullptr;
        return &i;
    }
    return nullptr;
}

// A quantity of zero or less counts as one, so the counts below always have a range of at least 1
// to move in.
std::uint64_t stack_size(const Item& i) { return i.quantity >= 2 ? static_cast<std::uint64_t>(i.quantity) : 1; }

bool vendor_pays(const MarketState& m, std::uint32_t code) {
    if (!m.vendor) return false;
    return std::ranges::any_of(m.vendor->goods, [&](const VendorGood& g) { return g.code == code && g.pays.has_value(); });
}

}  // namespace

void apply_list_cursor(play::Play& p, const ListCursor& c) {
    switch (c.kind) {
        case 0:
            p.sell_list_position = c.first;
            // Moving the list drops the pick, whatever it was.
            p.picked = false;
            return;
        case 1: {
            const Item* at = item_at(p, c.first, c.second);
            if (at == nullptr) {
                p.picked = false;
            } else if (p.picked && static_cast<std::uint64_t>(at->id) == p.picked_item) {
                // Choosing the picked stack again lets it go.
                p.picked = false;
            } else {
                p.picked = true;
                p.picked_item = static_cast<std::uint64_t>(at->id);
                // A new pick starts with the whole stack, and the count is then stepped down from
                // there.
                p.picked_count = stack_size(*at);
            }
            return;
        }
        case 2:
        case 3: {
            const Item* item = sellable(p);
            if (item == nullptr) {
                p.picked_count = 1;
                return;
            }
            const std::uint64_t count = std::max<std::uint64_t>(p.picked_count, 1);
            const std::uint64_t q = stack_size(*item);
            if (c.kind == 2) {
                // The stack may have shrunk since it was picked, so the lowered count is also held
                // to its present size. A count of 9 on a stack of 5 goes to 5, not 8.
                p.picked_count = count <= 1 ? 1 : std::min(count - 1, q);
            } else {
                p.picked_count = std::min(count + 1, q);
            }
            return;
        }
        case 4: {
            const Item* item = sellable(p);
            if (item == nullptr || !vendor_pays(p.market, item->kind)) return;
            const std::uint64_t d = p.picked_count == 0 ? 1 : std::min(p.picked_count, stack_size(*item));
            const std::int64_t quantity = item->quantity;
            // SellItem reads its amount from this field, so it must be written before the action
            // is issued.
            p.market.fields[field::kQuantity] = std::to_string(d);
            // issue returns nothing, so a longer command queue is the sign that the sale went out.
            const std::size_t queued = p.outgoing_commands.size();
            issue(p, MarketAction{.kind = MarketAction::SellItem,
                                  .id = static_cast<std::uint64_t>(item->id),
                                  .version = static_cast<std::uint64_t>(item->version)});
            // A refused sale (one still pending, no stock) keeps the pick as it was.
            if (p.outgoing_commands.size() <= queued) return;
            // What remains of a part sale stays picked: 5 sold from 20 leaves a count of 15. The
            // snapshot is not changed here, so the rest is worked out from the quantity read
            // before the sale.
            if (quantity > 0 && static_cast<std::uint64_t>(quantity) > d) {
                p.picked_count = static_cast<std::uint64_t>(quantity) - d;
            } else {
                p.picked = false;
            }
            return;
        }
        default: return;
    }
}

}  // namespace qm::market
