// test-labels: hud hud_draw verification
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ranges>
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

// Marks store their figure as a plain byte, so the enum value is narrowed here before it is
// compared with FrontMark::kind.
constexpr std::uint8_t fig(icons::FigureKind k) { return static_cast<std::uint8_t>(k); }

// Compares whole strings, so a fragment of a longer text does not count. Colour is ignored: a text
// faded to alpha 0 is still found, and fading has to be checked through find_text.
bool has_text(const front::FrontFrame& f, std::string_view text) {
    return std::any_of(f.texts.begin(), f.texts.end(), [&](const front::FrontText& t) { return t.text == text; });
}
// Returns the first match in draw order, or null. The pointer reaches into f.texts, so it goes
// stale once the frame is reset or more texts are pushed; tests use it before touching the frame
// again.
const front::FrontText* find_text(const front::FrontFrame& f, std::string_view text) {
    for (const auto& t : f.texts) {
        if (t.text == text) return &t;
    }
    return nullptr;
}
bool has_mark(const front::FrontFrame& f, icons::FigureKind kind) {
    return std::any_of(f.marks.begin(), f.marks.end(), [&](const front::FrontMark& m) { return m.kind == fig(kind); });
}
// Compares all four channels, alpha included, each within 1e-4, so two colours that differ only in
// opacity are not the same.
bool same(const Colour& a, const Colour& b) {
    for (int i = 0; i < 4; ++i) {
        if (std::abs(a[i] - b[i]) > 1e-4f) return false;
    }
    return true;
}

// A frame of unit 1 with the pieces a test gives it.
HudFrame plain_frame(std::uint8_t input = hud_layout::kKeyboardMouse) {
    HudFrame f;
    // With unit and text factor both 1, layout units equal pixels, and the tests can write
    // expected sizes as plain numbers.
    f.unit = 1;
    f.text_factor = 1;
    f.input_kind = input;
    f.size = {1920, 1080};
    // The content box leaves a 28 margin on each side of the 1920 by 1080 screen: 28 + 1864 + 28 =
    // 1920 and 28 + 1024 + 28 = 1080.
    f.content = {28, 28, 1864, 1024};
    f.status_box = {28, 28, 192, 300};
    return f;
}

// Holds what a painter draws from and into. Tests set hud and state first, then call painter(),
// and take a new painter after changing either or resetting the frame. Pushed items land in
// `frame` in draw order, which is why the tests can index surfaces, texts and marks.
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
    // A rectangle with zero width or negative height makes push_text return false and leave the
    // frame untouched, so the list of texts stays empty after both calls.
    EXPECT_FALSE(push_text(p, "none", {0, 0, 0, 10}, p.theme.body, p.theme.ink));
    EXPECT_FALSE(push_text(p, "none", {0, 0, 10, -1}, p.theme.body, p.theme.ink));
    EXPECT_TRUE(c.frame.texts.empty());
    // Only the device class changes here; unit and text factor stay 1. The larger sizes therefore
    // come from the TV class itself, and they show up on a painter made after the change.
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
    // Hover and focus both point at control 11, so the surface count tells how much feedback an
    // input kind allows: control, tint and outline for keyboard and mouse, one of the two extras
    // for gamepad and remote, and the bare control for touch.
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
    // push_focus draws its outline outside the item: 2 wider on each side, so {100, 100, 60, 20}
    // becomes {98, 98, 64, 24}. The radius goes the other way, 999 - 2 = 997.
    push_focus(p, {100, 100, 60, 20}, 13, 0, false, 999);
    ASSERT_EQ(c.frame.surfaces.size(), 1u);
    EXPECT_EQ(c.frame.surfaces[0].radius, 997.0f);
    EXPECT_EQ(c.frame.surfaces[0].rect, (front::Rect{98, 98, 64, 24}));
    c.frame.surfaces.clear();
    c.state.focus = {11, 0};
    HudPainter q = c.painter();
    // A control keeps its outline inside itself, 4 in from each edge: {10, 10, 100, 40} gives {14,
    // 14, 92, 32}. It is the second surface because the control's own box is pushed before it.
    push_control(q, {10, 10, 100, 40}, 11, 0, false);
    ASSERT_EQ(c.frame.surfaces.size(), 2u);
    EXPECT_EQ(c.frame.surfaces[1].radius, 6.0f);
    EXPECT_EQ(c.frame.surfaces[1].rect, (front::Rect{14, 14, 92, 32}));
    // Indexed kinds match on the index as well.
    c.frame.surfaces.clear();
    c.state.focus = {4, 3};
    HudPainter r = c.painter();
    // The kind matches but the index does not (focus on 3, item 2). With the indexed flag set to
    // true that is enough to draw no outline.
    push_focus(r, {0, 0, 10, 10}, 4, 2, true, 4);
    EXPECT_TRUE(c.frame.surfaces.empty());
}

