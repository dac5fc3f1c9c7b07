// test-labels: characters_panel gpu play_state verification
#include "qm_client/play/characters_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/deletion.hpp"
#include "qm_render/front/figures.hpp"
#include "qm_render/front/testing/front_fixture.hpp"

namespace qm::play {
namespace {

using namespace std::chrono_literals;
constexpr std::array<float, 2> kScreen{1280.0f, 720.0f};

Play with_characters(int count) {
    Play p = Play::create({}, {});
    p.hud_metrics.size = kScreen;
    p.hud_metrics.ui_scale = 1.0f;  // as the first world frame sets it
    p.layout_size = kScreen;
    p.layout_ui_scale = 1.0f;
    wire::PlayEvent e;
    e.press = 1;
    for (int i = 1; i <= count; ++i) {
        Character c;
        c.id = i;
        c.name = "Hero" + std::string(1, static_cast<char>('A' + i - 1));
        c.level = static_cast<std::uint16_t>(i == 1 ? 0 : i);
        c.people = static_cast<std::uint8_t>(1 + i % 6);
        e.characters.push_back(c);
    }
    p.apply_play_event(std::move(e));
    return p;
}

float scale(const Play& p) { return panel_text_scale(p, kScreen, 1.0f); }

template <typename Kind>
std::optional<std::size_t> index_of(const Play& p) {
    for (std::size_t i = 0; i < p.rows.size(); ++i) {
        if (std::holds_alternative<Kind>(p.rows[i].action)) return i;
    }
    return std::nullopt;
}

// Every laid-out row lies inside the card, rows do not overlap, and each row is hit at its
// top-left corner but not at its bottom-right edge.
TEST(CharactersPanel, LayoutsOfZeroThreeAndTenCharacters) {
    for (const int count : {0, 3, 10}) {
        SCOPED_TRACE(count);
        Play p = with_characters(count);
        const CharactersLayout l = characters_layout(p, kScreen, scale(p));
        EXPECT_EQ(l.compact, count == 10);
        std::size_t selects = 0;
        for (const PanelRow& r : p.rows) {
            const auto* request = std::get_if<PlayIntent>(&r.action);
            selects += request && std::holds_alternative<play_intent::Select>(*request) ? 1 : 0;
        }
        EXPECT_EQ(selects, static_cast<std::size_t>(count));
        EXPECT_EQ(index_of<row::EnterWorld>(p).has_value(), count > 0);
        EXPECT_EQ(index_of<row::PickPeople>(p).has_value(), count < 10);
        for (std::size_t i = 0; i < l.rows.size(); ++i) {
            const Rect& a = l.rows[i].rect;
            EXPECT_GE(a.x, l.card.x);
            EXPECT_LE(a.x + a.width, l.card.x + l.card.width + 0.01f);
            for (std::size_t j = i + 1; j < l.rows.size(); ++j) {
                const Rect& b = l.rows[j].rect;
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                                   b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << i << " and " << j;
            }
            // Hit tests for the rows inside the viewport.
            if (a.y >= l.viewport.y && a.y + a.height <= l.viewport.y + l.viewport.height) {
                EXPECT_EQ(p.row_at({a.x, a.y}), std::optional<std::uint64_t>(l.rows[i].row));
                const auto edge = p.row_at({a.x + a.width, a.y + a.height});
                EXPECT_NE(edge, std::optional<std::uint64_t>(l.rows[i].row));
            }
        }
        EXPECT_EQ(p.row_at({5.0f, 5.0f}), std::nullopt);  // outside the card
    }
}

TEST(CharactersPanel, TheNoticeLineByStopRefusalAndMessage) {
    const PlayClock::time_point now = PlayClock::now();
    struct Case {
        const char* what;
        std::optional<std::chrono::milliseconds> stop;  // from now
        std::uint32_t refusal;
        int characters;
        std::optional<std::string> text;
        std::uint8_t icon;
    };
    const std::vector<Case> cases{
        {"stop in 61 s: nothing", 61s, 0, 1, std::nullopt, 0},
        {"stop in 60 s", 60s, 0, 1, "The world restarts soon: entering is paused.", 42},
        {"stop passed", 0s, 0, 1, "The world is restarting now.", 42},
        {"120 s after: gone", -120s, 0, 1, std::nullopt, 0},
        {"full list", std::nullopt, 0, 10, "", 42},
        {"refusal", std::nullopt, 61051, 1, "", 43},
    };
    for (const Case& c : cases) {
        Play p = with_characters(c.characters);
        if (c.stop) p.world_stop = StopAnnouncement{.deadline = now + *c.stop};
        p.snapshot.error = c.refusal;
        const auto line = entry_gate_line(p, now);
        EXPECT_EQ(line.has_value(), c.text.has_value()) << c.what;
        if (line && c.text) {
            EXPECT_EQ(line->second, c.icon) << c.what;
        }
    }
    Play p = with_characters(1);
    p.name_invalid = 1;
    p.snapshot.error = 61051;
    EXPECT_EQ(entry_gate_line(p, now)->second, 43);  // the name rule comes first
    p.name_invalid = 0;
    p.snapshot.error = 0;
    p.characters_message = "HeroA was deleted.";
    EXPECT_EQ(entry_gate_line(p, now), (std::pair<std::string, std::uint8_t>{"HeroA was deleted.", 0}));
    p.stop_cancelled_at = now - 7900ms;
    EXPECT_EQ(entry_gate_line(p, now)->second, 46);
    p.stop_cancelled_at = now - 8s;
    EXPECT_EQ(entry_gate_line(p, now)->second, 0);
}

// A stop under two minutes away shows as the banner at the top, left of a card at the side; over
// a stacked card it makes the figure's room above the card taller.
TEST(CharactersPanel, APendingStopShowsItsBannerAndMakesRoomOverAStackedCard) {
    const auto stopping = [](Play& p) {
        p.last_update = PlayClock::now();
        p.world_stop = StopAnnouncement{.words = "Harbour lighting fix", .deadline = p.last_update + 90s};
    };
    Play quiet = with_characters(1);
    Play p = with_characters(1);
    stopping(p);
    const float a = scale(p);
    front::FrontFrame plain;
    plain.viewport = kScreen;
    draw_characters(quiet, plain, a);
    front::FrontFrame shown;
    shown.viewport = kScreen;
    draw_characters(p, shown, a);
    const auto words = std::ranges::find(shown.texts, std::string("Harbour lighting fix"), &front::FrontText::text);
    ASSERT_NE(words, shown.texts.end());
    EXPECT_EQ(std::ranges::count(plain.texts, std::string("Harbour lighting fix"), &front::FrontText::text), 0);
    EXPECT_GT(shown.surfaces.size(), plain.surfaces.size());
    const CharactersLayout l = characters_layout(p, kScreen, a);
    EXPECT_LT(words->rect[0] + words->rect[2], l.card.x) << "the banner stays left of the card";
    EXPECT_GE(words->rect[1], 20.0f);

    // Narrow and short: the stacked card moves down for a long banner, never past 0.6 of the room.
    constexpr std::array<float, 2> kNarrow{400.0f, 500.0f};
    p.world_stop->words =
        "The harbour road is closed while the bridge is mended, so take the ferry from Lanternford instead. It "
        "leaves on the hour and it is free today. Thank you for your patience, all. The harbour road opens again "
        "at dusk, when the last of the stones are set.";
    quiet.hud_metrics.size = kNarrow;
    p.hud_metrics.size = kNarrow;
    const hud_layout::SidePanelRect without = side_panel_of(quiet, quiet.hud_metrics, kNarrow, a);
    const hud_layout::SidePanelRect with = side_panel_of(p, p.hud_metrics, kNarrow, a);
    ASSERT_TRUE(without.stacked && with.stacked);
    EXPECT_GT(with.panel.y, without.panel.y);
    EXPECT_LE(with.panel.y - without.panel.y, 0.6f * 500.0f);
}

TEST(CharactersPanel, CompactPagesFollowTheFocus) {
    Play p = with_characters(10);
    p.focus = 7;  // the 8th character
    p.rebuild_rows();
    const CharactersLayout l = characters_layout(p, kScreen, scale(p));
    std::vector<std::uint64_t> listed;
    for (const RowRect& r : l.rows) {
        const auto* request = std::get_if<PlayIntent>(&p.rows[r.row].action);
        if (request && std::holds_alternative<play_intent::Select>(*request)) listed.push_back(r.row);
    }
    ASSERT_FALSE(listed.empty());
    EXPECT_TRUE(std::ranges::find(listed, 7u) != listed.end());
    EXPECT_EQ(listed.front() % listed.size(), 0u);
}

// Scrolled so that a button row stands half above the viewport: that row's control, and every
// block but the card, every text but the header and every control carry the viewport as their
// clip; icons are wholly inside it; the row is hit only on its part inside the viewport.
TEST(CharactersPanel, AScrolledCardClipsToItsViewport) {
    Play p = with_characters(3);
    const float a = scale(p);
    p.last_focused_row = p.focus;  // the wheel's scroll, not the focus's
    const auto is_cell = [&](std::uint64_t row) {
        const RowAction& action = p.rows[row].action;
        return std::holds_alternative<row::PickPeople>(action) || std::holds_alternative<row::PickForm>(action) ||
               std::holds_alternative<row::PickOption>(action);
    };
    std::optional<RowRect> straddling;
    CharactersLayout l;
    for (float scroll = 0.0f; scroll < 2000.0f && !straddling; scroll += 2.0f) {
        p.characters_scroll = scroll;
        l = characters_layout(p, kScreen, a);
        if (l.scroll < scroll) break;  // past the largest offset
        for (const RowRect& r : l.rows) {
            const float top = l.viewport.y;
            if (!is_cell(r.row) && r.rect.y + 8 < top && r.rect.y + r.rect.height > top + 8) straddling = r;
        }
    }
    ASSERT_TRUE(straddling.has_value()) << "no scroll puts a button row across the viewport's top";

    front::FrontFrame f;
    f.viewport = kScreen;
    draw_characters(p, f, a);
    const front::Rect view = to_front(l.viewport);
    const auto control = std::ranges::find(f.controls, to_front(straddling->rect), &front::FrontControl::rect);
    ASSERT_NE(control, f.controls.end());
    EXPECT_EQ(control->clip, std::optional<front::Rect>(view));
    for (const front::FrontControl& c : f.controls) EXPECT_EQ(c.clip, std::optional<front::Rect>(view)) << c.label;
    ASSERT_FALSE(f.surfaces.empty());
    EXPECT_FALSE(f.surfaces[0].clip.has_value()) << "the card";
    EXPECT_EQ(f.surfaces[0].rect, to_front(l.card));
    for (std::size_t i = 1; i < f.surfaces.size(); ++i) EXPECT_EQ(f.surfaces[i].clip, std::optional<front::Rect>(view)) << i;
    for (const front::FrontText& t : f.texts) {
        if (t.rect == to_front(l.header)) continue;
        EXPECT_EQ(t.clip, std::optional<front::Rect>(view)) << t.text;
    }
    for (const front::FrontMark& m : f.marks) EXPECT_TRUE(icon_within(l.viewport, m.position[0], m.position[1], m.size));

    const Rect& r = straddling->rect;
    EXPECT_EQ(p.row_at({r.x + 4, l.viewport.y - 2}), std::nullopt) << "above the viewport";
    EXPECT_EQ(p.row_at({r.x + 4, l.viewport.y + 2}), std::optional<std::uint64_t>(straddling->row));
}

// With or without a figure to show, the panel's pedestal is the side panel's plinth, and the top
// of its upper tier (the interface renderer puts it 0.26 x 0.78 of the half width down) is the
// figure's feet.
TEST(CharactersPanel, TheFigureStandsOnThePedestal) {
    for (const int count : {0, 3}) {
        SCOPED_TRACE(count);
        Play p = with_characters(count);
        const float a = scale(p);
        const front::FrontFrame f = p.draw_panel(kScreen, 1.0f);
        EXPECT_EQ(f.figures.size(), count == 0 ? 0u : 1u);
        const hud_layout::SidePanelRect side = side_panel_of(p, p.hud_metrics, kScreen, a);
        ASSERT_TRUE(f.pedestal.has_value());
        EXPECT_EQ(*f.pedestal, to_front(side.plinth));
        const front::Rect& r = *f.pedestal;
        EXPECT_NEAR(r[1] + 0.26f * 0.78f * r[2] / 2, side.figure.y + side.figure.height, 0.01f);
        EXPECT_NEAR(r[0] + r[2] / 2, side.figure.x + side.figure.width / 2, 0.01f);
    }
}

// The listed character's people and form reach the figure request as they stand, a form of 0
// read as 1: one outside the six peoples or the two forms is skipped by the figures pass, never
// shown as another people.
TEST(CharactersPanel, TheFigureRequestKeepsTheCharactersPeopleAndForm) {
    struct Case {
        std::uint8_t people, form;
        std::uint8_t body;                  // asked for
        std::optional<std::uint64_t> slot;  // what the figures pass makes of it
    } cases[] = {
        {2, 1, 1, 1}, {5, 2, 2, 10}, {3, 0, 1, 2}, {7, 1, 1, std::nullopt}, {0, 2, 2, std::nullopt},
        {200, 1, 1, std::nullopt}, {4, 3, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.people} << " " << int{c.form});
        Play p = with_characters(1);
        ASSERT_EQ(p.snapshot.characters.size(), 1u);
        p.snapshot.characters[0].people = c.people;
        p.snapshot.characters[0].form = c.form;
        const front::FrontFrame f = p.draw_panel(kScreen, 1.0f);
        ASSERT_EQ(f.figures.size(), 1u);
        EXPECT_EQ(f.figures[0].people, c.people);
        EXPECT_EQ(f.figures[0].body, c.body);
        EXPECT_EQ(front::figures::pair_slot(f.figures[0].people, f.figures[0].body), c.slot);
    }
}

TEST(PanelCanvas, SlotsTabsAndCoins) {
    front::FrontFrame f;
    const panels::PanelCanvas canvas{f};
    canvas.push_slot({0, 0, 50, 50}, std::nullopt, false, false, true, 1.0f);
    ASSERT_EQ(f.surfaces.size(), 1u);
    EXPECT_TRUE(f.surfaces[0].dash.has_value());
    EXPECT_EQ(f.surfaces[0].fill[3], 0.0f);
    canvas.push_slot({0, 0, 50, 50}, panels::SlotLabel{"Stone", 3}, true, false, false, 1.0f);
    ASSERT_EQ(f.surfaces.size(), 3u);  // the tile and its ring
    EXPECT_FALSE(f.surfaces[1].dash.has_value());
    EXPECT_EQ(f.surfaces[1].border, panels::palette(false).accent);
    EXPECT_EQ(f.surfaces[2].rect, (front::Rect{-1.5f, -1.5f, 53, 53}));
    ASSERT_EQ(f.texts.size(), 2u);  // the name and the count
    EXPECT_EQ(f.texts[1].text, "3");

    front::FrontFrame tabs;
    const std::vector<panels::TabLabel> labels{{"Bags", {0, 0, 80, 30}, false}, {"Bank", {80, 0, 80, 40}, true}};
    panels::PanelCanvas{tabs}.push_tabs(labels, true, 1.0f);
    ASSERT_EQ(tabs.surfaces.size(), 2u);  // the baseline and one indicator
    EXPECT_EQ(tabs.surfaces[0].rect, (front::Rect{0, 29, 160, 1}));
    EXPECT_EQ(tabs.surfaces[1].rect[1], 28.0f);  // on the first tab's bottom edge

    struct Coin {
        std::int64_t amount;
        std::vector<std::string> parts;  // drawn from the right
    };
    for (const Coin& c : std::vector<Coin>{{10005, {"5", "1"}}, {0, {"0"}}, {-250, {"50", "-2"}}, {123456, {"56", "34", "12"}}}) {
        front::FrontFrame coins;
        const float width = panels::PanelCanvas{coins}.push_coin(c.amount, 300, 20, 10, false);
        ASSERT_EQ(coins.texts.size(), c.parts.size()) << c.amount;
        for (std::size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(coins.texts[i].text, c.parts[i]) << c.amount;
        EXPECT_NEAR(width, 300 - coins.texts.back().rect[0], 0.01f);
    }
}

class CharactersCapture : public front::testing::FrontTest {
protected:
    std::array<std::uint32_t, 2> size() const override { return {1280, 720}; }
};

int nearest_to(const front::FrontCapture& capture, Rect area, front::Colour ink) {
    int best = 255;
    for (auto y = static_cast<std::uint32_t>(std::max(area.y, 0.0f)); y < static_cast<std::uint32_t>(area.y + area.height); ++y) {
        for (auto x = static_cast<std::uint32_t>(std::max(area.x, 0.0f)); x < static_cast<std::uint32_t>(area.x + area.width); ++x) {
            const auto px = front::testing::pixel_at(capture, x, y);
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(px[c]) - int(std::lround(ink[c] * 255))));
            best = std::min(best, worst);
        }
    }
    return best;
}

