// test-labels: world_entry verification
#include "qm_client/walk/desktop/world_input.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "qm_client/play/controller_notice.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using desktop::MouseButton;
using settings::Control;
namespace we = desktop::window_event;

// A walk in a live world, its loop on a clock the test moves, and consumers that note each
// call by name.
struct WorldInputTest : ::testing::Test {
    Walk walk = walk_testing::make_walk("/nonexistent/packs");
    // Declared before the loop on purpose: members are set up in order, and the loop's clock reads
    // this one through the fixture, so it must hold a value before the clock can be asked.
    WalkClock::time_point now = WalkClock::now();
    // The clock reads `now` afresh at each call, so a test moves time by changing the member and
    // never has to sleep.
    desktop::ActiveLoop loop{[this] { return now; }};
    WorldInputConsumers consumers;
    std::vector<std::string> calls;
    std::vector<std::array<std::uint32_t, 2>> resizes;

    // Leaves play, hud_hit_at, hud_item_at, interact and panel_motion empty, so a test starts with
    // no character in play. Cases that need a play state or a HUD hit set their own.
    void SetUp() override {
        // The callbacks below copy `note` by value because they outlive this function's locals;
        // what it holds is the fixture pointer, which stays good for the whole test.
        const auto note = [this](std::string name) { calls.push_back(std::move(name)); };
        consumers.keyboard_and_mouse = [=](Walk&) { note("keyboard_and_mouse"); };
        consumers.panel_pointer_move = [=](Walk&, ui::Point) { note("panel_pointer_move"); };
        consumers.scroll_target = [](const Walk&) { return false; };
        consumers.sheet_input = [=](Walk&, float) { note("sheet_input"); };
        consumers.pointer_at = [=](Walk&, ui::Point) { note("pointer_at"); };
        consumers.pointer_release = [=](Walk&, ui::Point, std::uint32_t, WalkClock::time_point) { note("pointer_release"); };
        consumers.activate_hovered_row = [=](Walk&, ui::Point, std::uint32_t) { note("activate_hovered_row"); };
        consumers.open_keyboard = [=](Walk&, std::string text, bool) { note("open_keyboard " + text); };
        // A key is noted by the decimal value of its control, so expected lists build the same
        // string with std::to_string(code(...)). The variant has two alternatives, so whatever is
        // not a Key is a Text.
        consumers.townsfolk_input = [=](Walk&, const PanelInput& command, std::uint32_t, WalkClock::time_point) {
            if (const auto* k = std::get_if<panel_event::Key>(&command)) {
                note("townsfolk key " + std::to_string(k->control));
            } else {
                note("townsfolk text " + std::get<panel_event::Text>(command).text);
            }
        };
        consumers.request_wake = [=](Walk&) { note("request_wake"); };
        consumers.click_marker = [=](Walk&, ui::Point, WalkClock::time_point) {
            note("click_marker");
            return false;
        };
        // False means the pick found nothing, which lets a tap go on to ground_point_at. A test
        // that wants the tap used up here puts in its own callback.
        consumers.pointer_target_at = [=](Walk&, double, double, WalkClock::time_point) {
            note("pointer_target_at");
            return false;
        };
        // Hands the asked point back as the target's x and z, so a test can read from
        // ground_target which pointer position the dispatcher passed: a tap at (100, 50) gives x
        // 100 and z 50.
        consumers.ground_point_at = [this](const Walk&, ui::Point at, WalkClock::time_point) {
            calls.push_back("ground_point_at");
            return GroundTarget{at.x, at.y, 1.0, now};
        };
    }

