// test-labels: world_map walk_input verification
#include "qm_client/walk/world_map/world_map.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/controls/control_label.hpp"
#include "qm_client/map/view.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/host/host.hpp"
#include "qm_client/walk/hud_input/hud_input.hpp"
#include "qm_client/walk/hud_view/build_view.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::world_map {
namespace {

using settings::Control;
namespace we = desktop::window_event;

// A 1024 m square overview seen on a 1280 x 720 surface, the player at its middle. At Near
// (0.75 px a metre) the world point (x, z) is on the screen at
// (640 + 0.75 (x - cx), 360 - 0.75 (z - cz)) for the centre (cx, cz).
struct WorldMapTest : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    // Points into walk.play, so it dangles once a test resets that optional.
    play::Play* play = nullptr;

    void SetUp() override {
        play = &walk.play.emplace(play::Play::create({}, {}));
        play->panel_open = 0;
        play->snapshot.character = Character{};
        play->snapshot.character->name = "Ada";
        play->hud_metrics.size = {1280, 720};
        play->hud.text_scale = 1.0f;
        place_player(512, 512);
        map::OverviewPicture picture;
        // The origin is the picture's north-west corner. With 64 texels of 16 m a side it spans 0
        // to 1024 on both axes, which puts its middle at (512, 512), where the player stands.
        picture.origin_x = 0;
        picture.origin_z = 1024;
        picture.width = 64;
        picture.height = 64;
        picture.metres_per_texel = 16;
        picture.rgba.assign(64 * 64 * 4, 255);
        walk.world_map.overview = std::move(picture);
        // Motion is reduced so that the view stands where its state says at once.
        walk.reduced_motion = 1;
    }

    void place_player(float x, float z) {
        // The whole record is replaced, so a test that has reset it gets a placed player back with
        // this one call.
        walk.frame.own.emplace();
        walk.frame.own->state.position = Position{x, 0, z};
    }

    // The zoom goes in through the remembered one because toggle takes it from there. The map must
    // be closed before the call, as toggle would otherwise close it. A failed ASSERT here leaves
    // only this helper, not the test.
    void open(map::MapZoom zoom = map::MapZoom::Near) {
        walk.world_map.remembered_zoom = zoom;
        toggle(walk);
        ASSERT_TRUE(walk.world_map.open());
    }

    map::MapView view() const {
        std::optional<map::MapView> v = view_now(walk);
        EXPECT_TRUE(v.has_value());
        return v.value_or(map::MapView{});
    }

    map::MapFocus focus() const { return {walk.world_map.focus_kind, walk.world_map.focus_index}; }

    // True means the map took the control; false leaves it to the walk.
    bool press(Control c) { return handle_control(walk, code(c)); }

    void send(const desktop::WindowEvent& event) { window_event(walk, event); }

    // The first binding of the control that needs no held modifier and applies in any context
    // decides. If its target is not an action the answer is empty, just as for an unbound control.
    std::optional<std::uint32_t> map_action(Control control) const {
        for (const settings::Binding& b : walk.world_map.map_bindings) {
            if (b.control != control || b.held != 0 || b.context != settings::BindingContext::any) continue;
            if (const auto* a = std::get_if<settings::target::Action>(&b.target)) return a->action;
            return std::nullopt;
        }
        return std::nullopt;
    }

    // The world point under a screen point, by the state's own centre and zoom.
    std::array<double, 2> world_under(std::array<float, 2> p) const {
        const map::MapView v = view();
        // The second argument is the scale at which the 1024 m overview fills the 720 px height.
        // At Near, centred on (512, 512), the screen point (900, 200) gives x = 512 + 260 / 0.75 =
        // 858.7 and z = 512 + 160 / 0.75 = 725.3.
        const double k = map::zoom_scale(walk.world_map.zoom, 720.0 / 1024.0);
        return {walk.world_map.centre[0] + (p[0] - v.surface[0] / 2) / k,
                walk.world_map.centre[1] - (p[1] - v.surface[1] / 2) / k};
    }
};

// Drops each binding of the control without a held modifier, whatever its context, before adding
// the new one, so the list never holds two answers for it. An empty action leaves the control
// unbound.
void rebind(settings::BindingList& list, Control control, std::optional<std::uint32_t> action) {
    std::erase_if(list, [control](const settings::Binding& b) { return b.control == control && b.held == 0; });
    if (action) list.push_back({control, settings::BindingContext::any, 0, settings::target::Action{*action}});
}

