// test-labels: hud world_hud hud_draw verification
#include "qm_client/play/world_hud_compose.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ranges>

#include "qm_client/hud/parts/painter.hpp"
#include "qm_client/play/chat_timers.hpp"
#include "qm_client/play/keyboard_keys.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/strings/strings.hpp"

namespace qm::world_hud {
namespace {

using settings::Control;
using namespace std::chrono_literals;

// A play state ready to compose: a current character, no open panel to block the hits, and an
// interface scale of 1 from the exact 1920 x 1080 window. Without the window note the scale would
// still be 0.
play::Play with_character() {
    play::Play play = play::Play::create(formats::ItemTable{}, formats::ItemNames{});
    play.snapshot.character = Character{};
    play.snapshot.character->name = "Play Here";
    play.panel_open = 0;
    play::note_window(play, 1920, 1080, 1.0);
    return play;
}

TEST(HudMetrics, InterfaceScaleFromTheWindow) {
    struct Case {
        std::uint32_t w, h;
        double factor;
        float scale;
    };
    // The first two cases give factors that disagree with the result, which shows that the exact
    // size decides. The last three give zero, a negative number and NaN, and all must land on the
    // lower limit.
    for (const Case& c : {Case{1920, 1080, 1.5, 1.0f}, Case{3840, 2160, 1.0, 2.0f}, Case{2560, 1440, 1.25, 1.25f},
                          Case{1280, 720, 0.0, 0.01f}, Case{1280, 720, -3.0, 0.01f}, Case{800, 600, NAN, 0.01f}}) {
        EXPECT_FLOAT_EQ(play::interface_scale(c.w, c.h, c.factor), c.scale) << c.w << "x" << c.h << " " << c.factor;
    }
    play::Play play = play::Play::create(formats::ItemTable{}, formats::ItemNames{});
    EXPECT_EQ(play.hud_metrics.ui_scale, 0.0f) << "no scale before the first frame";
    EXPECT_EQ(play.hud_metrics.size, (std::array<float, 2>{1920, 1080}));
    // Set to something other than zero, so that the check below proves `note_window` clears the
    // insets.
    play.hud_metrics.insets = {5, 5, 5, 5};
    play::note_window(play, 2560, 1440, 1.25);
    play::note_surface(play, 2560, 1440, 1.2f);
    EXPECT_FLOAT_EQ(play.hud_metrics.ui_scale, 1.25f);
    EXPECT_EQ(play.hud_metrics.insets, (std::array<float, 4>{}));
    EXPECT_EQ(play.hud_metrics.size, (std::array<float, 2>{2560, 1440}));
    EXPECT_FLOAT_EQ(play.hud_metrics.hud_scale, 1.2f);
}

TEST(Compose, NoCharacterNoFrame) {
    play::Play play = play::Play::create(formats::ItemTable{}, formats::ItemNames{});
    EXPECT_FALSE(compose(play, {1920, 1080}, 1).has_value());
    // `compose` returns before it lays anything out, so no frame is kept and the hit test has
    // nothing to search.
    EXPECT_FALSE(play.hud.kept_frame.has_value());
    EXPECT_FALSE(hit_at(play, 960, 1000).has_value());
}

TEST(Compose, KeepsTheFrameOfItsMetrics) {
    play::Play play = with_character();
    play.hud.day = true;
    play.hud.reduced_motion = true;
    const auto frame = compose(play, {1920, 1080}, 1);
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(frame->day);
    EXPECT_TRUE(frame->reduced_motion);
    EXPECT_TRUE(frame->world_style);
    EXPECT_EQ(frame->viewport, (front::Point{1920, 1080}));
    EXPECT_EQ(frame->safe_insets, (std::array<float, 4>{28, 28, 28, 28}));
    ASSERT_TRUE(play.hud.kept_frame.has_value());
    const hud_layout::HudFrame& kept = *play.hud.kept_frame;
    ASSERT_TRUE(kept.bar.has_value());
    // The bar shows eight cells at this size, though slot numbers run beyond that.
    EXPECT_EQ(kept.slots.size(), 8u);
    EXPECT_FALSE(frame->surfaces.empty());
    EXPECT_FALSE(frame->texts.empty());
    // A system keyboard takes its height off the surface, never below 1.
    play.hud.system_keyboard = true;
    play.hud.system_keyboard_height = 5000;
    // 1080 less 5000 is -3920, which is raised to 1 so the layout still gets a positive height.
    EXPECT_EQ(compose_metrics(play, {1920, 1080}, 1).size[1], 1.0f);
}

TEST(HitAt, PiecesInOrder) {
    play::Play play = with_character();
    ASSERT_TRUE(compose(play, {1920, 1080}, 1));
    const hud_layout::HudFrame& f = *play.hud.kept_frame;
    const auto& slot = f.slots[3];
    // One pixel in from the corner is inside the cell whatever way its edges are counted.
    const auto hit = hit_at(play, slot.rect.x + 1, slot.rect.y + 1);
    ASSERT_TRUE(hit.has_value());
    // The argument is the cell's own slot number, not its place in the list, so the test reads it
    // from the cell.
    EXPECT_EQ(*hit, (HudAction{4, slot.slot}));
    // Half-open: a cell's right edge is not in it.
    const auto edge = hit_at(play, slot.rect.x + slot.rect.width, slot.rect.y + 1);
    // Another piece may begin at that edge, so a hit is allowed as long as it is not the same
    // slot.
    EXPECT_TRUE(!edge || *edge != (HudAction{4, slot.slot}));
    const hud_layout::Rect glance = hud_layout::glance_second_rect(f);
    EXPECT_EQ(hit_at(play, glance.x + 1, glance.y + 1), (HudAction{1, 0}));
    // The glance is not taken under an open panel.
    play.panel_open = 1;
    play.panel = play::panel_kind::Items{};
    // With the items panel open nothing of the HUD is hit. With the chat panel, next, the glance
    // is still refused but the slots answer.
    EXPECT_FALSE(hit_at(play, glance.x + 1, glance.y + 1).has_value());
    play.panel = play::panel_kind::Chat{};
    EXPECT_FALSE(hit_at(play, glance.x + 1, glance.y + 1).has_value());
    EXPECT_EQ(hit_at(play, slot.rect.x + 1, slot.rect.y + 1), (HudAction{4, slot.slot}));
    EXPECT_FALSE(hit_at(play, NAN, 3).has_value());
}

// A pointer move records the HUD piece under it as the hover that the HUD tints: a slot by
// its index, nothing off the HUD, and nothing without a character.
TEST(HitAt, PointerMoveSetsTheHudHover) {
    play::Play play = with_character();
    ASSERT_TRUE(compose(play, {1920, 1080}, 1));
    const auto& slot = play.hud.kept_frame->slots[5];
    play.panel_pointer_move({slot.rect.x + 2, slot.rect.y + 2});
    EXPECT_EQ(play.hud.hover, (HudTarget{kSlotItem, slot.slot}));
    EXPECT_EQ(play.pointer, (std::array<float, 2>{slot.rect.x + 2, slot.rect.y + 2}));
    const hud_layout::Rect glance = hud_layout::glance_second_rect(*play.hud.kept_frame);
    play.panel_pointer_move({glance.x + 1, glance.y + 1});
    EXPECT_EQ(play.hud.hover, (HudTarget{1, 0}));
    play.panel_pointer_move({-50, -50});
    EXPECT_EQ(play.hud.hover, HudTarget{});
    play.panel_pointer_move({slot.rect.x + 2, slot.rect.y + 2});
    // The kept frame still holds the slot's rectangle, so it is the missing character alone that
    // must clear the hover at a point that gave one before.
    play.snapshot.character.reset();
    play.panel_pointer_move({slot.rect.x + 2, slot.rect.y + 2});
    EXPECT_EQ(play.hud.hover, HudTarget{});
}

// The chat panel open with the HUD's keys, the HUD composed once so that its frame is kept.
play::Play with_keys(std::array<float, 2> size) {
    play::Play play = with_character();
    play.open_keyboard(std::nullopt, true);
    // A function that returns a value cannot use the ASSERT macros, so a failed compose is only
    // recorded here.
    EXPECT_TRUE(compose(play, size, 1).has_value());
    return play;
}

// Counts the keys from the rows themselves, as a figure to hold the number of key rectangles
// against.
std::size_t key_rows(const play::Play& play) {
    return static_cast<std::size_t>(std::ranges::count_if(
        play.rows, [](const play::PanelRow& r) { return play::is_key_row(r.action); }));
}

TEST(Compose, DrawsTheKeyboardKeysOverTheHud) {
    play::Play play = with_keys({1920, 1080});
    const auto rects = play::keyboard_rects(play, {1920, 1080}, 1);
    ASSERT_EQ(rects.size(), key_rows(play));
    // Guards against an empty or nearly empty keyboard, with which the loop below would pass
    // without checking much.
    ASSERT_GT(rects.size(), 40u);
    for (const auto& [row, r] : rects) {
        ASSERT_LT(row, play.rows.size());
        EXPECT_TRUE(play::is_key_row(play.rows[row].action)) << row;
        EXPECT_FALSE(std::holds_alternative<play::row::ChatField>(play.rows[row].action));
    }
    // The keys sit over the bar, not on it.
    EXPECT_LE(rects.back().second.y + rects.back().second.height, play.hud.kept_frame->bar->y);

    const auto with = compose(play, {1920, 1080}, 1);
    // Only the keys are switched off; the chat panel stays open, so the two frames differ by the
    // keys alone and their counts can be compared. The rows have to be rebuilt for the change to
    // show.
    play.keyboard_open = 0;
    play.rebuild_rows();
    const auto without = compose(play, {1920, 1080}, 1);
    ASSERT_TRUE(with && without);
    // One surface and one label a key, and the focused key's ring.
    EXPECT_EQ(with->surfaces.size(), without->surfaces.size() + rects.size() + 1);
    // A key without a label would add a surface but no text, so this holds only if each key has a
    // label.
    EXPECT_EQ(with->texts.size(), without->texts.size() + rects.size());

    play.keyboard_open = 1;
    play.rebuild_rows();
    // Focus goes to the first key so that the ring's place in the surface list is known.
    play.focus = rects.front().first;
    const float o = play::keyboard_unit(play, {1920, 1080}, 1);
    for (const bool day : {false, true}) {
        play.hud.day = day;
        const auto frame = compose(play, {1920, 1080}, 1);
        ASSERT_TRUE(frame);
        const ui::Rect& first = rects.front().second;
        // The key is found by its exact rectangle, since surfaces carry no name.
        const auto key = std::ranges::find_if(frame->surfaces, [&](const front::FrontSurface& f) {
            return f.rect == front::Rect{first.x, first.y, first.width, first.height};
        });
        ASSERT_NE(key, frame->surfaces.end());
        EXPECT_EQ(key->fill, day ? parts::rgba(232, 230, 216) : parts::rgba(46, 61, 53));
        EXPECT_FLOAT_EQ(key->border[3], day ? 0.533f : 0.361f);
        EXPECT_FLOAT_EQ(key->radius, 11 * o);
        EXPECT_FLOAT_EQ(key->border_width, o);
        // The ring is pushed directly after its key, so the next surface must be it.
        const front::FrontSurface& ring = *(key + 1);
        EXPECT_EQ(ring.rect, (front::Rect{first.x - 2 * o, first.y - 2 * o, first.width + 4 * o, first.height + 4 * o}));
        EXPECT_EQ(ring.fill[3], 0.0f);
        EXPECT_EQ(ring.border, day ? parts::rgba(40, 93, 81) : parts::rgba(141, 203, 185));
        EXPECT_FLOAT_EQ(ring.border_width, 2 * o);
        // Drawn after the HUD, whose key caps may read the same.
        const auto label = std::ranges::find(std::ranges::reverse_view(frame->texts),
                                             play.rows[rects.front().first].label, &front::FrontText::text);
        ASSERT_NE(label, std::ranges::reverse_view(frame->texts).end());
        // With a text scale of 1 the label is 20 units high, which also says that the first key's
        // label fits without being made smaller.
        EXPECT_FLOAT_EQ(label->size, 20 * o);
        EXPECT_EQ(label->colour, day ? parts::rgba(36, 51, 42) : parts::rgba(243, 240, 225));
    }
}

TEST(HitAt, TheKeysTakeThePointBeforeTheHud) {
    // On a small surface the keys cover HUD pieces.
    play::Play play = with_keys({640, 480});
    std::size_t covered = 0;
    for (const auto& [row, r] : play::keyboard_rects(play, {640, 480}, 1)) {
        const float x = r.x + r.width / 2;
        const float y = r.y + r.height / 2;
        EXPECT_EQ(play.row_at({x, y}), std::optional<std::uint64_t>(row));
        EXPECT_FALSE(hit_at(play, x, y).has_value()) << row;
        // The same point is tried again with the keys gone, to learn whether a HUD piece lay under
        // the key. Both switches need the rows rebuilt.
        play.keyboard_open = 0;
        play.rebuild_rows();
        if (hit_at(play, x, y)) ++covered;
        play.keyboard_open = 1;
        play.rebuild_rows();
    }
    // Without at least one such overlap the test would pass even if the keys did not go first.
    EXPECT_GT(covered, 0u) << "no key lies over a HUD piece";
    // Without its keys the chat panel has no rows to hit.
    play.keyboard_open = 0;
    play.rebuild_rows();
    // The panel is still the chat panel here, so it is the lack of key rows that leaves the list
    // empty.
    EXPECT_TRUE(play::keyboard_rects(play, {640, 480}, 1).empty());
}

TEST(KeyboardKeys, ATinyOrOddSurfaceGivesFiniteKeys) {
    // A surface of a single pixel, a text scale that is NaN, and a narrow tall surface with double
    // text.
    for (const auto& [size, scale] : {std::pair{std::array<float, 2>{1, 1}, 1.0f},
                                      std::pair{std::array<float, 2>{1920, 1080}, NAN},
                                      std::pair{std::array<float, 2>{300, 2000}, 2.0f}}) {
        play::Play play = with_keys(size);
        const auto rects = play::keyboard_rects(play, size, scale);
        // Odd sizes may shrink the keys but must not drop any.
        EXPECT_EQ(rects.size(), key_rows(play));
        for (const auto& [row, r] : rects) {
            EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << row;
            EXPECT_GE(r.width, 0.0f);
            EXPECT_GE(r.height, 0.0f);
        }
        const auto frame = compose(play, size, scale);
        ASSERT_TRUE(frame);
        // Covers the HUD's own texts as well as the key labels.
        for (const front::FrontText& t : frame->texts) EXPECT_TRUE(std::isfinite(t.size));
    }
    // An infinite width yields no keys at all, rather than keys at infinite places.
    EXPECT_TRUE(play::keyboard_rects(with_keys({100, 100}), {INFINITY, 100}, 1).empty());
}

TEST(ApplyHudAction, SingleTabCycles) {
    play::Play play = with_character();
    // A phone held upright with large text shows one tab.
    play.hud.chat.shown = true;
    play.hud_metrics.device_class = hud_layout::kSystemSafeArea;
    // `select_tab` lays the HUD out from the size and scale in the state. No frame is composed in
    // this test, so they are set by hand.
    play.hud.size = {600, 1200};
    play.hud.text_scale = 2;
    const auto frame = hud_layout::hud_frame(compose_metrics(play, play.hud.size, play.hud.text_scale));
    // The cycle exists only with a single tab, so the layout is checked before the steps are.
    ASSERT_EQ(frame.chat_tabs.size(), 1u);
    std::vector<int> tabs;
    for (int i = 0; i < 4; ++i) {
        apply_hud_action(play, {9, 0}, 0);
        // Written as a tab number: 0 for the unfiltered view, otherwise the channel's number plus
        // 1. The argument stays 0 throughout, so the steps can only come from the state.
        tabs.push_back(play.hud.chat.filtered ? static_cast<int>(play.hud.chat.channel) + 1 : 0);
    }
    // Say, Whisper, System and back to the unfiltered view, which is where the state starts.
    EXPECT_EQ(tabs, (std::vector<int>{1, 2, 3, 0}));
}

// One play state runs through all the steps, so each depends on what the ones before it left, and
// their order matters.
TEST(ApplyHudAction, TabsChannelsAndPhrases) {
    play::Play play = with_character();
    play.hud.chat.unread = {4, 5, 6};
    play.hud.chat.scroll_back = 2;
    apply_hud_action(play, {9, 2}, 0);  // four tabs: Whisper
    EXPECT_TRUE(play.hud.chat.filtered);
    EXPECT_EQ(play.hud.chat.channel, play::ChatChannel::Whisper);
    // Tab 2 is channel 1, so only the middle count is cleared.
    EXPECT_EQ(play.hud.chat.unread, (std::array<std::uint64_t, 3>{4, 0, 6}));
    EXPECT_EQ(play.hud.chat.scroll_back, 0u) << "a tab shows its newest line";
    // 7 is cut to 3, which is channel 2.
    apply_hud_action(play, {9, 7}, 0);  // past the last tab: System
    EXPECT_EQ(play.hud.chat.channel, play::ChatChannel::System);
    play.hud.chat.scroll_back = 3;
    // On the system channel the action returns early, which is why the scroll position set just
    // before must survive.
    apply_hud_action(play, {15, 0}, 0);
    EXPECT_EQ(play.hud.chat.channel, play::ChatChannel::System) << "the system channel has no other";
    EXPECT_EQ(play.hud.chat.scroll_back, 3u);
    // The unfiltered view clears all three counts at once and leaves the system channel for Say.
    apply_hud_action(play, {9, 0}, 0);
    EXPECT_FALSE(play.hud.chat.filtered);
    EXPECT_EQ(play.hud.chat.channel, play::ChatChannel::Say);
    EXPECT_EQ(play.hud.chat.unread, (std::array<std::uint64_t, 3>{}));
    play.hud.chat.scroll_back = 4;
    apply_hud_action(play, {15, 0}, 0);
    EXPECT_EQ(play.hud.chat.channel, play::ChatChannel::Whisper);
    EXPECT_EQ(play.hud.chat.scroll_back, 0u) << "the other channel shows its newest line";
    // Back from Whisper to Say, so the phrase that follows starts from the public channel.
    apply_hud_action(play, {15, 0}, 0);
    apply_hud_action(play, {14, 1}, 0);
    EXPECT_EQ(play.edit_text, strings::text("hud_quick_thanks"));
    apply_hud_action(play, {14, 3}, 0);
    EXPECT_EQ(play.edit_text, strings::text("hud_quick_thanks")) << "no fourth phrase";
    // The pin opens the chat when it goes on and only unpins when it goes off.
    apply_hud_action(play, {11, 0}, 0);
    EXPECT_TRUE(play.hud.chat.pinned);
    EXPECT_TRUE(play.hud.chat.shown);
    // Hidden by hand, so the check can tell unpinning from the pin's other effect of showing the
    // box.
    play.hud.chat.shown = false;
    apply_hud_action(play, {11, 0}, 0);
    EXPECT_FALSE(play.hud.chat.pinned);
    EXPECT_FALSE(play.hud.chat.shown);
}

TEST(ApplyHudAction, SlotsTogglesAndRoll) {
    play::Play play = with_character();
    apply_hud_action(play, {4, 2}, 0);
    apply_hud_action(play, {4, 24}, 0);  // past the bar
    play.hud.slots[5].state = 1;
    apply_hud_action(play, {4, 5}, 0);
    // Of the three presses only slot 2 is queued: 24 lies outside the bar and slot 5 is in state
    // 1.
    ASSERT_EQ(play.hud.pending_use.size(), 1u);
    EXPECT_EQ(play.hud.pending_use.front(), (std::pair<std::uint64_t, std::uint64_t>{4, 2}));
    apply_hud_action(play, {6, 0}, 0);
    apply_hud_action(play, {6, 0}, 0);
    apply_hud_action(play, {6, 0}, 0);
    // Three steps through three tiers end where they began.
    EXPECT_EQ(play.hud.tier_choice, 0);
    // The popup starts out open, so the first toggle closes it.
    EXPECT_TRUE(play.hud.glance_popup);
    apply_hud_action(play, {0, 0}, 0);
    EXPECT_FALSE(play.hud.glance_popup);
    apply_hud_action(play, {99, 0}, 0);  // unknown kinds do nothing
    play.hud.roll.state = 2;
    // Reason 1 picks the second text of the table.
    play.hud.roll.reason = 1;
    apply_hud_action(play, {21, 0}, 0);
    EXPECT_EQ(play.hud.notice, strings::text("hud_roll_swimming"));
    EXPECT_FALSE(play.hud.roll_request);
    // In state 0 the press becomes a request instead of a notice.
    play.hud.roll.state = 0;
    apply_hud_action(play, {21, 0}, 0);
    EXPECT_TRUE(play.hud.roll_request);
    apply_hud_action(play, {18, 0}, 0);
    EXPECT_EQ(play.panel_open, 1);
    // With a current character the bags button opens the items; without one it would open the
    // characters.
    EXPECT_TRUE(std::holds_alternative<play::panel_kind::Items>(play.panel));
}

TEST(BindingForKey, PlainRowsAndTheDpad) {
    const std::vector<settings::Binding> rows{
        {Control::gamepad_left, settings::BindingContext::any, 1, settings::target::Action{30}},
        {Control::gamepad_left, settings::BindingContext::any, 0, settings::target::Action{31}},
        {Control::keyboard_enter, settings::BindingContext::any, 0, settings::target::Action{255}},
        {Control::keyboard_space, settings::BindingContext::any, 0, settings::target::Macro{7}},
    };
    const auto code = [](Control c) { return static_cast<std::uint32_t>(c); };
    // The D-pad's left is read as the stick's left, so both controls give the same row.
    EXPECT_EQ(hud_input::binding_for_key(rows, code(Control::gamepad_dpad_left)), (std::pair{true, 31u}));
    EXPECT_EQ(hud_input::binding_for_key(rows, code(Control::gamepad_left)), (std::pair{true, 31u}));
    // The row exists, but its action 255 means that nothing is bound.
    EXPECT_FALSE(hud_input::binding_for_key(rows, code(Control::keyboard_enter)).has_value());
    // The false marks the number as a macro's, not an action's.
    EXPECT_EQ(hud_input::binding_for_key(rows, code(Control::keyboard_space)), (std::pair{false, 7u}));
    EXPECT_FALSE(hud_input::binding_for_key({}, code(Control::keyboard_space)).has_value());
}

TEST(FindSpanContaining, AdvancesPastTheCell) {
    // The last two cells share one square, so only the cursor can tell them apart.
    const std::vector<hud_layout::SlotCell> cells{{{0, 0, 10, 10}, 0}, {{20, 0, 10, 10}, 1}, {{20, 0, 10, 10}, 2}};
    const std::span<const hud_layout::SlotCell> span(cells);
    auto cursor = span.begin();
    const hud_layout::SlotCell* hit = layout::find_span_containing(cursor, span.end(), 25, 5);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->slot, 1u);
    // The search resumes behind cell 1 and finds its twin; the call after that reaches the end and
    // finds nothing.
    EXPECT_EQ(layout::find_span_containing(cursor, span.end(), 25, 5)->slot, 2u);
    EXPECT_EQ(layout::find_span_containing(cursor, span.end(), 25, 5), nullptr);
}

// The pad's focus and the pointer's press are drawn from the play state each frame: the
// focused slot gets the accent outline, and only while the pad or keyboard drives the HUD.
TEST(Compose, APadFocusedSlotShowsTheAccentOutline) {
    // Accepts any accent-bordered surface that encloses the slot, so the outline's exact margin
    // and width are left open.
    const auto outlined = [](const front::FrontFrame& f, const auto& slot) {
        const parts::HudTheme& theme = parts::night_theme();
        return std::ranges::any_of(f.surfaces, [&](const front::FrontSurface& s) {
            const auto& [x, y, w, h] = s.rect;
            return s.border == theme.accent && s.border_width > 0.0f && x <= slot.x && y <= slot.y &&
                   x + w >= slot.x + slot.width && y + h >= slot.y + slot.height;
        });
    };
    struct Case {
        std::uint8_t input_kind;
        bool focused;
        bool outline;
    };
    // Input kind 1 is the gamepad. The second case takes the focus away and the third keeps it but
    // changes the input kind, so each shows one condition failing by itself.
    for (const Case c : {Case{1, true, true}, Case{1, false, false}, Case{3, true, false}}) {
        SCOPED_TRACE(::testing::Message() << int(c.input_kind) << " " << c.focused);
        play::Play play = with_character();
        play.hud.input_kind = c.input_kind;
        // The kind is held twice, in the HUD state and in the metrics the layout reads, and the
        // two have to agree.
        play.hud_metrics.input_kind = c.input_kind;
        play.hud_focus = c.focused ? HudAction{4, 0} : kNoHudAction;
        // `compose` only draws what the state holds, so the refresh has to run first.
        refresh(play, 0.0, SkyState{}, false, MacroBook{}, {}, HudClock::now());
        const std::optional<front::FrontFrame> frame = compose(play, {1920, 1080}, 1);
        ASSERT_TRUE(frame.has_value());
        const auto& slots = play.hud.kept_frame->slots;
        // Looked up by slot number, because the order of the cells is up to the layout.
        const auto first = std::ranges::find_if(slots, [](const hud_layout::SlotCell& s) { return s.slot == 0; });
        ASSERT_NE(first, slots.end());
        EXPECT_EQ(outlined(*frame, first->rect), c.outline);
    }
}

// The wheel and the pointer find the chat box where it was drawn, and nowhere once it hides.
TEST(Compose, KeepsTheChatBoxWhereItWasDrawn) {
    play::Play play = with_character();
    play.hud.chat.shown = true;
    ASSERT_TRUE(compose(play, {1920, 1080}, 1).has_value());
    ASSERT_TRUE(play.hud.chat.rect.has_value());
    const auto& box = play.hud.kept_frame->chat_box;
    EXPECT_EQ(play.hud.chat.rect->x, box.x);
    EXPECT_EQ(play.hud.chat.rect->width, box.width);
    play.hud.chat.shown = false;
    ASSERT_TRUE(compose(play, {1920, 1080}, 1).has_value());
    // The rectangle from the first frame must be gone, or the wheel would still find a box that is
    // no longer drawn.
    EXPECT_FALSE(play.hud.chat.rect.has_value());
}

// The chat box fades in over 0.2 s from the frame the chat's clocks first see it open, whether
// typing or a click opened it; an idle input fades out over 0.2 s before it closes itself.
// With reduced motion each fade is at its end at once.
TEST(Compose, TheChatBoxFadesInAndOutOnTheChatsClock) {
    const std::string line = "The gate opens at dawn.";
    const HudClock::time_point t0 = HudClock::now();
    // The alpha of the chat line drawn in the frame of `now`; -1 when it is not drawn.
    const auto alpha = [&](play::Play& play, HudClock::time_point now) {
        // The clocks move only when advanced, and the drawing reads what they leave, so each
        // sample advances first and then composes.
        chat_timers::advance(play, now, false);
        const std::optional<front::FrontFrame> f = compose(play, {1920, 1080}, 1);
        if (!f) return -1.0f;
        const auto t = std::ranges::find(f->texts, line, &front::FrontText::text);
        return t == f->texts.end() ? -1.0f : t->colour[3];
    };
    struct Case {
        const char* what;
        bool typing;
        bool reduced;
    };
    for (const Case& c : {Case{"opened by typing", true, false}, Case{"opened by a click", false, false},
                          Case{"typing, reduced motion", true, true}}) {
        SCOPED_TRACE(c.what);
        play::Play play = with_character();
        play.hud.reduced_motion = c.reduced;
        play.post_chat_notice(line);
        // Run once while the box is still closed, so that the frame at t0 is the first to see it
        // open.
        chat_timers::advance(play, t0 - 1s, false);
        if (c.typing) {
            play.open_keyboard(std::nullopt, false);
        } else {
            apply_hud_action(play, HudAction{10, 0}, 0);
        }
        ASSERT_TRUE(play.hud.chat.open || play.hud.chat.shown);
        const float first = alpha(play, t0);
        const float later = alpha(play, t0 + 100ms);
        const float full = alpha(play, t0 + 1s);
        ASSERT_GT(full, 0.5f);
        EXPECT_NEAR(first, c.reduced ? full : 0.0f, 1e-4f);
        // Halfway through the 0.2 s fade the line has 0.875 of its alpha, which is 1 less the cube
        // of 0.5: the fade starts fast and slows down.
        EXPECT_NEAR(later, c.reduced ? full : 0.875f * full, 1e-3f);
        // The rest is about an input that closes itself, so the box opened by a click has no part
        // in it.
        if (!c.typing || c.reduced) continue;
        // Left untouched for 8 s the input starts its close fade, and is gone 0.2 s later.
        EXPECT_NEAR(alpha(play, t0 + 8s), full, 1e-4f);
        // Halfway out, 0.125 is left, the cube of 0.5, so the closing fade also drops quickly at
        // first.
        EXPECT_NEAR(alpha(play, t0 + 8s + 100ms), 0.125f * full, 1e-3f);
        // The value is not needed; the call lets the clocks reach the end of the fade and close
        // the panel.
        alpha(play, t0 + 8s + 200ms);
        EXPECT_EQ(play.panel_open, 0);
        EXPECT_FALSE(play.hud.chat.shown);
    }
}

// While the idle input fades out and closes itself, a pinned box stays drawn in full and only
// the input fades; an unpinned box fades out with its input, as it goes with it.
TEST(Compose, APinnedBoxStaysWhileItsInputClosesItself) {
    const std::string line = "The gate opens at dawn.";
    const HudClock::time_point t0 = HudClock::now();
    // Each field stays at -1 when its piece is not in the frame, which sets a missing piece apart
    // from one drawn fully clear.
    struct Drawn {
        float line = -1;   // the chat line's alpha
        float panel = -1;  // the box's fill alpha
        float field = -1;  // the text field's fill alpha
    };
    const auto drawn = [&](play::Play& play, HudClock::time_point now) {
        chat_timers::advance(play, now, false);
        Drawn d;
        const std::optional<front::FrontFrame> f = compose(play, {1920, 1080}, 1);
        if (!f) return d;
        const hud_layout::HudFrame& kept = *play.hud.kept_frame;
        const auto on = [](const front::FrontSurface& s, const hud_layout::Rect& r) {
            return s.rect == front::Rect{r.x, r.y, r.width, r.height};
        };
        if (const auto t = std::ranges::find(f->texts, line, &front::FrontText::text); t != f->texts.end()) {
            d.line = t->colour[3];
        }
        for (const front::FrontSurface& s : f->surfaces) {
            // Only the first surface with the rectangle counts, so one drawn later at the same
            // place cannot replace the value.
            if (d.panel < 0 && on(s, kept.chat_box)) d.panel = s.fill[3];
            if (d.field < 0 && kept.chat_input && on(s, *kept.chat_input)) d.field = s.fill[3];
        }
        return d;
    };
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "not pinned");
        play::Play play = with_character();
        play.post_chat_notice(line);
        chat_timers::advance(play, t0 - 1s, false);
        // Pinning also shows the box, so in this case it is already on the screen before the input
        // opens.
        if (pinned) apply_hud_action(play, HudAction{11, 0}, 0);
        play.open_keyboard(std::nullopt, false);
        drawn(play, t0);  // the box's fade in starts
        // A full second is well past the fade in, so these values serve as the measure for the
        // later ones.
        const Drawn full = drawn(play, t0 + 1s);
        ASSERT_GT(full.line, 0.5f);
        ASSERT_GT(full.panel, 0.5f);
        ASSERT_GT(full.field, 0.5f);
        // Left untouched for 8 s the close fade starts; halfway through it:
        drawn(play, t0 + 8s);
        const Drawn closing = drawn(play, t0 + 8s + 100ms);
        EXPECT_NEAR(closing.field, 0.125f * full.field, 1e-3f) << "the input fades either way";
        EXPECT_NEAR(closing.line, pinned ? full.line : 0.125f * full.line, 1e-3f);
        EXPECT_NEAR(closing.panel, pinned ? full.panel : 0.125f * full.panel, 1e-3f);
        // Closed: the pinned box is drawn on at full, the other one is gone.
        const Drawn closed = drawn(play, t0 + 8s + 200ms);
        EXPECT_EQ(play.panel_open, 0);
        // The box outlives its input only when pinned.
        EXPECT_EQ(play.hud.chat.shown, pinned);
        EXPECT_LT(closed.field, 0.0f) << "no text field once the input closed";
        if (pinned) {
            EXPECT_NEAR(closed.line, full.line, 1e-4f);
            EXPECT_NEAR(closed.panel, full.panel, 1e-4f);
        }
    }
}

