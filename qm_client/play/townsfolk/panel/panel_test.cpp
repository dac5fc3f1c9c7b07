// test-labels: townsfolk panels
#include "qm_client/play/townsfolk/panel/panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qm_client/play/townsfolk/input.hpp"
#include "qm_client/play/townsfolk/panel/sections.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/play/townsfolk/testing/fixture.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::townsfolk {
namespace {

using testing::said;
namespace k = command_kind;

// Unit 1 and text factor 1 on a 400-pixel content column.
panel::Geometry unit_geometry(TownsfolkTab current = tab::Talk) {
    // The values are set by hand so that expected sizes can be worked out on paper: the content
    // runs from x 20 to 420 inside a panel 440 wide.
    panel::Geometry g;
    g.style.palette = &panel_palette(true);
    g.style.heading = 15;
    g.style.body = 13;
    g.style.small = 12;
    g.style.control = 36;
    // The second operand wins here: 16 + 1.35 × 15 is 36.25, just above the control size of 36.
    // Footer heights below depend on this.
    g.style.row = std::max(36.0f, 16 + 1.35f * 15);
    g.panel_x = 0;
    g.panel_width = 440;
    g.content_x = 20;
    g.content_width = 400;
    g.surface_width = 1920;
    g.surface_height = 1080;
    g.tab = current;
    return g;
}

// Whole strings are compared, so a name inside a longer sentence does not count as a label.
std::size_t count_text(const CanvasLayer& layer, std::string_view text) {
    return static_cast<std::size_t>(
        std::ranges::count_if(layer.texts, [&](const front::FrontText& t) { return t.text == text; }));
}

// Height is settled in two steps: `talk_body` reports what stands outside the viewport, then
// `place_transcript` adds the viewport itself.
TEST(TalkTab, AnEndedTalkIsThirtyUnitsAboveAViewportOfAtLeastNinetySix) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    select_tab(p, tab::Talk, 0);
    apply_event(p, testing::reply(p, 1, said("Hi"), {said("a"), said("b")}));
    // The reply above brought two picks, so the empty element list checked below comes from the
    // closing and not from a lack of picks.
    apply_event(p, wire::TownsfolkEvent{1, 1, 7, 0, 0, townsfolk_state::Closed{}});
    const panel::Geometry g = unit_geometry();
    std::optional<panel::TranscriptLayer> transcript;
    panel::Section body = panel::talk_body(p, g, transcript);
    EXPECT_FLOAT_EQ(body.height, 30.0f);
    EXPECT_TRUE(body.elements.empty()) << "no picks and no Goodbye once ended";
    ASSERT_TRUE(transcript.has_value());
    const std::string ended = strings::with_name("townsfolk_ended", p.townsfolk.talk->name);
    ASSERT_FALSE(transcript->items.texts.empty());
    EXPECT_EQ(transcript->items.texts.back().text, ended);
    EXPECT_EQ(transcript->items.texts.back().align, 1);
    // The 50 units offered are less than the minimum, so the viewport takes 96 and the body grows
    // from 30 to 30 + 96 = 126.
    panel::place_transcript(body, *transcript, g, 50.0f, 0.0f);
    EXPECT_FLOAT_EQ(transcript->view_height, 96.0f);
    EXPECT_FLOAT_EQ(body.height, 126.0f);
}