TEST_F(WorldMapTest, OpeningGivesTheMapItsKeysWhereThePlayerLeftThemAsTheyCame) {
    struct Case {
        const char* name;
        Control changed;
        std::optional<std::uint32_t> players;  // the player's own binding of `changed`
        // An entry is the action the map should find on that key: its own where the player left
        // the key alone, otherwise what the player chose, which may be nothing.
        std::array<std::optional<std::uint32_t>, 4> expected;  // C, -, =, Tab on the map
    };
    const std::optional<std::uint32_t> none;
    const Case cases[] = {
        {"as built in", Control::keyboard_w, 21, {kActionCentre, kActionZoomOut, kActionZoomIn, kActionNext}},
        {"C moved to another action", Control::keyboard_c, 30, {30, kActionZoomOut, kActionZoomIn, kActionNext}},
        {"Tab unbound by the player", Control::keyboard_tab, none, {kActionCentre, kActionZoomOut, kActionZoomIn, none}},
        {"minus given an action", Control::keyboard_minus, 40, {kActionCentre, 40, kActionZoomIn, kActionNext}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from the built-in bindings, so that the change made by the case
        // before does not linger.
        walk.input = walk::WalkInput::with_bindings(walk.entry.walk_bindings);
        rebind(walk.input.bindings, c.changed, c.players);
        // The map's bindings are worked out from the walk's at opening, so a map still open from
        // the last case has to be closed and opened again to see the change.
        if (walk.world_map.open()) toggle(walk);
        open();
        EXPECT_EQ(map_action(Control::keyboard_c), c.expected[0]);
        EXPECT_EQ(map_action(Control::keyboard_minus), c.expected[1]);
        EXPECT_EQ(map_action(Control::keyboard_equal), c.expected[2]);
        EXPECT_EQ(map_action(Control::keyboard_tab), c.expected[3]);
    }
    // The rebound C keeps its action, and centring has no key of its own any more.
    walk.input = walk::WalkInput::with_bindings(walk.entry.walk_bindings);
    rebind(walk.input.bindings, Control::keyboard_c, 30);
    // Closes the map the last case left open; open() then builds the bindings with C moved.
    toggle(walk);
    open();
    EXPECT_FALSE(world_hud::key_glyph(0, kActionCentre, walk.world_map.map_bindings).label.has_value());
    walk.world_map.centre = {100, 100};
    // The map still takes the key, but action 30 is not centring, so the view stays at the (100,
    // 100) set above.
    EXPECT_TRUE(press(Control::keyboard_c));
    EXPECT_EQ(walk.world_map.centre, (std::array<double, 2>{100, 100}));
}

TEST_F(WorldMapTest, OpeningIsRefusedUntilThePlayerIsPlacedAndCentresOnThePlayer) {
    // With no own record there is no position to centre on, and toggle leaves the map closed.
    walk.frame.own.reset();
    toggle(walk);
    EXPECT_FALSE(walk.world_map.open());
    place_player(300, 700);
    walk.world_map.remembered_zoom = map::MapZoom::Middle;
    toggle(walk);
    ASSERT_TRUE(walk.world_map.open());
    EXPECT_EQ(walk.world_map.focus_kind, map::kFocusNone);
    EXPECT_EQ(walk.world_map.centre, (std::array<double, 2>{300, 700}));
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Middle);
    // Closing remembers the zoom; the centre is the player's again at the next opening.
    walk.world_map.zoom = map::MapZoom::Whole;
    // A centre far from the player shows that the next opening does not keep it, unlike the zoom.
    walk.world_map.centre = {1, 1};
    toggle(walk);
    EXPECT_FALSE(walk.world_map.open());
    EXPECT_EQ(walk.world_map.remembered_zoom, map::MapZoom::Whole);
    toggle(walk);
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Whole);
    EXPECT_EQ(walk.world_map.centre, (std::array<double, 2>{300, 700}));
}

