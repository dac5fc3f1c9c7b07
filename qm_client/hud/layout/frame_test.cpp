// test-labels: hud_layout hud
#include "qm_client/hud/layout/frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/hud/layout/testing/expect_rect.hpp"

namespace qm::hud_layout {
namespace {

using hud_layout::testing::expect_rect;

// With the other metrics at their defaults one unit is one pixel, so the expected numbers in these
// tests can be read as units.
HudMetrics desktop(float w = 1920, float h = 1080) {
    HudMetrics m;
    m.size = {w, h};
    return m;
}

// Leaves ui_scale at its default, so a test with a dense screen has to set it itself.
HudMetrics device(std::uint8_t device_class, std::uint8_t input, float w, float h) {
    HudMetrics m;
    m.size = {w, h};
    m.device_class = device_class;
    m.input_kind = input;
    return m;
}

// Pins the order of the arithmetic: the HUD size is clamped to 0.75 to 1.5, then multiplied by the
// ui scale, then by 1.75 on a TV. The last clamped TV case is 2 x 1.5 x 1.75 = 5.25; clamping
// after the growth would give something else. NaN has to end at a usable number, since one NaN
// would spread into each rectangle.
TEST(HudScales, SettingsAreClampedAndTvsGrow) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::uint8_t device_class;
        float ui_scale, hud_scale, text_scale;
        float want_u, want_t;
    };
    const Case cases[] = {
        {"plain", kDesktop, 1, 1, 1, 1, 1},
        {"hud scale above the top", kDesktop, 1, 3, 1, 1.5f, 1},
        {"hud scale below the bottom", kDesktop, 1, 0.5f, 1, 0.75f, 1},
        {"text scale above the top", kDesktop, 1, 1, 3, 1, 2},
        {"text scale below the bottom", kDesktop, 1, 1, 0.5f, 1, 0.75f},
        {"ui scale multiplies", kDesktop, 2, 1.25f, 1, 2.5f, 1},
        {"a TV is 1.75 times larger", kTv, 1, 1, 1, 1.75f, 1},
        {"TV growth follows the clamp", kTv, 2, 3, 1, 5.25f, 1},
        {"ui scale 0 is a hundredth", kDesktop, 0, 1, 1, 0.01f, 1},
        {"ui scale NaN is a hundredth", kDesktop, nan, 1, 1, 0.01f, 1},
        {"settings that are NaN take the low end", kDesktop, 1, nan, nan, 0.75f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HudMetrics m = desktop();
        m.device_class = c.device_class;
        m.ui_scale = c.ui_scale;
        m.hud_scale = c.hud_scale;
        m.text_scale = c.text_scale;
        const Scales k = scales(m);
        EXPECT_FLOAT_EQ(k.u, c.want_u);
        EXPECT_FLOAT_EQ(k.t, c.want_t);
        EXPECT_FLOAT_EQ(k.gap, 8 * c.want_u);
        // The frame hands its unit and text factor on to the drawing, so they must equal what
        // scales() gives.
        const HudFrame f = hud_frame(m);
        EXPECT_FLOAT_EQ(f.unit, c.want_u);
        EXPECT_FLOAT_EQ(f.text_factor, c.want_t);
    }
}

// The base case with its numbers written out. The content is the surface less 28 on each side, and
// glance and bar are both centred on 960. The status box has no height because none was measured.
TEST(HudFrame, DesktopFullHdKeyboardLayout) {
    const HudFrame f = hud_frame(desktop());
    expect_rect(f.content, {28, 28, 1864, 1024});
    expect_rect(f.glance_box, {797, 30, 326, 62});
    expect_rect(f.status_box, {28, 28, 192, 0});
    expect_rect(f.chat_box, {28, 1012, 174, 40});
    ASSERT_TRUE(f.bar);
    expect_rect(*f.bar, {723, 978, 474, 74});
    ASSERT_EQ(f.slots.size(), 8u);
    // Slots start 13 inside the bar and step by 48 + 8. Between the fourth and the fifth the step
    // is 64, an extra gap of 8 in the middle. In all 8 x 48 + 7 x 8 + 8 + 26 = 474, the bar's
    // width.
    const float xs[] = {736, 792, 848, 904, 968, 1024, 1080, 1136};
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.slots[i].slot, i);
        expect_rect(f.slots[i].rect, {xs[i], 991, 48, 48});
    }
    EXPECT_FALSE(f.picker_button);
    EXPECT_FALSE(f.interface_button);
    EXPECT_TRUE(f.tier_tags.empty());
    EXPECT_TRUE(f.touch_zones.empty());
    // The rail takes the top-right corner.
    ASSERT_TRUE(f.rail);
    expect_rect(*f.rail, {1892 - 132, 28, 132, 12 + 3 * 28});
    EXPECT_TRUE(f.rail_grid);
    // Four recent lines above the collapsed chat row's bottom.
    expect_rect(f.recent_box, {28, 1052 - 80, 380, 80});
    EXPECT_FALSE(f.chat_toggle_button);
    EXPECT_TRUE(f.chat_tabs.empty());
}

