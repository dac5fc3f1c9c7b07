// test-labels: list_sheet play_state
#include "qm_client/play/list_sheet/list_sheet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/market/testing/market_play.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::list_sheet {
namespace {

using market::MarketAction;
using market::testing::listing;
using market::MarketPage;
using text::FontChoice;

// Used both as the view passed to the layout and as the HUD size in sheet_play. At scale 1 its 720
// units of height are above the 520 limit, so the overline and the fixed chips keep their places.
constexpr std::array<float, 2> kView{1280.0f, 720.0f};
// Tolerance in pixels for positions and sizes, which the layout reaches through chains of float
// sums and products.
constexpr float kEps = 0.01f;

// Opens the market panel on the given page but does not build the rows. A test fills in the market
// state first and then calls rebuild_rows, or pushes rows by hand, because the layout reads only
// the panel's rows for its regions.
play::Play sheet_play(MarketPage page, formats::ItemNames names = {}) {
    play::Play p = market::testing::market_play(std::move(names));
    p.hud_metrics.size = kView;
    p.hud_metrics.ui_scale = 1.0f;
    p.panel = play::panel_kind::Market{};
    p.market.page = page;
    return p;
}

// The subject carries the id, so mail(4) reads "Mail 4" and a test can tell letters apart by their
// text.
MailHeader mail(std::int64_t id, std::int64_t coin = 0) {
    MailHeader h;
    h.id = id;
    h.version = 1;
    h.sender = "Ana";
    h.subject = "Mail " + std::to_string(id);
    h.seconds_left = 7200;
    h.coin = coin;
    return h;
}

// The first row with a market action of that kind (and id).
std::optional<std::uint64_t> row_of(const play::Play& p, std::uint8_t kind, std::optional<std::uint64_t> id = {}) {
    // The index returned is the same number that a hit region's row, the panel's focus and row_at
    // use, so results can be compared with them directly.
    for (std::size_t i = 0; i < p.rows.size(); ++i) {
        const auto* m = std::get_if<play::row::MarketRow>(&p.rows[i].action);
        // get_if gives null for a row with another kind of action, such as the close button, so
        // those rows are passed over. Without an id the first row of the kind wins: SelectPage
        // then gives the first tab, ReadMail the first letter.
        if (m && m->action.kind == kind && (!id || m->action.id == *id)) return i;
    }
    return std::nullopt;
}

// Takes the optional from row_of unchecked. Null means either that the panel has no such row or
// that the row has no region, for example because it is scrolled out. The pointer refers into the
// layout, which must outlive it.
const SheetHitRegion* hit_of(const ListSheetLayout& l, std::optional<std::uint64_t> row) {
    if (!row) return nullptr;
    for (const SheetHitRegion& h : l.hits) {
        if (h.row == *row) return &h;
    }
    return nullptr;
}

// Finds the style by position, not by row number: styles runs parallel to hits, while row numbers
// may skip rows without a region.
const SheetItemStyle* style_of(const ListSheetLayout& l, std::uint64_t row) {
    for (std::size_t i = 0; i < l.hits.size(); ++i) {
        if (l.hits[i].row == row) return &l.styles[i];
    }
    return nullptr;
}

bool same(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) < kEps && std::abs(a.y - b.y) < kEps && std::abs(a.width - b.width) < kEps &&
           std::abs(a.height - b.height) < kEps;
}

float bottom(const Rect& r) { return r.y + r.height; }