TEST(TalkTab, LabelsBubblesAndTheThinkingLine) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    const panel::Geometry g = unit_geometry();
    std::optional<panel::TranscriptLayer> transcript;
    panel::Section body = panel::talk_body(p, g, transcript);
    EXPECT_TRUE(body.elements.empty()) << "not greeted, no picks: only the viewport";
    // With no lines at all the transcript still has a content height of 8, so it never collapses
    // to zero.
    EXPECT_FLOAT_EQ(transcript->content_height, 8.0f);

    select_tab(p, tab::Talk, 0);
    apply_event(p, testing::reply(p, 1, said("One"), {said("Ask")}));
    // A second resident line straight after the reply makes a run of one speaker, which must share
    // a single name label.
    p.townsfolk.talk->transcript.push_back(TranscriptLine::resident("Two"));
    // Using the pick adds a line of the player's and leaves the talk waiting. That gives the
    // resident's name twice, for the run and the thinking line, and the player's label once.
    apply_command(p, TownsfolkCommand::with_wide(k::QuickPick, 0), 0, 1);  // now awaiting
    // `talk_body` hands the transcript back through this optional; clearing it first makes sure
    // the checks below read the new call's result.
    transcript.reset();
    body = panel::talk_body(p, g, transcript);
    EXPECT_TRUE(body.elements.empty()) << "the controls hide while a reply is awaited";
    const std::string name = p.townsfolk.talk->name;
    EXPECT_EQ(count_text(transcript->items, name), 2u) << "one label for two lines in a row, one for the thinking line";
    EXPECT_EQ(count_text(transcript->items, strings::text("townsfolk_you")), 1u);
    const front::FrontText& thinking = transcript->items.texts.back();
    EXPECT_TRUE(thinking.text.starts_with("\u2022\u2022\u2022  "));
    // The thinking line is the last thing added, so its bubble is the last box: dashed, with a
    // fully transparent fill.
    const front::FrontSurface& pending = transcript->items.boxes.back();
    EXPECT_TRUE(pending.dash.has_value());
    EXPECT_EQ(pending.fill[3], 0.0f);
    // Two lines of one speaker are 4 units apart.
    const front::FrontSurface& one = transcript->items.boxes[0];
    // Boxes are in transcript order, so the first two are the resident's consecutive bubbles. The
    // second starts at the first one's bottom edge plus 4.
    const front::FrontSurface& two = transcript->items.boxes[1];
    EXPECT_FLOAT_EQ(two.rect[1], one.rect[1] + one.rect[3] + 4.0f);
}

TEST(TalkTab, OnlyTheShortAnswersNoticeCarriesTheWarningGlyph) {
    struct Case {
        const char* what;
        TownsfolkLine text;
        std::size_t icons;
    };
    // A literal reply must add no icon, while a reply given as a strings key adds the notice and
    // its glyph. Both cases run the same steps, so the kind of text is the sole difference.
    for (const Case& c : {Case{"a literal reply", said("Hello."), 0}, Case{"a strings key", testing::key("townsfolk_corven_fallback_2"), 1}}) {
        SCOPED_TRACE(c.what);
        play::Play p = testing::talk_play();
        begin_talk(p, 7, 1, 0);
        select_tab(p, tab::Talk, 0);
        apply_event(p, testing::reply(p, 1, c.text, {said("a")}));
        std::optional<panel::TranscriptLayer> transcript;
        // The returned section is dropped on purpose, since the notice is part of the transcript
        // layer.
        panel::talk_body(p, unit_geometry(), transcript);
        ASSERT_TRUE(transcript.has_value());
        ASSERT_EQ(transcript->items.icons.size(), c.icons);
        if (c.icons == 0) continue;
        EXPECT_EQ(transcript->items.icons[0].kind, 44);
        EXPECT_EQ(count_text(transcript->items, strings::with_name("townsfolk_short", p.townsfolk.talk->name)), 1u);
    }
}