    // Window events take this way through the real dispatcher, with resizes recorded on the side.
    // Raw mouse motion does not; tests hand it to raw_motion_event themselves.
    void send(const desktop::WindowEvent& event) {
        world_input_event(walk, loop, event, consumers,
                          [this](std::uint32_t w, std::uint32_t h) { resizes.push_back({w, h}); });
    }
    // Builds a key event without text. A case about typing must set `text` itself, as the scancode
    // alone yields none.
    static we::Key key(std::string_view name, bool pressed, bool repeat = false) {
        we::Key k;
        k.scancode = scancode_of(name);
        k.pressed = pressed;
        k.repeat = repeat;
        return k;
    }
    void press(std::string_view name) { send(key(name, true)); }
    void release(std::string_view name) { send(key(name, false)); }
    // Tells "let go" from "never pressed": a released control stays in the map at 0, while one
    // with no entry gives -1. A test that expects -1 therefore proves that the event did not reach
    // the walk input.
    float pressed(Control c) const {
        const auto it = walk.input.pressed.find(code(c));
        return it == walk.input.pressed.end() ? -1.0f : it->second;
    }
    // Puts in a whole new entry with both flags false, so a skip made earlier in the same test is
    // forgotten.
    void start_entry(std::chrono::milliseconds ago) { walk.entry_state = EntryState{now - ago, false, false}; }
};

TEST_F(WorldInputTest, AKeyPressDuringTheIntroSkipsIt) {
    struct Case {
        bool reduced_motion;
        std::chrono::milliseconds since;
        bool skips;
    };
    // The skip window is open at its end: at 7999 ms a key still skips, at 8000 ms it already
    // walks. With reduced motion the same edge lies at 400 ms.
    const Case cases[] = {{false, 7999ms, true}, {false, 8000ms, false}, {true, 399ms, true}, {true, 400ms, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.reduced_motion << " " << c.since.count());
        // The rows share one walk, and the first row skips. Without these resets the second would
        // start with KeyW still listed and the latch set, where it expects an empty list and a
        // latch of 0.
        walk.input.clear();
        walk.input.pressed.clear();
        walk.skip_keys.clear();
        walk.input_block_latch = 0;
        walk.reduced_motion = c.reduced_motion ? 1 : 0;
        start_entry(c.since);
        press("KeyW");
        EXPECT_EQ(walk.entry_state->skipped, c.skips);
        EXPECT_EQ(walk.input_block_latch != 0, c.skips);
        EXPECT_EQ(walk.skip_keys.size(), c.skips ? 1u : 0u);
        // A key that skips leaves no entry at all, hence -1; one that comes too late passes on and
        // walks at full strength.
        EXPECT_EQ(pressed(Control::keyboard_w), c.skips ? -1.0f : 1.0f);
    }
}

TEST_F(WorldInputTest, TheSkippingKeysRepeatsAndReleaseReachNobody) {
    start_entry(1000ms);
    // Put straight into the map, so that something is held at the moment of the skip.
    walk.input.pressed[code(Control::keyboard_d)] = 1.0f;
    press("KeyW");
    // The skip lets go of what was held.
    EXPECT_TRUE(walk.input.pressed.empty());
    // A second key while the skip is still in progress skips again and is listed too.
    press("KeyA");
    // The list keeps the order of the presses, and each key waits there for its own release.
    EXPECT_EQ(walk.skip_keys, (std::vector{scancode_of("KeyW"), scancode_of("KeyA")}));

    walk.input_block_latch = 0;  // the frame ended
    // A repeat also comes with pressed set, so once the latch is 0 only the skip list keeps it
    // from starting a walk with a key the player pressed to skip.
    send(key("KeyW", true, true));
    release("KeyW");
    release("KeyA");
    EXPECT_TRUE(walk.input.pressed.empty());
    // Each release takes its own key off the list; a key left behind would stay dead to the walk
    // input.
    EXPECT_TRUE(walk.skip_keys.empty());
    EXPECT_TRUE(calls.empty());

    // Released, the key walks again.
    press("KeyW");
    // The latch, not the age of the entry, tells that a skip is still going on: the entry is only
    // 1000 ms old here, yet with the latch at 0 the press goes through.
    EXPECT_EQ(pressed(Control::keyboard_w), 1.0f);
}

