// test-labels: world_menu walk verification
#include "qm_client/walk/menu/menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/controller_notice.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::menu {
namespace {

using namespace std::chrono_literals;
using settings::Control;

// A walk with a character in the world on a 1920 x 1080 desktop, its HUD laid out once.
struct MenuTest : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");

    // Puts the character in play and sets the window size, but composes no HUD frame. A test that
    // draws the sheet has to compose one first, through lay_out_hud or on its own.
    void SetUp() override {
        play::Play& play = walk.play.emplace(play::Play::create({}, {}));
        Character ada;
        ada.id = 7;
        ada.name = "Ada";
        play.snapshot.character = ada;
        play.snapshot.characters = {ada};
        play.panel_open = 0;
        play::note_window(play, 1920, 1080, 1.0);
    }

    // Valid only while `walk.play` holds a value; the tests that reset it go through `walk.play`
    // afterwards.
    play::Play& play() { return *walk.play; }

    // The HUD's frame, which the sheet is laid out against.
    void lay_out_hud() { ASSERT_TRUE(world_hud::compose(play(), {1920, 1080}, 1).has_value()); }

    // Counts the Logout actions waiting in the play state's queue, so a test can tell none from
    // exactly one.
    std::size_t logouts() const {
        return static_cast<std::size_t>(std::ranges::count_if(walk.play->pending_actions, [](const play::PendingAction& a) {
            return std::holds_alternative<play_intent::Logout>(a.action);
        }));
    }
};