TEST(TalkTab, ALongWordIsHeldToTheBubbleWidth) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    // The word has no break in it, so its natural width far exceeds the column and the limit has
    // to apply.
    p.townsfolk.talk->transcript.push_back(TranscriptLine::player(std::string(300, 'w')));
    panel::Geometry g = unit_geometry();
    std::optional<panel::TranscriptLayer> transcript;
    panel::talk_body(p, g, transcript);
    // This refers into the transcript's items, so its checks must come before `transcript.reset()`
    // below.
    const front::FrontSurface& bubble = transcript->items.boxes.front();
    // The transcript leaves 4 units on both sides, 392 in all, and a bubble may take 80 percent:
    // 313.6 wide, from x 82.4 to 396.
    EXPECT_FLOAT_EQ(bubble.rect[2], (400 - 8) * 0.8f);
    EXPECT_FLOAT_EQ(bubble.rect[0] + bubble.rect[2], 4 + 392.0f) << "the player's bubble sits right";
    // At the larger text factor the 80 percent limit no longer applies and a bubble may fill all
    // 392 units.
    g.style.t = 1.5f;
    transcript.reset();
    panel::talk_body(p, g, transcript);
    EXPECT_FLOAT_EQ(transcript->items.boxes.front().rect[2], 392.0f);
}

TEST(Keyboard, ColumnsAndTheCommandRow) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    struct Case {
        float width;
        std::size_t columns;
    };
    // The widths cover a normal column, one wide enough to reach the limit of ten keys per row,
    // and one so narrow that a single key per row remains.
    for (const Case& c : {Case{400, 9}, Case{2000, 10}, Case{10, 1}}) {
        panel::Geometry g = unit_geometry();
        g.content_width = c.width;
        const panel::Section keys = panel::keyboard_body(p, g);
        ASSERT_EQ(keys.elements.size(), 48u) << c.width;
        // The first row's length is counted as the run of keys sharing the first key's y. The
        // bound of 44 keeps the last four elements, the command row, out of the count.
        std::size_t first_row = 0;
        while (first_row < 44 && keys.elements[first_row].y == keys.elements[0].y) ++first_row;
        EXPECT_EQ(first_row, c.columns) << c.width;
        EXPECT_GE(keys.elements[0].width, 1.0f);
        EXPECT_EQ(keys.elements[0].command, TownsfolkCommand::with_word(k::Key, U'1'));
        EXPECT_EQ(keys.elements[47].command.kind, k::KeyboardDone);
        EXPECT_TRUE(std::ranges::all_of(keys.elements, &PanelElement::interactive));
        // Even in a column 10 wide the last command key must not be wider than the content.
        EXPECT_LE(keys.elements[47].width, c.width);
    }
    p.townsfolk.keyboard_upper = true;
    const panel::Section upper = panel::keyboard_body(p, unit_geometry());
    // The ten digits come first, so index 10 is the first letter. The upper case switch changes
    // letters and leaves digits as they are.
    EXPECT_EQ(upper.elements[10].command, TownsfolkCommand::with_word(k::Key, U'Q'));
    EXPECT_EQ(upper.elements[0].command, TownsfolkCommand::with_word(k::Key, U'1'));
}

TEST(Overview, ButtonsFollowWhatIsInReach) {
    play::Play p = testing::talk_play();
    const panel::Geometry g = unit_geometry(tab::Overview);
    EXPECT_FLOAT_EQ(panel::overview_body(p, g).height, 32.0f) << "nothing at all";
    p.townsfolk.nearest_resident = NearestResident{9, 2};
    panel::Section near = panel::overview_body(p, g);
    ASSERT_EQ(near.elements.size(), 1u);
    EXPECT_EQ(near.elements[0].text, strings::text("townsfolk_greet"));
    // Two columns with a gap of 8 share the 400 units: (400 - 8) / 2 = 196.
    EXPECT_FLOAT_EQ(near.elements[0].width, 196.0f) << "a short label takes one of two columns";

    p.townsfolk.services_in_reach = {2, 9};
    begin_talk(p, 7, 1, 0);
    set_reach(p, false, false);
    // The vendor is the resident being talked to, but its stock is empty. The four expected
    // buttons are thus the quest, two services and the Talk tab.
    p.market.vendor = market::VendorStock{{}, {}, 7, "Corven"};  // no goods: no Shop button
    p.townsfolk.quests = {ResidentQuest{"Gather reeds", {}, 2}};
    const panel::Section talk = panel::overview_body(p, g);
    ASSERT_EQ(talk.elements.size(), 4u);
    EXPECT_EQ(talk.elements[0].command, TownsfolkCommand::with_wide(k::Quest, 0));
    // The quest was made without objectives, so its progress text must cope with 0 of 0.
    EXPECT_EQ(talk.elements[0].detail, strings::text_with("npc_progress_one", {{"done", "0"}, {"all", "0"}}));
    // Out of reach the service buttons stay in the list, disabled, so the order of the buttons
    // does not change when the player steps away. The Talk tab button stays usable.
    EXPECT_FALSE(talk.elements[1].interactive) << "services wait for the resident's reach";
    EXPECT_EQ(talk.elements[2].text, strings::game_text(61005));
    EXPECT_EQ(talk.elements[2].leading, 17);
    EXPECT_EQ(talk.elements[3].command, TownsfolkCommand::with_byte(k::Tab, tab::Talk));
    EXPECT_TRUE(talk.elements[3].interactive);
    EXPECT_EQ(talk.elements[1].height, talk.elements[3].height) << "one height for every button";
    // No reply has been applied, so the quoted line is a fallback from the strings, set in curly
    // quotes.
    EXPECT_EQ(count_text(talk.layer, "\u201C" + strings::text("townsfolk_corven_fallback_1") + "\u201D"), 1u);
}

