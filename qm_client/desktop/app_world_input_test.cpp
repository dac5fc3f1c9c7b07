// test-labels: world_entry verification
#include <gtest/gtest.h>

#include <vector>

#include "qm_client/desktop/app.hpp"
#include "qm_client/play/characters_panel.hpp"
#include "qm_client/play/deletion.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/play/keyboard_keys.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/hud_input/hud_hits.hpp"
#include "qm_client/front/entry_field.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/frame/panel_handoff.hpp"
#include "qm_client/walk/menu/menu.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::desktop {
namespace {

using namespace std::chrono_literals;

// Sends window and device events through the desktop app's two world input entry points and checks
// what they do to the walk, its play state, the HUD and the menu. A presenter that only records
// sizes takes the renderer's place. Time comes from harness.now, read both by the app's clock for
// raw motion and by the loop each test passes in, so a test moves time by assigning it. HUD tests
// note the window size and compose a frame before any click, because they aim at rectangles taken
// from the kept frame or the panel layout.
struct SizedPresenter final : FramePresenter {
    // Borrowed from the fixture, which owns the vector. The fixture declares that vector after the
    // app, so it is destroyed first: nothing here may touch it during destruction.
    std::vector<std::array<std::uint32_t, 2>>* sizes;
    explicit SizedPresenter(std::vector<std::array<std::uint32_t, 2>>* to) : sizes(to) {}
    std::expected<bool, std::string> present(const front::FrontFrame&) override { return true; }
    std::expected<front::FrontCapture, std::string> capture(const front::FrontFrame&) override {
        // An error rather than an empty capture, so code that asks for a picture sees a failure.
        return std::unexpected(std::string("none"));
    }
    void resize(std::uint32_t w, std::uint32_t h) override { sizes->push_back({w, h}); }
    front::FrontRendererStatus status() const override { return {}; }
    void set_auto_fallback(bool) override {}
    std::expected<void, std::string> install_local_tile(const gpu::LocalMesh&) override { return {}; }
    void load_planet(const std::optional<std::filesystem::path>&) override {}
};

struct AppWorldInput : ::testing::Test {
    // Declared before the app, so it is still alive while the app, whose clock reads harness.now,
    // is destroyed.
    front::testing::Harness harness;
    std::optional<DesktopApp> app;
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    std::vector<std::array<std::uint32_t, 2>> sizes;

    void SetUp() override {
        auto made = front::Front::create({}, harness.hooks());
        ASSERT_TRUE(made.has_value());
        // The clock captures the fixture and reads harness.now at every call, so a later change to
        // it is seen by the next device event without rebuilding the app.
        app.emplace(DesktopApp{.front = std::move(*made), .clock = [this] { return harness.now; }});
        app->renderer = std::make_unique<SizedPresenter>(&sizes);
    }