TEST_F(WorldInputTest, TheIntroSwallowsWheelsAndTouchesAndListsSkippingButtons) {
    start_entry(1000ms);
    send(we::Wheel{1.0f, std::nullopt});
    send(we::Touch{desktop::TouchPhase::moved});
    send(we::Touch{desktop::TouchPhase::ended});
    EXPECT_FALSE(walk.entry_state->skipped);
    // The same wheel step outside the intro would bring the camera 1.0 nearer, so an unchanged
    // distance shows that it was swallowed.
    EXPECT_EQ(walk.input.camera_distance, kDefaultCameraDistance);

    // Only the start of a touch skips; the move and the end sent above were swallowed without
    // setting the flag.
    send(we::Touch{desktop::TouchPhase::started});
    EXPECT_TRUE(walk.entry_state->skipped);

    walk.input_block_latch = 0;
    start_entry(1000ms);
    send(we::Button{MouseButton::other, true, 9});
    EXPECT_TRUE(walk.entry_state->skipped);
    // The entry holds the button's number beside its kind, because MouseButton::other covers more
    // than one physical button.
    EXPECT_EQ(walk.skip_buttons, (std::vector{SkipButton{static_cast<std::uint16_t>(MouseButton::other), 9}}));
    walk.input_block_latch = 0;
    // Another button of the same kind is not the listed one.
    send(we::Button{MouseButton::other, false, 8});
    EXPECT_EQ(walk.skip_buttons.size(), 1u);
    send(we::Button{MouseButton::other, false, 9});
    EXPECT_TRUE(walk.skip_buttons.empty());
}

TEST_F(WorldInputTest, KeysWithoutControlsReachNothing) {
    // Without a play state even keyboard_and_mouse is not called, although the fixture sets it.
    for (const bool with_play : {false, true}) {
        SCOPED_TRACE(with_play);
        if (with_play) consumers.play = [](const Walk&) { return PlayView{}; };
        for (const std::string_view name : {"KeyP", "PageUp"}) {
            calls.clear();
            press(name);
            send(key(name, true, true));
            release(name);
            EXPECT_TRUE(walk.input.pressed.empty()) << name;
            // One note for a press, a repeat and a release together: the switch of input kind is
            // told once per key stroke, not once per event.
            EXPECT_EQ(calls, (with_play ? std::vector<std::string>{"keyboard_and_mouse"} : std::vector<std::string>{}))
                << name;
        }
        // An unidentified key has no control at all.
        calls.clear();
        send(we::Key{});
        EXPECT_TRUE(walk.input.pressed.empty());
    }
}

TEST_F(WorldInputTest, ArrowsDriveTheMovementKeysUnlessBound) {
    struct Case {
        const char* name;
        std::string_view arrow;
        std::optional<settings::Binding> row;
        Control drives;
    };
    // `held` is the set of modifiers the binding asks for; 0 asks for none.
    const auto row = [](Control c, std::uint8_t held) {
        return settings::Binding{c, settings::BindingContext::any, held, settings::target::Action{21}};
    };
    // An arrow counts as bound only if the binding fits the modifiers held now. With a row that
    // asks for modifier 1, a plain ArrowUp does not match and still drives W; with 0 it matches
    // and drives the arrow's own control.
    const Case cases[] = {
        {"up", "ArrowUp", std::nullopt, Control::keyboard_w},
        {"down", "ArrowDown", std::nullopt, Control::keyboard_s},
        {"left", "ArrowLeft", std::nullopt, Control::keyboard_a},
        {"right", "ArrowRight", std::nullopt, Control::keyboard_d},
        {"up bound", "ArrowUp", row(Control::keyboard_up, 0), Control::keyboard_up},
        {"up bound with a modifier", "ArrowUp", row(Control::keyboard_up, 1), Control::keyboard_w},
        {"left bound", "ArrowLeft", row(Control::keyboard_left, 0), Control::keyboard_left},
    };
    // Each row starts from this copy. Otherwise the plain ArrowUp binding of the fifth row would
    // still be there in the sixth, which expects the arrow to fall back to W.
    const settings::BindingList builtin = walk.input.bindings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.input.bindings = builtin;
        if (c.row) walk.input.bindings.push_back(*c.row);
        walk.input.pressed.clear();
        press(c.arrow);
        EXPECT_EQ(pressed(c.drives), 1.0f);
        release(c.arrow);
        // The release must resolve to the same control as the press, or the movement key would
        // stay down after the arrow is let go. The value 0, not -1, shows that it did.
        EXPECT_EQ(pressed(c.drives), 0.0f);
    }
}

