// test-labels: hud hud_draw
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "qm_client/hud/parts/chat_draw.hpp"
#include "qm_client/hud/parts/compass.hpp"
#include "qm_client/hud/parts/frame_draw.hpp"
#include "qm_client/hud/parts/glance_draw.hpp"
#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/hud/parts/readouts.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/icons.hpp"

namespace qm::parts {
namespace {

using hud_layout::HudFrame;
using world_hud::KeyHint;
using world_hud::WorldHudState;

constexpr std::uint8_t fig(icons::FigureKind k) { return static_cast<std::uint8_t>(k); }

bool has_text(const front::FrontFrame& f, std::string_view text) {
    return std::any_of(f.texts.begin(), f.texts.end(), [&](const front::FrontText& t) { return t.text == text; });
}
const front::FrontText* find_text(const front::FrontFrame& f, std::string_view text) {
    for (const auto& t : f.texts) {
        if (t.text == text) return &t;
    }
    return nullptr;
}
bool has_mark(const front::FrontFrame& f, icons::FigureKind kind) {
    return std::any_of(f.marks.begin(), f.marks.end(), [&](const front::FrontMark& m) { return m.kind == fig(kind); });
}
bool same(const Colour& a, const Colour& b) {
    for (int i = 0; i < 4; ++i) {
        if (std::abs(a[i] - b[i]) > 1e-4f) return false;
    }
    return true;
}

// A frame of unit 1 with the pieces a test gives it.
HudFrame plain_frame(std::uint8_t input = hud_layout::kKeyboardMouse) {
    HudFrame f;
    f.unit = 1;
    f.text_factor = 1;
    f.input_kind = input;
    f.size = {1920, 1080};
    f.content = {28, 28, 1864, 1024};
    f.status_box = {28, 28, 192, 300};
    return f;
}

struct Canvas {
    front::FrontFrame frame;
    HudFrame hud = plain_frame();
    WorldHudState state;
    HudPainter painter() { return make_painter(frame, hud, state); }
};

// --- The painter.

TEST(HudPainter, TextRulesAndEmptyRectangles) {
    Canvas c;
    HudPainter p = c.painter();
    EXPECT_FALSE(push_text(p, "none", {0, 0, 0, 10}, p.theme.body, p.theme.ink));
    EXPECT_FALSE(push_text(p, "none", {0, 0, 10, -1}, p.theme.body, p.theme.ink));
    EXPECT_TRUE(c.frame.texts.empty());
    c.hud.device_class = hud_layout::kTv;
    HudPainter tv = c.painter();
    EXPECT_EQ(tv.size_px(tv.theme.tiny), 13.0f);
    EXPECT_EQ(tv.line_px(tv.theme.tiny), 18.0f);
    EXPECT_EQ(tv.size_px(tv.theme.body), 15.0f);
    EXPECT_EQ(tv.line_px(tv.theme.body), 20.0f);
}

TEST(HudPainter, FeedbackByInputKind) {
    struct Case {
        std::uint8_t input;
        std::size_t surfaces;  // control, tint, outline
    };
    for (const Case& k : {Case{hud_layout::kKeyboardMouse, 3}, Case{hud_layout::kGamepad, 2},
                          Case{hud_layout::kRemote, 2}, Case{hud_layout::kTouch, 1}}) {
        Canvas c;
        c.hud.input_kind = k.input;
        c.state.hover = {11, 0};
        c.state.focus = {11, 0};
        HudPainter p = c.painter();
        push_control(p, {10, 10, 100, 40}, 11, 0, false);
        EXPECT_EQ(c.frame.surfaces.size(), k.surfaces) << int(k.input);
    }
}

TEST(HudPainter, FocusOutlines) {
    Canvas c;
    c.state.focus = {13, 0};
    HudPainter p = c.painter();
    push_focus(p, {100, 100, 60, 20}, 13, 0, false, 999);
    ASSERT_EQ(c.frame.surfaces.size(), 1u);
    EXPECT_EQ(c.frame.surfaces[0].radius, 997.0f);
    EXPECT_EQ(c.frame.surfaces[0].rect, (front::Rect{98, 98, 64, 24}));
    c.frame.surfaces.clear();
    c.state.focus = {11, 0};
    HudPainter q = c.painter();
    push_control(q, {10, 10, 100, 40}, 11, 0, false);
    ASSERT_EQ(c.frame.surfaces.size(), 2u);
    EXPECT_EQ(c.frame.surfaces[1].radius, 6.0f);
    EXPECT_EQ(c.frame.surfaces[1].rect, (front::Rect{14, 14, 92, 32}));
    // Indexed kinds match on the index as well.
    c.frame.surfaces.clear();
    c.state.focus = {4, 3};
    HudPainter r = c.painter();
    push_focus(r, {0, 0, 10, 10}, 4, 2, true, 4);
    EXPECT_TRUE(c.frame.surfaces.empty());
}

TEST(HudPainter, KeyCaps) {
    Canvas c;
    HudPainter p = c.painter();
    const float w = draw_key_cap(p, 0, 0, KeyHint{std::nullopt, 0}, 20);
    ASSERT_EQ(c.frame.surfaces.size(), 1u) << "an empty cap has no key-edge bar";
    EXPECT_TRUE(c.frame.surfaces[0].dash.has_value());
    EXPECT_TRUE(has_text(c.frame, strings::text("hud_dash")));
    EXPECT_EQ(w, key_cap_width(KeyHint{std::nullopt, 0}, c.hud, 20));
    c.frame = {};
    HudPainter q = c.painter();
    draw_key_cap(q, 0, 0, KeyHint{std::string("E"), 0}, 20);
    EXPECT_EQ(c.frame.surfaces.size(), 2u) << "a set key has its edge bar";
    EXPECT_FALSE(c.frame.surfaces[0].dash.has_value());
    // A stick click shows only the first character; a mouse button is two thirds of H wide.
    c.frame = {};
    HudPainter r = c.painter();
    draw_key_cap(r, 0, 0, KeyHint{std::string("LS"), 8}, 20);
    EXPECT_TRUE(has_text(c.frame, "L"));
    EXPECT_TRUE(has_mark(c.frame, icons::FigureKind::arrow_down));
    EXPECT_FLOAT_EQ(key_cap_width(KeyHint{std::string("Mouse 1"), 12}, c.hud, 24), 16.0f);
}

TEST(HudPainter, FadeSinceAMark) {
    Canvas c;
    HudPainter p = c.painter();
    push_text(p, "before", {0, 0, 10, 10}, p.theme.body, p.theme.ink);
    const ItemMark mark = mark_of(c.frame);
    push_control(p, {0, 0, 10, 10}, -1, 0, false);
    push_text(p, "after", {0, 0, 10, 10}, p.theme.body, p.theme.ink);
    push_figure(p, 3, 0, 0, 10, p.theme.ink);
    fade_items(c.frame, mark, 0);
    EXPECT_EQ(c.frame.texts[0].colour[3], 1.0f);
    EXPECT_EQ(c.frame.texts[1].colour[3], 0.0f);
    EXPECT_EQ(c.frame.surfaces[0].fill[3], 0.0f);
    EXPECT_EQ(c.frame.surfaces[0].shadow->colour[3], 0.0f);
    EXPECT_EQ(c.frame.marks[0].colour[3], 0.0f);
}

// --- The chat panel.

struct ChatCanvas : Canvas {
    ChatCanvas() {
        hud.chat_box = {28, 700, 420, 340};
        hud.chat_lines = {40, 760, 396, 180};
        hud.chat_tabs = {{40, 712, 90, 30}, {130, 712, 90, 30}, {220, 712, 90, 30}, {310, 712, 90, 30}};
        hud.quick_phrases = {{40, 950, 100, 28}};
        hud.channel_button = Rect{40, 990, 90, 36};
        hud.chat_input = Rect{136, 990, 220, 36};
        hud.send_button = Rect{362, 990, 70, 36};
        state.chat.shown = true;
    }
    void line(std::string name, std::string text, play::ChatChannel channel = play::ChatChannel::Say, float o = 1) {
        state.chat.lines.push_back({std::move(name), std::move(text), {}, o, channel});
    }
    void draw() {
        HudPainter p = painter();
        draw_chat_panel(p);
    }
};

TEST(ChatPanel, TabsAndBadges) {
    ChatCanvas c;
    c.state.chat.unread = {12, 0, 3};
    c.draw();
    const float tiny = 12;
    // Say carries a two-digit badge; All never does.
    EXPECT_TRUE(has_text(c.frame, "12"));
    EXPECT_TRUE(has_text(c.frame, "3"));
    const front::FrontText* say = find_text(c.frame, strings::text("hud_channel_say"));
    ASSERT_NE(say, nullptr);
    EXPECT_FLOAT_EQ(say->rect[2], 90 - (2 * tiny + 12));
    const front::FrontText* all = find_text(c.frame, strings::text("hud_channel_all"));
    ASSERT_NE(all, nullptr);
    EXPECT_FLOAT_EQ(all->rect[2], 90);
    EXPECT_EQ(all->font, text::FontChoice::InterSemiBold) << "All is selected when not filtered";

    ChatCanvas one;
    one.hud.chat_tabs = {{40, 712, 200, 30}};
    one.state.chat.filtered = true;
    one.state.chat.channel = play::ChatChannel::Whisper;
    one.draw();
    EXPECT_TRUE(has_text(one.frame, strings::text_with("hud_chat_showing", {{"channel", strings::text("hud_channel_whisper")}})));
    EXPECT_TRUE(has_text(one.frame, strings::text("hud_no_whispers")));
}

TEST(ChatPanel, ListAndInputRow) {
    ChatCanvas c;
    c.line("Ada", "hello there");
    c.line("", "a long system line", play::ChatChannel::System);
    c.state.chat.box_text = "   ";
    c.draw();
    EXPECT_TRUE(has_text(c.frame, "Ada"));
    EXPECT_TRUE(has_text(c.frame, "hello there"));
    // Blank typing leaves Send disabled: its label in the faint ink.
    const front::FrontText* send = find_text(c.frame, strings::text("chat_send"));
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(same(send->colour, night_theme().ink_faint));
    EXPECT_TRUE(has_mark(c.frame, icons::FigureKind::chevron_down));

    ChatCanvas system;
    system.state.chat.channel = play::ChatChannel::System;
    system.draw();
    EXPECT_TRUE(has_text(system.frame, strings::text("hud_system_read_only")));
    EXPECT_FALSE(has_text(system.frame, strings::text("chat_send")));
    EXPECT_TRUE(has_text(system.frame, strings::text("hud_quick_on_my_way")));

    ChatCanvas down;
    down.state.chat.send_state = play::kChatUnavailable;
    down.state.chat.box_text = "hi";
    down.draw();
    EXPECT_TRUE(has_text(down.frame, strings::text("hud_chat_reconnecting")));
    EXPECT_TRUE(same(find_text(down.frame, strings::text("chat_send"))->colour, night_theme().ink_faint));
}

TEST(ChatPanel, OneLineTallerThanTheListIsStillShown) {
    ChatCanvas c;
    c.hud.chat_lines = {40, 760, 396, 30};
    c.line("", std::string(400, 'w') + " " + std::string(400, 'w'));
    c.draw();
    const front::FrontText* t = nullptr;
    for (const auto& text : c.frame.texts) {
        if (text.text.size() > 700) t = &text;
    }
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->rect[1], 760);
    ASSERT_TRUE(t->clip.has_value());
    EXPECT_FLOAT_EQ((*t->clip)[1] + (*t->clip)[3], 790);
}

TEST(ChatPanel, RecentLines) {
    ChatCanvas c;
    c.state.chat.shown = false;
    c.hud.recent_box = {28, 900, 380, 80};
    c.line("Bo", "gone", play::ChatChannel::Say, 0.0f);
    c.line("Cy", "half", play::ChatChannel::Say, 0.5f);
    c.draw();
    EXPECT_FALSE(has_text(c.frame, "gone"));
    const front::FrontText* half = find_text(c.frame, "half");
    ASSERT_NE(half, nullptr);
    EXPECT_FLOAT_EQ(half->colour[3], 0.5f);
    ASSERT_EQ(c.frame.surfaces.size(), 1u);
    EXPECT_NEAR(c.frame.surfaces[0].fill[3], 0.13f, 1e-5f);
    // A box with room for less than a line draws nothing.
    ChatCanvas thin;
    thin.state.chat.shown = false;
    thin.hud.recent_box = {28, 900, 380, 10};
    thin.line("Cy", "half");
    thin.draw();
    EXPECT_TRUE(thin.frame.texts.empty());
}

// --- The readouts.

TEST(ActionSlot, FillsBordersAndMarks) {
    Canvas c;
    const Rect cell{100, 100, 48, 48};
    {
        HudPainter p = c.painter();
        draw_action_slot(p, cell, 0, false);
        EXPECT_EQ(c.frame.surfaces[0].fill[3], 0.0f);
        EXPECT_TRUE(same(c.frame.surfaces[0].border, night_theme().control_edge));
    }
    c.frame = {};
    c.state.slots[1].active = true;
    {
        HudPainter p = c.painter();
        draw_action_slot(p, cell, 1, false);
        EXPECT_TRUE(same(c.frame.surfaces[0].border, night_theme().accent));
        EXPECT_EQ(c.frame.surfaces[0].border_width, 2.0f);
    }
    c.frame = {};
    c.state.slots[2].state = 1;
    c.state.slots[2].icon = 49;
    {
        HudPainter p = c.painter();
        draw_action_slot(p, cell, 2, false);
        EXPECT_TRUE(c.frame.surfaces[0].dash.has_value());
        EXPECT_TRUE(same(c.frame.surfaces[0].fill, night_theme().sunken));
        EXPECT_TRUE(same(c.frame.marks[0].colour, night_theme().ink_faint));
    }
    c.frame = {};
    c.state.slots[3].state = 2;
    c.state.slots[3].active = true;
    {
        HudPainter p = c.painter();
        draw_action_slot(p, cell, 3, false);
        EXPECT_TRUE(same(c.frame.surfaces[0].border, night_theme().danger));
        EXPECT_TRUE(has_mark(c.frame, icons::FigureKind::stop));
    }
    c.frame = {};
    c.state.slots[17].key.label = "1";
    c.state.slots[17].cooling = true;
    c.state.slots[17].cooldown_seconds = 12;
    {
        HudPainter p = c.painter();
        draw_action_slot(p, cell, 17, false);
        EXPECT_TRUE(has_text(c.frame, "C\u00b71"));
        ASSERT_NE(find_text(c.frame, "12"), nullptr);
        EXPECT_EQ(find_text(c.frame, "12")->align, 2);
    }
    c.frame = {};
    c.hud.input_kind = hud_layout::kGamepad;
    {
        HudPainter p = c.painter();
        draw_action_slot(p, cell, 17, false);
        EXPECT_FALSE(has_text(c.frame, "C\u00b71"));
    }
}

TEST(StatusBlock, BannerAnnouncementBreathLevel) {
    Canvas c;
    c.state.world_link = 3;
    c.state.announcement = world_hud::Announcement{"Storm", "Seek shelter", false, 42};
    {
        HudPainter p = c.painter();
        draw_status_block(p, false);
        EXPECT_TRUE(has_text(c.frame, strings::text("hud_loading_character")));
        EXPECT_FALSE(has_mark(c.frame, icons::FigureKind::no_signal));
        EXPECT_FALSE(has_text(c.frame, "Storm")) << "no announcement while a banner shows";
    }
    c.frame = {};
    c.state.world_link = 1;
    {
        HudPainter p = c.painter();
        draw_status_block(p, false);
        EXPECT_TRUE(has_text(c.frame, strings::text("hud_reconnecting")));
        EXPECT_TRUE(has_mark(c.frame, icons::FigureKind::no_signal));
    }
    // Rendered apart, the banner leaves the main frame.
    c.frame = {};
    c.state.status_apart = true;
    {
        HudPainter p = c.painter();
        draw_status_block(p, false);
        EXPECT_FALSE(has_text(c.frame, strings::text("hud_reconnecting")));
    }
    struct Breath {
        float left;
        std::string readout;
        bool out;
    };
    for (const Breath& b : {Breath{15.0f, "15 s", false}, Breath{15.5f, "16 s", false}, Breath{0.0f, "0 s", true}}) {
        Canvas k;
        k.state.breath = world_hud::Breath{b.left, 30};
        HudPainter p = k.painter();
        draw_status_block(p, false);
        EXPECT_TRUE(has_text(k.frame, b.readout)) << b.left;
        EXPECT_EQ(has_text(k.frame, strings::text("hud_breath_out")), b.out) << b.left;
    }
    Canvas level;
    level.state.level_row = world_hud::LevelRow{7, 50, 100, 30, std::nullopt, 1};
    {
        HudPainter p = level.painter();
        draw_status_block(p, false);
        // Row, track, the faint bonus bar and the solid bar.
        ASSERT_EQ(level.frame.surfaces.size(), 4u);
        const auto& track = level.frame.surfaces[1].rect;
        EXPECT_NEAR(level.frame.surfaces[3].rect[2], track[2] * 0.5f, 1e-3f);
        EXPECT_NEAR(level.frame.surfaces[2].rect[0], track[0] + track[2] * 0.5f, 1e-3f);
        EXPECT_NEAR(level.frame.surfaces[2].rect[2], track[2] * 0.3f, 1e-3f);
    }
    Canvas last;
    last.state.level_row = world_hud::LevelRow{60, 0, 0, 0, std::nullopt, 1};
    {
        HudPainter p = last.painter();
        draw_status_block(p, false);
        ASSERT_EQ(last.frame.surfaces.size(), 1u);
        EXPECT_LT(last.frame.surfaces[0].rect[2], 192.0f);
    }
}

// --- The compass.

TEST(Compass, Readouts) {
    EXPECT_EQ(compass::degrees_text(359.6f), "000\u00b0");
    EXPECT_EQ(compass::degrees_text(-10.0f), "350\u00b0");
    EXPECT_EQ(compass::degrees_text(45.0f), "045\u00b0");
    EXPECT_EQ(compass::distance_text(999.4f), "999 m");
    EXPECT_EQ(compass::distance_text(999.6f), "1000 m");
    EXPECT_EQ(compass::distance_text(1000.0f), "1.0 km");
    EXPECT_EQ(compass::distance_text(1500.0f), "1.5 km");
}

hud_layout::GlanceTemplate plain_glance() {
    hud_layout::HudMetrics m;
    m.size = {1920, 1080};
    return hud_layout::glance_template(m, 1, {28, 28, 1864, 1024});
}

TEST(Compass, TargetTicksAndLabel) {
    const hud_layout::GlanceTemplate g = plain_glance();
    front::FrontFrame frame;
    compass::CompassInput in;
    in.heading = 0;
    in.has_target = true;
    in.bearing = 180;  // straight behind
    in.distance = 12;
    in.label = "Supercalifragilistic";
    compass::draw(g, frame, in, night_theme(), compass::palette(false));
    ASSERT_EQ(frame.marks.size(), 1u);
    const float limit = g.inner_a[20];
    EXPECT_NEAR(frame.marks[0].angle, -limit * 3.14159265f / 180.0f, 1e-4f);
    EXPECT_TRUE(has_text(frame, "180\u00b0"));
    EXPECT_TRUE(has_text(frame, "12 m"));
    const front::FrontText* label = find_text(frame, "Supercalifragilistic");
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->size, g.inner_c[18] * g.scale);
    EXPECT_GE(label->size, 6.0f);
    const std::size_t with_ticks = frame.over_lines.size();
    hud_layout::GlanceTemplate none = g;
    none.inner_a[7] = 2;
    front::FrontFrame bare;
    compass::draw(none, bare, in, night_theme(), compass::palette(false));
    // Only the marker's four lines and the diamond's five are left.
    EXPECT_EQ(bare.over_lines.size(), 9u);
    EXPECT_GT(with_ticks, 9u);
}