// The full, compact and sheet views by day and night: the card's fill, its border and the
// sheet's red icon where the layout puts them.
TEST_F(CharactersCapture, TheCardItsBorderAndTheSheetIcon) {
    struct View {
        const char* name;
        int characters;
        bool sheet;
    };
    for (const View& v : std::vector<View>{{"full", 3, false}, {"compact", 10, false}, {"sheet", 3, true}}) {
        for (const bool day : {true, false}) {
            SCOPED_TRACE(std::string(v.name) + (day ? " day" : " night"));
            Play p = with_characters(v.characters);
            p.day = day;
            if (v.sheet) {
                p.apply_row_action(row::DeleteCharacter{}, 0);
                wire::PlayEvent ok;
                ok.press = p.press_counter;
                ok.characters = p.snapshot.characters;
                p.apply_play_event(ok);
                ASSERT_TRUE(deletion::sheet_shown(p));
            }
            front::FrontFrame frame = p.draw_panel(kScreen, 1.0f);
            p.recolour_for_theme(frame);
            frame.still = true;
            frame.clock = 0.0;
            frame.backdrop_alpha = 0.0f;
            auto capture = renderer().capture_rgba({std::cref(frame)});
            ASSERT_TRUE(capture.has_value()) << capture.error();
            front::testing::write_review_png(*capture, std::string(v.name) + (day ? "_day" : "_night"));
            const float a = panel_text_scale(p, kScreen, 1.0f);
            Rect card;
            if (v.sheet) {
                const deletion::SheetLayout s = deletion::sheet_layout(p, kScreen, a);
                card = s.card;
                ASSERT_TRUE(s.icon.has_value());
                EXPECT_EQ(s.icon->kind, 43);
                EXPECT_LE(nearest_to(*capture, {s.icon->x, s.icon->y, s.icon->size, s.icon->size},
                                     panels::rgba(0x893A34FF)),
                          12);
            } else {
                card = characters_layout(p, kScreen, a).card;
            }
            const front::Colour fill = day ? panels::rgba(0xF8F4EEFF) : panels::rgba(0xF5F0EAFF);
            EXPECT_LE(nearest_to(*capture, {card.x + 6, card.y + card.height - 10, 4, 4}, fill), 6);
            // The pedestal's upper top, in its own grey, lies under the figure's feet.
            const hud_layout::SidePanelRect side = side_panel_of(p, p.hud_metrics, kScreen, a);
            const float feet = side.figure.y + side.figure.height;
            const float middle = side.figure.x + side.figure.width / 2;
            EXPECT_LE(nearest_to(*capture, {middle - 3, feet - 1, 6, 3}, panels::rgba(0x565C66FF)), 8);
            // The one-pixel border lies between the black target and the fill, so it is looked
            // for by its gold hue: red over green over blue, nearer the gold than the fill.
            bool gold = false;
            for (int dx = -2; dx <= 2; ++dx) {
                const auto px = front::testing::pixel_at(*capture, static_cast<std::uint32_t>(card.x + dx),
                                                         static_cast<std::uint32_t>(card.y + card.height / 2));
                gold = gold || (px[0] > px[1] && px[1] > px[2] && px[0] - px[2] >= 40);
            }
            EXPECT_TRUE(gold);
            EXPECT_LE(nearest_to(*capture, {card.x - 2, card.y + card.height / 2, 5, 1}, panels::rgba(0xB8832FFF)), 70);
        }
    }
}

}  // namespace
}  // namespace qm::play