TEST(HudPainter, KeyCaps) {
    Canvas c;
    HudPainter p = c.painter();
    // An unset key is drawn as a dashed cap with the dash text, and the returned width has to
    // agree with key_cap_width, which measures without drawing.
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
    // A height of 24 gives 24 * 2 / 3 = 16. The label "Mouse 1" has no say in the width of a mouse
    // button cap.
    EXPECT_FLOAT_EQ(key_cap_width(KeyHint{std::string("Mouse 1"), 12}, c.hud, 24), 16.0f);

    // The cap is drawn as wide as it is measured, an empty text shown and measured as the dash.
    const KeyHint hints[] = {{std::nullopt, 0},       {std::string(), 0},       {std::string(), 8},
                             {std::string("E"), 0},   {std::string("LS"), 8},   {std::string("RB"), 2},
                             {std::string("LT"), 6},  {std::string("Menu"), 9}, {std::string(), 11}};
    // Each hint is drawn into an emptied frame, so a dash found below belongs to this hint and not
    // to the one before it.
    for (const KeyHint& hint : hints) {
        SCOPED_TRACE(hint.label.value_or("none") + " " + std::to_string(hint.glyph));
        c.frame = {};
        HudPainter k = c.painter();
        EXPECT_FLOAT_EQ(draw_key_cap(k, 0, 0, hint, 20), key_cap_width(hint, c.hud, 20));
        // A missing label and an empty one must measure alike for the same glyph; otherwise a row
        // laid out from key_cap_width would not fit what draw_key_cap draws.
        if (!hint.label || hint.label->empty()) {
            EXPECT_FLOAT_EQ(key_cap_width(hint, c.hud, 20), key_cap_width(KeyHint{std::nullopt, hint.glyph}, c.hud, 20));
            // The dash text is checked for glyphs 0 and 8 alone. The empty hint with glyph 11 is
            // held to the width rule but not to showing a dash.
            if (hint.glyph == 0 || hint.glyph == 8) {
                EXPECT_TRUE(has_text(c.frame, strings::text("hud_dash")));
            }
        }
    }
}

TEST(HudPainter, FadeSinceAMark) {
    Canvas c;
    HudPainter p = c.painter();
    push_text(p, "before", {0, 0, 10, 10}, p.theme.body, p.theme.ink);
    // The mark remembers how far the frame had been filled, so a later fade touches just the items
    // pushed after it. It has to be taken between the items to keep and the items to fade.
    const ItemMark mark = mark_of(c.frame);
    push_control(p, {0, 0, 10, 10}, -1, 0, false);
    push_text(p, "after", {0, 0, 10, 10}, p.theme.body, p.theme.ink);
    push_figure(p, 3, 0, 0, 10, p.theme.ink);
    // A factor of 0 makes a missed item obvious: the text, the control's fill, its shadow and the
    // figure pushed after the mark must all reach alpha 0, while the earlier text keeps alpha 1.
    fade_items(c.frame, mark, 0);
    EXPECT_EQ(c.frame.texts[0].colour[3], 1.0f);
    EXPECT_EQ(c.frame.texts[1].colour[3], 0.0f);
    EXPECT_EQ(c.frame.surfaces[0].fill[3], 0.0f);
    EXPECT_EQ(c.frame.surfaces[0].shadow->colour[3], 0.0f);
    EXPECT_EQ(c.frame.marks[0].colour[3], 0.0f);
}

// --- The chat panel.

struct ChatCanvas : Canvas {
    // A complete chat layout: four touching tabs of 90, one quick phrase, and an input row whose
    // parts are 6 apart (40 + 90 + 6 = 136, 136 + 220 + 6 = 362). Tests then overwrite the one box
    // or state they are about.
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
    // Appends one line to the chat state. `o` is the line's opacity, used by the recent lines,
    // where 0 means the line has faded out.
    void line(std::string name, std::string text, play::ChatChannel channel = play::ChatChannel::Say, float o = 1) {
        state.chat.lines.push_back({std::move(name), std::move(text), {}, o, channel});
    }
    // Takes a fresh painter from the current hud and state, so set those before calling. The frame
    // is not cleared first; a second call adds to what is already there.
    void draw() {
        HudPainter p = painter();
        draw_chat_panel(p);
    }
};