// The fitting runs the layout at most five times, first at 1.4 times the scale on a TV, each
// retry at the last scale times its fill and 0.97, and keeps the last one even when it
// still overflows; a fill past nothing never turns the scale over.
TEST(ListSheetFitting, ScalesForTheTvAndRetriesByTheFill) {
    // Each case sets the expected first scale and whether that first layout already fits. The last
    // one reserves 900 units at the top of a 720 high view, so no height is left for the card.
    struct Case {
        const char* name;
        std::uint8_t device;
        std::array<float, 2> view;
        float reserve;
        float first;  // the scale of the first layout
        bool fits_first;
    };
    const std::array<Case, 4> cases{{
        {"desktop", hud_layout::kDesktop, kView, 0.0f, 1.0f, true},
        {"tv", hud_layout::kTv, {1920.0f, 1080.0f}, 0.0f, 1.4f, true},
        {"short window", hud_layout::kDesktop, {1280.0f, 90.0f}, 0.0f, 1.0f, false},
        {"reserve past the window", hud_layout::kDesktop, kView, 900.0f, 1.0f, false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play::Play p = sheet_play(MarketPage::Mailbox);
        p.hud_metrics.device_class = c.device;
        p.top_reserve = c.reserve;
        p.market.inbox = {mail(1), mail(2)};
        // The rows are made from the inbox, so this has to follow the line that fills it.
        p.rebuild_rows();
        // layout takes the scale as it is, while layout_fitted applies the TV factor itself. The
        // hand-run loop therefore starts at 1.4 on the TV, and layout_fitted below is still given
        // 1.0.
        float s = c.first;
        LaidOutSheet laid = layout(p, c.view, s);
        EXPECT_EQ(laid.fill >= 1.0f, c.fits_first);
        // Starts at 1 because one layout has already run, which leaves at most four retries and
        // five layouts in all. The negated comparison also counts a fill that is not a number as
        // not fitting.
        for (int layouts = 1; layouts < 5 && !(laid.fill >= 1.0f); ++layouts) {
            // A fill of zero or less is replaced by 0.1 so the scale stays positive. From scale 1
            // such a retry gives 0.1 * 0.97 = 0.097; a fill of 0.5 gives 0.485.
            s *= (laid.fill > 0.0f ? laid.fill : 0.1f) * 0.97f;
            laid = layout(p, c.view, s);
        }
        const ListSheetLayout fitted = layout_fitted(p, c.view, 1.0f);
        EXPECT_FLOAT_EQ(fitted.scale, s);
        EXPECT_TRUE(std::isfinite(fitted.scale) && fitted.scale > 0.0f);
        if (c.fits_first) {
            EXPECT_FLOAT_EQ(fitted.scale, c.first);
        }
        // Comparing the card as well as the scale shows that the layout returned belongs to the
        // last scale tried, even when no row fits in it.
        EXPECT_TRUE(same(fitted.sheet_box, laid.layout.sheet_box));
    }
}

// Tabs share the content width in proportion when they are too wide for it, on one line.
TEST(ListSheetLayout, ATabStripTooWideShrinksAndNeverWraps) {
    // The wide view leaves the tabs at their natural width and the narrow one forces them to
    // shrink; the check on f below makes sure both happen.
    for (const float width : {1280.0f, 330.0f}) {
        SCOPED_TRACE(width);
        play::Play p = sheet_play(MarketPage::Browse);
        p.rebuild_rows();
        const ListSheetLayout l = layout(p, {width, 720.0f}, 1.0f).layout;
        ASSERT_EQ(l.tabs.size(), 4u);
        float x = l.list_box.x;
        float natural_sum = 0.0f;
        // A tab's natural width is its label at 13 px plus 26 px of padding. The numbers stand
        // unscaled because the layout runs at scale 1.
        for (const SheetTab& t : l.tabs) natural_sum += text::measure_width(t.label, 13.0f, FontChoice::InterSemiBold, 0.0f) + 26.0f;
        // Capped at 1, so spare width does not stretch the tabs. With a natural sum of 400 in a
        // list 300 wide the factor is 0.75, and a tab of 100 takes 75.
        const float f = std::min(l.list_box.width / natural_sum, 1.0f);
        for (const SheetTab& t : l.tabs) {
            EXPECT_NEAR(t.rect.x, x, kEps);
            EXPECT_NEAR(t.rect.y, l.tabs.front().rect.y, kEps);
            EXPECT_NEAR(t.rect.width, f * (text::measure_width(t.label, 13.0f, FontChoice::InterSemiBold, 0.0f) + 26.0f), kEps);
            // Advances by the width laid out, so the next tab is expected to start exactly where
            // this one ends, with no gap.
            x += t.rect.width;
        }
        EXPECT_LE(x, l.list_box.x + l.list_box.width + kEps);
        EXPECT_EQ(f < 1.0f, width < 1000.0f);
        EXPECT_EQ(l.tabs[0].selected, 1);
        EXPECT_EQ(l.tabs[1].selected, 0);
    }
}

// The letter tab shows but takes no pointer input while no row selects its page.
TEST(ListSheetLayout, TheLetterTabHasNoRegionWithoutItsRow) {
    play::Play p = sheet_play(MarketPage::Letter);
    // With a letter open the strip has three tabs, and the letter's is the middle one.
    p.market.mail = MailView{mail(4), "Rent is due", {}};
    p.rebuild_rows();
    const ListSheetLayout l = layout(p, kView, 1.0f).layout;
    ASSERT_EQ(l.tabs.size(), 3u);
    EXPECT_EQ(l.tabs[1].selected, 1);
    // No id is given, so this is the first page-selecting row, which belongs to the inbox tab.
    const SheetHitRegion* inbox = hit_of(l, row_of(p, MarketAction::SelectPage));
    ASSERT_NE(inbox, nullptr);
    EXPECT_TRUE(same(inbox->rect, l.tabs[0].rect));
    for (const SheetHitRegion& h : l.hits) EXPECT_FALSE(same(h.rect, l.tabs[1].rect)) << h.row;
    std::size_t tab_regions = 0;
    // Each region adds one when it covers the first or the last tab. A sum of two means that each
    // of these tabs has its region and none is doubled.
    for (const SheetHitRegion& h : l.hits) tab_regions += same(h.rect, l.tabs[0].rect) || same(h.rect, l.tabs[2].rect);
    EXPECT_EQ(tab_regions, 2u);
}

// Below 520 units of height the overline goes and the class chips scroll with the list;
// above it they stay over the list.
TEST(ListSheetLayout, ShortViewsDropTheOverlineAndScrollTheChips) {
    struct Case {
        float height;
        bool roomy;
    };
    // At scale 1 a unit is one pixel, so 900 lies above the limit of 520 and 500 below it.
    for (const Case c : {Case{900.0f, true}, Case{500.0f, false}}) {
        SCOPED_TRACE(c.height);
        play::Play p = sheet_play(MarketPage::Browse);
        // The blanks and the tab character around the name check that the layout trims the
        // overline before it shows it.
        p.overline = "  Bram's hall \t";
        p.rebuild_rows();
        const ListSheetLayout l = layout(p, {1280.0f, c.height}, 1.0f).layout;
        EXPECT_EQ(l.overline.has_value(), c.roomy);
        if (l.overline) {
            EXPECT_EQ(*l.overline, "Bram's hall");
        }
        std::size_t chips = 0;
        for (std::size_t i = 0; i < l.hits.size(); ++i) {
            const std::uint8_t s = l.styles[i].style;
            if (s != style::kChip && s != style::kSearchBox) continue;
            ++chips;
            // Fixed chips end at or above the top of the viewport. Scrolling ones are part of the
            // list's content, so with the list unscrolled they start at or below that top.
            if (c.roomy) {
                EXPECT_LE(bottom(l.hits[i].rect), l.list_box.y + kEps);
            } else {
                EXPECT_GE(l.hits[i].rect.y, l.list_box.y - kEps);
            }
        }
        EXPECT_EQ(chips, 7u);  // the search box and six class chips
    }
}

// Bar items are cut to the content width, and the purse keeps its room on the first bar line
// only.
TEST(ListSheetLayout, TheBarCutsWideButtonsAndKeepsThePurseOnItsFirstLine) {
    // rebuild_rows is not called, so the regions come only from the rows pushed by hand: six
    // buttons and the close button, seven in all, with no tabs or letters among them.
    play::Play p = sheet_play(MarketPage::Mailbox);
    for (int i = 0; i < 6; ++i) {
        p.rows.push_back(play::PanelRow{.label = "Delete", .action = play::row::MarketRow{{.kind = MarketAction::MailDelete}}});
    }
    // A label far wider than the content, so the close button has to be cut to the full content
    // width and cannot share a line with others.
    p.rows.push_back(play::PanelRow{.label = std::string(300, 'W'), .action = play::row::Close{}});
    const std::array<float, 2> view{488.0f, 720.0f};  // 420 px of content at scale 1
    for (const bool purse : {false, true}) {
        SCOPED_TRACE(purse);
        // The purse depends on the coin being known: an empty optional hides it, and its room in
        // the bar goes with it.
        p.snapshot.coin = purse ? std::optional<std::int64_t>(1234567) : std::nullopt;
        const ListSheetLayout l = layout(p, view, 1.0f).layout;
        EXPECT_EQ(l.purse_shown, purse);
        ASSERT_EQ(l.hits.size(), 7u);
        const float x1 = l.list_box.x + l.list_box.width;
        EXPECT_NEAR(l.content_right, x1, kEps);
        // The room kept is 16 + 44 * 3 = 148 px plus the width of the purse label, measured back
        // from the right edge of the content.
        const float room = purse ? 16.0f + 44.0f * 3 + text::measure_width(strings::text("market_purse"), 13.0f, FontChoice::InterMedium, 0.0f)
                                 : 0.0f;
        // Regions come in row order, so the first one lies on the first bar line. Its centre is 20
        // px lower, half of a 40 px button.
        const float first_line = l.hits.front().rect.y;
        EXPECT_NEAR(l.bar_centre_y, first_line + 20.0f, kEps);
        bool later_past_purse = false;
        for (const SheetHitRegion& h : l.hits) {
            EXPECT_LE(h.rect.x + h.rect.width, x1 + kEps);
            if (std::abs(h.rect.y - first_line) < kEps) {
                EXPECT_LE(h.rect.x + h.rect.width, x1 - room + kEps);
            } else if (h.rect.x + h.rect.width > x1 - room) {
                later_past_purse = true;
            }
        }
        EXPECT_EQ(later_past_purse, purse);
        const SheetHitRegion& close = l.hits.back();
        EXPECT_NEAR(close.rect.width, l.list_box.width, kEps);
        EXPECT_EQ(l.styles.back().style, style::kBarButton);
        EXPECT_EQ(l.styles.back().extra, 1);
    }
}

// A listing's bid, buyout and cancel buttons sit inside its row and take no height; the column
// header line comes before the first listing.
TEST(ListSheetLayout, ListingButtonsSitInsideTheirRow) {
    play::Play p = sheet_play(MarketPage::Browse);
    // Listing 2 is made without the last value and so gets no buyout row, which is checked below.
    p.market.rows = {listing(1, std::nullopt, 500), listing(2, 70, std::nullopt)};
    p.rebuild_rows();
    const ListSheetLayout l = layout(p, {1280.0f, 1000.0f}, 1.0f).layout;
    const SheetHitRegion* first = hit_of(l, row_of(p, MarketAction::ShowListing, 1));
    const SheetHitRegion* second = hit_of(l, row_of(p, MarketAction::ShowListing, 2));
    const SheetHitRegion* bid = hit_of(l, row_of(p, MarketAction::BidOnListing, 1));
    const SheetHitRegion* buyout = hit_of(l, row_of(p, MarketAction::BuyoutListing, 1));
    ASSERT_TRUE(first && second && bid && buyout);
    EXPECT_EQ(row_of(p, MarketAction::BuyoutListing, 2), std::nullopt);
    // The button rows of listing 1 stand between the two listings in the panel's rows, yet the
    // second listing starts just one row height of 44 px lower.
    EXPECT_NEAR(second->rect.y, first->rect.y + 44.0f, kEps);
    ASSERT_TRUE(l.columns.has_value());
    const std::array<float, 5>& c = *l.columns;
    EXPECT_NEAR(l.header_box.y, first->rect.y - 28.0f, kEps);
    // The row's own region is only as wide as the first two columns, which leaves the bid and
    // buyout columns to their buttons.
    EXPECT_NEAR(first->rect.width, c[2] - c[0], kEps);
    // Each button runs from 4 px before its column to the start of the next one, and is inset 6 px
    // above and below: 44 - 12 = 32 px high.
    for (const auto& [button, from, to] : {std::tuple{bid, c[2], c[3]}, std::tuple{buyout, c[3], c[4]}}) {
        EXPECT_NEAR(button->rect.y, first->rect.y + 6.0f, kEps);
        EXPECT_NEAR(button->rect.height, 44.0f - 12.0f, kEps);
        EXPECT_NEAR(button->rect.x, from - 4.0f, kEps);
        EXPECT_NEAR(button->rect.x + button->rect.width, to, kEps);
        EXPECT_EQ(style_of(l, button->row)->style, style::kColumnButton);
    }
    EXPECT_EQ(style_of(l, first->row)->style, style::kListingRow);
    EXPECT_FALSE(l.empty_note.has_value());
}

// The list scrolls only for a focused row below the viewport, until that row's bottom meets
// the viewport's; a row whose middle is out of the viewport has no region.
TEST(ListSheetLayout, AFocusedRowScrollsIntoViewAtTheBottom) {
    play::Play p = sheet_play(MarketPage::Mailbox);
    for (int i = 0; i < 30; ++i) p.market.inbox.push_back(mail(100 + i));
    p.rebuild_rows();
    // The letters take consecutive rows from here on, so first_mail + n is the letter with id 100
    // + n.
    const std::uint64_t first_mail = *row_of(p, MarketAction::ReadMail);
    struct Case {
        const char* name;
        std::uint64_t focus;
        bool scrolled;
    };
    const std::array<Case, 3> cases{{{"a tab", 0, false}, {"a mail in view", first_mail + 1, false},
                                     {"a mail far below", first_mail + 25, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scroll offset follows from the focus anew in every layout, so the cases do not
        // depend on their order.
        p.focus = c.focus;
        const ListSheetLayout l = layout(p, kView, 1.0f).layout;
        const Rect& v = l.list_box;
        for (const SheetHitRegion& h : l.hits) {
            // Tabs and bar buttons lie outside the viewport by design, so the check covers the
            // thirty letters only.
            if (h.row < first_mail || h.row >= first_mail + 30) continue;
            // The middle decides: a 44 px row starting 20 px above the viewport has its middle 2
            // px inside and keeps its region, while one starting 23 px above loses it.
            const float middle = h.rect.y + h.rect.height / 2.0f;
            EXPECT_GE(middle, v.y - kEps);
            EXPECT_LE(middle, bottom(v) + kEps);
        }
        const SheetHitRegion* top_mail = hit_of(l, first_mail);
        EXPECT_EQ(top_mail == nullptr, c.scrolled);
        if (!c.scrolled) {
            ASSERT_NE(top_mail, nullptr);
            EXPECT_NEAR(top_mail->rect.y, v.y, kEps);
        } else {
            const SheetHitRegion* focused = hit_of(l, c.focus);
            ASSERT_NE(focused, nullptr);
            // The list scrolls just far enough, so the focused letter ends up at the lower edge
            // and not in the middle.
            EXPECT_NEAR(bottom(focused->rect), bottom(v), kEps);
        }
        EXPECT_TRUE(l.bottom_rule);
    }
}

// The column header goes once it lies more than half a pixel out of the viewport.
TEST(ListSheetLayout, TheColumnHeaderGoesWhenScrolledOut) {
    play::Play p = sheet_play(MarketPage::Listings);
    for (int i = 0; i < 20; ++i) p.market.rows.push_back(listing(10 + i, 60, std::nullopt));
    p.rebuild_rows();
    // The first row lies outside the scrolling list, so the list stays at its top and the header
    // shows.
    p.focus = 0;
    EXPECT_TRUE(layout(p, kView, 1.0f).layout.columns.has_value());
    // Ids run from 10 to 29, so this is the last listing and scrolls the list furthest.
    p.focus = *row_of(p, MarketAction::ShowListing, 29);
    const ListSheetLayout l = layout(p, kView, 1.0f).layout;
    EXPECT_FALSE(l.columns.has_value());
    // The header's box keeps its scrolled position above the viewport after columns has been
    // cleared; only the optional tells whether to draw it.
    EXPECT_LT(l.header_box.y, l.list_box.y - 0.5f);
    // column_x is still filled in, since the visible listing rows need it. The first column takes
    // 40 percent of the list width.
    EXPECT_NEAR(l.column_x[1] - l.column_x[0], 0.40f * l.list_box.width, kEps);
}

// The flight sheet has only its destination rows in the list and the close button in the bar.
TEST(ListSheetLayout, TheFlightSheetHasNoTabsPurseOrEmptyNote) {
    play::Play p = sheet_play(MarketPage::Mailbox);
    // Destination 12 has no entry in flight_names but still gets its row, hence the three list
    // rows below.
    p.panel = play::panel_kind::Flight{{4, 9, 12}};
    p.flight_names = {{4, "Ashford"}, {9, "Brightwater"}};
    // The coin is known here, so a missing purse is due to the panel and not to a missing amount.
    p.snapshot.coin = 500;
    p.rebuild_rows();
    const ListSheetLayout l = layout(p, kView, 1.0f).layout;
    EXPECT_TRUE(l.tabs.empty());
    EXPECT_FALSE(l.purse_shown);
    EXPECT_FALSE(l.empty_note.has_value());
    EXPECT_EQ(l.title, strings::text("flight_destinations"));
    ASSERT_EQ(l.hits.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(l.hits[i].row, i);
        EXPECT_EQ(l.styles[i].style, style::kListRow);
        EXPECT_NEAR(l.hits[i].rect.y, l.list_box.y + 44.0f * static_cast<float>(i), kEps);
    }
    EXPECT_EQ(l.styles[3].style, style::kBarButton);
    EXPECT_EQ(l.styles[3].extra, 1);
    EXPECT_GT(l.hits[3].rect.y, bottom(l.list_box));
}

// The empty notes of an empty mailbox and of an auction page without listings.
TEST(ListSheetLayout, EmptyListsShowTheirNote) {
    struct Case {
        MarketPage page;
        const char* note;
    };
    for (const Case c : {Case{MarketPage::Mailbox, "mail_empty"}, Case{MarketPage::Browse, "auction_empty"},
                         Case{MarketPage::Bids, "auction_empty"}}) {
        // No letters or listings are added. The page tabs still make rows, so the note depends on
        // the list's own entries and not on the panel having no rows at all.
        play::Play p = sheet_play(c.page);
        p.rebuild_rows();
        const ListSheetLayout l = layout(p, kView, 1.0f).layout;
        ASSERT_TRUE(l.empty_note.has_value()) << c.note;
        EXPECT_EQ(*l.empty_note, strings::text(c.note));
        EXPECT_GE(l.empty_box.y, l.list_box.y);
        EXPECT_LE(bottom(l.empty_box), bottom(l.list_box) + kEps);
    }
}

// Covers the three states in turn: no letter open gives an empty line, a named sender is shown by
// name, and a header without a sender falls back to the auctioneer's text. The subject comes from
// the header, so "Mail 4" appears and not "Rent".
TEST(MailFromText, NamesTheSenderOrTheAuctioneer) {
    play::Play p = sheet_play(MarketPage::Letter);
    EXPECT_EQ(mail_from_text(p), "");
    p.market.mail = MailView{mail(4), "Rent", {}};
    EXPECT_EQ(mail_from_text(p), strings::text_with("mail_from", {{"sender", "Ana"}, {"subject", "Mail 4"}}));
    p.market.mail->header.sender.reset();
    EXPECT_EQ(mail_from_text(p), strings::text_with("mail_from", {{"sender", strings::text("service_auctioneer")},
                                                                  {"subject", "Mail 4"}}));
}

// The panels' hit test finds the sheet's rows where the drawing put them.
TEST(ListSheetHits, RowAtFindsEachMailAtItsCentre) {
    play::Play p = sheet_play(MarketPage::Mailbox);
    p.market.inbox = {mail(10), mail(11, 250), mail(12)};
    p.rebuild_rows();
    (void)p.draw_panel(kView, 1.0f);
    // Laid out after the draw, for the same view and with the scale taken from panel_text_scale,
    // so the centres tested below can be compared with what row_at finds.
    const ListSheetLayout l = layout_fitted(p, kView, play::panel_text_scale(p, kView, 1.0f));
    for (const std::int64_t id : {10, 11, 12}) {
        const std::optional<std::uint64_t> row = row_of(p, MarketAction::ReadMail, static_cast<std::uint64_t>(id));
        const SheetHitRegion* h = hit_of(l, row);
        ASSERT_NE(h, nullptr) << id;
        EXPECT_EQ(p.row_at({h->rect.x + h->rect.width / 2.0f, h->rect.y + h->rect.height / 2.0f}), row);
    }
    // A point in the corner of the window lies outside the centred card and gives no row.
    EXPECT_EQ(p.row_at({2.0f, 2.0f}), std::nullopt);
}

// The card keeps below the HUD's chat block: with chat lines shown at the top of a wide
// device, its top lies under the reserve the chat block frame wrote.
TEST(ListSheetLayout, TheCardLiesBelowTheChatReserve) {
    play::Play p = sheet_play(MarketPage::Mailbox);
    p.market.inbox = {mail(1), mail(2)};
    p.hud_metrics.device_class = hud_layout::kSystemSafeArea;
    p.panel_open = 1;
    play::note_window(p, 1600, 900, 1.0);
    // Set on both sides of note_window, so that call and the chat frame both see this class,
    // whatever the call leaves in the metrics.
    p.hud_metrics.device_class = hud_layout::kSystemSafeArea;
    for (int i = 0; i < 3; ++i) {
        play::ChatLine line;
        line.name = "Ana";
        line.text = "Over here";
        p.hud.chat.lines.push_back(line);
    }
    p.rebuild_rows();
    const std::array<float, 2> view{1600.0f, 900.0f};
    (void)p.chat_block_frame(view, 1.0f);
    // Without a reserve the next check would hold for a card at any height, so the test stops here
    // if the chat frame wrote none.
    ASSERT_GT(p.top_reserve, 0.0f);
    const ListSheetLayout l = layout_fitted(p, view, 1.0f);
    EXPECT_GE(l.sheet_box.y, p.top_reserve);
    // The same sheet without the reserve has to sit higher, which shows that the reserve moved the
    // card down and not the centring alone.
    p.top_reserve = 0.0f;
    EXPECT_LT(layout_fitted(p, view, 1.0f).sheet_box.y, l.sheet_box.y);
}

}  // namespace
}  // namespace qm::list_sheet
