/*
 * Counts the slots of the items panel's containers and arranges their panes so that the slots come
 * out as large as requested where possible. layout_panes turns the requested groups into panes
 * measured in slot units, with heights based on container_capacity, and hands them to try_widths.
 * That wraps the panes at one candidate width after another and asks items_scale how many pixels a
 * slot would get. Grouped panes are tried first, then one pane per container, and the best refused
 * layout is carried across both passes.
 */
#include "qm_client/play/item_panes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/result.hpp"

namespace qm::play {

namespace {

bool any_item_in(const Play& p, std::uint16_t container) {
    return std::ranges::any_of(p.snapshot.items, [&](const Item& i) {
        return static_cast<std::uint16_t>(i.place.container) == container;
    });
}

// The slot count of the bag lying on a slot of a bag-slots container: 0 for an empty slot or
// a bag the item table lacks.
std::uint64_t bag_capacity(const Play& p, std::uint16_t bag_slots, std::uint16_t slot) {
    for (const Item& i : p.snapshot.items) {
        if (static_cast<std::uint16_t>(i.place.container) != bag_slots || static_cast<std::uint16_t>(i.place.slot) != slot) {
            continue;
        }
        const formats::ItemDef* def = p.item_table.find(i.kind);
        return def != nullptr ? def->bag_slots : 0;
    }
    return 0;
}

}  // namespace

std::uint64_t Play::container_capacity(std::uint16_t container) const {
    using namespace items;
    // The order of these tests matters: container 0 must be taken before the bag branch, where
    // container - 1 would wrap round. Bags 1 to 4 lie on slots 0 to 3 of container 5, and bank
    // bags 8 to 11 on slots 0 to 3 of container 12, so container 10 gets the size of the bag on
    // slot 2.
    if (container == kBackpack || container == kEquipment) return 6;
    if (container < kBagSlots) return bag_capacity(*this, kBagSlots, static_cast<std::uint16_t>(container - 1));
    if (container == kBagSlots) return any_item_in(*this, kBagSlots) ? 4 : 0;
    if (container == kBank) return 28;
    if (container == kBankBagSlots) return any_item_in(*this, kBankBagSlots) ? 4 : 0;
    return bag_capacity(*this, kBankBagSlots, static_cast<std::uint16_t>(container - 8));
}

float Play::items_scale(float cw, float ch, float w, float h, float x) const {
    const std::uint8_t device = hud_metrics.device_class;
    float m = 36.0f;
    float v = 0.0f;
    if (device == hud_layout::kSystemSafeArea || std::holds_alternative<panel_kind::Characters>(panel)) {
        hud_layout::HudMetrics sized = hud_metrics;
        sized.size = {w, h};
        const hud_layout::SafeArea area = hud_layout::safe_area(sized);
        m = std::max(std::max(area.left, area.right), 36.0f);
        v = std::max(area.top, area.bottom);
    }
    const float top = std::max(v, top_reserve);
    const float s = x * std::clamp(h / 720.0f, 1.0f, 3.0f);
    const float lines = (snapshot.trade ? 1.0f : 0.0f) + (device == hud_layout::kSystemSafeArea && w < h ? 3.0f : 2.0f);
    // Height left for the content. On a 1280 x 720 desktop at scale 1, with no trade and no top
    // reserve, it is 720 - (22 + 0 + 14 + 60) - 36 = 588.
    const float ah = h - (22.0f * s + top + 14.0f + lines * 30.0f * s) - std::max(v, 36.0f);
    const float aw = w - 2.0f * m;
    float g = 0.0f;
    if (device == hud_layout::kSystemSafeArea) {
        // A zero extent can make the second quotient 0 / 0, so a NaN there falls back to the
        // first.
        const auto larger = [](float a, float b) { return std::isnan(b) ? a : std::max(a, b); };
        // Taking the larger quotient charges the smaller padding: a quarter slot or 12 * s pixels
        // in height, half a slot or 24 * s in width. Both pairs meet at a slot of 48 * s.
        const float rh = larger(ah / (ch + 0.25f), (ah - 12.0f * s) / ch);
        const float rw = larger(aw / (cw + 0.5f), (aw - 24.0f * s) / cw);
        g = std::fmin(std::fmin(58.0f * std::max(s, hud_metrics.ui_scale), rh), rw);
    } else {
        const float k = device == hud_layout::kTv ? 72.0f : 58.0f;
        g = std::fmin(std::fmin(k * s, ah / ch), aw / cw);
    }
    // The floor of 8 wins even over the fitted size, so the result can be larger than what fits.
    return std::fmax(g, 8.0f);
}

namespace items {

std::string container_label(const Play& play, std::uint16_t container) {
    std::string name;
    if (container == kBackpack) {
        name = strings::text("items_backpack");
    } else if (container < kBagSlots) {
        name = strings::text_with("items_bag", {{"number", std::to_string(container)}});
    } else if (container == kBagSlots) {
        name = strings::text("items_bag_slots");
    } else if (container == kEquipment) {
        name = strings::text("items_equipped");
    } else if (container == kBank) {
        name = strings::game_text(61005);
    } else if (container < kBankBagSlots) {
        name = strings::text_with("items_bank_bag", {{"number", std::to_string(container - 7)}});
    } else {
        name = strings::text("items_bank_bag_slots");
    }
    std::uint64_t used = 0;
    for (const Item& i : play.snapshot.items) {
        if (static_cast<std::uint16_t>(i.place.container) != container) continue;
        if (play.holding == 1 && static_cast<std::uint64_t>(i.id) == play.held_item) continue;
        if (play.picked && static_cast<std::uint64_t>(i.id) == play.picked_item) continue;
        ++used;
    }
    const std::string slots = std::to_string(play.container_capacity(container));
    const std::string used_text = std::to_string(used);
    return strings::text_with("grid_tab", {{"name", name}, {"used", used_text}, {"slots", slots}});
}

namespace {

// Slot lines of a container in a pane of `columns`: the worn gear in two halves side by side.
float container_rows(std::uint16_t container, std::uint64_t slots, std::uint64_t columns) {
    // Returning first also keeps a group with zero columns away from the division below.
    if (slots == 0) return 0.0f;
    // Six worn slots in four columns take 6 - 3 = 3 lines, not the 2 that filling the columns
    // would give.
    if (container == kEquipment && columns > 2) return static_cast<float>(slots - slots / 2);
    return static_cast<float>((slots + columns - 1) / columns);
}

struct Candidate {
    PaneLayout layout;
    bool accepted = false;
};

// Steps 2 to 4 over one set of panes: the first accepted layout, or the best of them.
Candidate try_widths(const Play& play, const PaneRequest& r, std::vector<PanePlacement> panes,
                     std::optional<PaneLayout>& best) {
    std::erase_if(panes, [](const PanePlacement& p) { return !(p.height > 0.0f); });
    std::vector<float> widths;
    float sum = 0.0f;
    // Each candidate is the width of the first i + 1 panes on one line with gaps of 0.6: three
    // panes of 4 columns give 4, 8.6 and 13.2.
    for (std::size_t i = 0; i < panes.size(); ++i) {
        sum += static_cast<float>(panes[i].columns);
        widths.push_back(sum + 0.6f * static_cast<float>(i));
    }
    const float y0 = r.tabs ? r.row_height + 0.15f : 0.0f;
    for (auto w = widths.rbegin(); w != widths.rend(); ++w) {
        PaneLayout out;
        out.placements = panes;
        out.panes_top = y0;
        float x = 0.0f;
        float y = y0;
        float line = 0.0f;
        float edge = 0.0f;
        for (PanePlacement& p : out.placements) {
            const float cols = static_cast<float>(p.columns);
            // The first pane of a line is placed even if it is wider than the candidate, and the
            // 0.01 absorbs rounding in the summed widths.
            if (x > 0.0f && x + cols > *w + 0.01f) {
                y += line;
                line = 0.0f;
                x = 0.0f;
            }
            p.x = x;
            p.y = y;
            edge = std::max(edge, x + cols);
            line = std::max(line, p.height);
            x += cols + 0.6f;
        }
        y += line;
        out.content_width = edge;
        out.content_bottom = y;
        out.actions_top = y;
        out.panel_width = r.selling ? std::max(edge, 7.6f) : edge;
        // A width made of whole columns holds them all, whatever the rounding of the sums.
        out.action_columns = std::max<std::uint64_t>(
            static_cast<std::uint64_t>(std::floor((out.panel_width + 0.2f) / (r.row_width + 0.2f) + 1e-4f)), 1);
        // Room is kept for at least five action rows, so the slot size does not change while the
        // count stays at five or fewer: 3 rows in 4 columns reserve (5 + 3) / 4 = 2 lines.
        const std::uint64_t shown_rows = std::max<std::uint64_t>(r.action_rows, 5);
        const std::uint64_t action_lines = (shown_rows + out.action_columns - 1) / out.action_columns;
        out.slot_size = play.items_scale(out.panel_width, y + (r.row_height + 0.15f) * static_cast<float>(action_lines),
                                         r.width, r.height, r.scale);
        if (out.slot_size >= r.smallest_slot) return {std::move(out), true};
        // Only a strictly larger slot replaces the best, so on a tie the layout tried earlier
        // stays.
        if (!best || out.slot_size > best->slot_size) best = out;
    }
    return {};
}

}  // namespace

PaneLayout layout_panes(const Play& play, const PaneRequest& r) {
    std::vector<PanePlacement> whole;
    std::vector<PanePlacement> single;
    for (const PaneGroup& g : r.groups) {
        PanePlacement pane{g.containers, g.columns, 0.0f, 0.0f, 0.0f};
        for (const std::uint16_t c : g.containers) {
            const std::uint64_t slots = play.container_capacity(c);
            if (slots == 0) continue;
            check(g.columns >= 1, "a pane with slots has columns");
            // Each container adds 0.72 to its slot lines, so a backpack and the bag slots sharing
            // 4 columns are 2.72 + 1.72 = 4.44 high.
            pane.height += container_rows(c, slots, g.columns) + 0.42f + 0.3f;
            const std::uint64_t columns = std::min(slots, g.columns);
            single.push_back({{c}, columns, container_rows(c, slots, columns) + 0.72f, 0.0f, 0.0f});
        }
        whole.push_back(std::move(pane));
    }
    // With a slot somewhere, both pane lists keep at least one entry, so try_widths has set best
    // by the time it is dereferenced below.
    check(!single.empty(), kNoPaneWithSlots);
    std::optional<PaneLayout> best;
    if (Candidate c = try_widths(play, r, std::move(whole), best); c.accepted) return std::move(c.layout);
    if (Candidate c = try_widths(play, r, std::move(single), best); c.accepted) return std::move(c.layout);
    return std::move(*best);
}

}  // namespace items

}  // namespace qm::play