TEST(Footer, TheTalkFieldAndSayButton) {
    play::Play p = testing::talk_play();
    begin_talk(p, 7, 1, 0);
    select_tab(p, tab::Talk, 0);
    EXPECT_FLOAT_EQ(panel::footer(p, unit_geometry()).height, 0.0f) << "no typing offered: no footer";
    // This reply carries no picks, yet it is what makes the typing field appear: the footer had no
    // height before it.
    apply_event(p, testing::reply(p, 1, said("Hi"), {}));
    p.townsfolk.talk->input = "  ";
    panel::Section f = panel::footer(p, unit_geometry());
    ASSERT_EQ(f.elements.size(), 2u);
    EXPECT_EQ(f.elements[0].command.kind, k::FocusInput);
    EXPECT_EQ(f.elements[0].y, f.elements[1].y) << "Say beside the field";
    EXPECT_FALSE(f.elements[1].interactive) << "spaces only: Say stays off";
    // One row with 12 units above and below: 12 + 36.25 + 12 = 60.25.
    EXPECT_FLOAT_EQ(f.height, 12 + unit_geometry().style.row + 12);
    p.townsfolk.talk->input.clear();
    panel::Geometry narrow = unit_geometry();
    narrow.content_width = 100;
    f = panel::footer(p, narrow);
    // With the input cleared, the field shows a prompt with the resident's name in place of typed
    // text.
    EXPECT_EQ(f.elements[0].text, strings::with_name("townsfolk_input_to", p.townsfolk.talk->name));
    EXPECT_GT(f.elements[1].y, f.elements[0].y) << "a wide Say goes under the field";
    // Once it wraps, the Say button takes the whole column, here 100 units, instead of the width
    // of its label.
    EXPECT_FLOAT_EQ(f.elements[1].width, 100.0f);

    // Closing the talk swaps the typing footer for two other buttons, which stack in the same
    // narrow column.
    apply_event(p, wire::TownsfolkEvent{1, 1, 7, 0, 0, townsfolk_state::Closed{}});
    f = panel::footer(p, narrow);
    ASSERT_EQ(f.elements.size(), 2u);
    EXPECT_EQ(f.elements[0].command.kind, k::TalkAgain);
    EXPECT_EQ(f.elements[1].command.kind, k::CloseEnded);
    EXPECT_GT(f.elements[1].y, f.elements[0].y) << "too narrow for both on one row";
}