TEST(ChatPanel, TabsAndBadges) {
    ChatCanvas c;
    // Unread counts run Say, Whisper, System. The zero for Whisper sits between two counts that
    // must both appear as badges.
    c.state.chat.unread = {12, 0, 3};
    c.draw();
    const float tiny = 12;
    // Say carries a two-digit badge; All never does.
    EXPECT_TRUE(has_text(c.frame, "12"));
    EXPECT_TRUE(has_text(c.frame, "3"));
    const front::FrontText* say = find_text(c.frame, strings::text("hud_channel_say"));
    ASSERT_NE(say, nullptr);
    // The badge takes room from the label: two digits at 12 each plus 12 of padding is 36, which
    // leaves 90 - 36 = 54 for the Say label.
    EXPECT_FLOAT_EQ(say->rect[2], 90 - (2 * tiny + 12));
    const front::FrontText* all = find_text(c.frame, strings::text("hud_channel_all"));
    ASSERT_NE(all, nullptr);
    // The All label keeps the full 90 although other channels have unread lines.
    EXPECT_FLOAT_EQ(all->rect[2], 90);
    EXPECT_EQ(all->font, text::FontChoice::InterSemiBold) << "All is selected when not filtered";

    ChatCanvas one;
    // With a single tab rectangle the panel names the channel being shown instead of listing the
    // channels. The list holds no lines, so the whisper filter also brings up its own empty
    // message.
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
    // System lines cannot be answered, so the read-only notice replaces the Send button. The quick
    // phrases do not depend on the typed text and are still drawn.
    system.state.chat.channel = play::ChatChannel::System;
    system.draw();
    EXPECT_TRUE(has_text(system.frame, strings::text("hud_system_read_only")));
    EXPECT_FALSE(has_text(system.frame, strings::text("chat_send")));
    EXPECT_TRUE(has_text(system.frame, strings::text("hud_quick_on_my_way")));

    ChatCanvas down;
    // Here the box does hold text, so the faint Send label can only come from the unavailable send
    // state, not from blank input.
    down.state.chat.send_state = play::kChatUnavailable;
    down.state.chat.box_text = "hi";
    down.draw();
    EXPECT_TRUE(has_text(down.frame, strings::text("hud_chat_reconnecting")));
    EXPECT_TRUE(same(find_text(down.frame, strings::text("chat_send"))->colour, night_theme().ink_faint));
}

TEST(ChatPanel, OneLineTallerThanTheListIsStillShown) {
    ChatCanvas c;
    c.hud.chat_lines = {40, 760, 396, 30};
    // Two words of 400 letters make 801 characters, far more than a list 30 high can hold. The
    // length test below uses this to pick the line out from the panel's short captions.
    c.line("", std::string(400, 'w') + " " + std::string(400, 'w'));
    c.draw();
    const front::FrontText* t = nullptr;
    for (const auto& text : c.frame.texts) {
        if (text.text.size() > 700) t = &text;
    }
    ASSERT_NE(t, nullptr);
    // The line starts at the top of the list and runs over its lower end, where the clip cuts it
    // at 760 + 30 = 790.
    EXPECT_FLOAT_EQ(t->rect[1], 760);
    ASSERT_TRUE(t->clip.has_value());
    EXPECT_FLOAT_EQ((*t->clip)[1] + (*t->clip)[3], 790);
}

