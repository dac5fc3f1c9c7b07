// test-labels: townsfolk panels gpu
// Captures of the townsfolk panel's Overview and Talk tabs by day and by night, probed where
// the title's ink, the player's bubble and the focus outline must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/townsfolk/testing/fixture.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::townsfolk {
namespace {

using front::testing::Pixel;
namespace k = command_kind;

// The probes follow the drawn layout instead of fixed coordinates: `shoot` draws and captures the
// panel, `text_rect` and `region_of` look up where a text or command landed, and `count` with
// `near` tells how many pixels there have the expected palette colour.
class TownsfolkCapture : public front::testing::FrontTest {
  protected:
    std::array<std::uint32_t, 2> size() const override { return {1920, 1080}; }

    struct Shot {
        front::FrontFrame frame;
        front::FrontCapture capture;
        TownsfolkPanelLayout layout;
    };

    // The layout is copied because `draw_panel` records it in the play state, where the next draw
    // replaces it. A failed capture is reported without stopping, so the tests assert the
    // capture's width before they probe pixels.
    Shot shoot(play::Play& p, std::string_view name) {
        Shot shot;
        shot.frame = draw_panel(p, {1920, 1080}, 1.0f);
        shot.layout = p.townsfolk.layout;
        auto captured = renderer().capture_rgba({std::cref(shot.frame)});
        EXPECT_TRUE(captured.has_value()) << (captured ? "" : captured.error());
        if (captured) {
            shot.capture = std::move(*captured);
            front::testing::write_review_png(shot.capture, name);
        }
        return shot;
    }

    // Palette colours run from 0 to 1 and are scaled to bytes, so 0.5 becomes 128 and the default
    // tolerance accepts 88 to 168. The three colour channels must all match; alpha is not
    // compared.
    static bool near(const Pixel& px, const Colour& c, int tolerance = 40) {
        for (int i = 0; i < 3; ++i) {
            if (std::abs(static_cast<int>(px[i]) - static_cast<int>(std::lround(c[i] * 255))) > tolerance) return false;
        }
        return true;
    }

    // Edges are cut to whole pixels and the far edge is excluded: x 10.6 with width 3 covers
    // columns 10, 11 and 12. A negative origin starts at 0, and the capture's size bounds the
    // other end.
    static std::size_t count(const front::FrontCapture& c, const ui::Rect& r, const std::function<bool(const Pixel&)>& test) {
        std::size_t n = 0;
        for (auto y = static_cast<std::uint32_t>(std::max(r.y, 0.0f)); y < static_cast<std::uint32_t>(r.y + r.height) && y < c.height; ++y) {
            for (auto x = static_cast<std::uint32_t>(std::max(r.x, 0.0f)); x < static_cast<std::uint32_t>(r.x + r.width) && x < c.width; ++x) {
                if (test(front::testing::pixel_at(c, x, y))) ++n;
            }
        }
        return n;
    }

    // The match is on the whole string and the first one wins. An absent text gives an empty
    // rectangle, which callers rule out by asserting a positive width.
    static ui::Rect text_rect(const front::FrontFrame& f, std::string_view text) {
        for (const auto& t : f.texts) {
            if (t.text == text) return {t.rect[0], t.rect[1], t.rect[2], t.rect[3]};
        }
        return {};
    }