// Three limits apply together: held for at most 400 ms, moved by at most 5 raw counts, and no left
// press in between. Both numbers still count as a tap; 401 ms or 6 counts do not.
TEST_F(WorldInputTest, ARightClickIsATapOnlyWhenShortStillAndAlone) {
    struct Case {
        const char* name;
        std::chrono::milliseconds held;
        double counts;
        bool left_meanwhile;
        bool tap;
    };
    const Case cases[] = {
        {"quick", 390ms, 0, false, true},
        {"0.4 s exactly", 400ms, 0, false, true},
        {"held too long", 401ms, 0, false, false},
        {"moved 5 counts", 100ms, 5, false, true},
        {"dragged past 5 counts", 100ms, 6, false, false},
        {"with the left button", 100ms, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk.ground_target.reset();
        calls.clear();
        send(we::PointerMoved{100, 50});
        send(we::Button{MouseButton::right, true});
        // Travel is measured in raw device counts, which come by their own route. The window
        // cursor stays at (100, 50) even in the dragged row.
        raw_motion_event(walk, desktop::device_event::MouseMotion{c.counts, 0}, consumers, now);
        // The left button is down and up again before the right one is let go, so the run has
        // already ended; the click is still no tap, because the left press alone rules it out.
        if (c.left_meanwhile) {
            send(we::Button{MouseButton::left, true});
            EXPECT_TRUE(walk.input.both_buttons_run);
            send(we::Button{MouseButton::left, false});
            EXPECT_FALSE(walk.input.both_buttons_run);
        }
        now += c.held;
        send(we::Button{MouseButton::right, false});
        // ASSERT rather than EXPECT, since the target is dereferenced below and an empty optional
        // must end the test first.
        ASSERT_EQ(walk.ground_target.has_value(), c.tap);
        if (c.tap) {
            // The order matters: something under the pointer is tried first, and the ground is
            // asked only because that pick answered false.
            EXPECT_EQ(calls, (std::vector<std::string>{"pointer_target_at", "ground_point_at"}));
            EXPECT_EQ(walk.ground_target->x, 100.0);
            EXPECT_EQ(walk.ground_target->z, 50.0);
        }
        // Holds for taps and drags alike: after the release neither the held flag nor the origin
        // may remain, or the next press would start from stale state.
        EXPECT_FALSE(walk.pointer.right_held);
        EXPECT_FALSE(walk.pointer.origin.has_value());
    }
}

TEST_F(WorldInputTest, ATapTakenByThePickOrBoundToTheSecondaryControlSetsNoGroundTarget) {
    send(we::PointerMoved{10, 10});
    // Takes the tap only at (10, 10). Were another position passed, the pick would fail, the
    // ground would be asked and a target would appear.
    consumers.pointer_target_at = [](Walk&, double x, double y, WalkClock::time_point) { return x == 10.0 && y == 10.0; };
    send(we::Button{MouseButton::right, true});
    send(we::Button{MouseButton::right, false});
    EXPECT_FALSE(walk.ground_target.has_value());

    // An empty callback counts as a pick that finds nothing, so from here on only the binding can
    // keep the tap from the ground.
    consumers.pointer_target_at = nullptr;
    walk.input.bindings.push_back(settings::Binding{Control::pointer_secondary, settings::BindingContext::any, 0,
                                                    settings::target::Action{27}});
    send(we::Button{MouseButton::right, true});
    send(we::Button{MouseButton::right, false});
    EXPECT_FALSE(walk.ground_target.has_value());
    // The tap pressed and released the control: a jump was asked for.
    EXPECT_TRUE(walk.input.jump_request);
    // 0 and not -1: the control went down and up within the one tap, so nothing stays held.
    EXPECT_EQ(pressed(Control::pointer_secondary), 0.0f);
}

TEST_F(WorldInputTest, ZeroSizedResizesAreIgnored) {
    // One zero side is enough to drop a resize; only 800 by 600 gets through.
    const std::array<std::uint32_t, 2> sizes[] = {{0, 600}, {800, 0}, {0, 0}, {800, 600}};
    for (const auto& s : sizes) send(we::Resized{s[0], s[1]});
    EXPECT_EQ(resizes, (std::vector<std::array<std::uint32_t, 2>>{{800, 600}}));
}

TEST_F(WorldInputTest, LosingTheFocusLetsGoAndTheCloseRequestEndsTheLoop) {
    press("KeyW");
    send(we::PointerMoved{5, 5});
    send(we::Button{MouseButton::left, true});
    EXPECT_TRUE(walk.left_button_down);
    send(we::Focused{false});
    EXPECT_FALSE(walk.left_button_down);
    EXPECT_FALSE(walk.pointer.left_held);
    // The release of KeyW may go to another window once the focus is lost, so the key has to be
    // let go here or the walk would not stop.
    EXPECT_TRUE(walk.input.pressed.empty());
    EXPECT_FALSE(walk.frame.sound.focused);
    send(we::Focused{true});
    EXPECT_TRUE(walk.frame.sound.focused);

    // Checked before the request as well, so that the request is shown to be what ends the loop.
    EXPECT_FALSE(loop.exiting());
    send(we::CloseRequested{});
    EXPECT_TRUE(loop.exiting());
}

TEST_F(WorldInputTest, TheCursorIsStoredUnlessCapturedAndTheWheelPullsTheCamera) {
    send(we::PointerMoved{3, 4});
    EXPECT_TRUE(walk.pointer_inside);
    EXPECT_EQ(walk.pointer.cursor, (std::array{3.0, 4.0}));
    // While the pointer is captured, moves leave the stored cursor alone, so (30, 40) is dropped
    // and the cursor stays where the capture began.
    walk.pointer_captured = std::array{3.0, 4.0};
    send(we::PointerMoved{30, 40});
    EXPECT_EQ(walk.pointer.cursor, (std::array{3.0, 4.0}));
    send(we::PointerLeft{});
    EXPECT_FALSE(walk.pointer_inside);

    // The first wheel value counts lines: one line up brings the camera 1.0 nearer.
    send(we::Wheel{1.0f, std::nullopt});
    EXPECT_EQ(walk.input.camera_distance, kDefaultCameraDistance - 1.0);
    // The second value counts pixels, 40 to a line: -80 is two lines back, which takes the
    // distance from 1.0 below the default to 1.0 above it.
    send(we::Wheel{std::nullopt, -80.0f});
    EXPECT_EQ(walk.input.camera_distance, kDefaultCameraDistance + 1.0);

    // With a play state whose panel takes the wheel, the sheet scrolls instead.
    consumers.play = [](const Walk&) { return PlayView{}; };
    consumers.scroll_target = [](const Walk&) { return true; };
    send(we::Wheel{1.0f, std::nullopt});
    EXPECT_EQ(walk.input.camera_distance, kDefaultCameraDistance + 1.0);
    EXPECT_EQ(calls, std::vector<std::string>{"sheet_input"});
}

TEST_F(WorldInputTest, ScreensOverTheWorldSeeEventsFirst) {
    bool menu = false, map = false, map_takes = false;
    std::vector<std::string> seen;
    // The hooks read these flags by reference, so the test opens and closes screens by changing a
    // local, without setting the hooks again.
    walk.screens.menu_open = [&menu](const Walk&) { return menu; };
    walk.screens.map_open = [&map](const Walk&) { return map; };
    walk.screens.map_event = [&](Walk&, const desktop::WindowEvent&) {
        seen.push_back("map");
        return map_takes;
    };

    // The open walk menu lets nothing through to the walk input.
    menu = true;
    press("KeyW");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(pressed(Control::keyboard_w), -1.0f);

    // With the world map open only the movement keys walk; releases go on.
    menu = false;
    map = true;
    // KeyE has a control of its own, but it is no movement key, so the map holds it back even
    // though its hook did not take the event.
    press("KeyE");
    EXPECT_EQ(pressed(Control::keyboard_e), -1.0f);
    press("KeyD");
    EXPECT_EQ(pressed(Control::keyboard_d), 1.0f);
    release("KeyD");
    EXPECT_EQ(pressed(Control::keyboard_d), 0.0f);
    // The map's hook sees each of the three events before the filter on movement keys, the refused
    // KeyE included.
    EXPECT_EQ(seen, (std::vector<std::string>{"map", "map", "map"}));

    // A screen that takes the event ends its way.
    map_takes = true;
    // KeyW is a movement key and would pass the filter; it stops here only because the hook
    // answered true.
    press("KeyW");
    EXPECT_EQ(pressed(Control::keyboard_w), -1.0f);
}

TEST_F(WorldInputTest, SlashOpensTheChatLineAndEscapeWakes) {
    consumers.play = [](const Walk&) { return PlayView{}; };
    // Held on purpose: opening the chat line must let go of it, or the character would walk on
    // while the player types.
    press("KeyW");
    calls.clear();
    press("Slash");
    EXPECT_EQ(calls, (std::vector<std::string>{"keyboard_and_mouse", "open_keyboard /"}));
    EXPECT_TRUE(walk.input.pressed.empty());

    // Escape wakes when no binding makes it an action.
    std::erase_if(walk.input.bindings,
                  [](const settings::Binding& b) { return b.control == Control::keyboard_escape; });
    calls.clear();
    press("Escape");
    EXPECT_EQ(calls, (std::vector<std::string>{"keyboard_and_mouse", "request_wake"}));

    // With a play panel open that holds the pointer, typed keys go to the panel.
    consumers.play = [](const Walk&) { return PlayView{.panel_open = true, .holds_pointer = true}; };
    calls.clear();
    // The text is what makes this a typed key. The same key opened the chat line above; with the
    // panel holding the pointer its text goes to the panel instead.
    we::Key slash = key("Slash", true);
    slash.text = "/";
    send(slash);
    press("ArrowDown");
    press("KeyP");  // no text: nothing
    // keyboard_and_mouse comes before each of the three presses, even KeyP, which has neither text
    // nor a control and so gives the panel nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"keyboard_and_mouse", "townsfolk text /", "keyboard_and_mouse",
                                               "townsfolk key " + std::to_string(code(Control::keyboard_down)),
                                               "keyboard_and_mouse"}));
    EXPECT_TRUE(walk.input.pressed.empty());
}