TEST_F(WorldMapTest, ControlsOnTheMapWalkCloseOrStayWithTheMap) {
    struct Case {
        const char* name;
        Control control;
        // The two results are independent: a control can be taken and still do nothing, as the
        // remote key and the slot key show. Such keys must not reach the walk while the map covers
        // it.
        bool taken;
        bool stays_open;
    };
    const Case cases[] = {
        {"W walks", Control::keyboard_w, false, true},
        {"A walks", Control::keyboard_a, false, true},
        {"S walks", Control::keyboard_s, false, true},
        {"D walks", Control::keyboard_d, false, true},
        {"M closes", Control::keyboard_m, true, false},
        {"Escape closes", Control::keyboard_escape, true, false},
        {"the pad's back closes", Control::gamepad_back, true, false},
        {"a remote key goes nowhere", Control::remote_confirm, true, true},
        {"a bar slot key goes nowhere", Control::keyboard_digit1, true, true},
        {"Enter off the close button", Control::keyboard_enter, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the closing cases leave the map shut, so it is reopened just when needed.
        if (!walk.world_map.open()) open();
        EXPECT_EQ(press(c.control), c.taken);
        EXPECT_EQ(walk.world_map.open(), c.stays_open);
    }
    // Enter on the close button closes.
    if (!walk.world_map.open()) open();
    // The focus is set by hand. The same key was taken without effect in the table, so it is the
    // focus that makes Enter close.
    walk.world_map.focus_kind = map::kFocusClose;
    EXPECT_TRUE(press(Control::keyboard_enter));
    EXPECT_FALSE(walk.world_map.open());
}

TEST_F(WorldMapTest, ZoomStepsStopAtNearAndWholeAndWholeRecentres) {
    place_player(200, 300);
    struct Step {
        Control control;
        map::MapZoom after;
    };
    open(map::MapZoom::Whole);
    // The third press finds the map already at Near: it is still taken, but the zoom does not move
    // on or wrap round.
    for (const Step& s : {Step{Control::keyboard_equal, map::MapZoom::Middle}, Step{Control::keyboard_equal, map::MapZoom::Near},
                          Step{Control::keyboard_equal, map::MapZoom::Near}}) {
        EXPECT_TRUE(press(s.control));
        EXPECT_EQ(walk.world_map.zoom, s.after);
    }
    // A centre away from the overview's middle is needed to tell the two steps out apart: the step
    // to Middle must not jump to (512, 512), the step to Whole must.
    walk.world_map.centre = {200, 300};
    EXPECT_TRUE(press(Control::keyboard_minus));
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Middle);
    EXPECT_NE(walk.world_map.centre, (std::array<double, 2>{512, 512}));
    EXPECT_TRUE(press(Control::keyboard_minus));
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Whole);
    EXPECT_EQ(walk.world_map.centre, (std::array<double, 2>{512, 512}));
    // The numpad's keys zoom too, once a press.
    const auto numpad = [&](std::string_view name, bool repeat) {
        we::Key key;
        // The numpad goes in as a raw window event with a scancode rather than as a Control, so
        // this covers the path through window_event.
        key.scancode = walk::scancode_of(name);
        key.repeat = repeat;
        send(key);
    };
    numpad("NumpadAdd", false);
    // A repeat is ignored. If it counted, the zoom would go from Whole past Middle to Near.
    numpad("NumpadAdd", true);
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Middle);
    numpad("NumpadSubtract", false);
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Whole);
}

TEST_F(WorldMapTest, HeldArrowsPanOneLogicalWidthASecond) {
    struct Case {
        const char* name;
        float ui_scale;
        std::array<bool, 4> held;  // left, right, up, down
        // The second value is positive towards north: a stick at (0.5, -0.5) moves the view east
        // and south.
        std::array<float, 2> stick;
        double elapsed;
        std::array<double, 2> moved;  // metres east and north
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.1 s of a 1280 px surface at 0.75 px a metre: 128 / 0.75 m; at scale 2, 64 / 0.75 m.
    const double full = 128 / 0.75;
    // Keys and stick add up on each axis and the sum is held to a full push, so a key with the
    // stick at its end moves no faster than the key alone. Opposite keys cancel, a stick that is
    // not a number counts as centred, and 3 s between frames pans as far as 0.1 s.
    const Case cases[] = {
        {"right", 1, {false, true, false, false}, {0, 0}, 0.1, {full, 0}},
        {"up", 1, {false, false, true, false}, {0, 0}, 0.1, {0, full}},
        {"left and down", 1, {true, false, false, true}, {0, 0}, 0.05, {-full / 2, -full / 2}},
        {"a stall counts 0.1 s", 1, {false, true, false, false}, {0, 0}, 3.0, {full, 0}},
        {"both keys of an axis", 1, {true, true, false, false}, {0, 0}, 0.1, {0, 0}},
        {"the stick", 1, {false, false, false, false}, {0.5f, -0.5f}, 0.1, {full / 2, -full / 2}},
        {"a stick past its end", 1, {false, true, false, false}, {1.0f, 0}, 0.1, {full, 0}},
        {"a stick that is not a number", 1, {false, true, false, false}, {nan, nan}, 0.1, {full, 0}},
        {"a scaled interface", 2, {false, true, false, false}, {0, 0}, 0.1, {full / 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopening puts the centre back on the player at (512, 512), the point from which the
        // expected moves are measured.
        if (walk.world_map.open()) toggle(walk);
        open();
        play->hud_metrics.ui_scale = c.ui_scale;
        walk.world_map.held_pan = c.held;
        walk.hud_state.map_pan = c.stick;
        // The flags and the stick only record what is held; the view moves when this is called
        // with the time since the last frame.
        held_pan(walk, c.elapsed);
        EXPECT_NEAR(walk.world_map.centre[0], 512 + c.moved[0], 1e-3);
        EXPECT_NEAR(walk.world_map.centre[1], 512 + c.moved[1], 1e-3);
        // The stick is kept in the HUD's state, not the map's, so it is cleared here and not left
        // to the reopening.
        walk.hud_state.map_pan = {};
    }
    // The arrow keys are the map's; letting go of held input stops the pan.
    EXPECT_TRUE(press(Control::keyboard_right));
    EXPECT_TRUE(walk.world_map.held_pan[map::kPanRight]);
    // Without this a key whose release never arrives would keep the map panning.
    host::release_input(walk, walk::WalkClock::now());
    EXPECT_EQ(walk.world_map.held_pan, (std::array<bool, 4>{}));
}

TEST_F(WorldMapTest, TheWheelZoomsAboutThePointUnderThePointer) {
    open(map::MapZoom::Middle);
    const std::array<float, 2> pointer{900, 200};
    // The wheel event carries no position, so the pointer has to be in place before it is sent.
    walk.pointer.cursor = std::array<double, 2>{pointer[0], pointer[1]};
    // Must be read before the wheel is sent, because world_under uses the state's current centre
    // and zoom.
    const std::array<double, 2> before = world_under(pointer);
    send(we::Wheel{1.0f, std::nullopt});
    ASSERT_EQ(walk.world_map.zoom, map::MapZoom::Near);
    const std::array<double, 2> after = world_under(pointer);
    EXPECT_NEAR(after[0], before[0], 1e-3);
    EXPECT_NEAR(after[1], before[1], 1e-3);
    // Pixels gather until they make a step; out to Whole the view recentres.
    send(we::Wheel{std::nullopt, -20.0f});
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Near);
    // The 20 px from before are kept, and with these 40 they make one step out. If each event were
    // judged alone, the first 20 would be lost.
    send(we::Wheel{std::nullopt, -40.0f});
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Middle);
    send(we::Wheel{-1.0f, std::nullopt});
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Whole);
    EXPECT_EQ(walk.world_map.centre, (std::array<double, 2>{512, 512}));
}