TEST(MenuItems, TheListFollowsThePlayStateAndTheDevice) {
    struct Case {
        bool quit, map;
        std::vector<MenuEntry> items;
    };
    // Each flag removes one number and leaves the order of the rest alone: without the map 1 is
    // missing, without quit 6 is. From the first gap on, an entry's number and its position
    // differ: in {0, 2, 3, 4, 5} Settings is entry 2 at index 1.
    const Case cases[] = {
        {true, true, {0, 1, 2, 3, 4, 5, 6}},
        {false, true, {0, 1, 2, 3, 4, 5}},
        {true, false, {0, 2, 3, 4, 5, 6}},
        {false, false, {0, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_items(c.quit, c.map), c.items) << c.quit << c.map;
    // The order fixes the focus indexes of the confirmation page: 0 is Log out (8) and 1 is Cancel
    // (7).
    EXPECT_EQ(confirm_items(), (std::vector<MenuEntry>{8, 7}));
}

TEST_F(MenuTest, OnlyADesktopOffersQuitAndAWalkWithoutPlayHasNoMap) {
    EXPECT_EQ(walk_items(walk), (std::vector<MenuEntry>{0, 1, 2, 3, 4, 5, 6}));
    for (const std::uint8_t device : {hud_layout::kTv, hud_layout::kSystemSafeArea}) {
        // The list is worked out from the device class at each call, so changing the class is
        // enough and nothing has to be reopened.
        play().hud_metrics.device_class = device;
        EXPECT_EQ(walk_items(walk), (std::vector<MenuEntry>{0, 1, 2, 3, 4, 5})) << int{device};
    }
    // With no play state there is no device class to read either, so Quit goes together with the
    // map.
    walk.play.reset();
    EXPECT_EQ(walk_items(walk), (std::vector<MenuEntry>{0, 2, 3, 4, 5}));
}

TEST(MenuTitles, EveryEntryHasItsLabelAndAnUnknownOneReadsLogOut) {
    // Entries 5 and 8 share a label: 5 is the row that leads to the confirmation and 8 is the
    // button that confirms. 200 is no entry at all and shows the fallback.
    const std::pair<MenuEntry, std::string> cases[] = {
        {0, "Resume"}, {1, "Map"},    {2, "Settings"}, {3, "Controls"}, {4, "Macros"}, {5, "Log out"},
        {6, "Quit"},   {7, "Cancel"}, {8, "Log out"},  {9, "Close"},    {200, "Log out"},
    };
    for (const auto& [e, title] : cases) EXPECT_EQ(entry_title(e), title) << int{e};
}

TEST_F(MenuTest, WithoutACharacterInPlayNothingOpensTheMenu) {
    // First the play state exists without a character, then at the end of the test there is no
    // play state at all. Both have to be refused, since the menu exists only for a character in
    // the world.
    play().snapshot.character.reset();
    EXPECT_FALSE(toggle(walk, kActionToggleMenu));
    EXPECT_FALSE(toggle(walk, kActionCancelOrMenu));
    EXPECT_FALSE(handle_control(walk, code(Control::keyboard_escape), true, kActionCancelOrMenu));
    EXPECT_FALSE(walk.menu.is_open);
    walk.play.reset();
    EXPECT_FALSE(toggle(walk, kActionToggleMenu));
}

TEST_F(MenuTest, BackOpensTheMenuOnlyWithNothingElseOpen) {
    bool map = false, calendar = false;
    int map_toggles = 0;
    // The hooks capture the locals by reference, so setting `map` or `calendar` changes what the
    // menu sees at its next question.
    walk.screens.map_open = [&](const walk::Walk&) { return map; };
    // The hook flips the map, so a call made while the map is closed would open it. That is why
    // the calls are counted as well as the final state.
    walk.screens.toggle_map = [&](walk::Walk&) {
        ++map_toggles;
        map = !map;
    };
    walk.screens.calendar_open = [&](const walk::Walk&) { return calendar; };
    walk.screens.calendar_key = [&](walk::Walk&, hud_input::CalendarKey key) {
        if (key == hud_input::CalendarKey::close) calendar = false;
    };
    struct Case {
        const char* name;
        bool map, calendar, panel, focus, opens;
    };
    const Case cases[] = {
        {"nothing open", false, false, false, false, true},
        {"world map", true, false, false, false, false},
        {"calendar", false, true, false, false, false},
        {"play panel", false, false, true, false, false},
        {"HUD focus", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves the menu open. Without a new state the next toggle would close it
        // instead of testing whether it may open.
        walk.menu = MenuState{};
        map = c.map;
        calendar = c.calendar;
        play().panel_open = c.panel ? 1 : 0;
        // Any value other than kNoHudAction stands for a focused HUD element.
        play().hud_focus = c.focus ? world_hud::HudAction{2, 0} : world_hud::kNoHudAction;
        // A false result means the menu did not take the action, so the same press can still serve
        // whatever is open.
        EXPECT_EQ(toggle(walk, kActionCancelOrMenu), c.opens);
        EXPECT_EQ(walk.menu.is_open, c.opens);
    }
    // The menu key closes the map and the calendar and opens the menu all the same.
    walk.menu = MenuState{};
    // The last case left the HUD focus set, so the panel and the focus are put back too and only
    // the map and the calendar are open.
    map = calendar = true;
    play().panel_open = 0;
    play().hud_focus = world_hud::kNoHudAction;
    map_toggles = 0;
    EXPECT_TRUE(toggle(walk, kActionToggleMenu));
    EXPECT_TRUE(walk.menu.is_open);
    EXPECT_FALSE(map);
    EXPECT_FALSE(calendar);
    // One toggle closes the map; a second one would have opened it again.
    EXPECT_EQ(map_toggles, 1);
}

TEST_F(MenuTest, OpeningStopsTheCharacterAndResumeReshowsOnlyAShownPanel) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "panel shown" : "panel hidden");
        walk.menu = MenuState{};
        // Unlike the cancel-or-menu action, the toggle opens the menu over a shown panel, which
        // makes the shown case possible.
        play().panel_open = shown ? 1 : 0;
        // Held down again in each pass, because opening the menu clears the movement input.
        walk.input.set_control(code(Control::keyboard_w), 1.0f);
        ASSERT_TRUE(walk.input.has_movement_input());
        ASSERT_TRUE(toggle(walk, kActionToggleMenu));
        EXPECT_FALSE(walk.input.has_movement_input());
        EXPECT_EQ(play().panel_open, 0);
        open_page(walk, entry::resume);
        EXPECT_FALSE(walk.menu.is_open);
        // The menu remembers whether it hid the panel itself. A panel that was hidden before the
        // opening stays hidden after Resume.
        EXPECT_EQ(play().panel_open, shown ? 1 : 0);
    }
}