// A slot number is tier x 8 + column. A single row shows the active tier, with a value past the
// last tier taken as 2, so 16 to 23. A stacked bar lists all tiers from the lowest row up,
// whichever is active, so there the index equals the number.
TEST(HudFrame, TheActiveTierNumbersTheSlotsAndAStackedBarHoldsAllThree) {
    HudMetrics m = desktop();
    m.active_tier = 7;  // counts as 2
    HudFrame f = hud_frame(m);
    ASSERT_EQ(f.slots.size(), 8u);
    EXPECT_EQ(f.slots.front().slot, 16u);
    EXPECT_EQ(f.slots.back().slot, 23u);

    m.active_tier = 1;
    m.dock_stacked = true;
    f = hud_frame(m);
    ASSERT_TRUE(f.bar);
    // Three rows of 48, two gaps of 8 and 13 of padding above and below: 186.
    EXPECT_FLOAT_EQ(f.bar->height, 2 * 8 + 48 * 3 + 26);
    ASSERT_EQ(f.slots.size(), 24u);
    for (std::size_t i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.slots[i].slot, i);
        // Row r sits (48 + 8) x r above the lowest.
        EXPECT_FLOAT_EQ(f.slots[i].rect.y, f.slots[i % 8].rect.y - 56 * float(i / 8));
    }
}

TEST(HudFrame, ANarrowDesktopShowsOneSlotFewerThanFitsAndThePicker) {
    // Content 444 wide: (444 - 26 + 8) / 56 gives 7 cells, so 6 slots and the picker.
    HudMetrics m = desktop(500, 700);
    HudFrame f = hud_frame(m);
    ASSERT_TRUE(f.bar);
    EXPECT_FLOAT_EQ(f.bar->width, 444);
    ASSERT_EQ(f.slots.size(), 6u);
    ASSERT_TRUE(f.picker_button);
    // The picker takes the seventh cell, one normal step after the last slot.
    EXPECT_FLOAT_EQ(f.picker_button->x, f.slots.back().rect.x + 48 + 8);
    EXPECT_FLOAT_EQ(f.picker_button->width, 48);

    // Stacked but without room for a full row: only the lowest row, at the three-row height.
    m.dock_stacked = true;
    f = hud_frame(m);
    EXPECT_EQ(f.slots.size(), 6u);
    EXPECT_FLOAT_EQ(f.bar->height, 2 * 8 + 48 * 3 + 26);
    // The row keeps the bottom padding of 13, so the spare height lies above it.
    EXPECT_FLOAT_EQ(f.slots.front().rect.y, f.bar->y + f.bar->height - 13 - 48);
}