TEST_F(WorldMapTest, ADragPansAndClearsTheFocusAndTheButtonsActOnPress) {
    open();
    // A focus is needed beforehand so that the drag has something to clear.
    walk.world_map.focus_kind = map::kFocusOwn;
    walk.pointer.cursor = std::array<double, 2>{600, 400};
    // The button event holds no position either: the drag starts from the cursor set above, (600,
    // 400).
    send(we::Button{desktop::MouseButton::left, true, 0});
    send(we::PointerMoved{675, 325});
    EXPECT_EQ(walk.world_map.focus_kind, map::kFocusNone);
    // 75 px right and up at 0.75 px a metre: the view goes 100 m west and 100 m south.
    EXPECT_NEAR(walk.world_map.centre[0], 412, 1e-3);
    EXPECT_NEAR(walk.world_map.centre[1], 412, 1e-3);
    send(we::Button{desktop::MouseButton::left, false, 0});
    // After the release the pointer may move freely; the centre stays where the drag left it.
    send(we::PointerMoved{700, 300});
    EXPECT_NEAR(walk.world_map.centre[0], 412, 1e-3);

    // The close button closes on its press.
    const std::vector<map::MapButton> buttons = map::screen_buttons(view());
    ASSERT_FALSE(buttons.empty());
    const map::MapButton& close = buttons.front();
    // The test relies on the close button being first in the list, so a change in the order of the
    // buttons stops it here.
    ASSERT_EQ(close.kind, map::kButtonClose);
    const std::array<float, 2> on_close{close.x + close.width / 2, close.y + close.height / 2};
    EXPECT_EQ(pointer_target(walk, on_close), map::kButtonClose);
    // 255 is the answer for a point that is on no target.
    EXPECT_EQ(pointer_target(walk, {640, 360}), 255);
    walk.pointer.cursor = std::array<double, 2>{on_close[0], on_close[1]};
    // No release is sent: unlike the buttons of the next test, this one acts as soon as it is
    // pressed.
    send(we::Button{desktop::MouseButton::left, true, 0});
    EXPECT_FALSE(walk.world_map.open());
}

TEST_F(WorldMapTest, AReleaseActsOnlyOnTheButtonItWasPressedOn) {
    struct Case {
        const char* name;
        bool valid;
        // Both points are surface pixels, and both must fall on the same button for it to act.
        std::array<float, 2> press;
        std::array<float, 2> release;
        bool open_after;
        std::uint8_t mode_after;
    };
    // The map button at (0, 0), the mode button at (100, 0), each 40 x 40.
    const Case cases[] = {
        {"map button pressed and released outside", true, {10, 10}, {60, 10}, true, 0},
        {"map button pressed and released on it", true, {10, 10}, {39, 39}, false, 0},
        {"its right edge is outside", true, {10, 10}, {40, 10}, true, 0},
        {"released on another button", true, {10, 10}, {110, 10}, true, 0},
        {"mode button", true, {110, 10}, {120, 20}, true, 1},
        {"buttons not recorded", false, {10, 10}, {10, 10}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!walk.world_map.open()) open();
        // The press is written straight into the state, so pointer_released is tested without the
        // window events that lead up to it.
        map::WorldMapState& m = walk.world_map;
        m.button_mode = 0;
        m.button_rects_valid = c.valid;
        // Each rectangle is x, y, width and height, with the far edges outside: for the first,
        // (39, 39) is a hit and (40, 10) is not.
        m.button_rects = {{{0, 0, 40, 40}, {100, 0, 40, 40}, {200, 0, 40, 40}}};
        m.button_pressed = true;
        m.press_position = c.press;
        m.drag_from = std::array<float, 2>{5, 5};
        pointer_released(walk, c.release);
        EXPECT_EQ(m.open(), c.open_after);
        EXPECT_EQ(m.button_mode, c.mode_after);
        // The press and the drag end in each case, also when no button acts or the rectangles are
        // not valid, so that the next pointer move does not go on dragging.
        EXPECT_FALSE(m.drag_from.has_value());
        EXPECT_FALSE(m.button_pressed);
    }
}