TEST_F(WorldInputTest, ButtonsOverAnOpenPanelGoToThePanel) {
    // The panel's pointer (7, 8) is deliberately not the window cursor, which no event in this
    // test moves, so the target checked at the end shows which of the two was used.
    consumers.play = [](const Walk&) { return PlayView{.panel_open = true, .pointer = {7, 8}}; };
    consumers.hud_hit_at = [](const Walk&, ui::Point) { return false; };
    send(we::Button{MouseButton::left, true});
    send(we::Button{MouseButton::left, false});
    send(we::Button{MouseButton::right, true});
    // The left button needs press and release to act, while the right one activates the hovered
    // row on the press alone. The switch of input kind is noted for presses, not for the release.
    EXPECT_EQ(calls, (std::vector<std::string>{"keyboard_and_mouse", "pointer_at", "pointer_release",
                                               "keyboard_and_mouse", "activate_hovered_row"}));
    EXPECT_FALSE(walk.pointer.right_held);

    // Over the HUD the press is tracked, and a tap chooses the ground at the panel's pointer.
    consumers.hud_hit_at = [](const Walk&, ui::Point) { return true; };
    calls.clear();
    send(we::Button{MouseButton::right, true});
    send(we::Button{MouseButton::right, false});
    // Unlike a tap in the open world, pointer_target_at is not asked here; the tap goes straight
    // to the ground.
    EXPECT_EQ(calls, (std::vector<std::string>{"keyboard_and_mouse", "ground_point_at"}));
    ASSERT_TRUE(walk.ground_target.has_value());
    EXPECT_EQ(walk.ground_target->x, 7.0);
}


