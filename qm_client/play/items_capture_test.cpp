// test-labels: items_panel gpu
// The items panel picking the item to sell, drawn by the interface renderer by day and
// night: the accent ring around the picked item's slot and the List row's primary fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/ui/rect.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::play {
namespace {

using market::MarketAction;

constexpr std::array<float, 2> kScreen{1280.0f, 720.0f};
constexpr std::uint32_t kStoneCode = 60;

// The capture is exactly as large as kScreen, so layout positions in pixels can be used to read it
// directly.
class ItemsCapture : public front::testing::FrontTest {
  protected:
    std::array<std::uint32_t, 2> size() const override { return {1280, 720}; }
};

// Averages whole pixels from the truncated left and top edges up to, but not including, the
// truncated right and bottom ones. Only the left and top are clamped, so the area must end inside
// the capture; an area covering no pixel gives zeros.
std::array<int, 3> mean_over(const front::FrontCapture& capture, ui::Rect area) {
    std::array<long, 3> sum{};
    long n = 0;
    for (auto y = static_cast<std::uint32_t>(std::max(area.y, 0.0f)); y < static_cast<std::uint32_t>(area.y + area.height); ++y) {
        for (auto x = static_cast<std::uint32_t>(std::max(area.x, 0.0f)); x < static_cast<std::uint32_t>(area.x + area.width); ++x) {
            const auto px = front::testing::pixel_at(capture, x, y);
            for (int c = 0; c < 3; ++c) sum[c] += px[c];
            ++n;
        }
    }
    if (n == 0) return {};
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
}

// The largest difference in any of the three channels, with the ink scaled from 0..1 to 0..255, so
// 0.5 compares as 128.
int distance(std::array<int, 3> a, front::Colour ink) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[c] - static_cast<int>(std::lround(ink[c] * 255))));
    return worst;
}

int distance(std::array<int, 3> a, std::array<int, 3> b) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
    return worst;
}

// Looks for the closest pixel rather than averaging, so a thin line is found without knowing which
// pixel it falls on. An empty area gives 255, which fails an upper limit.
int nearest_to(const front::FrontCapture& capture, ui::Rect area, front::Colour ink) {
    int best = 255;
    for (auto y = static_cast<std::uint32_t>(std::max(area.y, 0.0f)); y < static_cast<std::uint32_t>(area.y + area.height); ++y) {
        for (auto x = static_cast<std::uint32_t>(std::max(area.x, 0.0f)); x < static_cast<std::uint32_t>(area.x + area.width); ++x) {
            best = std::min(best, distance(mean_over(capture, {static_cast<float>(x), static_cast<float>(y), 1, 1}), ink));
        }
    }
    return best;
}

const front::FrontControl* control_labelled(const front::FrontFrame& f, const std::string& label) {
    for (const front::FrontControl& c : f.controls) {
        if (c.label == label) return &c;
    }
    return nullptr;
}

TEST_F(ItemsCapture, ThePickedSlotsRingAndTheListRow) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        Play p = Play::create({}, {{kStoneCode, "Stone"}});
        p.pending_actions.clear();
        p.snapshot.character = Character{.id = 1, .name = "Ada"};
        p.snapshot.items = {Item{1, kStoneCode, 5, 10, Place{0, 0}}, Item{2, kStoneCode, 1, 20, Place{0, 2}}};
        p.snapshot.coin = 12345;
        // The sizes and scale stored in the Play match those passed to draw_panel, so the drawn
        // rows and the positions computed below agree.
        p.hud_metrics.size = kScreen;
        p.hud_metrics.ui_scale = 1.0f;
        p.layout_size = kScreen;
        p.layout_ui_scale = 1.0f;
        p.market.panel.kind = 2;
        p.market.panel.durations = {43200, 86400, 172800};
        p.market.panel.deposits = {50, 100, 250};
        p.open_play_panel();
        market::issue(p, MarketAction{MarketAction::SelectPage, {4, 0}});
        // With the panel open and its page selected, this slot's row picks the stack of five
        // stones that the List row's label names below.
        p.apply_row_action(row::Slot{{0, 0}}, 0);
        p.day = day;
        front::FrontFrame frame = p.draw_panel(kScreen, 1.0f);
        p.recolour_for_theme(frame);
        frame.still = true;
        frame.clock = 0.0;
        frame.backdrop_alpha = 0.0f;
        auto capture = renderer().capture_rgba({std::cref(frame)});
        ASSERT_TRUE(capture.has_value()) << capture.error();
        front::testing::write_review_png(*capture, std::string("items_selling_") + (day ? "day" : "night"));

        const panels::UiPalette& pal = panels::palette(day);
        const Play::ItemsOrigin o = p.items_origin(kScreen, 1.0f);
        const float t = o.text;
        const float g = o.slot;
        // The inset of a tile within its cell is 4% of the slot but at least 1.5 pixels, a minimum
        // that takes over below a 37.5-pixel slot.
        const float e = std::max(0.04f * g, 1.5f);
        // The picked slot at (0, 0): its ring 2t outside the tile, in the accent colour.
        ui::Rect slot{};
        for (const PanelRow& r : p.rows) {
            if (r.action == RowAction{row::Slot{{0, 0}}}) {
                // Rows are in slot units: scaling by g and adding the origin gives pixels, and the
                // inset comes off both sides, hence 2 * e from the width and height.
                slot = {r.rect[0] * g + o.x + e, r.rect[1] * g + o.y + e, r.rect[2] * g - 2 * e, r.rect[3] * g - 2 * e};
            }
        }
        // A width of zero means that no row carried the slot's action, which would leave the
        // samples below without a tile to refer to.
        ASSERT_GT(slot.width, 0.0f);
        // The strip runs from 2.5t to 0.5t left of the tile and is 4 pixels high at its middle, so
        // it crosses the ring without depending on the exact pixel.
        EXPECT_LE(nearest_to(*capture, {slot.x - 2.5f * t, slot.y + slot.height / 2 - 2, 2.0f * t, 4}, pal.accent), 40);
        // Between that ring and the next tile the card shows through.
        EXPECT_LE(distance(mean_over(*capture, {slot.x + slot.width + e * 0.5f + 2.0f * t, slot.y + slot.height * 0.5f, 1, 1}),
                           pal.surface),
                  40);

        // The List row is filled unlike the Put back row beside it.
        const std::string list = strings::text_with(
            "auction_list_item", {{"item", strings::text_with("game_61026", {{"name", "Stone"}, {"count", "5"}})}});
        // Labels are compared whole, so this one is built from the same nested strings, with the
        // picked stack's count of 5.
        const front::FrontControl* list_row = control_labelled(frame, list);
        const front::FrontControl* back_row = control_labelled(frame, strings::text("items_put_back"));
        ASSERT_NE(list_row, nullptr);
        ASSERT_NE(back_row, nullptr);
        EXPECT_EQ(list_row->kind, 1);
        EXPECT_EQ(back_row->kind, 0);
        // Near the left end, clear of the centred label.
        const auto inside = [](const front::Rect& r) { return ui::Rect{r[0] + 0.08f * r[2], r[1] + 0.5f * r[3] - 1, 3, 3}; };
        const std::array<int, 3> list_fill = mean_over(*capture, inside(list_row->rect));
        const std::array<int, 3> back_fill = mean_over(*capture, inside(back_row->rect));
        EXPECT_GT(distance(list_fill, back_fill), 30);
        // The fill must also stand out from the card itself, since differing from the Put back row
        // alone would not show that the List row is filled.
        EXPECT_GT(distance(list_fill, pal.surface), 30);
    }
}

}  // namespace
}  // namespace qm::play