TEST_F(MenuTest, EscapeOpensAndClosesTheMenuThroughTheHudInput) {
    const std::uint8_t escape = code(Control::keyboard_escape);
    EXPECT_TRUE(hud_input::handle_control(walk, escape, true));
    EXPECT_TRUE(walk.menu.is_open);
    // The release is taken as well, and it makes the next Escape a new press.
    EXPECT_TRUE(hud_input::handle_control(walk, escape, false));
    EXPECT_TRUE(hud_input::handle_control(walk, escape, true));
    EXPECT_FALSE(walk.menu.is_open);
    // Closing keeps a time in `opened_at`, from which the sheet fades out. The map entry clears it
    // instead.
    ASSERT_TRUE(walk.menu.opened_at.has_value());
}

TEST_F(MenuTest, FocusStopsAtTheEndsAndTabMovesForward) {
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    struct Step {
        Control control;
        std::uint64_t focus;
        MenuEntry entry;
    };
    // The full list has seven entries, so index and entry number agree in each step. Up at 0 and
    // the extra Down at 6 stay where they are: the focus does not wrap round.
    const Step steps[] = {
        {Control::keyboard_up, 0, 0},          {Control::keyboard_tab, 1, 1},  {Control::keyboard_down, 2, 2},
        {Control::gamepad_dpad_down, 3, 3},    {Control::remote_right, 4, 4},  {Control::keyboard_down, 5, 5},
        {Control::keyboard_down, 6, 6},        {Control::keyboard_down, 6, 6}, {Control::gamepad_dpad_up, 5, 5},
        {Control::remote_left, 4, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.control));
        // The controls are sent without a bound action, so their meaning comes from the control
        // itself and not from the player's bindings.
        EXPECT_TRUE(handle_control(walk, code(s.control), false, 0));
        EXPECT_EQ(walk.menu.focus_index, s.focus);
        EXPECT_EQ(walk.menu.focus_entry, s.entry);
    }
    // An open menu takes even a control that means nothing to it.
    EXPECT_TRUE(handle_control(walk, code(Control::keyboard_digit1), true, 63));
    EXPECT_TRUE(walk.menu.is_open);
}

TEST_F(MenuTest, TheConfirmationOpensOnCancelAndBackReturnsToLogOut) {
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    open_page(walk, entry::log_out);
    EXPECT_TRUE(walk.menu.confirming);
    // Index 1 is Cancel in the confirmation's order, so an Enter that follows at once does not log
    // out.
    EXPECT_EQ(walk.menu.focus_index, 1u);
    EXPECT_TRUE(walk.menu.confirm_at.has_value());
    // Enter on the focused button is Cancel.
    EXPECT_TRUE(handle_control(walk, code(Control::keyboard_enter), false, 0));
    EXPECT_FALSE(walk.menu.confirming);
    EXPECT_TRUE(walk.menu.is_open);
    EXPECT_EQ(walk.menu.focus_entry, entry::log_out);
    // Back on the list the focus returns to the row that led to the confirmation, which is index 5
    // of the seven.
    EXPECT_EQ(walk.menu.focus_index, 5u);
    // Back from the confirmation, by the pad's back button or the menu action.
    for (const auto& [control, bound, action] :
         {std::tuple{Control::gamepad_back, false, 0u}, std::tuple{Control::keyboard_escape, true, kActionCancelOrMenu}}) {
        // Each pass enters the confirmation again, because the previous way back has left it.
        open_page(walk, entry::log_out);
        EXPECT_TRUE(handle_control(walk, code(control), bound, action));
        EXPECT_FALSE(walk.menu.confirming);
        EXPECT_TRUE(walk.menu.is_open);
        EXPECT_EQ(walk.menu.focus_entry, entry::log_out);
    }
    // The confirmation was left three times, by Enter on Cancel, by the pad's back button and by
    // the menu action, and none of them may register a logout.
    EXPECT_EQ(logouts(), 0u);
}