TEST(ChatPanel, RecentLines) {
    ChatCanvas c;
    // With the panel closed, the same draw call shows the recent lines in recent_box instead of
    // the full panel.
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
    // At line opacity 0.5 the backing has alpha 0.13. There is just one backing, since the line at
    // opacity 0 gets neither text nor box.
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
    // The same cell serves every step below. The frame is reset between steps, so index 0 is the
    // slot drawn in that step, and each step uses its own slot so that earlier state does not
    // carry over.
    const Rect cell{100, 100, 48, 48};
    {
        HudPainter p = c.painter();
        draw_action_slot(p, cell, 0, false);
        // An empty slot has a fully transparent fill and shows by its plain border alone.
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
    // State 1 mutes the slot: a dashed border, the sunken fill and its icon in faint ink.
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
    // The slot is also active, yet the danger border must win over the accent one, so state 2 is
    // decided ahead of the active mark.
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
        // Slot 17 lies in the ctrl group that starts at 16, so its key "1" is captioned with a C
        // and a middle dot in front. The escape takes exactly four hex digits, which keeps the
        // final 1 a separate character.
        EXPECT_TRUE(has_text(c.frame, "C\u00b71"));
        ASSERT_NE(find_text(c.frame, "12"), nullptr);
        EXPECT_EQ(find_text(c.frame, "12")->align, 2);
    }
    c.frame = {};
    c.hud.input_kind = hud_layout::kGamepad;
    {
        HudPainter p = c.painter();
        draw_action_slot(p, cell, 17, false);
        // The same slot on a gamepad drops the keyboard caption, though its key label is still
        // set.
        EXPECT_FALSE(has_text(c.frame, "C\u00b71"));
    }
}

TEST(StatusBlock, BannerAnnouncementBreathLevel) {
    Canvas c;
    // Both a banner and an announcement are due, so this step shows which one wins. Link state 3
    // is the loading banner, which comes without the no-signal mark; state 1 below is the
    // reconnecting one, which has it.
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
    // Seconds left are rounded up, so 15.5 reads "16 s" and zero is shown only when no breath is
    // left. The extra out-of-breath text belongs to that last case alone.
    for (const Breath& b : {Breath{15.0f, "15 s", false}, Breath{15.5f, "16 s", false}, Breath{0.0f, "0 s", true}}) {
        Canvas k;
        k.state.breath = world_hud::Breath{b.left, 30};
        HudPainter p = k.painter();
        draw_status_block(p, false);
        EXPECT_TRUE(has_text(k.frame, b.readout)) << b.left;
        EXPECT_EQ(has_text(k.frame, strings::text("hud_breath_out")), b.out) << b.left;
    }
    Canvas level;
    // Level 7 with 50 of 100 gained and a bonus of 30: the solid bar fills 0.5 of the track, and
    // the bonus bar starts where it ends and covers 0.3 more.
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
    // With nothing needed for a next level there is no progress to divide, so the track and both
    // bars are left out and the row is narrower than the 192 wide status box.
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
    // Degrees are rounded before they wrap: 359.6 becomes 360 and then 000. Negative headings wrap
    // upwards, -10 to 350, and short ones are padded to three digits.
    EXPECT_EQ(compass::degrees_text(359.6f), "000\u00b0");
    EXPECT_EQ(compass::degrees_text(-10.0f), "350\u00b0");
    EXPECT_EQ(compass::degrees_text(45.0f), "045\u00b0");
    EXPECT_EQ(compass::distance_text(999.4f), "999 m");
    // The unit is chosen before rounding: 999.6 is below 1000, so it stays in metres and rounds to
    // "1000 m", while exactly 1000 switches to kilometres.
    EXPECT_EQ(compass::distance_text(999.6f), "1000 m");
    EXPECT_EQ(compass::distance_text(1000.0f), "1.0 km");
    EXPECT_EQ(compass::distance_text(1500.0f), "1.5 km");
}