TEST_F(WorldInputTest, TheNoticeTakesEveryKeyPressWhileUpOrFadingOutFromTheScreensUnderIt) {
    walk.play.emplace(play::Play::create({}, {}));
    play::Play& p = *walk.play;
    p.hud.reduced_motion = false;
    std::vector<std::string> seen;
    int dismissals = 0;
    // False as soon as the notice starts to fade, so the hook alone cannot cover the fade. During
    // it the keys are held back by the time of the last change, kept in the play state.
    walk.screens.notice_shown = [](const Walk& w) { return w.play && w.play->notice_shown != 0; };
    walk.screens.notice_dismiss = [&](Walk&, WalkClock::time_point) {
        ++dismissals;
        return false;
    };
    enum class Under { editor, map, calendar };
    // Sets all the hooks anew for each row, so exactly one screen is open. `under` is captured by
    // value because the hooks outlive this call; `seen` is captured by reference and belongs to
    // the test.
    const auto open = [&](Under under) {
        walk.screens.macro_editor_open = [under](const Walk&) { return under == Under::editor; };
        walk.screens.macro_editor_typing = walk.screens.macro_editor_open;
        walk.screens.macro_editor_insert_text = [&](Walk&, std::string_view text) { seen.push_back("typed " + std::string(text)); };
        walk.screens.map_open = [under](const Walk&) { return under == Under::map; };
        walk.screens.map_event = [&](Walk&, const desktop::WindowEvent&) {
            seen.push_back("map");
            return true;
        };
        walk.screens.calendar_open = [under](const Walk&) { return under == Under::calendar; };
        walk.screens.calendar_key = [&](Walk&, hud_input::CalendarKey) { seen.push_back("calendar"); };
    };
    enum class Notice { up, fading, down };
    struct Case {
        const char* name;
        Under under;
        Notice notice;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"the editor's typing under the notice", Under::editor, Notice::up, {}},
        {"the editor's typing under its fade", Under::editor, Notice::fading, {}},
        {"the editor types once it is gone", Under::editor, Notice::down, {"typed a"}},
        {"the map under the notice", Under::map, Notice::up, {}},
        {"the map under its fade", Under::map, Notice::fading, {}},
        {"the map's keys once it is gone", Under::map, Notice::down, {"map"}},
        {"the calendar under the notice", Under::calendar, Notice::up, {}},
        {"the calendar under its fade", Under::calendar, Notice::fading, {}},
        {"the calendar's keys once it is gone", Under::calendar, Notice::down, {"calendar"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.under);
        seen.clear();
        dismissals = 0;
        walk.input.pressed.clear();
        walk.hud_state = {};
        // The dispatcher's clock is the test's: 40 ms into the fade.
        p.notice_shown = c.notice == Notice::up ? 1 : 0;
        // The rows "up" and "down" both changed a second ago and differ only in notice_shown. One
        // second is past the fade, so "down" lets keys through, while 40 ms is still inside it.
        p.notice_changed_at = c.notice == Notice::fading ? now - 40ms : now - 1s;
        // The calendar is driven by an arrow and the other two by a letter. Both events carry the
        // text "a", which is what the editor records as "typed a".
        we::Key a = key(c.under == Under::calendar ? "ArrowRight" : "KeyA", true);
        a.text = "a";
        send(a);
        EXPECT_EQ(seen, c.seen);
        // Enter is taken in both the shown and the fading state, but asks for a dismissal only in
        // the first, so a fading notice is not dismissed twice.
        send(key("Enter", true));
        EXPECT_EQ(dismissals, c.notice == Notice::up ? 1 : 0) << "only a shown notice is dismissed";
        // Once the notice is gone, Enter may rightly reach the screen: the map, for one, adds a
        // second "map". The list is therefore compared again only while the notice still takes
        // keys.
        if (c.notice != Notice::down) {
            EXPECT_EQ(seen, c.seen) << "a key reached a screen under the notice";
            // At most 0 accepts both no entry (-1) and a control already let go (0); only a held
            // key fails.
            EXPECT_LE(pressed(Control::keyboard_a), 0.0f);
            EXPECT_LE(pressed(Control::keyboard_enter), 0.0f);
        }
        // Releases go their usual way.
        release("Enter");
    }
}

}  // namespace
}  // namespace qm::walk
