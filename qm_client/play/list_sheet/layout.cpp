// Where the list sheet puts the card, its tabs and header lines, the chips, the scrolled list
// and the bottom bar, for one view size and scale.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/play/list_sheet/list_sheet.hpp"
#include "qm_client/play/list_sheet/sheet_rows.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::list_sheet {

namespace {

using market::MarketAction;
using market::MarketPage;
using text::FontChoice;

constexpr float kFixedHeight = 520.0f;  // in units: below it the overline goes and the chips scroll

// The width is kept at 1 or more, so a very narrow card still gives the measuring call a positive
// width.
float wrapped(std::string_view text, float width, float size, FontChoice font) {
    return text::measure_wrapped(text, std::max(width, 1.0f), size, font, 0.0f);
}

// One placed item: its row, rectangle and style. Fixed items are measured from the card's
// top, list items from the list's top, bar items by their line and x.
struct Placed {
    std::uint64_t row = 0;
    Rect rect;
    SheetItemStyle style;
    std::size_t line = 0;
};

struct Page {
    std::string_view key;
    MarketPage page;
};

// The order here is the order of the tabs from left to right. Each key names the label, and the
// page is matched against the SelectPage rows to make the tab pressable.
constexpr std::array<Page, 3> kMailTabs{Page{"mail_inbox", MarketPage::Mailbox}, Page{"mail_read", MarketPage::Letter},
                                        Page{"mail_compose", MarketPage::Writing}};
constexpr std::array<Page, 4> kAuctionTabs{
    Page{"auction_browse", MarketPage::Browse}, Page{"auction_sell", MarketPage::Sell},
    Page{"auction_listings", MarketPage::Listings}, Page{"auction_bids", MarketPage::Bids}};

// The bar item a row makes, if it goes to the bar.
std::optional<SheetItemStyle> bar_style(const play::PanelRow& r) {
    // Close is tested first because it is not a market action and would otherwise be dropped by
    // the null check below.
    if (std::holds_alternative<play::row::Close>(r.action)) return SheetItemStyle{style::kBarButton, 1};
    const MarketAction* a = market_action(r);
    if (a == nullptr) return std::nullopt;
    switch (a->kind) {
        case MarketAction::MailSendBack:
        case MarketAction::MailDelete:
        case MarketAction::SetResultsPage: return SheetItemStyle{style::kBarButton, 0};
        case MarketAction::MailTakeAll:
        case MarketAction::SendMail: return SheetItemStyle{style::kBarButtonStrong, 0};
        case MarketAction::EditField:
            // Of the edit fields only the bid goes to the bar. For the others the empty result
            // leaves the row to the chip pass or the list pass.
            if (a->bytes[0] == market::field::kBid) return SheetItemStyle{style::kBarField, 1};
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace

// Works in three passes over the rows: chips, bar and list. Items are first placed relative to the
// card's top, the list's top or the bar, because the card's own position depends on the total
// height. Once that is known, everything is shifted into view coordinates, the list is scrolled to
// the focus, and the hit regions are put in row order. The returned fill tells layout_fitted
// whether the scale was small enough.
LaidOutSheet layout(const play::Play& play, std::array<float, 2> view, float scale) {
    LaidOutSheet out;
    ListSheetLayout& l = out.layout;
    const float u = scale;
    l.scale = u;
    const bool market = std::holds_alternative<play::panel_kind::Market>(play.panel);
    const std::vector<play::PanelRow>& rows = play.rows;
    const std::uint8_t device = play.hud_metrics.device_class;
    const MarketPage page = play.market.page;
    // This rests on the numbering of MarketPage: each page up to and including Writing counts as
    // mail, the rest as auction. A new page must be numbered on the right side of Writing.
    const bool mail_pages = static_cast<std::uint8_t>(page) <= static_cast<std::uint8_t>(MarketPage::Writing);

    // Horizontal frame.
    const float m = 12.0f * std::min(u, 2.0f);
    float iv = 0.0f;
    float ih = 0.0f;
    if (device == hud_layout::kSystemSafeArea) {
        hud_layout::HudMetrics metrics = play.hud_metrics;
        // The safe area is worked out for the view being laid out, not for the size stored in the
        // play state.
        metrics.size = view;
        const hud_layout::SafeArea area = hud_layout::safe_area(metrics);
        // The larger inset of each pair is used on both sides, which keeps the card centred when
        // only one edge has an inset.
        iv = std::max(area.top, area.bottom);
        ih = std::max(area.left, area.right);
    }
    const float side = std::max(ih, m);
    const float room = view[0] - 2.0f * side;
    // For a view 1280 wide at scale 1 the side is 12 and the room 1256, so the card is 600 wide
    // and starts at 340. The floor of 1 keeps later widths positive in a view narrower than its
    // margins.
    const float w = std::max(std::min(room, 600.0f * u), 1.0f);
    const float sheet_x = side + (room - w) / 2.0f;
    const float pad = 420.0f * u > w ? 16.0f * u : 22.0f * u;
    const float x0 = sheet_x + pad;
    const float cw = std::max(w - 2.0f * pad, 1.0f);
    const float x1 = x0 + cw;
    // The top reserve counts only at the top. If it is larger than the view, h falls to zero or
    // below, which layout_fitted handles through the fill.
    const float top = std::max({iv, play.top_reserve, m});
    const float bottom = std::max(iv, m);
    const float h = view[1] - top - bottom;
    // The limit scales with u, so a smaller scale can make a view roomy again: a height of 400
    // fails at scale 1 but passes at 0.75, where 390 is enough.
    const bool roomy = h >= kFixedHeight * u;

    std::vector<Placed> fixed;
    std::vector<Placed> listed;
    std::vector<Placed> bar;
    float y = 0.8f * pad;

    // Page tabs.
    if (market) {
        const std::span<const Page> pages = mail_pages ? std::span<const Page>(kMailTabs) : std::span<const Page>(kAuctionTabs);
        std::vector<float> natural;
        float sum = 0.0f;
        for (const Page& p : pages) {
            l.tabs.push_back(SheetTab{strings::text(p.key), {}, static_cast<std::uint8_t>(p.page == page ? 1 : 0)});
            natural.push_back(width_of(l.tabs.back().label, 13.0f * u, FontChoice::InterSemiBold) + 26.0f * u);
            sum += natural.back();
        }
        // Tabs shrink by one common factor when they are too wide together and are not stretched
        // when they are narrow. Natural widths of 695 in a card 556 wide give a factor of 0.8.
        const float f = sum > 0.0f ? std::min(cw / sum, 1.0f) : 1.0f;
        float x = x0;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            l.tabs[i].rect = {x, y, f * natural[i], 34.0f * u};
            x += f * natural[i];
            // A tab is pressable only if some row selects its page. Without such a row it keeps
            // its label and rectangle but gets no hit region.
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const MarketAction* a = market_action(rows[r]);
                if (a != nullptr && a->kind == MarketAction::SelectPage && a->bytes[0] == static_cast<std::uint8_t>(pages[i].page)) {
                    fixed.push_back(Placed{r, l.tabs[i].rect, {style::kListRow, 0}, 0});
                    break;
                }
            }
        }
        y += 34.0f * u + 14.0f * u;
    }

    // Header lines.
    const std::string overline(text_rules::trim_white_space(play.overline));
    // In a low view the overline is left out altogether, and y does not move, so the title takes
    // its place.
    if (!overline.empty() && roomy) {
        l.overline = overline;
        l.overline_box = {x0, y, cw, 16.8f * u};
        y += 2.0f * u + 16.8f * u;
    }
    l.title = strings::text(!market ? "flight_destinations" : mail_pages ? "service_mailbox" : "auction_title");
    const float title_h = wrapped(l.title, cw, 26.0f * u, FontChoice::SerifSemibold);
    l.title_box = {x0, y, cw, title_h};
    y += 8.0f * u + title_h;
    if (play.snapshot.error != 0) {
        l.message = strings::game_text(play.snapshot.error);
        // A request the world client could not send says why, beside the general failure.
        if (market && play.market.refusal && play.snapshot.error == market::kNotAvailable) {
            *l.message += " (" + *play.market.refusal + ")";
        }
        // Measured after the refusal has been appended, so the box also has room for the lines
        // which that text adds.
        const float message_h = wrapped(*l.message, cw, 13.0f * u, FontChoice::InterMedium);
        l.message_box = {x0, y, cw, message_h};
        y += 6.0f * u + message_h;
    }
    float list_top = y;  // T
    // Besides the rows themselves, this height is the least the list may shrink to while it has
    // that much content, and it is part of the fill.
    const float row_h = (device == hud_layout::kSystemSafeArea ? 48.0f : 44.0f) * u;

    // Chips before the list: the class filters and the search box.
    float chips_h = 0.0f;
    {
        std::vector<Placed> chips;
        float x = x0;
        // s0 is the top of the current chip line and lh its tallest item so far. The search box is
        // 36 units high and a class chip 32, so the next line can only be placed once the line is
        // complete.
        float s0 = 0.0f;
        float lh = 0.0f;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const MarketAction* a = market_action(rows[r]);
            if (a == nullptr) continue;
            float cw_item = 0.0f;
            float ch_item = 0.0f;
            std::uint8_t kind = style::kChip;
            if (a->kind == MarketAction::SetClass) {
                cw_item = width_of(rows[r].label, 13.0f * u, FontChoice::InterMedium) + 26.0f * u;
                ch_item = 32.0f * u;
            } else if (a->kind == MarketAction::EditField && a->bytes[0] == market::field::kSearch) {
                cw_item = std::min(240.0f * u, 0.45f * cw);
                ch_item = 36.0f * u;
                kind = style::kSearchBox;
            } else {
                continue;
            }
            cw_item = std::min(cw_item, cw);
            // The first test keeps an item that fills the whole width from leaving an empty line
            // before it. With a width of 556 and chips of 100, five end at 532; the sixth would
            // end at 640 and goes to the next line.
            if (x > x0 && x + cw_item > x1) {
                s0 += lh + 8.0f * u;
                lh = 0.0f;
                x = x0;
            }
            chips.push_back(Placed{r, {x, s0, cw_item, ch_item}, {kind, 0}, 0});
            x += cw_item + 8.0f * u;
            lh = std::max(lh, ch_item);
        }
        if (!chips.empty()) chips_h = s0 + lh + 10.0f * u;
        for (Placed& c : chips) {
            // In a roomy view the chips are fixed and push the list down by their height.
            // Otherwise they become the first items of the list and scroll with it, and the list
            // pass starts below them.
            if (roomy) {
                c.rect.y += list_top;
                fixed.push_back(c);
            } else {
                listed.push_back(c);
            }
        }
        if (roomy) list_top += chips_h;
    }