// The glance layout for the same screen and content box as plain_frame, so its template values can
// be read back as the expected numbers.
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
    // A target straight behind lies beyond the dial's end, so its marker is held at the limit
    // angle, on the negative side and in radians. The readout still gives the true bearing of 180
    // degrees.
    EXPECT_NEAR(frame.marks[0].angle, -limit * 3.14159265f / 180.0f, 1e-4f);
    EXPECT_TRUE(has_text(frame, "180\u00b0"));
    EXPECT_TRUE(has_text(frame, "12 m"));
    const front::FrontText* label = find_text(frame, "Supercalifragilistic");
    ASSERT_NE(label, nullptr);
    // A long label is shrunk below its normal size instead of being shortened, as the full text is
    // still found, but it never goes under 6.
    EXPECT_LT(label->size, g.inner_c[18] * g.scale);
    EXPECT_GE(label->size, 6.0f);
    const std::size_t with_ticks = frame.over_lines.size();
    hud_layout::GlanceTemplate none = g;
    // Changing this one template value takes the ticks away, so the lines left over can be counted
    // exactly and the first drawing must have more of them.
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
    // The grid hangs on the bar, so a frame without one yields no cells at all.
    EXPECT_TRUE(bar_slot_grid(f).empty()) << "no bar, no grid";
    f.bar = Rect{700, 980, 474, 74};
    struct Case {
        float width;
        float columns;
    };
    // Columns come in fours or eights. Room for five cells (24 + 5 * 48 + 4 * 8 = 296) still gives
    // 4, room for nine (520) gives 8, and the full 1864 gives no more than 8.
    for (const Case& k : {Case{24 + 5 * 48 + 4 * 8, 4}, Case{24 + 9 * 48 + 8 * 8, 8}, Case{1864, 8}}) {
        f.content.width = k.width;
        const auto cells = bar_slot_grid(f);
        ASSERT_EQ(cells.size(), 24u);
        const float pitch = cells[1].rect.x - cells[0].rect.x;
        // The cell whose index equals the column count must open the second row: same x as the
        // first cell, larger y. All 24 cells exist whatever the width, so the index is in range.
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
    // The plus sign and its spacing take room of their own, so the combination is wider than its
    // two caps added together.
    EXPECT_GT(width, key_cap_width(keys[0], c.hud, 20) + key_cap_width(keys[1], c.hud, 20));
    c.frame = {};
    HudPainter q = c.painter();
    const float w = draw_caption_box(q, keys[1], {300, 100}, 1);
    // The anchor {300, 100} is the right edge and the vertical middle of the box, so a wider cap
    // grows to the left. The returned width is that of the drawn box.
    EXPECT_NEAR(c.frame.surfaces[0].rect[0] + c.frame.surfaces[0].rect[2], 300, 1e-3f);
    EXPECT_NEAR(c.frame.surfaces[0].rect[2], w, 1e-3f);
    EXPECT_NEAR(c.frame.surfaces[0].rect[1] + c.frame.surfaces[0].rect[3] / 2, 100, 1e-3f);
}

TEST(StatusEntry, OnlyWhenRenderedApart) {
    Canvas c;
    c.state.world_link = 1;
    // A banner is due, but it belongs to the main frame until status_apart is set, so no entry is
    // made.
    EXPECT_FALSE(draw_status_entry(c.hud, c.frame, c.state).has_value());
    c.state.status_apart = true;
    const auto entry = draw_status_entry(c.hud, c.frame, c.state);
    ASSERT_TRUE(entry.has_value());
    // A single banner line at unit 1 makes the entry 12 + 18 = 30 high.
    EXPECT_FLOAT_EQ(entry->height, 12 + 18);
    EXPECT_TRUE(has_text(entry->frame, strings::text("hud_reconnecting")));
    c.state.world_link = 0;
    EXPECT_FALSE(draw_status_entry(c.hud, c.frame, c.state).has_value()) << "an entry of no height";
}

// --- The glance panel.

HudFrame glance_frame() {
    // Runs the real layout instead of a hand-made frame, because the glance panel depends on how
    // the layout divides the screen.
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
    // Without a map picture the panel shows the reading text in its place, while the scale and the
    // sky and season lines are drawn as usual.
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
    // The first marker stands on the player and the map centre (x 10), the second 600 further
    // along x.
    map.markers = {{10, 0, 20}, {10 + 600, 0, 21}};
    // This visibility takes the season and day line away; it was present in the first drawing with
    // the same glance data.
    glance.visibility = 3;
    ASSERT_TRUE(draw_glance(pictured, hud, glance, map).has_value());
    const auto picture = std::find_if(pictured.surfaces.begin(), pictured.surfaces.end(),
                                      [](const front::FrontSurface& s) { return s.picture.has_value(); });
    ASSERT_NE(picture, pictured.surfaces.end());
    EXPECT_FLOAT_EQ(picture->picture->sheet[2], 320.0f);
    // The picture is a 320 wide window onto the map sheet, centred on the player, so its left edge
    // is the centre less half the width: 1792 - 160 = 1632.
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
    // 60 is too low for the panel. The call must notice this before it pushes anything, since the
    // caller's frame has to come back without a single surface or text.
    hud.content.height = 60;
    front::FrontFrame frame;
    EXPECT_FALSE(draw_glance(frame, hud, GlanceData{}, MinimapData{}).has_value());
    EXPECT_TRUE(frame.surfaces.empty());
    EXPECT_TRUE(frame.texts.empty());
}

