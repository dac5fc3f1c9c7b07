// test-labels: townsfolk_trade gpu
// Captures of the Shop with its sell grid (beside the panel on a wide window, in its place on a
// narrow one) and of the Shrine, by day and by night, probed at a coin disc, the picked slot's
// accent ring and the Learn button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/panel/sections.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/townsfolk/testing/fixture.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::townsfolk {
namespace {

using front::testing::Pixel;
namespace k = command_kind;

// Only the first three channels are compared, so the pixel's fourth value plays no part. The float
// channel is scaled to 0..255 and rounded before the test, and a difference equal to the tolerance
// still passes: a channel of 0.5 becomes 128 and accepts 88 to 168.
bool near(const Pixel& px, const Colour& c, int tolerance = 40) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(static_cast<int>(px[i]) - static_cast<int>(std::lround(c[i] * 255))) > tolerance) return false;
    }
    return true;
}

// Both edges are cut down to whole pixels and the far one is left out, so a rect from x 10.6 with
// width 4 covers columns 10 to 13. Parts beyond the capture are skipped, which keeps pixel_at
// within the image.
std::size_t count(const front::FrontCapture& c, const ui::Rect& r, const std::function<bool(const Pixel&)>& test) {
    std::size_t n = 0;
    for (auto y = static_cast<std::uint32_t>(std::max(r.y, 0.0f)); y < static_cast<std::uint32_t>(r.y + r.height) && y < c.height; ++y) {
        for (auto x = static_cast<std::uint32_t>(std::max(r.x, 0.0f)); x < static_cast<std::uint32_t>(r.x + r.width) && x < c.width; ++x) {
            if (test(front::testing::pixel_at(c, x, y))) ++n;
        }
    }
    return n;
}

// Gives the first region that carries exactly this command, or an empty rect when there is none. A
// probe on an empty rect finds no pixels, so tests that need the region assert its width first.
ui::Rect region_of(const TownsfolkPanelLayout& l, const TownsfolkCommand& c) {
    for (const auto& r : l.hit_regions) {
        if (r.command == c) return r.rect;
    }
    return {};
}

// Container 0 is fixed here, so the slot alone tells two stacks apart in the grid.
Item stack(std::int64_t id, std::uint32_t code, std::int64_t quantity, std::int16_t slot) {
    Item i;
    i.id = id;
    i.kind = code;
    i.quantity = quantity;
    i.version = 1;
    i.place = {0, slot};
    return i;
}

// A shop in reach with a picked stack of 4 reed bundles.
play::Play shop_for(bool day) {
    play::Play p = testing::talk_play();
    p.snapshot.character = Character{};
    p.hud.day = day;
    begin_talk(p, 7, 1, 0);
    // The stock is set by hand, under the same resident 7 that the talk was begun with, and no
    // vendor request is left pending beside it.
    p.market.pending_vendor.reset();
    p.market.vendor = market::VendorStock{{VendorGood{10, 7, 25}, VendorGood{11, 30, 120}}, {}, 7, "Corven"};
    p.item_names = {{10, "Reed bundle"}, {11, "Lantern"}};
    p.snapshot.coin = 12345;
    p.snapshot.items = {stack(1, 10, 4, 0), stack(2, 11, 1, 2)};
    select_tab(p, tab::Shop, 0);
    // The pick comes last because it needs the talk, the stock and the stack in slot 0 to be in
    // place. It is what makes the accent ring appear.
    apply_command(p, panel::grid_pick_command(0, 0), 0, 1);
    return p;
}

// The picked slot's ring, just outside its cell.
std::size_t ring_pixels(const front::FrontCapture& capture, const ui::Rect& cell, bool day, float u) {
    const Colour& accent = panels::palette(day).accent;
    // A strip that ends at the cell's left edge and covers the middle half of its height, away
    // from the ring's corners. With a unit of 1 and a cell at x 100 it spans columns 97 to 99.
    const ui::Rect left{cell.x - 2 * u - 1, cell.y + cell.height / 4, 2 * u + 1, cell.height / 2};
    return count(capture, left, [&](const Pixel& px) { return near(px, accent, 50); });
}

// The capture size is part of the type, so each alias below is a fixture of its own. The size
// handed to draw_panel in a test has to match it, or the layout's coordinates would not be the
// pixels of the capture.
template <std::uint32_t W, std::uint32_t H>
class TradeCapture : public front::testing::FrontTest {
  protected:
    std::array<std::uint32_t, 2> size() const override { return {W, H}; }

    // A failed capture is recorded with EXPECT and handed back as nullopt, because ASSERT cannot
    // be used in a function that returns a value. The caller asserts on the result before probing
    // it.
    std::optional<front::FrontCapture> shoot(const front::FrontFrame& frame, std::string_view name) {
        auto captured = renderer().capture_rgba({std::cref(frame)});
        EXPECT_TRUE(captured.has_value()) << (captured ? "" : captured.error());
        if (!captured) return std::nullopt;
        front::testing::write_review_png(*captured, name);
        return std::move(*captured);
    }
};

using WideCapture = TradeCapture<1920, 1080>;
using NarrowCapture = TradeCapture<480, 900>;