TEST(Coins, PartsOfAnAmount) {
    struct Case {
        std::int64_t amount;
        std::vector<std::string> parts;
    };
    panel::Geometry g = unit_geometry();
    // Amounts split into parts by hundreds: 10203 is 1 × 10000 + 2 × 100 + 3. Parts equal to zero
    // are left out, so 10003 shows 1 and 3, while zero and negative amounts show a single 0.
    for (const Case& c : {Case{0, {"0"}}, Case{10000, {"1"}}, Case{10203, {"1", "2", "3"}}, Case{-7, {"0"}},
                          Case{250, {"2", "50"}}, Case{10003, {"1", "3"}}}) {
        CanvasLayer layer;
        const float w = draw_coins(g.style, c.amount, 10, 50, 13, &layer);
        std::vector<std::string> shown;
        for (const front::FrontText& t : layer.texts) shown.push_back(t.text);
        EXPECT_EQ(shown, c.parts) << c.amount;
        // One box goes with each number shown, so a part that is left out must not leave its coin
        // behind.
        EXPECT_EQ(layer.boxes.size(), c.parts.size()) << c.amount;
        EXPECT_FLOAT_EQ(draw_coins(g.style, c.amount, 10, 50, 13, nullptr), w) << "measuring draws nothing";
    }
}

TEST(Elements, ClippingKeepsTextsDropsStrayIconsAndPills) {
    CanvasLayer layer;
    const Colour ink{0, 0, 0, 1};
    layer.box({0, 90, 100, 20}, 0, ink, ink, 1);    // plain, cut
    layer.box({0, 90, 100, 20}, 10, ink, ink, 1);   // a pill sticking out: dropped
    layer.box({0, 10, 100, 20}, 10, ink, ink, 1);   // a pill inside: kept
    layer.box({0, 200, 100, 20}, 0, ink, ink, 1);   // outside: dropped
    layer.text("t", {0, 95, 100, 20}, 12, ink, text::FontChoice::InterRegular, false, 0);
    layer.icon(10, 95, 10, ink, 22);  // sticks out: dropped
    layer.icon(10, 50, 10, ink, 22);
    CanvasLayer canvas;
    // The clip is 200 by 100. A plain box can be shortened, so the first one, from 90 to 110,
    // keeps 10 of its 20 units; a rounded box or an icon is kept whole or dropped. The layer is
    // moved from, so it must not be read afterwards.
    parts::clip_items_to_rect(std::move(layer), canvas, Clip{true, {0, 0, 200, 100}});
    ASSERT_EQ(canvas.boxes.size(), 2u);
    EXPECT_EQ(canvas.boxes[0].rect, (front::Rect{0, 90, 100, 10}));
    EXPECT_EQ(canvas.boxes[1].rect[1], 10.0f);
    ASSERT_EQ(canvas.texts.size(), 1u);
    // The text sticks out as well, but it keeps its place and carries the clip rectangle along for
    // the renderer to cut it.
    EXPECT_EQ(canvas.texts[0].clip, (front::Rect{0, 0, 200, 100}));
    ASSERT_EQ(canvas.icons.size(), 1u);
    EXPECT_EQ(canvas.icons[0].position[1], 50.0f);
}

