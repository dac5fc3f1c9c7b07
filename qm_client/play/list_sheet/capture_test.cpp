// test-labels: list_sheet gpu
// The list sheets drawn by the interface renderer, by day and night: the card's fill, a
// focused row's highlight and its accent outline where the layout puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/list_sheet/list_sheet.hpp"
#include "qm_client/play/market/testing/market_play.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::list_sheet {
namespace {

using market::MarketAction;
using market::MarketPage;

// Equal to the capture size of the fixture below, so a layout coordinate is also a pixel
// coordinate. Changing one without the other would make the colour checks look in the wrong
// places.
constexpr std::array<float, 2> kScreen{1280.0f, 720.0f};

class ListSheetCapture : public front::testing::FrontTest {
  protected:
    std::array<std::uint32_t, 2> size() const override { return {1280, 720}; }
};

// The smallest largest-channel distance to the colour over an area of the capture.
int nearest_to(const front::FrontCapture& capture, Rect area, front::Colour ink) {
    // Starts at the largest possible distance, so an area that covers no pixels fails the checks
    // instead of passing them.
    int best = 255;
    // Clamped at zero before the conversion, since turning a negative float into an unsigned
    // number is undefined.
    for (auto y = static_cast<std::uint32_t>(std::max(area.y, 0.0f)); y < static_cast<std::uint32_t>(area.y + area.height); ++y) {
        for (auto x = static_cast<std::uint32_t>(std::max(area.x, 0.0f)); x < static_cast<std::uint32_t>(area.x + area.width); ++x) {
            const auto px = front::testing::pixel_at(capture, x, y);
            int worst = 0;
            // Colours are given from 0 to 1 and scaled to bytes; alpha is not compared. For an
            // expected 100, 100, 100, a pixel of 104, 98, 100 has the distance 4.
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(px[c]) - int(std::lround(ink[c] * 255))));
            // The best pixel decides, so one match anywhere in the area is enough and text or an
            // edge crossing it does no harm.
            best = std::min(best, worst);
        }
    }
    return best;
}

// The 90000 seconds left are shown as 25 hours. With the default coin of 0 the row draws no
// amount, so the inbox has rows of both kinds.
MailHeader mail(std::int64_t id, std::int64_t coin = 0) {
    MailHeader h;
    h.id = id;
    h.version = 1;
    h.sender = "Ana";
    h.subject = "Mail " + std::to_string(id);
    h.seconds_left = 90000;
    h.coin = coin;
    return h;
}

Listing listing(std::int64_t id, std::optional<std::int64_t> current, std::optional<std::int64_t> buyout) {
    Listing l;
    l.id = id;
    l.version = 1;
    l.code = 7;
    // Ids 1, 2 and 3 give quantities 2, 3 and 1. The row text adds a count from 2 upwards, so
    // labels with and without one are drawn.
    l.quantity = id % 3 + 1;
    l.start = 120;
    l.current = current;
    l.buyout = buyout;
    return l;
}

struct View {
    const char* name;
    MarketPage page;
    bool flight;
};

// Fills in the data for all the views at once, and the page or the panel kind then picks what is
// shown. The flight view replaces the market panel, so its page value has no bearing on which
// panel is open.
play::Play view_play(const View& v) {
    play::Play p = market::testing::market_play({{7, "Iron ore"}});
    p.hud_metrics.size = kScreen;
    p.hud_metrics.ui_scale = 1.0f;
    p.layout_size = kScreen;
    p.layout_ui_scale = 1.0f;
    p.snapshot.coin = 123456;
    p.snapshot.items = {Item{.id = 31, .kind = 7, .quantity = 4}};
    p.panel = play::panel_kind::Market{};
    p.market.page = v.page;
    p.market.inbox = {mail(10), mail(11, 250), mail(12)};
    p.market.mail = MailView{mail(11, 25030), "The rent for the mill, with thanks.", {}};
    p.market.rows = {listing(1, std::nullopt, 900), listing(2, 300, std::nullopt), listing(3, std::nullopt, std::nullopt)};
    p.market.fields[market::field::kSearch] = "ore";
    if (v.flight) {
        p.panel = play::panel_kind::Flight{{4, 9, 12}};
        p.flight_names = {{4, "Ashford"}, {9, "Brightwater"}};
    }
    // Comes last, because the rows are made from the page, the lists and the panel set above.
    p.rebuild_rows();
    return p;
}