// Pins how the height is put together. The base of 184 is 66 + 28 + 2 x 32 + 26. A button row of
// 40 is taken off while nobody types, and a gamepad adds one when typing. The large size
// multiplies before the row is taken off: 184 x 1.75 - 40 = 282.
TEST(HudFrame, OpenChatBoxHeights) {
    struct Case {
        const char* name;
        HudMetrics metrics;
        float want_height;
    };
    // b = max(32, 12 + 20) = 32 units, a button row e = 8 + 32.
    HudMetrics open = desktop();
    open.chat_open = true;
    HudMetrics large = open;
    large.chat_large = true;
    HudMetrics measured = open;
    measured.chat_height = 300;
    HudMetrics typing = open;
    typing.chat_typing = true;
    HudMetrics typing_pad = typing;
    typing_pad.input_kind = kGamepad;
    typing_pad.chat_large = true;
    HudMetrics bigger_text = open;
    bigger_text.text_scale = 1.25f;  // b = 37, base 66 x 1.25 + 28 + 74 + 26
    const Case cases[] = {
        {"open", open, 184 - 40},
        {"open and large", large, 184 * 1.75f - 40},
        {"a measured height replaces the base", measured, 300 - 40},
        {"typing keeps the button row", typing, 184},
        {"typing with a gamepad adds one, then grows", typing_pad, (184 + 40) * 1.75f},
        {"other text sizes add up the parts", bigger_text, 66 * 1.25f + 28 + 2 * 37 + 26 - (8 + 37)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HudFrame f = hud_frame(c.metrics);
        EXPECT_NEAR(f.chat_box.height, c.want_height, 1e-3);
        // Whatever the height, the box grows upwards and its bottom stays on the content's edge.
        EXPECT_NEAR(f.chat_box.y + f.chat_box.height, 1052, 1e-3);
        EXPECT_FLOAT_EQ(f.chat_box.width, std::min(380 * scales(c.metrics).text_unit, 1864.0f));
    }
}

// Runs the same box through three inputs, because each adds different controls: touch a send
// button, the gamepad a row of three phrases. The 12 is the box's padding and the 8 the gap, both
// at one pixel per unit.
TEST(HudFrame, OpenChatControlsSitInsideTheBox) {
    for (std::uint8_t input : {kKeyboardMouse, kGamepad, kTouch}) {
        SCOPED_TRACE(int(input));
        HudMetrics m = desktop();
        m.input_kind = input;
        m.chat_open = true;
        m.chat_typing = true;
        const HudFrame f = hud_frame(m);
        const Rect& box = f.chat_box;
        std::vector<Rect> controls(f.chat_tabs.begin(), f.chat_tabs.end());
        controls.insert(controls.end(), f.quick_phrases.begin(), f.quick_phrases.end());
        // Pointers to the optionals let the loop skip the ones this input doesn't have, such as
        // the send button without touch.
        for (const auto* r : {&f.chat_size_button, &f.chat_toggle_button, &f.channel_button, &f.chat_input,
                              &f.send_button, &f.new_messages_button})
            if (*r) controls.push_back(**r);
        controls.push_back(f.chat_lines);
        for (const Rect& r : controls) {
            EXPECT_GE(r.x, box.x + 12 - 1e-3);
            EXPECT_GE(r.y, box.y + 12 - 1e-3);
            EXPECT_LE(r.x + r.width, box.x + box.width - 12 + 1e-3);
            EXPECT_LE(r.y + r.height, box.y + box.height - 12 + 1e-3);
        }
        // Four tabs, none overlapping; the message area above the input row.
        ASSERT_EQ(f.chat_tabs.size(), 4u);
        for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(overlaps(f.chat_tabs[i - 1], f.chat_tabs[i]));
        ASSERT_TRUE(f.channel_button && f.chat_input);
        EXPECT_FALSE(overlaps(*f.channel_button, *f.chat_input));
        // Holds for the gamepad as well, where the message area ends still higher because of the
        // phrase row.
        EXPECT_LE(f.chat_lines.y + f.chat_lines.height, f.channel_button->y - 8 + 1e-3);
        EXPECT_EQ(f.send_button.has_value(), input == kTouch);
        EXPECT_EQ(f.quick_phrases.size(), input == kGamepad ? 3u : 0u);
        for (const Rect& q : f.quick_phrases) EXPECT_LE(q.y + q.height, f.channel_button->y - 8 + 1e-3);
    }
}

// The box is 380 wide and leaves 69 for each of four tabs. A label of 200 plus 12 of padding is
// far over that, so a single tab gets the whole strip.
TEST(HudFrame, AWideTabLabelLeavesOneTab) {
    HudMetrics m = desktop();
    m.chat_open = true;
    EXPECT_EQ(hud_frame(m).chat_tabs.size(), 4u);
    m.tab_label_width = 200;
    EXPECT_EQ(hud_frame(m).chat_tabs.size(), 1u);
}

// Bar, slots and rail go together here: the rail has its own check for the open chat, which must
// agree with the one for the bar. The TV needs both conditions, so the same frame at normal text
// size gets its bar back.
TEST(HudFrame, NoBarWhileTheChatIsOpenOnPhonesAndOnTvsWithLargeText) {
    HudMetrics phone = device(kSystemSafeArea, kTouch, 390, 844);
    phone.chat_open = true;
    HudMetrics tv = device(kTv, kRemote, 1920, 1080);
    tv.chat_typing = true;
    tv.text_scale = 1.5f;
    for (const HudMetrics& m : {phone, tv}) {
        const HudFrame f = hud_frame(m);
        EXPECT_FALSE(f.bar);
        EXPECT_TRUE(f.slots.empty());
        EXPECT_FALSE(f.rail);
    }
    // The same TV with normal text keeps its bar.
    tv.text_scale = 1;
    EXPECT_TRUE(hud_frame(tv).bar);
}

// The status box's y must not depend on its height. Otherwise it would jump as soon as a first
// height is measured.
TEST(HudFrame, AbsentStatusHeightStillAvoidsTheGlance) {
    // A narrow desktop: the glance spans the content, so the status box moves below it.
    HudMetrics m = desktop(400, 800);
    const HudFrame f = hud_frame(m);
    EXPECT_FLOAT_EQ(f.status_box.height, 0);
    EXPECT_FLOAT_EQ(f.status_box.y, f.glance_box.y + f.glance_box.height + 8);
    m.status_height = 50;
    EXPECT_FLOAT_EQ(hud_frame(m).status_box.y, f.status_box.y);
}

// The gamepad bar is higher than the 74 of the mouse bar, as it also holds the row of tier tags.
// Active tier 1 puts slots 8 to 15 in the bar.
TEST(HudFrame, GamepadBarHasTierTagsAndTheInterfaceButton) {
    HudMetrics m = device(kDesktop, kGamepad, 1920, 1080);
    m.active_tier = 1;
    const HudFrame f = hud_frame(m);
    ASSERT_TRUE(f.bar && f.interface_button);
    EXPECT_FLOAT_EQ(f.bar->height, 102 + 26);
    ASSERT_EQ(f.tier_tags.size(), 3u);
    // The active tier's tag is 40 wide; the others share the rest of the 448.
    EXPECT_FLOAT_EQ(f.tier_tags[1].width, 40);
    // The 448 is the bar's 474 less 13 on both sides. Less the active tag of 40 and two gaps of 4,
    // 400 is left for two tags of 200.
    EXPECT_FLOAT_EQ(f.tier_tags[0].width, (448 - 40 - 8) / 2.0f);
    EXPECT_FLOAT_EQ(f.tier_tags[2].x + f.tier_tags[2].width, f.bar->x + f.bar->width - 13);
    EXPECT_EQ(f.slots.size(), 8u);
    EXPECT_EQ(f.slots.front().slot, 8u);
    EXPECT_FALSE(f.picker_button);
    expect_rect(*f.interface_button, {1892 - 156, 1052 - 40, 156, 40});
}

// Keeps the first pill to compare with, since label and smaller pill must both lie inside the area
// it had. No tier labels are set, so no room for the strip is added and the distance to the bar is
// the plain gap.
TEST(HudFrame, PillLabelShrinksOrReplacesThePill) {
    HudMetrics m = desktop();
    m.center_pill_shown = true;
    HudFrame f = hud_frame(m);
    ASSERT_TRUE(f.center_pill);
    const Rect pill = *f.center_pill;
    EXPECT_FLOAT_EQ(pill.width, 199);
    EXPECT_FLOAT_EQ(pill.height, 40);
    EXPECT_FLOAT_EQ(pill.x, (1920 - 199) / 2.0f);
    // Its bottom stays g over the bar's top.
    EXPECT_FLOAT_EQ(pill.y + pill.height, f.bar->y - 8);

    m.pill_label_size = std::array<float, 2>{120, 30};
    m.pill_size = std::array<float, 2>{150, 20};
    f = hud_frame(m);
    ASSERT_TRUE(f.pill_label && f.center_pill);
    // Both are centred on the 199 wide pill: the label 39.5 in from its left, the new pill 24.5.
    // The label holds the top edge and the pill the bottom edge.
    expect_rect(*f.pill_label, {pill.x + (199 - 120) / 2.0f, pill.y, 120, 30});
    expect_rect(*f.center_pill, {pill.x + (199 - 150) / 2.0f, pill.y + pill.height - 20, 150, 20});

    // With a label but no pill size, the label alone remains.
    m.pill_size.reset();
    f = hud_frame(m);
    EXPECT_TRUE(f.pill_label);
    EXPECT_FALSE(f.center_pill);
}

// The bar starts at 723, 978. Buttons are 28 high in a bar of 74, hence the offset of 23. The
// strip is 50 + 60 + 70 + 6 = 186 wide and ends 2 above the bar; its third cell starts after 3 of
// padding and the first two labels.
TEST(HudFrame, BarButtonsAndTierStripOnTheDesktop) {
    HudMetrics m = desktop();
    m.bar_button_widths = std::array<float, 2>{60, 70};
    m.tier_labels = std::array<float, 3>{50, 60, 70};
    const HudFrame f = hud_frame(m);
    ASSERT_TRUE(f.bar_buttons && f.tier_strip);
    const Rect& bar = *f.bar;
    expect_rect(f.bar_buttons->roll, {bar.x + bar.width + 8, bar.y + (74 - 28) / 2.0f, 60, 28});
    expect_rect(f.bar_buttons->jump, {bar.x + bar.width + 8 + 60 + 8, bar.y + 23, 70, 28});
    expect_rect(f.tier_strip->outer, {bar.x + 8, bar.y - 2 - 20, 186, 20});
    EXPECT_FLOAT_EQ(f.tier_strip->cells[2].x, bar.x + 8 + 3 + 110);

    // Buttons that would leave the content are left out.
    m.bar_button_widths = std::array<float, 2>{600, 700};
    EXPECT_FALSE(hud_frame(m).bar_buttons);
}

// Every device case: what the layout promises about boxes and the safe area.
TEST(HudFrame, BoxesStayInsideTheContentAndClearOfEachOther) {
    struct Case {
        std::string name;
        HudMetrics m;
    };
    std::vector<Case> cases;
    const auto add = [&](std::string name, HudMetrics m) { cases.push_back({std::move(name), m}); };
    add("desktop", desktop());
    HudMetrics small = desktop(1280, 720);
    small.center_pill_shown = true;
    small.dock_stacked = true;
    add("desktop 720p, stacked, pill", small);
    // Text and HUD size both at the top of their ranges on a small window, where pieces have the
    // least room to avoid each other.
    HudMetrics big_text = desktop(1280, 720);
    big_text.text_scale = 2;
    big_text.hud_scale = 1.5f;
    big_text.center_pill_shown = true;
    add("desktop, largest settings", big_text);
    add("tv gamepad", device(kTv, kGamepad, 1920, 1080));
    add("tv remote", device(kTv, kRemote, 1920, 1080));
    for (std::uint8_t input : {kTouch, kGamepad}) {
        // 1170 by 2532 pixels at a ui scale of 3 are 390 by 844 points. The cutout starts at 402
        // and is 366 wide, so it is centred on 585.
        HudMetrics phone = device(kSystemSafeArea, input, 1170, 2532);
        phone.ui_scale = 3;
        phone.insets = {141, 0, 102, 0};
        phone.corner_radii = {141, 141, 141, 141};
        phone.cutout_kind = kCentredCutout;
        phone.cutout = {402, 33, 366, 111};
        add("phone portrait " + std::to_string(input), phone);
        // The same phone turned: size, insets and cutout are all replaced, while radii, scale and
        // cutout kind carry over from the copy.
        HudMetrics side = phone;
        side.size = {2532, 1170};
        side.insets = {0, 141, 63, 141};
        side.cutout = {33, 402, 111, 366};
        add("phone landscape " + std::to_string(input), side);
        HudMetrics corner = phone;
        corner.cutout_kind = kCornerCutout;
        corner.cutout = {60, 40, 90, 90};
        add("corner camera portrait " + std::to_string(input), corner);
        HudMetrics tablet = device(kSystemSafeArea, input, 2048, 2732);
        tablet.ui_scale = 2;
        tablet.insets = {48, 0, 40, 0};
        add("tablet " + std::to_string(input), tablet);
    }
    HudMetrics touch_desktop = device(kDesktop, kTouch, 1920, 1080);
    touch_desktop.center_pill_shown = true;
    add("touch desktop", touch_desktop);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HudFrame f = hud_frame(c.m);
        const Rect& k = f.content;
        // The 0.01 allows for float rounding, which shows at scales like 3 where edges are sums of
        // several products. Negative sizes fail here too.
        const auto inside = [&](const Rect& r, const char* what) {
            SCOPED_TRACE(what);
            EXPECT_GE(r.width, 0);
            EXPECT_GE(r.height, 0);
            EXPECT_GE(r.x, k.x - 0.01f);
            EXPECT_GE(r.y, k.y - 0.01f);
            EXPECT_LE(r.x + r.width, k.x + k.width + 0.01f);
            EXPECT_LE(r.y + r.height, k.y + k.height + 0.01f);
        };
        inside(f.status_box, "status");
        inside(f.chat_box, "chat");
        // Width 0 means the lines are hidden, and such a box may lie anywhere.
        if (f.recent_box.width > 0) inside(f.recent_box, "recent");
        // The chat box has to stay first in this list: the exemption in the pair loop below
        // recognises it by index 0.
        std::vector<std::pair<const char*, Rect>> pieces{{"chat", f.chat_box}, {"status", f.status_box}};
        const auto opt = [&](const char* what, const std::optional<Rect>& r) {
            if (!r) return;
            inside(*r, what);
            pieces.push_back({what, *r});
        };
        opt("bar", f.bar);
        opt("interface", f.interface_button);
        opt("pill", f.center_pill);
        opt("rail", f.rail);
        opt("roll", f.roll_button);
        opt("jump", f.jump_button);
        // The recent lines show over the collapsed chat row, so they may share its bottom.
        if (f.recent_box.width > 0) pieces.push_back({"recent", f.recent_box});
        for (std::size_t i = 0; i < pieces.size(); ++i)
            for (std::size_t j = i + 1; j < pieces.size(); ++j) {
                // Only the chat box may share space with the recent lines. Those lines still have
                // to clear the bar, the pill, the rail and the rest.
                if (i == 0 && std::string_view(pieces[j].first) == "recent") continue;
                SCOPED_TRACE(std::string(pieces[i].first) + " / " + pieces[j].first);
                EXPECT_FALSE(overlaps(pieces[i].second, pieces[j].second));
            }
        // The glance isn't in the list of pieces, so its one pair check is made here.
        if (f.rail) {
            EXPECT_FALSE(overlaps(*f.rail, f.glance_box));
        }
        for (const SlotCell& cell : f.slots) {
            ASSERT_TRUE(f.bar);
            EXPECT_GE(cell.rect.x, f.bar->x);
            EXPECT_LE(cell.rect.x + cell.rect.width, f.bar->x + f.bar->width + 0.01f);
            // The highest number is 2 x 8 + 7.
            EXPECT_LE(cell.slot, 23u);
        }
        for (std::size_t i = 0; i < f.slots.size(); ++i)
            for (std::size_t j = i + 1; j < f.slots.size(); ++j) {
                // Distinct, separate cells mean that a point inside a slot leads to exactly one
                // slot number.
                EXPECT_FALSE(overlaps(f.slots[i].rect, f.slots[j].rect));
                EXPECT_NE(f.slots[i].slot, f.slots[j].slot);
            }
    }
}