    // The walk's play state, its controller notice gone long ago on the app's clock: the notice
    // holds the pointer for a moment after it went, so that moment is read on the clock the
    // input is given.
    play::Play& new_play() {
        // Emplacing destroys any play state made before, so a reference or pointer from an earlier
        // call dangles. Tests that loop take the new reference on each pass.
        play::Play& play = walk.play.emplace(play::Play::create({}, {}));
        // The stamp is relative to the present value of harness.now. A test that moves the clock
        // afterwards has to set it again, or the notice may count as still fading and take the
        // input.
        play.notice_changed_at = harness.now - std::chrono::seconds(1);
        return play;
    }
};

TEST_F(AppWorldInput, WindowEventsReachTheWorldAndResizeItsRendererWhenNotZeroSized) {
    ActiveLoop loop([this] { return harness.now; });
    // One zero side is enough to drop the resize: the height of 720 is valid, yet only the 1024 by
    // 768 event may reach the presenter.
    app->world_input_event(loop, walk, window_event::Resized{0, 720});
    app->world_input_event(loop, walk, window_event::Resized{1024, 768});
    EXPECT_EQ(sizes, (std::vector<std::array<std::uint32_t, 2>>{{1024, 768}}));

    // No play state exists in this test, so the play consumer answers with nullopt and no panel or
    // HUD can claim the key.
    window_event::Key w;
    w.scancode = walk::scancode_of("KeyW");
    app->world_input_event(loop, walk, w);
    EXPECT_EQ(walk.input.pressed.at(static_cast<std::uint8_t>(settings::Control::keyboard_w)), 1.0f);
}

TEST_F(AppWorldInput, RawMotionWaitsForTheEntryOnTheAppsClock) {
    // The entry begins at the clock's present moment, so the first motion comes at zero elapsed
    // time and must leave the yaw untouched.
    walk.entry_state = walk::EntryState{harness.now, false, false};
    walk.pointer.left_held = true;
    app->device_event(walk, device_event::MouseMotion{10, 0});
    EXPECT_EQ(walk.input.camera_yaw, 0.0);
    // Eight seconds only has to lie beyond the entry's hold; the exact end of the hold is not
    // checked here.
    harness.now += 8s;
    app->device_event(walk, device_event::MouseMotion{10, 0});
    EXPECT_NE(walk.input.camera_yaw, 0.0);
}

TEST_F(AppWorldInput, ASlotClickIsTheHudsNotTheWorlds) {
    ActiveLoop loop([this] { return harness.now; });
    int picked = 0;
    // Setting interact is what keeps the stub below in place: fill_world_consumers looks at
    // interact alone and, when it is empty, assigns the whole picking group, pointer_target_at
    // included. With it set, click_marker and ground_point_at stay empty for this test.
    app->world_consumers.interact = [](walk::Walk&, walk::WalkClock::time_point) {};
    app->world_consumers.pointer_target_at = [&picked](walk::Walk&, double, double, walk::WalkClock::time_point) {
        ++picked;
        return true;
    };
    play::Play& play = new_play();
    play.snapshot.character = Character{};
    play.panel_open = 0;
    play::note_window(play, 1920, 1080, 1.0);
    // The slots are read from the kept frame, which is dereferenced just below, so a failed
    // compose has to end the test here.
    ASSERT_TRUE(world_hud::compose(play, {1920, 1080}, 1).has_value());
    const auto& cells = play.hud.kept_frame->slots;
    ASSERT_GT(cells.size(), 3u);
    // Press and release take separate rectangles, with a pointer move between them, so one helper
    // covers both a plain click and a press that is dragged off its slot.
    auto click = [&](const ui::Rect& press, const ui::Rect& release) {
        // Two pixels in from the corner puts the point inside the rectangle instead of on its
        // edge.
        app->world_input_event(loop, walk, window_event::PointerMoved{press.x + 2.0, press.y + 2.0});
        app->world_input_event(loop, walk, window_event::Button{MouseButton::left, true});
        app->world_input_event(loop, walk, window_event::PointerMoved{release.x + 2.0, release.y + 2.0});
        app->world_input_event(loop, walk, window_event::Button{MouseButton::left, false});
    };
    click(cells[2].rect, cells[2].rect);
    ASSERT_EQ(play.hud.pending_use.size(), 1u);
    // The second number is the slot the cell carries, not the cell's place in the list.
    EXPECT_EQ(play.hud.pending_use.front(), (std::pair<std::uint64_t, std::uint64_t>{4, cells[2].slot}));
    // Released over another slot: nothing is used.
    click(cells[1].rect, cells[3].rect);
    // The press remembered one cell and the release fell on another, so the count stays at the one
    // use from the first click. The remembered piece is cleared all the same, otherwise the next
    // release could act on it.
    EXPECT_EQ(play.hud.pending_use.size(), 1u);
    EXPECT_FALSE(play.hud.remembered.has_value());
    EXPECT_EQ(picked, 0) << "the world was never picked";
    // A tap away from the HUD is the world's.
    app->world_input_event(loop, walk, window_event::PointerMoved{900.0, 300.0});
    // Press and release together make one pick, so the count goes from 0 to 1.
    app->world_input_event(loop, walk, window_event::Button{MouseButton::right, true});
    app->world_input_event(loop, walk, window_event::Button{MouseButton::right, false});
    EXPECT_EQ(picked, 1);
}

TEST_F(AppWorldInput, AKeyOfTheHudsKeyboardTypesAndAnInteractButtonYieldsToTheHud) {
    ActiveLoop loop([this] { return harness.now; });
    int interacted = 0;
    int picked = 0;
    // As in the slot test, a stub for interact must be present or the first event would replace
    // both stubs with the real picking functions.
    app->world_consumers.interact = [&interacted](walk::Walk&, walk::WalkClock::time_point) { ++interacted; };
    app->world_consumers.pointer_target_at = [&picked](walk::Walk&, double, double, walk::WalkClock::time_point) {
        ++picked;
        return true;
    };
    play::Play& play = new_play();
    play.snapshot.character = Character{};
    play.panel_open = 0;
    play::note_window(play, 1920, 1080, 1.0);
    ASSERT_TRUE(world_hud::compose(play, {1920, 1080}, 1).has_value());
    const ui::Rect slot = play.hud.kept_frame->slots[1].rect;
    // The rectangle is taken by value because one call passes an element of walk.interact_buttons;
    // the copy holds whatever the events do to that list.
    const auto click = [&](ui::Rect at) {
        app->world_input_event(loop, walk, window_event::PointerMoved{at.x + 2.0, at.y + 2.0});
        app->world_input_event(loop, walk, window_event::Button{MouseButton::left, true});
        app->world_input_event(loop, walk, window_event::Button{MouseButton::left, false});
    };
    // An interact button under a slot is the slot's; one clear of the HUD interacts.
    walk.interact_buttons = {slot, ui::Rect{900, 300, 40, 40}};
    click(slot);
    // The first button has exactly the slot's rectangle, so the same point hits both. The HUD has
    // to win: one pending use and no interaction.
    EXPECT_EQ(interacted, 0);
    EXPECT_EQ(play.hud.pending_use.size(), 1u);
    click(walk.interact_buttons[1]);
    EXPECT_EQ(interacted, 1);
    // Emptied so that no leftover button can answer the key click further down.
    walk.interact_buttons.clear();

    // The chat panel with the HUD's keys: a click on a key types its character.
    play.open_keyboard(std::string("h"), true);
    // Opening the keyboard changes the rows on screen, so the frame is composed again before the
    // key rectangles are asked for.
    ASSERT_TRUE(world_hud::compose(play, {1920, 1080}, 1).has_value());
    const auto keys = play::keyboard_rects(play, {1920, 1080}, 1);
    ASSERT_FALSE(keys.empty());
    // Each entry pairs an index into play.rows with the rectangle drawn for it; the row's action
    // tells which character the key types.
    const auto& [row, rect] = keys.front();
    const auto* key = std::get_if<play::row::KeyboardKey>(&play.rows[row].action);
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(walk::hud_hit_at(play, rect.x + 2, rect.y + 2)) << "a key is no press outside the chat box";
    // The earlier clicks may have counted picks of their own, so the key click is compared with
    // the count just before it and not with zero.
    const int picked_before = picked;
    click(rect);
    // The line was opened holding "h", so the typed character has to be appended to it and not
    // replace it.
    EXPECT_EQ(play.edit_text, "h" + std::string(front::encode_char(key->character).view()));
    EXPECT_EQ(picked, picked_before) << "the key was not picked in the world";
}


// A character in play with the world in view, and keys that carry their text.
struct AppWorldPlay : AppWorldInput {
    ActiveLoop loop{[this] { return harness.now; }};
    // Points into walk.play and is good only until that optional is emplaced again, so tests of
    // this fixture must not call new_play themselves.
    play::Play* play = nullptr;