TEST_F(MenuTest, ConfirmingLogOutClosesTheMenuAndRegistersOneLogout) {
    // A number the test can recognise later in the pending action's `after`.
    walk.action_stamp = 41;
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    open_page(walk, entry::log_out);
    // Moves from Cancel at index 1 to Log out at index 0, so that the Enter below confirms.
    EXPECT_TRUE(handle_control(walk, code(Control::keyboard_left), false, 0));
    EXPECT_EQ(walk.menu.focus_index, 0u);
    EXPECT_TRUE(handle_control(walk, code(Control::keyboard_enter), false, 0));
    EXPECT_FALSE(walk.menu.is_open);
    ASSERT_EQ(logouts(), 1u);
    const play::PendingAction& last = walk.play->pending_actions.back();
    EXPECT_TRUE(std::holds_alternative<play_intent::Logout>(last.action));
    // The logout carries the walk's action stamp from the moment it was registered.
    EXPECT_EQ(last.after, 41u);
}

TEST_F(MenuTest, SettingsAndQuitAskTheDesktopAndLeaveTheMenuOpen) {
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    open_page(walk, entry::settings);
    // The menu only raises a flag here; the walk's frame turns it into a request to show the
    // front.
    EXPECT_TRUE(walk.menu.settings_requested);
    // open_page moves the focus to the entry it acts on, so the list still stands on Settings when
    // the player comes back.
    EXPECT_EQ(walk.menu.focus_index, 2u);
    open_page(walk, entry::quit);
    EXPECT_TRUE(walk.menu.quit_requested);
    // Quit is noted twice, in the menu's state and in the walk itself.
    EXPECT_EQ(walk.quit_request, 1);
    EXPECT_TRUE(walk.menu.is_open);
}

TEST_F(MenuTest, MapControlsAndMacrosCallTheirScreensAndMapNeverFromARemote) {
    int map = 0, controls = 0, macros = 0;
    // Each hook only counts its calls, so the test sees which screen was asked for and how often.
    walk.screens.toggle_map = [&](walk::Walk&) { ++map; };
    walk.screens.open_controls_sheet = [&](walk::Walk&) { ++controls; };
    walk.screens.open_macro_editor = [&](walk::Walk&) { ++macros; };
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    open_page(walk, entry::controls);
    open_page(walk, entry::macros);
    EXPECT_EQ(controls, 1);
    EXPECT_EQ(macros, 1);
    // The controls sheet and the macro editor open over the menu, which stays open beneath them.
    EXPECT_TRUE(walk.menu.is_open);
    // On a remote the map entry does nothing and the menu stays open; the same call on a gamepad
    // opens the map.
    hud_input::switch_input_kind(walk, hud_layout::kRemote);
    open_page(walk, entry::map);
    EXPECT_EQ(map, 0);
    EXPECT_TRUE(walk.menu.is_open);
    hud_input::switch_input_kind(walk, hud_layout::kGamepad);
    open_page(walk, entry::map);
    EXPECT_EQ(map, 1);
    // The map takes the menu's place at once, with no fade.
    EXPECT_FALSE(walk.menu.is_open);
    // With no time left to fade from, nothing of the menu is drawn over the map. An ordinary close
    // keeps the time.
    EXPECT_FALSE(walk.menu.opened_at.has_value());
}