TEST(Elements, FocusOrderHitRegionsAndTheOutline) {
    const panel::Geometry g = unit_geometry();
    const TownsfolkCommand goodbye = TownsfolkCommand::of(k::Goodbye);
    struct Case {
        const char* name;
        float y;  // the element is 40 high, the clip is y 0 to 100
        bool touch;
        std::size_t hits;
        bool outline;
    };
    // The sliver runs from y 80 to 120, so 20 of its 40 units show: too little to be hit, but
    // enough for an outline. On touch the element can be hit, yet no outline is drawn.
    for (const Case& c : {Case{"inside", 10, false, 1, true}, Case{"outside", 150, false, 0, false},
                          Case{"a sliver", 80, false, 0, true}, Case{"on touch", 10, true, 1, false}}) {
        PanelStyle s = g.style;
        s.touch = c.touch;
        PanelElement e;
        e.text = "Bye";
        e.command = goodbye;
        e.x = 20;
        e.y = c.y;
        e.width = 100;
        e.height = 40;
        CanvasLayer canvas;
        std::vector<TownsfolkCommand> order;
        std::vector<TownsfolkHitRegion> hits;
        draw_element(e, Clip{true, {0, 0, 400, 100}}, s, goodbye, ElementSink{canvas, order, hits});
        // The focus order includes the element even when it lies outside the clip, so the keyboard
        // can reach it and scrolling can then reveal it.
        EXPECT_EQ(order.size(), 1u) << c.name;
        EXPECT_EQ(hits.size(), c.hits) << c.name;
        // The outline is told apart from the element's own border by its colour row together with
        // its width of 2.
        const bool outlined = std::ranges::any_of(canvas.boxes, [&](const front::FrontSurface& b) {
            return b.border == s.palette->rows[10] && b.border_width == 2.0f;
        });
        EXPECT_EQ(outlined, c.outline) << c.name;
    }
    // The disabled element is also the focused command, which shows that focus does not give it a
    // place in the order or a hit region.
    PanelElement off;
    off.command = goodbye;
    off.width = off.height = 40;
    off.interactive = false;
    CanvasLayer canvas;
    std::vector<TownsfolkCommand> order;
    std::vector<TownsfolkHitRegion> hits;
    draw_element(off, Clip{}, g.style, goodbye, ElementSink{canvas, order, hits});
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(hits.empty());
    ASSERT_FALSE(canvas.boxes.empty());
    EXPECT_TRUE(canvas.boxes[0].dash.has_value()) << "a disabled element is dashed";
}

TEST(Elements, AKeyCapEncodesItsCodePoint) {
    // The sizes are UTF-8 lengths: one byte for A, two for U+00E9 and four for U+1F600.
    for (const auto& [c, bytes] : {std::pair{U'A', 1u}, std::pair{U'\u00E9', 2u}, std::pair{U'\U0001F600', 4u}}) {
        CanvasLayer layer;
        // The colour goes in and out: it starts as red so that the border colour written back can
        // be told from the value passed in.
        Colour colour{1, 0, 0, 1};
        draw_key_cap(panel_palette(false), 1, c, colour, false, {0, 0, 20, 20}, layer);
        EXPECT_EQ(layer.texts.at(0).text.size(), bytes);
        EXPECT_EQ(colour, panel_palette(false).rows[9]) << "an outlined cap writes back its border";
    }
}

// A talk on a 1920 x 1080 window with many picks, drawn once so the layout is there.
play::Play drawn_talk(std::size_t picks) {
    play::Play p = testing::talk_play();
    p.snapshot.character = Character{};
    begin_talk(p, 7, 1, 0);
    select_tab(p, tab::Talk, 0);
    std::vector<TownsfolkLine> lines;
    for (std::size_t i = 0; i < picks; ++i) lines.push_back(said("Pick " + std::to_string(i)));
    apply_event(p, testing::reply(p, 1, said("Hi"), lines));
    // Drawing fills in `townsfolk.layout`, which the tests read from the returned copy; before a
    // draw there would be no regions or views to check.
    draw_panel(p, {1920, 1080}, 1.0f);
    return p;
}

