// test-labels: list_sheet play_state
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "qm_client/play/list_sheet/list_sheet.hpp"
#include "qm_client/play/market/testing/market_play.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::list_sheet {
namespace {

using market::MarketAction;
using market::testing::listing;
using market::MarketPage;

// At scale 1 the 900 high view less two 12 unit margins leaves 876, well over the 520 that the
// layout calls roomy, so unless a safe area or top reserve takes more, the chips stay fixed above
// the list.
constexpr std::array<float, 2> kTallView{1280.0f, 900.0f};
// Fills, borders and text colours are compared with these three by exact equality, so a change of
// the night palette has to be repeated here.
constexpr front::Colour kNightHighlight{0.180f, 0.239f, 0.208f, 1.0f};
constexpr front::Colour kNightAccent{0.553f, 0.796f, 0.725f, 1.0f};
constexpr front::Colour kNightMuted{0.533f, 0.600f, 0.545f, 1.0f};

// The rows are not built for the page here. A test fills in the market state first and then calls
// rebuild_rows, since both the row lookup and the layout read p.rows.
play::Play tall_sheet_play(MarketPage page, formats::ItemNames names = {}) {
    play::Play p = market::testing::market_play(std::move(names));
    p.hud_metrics.size = kTallView;
    p.hud_metrics.ui_scale = 1.0f;
    p.panel = play::panel_kind::Market{};
    p.market.page = page;
    return p;
}

// The subject carries the id, so that the text of one mail can be told from that of another in the
// frame.
MailHeader bare_mail(std::int64_t id) {
    MailHeader h;
    h.id = id;
    h.version = 1;
    h.sender = "Ana";
    h.subject = "Mail " + std::to_string(id);
    return h;
}

// Gives the index of the first match, which is also the number the layout uses for hit regions.
// The optional byte is compared with bytes[1], not bytes[0]. Most callers dereference the result
// directly, so the row they ask for must exist.
std::optional<std::uint64_t> row_matching(const play::Play& p, std::uint8_t kind, std::optional<std::uint64_t> id = {},
                                          std::optional<std::uint8_t> byte = {}) {
    for (std::size_t i = 0; i < p.rows.size(); ++i) {
        const auto* m = std::get_if<play::row::MarketRow>(&p.rows[i].action);
        if (m && m->action.kind == kind && (!id || m->action.id == *id) && (!byte || m->action.bytes[1] == *byte)) return i;
    }
    return std::nullopt;
}

// The frame holds what was painted and the layout where each row should be; the checks below join
// the two by comparing rectangles.
struct Drawn {
    front::FrontFrame frame;
    ListSheetLayout layout;
};

// The layout is computed a second time beside the drawing. View and scale must be the same in both
// calls, or the regions would no longer lie on the drawn surfaces.
Drawn draw_sheet(const play::Play& p) {
    Drawn d;
    d.frame.viewport = {kTallView[0], kTallView[1]};
    draw(p, panels::PanelCanvas{d.frame}, 1.0f);
    d.layout = layout_fitted(p, kTallView, 1.0f);
    return d;
}

// A row can lack a region, for instance when it is scrolled out of the list. That is recorded as a
// failure without stopping the test, which goes on with an empty rectangle.
Rect region(const Drawn& d, std::uint64_t row) {
    for (const SheetHitRegion& h : d.layout.hits) {
        if (h.row == row) return h.rect;
    }
    ADD_FAILURE() << "no region for row " << row;
    return {};
}

bool on(const front::FrontSurface& s, const Rect& r) {
    return std::abs(s.rect[0] - r.x) < 0.01f && std::abs(s.rect[1] - r.y) < 0.01f &&
           std::abs(s.rect[2] - r.width) < 0.01f && std::abs(s.rect[3] - r.height) < 0.01f;
}

// Only surfaces that cover the whole rectangle count, so a thin rule inside a row is left out,
// while a highlight and an outline on the same row are counted apart by the predicate.
std::size_t count_on(const Drawn& d, const Rect& r, const std::function<bool(const front::FrontSurface&)>& what) {
    return static_cast<std::size_t>(
        std::ranges::count_if(d.frame.surfaces, [&](const front::FrontSurface& s) { return on(s, r) && what(s); }));
}

// The whole text run must be equal, not just a part of it, so a sender and a subject drawn as two
// runs are looked up separately.
bool has_text(const Drawn& d, std::string_view text) {
    return std::ranges::any_of(d.frame.texts, [&](const front::FrontText& t) { return t.text == text; });
}

// A focused list row gets the highlight and a 2-unit accent outline, a pressed one only the
// highlight, any other neither.
TEST(ListSheetDraw, FocusedAndPressedRowsAreHighlighted) {
    play::Play p = tall_sheet_play(MarketPage::Mailbox);
    p.market.inbox = {bare_mail(1), bare_mail(2), bare_mail(3)};
    p.rebuild_rows();
    const std::uint64_t focused = *row_matching(p, MarketAction::ReadMail, 1);
    const std::uint64_t pressed = *row_matching(p, MarketAction::ReadMail, 2);
    const std::uint64_t plain = *row_matching(p, MarketAction::ReadMail, 3);
    // Focus is given as a row index, whereas the press below is given as a copy of the row's
    // action.
    p.focus = focused;
    p.pressed = play::PressedRow{p.rows[pressed].action, {}, 0, 0, 0};
    const Drawn d = draw_sheet(p);
    const auto highlight = [](const front::FrontSurface& s) { return s.fill == kNightHighlight; };
    const auto outline = [](const front::FrontSurface& s) {
        // The zero alpha in the fill separates the outline from the highlight, which is a second
        // surface on the same rectangle.
        return s.border == kNightAccent && s.border_width == 2.0f && s.fill[3] == 0.0f;
    };
    EXPECT_EQ(count_on(d, region(d, focused), highlight), 1u);
    EXPECT_EQ(count_on(d, region(d, focused), outline), 1u);
    EXPECT_EQ(count_on(d, region(d, pressed), highlight), 1u);
    EXPECT_EQ(count_on(d, region(d, pressed), outline), 0u);
    EXPECT_EQ(count_on(d, region(d, plain), highlight), 0u);
    EXPECT_TRUE(d.frame.world_style);
    EXPECT_TRUE(has_text(d, "Ana"));
    EXPECT_TRUE(has_text(d, " · Mail 2"));
}

// A listing names its item with its quantity from 2 on, or its code without a name; on the
// browse page a listing without buyout shows the dash and has no buyout button, and a bid
// button shows one copper over the highest bid.
TEST(ListSheetDraw, ListingsShowNameQuantityDashAndNextBid) {
    play::Play p = tall_sheet_play(MarketPage::Browse, {{7, "Iron ore"}});
    // Listing 1 has a highest bid of 70, no buyout and three of item 7. Listing 2 has only a
    // buyout of 500. Listing 3 has the largest bid an int64 can hold, to which one copper cannot
    // be added, and an item code without a name.
    p.market.rows = {listing(1, 70, std::nullopt, 7, 3), listing(2, std::nullopt, 500, 7, 1),
                     listing(3, std::numeric_limits<std::int64_t>::max(), std::nullopt, 99, 1)};
    p.rebuild_rows();
    const Drawn d = draw_sheet(p);
    EXPECT_TRUE(has_text(d, "Iron ore × 3"));
    EXPECT_TRUE(has_text(d, "Iron ore"));
    EXPECT_TRUE(has_text(d, "99"));
    EXPECT_EQ(row_matching(p, MarketAction::BuyoutListing, 1), std::nullopt);
    ASSERT_TRUE(row_matching(p, MarketAction::BuyoutListing, 2).has_value());
    const std::size_t dashes = static_cast<std::size_t>(std::ranges::count_if(
        d.frame.texts, [](const front::FrontText& t) { return t.text == "—" && t.colour == kNightMuted; }));
    // Listings 1 and 3 have no buyout and give one dash each; listing 2 has a buyout of 500.
    EXPECT_EQ(dashes, 2u);
    // The bid button's coin: 71 copper, drawn inside the button's region.
    const Rect bid = region(d, *row_matching(p, MarketAction::BidOnListing, 1));
    // The bounds are horizontal only. The number itself ties the coin to listing 1, whose highest
    // bid of 70 makes the next one 71.
    const bool next_bid = std::ranges::any_of(d.frame.texts, [&](const front::FrontText& t) {
        return t.text == "71" && t.rect[0] >= bid.x && t.rect[0] + t.rect[2] <= bid.x + bid.width;
    });
    EXPECT_TRUE(next_bid);
}

// The all-classes chip is selected exactly while no class filter is set.
TEST(ListSheetDraw, TheAllClassesChipIsSelectedWithoutAFilter) {
    struct Case {
        std::optional<std::uint8_t> filter;
        bool all_selected;
        std::optional<std::uint8_t> selected_class;
    };
    for (const Case& c : {Case{std::nullopt, true, std::nullopt}, Case{2, false, 2}}) {
        play::Play p = tall_sheet_play(MarketPage::Browse);
        p.market.class_filter = c.filter;
        p.rebuild_rows();
        // Focus is the same in both cases, so they differ by the filter alone.
        p.focus = 0;
        const Drawn d = draw_sheet(p);
        const auto selected = [](const front::FrontSurface& s) { return s.fill == kNightAccent; };
        const std::uint64_t all = *row_matching(p, MarketAction::SetClass, std::nullopt, 0);
        EXPECT_EQ(count_on(d, region(d, all), selected), c.all_selected ? 1u : 0u);
        for (std::size_t r = 0; r < p.rows.size(); ++r) {
            const auto* m = std::get_if<play::row::MarketRow>(&p.rows[r].action);
            // A SetClass row with 0 in bytes[0] is the chip that clears the filter; the others
            // carry their class in bytes[1].
            if (!m || m->action.kind != MarketAction::SetClass || m->action.bytes[0] == 0) continue;
            // An empty optional never equals a value, so without a filter each class chip is
            // expected to be unselected.
            EXPECT_EQ(count_on(d, region(d, r), selected), c.selected_class == m->action.bytes[1] ? 1u : 0u) << r;
        }
    }
}

// A field being edited shows the edit buffer and the caret even when empty; an empty search
// field not being edited shows its placeholder.
TEST(ListSheetDraw, EditedFieldsShowTheBufferAndCaret) {
    struct Case {
        const char* name;
        bool editing;
        std::string buffer;
        std::string stored;
        std::optional<std::string> shown;
        bool caret;
    };
    // With an empty buffer there is no text to look for, so that case rests on the caret and on
    // the stored name being gone.
    const std::array<Case, 3> cases{{{"editing an empty buffer", true, "", "Ana", std::nullopt, true},
                                     {"editing", true, "Bo", "Ana", "Bo", true},
                                     {"at rest", false, "", "Ana", "Ana", false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        play::Play p = tall_sheet_play(MarketPage::Writing);
        p.market.fields[market::field::kRecipient] = c.stored;
        p.rebuild_rows();
        if (c.editing) {
            p.form_field = market::field::kRecipient;
            p.market.editing = true;
            p.edit_text = c.buffer;
        }
        const Drawn d = draw_sheet(p);
        // No byte is given, so this takes the first edit field on the page and relies on the
        // recipient coming before the other fields.
        const Rect field = region(d, *row_matching(p, MarketAction::EditField));
        // The caret is recognised as a vertical accent line, with the same x at both ends, lying
        // strictly inside the field.
        const bool caret = std::ranges::any_of(d.frame.over_lines, [&](const front::FrontLine& l) {
            return l.colour == kNightAccent && l.from[0] == l.to[0] && l.from[0] > field.x &&
                   l.from[0] < field.x + field.width && l.from[1] > field.y && l.to[1] < field.y + field.height;
        });
        EXPECT_EQ(caret, c.caret);
        const bool stored_shown = has_text(d, c.stored);
        EXPECT_EQ(stored_shown, !c.editing);
        if (c.shown) {
            EXPECT_TRUE(has_text(d, *c.shown));
        }
    }
    play::Play p = tall_sheet_play(MarketPage::Browse);
    p.rebuild_rows();
    EXPECT_TRUE(has_text(draw_sheet(p), strings::text("auction_name")));
}

// The purse sits at the right end of the first bar line, its label 10 units left of the coin.
TEST(ListSheetDraw, ThePurseLabelSitsLeftOfTheCoin) {
    play::Play p = tall_sheet_play(MarketPage::Mailbox);
    // 10005 copper is 1 gold, 0 silver and 5 copper, so the first coin figure is the "1" searched
    // for below.
    p.snapshot.coin = 10005;
    p.rebuild_rows();
    const Drawn d = draw_sheet(p);
    const auto label = std::ranges::find_if(d.frame.texts, [](const front::FrontText& t) { return t.text == strings::text("market_purse"); });
    ASSERT_NE(label, d.frame.texts.end());
    const auto gold = std::ranges::find_if(d.frame.texts, [](const front::FrontText& t) { return t.text == "1"; });
    ASSERT_NE(gold, d.frame.texts.end());
    EXPECT_NEAR(label->rect[0] + label->rect[2] + 10.0f, gold->rect[0], 0.01f);
    EXPECT_NEAR(label->rect[1] + label->rect[3] / 2.0f, d.layout.bar_centre_y, 0.01f);
}

// A mail row whose header has gone keeps its highlight and rule but shows nothing; hours left
// below nothing read 0.
TEST(ListSheetDraw, AMissingMailKeepsItsRowAndNegativeHoursReadNought) {
    play::Play p = tall_sheet_play(MarketPage::Mailbox);
    MailHeader late = bare_mail(2);
    // 7200 seconds below nothing is minus two hours, which has to be shown as 0.
    late.seconds_left = -7200;
    p.market.inbox = {bare_mail(1), late};
    p.rebuild_rows();
    const std::uint64_t gone = *row_matching(p, MarketAction::ReadMail, 1);
    p.focus = gone;
    // The inbox changes after the rows were built and they are not rebuilt, so the row for mail 1
    // stays while its header can no longer be found.
    p.market.inbox = {late};
    const Drawn d = draw_sheet(p);
    const Rect r = region(d, gone);
    EXPECT_EQ(count_on(d, r, [](const front::FrontSurface& s) { return s.fill == kNightHighlight; }), 1u);
    // The rule is found by its place alone: it starts at the row's left edge, one unit above the
    // row's bottom.
    const bool rule = std::ranges::any_of(d.frame.surfaces, [&](const front::FrontSurface& s) {
        return std::abs(s.rect[1] - (r.y + r.height - 1.0f)) < 0.01f && std::abs(s.rect[0] - r.x) < 0.01f;
    });
    EXPECT_TRUE(rule);
    const bool inside = std::ranges::any_of(d.frame.texts, [&](const front::FrontText& t) {
        return t.rect[1] >= r.y && t.rect[1] + t.rect[3] <= r.y + r.height;
    });
    EXPECT_FALSE(inside);
    EXPECT_TRUE(has_text(d, strings::text_with("mail_hours", {{"hours", "0"}})));
}

}  // namespace
}  // namespace qm::list_sheet