// The roll cooldown's bars, on the key hint pill and on the touch button: the exact seconds
// left over the cooldown's length, or the shown tenths with reduced motion.
TEST(Compose, TheRollCooldownBarsFollowTheShownTenthsWithReducedMotion) {
    struct Case {
        const char* what;
        bool touch;
        bool reduced;
        float shown;
    };
    // 1.23 s left of 2 s fills 0.615 of the track. With reduced motion the time is first rounded
    // up to 1.3, which fills 0.65.
    for (const Case& c : {Case{"pill", false, false, 1.23f}, Case{"pill, reduced motion", false, true, 1.3f},
                          Case{"touch", true, false, 1.23f}, Case{"touch, reduced motion", true, true, 1.3f}}) {
        SCOPED_TRACE(c.what);
        play::Play play = with_character();
        play.hud.touch_input = c.touch;
        play.hud.reduced_motion = c.reduced;
        // State 1 is the cooldown, followed by the reason, the seconds left and the full length.
        play.hud.roll = RollState{1, 0, 1.23f, 2.0f};
        // The hints are filled in by hand because no refresh runs in this test.
        play.hud.roll_hint = "Alt \u00b7 Roll";
        play.hud.jump_hint = "Space \u00b7 Jump";
        const std::optional<front::FrontFrame> f = compose(play, {1920, 1080}, 1);
        ASSERT_TRUE(f);
        const hud_layout::HudFrame& kept = *play.hud.kept_frame;
        const float u = kept.unit;
        std::optional<hud_layout::Rect> button = kept.roll_button;
        // Without touch the roll control is the pill beside the bar, when the layout has one.
        if (!c.touch && kept.bar_buttons) button = kept.bar_buttons->roll;
        ASSERT_TRUE(button);
        // The track lies along the button's foot: 3 u tall 6 u up on the touch button, 2 u
        // tall 5 u up on the pill; the bar is drawn over it from its left end.
        const float height = c.touch ? 3 * u : 2 * u;
        const float y = button->y + button->height - (c.touch ? 6 * u : 5 * u);
        // The track is recognised by its top, its height and its left end 8 units in from the
        // button's edge, with a little slack for rounding.
        const auto track = std::ranges::find_if(f->surfaces, [&](const front::FrontSurface& s) {
            return std::fabs(s.rect[1] - y) < 0.01f && std::fabs(s.rect[3] - height) < 0.01f &&
                   std::fabs(s.rect[0] - (button->x + 8 * u)) < 0.01f;
        });
        ASSERT_NE(track, f->surfaces.end());
        // The bar is drawn straight after its track, so it is the next surface.
        const auto bar = std::next(track);
        ASSERT_NE(bar, f->surfaces.end());
        EXPECT_EQ(bar->rect[0], track->rect[0]);
        // Measured against the track's width, so the check holds for either button's size.
        EXPECT_NEAR(bar->rect[2], c.shown / 2.0f * track->rect[2], 1e-3f);
    }
}

}  // namespace
}  // namespace qm::world_hud