TEST(Assembly, AFocusedElementBelowTheViewScrollsToItsBottom) {
    play::Play p = drawn_talk(30);
    // This refers to the live layout, which the second draw below overwrites, so what it says
    // about the first draw must be checked before that.
    const TownsfolkPanelLayout& first = p.townsfolk.layout;
    EXPECT_TRUE(first.transcript_present);
    EXPECT_GE(first.transcript_view.height, 96 * first.unit);
    EXPECT_GT(first.body_content_height, first.body_view.height);
    // Index 29 is the last of 30 picks, well below the view. The flag asks the next draw to scroll
    // to the focus, and that draw clears it, so later scrolling by the player is not pulled back.
    p.townsfolk.focus = TownsfolkCommand::with_wide(k::QuickPick, 29);
    p.townsfolk.reveal_focus = true;
    draw_panel(p, {1920, 1080}, 1.0f);
    const TownsfolkPanelLayout& l = p.townsfolk.layout;
    const auto rect = std::ranges::find_if(l.content_rects, [&](const TownsfolkHitRegion& r) {
        return r.command == TownsfolkCommand::with_wide(k::QuickPick, 29);
    });
    ASSERT_NE(rect, l.content_rects.end());
    // Content rectangles do not include the scroll, so it is subtracted here. The pick's bottom
    // then meets the bottom of the view, the smallest scroll that shows it whole.
    EXPECT_NEAR(rect->rect.y + rect->rect.height - p.townsfolk.body_scroll, l.body_view.height, 0.01f);
    EXPECT_FALSE(p.townsfolk.reveal_focus);
    // The focus order: the tabs first, then the transcript, the body, the footer, the close button.
    ASSERT_GE(l.focus_order.size(), 4u);
    EXPECT_EQ(l.focus_order[0], TownsfolkCommand::with_byte(k::Tab, tab::Overview));
    EXPECT_EQ(l.focus_order[2], TownsfolkCommand::of(k::Transcript));
    EXPECT_EQ(l.focus_order.back(), TownsfolkCommand::of(k::Close));
    EXPECT_TRUE(l.input_field_present);
}

TEST(Assembly, OutOfReachThePicksLoseTheirRegions) {
    play::Play p = drawn_talk(2);
    // The lambda reads the layout through `p` at each call, so the same count serves before and
    // after the redraw.
    const auto picks = [&] {
        return std::ranges::count_if(p.townsfolk.layout.hit_regions, [](const TownsfolkHitRegion& r) {
            return r.command.kind == command_kind::QuickPick;
        });
    };
    EXPECT_EQ(picks(), 2);
    set_reach(p, false, false);
    // The change of reach shows in the regions only after a redraw, since drawing is what records
    // them.
    const front::FrontFrame frame = draw_panel(p, {1920, 1080}, 1.0f);
    EXPECT_EQ(picks(), 0);
    const std::string far = strings::with_name("townsfolk_far", p.townsfolk.talk->name);
    EXPECT_TRUE(std::ranges::any_of(frame.texts, [&](const front::FrontText& t) { return t.text == far; }));
    EXPECT_TRUE(std::ranges::any_of(frame.surfaces, [](const front::FrontSurface& s) { return s.dash.has_value(); }))
        << "the picks are drawn disabled";
}

TEST(Assembly, AShortPanelScrollsAsOnePiece) {
    // No talk is begun, so there is no transcript, and focus is set up by `refresh_focus` instead.
    play::Play p = testing::talk_play();
    p.snapshot.character = Character{};
    refresh_focus(p);
    draw_panel(p, {1920, 1080}, 1.0f);
    const TownsfolkPanelLayout& l = p.townsfolk.layout;
    // Finding the close button among the content rectangles proves that it belongs to the scrolled
    // content and is not pinned to the panel.
    const bool close_scrolls = std::ranges::any_of(
        l.content_rects, [](const TownsfolkHitRegion& r) { return r.command.kind == command_kind::Close; });
    EXPECT_TRUE(close_scrolls) << "the chrome scrolls with the body";
    EXPECT_FALSE(l.transcript_present);
    EXPECT_FLOAT_EQ(p.townsfolk.body_scroll, 0.0f);
    EXPECT_FALSE(l.hit_regions.empty());
    const auto close = std::ranges::find_if(l.hit_regions, [](const TownsfolkHitRegion& r) { return r.command.kind == command_kind::Close; });
    ASSERT_NE(close, l.hit_regions.end());
    // A point one pixel inside the button's corner must lead back to its command through the same
    // lookup that serves pointer input.
    EXPECT_EQ(region_at(l, {close->rect.x + 1, close->rect.y + 1}).kind, command_kind::Close);
}

}  // namespace
}  // namespace qm::townsfolk