// Follows one phone from portrait to landscape. With a scale of 3, a gap is 24 pixels and a 44
// point target 132.
TEST(HudFrame, TouchFrames) {
    HudMetrics m = device(kSystemSafeArea, kTouch, 1170, 2532);
    m.ui_scale = 3;
    HudFrame f = hud_frame(m);
    ASSERT_TRUE(f.bar && f.tier_button && f.roll_button && f.jump_button && f.rail && f.rail_menu);
    // The compact touch bar in portrait: two rows of four and the tier button.
    ASSERT_EQ(f.slots.size(), 8u);
    // The list starts with columns 4 to 7 and ends with 0 to 3, so in this form a slot's index is
    // not its number.
    EXPECT_EQ(f.slots.front().slot, 4u);
    EXPECT_EQ(f.slots.back().slot, 3u);
    EXPECT_FLOAT_EQ(f.bar->width, f.content.width);
    // The tier button spans both rows and the gap between them.
    EXPECT_FLOAT_EQ(f.tier_button->height, 2 * f.slots.front().rect.height + 8 * 3);
    // The chat row sits g above the bar.
    EXPECT_FLOAT_EQ(f.chat_box.y + f.chat_box.height, f.bar->y - 24);
    // On touch the flag is false because the rail was placed. Without room for it, portrait at
    // this text size would set it to true.
    EXPECT_FALSE(f.rail_grid);
    // Each touch target is at least 44 points.
    for (const auto* r : {&f.roll_button, &f.jump_button, &f.rail_menu, &f.rail_map}) {
        EXPECT_GE((*r)->width, 44 * 3 - 1e-3);
        EXPECT_GE((*r)->height, 44 * 3 - 1e-3);
    }
    EXPECT_EQ(f.touch_zones.size(), 2u);

    // Landscape: the row form with the dock button and the labelled buttons.
    m.size = {2532, 1170};
    // Label widths are surface pixels and are used as they are, without the scale of 3. Both are
    // needed, together with normal text, for the labelled form.
    m.jump_label_width = 200;
    m.roll_label_width = 220;
    m.dock_battle = true;
    f = hud_frame(m);
    ASSERT_TRUE(f.bar && f.dock_button && f.tier_button && f.jump_button && f.roll_button);
    ASSERT_EQ(f.slots.size(), 4u);
    EXPECT_EQ(f.slots.front().slot, 4u);
    EXPECT_TRUE(f.labelled_buttons);
    EXPECT_FLOAT_EQ(f.jump_button->width, 200);
    EXPECT_FLOAT_EQ(f.roll_button->width, 220);
    // The jump button ends at the content's right edge, and roll stands to its left.
    EXPECT_FLOAT_EQ(f.jump_button->x + 200, f.content.x + f.content.width);
    EXPECT_FALSE(overlaps(*f.bar, *f.roll_button));
}