TEST_F(MenuTest, TheCloseButtonsCaptionFollowsTheInputKind) {
    struct Case {
        std::uint8_t kind;
        std::optional<std::string> label;
    };
    // These labels are fixed for the input kind. The keyboard's label depends on the bindings, so
    // below it is only required to exist and not to be empty.
    const Case cases[] = {
        {hud_layout::kGamepad, "Start"},
        {hud_layout::kRemote, "Menu"},
        {hud_layout::kTouch, std::nullopt},
    };
    for (const Case& c : cases) {
        play().hud.input_kind = c.kind;
        const std::optional<Caption> caption = control_caption(walk, play());
        // Compares the labels as optionals, so touch has to give no caption at all rather than an
        // empty one.
        EXPECT_EQ(caption ? std::optional(caption->label) : std::nullopt, c.label) << int{c.kind};
    }
    play().hud.input_kind = hud_layout::kKeyboardMouse;
    const std::optional<Caption> key = control_caption(walk, play());
    ASSERT_TRUE(key.has_value());
    EXPECT_FALSE(key->label.empty());
}

// The player's keys for the menu and the map, from the account copy, stay the sheet's captions
// after the world forgets the session and the character comes back.
TEST_F(MenuTest, TheCaptionsKeepThePlayersKeysAcrossAFreshSession) {
    // Binds K to the menu (59) and J to the map (60) in the account copy, the source the bindings
    // are rebuilt from.
    walk.account_copy.sections["bindings.keyboard_mouse"] = walk_testing::text_copy(
        R"([{"control":"keyboard_k","context":"any","action":59},{"control":"keyboard_j","context":"any","action":60}])");
    // Carries the account copy's rows into `walk.input.bindings`, which the labels below are read
    // from.
    walk::refresh_action_bar(walk);
    // A missing label reads as an empty string, so the comparisons below need no optional.
    const auto label = [&](std::uint32_t action, const settings::BindingList& rows) {
        return world_hud::key_glyph(0, action, rows).label.value_or("");
    };
    const std::string menu_key = label(kActionToggleMenu, walk.input.bindings);
    const std::string map_key = label(world_hud::kActionToggleMap, walk.input.bindings);
    const settings::BindingList builtin = world_hud::walk_bindings().bindings;
    // The player's keys have to differ from the built-in ones. If they were the same, the final
    // checks would pass even after the keys had been lost.
    ASSERT_NE(menu_key, label(kActionToggleMenu, builtin));
    ASSERT_NE(map_key, label(world_hud::kActionToggleMap, builtin));

    std::FILE* sink = std::tmpfile();
    // The reset comes between reading the labels and drawing the sheet, so the sheet has to find
    // the keys again in what outlives the session.
    ASSERT_TRUE(receive::apply_world_event(walk, walk::WorldEvent{walk::world_event::SessionReset{}}, sink, sink));
    wire::PlayEvent back;
    back.character = Character{};
    // The same id and name as in SetUp, so it is the same character that returns.
    back.character->id = 7;
    back.character->name = "Ada";
    back.characters = {*back.character};
    ASSERT_TRUE(receive::apply_world_event(walk, walk::WorldEvent{walk::world_event::Play{back}}, sink, sink));
    // Both events write to this file, so it is closed only after the second one.
    std::fclose(sink);
    ASSERT_TRUE(play().snapshot.character.has_value());

    // Composed only now, after the character's return, so the sheet is laid out against a HUD of
    // the new session.
    lay_out_hud();
    // Without this the sheet would be drawn in the first moments of its fade.
    walk.reduced_motion = 1;
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    const std::optional<Sheet> sheet = draw_sheet(walk, play());
    ASSERT_TRUE(sheet.has_value());
    const auto shown = [&](const std::string& text) {
        return std::ranges::any_of(sheet->frame.texts, [&](const front::FrontText& t) { return t.text == text; });
    };
    EXPECT_TRUE(shown(menu_key)) << menu_key;
    EXPECT_TRUE(shown(map_key)) << map_key;
}