TEST_F(WorldMapTest, WithoutAPictureOrAPlayerOnlyCloseDoesAnything) {
    open();
    // The picture is taken away while the map is open. The map stays up, but zoom and pan have no
    // extent to work on.
    walk.world_map.overview = map::OverviewNothing{};
    // The key is still taken, so it does not fall through to the walk although the zoom stays.
    EXPECT_TRUE(press(Control::keyboard_minus));
    EXPECT_EQ(walk.world_map.zoom, map::MapZoom::Near);
    walk.world_map.held_pan[map::kPanRight] = true;
    held_pan(walk, 0.1);
    EXPECT_EQ(walk.world_map.centre, (std::array<double, 2>{512, 512}));
    // Now the player goes too. Next then finds no focus at all, not even the close button, which
    // it reaches in the focus tests.
    walk.frame.own.reset();
    handle_command(walk, command::Centre{});
    handle_command(walk, command::Next{});
    EXPECT_EQ(walk.world_map.focus_kind, map::kFocusNone);
    EXPECT_EQ(pointer_target(walk, {640, 360}), 255);
    handle_command(walk, command::Close{});
    EXPECT_FALSE(walk.world_map.open());
}

// --- The focus.

struct WorldMapFocusTest : WorldMapTest {
    // Two towns right of the centre at Near whose labels overlap: Brookmere, nearer the
    // centre, keeps its label; Ashford, 12 px below the centre's row, loses it.
    void add_towns() {
        // On the screen Ashford is at (840, 372) and Brookmere at (836, 352), so they lie about
        // 200.4 and 196.2 px from the middle. Their places in this list, 0 and 1, are the focus
        // indices the tests expect.
        walk.world_map.places = {
            {"Ashford", {512 + 200 / 0.75f, 512 - 12 / 0.75f}, formats::PlaceKind::town, {}, {}},
            {"Brookmere", {512 + 196 / 0.75f, 512 + 8 / 0.75f}, formats::PlaceKind::town, {}, {}},
        };
    }
};

TEST_F(WorldMapFocusTest, NextCyclesThePlayerAndTheCloseButton) {
    open();
    const map::MapFocus own{map::kFocusOwn, 0};
    const map::MapFocus close{map::kFocusClose, 0};
    // Three presses show the wrap: the player first, the close button last, then the player again.
    for (const map::MapFocus expected : {own, close, own}) {
        EXPECT_TRUE(press(Control::keyboard_tab));
        EXPECT_EQ(focus(), expected);
    }
    // From the player, the first stop, a step backward wraps to the last one.
    EXPECT_TRUE(press(Control::keyboard_shift_tab));
    EXPECT_EQ(focus(), close);
    // Backward from no focus lands on the close button.
    walk.world_map.focus_kind = map::kFocusNone;
    EXPECT_TRUE(press(Control::keyboard_shift_tab));
    EXPECT_EQ(focus(), close);
}

TEST_F(WorldMapFocusTest, ADroppedLabelIsReachedByStepButNotByNext) {
    add_towns();
    open();
    const std::vector<map::MapLabelBox> labels = map::place_labels(walk.world_map, view(), map::screen_palette(false));
    ASSERT_EQ(labels.size(), 1u);
    // Next goes by the labels that were placed, so the test first makes sure that Brookmere, place
    // 1, is the one that kept its label.
    ASSERT_EQ(labels.front().place, 1u);
    std::vector<map::MapFocus> seen;
    for (int i = 0; i < 3; ++i) {
        handle_command(walk, command::Next{});
        seen.push_back(focus());
    }
    // Next visits the player, then the places with a label, then the close button; Ashford has
    // none and is passed over.
    EXPECT_EQ(seen, (std::vector<map::MapFocus>{{map::kFocusOwn, 0}, {map::kFocusPlace, 1}, {map::kFocusClose, 0}}));
    // Downwards only Ashford lies ahead of the centre.
    handle_command(walk, command::Step{{0, 1}});
    // The direction is in screen terms, with positive y downwards. Brookmere lies 8 px above the
    // middle and is therefore not ahead.
    EXPECT_EQ(focus(), (map::MapFocus{map::kFocusPlace, 0}));
    // Right, the nearer of the two.
    handle_command(walk, command::Step{{1, 0}});
    // A step is measured from the middle of the view, not from the focused entry: Brookmere lies
    // to the left of Ashford, which had the focus, and is still found to the right.
    EXPECT_EQ(focus(), (map::MapFocus{map::kFocusPlace, 1}));
    // Nothing to the left: no focus, the view stays.
    const std::array<double, 2> centre = walk.world_map.centre;
    handle_command(walk, command::Step{{-1, 0}});
    EXPECT_EQ(walk.world_map.focus_kind, map::kFocusNone);
    EXPECT_EQ(walk.world_map.centre, centre);
}

