#pragma once

// Handing a host its panes' new content each frame: the focus stays on its item or moves to
// the first row that has one, the scroll stays inside the content, both panes are laid out,
// and what a screen reader should say is queued: a pane that came up, a notice that appeared,
// the element that took the focus. Speaking the queue is someone else's.

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "qm_client/panes/layout.hpp"
#include "qm_client/panes/model.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::pane {

inline constexpr std::size_t kSpokenKept = 8;

// The spoken form of a focused row: a text and a detail (often empty).
struct SpokenEntry {
    std::string text;
    std::string detail;
    friend bool operator==(const SpokenEntry&, const SpokenEntry&) = default;
};

namespace updates_detail {

inline void join(std::string& out, const std::string& part) {
    if (!out.empty()) out += ", ";
    out += part;
}

template <typename Item>
std::string list_item_text(const row::ListItem<Item>& r) {
    std::string out = r.spoken_name ? *r.spoken_name : r.name;
    if (r.error && r.value) join(out, r.value->text);
    if (!r.spoken_name && !r.detail.empty()) join(out, r.detail);
    if (r.dashed_tag) join(out, *r.dashed_tag);
    const std::string pair_and = strings::text("spoken_pair_and");
    for (const ChipGroup& group : r.chips) {
        std::string keys;
        bool any = false;
        for (const PaneChip& chip : group) {
            if (chip.kind != PaneChip::Kind::Key) continue;
            if (any) keys += pair_and;
            keys += chip.text;
            any = true;
        }
        // A group of only joining marks or blanks has nothing to say.
        if (any) join(out, keys);
    }
    if (!r.error && r.value) join(out, r.value->text);
    return out;
}

}  // namespace updates_detail

// The spoken entry of a list item, slider, choice, button or text field; none for the rest.
template <typename Item>
std::optional<SpokenEntry> spoken_entries(const PaneRow<Item>& r) {
    return std::visit(
        [](const auto& v) -> std::optional<SpokenEntry> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, row::ListItem<Item>>) {
                return SpokenEntry{updates_detail::list_item_text(v), {}};
            } else if constexpr (std::is_same_v<V, row::Slider<Item>>) {
                return SpokenEntry{v.name, v.value_text};
            } else if constexpr (std::is_same_v<V, row::Choice<Item>>) {
                return SpokenEntry{v.name, v.selected < v.options.size() ? v.options[v.selected] : std::string{}};
            } else if constexpr (std::is_same_v<V, row::Button<Item>>) {
                return SpokenEntry{v.label, {}};
            } else if constexpr (std::is_same_v<V, row::TextField<Item>>) {
                return SpokenEntry{v.label, v.value.empty() ? v.note : v.value + ", " + v.note};
            } else {
                return std::nullopt;
            }
        },
        r);
}

// What a screen reader says for the element of `item` in a laid-out pane; none when the item
// names nothing that can be spoken.
template <typename Item>
std::optional<std::string> focus_text(const Pane<Item>& pane, const Item& item) {
    if (pane.content.back && pane.content.back->item == item) return pane.content.back->label;
    const Slot<Item> wanted = item;
    for (const PaneRowBox<Item>& box : pane.layout.rows) {
        if (!same_item(box.item, wanted)) continue;
        if (box.row >= pane.content.rows.size()) return std::nullopt;
        const PaneRow<Item>& r = pane.content.rows[box.row];
        if (const auto* card = std::get_if<row::Card<Item>>(&r)) {
            if (card->button) return card->button->label;
            return std::nullopt;
        }
        if (const auto* tabs = std::get_if<row::Tabs<Item>>(&r)) {
            if (tabs->selected < tabs->options.size()) return tabs->options[tabs->selected];
            return std::nullopt;
        }
        if (const auto* grid = std::get_if<row::TileGrid<Item>>(&r)) {
            if (grid->selected < grid->tiles.size()) return grid->tiles[grid->selected].label;
            return std::nullopt;
        }
        if (!(box.rect[2] > 0 && box.rect[3] > 0)) return std::nullopt;
        const std::optional<SpokenEntry> entry = spoken_entries<Item>(r);
        if (!entry) return std::nullopt;
        return entry->detail.empty() ? entry->text : entry->text + ", " + entry->detail;
    }
    return std::nullopt;
}