// --- The slot grid, key combinations and the status entry.

TEST(SlotGrid, ColumnsByRoom) {
    HudFrame f = plain_frame();
    EXPECT_TRUE(bar_slot_grid(f).empty()) << "no bar, no grid";
    f.bar = Rect{700, 980, 474, 74};
    struct Case {
        float width;
        float columns;
    };
    for (const Case& k : {Case{24 + 5 * 48 + 4 * 8, 4}, Case{24 + 9 * 48 + 8 * 8, 8}, Case{1864, 8}}) {
        f.content.width = k.width;
        const auto cells = bar_slot_grid(f);
        ASSERT_EQ(cells.size(), 24u);
        const float pitch = cells[1].rect.x - cells[0].rect.x;
        EXPECT_FLOAT_EQ(cells[static_cast<std::size_t>(k.columns)].rect.x, cells[0].rect.x) << k.width;
        EXPECT_GT(cells[static_cast<std::size_t>(k.columns)].rect.y, cells[0].rect.y);
        EXPECT_GT(pitch, 0);
    }
}

TEST(KeyCombinations, PlusSignsAndRightAlignedCaps) {
    Canvas c;
    HudPainter p = c.painter();
    const KeyHint keys[] = {{std::string("Ctrl"), 0}, {std::string("E"), 0}};
    const float width = draw_plus_glyph(p, {100, 50}, keys, 20);
    EXPECT_TRUE(has_text(c.frame, strings::text("hud_glyph_plus")));
    EXPECT_GT(width, key_cap_width(keys[0], c.hud, 20) + key_cap_width(keys[1], c.hud, 20));
    c.frame = {};
    HudPainter q = c.painter();
    const float w = draw_caption_box(q, keys[1], {300, 100}, 1);
    EXPECT_NEAR(c.frame.surfaces[0].rect[0] + c.frame.surfaces[0].rect[2], 300, 1e-3f);
    EXPECT_NEAR(c.frame.surfaces[0].rect[2], w, 1e-3f);
    EXPECT_NEAR(c.frame.surfaces[0].rect[1] + c.frame.surfaces[0].rect[3] / 2, 100, 1e-3f);
}