TEST(MenuFade, TheSheetEasesOutOverEightyMilliseconds) {
    // The times are passed in, so the test checks the curve without waiting.
    const MenuClock::time_point t0{};
    struct Case {
        std::chrono::milliseconds at;
        bool shown, reduced;
        float opacity;
    };
    // At 40 ms half the time has passed, and the values fit a cubic ease-out: 1 - (1 - 0.5)^3 =
    // 0.875 while opening and 1 - 0.875 = 0.125 while closing. After 80 ms the end value holds, as
    // at 200 ms, and reduced motion gives it from the first moment.
    const Case cases[] = {
        {0ms, true, false, 0.0f},  {40ms, true, false, 0.875f}, {80ms, true, false, 1.0f},
        {40ms, false, false, 0.125f}, {200ms, false, false, 0.0f}, {0ms, true, true, 1.0f},
        {0ms, false, true, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(fade(t0, c.shown, c.reduced, t0 + c.at), c.opacity, 1e-5) << c.at.count() << c.shown << c.reduced;
    }
    // With no time of opening to count from, a shown sheet is fully opaque.
    EXPECT_EQ(fade(std::nullopt, true, false, t0), 1.0f);
}

TEST_F(MenuTest, TheSheetListsSevenEntriesWithLogOutAndQuitApartInWarning) {
    lay_out_hud();
    walk.reduced_motion = 1;
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    const std::optional<Sheet> sheet = draw_sheet(walk, play());
    ASSERT_TRUE(sheet.has_value());
    std::vector<MenuEntry> rows;
    for (const MenuHit& h : walk.menu.hits) rows.push_back(h.entry);
    // The close button (9) is the first region and the rows follow it, so a row's place in `hits`
    // is its list index plus one. Log out, at list index 5, is therefore hits[6].
    EXPECT_EQ(rows, (std::vector<MenuEntry>{9, 0, 1, 2, 3, 4, 5, 6}));
    const front::Colour warning = panels::rgba(0xF0B673FF);  // Night
    // Finds the first text that is exactly the label. A label that is not drawn gives no colour,
    // which fails the equality checks.
    const auto ink_of = [&](std::string_view label) -> std::optional<front::Colour> {
        for (const front::FrontText& t : sheet->frame.texts) {
            if (t.text == label) return t.colour;
        }
        return std::nullopt;
    };
    EXPECT_EQ(ink_of("Log out"), warning);
    EXPECT_EQ(ink_of("Quit"), warning);
    EXPECT_NE(ink_of("Macros"), warning);
    // The 2-unit rule over Log out, and none of that weight elsewhere in the list.
    const MenuHit& log_out = walk.menu.hits[6];
    const front::Colour rule = panels::palette(false).rule;
    // Fill, left edge and a height of exactly 2 together pick out this rule from the sheet's other
    // surfaces.
    const auto heavy = [&](const front::FrontSurface& s) {
        return s.fill == rule && s.rect[0] == log_out.x && s.rect[3] == 2.0f;
    };
    EXPECT_EQ(std::ranges::count_if(sheet->frame.surfaces, heavy), 1);
    const auto found = std::ranges::find_if(sheet->frame.surfaces, heavy);
    ASSERT_NE(found, sheet->frame.surfaces.end());
    // The rule covers 5 to 3 units above the row, which leaves 3 units between its lower edge and
    // Log out.
    EXPECT_FLOAT_EQ(found->rect[1], log_out.y - 5.0f);
}

TEST_F(MenuTest, ATelevisionSheetHasNoQuitAndTheConfirmationOnlyItsButtons) {
    // Set before the HUD is composed, so that the HUD's layout and the menu's list see the same
    // device.
    play().hud_metrics.device_class = hud_layout::kTv;
    lay_out_hud();
    walk.reduced_motion = 1;
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    ASSERT_TRUE(draw_sheet(walk, play()).has_value());
    EXPECT_TRUE(std::ranges::none_of(walk.menu.hits, [](const MenuHit& h) { return h.entry == entry::quit; }));
    open_page(walk, entry::log_out);
    ASSERT_TRUE(draw_sheet(walk, play()).has_value());
    std::vector<MenuEntry> buttons;
    for (const MenuHit& h : walk.menu.hits) buttons.push_back(h.entry);
    // Drawing replaces the regions, so none of the list's rows is left, and this page has no close
    // button (9) either.
    EXPECT_EQ(buttons, (std::vector<MenuEntry>{8, 7}));
}

TEST_F(MenuTest, NoSheetWithoutACharacterOrAHudFrameOrOnceFadedOut) {
    walk.reduced_motion = 1;
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    EXPECT_FALSE(draw_sheet(walk, play()).has_value());  // no HUD laid out yet
    lay_out_hud();
    EXPECT_TRUE(draw_sheet(walk, play()).has_value());
    play().snapshot.character.reset();
    EXPECT_FALSE(draw_sheet(walk, play()).has_value());
    // Losing the character hides the sheet but does not close the menu, so open and drawn are
    // separate states.
    EXPECT_TRUE(walk.menu.is_open);
    // Brings the character back, so that the missing sheet below comes from the closing alone.
    // With reduced motion it is gone at once.
    play().snapshot.character = Character{};
    open_page(walk, entry::resume);
    EXPECT_FALSE(draw_sheet(walk, play()).has_value());
}

TEST_F(MenuTest, TheListScrollsNoFurtherThanItsLastRow) {
    // A window too short for the list: the sheet is centred and its list scrolls.
    play::note_window(play(), 640, 360, 1.0);
    ASSERT_TRUE(world_hud::compose(play(), {640, 360}, 1).has_value());
    walk.reduced_motion = 1;
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    // Far past the end of the list. Drawing limits the value and writes it back, so the scroll
    // read below is the furthest possible one.
    walk.hud_state.menu_scroll = 10000.0f;
    ASSERT_TRUE(draw_sheet(walk, play()).has_value());
    const float clamped = walk.hud_state.menu_scroll;
    EXPECT_GT(clamped, 0.0f);
    EXPECT_LT(clamped, 10000.0f);
    // The last row is the last region, and it ends where the list's viewport ends.
    ASSERT_FALSE(walk.menu.hits.empty());
    EXPECT_EQ(walk.menu.hits.back().entry, entry::quit);
    // Focusing the first row brings the list back to the top.
    walk.menu.focus_entry = entry::resume;
    // Resume already had the focus at the first draw, which kept the list at its end. What changes
    // before the second draw is the index, and this time the list scrolls to the focused row.
    walk.menu.focus_index = 3;
    ASSERT_TRUE(draw_sheet(walk, play()).has_value());
    EXPECT_EQ(walk.hud_state.menu_scroll, 0.0f);
}

TEST_F(MenuTest, TheControllerNoticeTakesEveryControlAndItsDismissalOpensTheMenu) {
    // A remote with no controller raises the notice.
    hud_input::switch_input_kind(walk, hud_layout::kRemote);
    controller_notice::follow_input(play(), false);
    ASSERT_EQ(play().notice_shown, 1);
    EXPECT_TRUE(hud_input::handle_control(walk, code(Control::remote_up), true));
    // The notice already stands at its top, so Up is taken but the scroll does not go below zero.
    EXPECT_EQ(play().notice_scroll, 0.0f);
    EXPECT_TRUE(hud_input::handle_control(walk, code(Control::remote_up), false));
    EXPECT_TRUE(hud_input::handle_control(walk, code(Control::remote_down), true));
    EXPECT_TRUE(hud_input::handle_control(walk, code(Control::remote_down), false));
    // One press of Down moves the notice by 44; the releases are taken without scrolling.
    EXPECT_EQ(play().notice_scroll, 44.0f);
    // Anything else is taken and does nothing.
    EXPECT_TRUE(hud_input::handle_control(walk, code(Control::keyboard_w), true));
    EXPECT_TRUE(hud_input::handle_control(walk, code(Control::keyboard_w), false));
    EXPECT_EQ(play().notice_shown, 1);
    EXPECT_FALSE(walk.menu.is_open);
    EXPECT_TRUE(hud_input::handle_control(walk, code(Control::remote_play_pause), true));
    EXPECT_EQ(play().notice_shown, 0);
    EXPECT_TRUE(walk.menu.is_open);
    // Dismissing the notice does not change the input kind: the player goes on in the menu with
    // the remote.
    EXPECT_EQ(play().hud.input_kind, hud_layout::kRemote);
}

TEST_F(MenuTest, SettingsBecomesTheWalksShowFrontRequestAtItsNextFrame) {
    walk.loading_failure.reset();
    // The sender stays in scope for the whole test, so the frame meets an empty channel and not a
    // closed one.
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    open_page(walk, entry::settings);
    // Choosing the entry leaves the walk's request alone; only the next frame raises it.
    EXPECT_EQ(walk.show_front_request, 0);
    std::FILE* quiet = std::tmpfile();
    walk::FrameIo io;
    io.out = quiet;
    io.err = quiet;
    const walk::FrameResult framed = walk::frame(walk, false, io);
    std::fclose(quiet);
    ASSERT_TRUE(framed.has_value());
    EXPECT_EQ(walk.show_front_request, 1);
    // The frame clears the flag as it takes the request over, so one choice asks for the settings
    // page once.
    EXPECT_FALSE(walk.menu.settings_requested);
    // The menu waits under the settings page.
    EXPECT_TRUE(walk.menu.is_open);
}

TEST_F(MenuTest, APressOnOneRowAndAReleaseOnAnotherDoNothingAndTheWheelMovesLines) {
    lay_out_hud();
    walk.reduced_motion = 1;
    ASSERT_TRUE(toggle(walk, kActionToggleMenu));
    // The pointer is matched against the regions of the last drawn sheet, so a draw has to come
    // before any press.
    ASSERT_TRUE(draw_sheet(walk, play()).has_value());
    desktop::ActiveLoop loop{[] { return walk::WalkClock::now(); }};
    const walk::WorldInputConsumers none;
    namespace we = desktop::window_event;
    // Reads the current regions and gives the middle of the entry's row, well away from its
    // neighbours.
    const auto centre = [&](MenuEntry e) {
        const auto h = std::ranges::find(walk.menu.hits, e, &MenuHit::entry);
        return we::PointerMoved{h->x + h->w / 2, h->y + h->h / 2};
    };
    const auto send = [&](const desktop::WindowEvent& event) { walk::world_input_event(walk, loop, event, none); };
    send(centre(entry::resume));
    send(we::Button{desktop::MouseButton::left, true});
    // The press only remembers its row. The release acts when it falls on the same row, and it
    // clears the memory in either case.
    EXPECT_EQ(walk.hud_state.menu_pressed_page, entry::resume);
    send(centre(entry::settings));
    send(we::Button{desktop::MouseButton::left, false});
    EXPECT_TRUE(walk.menu.is_open);
    EXPECT_FALSE(walk.menu.settings_requested);
    EXPECT_EQ(walk.hud_state.menu_pressed_page, entry::none);
    // The pointer still rests on Settings, so this press and release share a row and the entry
    // acts.
    send(we::Button{desktop::MouseButton::left, true});
    send(we::Button{desktop::MouseButton::left, false});
    EXPECT_TRUE(walk.menu.settings_requested);

    // A line of the wheel is 36 pixels; never above the top.
    struct Turn {
        we::Wheel wheel;
        float scroll;
    };
    // The scroll carries over from turn to turn, and the wheel's sign is reversed: -1 line gives 0
    // + 36 = 36, -10 pixels give 36 + 10 = 46, and 2 lines give 46 - 72 = -26, which is held at 0.
    const Turn turns[] = {
        {{-1.0f, std::nullopt}, 36.0f},
        {{std::nullopt, -10.0f}, 46.0f},
        {{2.0f, std::nullopt}, 0.0f},
    };
    for (const Turn& t : turns) {
        // The sheet is not drawn between the turns, so the limit that drawing sets at the list's
        // end does not act on these values.
        send(t.wheel);
        EXPECT_FLOAT_EQ(walk.hud_state.menu_scroll, t.scroll);
    }
}

}  // namespace
}  // namespace qm::menu