namespace updates_detail {

template <typename Item>
void take_content(PaneHost<Item>& host, std::size_t which, std::optional<PaneContent<Item>> content) {
    if (!content) {
        host.panes[which].reset();
        return;
    }
    Slot<Item>& focus = host.focus[which];
    bool kept = false;
    if (focus) {
        for (const PaneRow<Item>& r : content->rows) {
            if (same_item(row_item<Item>(r), focus)) {
                kept = true;
                break;
            }
        }
        if (!kept && content->back && content->back->item == *focus) kept = true;
    }
    if (!kept) {
        focus.reset();
        for (const PaneRow<Item>& r : content->rows) {
            if (Slot<Item> item = row_item<Item>(r)) {
                focus = std::move(item);
                break;
            }
        }
    }
    PaneLayout<Item> layout = build_list_pane(*content, *host.context, host.scroll[which]);
    const float clamped = clamp_scroll(host.scroll[which], highest_scroll(layout));
    if (clamped != host.scroll[which]) {
        host.scroll[which] = clamped;
        layout = build_list_pane(*content, *host.context, clamped);
    }
    host.panes[which] = Pane<Item>{std::move(*content), std::move(layout)};
}

template <typename Item>
void announce(PaneHost<Item>& host) {
    const std::size_t active = top_pane(host);
    if (!host.panes[active]) return;
    const Pane<Item>& pane = *host.panes[active];
    const PaneContent<Item>& content = pane.content;
    AnnouncedPane& said = host.announced_pane;
    if (!said.title || said.index != active || *said.title != content.title) {
        host.spoken.push_back(content.title);
        if (content.card) {
            for (const PaneRow<Item>& r : content.rows) {
                if (const auto* n = std::get_if<row::Note>(&r)) host.spoken.push_back(n->text);
                if (const auto* c = std::get_if<row::ChipBox>(&r)) host.spoken.push_back(c->hint);
            }
        }
        said = AnnouncedPane{active, content.title};
        host.announced_focus.reset();
    }
    const row::Card<Item>* notice = nullptr;
    for (const PaneRow<Item>& r : content.rows) {
        if ((notice = std::get_if<row::Card<Item>>(&r)) != nullptr) break;
    }
    if (notice == nullptr) {
        host.announced_notice.reset();
    } else if (host.announced_notice != notice->text) {
        host.spoken.push_back(notice->text);
        host.announced_notice = notice->text;
    }
    std::optional<std::string> focus;
    if (host.focus[active] && host.context->input_kind != kTouchInput) focus = focus_text(pane, *host.focus[active]);
    if (!focus) {
        host.announced_focus.reset();
    } else if (host.announced_focus != focus) {
        host.spoken.push_back(*focus);
        host.announced_focus = std::move(focus);
    }
    if (host.spoken.size() > kSpokenKept) {
        host.spoken.erase(host.spoken.begin(), host.spoken.end() - static_cast<std::ptrdiff_t>(kSpokenKept));
    }
}

}  // namespace updates_detail

// One frame's content for both panes (none closes a pane); keeps focus and scroll, lays both
// out and queues the announcements.
template <typename Item>
void set_panes(PaneHost<Item>& host, const PaneContext& context,
               std::type_identity_t<std::optional<PaneContent<Item>>> main,
               std::type_identity_t<std::optional<PaneContent<Item>>> dialog) {
    host.context = context;
    if (!dialog) {
        host.focus[1].reset();
        host.scroll[1] = 0;
    }
    updates_detail::take_content(host, 0, std::move(main));
    updates_detail::take_content(host, 1, std::move(dialog));
    updates_detail::announce(host);
}

}  // namespace qm::pane