    // Bottom bar.
    bool purse_room = false;
    float purse = 0.0f;
    if (market && play.snapshot.coin) {
        const std::int64_t amount = *play.snapshot.coin;
        // Negation is done on the unsigned value, because the most negative int64 has no positive
        // counterpart and negating it directly would overflow.
        const std::uint64_t mag = amount < 0 ? ~static_cast<std::uint64_t>(amount) + 1 : static_cast<std::uint64_t>(amount);
        // Copper always gets a place, silver only when its two digits are not zero, gold from
        // 10000 on. For 10005 that makes two places, so 88 units beside the label and the 16 of
        // spacing.
        const int n = 1 + ((mag / 100) % 100 != 0 ? 1 : 0) + (mag >= 10000 ? 1 : 0);
        purse = 16.0f * u + 44.0f * u * static_cast<float>(n) +
                width_of(strings::text("market_purse"), 13.0f * u, FontChoice::InterMedium);
        purse_room = true;
    }
    std::size_t lines = 0;
    {
        float x = 0.0f;
        std::size_t line = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::optional<SheetItemStyle> s = bar_style(rows[r]);
            if (!s) continue;
            float width = s->style == style::kBarField
                              ? 150.0f * u
                              : std::max(width_of(rows[r].label, 15.0f * u, FontChoice::InterSemiBold) + 36.0f * u, 96.0f * u);
            width = std::min(width, cw);
            // The purse shares only the first line with the buttons, so later lines may use the
            // full width.
            const float limit = line == 0 ? cw - purse : cw;
            if (x > 0.0f && x + width > limit) {
                ++line;
                x = 0.0f;
            }
            // The x is still relative to the content's left edge and y is left at 0; both are
            // settled at the end from the bar's top and the line number.
            bar.push_back(Placed{r, {x, 0.0f, width, 40.0f * u}, *s, line});
            x += width + 8.0f * u;
        }
        if (!bar.empty()) lines = line + 1;
    }
    l.purse_shown = purse_room;
    const bool bar_shown = !bar.empty() || purse_room;
    // A purse without buttons still needs one line. With a pad of 22 at scale 1, one line makes
    // the bar 76 high and two make it 124.
    const float count = static_cast<float>(std::max<std::size_t>(lines, 1));
    const float bar_h = bar_shown ? pad + 40.0f * u * count + 8.0f * u * (count - 1.0f) + 14.0f * u : pad;

    // Columns of the listings.
    const std::array<float, 5> at = page == MarketPage::Listings ? std::array<float, 5>{0.0f, 0.40f, 0.57f, 0.71f, 0.85f}
                                                                 : std::array<float, 5>{0.0f, 0.46f, 0.64f, 0.82f, 1.0f};
    std::array<float, 5> c{};
    for (std::size_t i = 0; i < 5; ++i) c[i] = x0 + at[i] * cw;
    l.column_x = c;

    // The list.
    float z = roomy ? 0.0f : chips_h;
    bool run_open = false;
    float run_x = x0;
    // While a run of chips is open, z stays at the top of its current line. Closing the run adds
    // the chip height and the gap, so it must happen before anything else is placed below.
    const auto close_run = [&] {
        if (!run_open) return;
        z += 32.0f * u + 12.0f * u;
        run_x = x0;
        run_open = false;
    };
    std::optional<float> header_y;
    bool first_letter_line = true;
    bool any_listing = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const play::PanelRow& row = rows[r];
        if (bar_style(row)) continue;
        // Class chips and the search box were already placed above, so placement_of has to give
        // None for them, or they would appear twice.
        const Placement p = placement_of(row);
        if (p == Placement::None) continue;
        const MarketAction* a = market_action(row);
        if (p == Placement::Chip) {
            float width = width_of(row.label, 13.0f * u, FontChoice::InterMedium) + 26.0f * u;
            // The width comes from the coins of the open mail, not from the row's label, with 28
            // units added around them.
            if (a->kind == MarketAction::MailTakeCoin && play.market.mail) {
                width = coin_width(play.market.mail->header.coin, 13.0f * u) + 28.0f * u;
            }
            width = std::min(width, cw);
            if (run_open && run_x > x0 && run_x + width > x1) {
                z += 40.0f * u;
                run_x = x0;
            } else if (!run_open) {
                run_x = x0;
                run_open = true;
            }
            listed.push_back(Placed{r, {run_x, z, width, 32.0f * u}, {style::kChip, 0}, 0});
            run_x += width + 8.0f * u;
            continue;
        }
        close_run();
        switch (p) {
            case Placement::Field: {
                // The box starts 18 units below z, and that strip above it is counted in the
                // advance as well. The body gets twice the height of the other fields.
                const float fh = (a->bytes[0] == market::field::kBody ? 76.0f : 38.0f) * u;
                listed.push_back(Placed{r, {x0, z + 18.0f * u, cw, fh}, {style::kFieldBox, 0}, 0});
                z += fh + 18.0f * u + 10.0f * u;
                break;
            }
            case Placement::Row:
                listed.push_back(Placed{r, {x0, z, cw, row_h}, {style::kListRow, 0}, 0});
                z += row_h;
                break;
            case Placement::ColumnButton: {
                const std::size_t k = a->kind == MarketAction::BidOnListing ? 0 : a->kind == MarketAction::BuyoutListing ? 1 : 2;
                const float from = c[2 + k];
                const float to = k == 2 ? x1 : c[3 + k];
                // The button belongs to the listing placed just before it: z has already moved
                // past that row, so one row height is taken off again. With rows of 44 the button
                // starts 6 below the row's top and is 32 high. z does not move, so several buttons
                // can share the row, but they must follow their listing in the row order.
                listed.push_back(
                    Placed{r, {from - 4.0f * u, z - row_h + 6.0f * u, to - from + 4.0f * u, row_h - 12.0f * u}, {style::kColumnButton, 0}, 0});
                break;
            }
            case Placement::Listing:
                // The column header takes its 28 units once, before the first listing, so a page
                // without listings has no header.
                if (!header_y) {
                    header_y = z;
                    z += 28.0f * u;
                }
                any_listing = true;
                listed.push_back(Placed{r, {x0, z, c[2] - x0, row_h}, {style::kListingRow, 0}, 0});
                z += row_h;
                break;
            case Placement::LetterLine: {
                const LetterText t = letter_text(play, row, first_letter_line, u);
                first_letter_line = false;
                // The lower bound gives a line without text the height of one line, so its region
                // does not collapse.
                const float lh = std::max(wrapped(t.text, cw, t.size, t.font), 1.3f * t.size);
                listed.push_back(Placed{r, {x0, z, cw, lh}, {style::kReadingText, 0}, 0});
                z += lh + 10.0f * u;
                break;
            }
            default: break;
        }
    }
    // A run that ends the list has no later row to close it, and without this its height would be
    // missing from the content.
    close_run();

    // The note of an empty list.
    std::optional<float> empty_y;
    if (market) {
        // The mailbox looks at the inbox itself, while the auction pages go by whether a listing
        // was placed in the pass above.
        if (page == MarketPage::Mailbox && play.market.inbox.empty()) {
            l.empty_note = strings::text("mail_empty");
        } else if ((page == MarketPage::Browse || page == MarketPage::Listings || page == MarketPage::Bids) && !any_listing) {
            l.empty_note = strings::text("auction_empty");
        }
        if (l.empty_note) {
            empty_y = z + 6.0f * u;
            z += 12.0f * u + 24.0f * u;
        }
    }

    // Vertical placement and scrolling.
    const float content = std::max(z, 1.0f);
    // The list takes the space left over, but at least one row and no more than its content. With
    // h 876, list_top 150, a bar of 76 and content of 300, 650 is free and 300 is used.
    const float viewport = std::min(std::max(h - list_top - bar_h, row_h), content);
    const float sheet_h = list_top + viewport + bar_h;
    // Four tenths of the spare height go above the card, which puts it a little over the middle. A
    // card of 526 in 876 leaves 350 spare and is moved down by 140.
    const float y0 = top + std::max((h - sheet_h) * 0.4f, 0.0f);
    const float lt = y0 + list_top;
    float scroll = 0.0f;
    for (const Placed& i : listed) {
        if (i.row != play.focus) continue;
        // No scroll position is kept: it follows from the focus each time, just far enough to
        // bring the item's lower edge into view. An item at 528 with height 44 in a viewport of
        // 440 scrolls by 132. Focus outside the list leaves it at the top.
        scroll = std::min(std::max(content - viewport, 0.0f), std::max(i.rect.y + i.rect.height - viewport, 0.0f));
        break;
    }
    std::vector<Placed> hits;
    for (Placed i : fixed) {
        i.rect.y += y0;
        hits.push_back(i);
    }
    for (SheetTab& t : l.tabs) t.rect.y += y0;
    if (l.overline) l.overline_box.y += y0;
    l.title_box.y += y0;
    if (l.message) l.message_box.y += y0;
    for (Placed i : listed) {
        i.rect.y = lt + i.rect.y - scroll;
        const float middle = i.rect.y + i.rect.height / 2.0f;
        // An item counts while its middle is within the viewport, so one that is cut by less than
        // half keeps its region. The rest get neither a region nor a style.
        if (middle >= lt && middle <= lt + viewport) hits.push_back(i);
    }
    if (header_y) {
        const float hy = lt + *header_y - scroll;
        l.header_box = {x0, hy, cw, 28.0f * u};
        // The columns are passed on only while the whole header line is in view, with half a unit
        // allowed for rounding.
        if (hy >= lt - 0.5f && hy + 28.0f * u <= lt + viewport + 0.5f) l.columns = c;
    }
    if (empty_y) l.empty_box = {x0, lt + *empty_y - scroll, cw, 24.0f * u};
    const float bar_top = lt + viewport + 14.0f * u;
    for (Placed i : bar) {
        i.rect.x += x0;
        // The step of 48 is the button height of 40 and the gap of 8, the same figures as in
        // bar_h.
        i.rect.y = bar_top + static_cast<float>(i.line) * 48.0f * u;
        hits.push_back(i);
    }
    // The rule appears only when the list has more content than it shows; the half unit keeps
    // rounding from switching it on.
    l.bottom_rule = bar_shown && content > viewport + 0.5f;
    l.bottom_rule_y = lt + viewport + 4.0f * u;
    l.bar_centre_y = bar_top + 20.0f * u;
    l.sheet_box = {sheet_x, y0, w, sheet_h};
    l.list_box = {x0, lt, cw, viewport};
    l.content_right = x1;
    // Items were gathered by area, so they are put back into row order here. Regions and styles
    // are then filled side by side, and the same index must refer to the same item in both.
    std::stable_sort(hits.begin(), hits.end(), [](const Placed& a, const Placed& b) { return a.row < b.row; });
    for (const Placed& i : hits) {
        l.hits.push_back(SheetHitRegion{i.row, i.rect});
        l.styles.push_back(i.style);
    }
    // The ratio of the available height to the height needed with a single list row. At 1 or more
    // the sheet fits; 200 available against 240 needed gives 0.83.
    out.fill = h / (row_h + list_top + bar_h);
    return out;
}