TEST_F(WideCapture, TheShopWithTheGridBeside) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        play::Play p = shop_for(day);
        const front::FrontFrame frame = draw_panel(p, {1920, 1080}, 1.0f);
        // Read after draw_panel, which leaves the regions of the frame it has just drawn in the
        // play.
        const TownsfolkPanelLayout layout = p.townsfolk.layout;
        const auto shot = shoot(frame, day ? "shop_beside_day" : "shop_beside_night");
        ASSERT_TRUE(shot.has_value());
        const PanelPalette& pal = panel_palette(day);
        // A gold disc of the purse: its middle is the gold colour.
        const auto disc = std::ranges::find_if(frame.surfaces, [&](const front::FrontSurface& s) {
            return s.fill == pal.coins[0] && s.rect[2] > 6;
        });
        ASSERT_NE(disc, frame.surfaces.end());
        // Two by two pixels around the centre. As both edges are cut down alike, a centre at a
        // fractional position still gives two columns and two rows, hence exactly 4 matches.
        const ui::Rect middle{disc->rect[0] + disc->rect[2] / 2 - 1, disc->rect[1] + disc->rect[3] / 2 - 1, 2, 2};
        EXPECT_EQ(count(*shot, middle, [&](const Pixel& px) { return near(px, pal.coins[0]); }), 4u) << "a coin disc";
        const ui::Rect cell = region_of(layout, panel::grid_pick_command(0, 0));
        ASSERT_GT(cell.width, 0.0f);
        EXPECT_LT(cell.x, layout.body_view.x) << "the grid stands left of the panel on the window's right";
        // At unit 1 a cell 60 high is probed over 3 columns of 30 rows, and more than 15 of those
        // 90 pixels must have the accent colour. The margin leaves room for blended edges.
        EXPECT_GT(ring_pixels(*shot, cell, day, layout.unit), static_cast<std::size_t>(cell.height / 4))
            << "the picked slot's accent ring";
        // Slot 2 holds the single lantern, which was not picked.
        const ui::Rect other = region_of(layout, panel::grid_pick_command(0, 2));
        EXPECT_EQ(ring_pixels(*shot, other, day, layout.unit), 0u) << "no ring on a slot not picked";
    }
}

TEST_F(NarrowCapture, TheGridInPlaceOfTheList) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        play::Play p = shop_for(day);
        // Without this command a narrow window shows the list of goods and no grid, so there would
        // be no cell to probe.
        apply_command(p, TownsfolkCommand::of(k::ShopSide), 0, 1);
        const front::FrontFrame frame = draw_panel(p, {480, 900}, 1.0f);
        const TownsfolkPanelLayout layout = p.townsfolk.layout;
        const auto shot = shoot(frame, day ? "shop_instead_day" : "shop_instead_night");
        ASSERT_TRUE(shot.has_value());
        const ui::Rect cell = region_of(layout, panel::grid_pick_command(0, 0));
        ASSERT_GT(cell.width, 0.0f);
        EXPECT_LT(cell.x + cell.width, layout.body_view.x + layout.body_view.width + 0.5f) << "inside the panel's body";
        EXPECT_GT(ring_pixels(*shot, cell, day, layout.unit), static_cast<std::size_t>(cell.height / 4));
    }
}

TEST_F(WideCapture, TheShrineAndItsLearnButton) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        // No talk is begun here: the three townsfolk fields below open the panel on the Shrine
        // directly.
        play::Play p = testing::talk_play();
        p.snapshot.character = Character{};
        p.hud.day = day;
        p.snapshot.coin = 900;
        p.townsfolk.shrine_shown = true;
        p.townsfolk.panel_open = true;
        p.townsfolk.tab = tab::Shrine;
        // One skill each of states 0, 1 and 2. Only Brace, in state 1, gets a Learn button, and
        // its offering of 500 is covered by the purse of 900, so the button is drawn live.
        p.market.shrine = ShrineFolio{1, 1, 1, 12,
                                      {ShrineSkill{0, "Strike", "strike", "A heavy blow.", 1, 0, 0, std::nullopt},
                                       ShrineSkill{1, "Brace", "brace", "Stand firm.", 6, 500, 1, std::nullopt},
                                       ShrineSkill{2, "Volley", "volley", "", 14, 900, 2, std::nullopt}},
                                      std::nullopt};
        const front::FrontFrame frame = draw_panel(p, {1920, 1080}, 1.0f);
        const auto shot = shoot(frame, day ? "shrine_day" : "shrine_night");
        ASSERT_TRUE(shot.has_value());
        const ui::Rect learn = region_of(p.townsfolk.layout, TownsfolkCommand::with_byte(k::ShrineLearn, 1));
        ASSERT_GT(learn.width, 0.0f);
        const PanelPalette& pal = panel_palette(day);
        // A strip 4 wide near the button's left end, kept off its border and clear of a centred
        // label. For a button 36 high it has 28 rows and 112 pixels, of which more than 56, half
        // of them, must show the fill.
        const ui::Rect fill{learn.x + 6, learn.y + 4, 4, learn.height - 8};
        EXPECT_GT(count(*shot, fill, [&](const Pixel& px) { return near(px, pal.rows[5]); }),
                  static_cast<std::size_t>(fill.height * 2))
            << "the Learn button's primary fill";
    }
}

}  // namespace
}  // namespace qm::townsfolk