// Sizes where the margins alone use up most or all of the surface, down to 0 by 0. Nothing has to
// fit, but sizes must not turn negative and no position may become NaN.
TEST(HudFrame, ATinyWindowGivesEmptyButSaneBoxes) {
    for (const HudMetrics& m : {desktop(40, 30), desktop(0, 0), device(kSystemSafeArea, kTouch, 60, 120),
                                device(kTv, kGamepad, 100, 50)}) {
        SCOPED_TRACE(m.size[0]);
        const HudFrame f = hud_frame(m);
        EXPECT_GE(f.content.width, 0);
        EXPECT_GE(f.content.height, 0);
        // The list is for others to keep clear of, so it must leave out boxes with no area.
        for (const Rect& r : occupied_rects(f).rects) {
            EXPECT_GT(r.width, 0);
            EXPECT_GT(r.height, 0);
            EXPECT_FALSE(std::isnan(r.x) || std::isnan(r.y));
        }
        // The recent box has no state between hidden and 120 units wide.
        EXPECT_TRUE(f.recent_box.width == 0 || f.recent_box.width >= 120 * f.unit);
        if (f.bar) {
            EXPECT_GE(f.bar->width, 0);
        }
    }
}

TEST(HudFrame, RecentBoxNarrowerThanTheMinimumIsHidden) {
    // A short window: the chat row gives way to the bar, and the recent lines above it would
    // run into the glance.
    HudMetrics m = desktop(700, 260);
    const HudFrame f = hud_frame(m);
    EXPECT_FLOAT_EQ(f.recent_box.width, 0);
    // A wide one keeps it.
    EXPECT_FLOAT_EQ(hud_frame(desktop()).recent_box.width, 380);
}