// --- The action bar on the drawn frame.

// A bar of `count` cells of 48 at unit 1, eight to a row; cell i holds slot i.
HudFrame bar_frame(std::size_t count) {
    HudFrame f = plain_frame();
    f.bar = Rect{400, 880, 500, 180};
    for (std::size_t i = 0; i < count; ++i) {
        // Cells step 60 across and 56 down, so cell 8 starts the second row at (410, 946). Three
        // full rows end at 890 + 112 + 48 = 1050, inside the bar's lower edge at 1060.
        f.slots.push_back({Rect{410.0f + 60.0f * static_cast<float>(i % 8), 890.0f + 56.0f * static_cast<float>(i / 8), 48, 48}, i});
    }
    return f;
}

bool near(float a, float b) { return std::fabs(a - b) < 0.01f; }
bool at(const front::Rect& r, const Rect& box) {
    return near(r[0], box.x) && near(r[1], box.y) && near(r[2], box.width) && near(r[3], box.height);
}
// The first surface drawn on exactly that rectangle.
const front::FrontSurface* surface_on(const front::FrontFrame& f, const Rect& box) {
    const auto s = std::ranges::find_if(f.surfaces, [&](const front::FrontSurface& s) { return at(s.rect, box); });
    // The pointer reaches into f.surfaces and is null when nothing was drawn on the box; callers
    // test it before use.
    return s == f.surfaces.end() ? nullptr : &*s;
}