TEST(StatusEntry, OnlyWhenRenderedApart) {
    Canvas c;
    c.state.world_link = 1;
    EXPECT_FALSE(draw_status_entry(c.hud, c.frame, c.state).has_value());
    c.state.status_apart = true;
    const auto entry = draw_status_entry(c.hud, c.frame, c.state);
    ASSERT_TRUE(entry.has_value());
    EXPECT_FLOAT_EQ(entry->height, 12 + 18);
    EXPECT_TRUE(has_text(entry->frame, strings::text("hud_reconnecting")));
    c.state.world_link = 0;
    EXPECT_FALSE(draw_status_entry(c.hud, c.frame, c.state).has_value()) << "an entry of no height";
}

// --- The glance panel.

HudFrame glance_frame() {
    hud_layout::HudMetrics m;
    m.size = {1920, 1080};
    return hud_layout::hud_frame(m);
}

TEST(GlancePanel, LinesScaleAndPicture) {
    const HudFrame hud = glance_frame();
    front::FrontFrame frame;
    GlanceData glance{"Spring", 3, 2, 7, 0};
    MinimapData map;
    map.zoom = 2;
    const auto placed = draw_glance(frame, hud, glance, map);
    ASSERT_TRUE(placed.has_value());
    EXPECT_TRUE(has_text(frame, strings::text("map_reading")));
    EXPECT_TRUE(has_text(frame, strings::text_with("minimap_metres", {{"metres", "640"}})));
    EXPECT_TRUE(has_text(frame, strings::text_with("hud_glance_sky", {{"weather", strings::text("hud_weather_rain")},
                                                                       {"steps", "4"}})));
    EXPECT_TRUE(has_text(frame, strings::text_with("hud_season_day", {{"season", "Spring"}, {"day", "3"}})));

    front::FrontFrame pictured;
    map.has_picture = true;
    map.player_x = 10;
    map.centre_x = 10;
    map.markers = {{10, 0, 20}, {10 + 600, 0, 21}};
    glance.visibility = 3;
    ASSERT_TRUE(draw_glance(pictured, hud, glance, map).has_value());
    const auto picture = std::find_if(pictured.surfaces.begin(), pictured.surfaces.end(),
                                      [](const front::FrontSurface& s) { return s.picture.has_value(); });
    ASSERT_NE(picture, pictured.surfaces.end());
    EXPECT_FLOAT_EQ(picture->picture->sheet[2], 320.0f);
    EXPECT_FLOAT_EQ(picture->picture->sheet[0], 1536.0f + 256.0f - 160.0f);
    EXPECT_FALSE(has_text(pictured, strings::text("map_reading")));
    EXPECT_FALSE(has_text(pictured, strings::text_with("hud_season_day", {{"season", "Spring"}, {"day", "3"}})));
    // The player's own marker is drawn; one 600 m off is past the rim.
    EXPECT_EQ(std::count_if(pictured.marks.begin(), pictured.marks.end(),
                            [](const front::FrontMark& m) { return m.kind == 20 || m.kind == 21; }),
              1);
}

TEST(GlancePanel, NoRoomDrawsNothing) {
    HudFrame hud = glance_frame();
    hud.content.height = 60;
    front::FrontFrame frame;
    EXPECT_FALSE(draw_glance(frame, hud, GlanceData{}, MinimapData{}).has_value());
    EXPECT_TRUE(frame.surfaces.empty());
    EXPECT_TRUE(frame.texts.empty());
}

}  // namespace
}  // namespace qm::parts