TEST_F(WorldMapFocusTest, AtWholeStepReachesOnlyThePlayer) {
    add_towns();
    walk.world_map.services = {{"service_bank", 700, 500, 1}};
    place_player(200, 300);
    // Opening centres on the player even at Whole, which would leave the player in no direction
    // from the middle; that is why the centre is then set by hand.
    open(map::MapZoom::Whole);
    // The view at the overview's middle; the player lies left of it and below, the service
    // and the towns right of it.
    walk.world_map.centre = {512, 512};
    // At Near a step to the right would find the towns. At Whole neither they nor the service are
    // candidates, so the focus ends up empty.
    handle_command(walk, command::Step{{1, 0}});
    EXPECT_EQ(walk.world_map.focus_kind, map::kFocusNone);
    handle_command(walk, command::Step{{-1, 0}});
    EXPECT_EQ(focus(), (map::MapFocus{map::kFocusOwn, 0}));
}

TEST_F(WorldMapFocusTest, AGamepadFocusRecentresAndAKeyboardOneOnlyNearAnEdge) {
    struct Case {
        const char* name;
        // 0 stands for the keyboard and 1 for the gamepad.
        std::uint8_t input_kind;
        std::array<float, 2> town;  // on the screen at Near around the player
        bool recentred;
    };
    const Case cases[] = {
        {"keyboard, town well inside", 0, {840, 360}, false},
        {"keyboard, town at the right edge", 0, {1270, 360}, true},
        {"gamepad, town well inside", 1, {840, 360}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing first makes open() centre on the player again, so the town's screen position
        // holds and a recentring by the case before is undone.
        if (walk.world_map.open()) toggle(walk);
        play->hud.input_kind = c.input_kind;
        // Turns the screen point back into a world point for a view centred on (512, 512). The one
        // at (1270, 360) becomes x = 512 + 630 / 0.75 = 1352, past the overview's east edge at
        // 1024, and the view is still expected to centre there.
        const std::array<float, 2> at{512 + (c.town[0] - 640) / 0.75f, 512 + (360 - c.town[1]) / 0.75f};
        walk.world_map.places = {{"Ashford", at, formats::PlaceKind::town, {}, {}}};
        open();
        // Step toward it: the town is the only candidate to the right.
        handle_command(walk, command::Step{{1, 0}});
        ASSERT_EQ(focus(), (map::MapFocus{map::kFocusPlace, 0}));
        const bool moved = walk.world_map.centre != std::array<double, 2>{512, 512};
        EXPECT_EQ(moved, c.recentred);
        if (c.recentred) {
            EXPECT_NEAR(walk.world_map.centre[0], at[0], 1e-3);
            EXPECT_NEAR(walk.world_map.centre[1], at[1], 1e-3);
        }
    }
}

TEST_F(WorldMapFocusTest, UndiscoveredEntriesAreNoCandidates) {
    add_towns();
    open();
    // A grid of one discovered cell around the player: the towns lie outside it.
    auto grid = wire::DiscoveryGrid::create(8, 8, 1, 1, std::vector<std::uint8_t>{1});
    ASSERT_TRUE(grid);
    // The grid starts at cell (8, 8) and is one cell wide and high; the byte 1 sets its only bit.
    // Cells outside a grid count as undiscovered.
    walk.world_map.discovery = std::move(*grid);
    const map::MapView v = view();
    EXPECT_TRUE(focus_visible(walk.world_map, v, {map::kFocusOwn, 0}, false));
    // The towns are tried with both values of the last argument, and neither makes an undiscovered
    // place visible.
    EXPECT_FALSE(focus_visible(walk.world_map, v, {map::kFocusPlace, 0}, true));
    EXPECT_FALSE(focus_visible(walk.world_map, v, {map::kFocusPlace, 1}, false));
    // With the same towns and no grid this step reaches Brookmere, so here it is the discovery
    // that rules it out.
    handle_command(walk, command::Step{{1, 0}});
    EXPECT_EQ(walk.world_map.focus_kind, map::kFocusNone);
}

TEST_F(WorldMapFocusTest, TheViewRecordFollowsTheInputKind) {
    open();
    struct Case {
        std::uint8_t kind;
        // The number of key hints: nine for the keyboard, four for the gamepad, none for kinds 2
        // and 3.
        std::size_t hints;
        bool close_glyph;
        bool buttons;
        bool touch;
        bool gamepad;
    };
    for (const Case& c : {Case{0, 9, true, true, false, false}, Case{1, 4, true, false, false, true},
                          Case{2, 0, false, false, false, false}, Case{3, 0, false, true, true, false}}) {
        SCOPED_TRACE(int{c.kind});
        // The map stays open while the kind changes; the next view must follow without a
        // reopening.
        play->hud.input_kind = c.kind;
        const map::MapView v = view();
        EXPECT_EQ(v.hints.size(), c.hints);
        EXPECT_EQ(v.close_glyph.has_value(), c.close_glyph);
        EXPECT_EQ(v.buttons_shown, c.buttons);
        EXPECT_EQ(v.touch, c.touch);
        EXPECT_EQ(v.gamepad, c.gamepad);
        EXPECT_EQ(v.own_name, "Ada");
    }
    // The keyboard's hints name the keys the map bindings give its actions.
    play->hud.input_kind = 0;
    const map::MapView v = view();
    // The hint for moving the focus is found by its position, so adding or reordering hints means
    // changing this index. The assertion guards the two dereferences below it.
    ASSERT_TRUE(v.hints[6].glyph && v.hints[6].glyph->label);
    EXPECT_EQ(*v.hints[6].glyph->label, controls::control_label(Control::keyboard_tab));
    EXPECT_TRUE(build_view(walk, {0, 0}, 0).has_value());
    // From here on the fixture's play pointer is dangling, so this has to stay the last step that
    // concerns the play state.
    walk.play.reset();
    EXPECT_FALSE(view_now(walk).has_value());
}

TEST_F(WorldMapTest, TheTopInsetStaysBelowTheChatPanelWhereItReachesIntoTheMap) {
    open();
    struct Case {
        const char* name;
        bool shown;
        bool open;
        bool line;
        // Wider than the 1280 px surface in its one case, which pushes the map's area wholly to
        // the right of the chat box.
        float left_inset;
        bool at_bottom;
        // What the top inset grows to below the chat box's top, in units and text units.
        std::optional<std::array<float, 2>> reach;
    };
    // The chat box as the HUD lays it out, and the same box moved to the top of the window.
    const hud_layout::HudFrame laid = view().hud_frame;
    // The laid-out box has its middle in the lower half of the window, where it must not push the
    // map's top down; only the raised copy can.
    ASSERT_GE(laid.chat_box.y + laid.chat_box.height / 2.0f, view().surface[1] / 2.0f);
    hud_layout::HudFrame raised = laid;
    raised.chat_box.y = 20;
    // With a unit and a text factor of 1, the box at y = 20 gives a top of 20 + 20 + 18 = 58 when
    // collapsed and 20 + 24 + 20.25 = 64.25 when open with a line. An open panel without lines
    // reserves nothing.
    for (const Case& c : {Case{"hidden", false, false, true, 0, false, std::nullopt},
                          Case{"collapsed", true, false, false, 0, false, std::array<float, 2>{12 + 8, 18}},
                          Case{"open without lines", false, true, false, 0, false, std::nullopt},
                          Case{"open with a line", false, true, true, 0, false, std::array<float, 2>{16 + 8, 15 * 1.35f}},
                          Case{"left of the map's area", true, false, true, 2000, false, std::nullopt},
                          Case{"at the bottom, as laid out", true, true, true, 0, true, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        // The view takes its HUD frame from the kept one, which is how the moved box reaches the
        // inset.
        play->hud.kept_frame = c.at_bottom ? laid : raised;
        play::ChatPanel& chat = play->hud.chat;
        chat.shown = c.shown;
        chat.open = c.open;
        // The cases share one chat panel, so lines from an earlier case have to go first.
        chat.lines.clear();
        if (c.line) chat.lines.push_back(play::ChatLine{"Ada", "hi"});
        play->hud_metrics.insets = {0, 0, 0, c.left_inset};
        const map::MapView v = view();
        if (!c.reach) {
            EXPECT_EQ(v.top(), 0.0f);
            continue;
        }
        const float u = v.hud_frame.unit;
        // Text grows with the text factor on top of the interface unit, so the two parts of the
        // reach scale separately.
        const float ut = u * v.hud_frame.text_factor;
        EXPECT_NEAR(v.top(), v.hud_frame.chat_box.y + (*c.reach)[0] * u + (*c.reach)[1] * ut, 0.01f);
    }
}

TEST_F(WorldMapTest, TheRegionNameIsTheFirstRegionWhoseCellRunsHoldThePlayer) {
    using formats::PlaceKind;
    // Runs (row z, first x, end x) on 8 m cells, sorted by row and end x.
    walk.world_map.places = {
        {"Ashford", {100, 100}, PlaceKind::town, {{12, 0, 100}}, {}},
        {"Empty Vale", {0, 0}, PlaceKind::region, {}, {}},
        {"Greymoor", {0, 0}, PlaceKind::region, {{10, 4, 8}, {12, 2, 5}, {12, 9, 11}, {13, 0, 3}}, {}},
        {"Outer Reach", {0, 0}, PlaceKind::region, {{12, 0, 20}}, {}},
    };
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double x, z;
        std::optional<std::string> region;
    };
    // The point (28, 97) is in cell (3, 12), inside Greymoor's run from 2 up to 5. At x = 40 the
    // cell is 5, the run's open end, and the later Outer Reach answers. At x = -0.5 the cell must
    // be -1, since cutting towards zero would give 0 and name Outer Reach.
    const std::vector<Case> cases{
        {"inside a run", 3 * 8 + 4, 12 * 8 + 1, "Greymoor"},
        {"on a run's first cell", 2 * 8, 12 * 8, "Greymoor"},
        {"on a run's end cell, which is outside it", 5 * 8, 12 * 8, "Outer Reach"},
        {"between two runs of one row", 7 * 8, 12 * 8 + 7.9, "Outer Reach"},
        {"in the second run of the row", 10 * 8, 12 * 8, "Greymoor"},
        {"a row the region has above another", 5 * 8, 10 * 8, "Greymoor"},
        {"past the last run", 1 * 8, 14 * 8, std::nullopt},
        {"a negative cell rounds down", -0.5, 12 * 8, std::nullopt},
        {"a town's cells name no region", 50 * 8, 12 * 8, std::nullopt},
        {"not a number", kNaN, 12 * 8, std::nullopt},
        {"beyond every cell", 1e300, 12 * 8, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Greymoor and Outer Reach both hold cell (3, 12), so the order of the list decides which
        // name is given.
        EXPECT_EQ(region_at(walk.world_map.places, c.x, c.z), c.region);
    }
    // The view names the region under the player.
    EXPECT_EQ(build_view(walk, {3 * 8 + 4, 12 * 8 + 1}, 0)->region_name, "Greymoor");
    // The fixture's player stands at (512, 512), in cell (64, 64), a row in which no region has a
    // run.
    EXPECT_FALSE(view().region_name.has_value());
}

// --- Over the world.

using WorldMapLayerTest = WorldMapTest;

TEST_F(WorldMapLayerTest, WithTheMapOpenTheHudViewIsTheMapScreenAlone) {
    // A closed map gives no layer, and that is what lets the HUD be composed as usual.
    EXPECT_FALSE(walk::map_screen_layer(walk, {1280, 720}).has_value());
    open();
    std::optional<front::FrontFrame> layer = walk::map_screen_layer(walk, {1280, 720});
    ASSERT_TRUE(layer.has_value());
    ASSERT_FALSE(layer->surfaces.empty());
    // Counted now because the layer is moved into the input further down.
    const std::size_t surfaces = layer->surfaces.size();

    // A pending request acts as a marker: composing the HUD would consume it, so its survival
    // shows that the HUD was passed over.
    play->hud.open_map_request = true;
    walk.pointer.cursor = std::array<double, 2>{640, 180};
    walk.pointer_inside = true;
    walk_hud::HudViewInput input;
    input.surface = {1280, 720};
    input.map_frame = std::move(layer);
    const std::optional<walk_hud::HudView> shown = walk_hud::build_view(walk, input, *play, walk::FrameClock::now());
    ASSERT_TRUE(shown.has_value());
    // The same number of surfaces as the map's own layer means that the HUD added none.
    EXPECT_EQ(shown->frame.surfaces.size(), surfaces);
    EXPECT_FALSE(shown->status_apart.has_value());
    EXPECT_TRUE(shown->frame.pointer_present);
    // The pointer is given as a fraction of the surface: 180 of 720 px is 0.25.
    EXPECT_FLOAT_EQ(shown->frame.pointer[1], 0.25f);
    EXPECT_EQ(shown->cursor_shape, 2);
    // Nothing of the HUD ran: its request waits for a frame without the map.
    EXPECT_TRUE(play->hud.open_map_request);
    EXPECT_FALSE(walk.frame.world_map_toggle);

    // Without the map frame the HUD is composed and hands its request on.
    input.map_frame.reset();
    const std::optional<walk_hud::HudView> hud = walk_hud::build_view(walk, input, *play, walk::FrameClock::now());
    ASSERT_TRUE(hud.has_value());
    // The request is cleared and passed to the walk's frame in the same build, so one request
    // leads to one toggle.
    EXPECT_FALSE(play->hud.open_map_request);
    EXPECT_TRUE(walk.frame.world_map_toggle);
}

TEST_F(WorldMapLayerTest, TheWalksHooksReachTheMap) {
    const hud_input::Screens& screens = walk.screens;
    // These hooks are how the walk reaches the map, and each has to be set before the calls below
    // go through them.
    ASSERT_TRUE(screens.map_open && screens.toggle_map && screens.map_action && screens.map_event);
    EXPECT_FALSE(screens.map_open(walk));
    // M over a free HUD opens it through the HUD input; M again closes it.
    ASSERT_TRUE(hud_input::handle_control(walk, code(Control::keyboard_m), true));
    EXPECT_TRUE(screens.map_open(walk));
    // The key is let go between the two presses, so that the second counts as a new press and not
    // as the first still being held.
    hud_input::handle_control(walk, code(Control::keyboard_m), false);
    EXPECT_TRUE(hud_input::handle_control(walk, code(Control::keyboard_m), true));
    EXPECT_FALSE(screens.map_open(walk));
}

}  // namespace
}  // namespace qm::world_map