// The first list row of the sheet, focused: a mail, a listing or a destination.
std::optional<std::size_t> focus_first_row(play::Play& p, const ListSheetLayout& l) {
    // Hits and styles run in parallel, while a hit's row is an index into the play's rows. The
    // focus takes the row index, but the function returns the hit index, which the test needs to
    // look up the rectangle and style.
    for (std::size_t i = 0; i < l.hits.size(); ++i) {
        const std::uint8_t s = l.styles[i].style;
        const auto* m = std::get_if<play::row::MarketRow>(&p.rows[l.hits[i].row].action);
        if (m != nullptr && m->action.kind == MarketAction::SelectPage) continue;  // a tab
        if (s == style::kListRow || s == style::kListingRow) {
            p.focus = l.hits[i].row;
            return i;
        }
    }
    return std::nullopt;
}

TEST_F(ListSheetCapture, CardFillFocusHighlightAndOutline) {
    const std::vector<View> views{{"inbox", MarketPage::Mailbox, false}, {"letter", MarketPage::Letter, false},
                                  {"compose", MarketPage::Writing, false}, {"search", MarketPage::Browse, false},
                                  {"own_listings", MarketPage::Listings, false}, {"flights", MarketPage::Mailbox, true}};
    for (const View& v : views) {
        for (const bool day : {true, false}) {
            SCOPED_TRACE(std::string(v.name) + (day ? " day" : " night"));
            play::Play p = view_play(v);
            p.day = day;
            const float t = play::panel_text_scale(p, kScreen, 1.0f);
            ListSheetLayout l = layout_fitted(p, kScreen, t);
            const std::optional<std::size_t> focused = focus_first_row(p, l);
            // Laid out a second time because the focus has changed since the first pass. The
            // checks then use the same state that the drawing lays out for itself.
            l = layout_fitted(p, kScreen, t);
            front::FrontFrame frame = p.draw_panel(kScreen, 1.0f);
            p.recolour_for_theme(frame);
            frame.still = true;
            frame.clock = 0.0;
            frame.backdrop_alpha = 0.0f;
            auto capture = renderer().capture_rgba({std::cref(frame)});
            // Stops before the capture is dereferenced, and reports the renderer's error.
            ASSERT_TRUE(capture.has_value()) << capture.error();
            front::testing::write_review_png(*capture, std::string(v.name) + (day ? "_day" : "_night"));
            const float u = l.scale;
            // The same values as fill_hover in the day and night inks of draw.cpp; a change of the
            // card's colour has to be made in both places.
            const front::Colour card = day ? front::Colour{0.957f, 0.945f, 0.898f, 1.0f} : front::Colour{0.137f, 0.180f, 0.157f, 1.0f};
            const Rect& s = l.sheet_box;
            // Inside the card's padding, clear of the rounded corner and of every text.
            EXPECT_LE(nearest_to(*capture, {s.x + 6.0f * u, s.y + s.height / 2.0f, 3, 3}, card), 6);
            // A view without a list or listing row to focus is done once its card fill is checked.
            if (!focused) continue;
            const Rect r = l.hits[*focused].rect;
            // A listing row is painted across the whole list, whatever the width of its hit
            // region, so the sample point is taken from the painted width.
            const float w = l.styles[*focused].style == style::kListingRow ? l.list_box.width : r.width;
            const front::Colour highlight =
                day ? front::Colour{0.831f, 0.886f, 0.827f, 1.0f} : front::Colour{0.180f, 0.239f, 0.208f, 1.0f};
            // The highlight and the accent also repeat entries of the sheet's inks.
            const front::Colour accent = day ? front::Colour{0.157f, 0.365f, 0.318f, 1.0f} : front::Colour{0.553f, 0.796f, 0.725f, 1.0f};
            // The highlight just inside the outline, below the row's text line; the outline on the
            // row's top edge.
            EXPECT_LE(nearest_to(*capture, {r.x + w * 0.5f, r.y + r.height - 7.0f * u, 4, 2}, highlight), 10);
            // The limit is looser than for the fills because the outline is thin and its edge
            // pixels may be blended with what lies next to them.
            EXPECT_LE(nearest_to(*capture, {r.x + w * 0.5f, r.y, 4, 2}, accent), 40);
        }
    }
}

}  // namespace
}  // namespace qm::list_sheet