// The rail is all or nothing: its squares must be absent when the rail is, since a square left
// behind would still take clicks.
TEST(HudFrame, ARailWithNoRoomIsLeftOut) {
    // The glance and the status box fill the top; the chat and bar the bottom.
    HudMetrics m = desktop(420, 300);
    m.status_height = 120;
    m.status_width = 400;
    const HudFrame f = hud_frame(m);
    EXPECT_FALSE(f.rail);
    EXPECT_FALSE(f.rail_map);
    EXPECT_FALSE(f.rail_chat);
}

// Checks the list on a real frame for the copied surface values, then on a frame built by hand,
// where it is plain which boxes must appear.
TEST(OccupiedRects, ListsThePresentPiecesAndCopiesTheSurface) {
    HudMetrics m = device(kSystemSafeArea, kKeyboardMouse, 1000, 800);
    m.corner_radii = {30, 30, 30, 30};
    m.ui_scale = 1;
    HudFrame f = hud_frame(m);
    OccupiedRects o = occupied_rects(f);
    EXPECT_EQ(o.corner_radii, (std::array<float, 4>{30, 30, 30, 30}));
    EXPECT_EQ(o.size, (std::array<float, 2>{1000, 800}));
    EXPECT_FLOAT_EQ(o.gap, 8);

    // A frame with no optional pieces: at most the four fixed boxes, and no zero-height status.
    HudFrame bare;
    // The status box has no height and the recent box no width, so of the four fixed boxes only
    // glance and chat remain.
    bare.status_box = {0, 0, 100, 0};
    bare.glance_box = {10, 10, 20, 20};
    bare.chat_box = {0, 50, 30, 10};
    bare.recent_box = {0, 40, 0, 10};
    o = occupied_rects(bare);
    ASSERT_EQ(o.rects.size(), 2u);
    expect_rect(o.rects[0], bare.glance_box);
    expect_rect(o.rects[1], bare.chat_box);

    // The optional pieces follow in their order.
    bare.rail = Rect{1, 1, 1, 1};
    bare.bar = Rect{2, 2, 2, 2};
    bare.tier_strip = TierStrip{{3, 3, 3, 3}, {}};
    bare.roll_button = Rect{4, 4, 4, 4};
    o = occupied_rects(bare);
    ASSERT_EQ(o.rects.size(), 6u);
    EXPECT_FLOAT_EQ(o.rects[2].x, 3);
    EXPECT_FLOAT_EQ(o.rects[3].x, 2);
    EXPECT_FLOAT_EQ(o.rects[4].x, 1);
    EXPECT_FLOAT_EQ(o.rects[5].x, 4);
}

}  // namespace
}  // namespace qm::hud_layout