    void SetUp() override {
        AppWorldInput::SetUp();
        play = &new_play();
        play->snapshot.character = Character{};
        play->panel_open = 0;
        play::note_window(*play, 1920, 1080, 1.0);
        ASSERT_TRUE(world_hud::compose(*play, {1920, 1080}, 1).has_value());
    }
    void send(const WindowEvent& event) { app->world_input_event(loop, walk, event); }
    // Without a text the event is a bare key, as a release is; with one it can both press a
    // control and type, which is what the chat line tests tell apart.
    void key(std::string_view name, bool pressed, std::optional<std::string> text = std::nullopt) {
        window_event::Key k;
        k.scancode = walk::scancode_of(name);
        k.pressed = pressed;
        k.text = std::move(text);
        send(k);
    }
    void tap(std::string_view name, std::optional<std::string> text = std::nullopt) {
        key(name, true, text);
        key(name, false);
    }
    // Gives -1 for a control that was never recorded, so "not held" is tested as at most 0: that
    // accepts both a missing entry and one set back to 0.
    float held(settings::Control c) const {
        const auto it = walk.input.pressed.find(static_cast<std::uint8_t>(c));
        return it == walk.input.pressed.end() ? -1.0f : it->second;
    }
};

TEST_F(AppWorldPlay, SlashOpensTheChatLineWhoseKeysNeverWalk) {
    key("KeyW", true, "w");
    EXPECT_EQ(held(settings::Control::keyboard_w), 1.0f);
    // W is still down at this point. Opening the line must let go of it, since its release will
    // arrive while the line has the keys.
    key("Slash", true, "/");
    EXPECT_TRUE(world_hud::keyboard_panel_open(*play));
    EXPECT_EQ(play->edit_text, "/");
    EXPECT_LE(held(settings::Control::keyboard_w), 0.0f) << "opening the line stops the character";
    key("KeyW", false);
    key("Slash", false);
    tap("KeyW", "w");
    // The slash that opened the line is its first character and the W tap adds the second. The
    // same tap must leave the walking control unheld.
    EXPECT_EQ(play->edit_text, "/w");
    EXPECT_LE(held(settings::Control::keyboard_w), 0.0f);
    EXPECT_FALSE(walk.input.has_movement_input());
}

TEST_F(AppWorldPlay, EscapeClosesTheChatLineRatherThanOpeningTheMenu) {
    key("Slash", true, "/");
    key("Slash", false);
    ASSERT_TRUE(world_hud::keyboard_panel_open(*play));
    tap("KeyW", "w");
    tap("Escape");
    EXPECT_FALSE(world_hud::keyboard_panel_open(*play));
    EXPECT_FALSE(walk.menu.is_open);
    // Pressing W again shows that closing the line gave the keys back to the world, beyond merely
    // hiding the panel.
    key("KeyW", true, "w");
    EXPECT_EQ(held(settings::Control::keyboard_w), 1.0f);
}

TEST_F(AppWorldPlay, EscapeOpensTheMenuOverTheWorldAndClosesIt) {
    key("KeyW", true, "w");
    ASSERT_EQ(held(settings::Control::keyboard_w), 1.0f);
    tap("Escape");
    EXPECT_TRUE(walk.menu.is_open);
    EXPECT_FALSE(walk.input.has_movement_input()) << "opening the menu stops the character";
    // While it is open the keys are the menu's: W does not walk, Down moves its focus.
    key("KeyW", false);
    tap("KeyW", "w");
    EXPECT_FALSE(walk.input.has_movement_input());
    tap("ArrowDown");
    EXPECT_EQ(walk.menu.focus_index, 1u);
    tap("Escape");
    EXPECT_FALSE(walk.menu.is_open);
    key("KeyW", true, "w");
    EXPECT_EQ(held(settings::Control::keyboard_w), 1.0f);
}

// The menu fades in when Escape opens it and out when Escape closes it, counted from the key's
// moment on the app's clock, the one the sheet is then drawn at.
TEST_F(AppWorldPlay, TheMenusFadeCountsFromTheKeyOnTheAppsClock) {
    // The app's clock is put an hour to either side of the machine's. A step that read the
    // machine's clock would see the fade as long over or not yet begun, and at least one of the
    // two passes would fail.
    for (const std::chrono::hours from_machine : {-1h, 1h}) {
        SCOPED_TRACE(from_machine.count());
        harness.now = std::chrono::steady_clock::now() + from_machine;
        // The clock has just jumped, so the notice is stamped again; otherwise its fade might take
        // the Escape.
        play->notice_changed_at = harness.now - 1s;
        tap("Escape");
        ASSERT_TRUE(walk.menu.is_open);
        EXPECT_FALSE(menu::draw_sheet(walk, *play, harness.now).has_value()) << "not yet faded in at the key";
        EXPECT_TRUE(menu::draw_sheet(walk, *play, harness.now + 40ms).has_value()) << "fading in";
        // A full second lets the fade in finish, so the closing fade starts from a fully shown
        // menu.
        harness.now += 1s;
        tap("Escape");
        ASSERT_FALSE(walk.menu.is_open);
        EXPECT_TRUE(menu::draw_sheet(walk, *play, harness.now + 40ms).has_value()) << "fading out";
        // The sheet is still drawn at 40 ms and gone at 80 ms, so the end of the fade itself
        // counts as faded out.
        EXPECT_FALSE(menu::draw_sheet(walk, *play, harness.now + 80ms).has_value()) << "faded out";
    }
}

TEST_F(AppWorldPlay, EscapeOverTheWorldRegistersTheWake) {
    // The built-in rows give Escape to the menu; without that row it wakes.
    std::erase_if(walk.input.bindings,
                  [](const settings::Binding& b) { return b.control == settings::Control::keyboard_escape; });
    // The difference is checked rather than the total, so actions already waiting do not matter.
    const std::size_t before = play->pending_actions.size();
    tap("Escape");
    // Fatal on failure, because back() on an empty list is undefined.
    ASSERT_EQ(play->pending_actions.size(), before + 1);
    EXPECT_TRUE(std::holds_alternative<play_intent::Wake>(play->pending_actions.back().action));
}

// The notice's fade holds the keys for its 80 ms on the app's clock alone: every step of the
// key's road reads the loop's time, however far the app's clock lies from the machine's.
TEST_F(AppWorldPlay, TheNoticesFadeHoldsTheKeysForItsMomentOnTheAppsClock) {
    for (const std::chrono::hours from_machine : {-1h, 1h}) {
        SCOPED_TRACE(from_machine.count());
        harness.now = std::chrono::steady_clock::now() + from_machine;
        // Puts the press 40 ms into the 80 ms fade.
        play->notice_changed_at = harness.now - 40ms;
        key("KeyW", true, "w");
        EXPECT_LE(held(settings::Control::keyboard_w), 0.0f) << "the fading notice takes the press";
        key("KeyW", false);
        // 40 ms and 50 ms make 90 ms since the notice changed, just past the fade. The release
        // before this makes the next W a fresh press.
        harness.now += 50ms;
        key("KeyW", true, "w");
        EXPECT_EQ(held(settings::Control::keyboard_w), 1.0f) << "faded, the press walks";
        key("KeyW", false);
    }
}

// The roll button's refusal is stamped at the time of the click, on the clock the HUD then ages
// it by: it stays its three seconds whether the app's clock runs ahead of the machine's or behind.
TEST_F(AppWorldPlay, ARefusedRollsNoticeLastsItsSecondsOnTheAppsClock) {
    for (const std::chrono::hours from_machine : {-1h, 1h}) {
        SCOPED_TRACE(from_machine.count());
        harness.now = std::chrono::steady_clock::now() + from_machine;
        play->notice_changed_at = harness.now - 1s;
        // The pass before may have left its notice here, which would hide a click that failed to
        // set one.
        play->hud.notice.reset();
        // Together these two make the roll refused: the click must answer with the swimming text
        // and leave no roll request.
        play->hud.roll.state = 2;
        play->hud.roll.reason = 1;
        // The refresh names the roll key, which puts the roll button beside the bar.
        play->walk_bindings = walk.entry.walk_bindings;  // as the walk copies them in
        // Refresh comes before compose, and both before the rectangle is read: the frame kept from
        // SetUp was composed without the roll button's present state.
        world_hud::refresh(*play, 0.0, {}, false, {}, {}, harness.now);
        ASSERT_TRUE(world_hud::compose(*play, {1920, 1080}, 1).has_value());
        const auto& frame = *play->hud.kept_frame;
        // The button can stand alone or among the bar's buttons; whichever the frame holds is
        // used.
        const std::optional<hud_layout::Rect> roll =
            frame.roll_button ? frame.roll_button : frame.bar_buttons ? std::optional{frame.bar_buttons->roll} : std::nullopt;
        ASSERT_TRUE(roll.has_value());
        send(window_event::PointerMoved{roll->x + 2.0, roll->y + 2.0});
        send(window_event::Button{MouseButton::left, true});
        send(window_event::Button{MouseButton::left, false});
        ASSERT_EQ(play->hud.notice, strings::text("hud_roll_swimming"));
        EXPECT_FALSE(play->hud.roll_request);
        // The order matters: the refresh at 3000 ms clears the notice, so the 2900 ms check has to
        // come first. Three seconds exactly is already too late.
        for (const auto& [after, shown] : {std::pair{2900ms, true}, std::pair{3000ms, false}}) {
            world_hud::refresh(*play, 0.0, {}, false, {}, {}, harness.now + after);
            EXPECT_EQ(play->hud.notice.has_value(), shown) << after.count() << " ms after the click";
        }
    }
}

TEST_F(AppWorldPlay, TheWheelScrollsTheChatBoxUnderThePointerElseTheCamera) {
    play->hud.chat.shown = true;
    // Covers x from 100 to 500 and y from 600 to 800, so the pointer at (150, 650) is inside it
    // and the one at (1200, 300) is not.
    play->hud.chat.rect = ui::Rect{100.0f, 600.0f, 400.0f, 200.0f};
    for (int i = 0; i < 4; ++i) play->hud.chat.lines.push_back(play::ChatLine{.text = "line"});
    const double distance = walk.input.camera_distance;
    send(window_event::PointerMoved{150.0, 650.0});
    send(window_event::Wheel{-1.0f, std::nullopt});
    EXPECT_EQ(play->hud.chat.scroll_back, 1u);
    EXPECT_EQ(walk.input.camera_distance, distance);
    send(window_event::PointerMoved{1200.0, 300.0});
    send(window_event::Wheel{-1.0f, std::nullopt});
    EXPECT_EQ(play->hud.chat.scroll_back, 1u);
    // The same wheel step that scrolled the chat back one line moves the camera one unit further
    // out once the pointer has left the box.
    EXPECT_EQ(walk.input.camera_distance, distance + 1.0);
}

TEST_F(AppWorldPlay, WheelLinesOverTheMinimapStepItsZoomAndKeepTheRest) {
    walk.hud_state.minimap.shown = true;
    walk.hud_state.minimap.frame = ui::Rect{1600.0f, 40.0f, 200.0f, 220.0f};
    walk.hud_state.minimap.picture = ui::Rect{1610.0f, 50.0f, 180.0f, 180.0f};
    walk.hud_state.minimap.zoom = 2;
    const double distance = walk.input.camera_distance;
    send(window_event::PointerMoved{1700.0, 100.0});
    // Two whole lines take the zoom from 2 to 0 and the half line left over is kept for the next
    // event.
    send(window_event::Wheel{2.5f, std::nullopt});
    EXPECT_EQ(walk.hud_state.minimap.zoom, 0);
    EXPECT_FLOAT_EQ(walk.hud_state.wheel_remainder, 0.5f);
    // 60 pixels make 1.5 lines, so a line is 40. The kept 0.5 and this -1.5 add up to -1.0: one
    // step out to zoom 1, with nothing left over.
    send(window_event::Wheel{std::nullopt, -60.0f});  // -1.5 lines: zooms out once
    EXPECT_EQ(walk.hud_state.minimap.zoom, 1);
    EXPECT_FLOAT_EQ(walk.hud_state.wheel_remainder, 0.0f);
    EXPECT_EQ(walk.input.camera_distance, distance) << "the camera never moved";
    // A press on the frame is the minimap's, and so is its release.
    send(window_event::Button{MouseButton::left, true});
    EXPECT_TRUE(walk.hud_state.minimap.pressed);
    send(window_event::Button{MouseButton::left, false});
    EXPECT_FALSE(walk.hud_state.minimap.pressed);
    // The world never saw the press, so no camera drag may be left running.
    EXPECT_FALSE(walk.pointer.left_held);
}

TEST_F(AppWorldPlay, RawMotionOverAPanelLeavesTheFocusAndASheetKeepsThePointer) {
    // Any value but 0 counts as open; with 0 the panel motion consumer returns before it looks at
    // the focus or the sheet.
    play->panel_open = 1;
    play->hud_focus = {4, 2};
    walk.pointer.left_held = true;
    app->device_event(walk, device_event::MouseMotion{0, 0});
    EXPECT_EQ(play->hud_focus, (world_hud::HudAction{4, 2})) << "no motion, no change";
    app->device_event(walk, device_event::MouseMotion{10, 0});
    EXPECT_EQ(play->hud_focus, world_hud::kNoHudAction);
    // Losing the focus does not use up the motion: with no sheet open the consumer returns false
    // and the drag still turns the camera.
    EXPECT_NE(walk.input.camera_yaw, 0.0);
    // A deletion sheet in the panel has the pointer: the camera stays.
    const double yaw = walk.input.camera_yaw;
    // A pending deletion holds the pointer only while its step is not 0.
    play->pending_deletion = play::PendingDeletion{.step = 1};
    app->device_event(walk, device_event::MouseMotion{10, 0});
    EXPECT_EQ(walk.input.camera_yaw, yaw);
}

// A click on the creation's name field hands the name to the physical keyboard, whichever
// way the on-screen keys stood; a click on another row still acts on release.
TEST_F(AppWorldInput, AClickOnTheNameFieldTypesTheNameWithTheKeyboard) {
    ActiveLoop loop([this] { return harness.now; });
    // The window, the panel's layout size and the layout asked for in rect_of must agree, or the
    // clicks would miss the rows they aim at.
    constexpr std::array<float, 2> kScreen{1280.0f, 720.0f};
    for (const bool keys_shown : {true, false}) {
        SCOPED_TRACE(keys_shown ? "keys shown" : "keys hidden");
        play::Play& play = new_play();
        play::note_window(play, 1280, 720, 1.0);
        play.layout_size = kScreen;
        play.layout_ui_scale = 1.0f;
        play.open_play_panel();
        ASSERT_TRUE(std::holds_alternative<play::panel_kind::Characters>(play.panel));
        play.keyboard_open = keys_shown ? 1 : 0;
        // The keyboard flag is set by hand after the panel opened, so the rows are built again to
        // match it.
        play.rebuild_rows();
        // The argument serves only for its type. The layout is worked out afresh on each call, so
        // the answer follows the rows as clicks change them; nullopt means that no such row is
        // laid out.
        const auto rect_of = [&](auto kind) -> std::optional<ui::Rect> {
            const play::CharactersLayout l = play::characters_layout(play, kScreen, play::panel_text_scale(play, kScreen, 1.0f));
            for (const play::RowRect& r : l.rows) {
                if (r.row < play.rows.size() && std::holds_alternative<decltype(kind)>(play.rows[r.row].action)) {
                    return ui::Rect{r.rect.x, r.rect.y, r.rect.width, r.rect.height};
                }
            }
            return std::nullopt;
        };
        const auto click = [&](const ui::Rect& at) {
            app->world_input_event(loop, walk, window_event::PointerMoved{at.x + 4.0, at.y + 4.0});
            app->world_input_event(loop, walk, window_event::Button{MouseButton::left, true});
            app->world_input_event(loop, walk, window_event::Button{MouseButton::left, false});
        };
        const auto name = rect_of(play::row::NameField{});
        ASSERT_TRUE(name.has_value());
        // Back must be there before the click, or its absence afterwards would prove nothing.
        ASSERT_TRUE(rect_of(play::row::Back{}).has_value());
        click(*name);
        EXPECT_EQ(play.editing, 1);
        EXPECT_EQ(play.keyboard_open, 0);
        EXPECT_FALSE(rect_of(play::row::Back{}).has_value()) << "Back hides while the name is typed";
        EXPECT_FALSE(rect_of(play::row::KeyboardKey{}).has_value()) << "the on-screen keys are gone";

        // Clear name acts on its click, and like every panel action ends the typing.
        play.name = "Ada";
        const auto clear = rect_of(play::row::ClearName{});
        ASSERT_TRUE(clear.has_value());
        click(*clear);
        EXPECT_EQ(play.name, "");
        // Clearing the name also ends the editing that the click on the field began.
        EXPECT_EQ(play.editing, 0);
    }
}

// The characters panel's clocks: a world stop half a minute away greys Enter world and keeps it
// from selecting, on the app's clock the key and the frame are given; a deletion's check that
// gets no answer is given up ten seconds after its key on the frame's clock. Both hold an hour
// ahead of the machine's clock and an hour behind it.
TEST_F(AppWorldInput, TheEntryGateAndADeletionsWaitReadTheAppsClock) {
    ActiveLoop loop([this] { return harness.now; });
    // Sends the release as well, so that each call is a new press.
    const auto enter = [&] {
        window_event::Key k;
        k.scancode = walk::scancode_of("Enter");
        k.pressed = true;
        app->world_input_event(loop, walk, k);
        k.pressed = false;
        app->world_input_event(loop, walk, k);
    };
    const auto selects = [](const play::Play& p) {
        return std::ranges::count_if(p.pending_actions, [](const auto& a) {
            return std::holds_alternative<play_intent::Select>(a.action);
        });
    };
    for (const std::chrono::hours from_machine : {-1h, 1h}) {
        SCOPED_TRACE(from_machine.count());
        // Moved before new_play, which stamps the notice from this clock.
        harness.now = std::chrono::steady_clock::now() + from_machine;
        play::Play& play = new_play();
        play::note_window(play, 1280, 720, 1.0);
        play.snapshot.characters = {Character{.id = 3, .name = "Ada"}};
        play.selected_character = 3;
        play.open_play_panel();
        ASSERT_TRUE(std::holds_alternative<play::panel_kind::Characters>(play.panel));
        play.world_stop = play::StopAnnouncement{.deadline = harness.now + 30s, .kind = 0};

        // Drawn at the frame's time: the gate's line is laid out and Enter world is greyed.
        const front::FrontFrame drawn = play.draw_panel({1280, 720}, 1.0f, harness.now);
        const auto enter_row = std::ranges::find_if(
            play.rows, [](const play::PanelRow& r) { return std::holds_alternative<play::row::EnterWorld>(r.action); });
        ASSERT_NE(enter_row, play.rows.end());
        // The drawn controls carry no row index, so the row is matched by its label.
        const auto control = std::ranges::find(drawn.controls, enter_row->label, &front::FrontControl::label);
        ASSERT_NE(control, drawn.controls.end());
        EXPECT_TRUE(control->disabled);
        EXPECT_TRUE(play::characters_layout(play, {1280, 720}, play::panel_text_scale(play, {1280, 720}, 1.0f))
                        .notice.has_value());

        // Enter acts on the focused row, so the focus is placed before each key.
        play.focus_row_with_action(play::row::EnterWorld{});
        const auto before = selects(play);
        enter();
        EXPECT_EQ(selects(play), before) << "the stop is half a minute away";
        // The deadline was 30 s ahead, so this lands 121 s after it, one second beyond the two
        // minutes the gate stays shut.
        harness.now += 30s + 121s;
        play.focus_row_with_action(play::row::EnterWorld{});
        enter();
        EXPECT_EQ(selects(play), before + 1) << "two minutes past the stop the gate is open";

        // With the stop gone, only the deletion's own wait is measured from here on.
        play.world_stop.reset();
        play.focus_row_with_action(play::row::DeleteCharacter{});
        enter();
        ASSERT_TRUE(play.pending_deletion.has_value());
        ASSERT_EQ(play.pending_deletion->step, play::deletion::kChecking);
        // Only the frame's time is moved, while harness.now stays at the key's moment, so 9 s and
        // 10 s both count from the key. The tenth second itself already ends the wait.
        ASSERT_TRUE(walk::hand_off_panels(walk, harness.now + 9s).has_value());
        EXPECT_TRUE(play.pending_deletion.has_value()) << "nine seconds: still waiting for the world";
        ASSERT_TRUE(walk::hand_off_panels(walk, harness.now + 10s).has_value());
        EXPECT_FALSE(play.pending_deletion.has_value()) << "ten seconds: given up";
        // Giving up leaves an error for the panel and does not just drop the request.
        EXPECT_EQ(play.snapshot.error, play::deletion::kNotAvailableCode);
    }
}

}  // namespace
}  // namespace qm::desktop