// With 24 cells and no tier name button the other tiers' slots are dimmed to 55 % and no tier
// fade runs; with 8 cells the slots fade in over 0.08 s after a tier change.
TEST(ActionBar, OtherTiersDimAndAChangedTierFadesIn) {
    const float edge = night_theme().control_edge[3];
    struct Case {
        const char* what;
        std::size_t cells;
        bool reduced;
        float tier_age;
        std::uint8_t tier;
        std::vector<std::pair<std::size_t, float>> alphas;  // slot, factor of its border
    };
    // The first case has a tier age of 0 and still expects full borders on slots 8 to 15, which
    // shows that no fade runs with 24 cells. In the second, 0.04 s is half of the 0.08 s fade and
    // the factor is already 0.875, so the fade does not rise evenly from zero.
    const Case cases[] = {
        {"24 cells, tier 1", 24, false, 0.0f, 1, {{0, 0.55f}, {7, 0.55f}, {8, 1.0f}, {15, 1.0f}, {16, 0.55f}}},
        {"8 cells just after a change", 8, false, 0.04f, 0, {{0, 0.875f}, {7, 0.875f}}},
        {"8 cells long after", 8, false, 5.0f, 0, {{0, 1.0f}}},
        {"8 cells, reduced motion", 8, true, 0.0f, 0, {{3, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas k;
        k.hud = bar_frame(c.cells);
        k.frame.reduced_motion = c.reduced;
        k.state.tier = c.tier;
        k.state.tier_age = c.tier_age;
        draw_hud_frame(k.frame, k.hud, k.state);
        for (const auto& [slot, factor] : c.alphas) {
            SCOPED_TRACE(slot);
            const front::FrontSurface* cell = surface_on(k.frame, k.hud.slots[slot].rect);
            ASSERT_NE(cell, nullptr);
            // The border carries the factor because these slots are empty and their fill is
            // transparent anyway.
            EXPECT_NEAR(cell->border[3], edge * factor, 1e-4f);
        }
    }
}

// On the base tier a slot whose shift and ctrl slots hold actions shows an amber marker at its
// top-right corner and a green one 8 u to its left; with only the shift slot, the green one
// sits at the corner. Other tiers show none.
TEST(ActionBar, TierMarkersShowWhatTheOtherTiersHold) {
    const Colour amber{0.85f, 0.64f, 0.25f, 1};
    const Colour green{0.62f, 0.83f, 0.72f, 1};
    for (const std::uint8_t tier : {0, 1}) {
        SCOPED_TRACE(int{tier});
        Canvas k;
        k.hud = bar_frame(8);
        k.state.tier = tier;
        k.state.tier_age = 0.04f;  // the markers are drawn after the tier fade, at full colour
        // Slots 8 and 16 are the shift and ctrl partners of slot 0, and slot 9 is the shift
        // partner of slot 1. An icon or a name alone is enough for a slot to count as holding an
        // action.
        k.state.slots[8].icon = 49;
        k.state.slots[16].name = "Camp";
        k.state.slots[9].icon = 50;
        draw_hud_frame(k.frame, k.hud, k.state);
        const Rect& first = k.hud.slots[0].rect;
        const Rect& second = k.hud.slots[1].rect;
        // The marker is 6 wide and sits 3 in from the cell's right and top edges: for the first
        // cell 410 + 48 - 9 = 449 and 890 + 3 = 893. The one beside it starts at 441.
        const Rect corner{first.x + first.width - 9, first.y + 3, 6, 6};
        const Rect beside{corner.x - 8, corner.y, 6, 6};
        const Rect corner2{second.x + second.width - 9, second.y + 3, 6, 6};
        const front::FrontSurface* a = surface_on(k.frame, corner);
        const front::FrontSurface* b = surface_on(k.frame, beside);
        const front::FrontSurface* g = surface_on(k.frame, corner2);
        if (tier != 0) {
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(b, nullptr);
            EXPECT_EQ(g, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(same(a->fill, amber));
        EXPECT_TRUE(same(b->fill, green));
        EXPECT_TRUE(same(g->fill, green));
        EXPECT_EQ(surface_on(k.frame, Rect{corner2.x - 8, corner2.y, 6, 6}), nullptr) << "no ctrl slot on the second";
    }
}

// The bar notice sits 8 u above the lower of the bar's top and the prompt's top, centred on
// the announcement box, in the notice colours, and never above the announcement box's top.
TEST(ActionBar, TheBarNoticeSitsAboveTheBarAndThePrompt) {
    const HudPalette& pal = hud_palette(false);
    struct Case {
        const char* what;
        std::optional<Rect> prompt;
        float content_top;
        float bottom;  // of the notice box, or its top when it is held down (negative)
    };
    // The bar's top is 880, so the notice ends at 872; a prompt at 700 moves that up to 692. With
    // the content top at 690 only 2 would remain, so the box is pushed down to start at 690, which
    // the negative number stands for.
    const Case cases[] = {
        {"over the bar", std::nullopt, 28, 872},
        {"over a prompt above the bar", Rect{800, 700, 320, 60}, 28, 692},
        {"under the announcement box's top", Rect{800, 700, 320, 60}, 690, -690},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas k;
        k.hud = bar_frame(8);
        k.hud.center_pill = c.prompt;
        k.hud.content.y = c.content_top;
        k.state.notice = "Too far away";
        draw_hud_frame(k.frame, k.hud, k.state);
        // The box is found by its pair of notice colours because its width depends on the text and
        // cannot be written down here.
        const auto box = std::ranges::find_if(k.frame.surfaces, [&](const front::FrontSurface& s) {
            return same(s.fill, pal.notice_fill) && same(s.border, pal.notice_border);
        });
        ASSERT_NE(box, k.frame.surfaces.end());
        if (c.bottom >= 0) {
            EXPECT_NEAR(box->rect[1] + box->rect[3], c.bottom, 0.01f);
        } else {
            EXPECT_NEAR(box->rect[1], -c.bottom, 0.01f);
        }
        EXPECT_NEAR(box->rect[0] + box->rect[2] / 2, k.hud.content.x + k.hud.content.width / 2, 0.01f);
        const front::FrontText* text = find_text(k.frame, "Too far away");
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(same(text->colour, pal.notice_text));
        // The text starts 36 in from the box's left edge.
        EXPECT_NEAR(text->rect[0], box->rect[0] + 36, 0.01f);
    }
}

// The tooltip of a visible slot rises over the bar, centred on the cell but kept 8 u inside the
// frame; a slot that is not among the cells, or a frame without a bar, draws none.
TEST(ActionBar, TheSlotTooltipKeepsInsideTheFrameAndNeedsAVisibleSlot) {
    struct Case {
        const char* what;
        float cell_x;
        std::uint64_t slot;
        bool bar;
        std::optional<float> box_x;  // none: no tooltip
    };
    const float w = 280;
    // The box is 280 wide. A cell at 900 has its centre at 924, so the box starts at 784. At x 2
    // centring would give -114, held to 8; at 1890 it would give 1774 and run off the screen, so
    // it is held to 1632.
    const Case cases[] = {
        {"in the middle", 900, 0, true, 900 + 24 - w / 2},
        {"near the left edge", 2, 0, true, 8},
        {"near the right edge", 1890, 0, true, 1920 - 8 - w},
        {"a slot not shown", 900, 12, true, std::nullopt},
        {"no bar", 900, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas k;
        k.hud = bar_frame(1);
        k.hud.size = {1920, 1080};
        k.hud.slots[0].rect.x = c.cell_x;
        // The cell itself stays in the slot list, so the missing bar alone must be what hides the
        // tooltip.
        if (!c.bar) k.hud.bar.reset();
        k.state.tooltip_slot = c.slot;
        k.state.tooltip = world_hud::SlotTooltip{"Strike", "A quick blow.", {"Cooldown 4 s"}};
        draw_hud_frame(k.frame, k.hud, k.state);
        const front::FrontText* title = find_text(k.frame, "Strike");
        if (!c.box_x) {
            EXPECT_EQ(title, nullptr);
            EXPECT_FALSE(has_text(k.frame, "Cooldown 4 s"));
            continue;
        }
        ASSERT_NE(title, nullptr);
        // The title is set 12 in from the box's left edge, so the box position is read back from
        // the text.
        EXPECT_NEAR(title->rect[0] - 12, *c.box_x, 0.01f);
        const front::FrontText* row = find_text(k.frame, "Cooldown 4 s");
        ASSERT_NE(row, nullptr);
        EXPECT_GT(row->rect[1], title->rect[1]);
        EXPECT_LT(row->rect[1] + row->rect[3], k.hud.bar->y - 8 + 0.01f) << "the box ends 8 u over the bar";
    }
}

// The rail's chat button shows the unread dot for unread whispers only: at (22 u, 3 u) into a
// labelled button, up and right of the icon's centre on an icon-only rail. A labelled button
// shows its badge at its right end.
TEST(Rail, TheUnreadDotIsForWhispersAndTheBadgeEndsTheButton) {
    const HudPalette& pal = hud_palette(false);
    struct Case {
        const char* what;
        bool labelled;
        std::array<std::uint64_t, 3> unread;
        bool dot;
    };
    // Unread counts run Say, Whisper, System. The last case has plenty unread but no whisper, so
    // the dot must stay away.
    const Case cases[] = {
        {"labelled, a whisper", true, {0, 1, 0}, true},
        {"icon only, a whisper", false, {0, 2, 0}, true},
        {"labelled, said and system lines only", true, {4, 0, 3}, false},
    };
    const Rect chat{1800, 400, 100, 40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas k;
        k.hud.rail = Rect{1790, 300, 120, 160};
        k.hud.rail_chat = chat;
        k.hud.rail_grid = c.labelled;
        k.state.chat.unread = c.unread;
        // Badge 2 is the one for the chat button, as the check on its right end below shows.
        k.state.rail_badges[2] = "5 new";
        draw_hud_frame(k.frame, k.hud, k.state);
        // For the button at (1800, 400), 100 by 40, the labelled spot is (1822, 403) and the
        // icon-only one is (1856, 406).
        const Rect spot = c.labelled ? Rect{chat.x + 22, chat.y + 3, 8, 8}
                                     : Rect{chat.x + chat.width / 2 + 6, chat.y + chat.height / 2 - 14, 8, 8};
        const front::FrontSurface* dot = surface_on(k.frame, spot);
        // Looks through the whole frame for the dot's colour, so a dot drawn in the wrong place
        // fails the last case too, where no dot is expected.
        const bool any_dot = std::ranges::any_of(k.frame.surfaces, [&](const front::FrontSurface& s) {
            return same(s.fill, pal.unread_dot);
        });
        EXPECT_EQ(any_dot, c.dot);
        if (c.dot) {
            ASSERT_NE(dot, nullptr);
            EXPECT_TRUE(same(dot->fill, pal.unread_dot));
        }
        const front::FrontText* badge = find_text(k.frame, "5 new");
        if (!c.labelled) {
            EXPECT_EQ(badge, nullptr) << "an icon-only rail has no badges";
            continue;
        }
        ASSERT_NE(badge, nullptr);
        // The text rectangle reaches 1 past the 10 inset from the button's right edge: the button
        // ends at 1900 and the badge text at 1891.
        EXPECT_NEAR(badge->rect[0] + badge->rect[2] - 1, chat.x + chat.width - 10, 0.01f);
        EXPECT_EQ(badge->font, text::FontChoice::InterSemiBold);
    }
}

}  // namespace
}  // namespace qm::parts