// Shrinks the scale by the fill until the sheet fits. Text wraps differently at each scale and the
// margins do not all follow it, so one correction may not be enough. After four retries the last
// layout is used, even if its fill is still below 1.
ListSheetLayout layout_fitted(const play::Play& play, std::array<float, 2> view, float scale) {
    float s = scale;
    if (play.hud_metrics.device_class == hud_layout::kTv) s *= 1.4f;
    LaidOutSheet laid = layout(play, view, s);
    for (int retry = 0; retry < 4; ++retry) {
        // A fill that is no number counts as too little; one at or below nothing (a top
        // reserve past the view) would turn the scale over, so it shrinks by a tenth instead.
        const float fill = laid.fill;
        if (!std::isnan(fill) && fill >= 1.0f) break;
        const float factor = std::isnan(fill) || fill <= 0.0f ? 0.1f : fill;
        // The extra 3 percent aims slightly below the exact fit. A fill of 0.83 at scale 1 leads
        // to a next try at about 0.81.
        s *= factor * 0.97f;
        laid = layout(play, view, s);
    }
    return std::move(laid.layout);
}

std::string mail_from_text(const play::Play& play) {
    if (!play.market.mail) return {};
    const MailHeader& h = play.market.mail->header;
    // A mail without a sender is shown as coming from the auctioneer. With no open mail the
    // function has already returned an empty string.
    const std::string sender = h.sender ? *h.sender : strings::text("service_auctioneer");
    return strings::text_with("mail_from", {{"sender", sender}, {"subject", h.subject}});
}

}  // namespace qm::list_sheet