    static ui::Rect region_of(const TownsfolkPanelLayout& l, const TownsfolkCommand& c) {
        for (const auto& r : l.hit_regions) {
            if (r.command == c) return r.rect;
        }
        return {};
    }
};

// The day flag must agree with the palette the test fetches through `panel_palette(day)`, or the
// colour probes compare against the wrong rows.
play::Play talk_for(bool day) {
    play::Play p = testing::talk_play();
    p.snapshot.character = Character{};
    p.hud.day = day;
    begin_talk(p, 7, 1, 0);
    return p;
}

TEST_F(TownsfolkCapture, TheOverviewByDayAndNight) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        play::Play p = talk_for(day);
        const PanelPalette& pal = panel_palette(day);
        const Shot shot = shoot(p, day ? "overview_day" : "overview_night");
        ASSERT_EQ(shot.capture.width, 1920u);
        const ui::Rect title = text_rect(shot.frame, p.townsfolk.talk->name);
        ASSERT_GT(title.width, 0.0f);
        // Glyph edges blend with the background, so a minimum number of ink pixels is asked for,
        // not a filled rectangle.
        EXPECT_GT(count(shot.capture, title, [&](const Pixel& px) { return near(px, pal.rows[5]); }), 40u)
            << "the title's ink";
        const ui::Rect tab = region_of(shot.layout, TownsfolkCommand::with_byte(k::Tab, tab::Overview));
        ASSERT_GT(tab.width, 0.0f);
        const float u = shot.layout.unit;
        // The focus outline lies outside the tab, so the probe is a strip to its left. At unit 1
        // it spans from 5 pixels left of the tab up to its edge.
        const ui::Rect outline{tab.x - 4 * u - 1, tab.y, 3 * u + 2, tab.height};
        EXPECT_GT(count(shot.capture, outline, [&](const Pixel& px) { return near(px, pal.rows[10], 50); }), 10u)
            << "the focused tab's outline";
    }
}

TEST_F(TownsfolkCapture, TheTalkByDayAndNight) {
    for (const bool day : {true, false}) {
        SCOPED_TRACE(day ? "day" : "night");
        play::Play p = talk_for(day);
        select_tab(p, tab::Talk, 0);
        p.townsfolk.talk->transcript.push_back(TranscriptLine::player("Where does the ferry leave from?"));
        apply_event(p, testing::reply(p, 1, testing::said("From the east pier, at dusk."),
                                      {testing::said("Thank you"), testing::said("Goodbye")}));
        const PanelPalette& pal = panel_palette(day);
        const Shot shot = shoot(p, day ? "talk_day" : "talk_night");
        ASSERT_EQ(shot.capture.width, 1920u);
        // The player's bubble: filled with the ink colour, right of the transcript's middle.
        const auto bubble = std::ranges::find_if(shot.frame.surfaces, [&](const front::FrontSurface& s) {
            // Fill and border must both be the ink colour, and the height test passes over thin
            // shapes of that colour.
            return s.fill == pal.rows[5] && s.border == pal.rows[5] && s.rect[3] > 10;
        });
        ASSERT_NE(bubble, shot.frame.surfaces.end());
        EXPECT_GT(bubble->rect[0] + bubble->rect[2], shot.layout.transcript_view.x + shot.layout.transcript_view.width / 2);
        // This 4 by 4 patch lies just inside the left edge at mid height, ahead of the text, so
        // all 16 pixels must be plain fill.
        const ui::Rect inside{bubble->rect[0] + 4, bubble->rect[1] + bubble->rect[3] / 2 - 2, 4, 4};
        EXPECT_EQ(count(shot.capture, inside, [&](const Pixel& px) { return near(px, pal.rows[5]); }), 16u);
        // The first quick pick holds the focus: its accent outline.
        const ui::Rect pick = region_of(shot.layout, TownsfolkCommand::with_wide(k::QuickPick, 0));
        ASSERT_GT(pick.width, 0.0f);
        // The strip starts and ends 8 pixels short of the pick's corners. For a pick 36 high it is
        // 20 tall, and more than 10 accent pixels must be found.
        const ui::Rect edge{pick.x, pick.y + 8, 3, pick.height - 16};
        EXPECT_GT(count(shot.capture, edge, [&](const Pixel& px) { return near(px, pal.rows[10], 50); }),
                  static_cast<std::size_t>(edge.height / 2))
            << "the focus outline";
        const ui::Rect other = region_of(shot.layout, TownsfolkCommand::with_wide(k::QuickPick, 1));
        const ui::Rect other_edge{other.x, other.y + 8, 3, other.height - 16};
        EXPECT_EQ(count(shot.capture, other_edge, [&](const Pixel& px) { return near(px, pal.rows[10], 30); }), 0u)
            << "no outline without the focus";
    }
}

}  // namespace
}  // namespace qm::townsfolk
