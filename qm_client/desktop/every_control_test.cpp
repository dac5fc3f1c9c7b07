// test-labels: every_control verification
// Every screen drawn over the sample walk answers the keyboard, the pad, the pointer and the
// wheel, and nothing under it moves: window events go through the in-world dispatcher with
// the desktop's consumers, pad buttons and sticks through the walk's pad step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/desktop/world_consumers.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_client/play/townsfolk/panel/panel.hpp"
#include "qm_client/play/townsfolk/review_scene.hpp"
#include "qm_client/play/world_hud.hpp"
#include "qm_client/play/world_hud_compose.hpp"
#include "qm_client/walk/desktop/physical_keys.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/frame/panel_handoff.hpp"
#include "qm_client/walk/hud_input/focus.hpp"
#include "qm_client/walk/input/gamepad_step.hpp"
#include "qm_client/walk/pick/pick.hpp"
#include "qm_client/walk/receive/receive.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/virtual_pad.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::desktop {
namespace {

using settings::Control;
namespace we = window_event;
namespace tf = townsfolk;

constexpr std::array<float, 2> kSize{1280.0f, 720.0f};

using walk_testing::VirtualPad;

enum class Screen { bags, flights, mail, characters, chat_line, town_overview, town_quests, town_shop, town_talk };

std::string_view name_of(Screen s) {
    switch (s) {
        case Screen::bags: return "bags";
        case Screen::flights: return "flight list";
        case Screen::mail: return "mail sheet";
        case Screen::characters: return "character list";
        case Screen::chat_line: return "chat line";
        case Screen::town_overview: return "townsfolk overview";
        case Screen::town_quests: return "townsfolk quests";
        case Screen::town_shop: return "townsfolk shop";
        case Screen::town_talk: return "townsfolk talk";
    }
    return "?";
}

bool townsfolk_screen(Screen s) {
    return s == Screen::town_overview || s == Screen::town_quests || s == Screen::town_shop || s == Screen::town_talk;
}

// What an input did to the screen it was given to.
enum class Effect { closes, moves_focus, acts, nothing };

std::string_view name_of(Effect e) {
    switch (e) {
        case Effect::closes: return "closes";
        case Effect::moves_focus: return "moves the focus";
        case Effect::acts: return "acts";
        case Effect::nothing: return "does nothing";
    }
    return "?";
}

// The parts of the play state an input may change.
struct Seen {
    bool panel_open = false;
    bool townsfolk_open = false;
    std::uint64_t focus = 0;
    tf::TownsfolkCommand townsfolk_focus;
    bool townsfolk_keyboard = false;
    bool deleting = false;
    std::size_t actions = 0;
    std::uint64_t hud_focus = 0;
    bool leaving = false;
    bool operator==(const Seen&) const = default;
};

bool same_command(const tf::TownsfolkCommand& a, const tf::TownsfolkCommand& b) {
    return a.kind == b.kind && a.byte_arg == b.byte_arg && a.short_arg == b.short_arg && a.word_arg == b.word_arg &&
           a.wide_arg == b.wide_arg;
}

struct EveryControl : ::testing::Test {
    walk::Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ActiveLoop loop{[] { return walk::WalkClock::now(); }};
    walk::WorldInputConsumers consumers;
    std::optional<VirtualPad> pad;

    void SetUp() override {
        ASSERT_FALSE(walk.loading_failure.has_value()) << *walk.loading_failure;
        ASSERT_TRUE(walk.play.has_value());
        fill_world_consumers(consumers);
        walk.entry_state.reset();
        walk.input_block_latch = 0;
        if (!walk.gamepads) {
            auto pads = gamepads::Gamepads::open(walk::kWalkGamepadSettings);
            ASSERT_TRUE(pads.has_value()) << pads.error();
            walk.gamepads.emplace(std::move(*pads));
        }
        pad.emplace();
        ASSERT_NE(pad->joystick, nullptr) << SDL_GetError();
        pads(0.016);
        in_play(*walk.play);
    }

    play::Play& play() { return *walk.play; }

    void in_play(play::Play& p) {
        Character me;
        me.id = 7;
        me.name = "Wren";
        me.hp = 30;
        p.snapshot.character = me;
        p.snapshot.characters = {me};
        p.panel_open = 0;
        play::note_window(p, 1280, 720, 1.0);
        play::note_surface(p, 1280, 720, 1.0f);
        p.layout_size = kSize;
        world_hud::refresh(p, 0.0, SkyState{}, false, walk.macro_book, walk.action_bar_slots,
                           world_hud::HudClock::now());
        ASSERT_TRUE(world_hud::compose(p, kSize, 1.0f).has_value());
    }

    void open(Screen s) {
        play::Play& p = play();
        switch (s) {
            case Screen::bags: p.open_play_panel(); break;
            case Screen::flights:
                p.panel = play::panel_kind::Flight{};
                p.panel_open = 1;
                p.focus = 0;
                p.rebuild_rows();
                break;
            case Screen::mail: {
                ServicePanel mail;
                mail.kind = 1;
                market::apply_service_event(p, mail);
                p.market.inbox = {header(1), header(2), header(3)};
                p.rebuild_rows();
                break;
            }
            case Screen::characters:
                p.snapshot.character.reset();
                p.open_play_panel();
                break;
            case Screen::chat_line: p.open_keyboard(std::nullopt, false); break;
            case Screen::town_overview:
            case Screen::town_quests:
            case Screen::town_shop:
            case Screen::town_talk: {
                const std::uint8_t view = s == Screen::town_overview ? review::townsfolk_view::Overview
                                          : s == Screen::town_quests ? review::townsfolk_view::Quests
                                          : s == Screen::town_shop   ? review::townsfolk_view::Shop
                                                                     : review::townsfolk_view::Talk;
                hud_layout::HudMetrics metrics = p.hud_metrics;
                metrics.size = kSize;
                play::Play town = review::townsfolk_play(metrics, false, view, true);
                town.snapshot.character = p.snapshot.character;
                // As the talk opens it in play: the panel over the world is the talk's.
                town.panel_open = 1;
                town.panel = play::panel_kind::Chat{};
                p = std::move(town);
                play::note_window(p, 1280, 720, 1.0);
                play::note_surface(p, 1280, 720, 1.0f);
                p.layout_size = kSize;
                tf::draw_panel(p, kSize, 1.0f);
                break;
            }
        }
        if (!townsfolk_screen(s)) p.draw_panel(kSize, 1.0f);
    }

    static MailHeader header(std::int64_t id) {
        MailHeader h;
        h.id = id;
        h.version = 1;
        h.subject = "Mail " + std::to_string(id);
        return h;
    }

    Seen seen() {
        const play::Play& p = play();
        return Seen{p.panel_open != 0,          p.townsfolk.panel_open,
                    p.focus,                    p.townsfolk.focus,
                    p.townsfolk.keyboard_open,  p.pending_deletion.has_value(),
                    p.pending_actions.size() + p.townsfolk.requests.size(), p.hud_focus.kind,
                    p.leave_request != 0};
    }

    // --- Window events.

    void send(const WindowEvent& e) { walk::world_input_event(walk, loop, e, consumers); }
    void key(std::string_view name, bool pressed, std::optional<std::string> text = std::nullopt) {
        we::Key k;
        k.scancode = walk::scancode_of(name);
        k.pressed = pressed;
        k.text = std::move(text);
        send(k);
    }
    void tap(std::string_view name) {
        key(name, true);
        key(name, false);
    }
    void shift_tab() {
        key("ShiftLeft", true);
        tap("Tab");
        key("ShiftLeft", false);
    }
    void point(float x, float y) { send(we::PointerMoved{x, y}); }
    void click(MouseButton b = MouseButton::left) {
        send(we::Button{b, true});
        send(we::Button{b, false});
    }
    void wheel(float lines) { send(we::Wheel{lines, std::nullopt}); }

    // --- The pad, polled as a walk frame polls it.

    void pads(double dt) {
        const std::vector<gamepads::GamepadEvent> events = walk.gamepads->poll();
        walk::gamepad_events(walk, events, loop.now(), dt);
    }
    void press_button(std::uint8_t b) {
        pad->button(b, true);
        pads(0.016);
        pad->button(b, false);
        pads(0.016);
    }
    // The stick pushed for a few frames, then let go.
    void push_stick(Sint16 y) {
        pad->axis(gamepads::axis::left_y, static_cast<Sint16>(-y));
        for (int i = 0; i < 5; ++i) pads(0.016);
        pad->axis(gamepads::axis::left_y, 0);
        pads(0.016);
    }

    // The next case starts on a fresh play state with nothing held.
    void forget() {
        walk.hud_state.down.clear();
        walk.hud_state.panels_taken.clear();
        walk.hud_state.hud_taken.clear();
        walk.input.clear();
        walk.last_stick_direction = walk::kNoStickDirection;
        *walk.play = play::Play::create(formats::ItemTable{}, formats::ItemNames{});
    }

    // Nothing under the screen moved.
    void expect_world_untouched() {
        EXPECT_TRUE(walk.input.pressed.empty() ||
                    std::ranges::all_of(walk.input.pressed, [](const auto& e) { return e.second == 0.0f; }))
            << "a control reached the walk input";
        EXPECT_FALSE(walk.input.pressed.contains(code(Control::camera_distance))) << "the wheel zoomed the camera";
        EXPECT_FALSE(walk.walk_to.has_value());
        EXPECT_FALSE(walk.ground_target.has_value());
        EXPECT_FALSE(walk.input.has_movement_input());
    }
};

struct Input {
    std::string_view name;
    std::function<void(EveryControl&)> send;
};

Effect effect_of(const Seen& before, const Seen& after) {
    if ((before.panel_open && !after.panel_open) || (before.townsfolk_open && !after.townsfolk_open)) {
        return Effect::closes;
    }
    if (before.focus != after.focus || !same_command(before.townsfolk_focus, after.townsfolk_focus)) {
        return Effect::moves_focus;
    }
    if (!(before == after)) return Effect::acts;
    return Effect::nothing;
}

}  // namespace

// Each screen against each input, with the effect the player sees: c closes it, f moves its
// focus, a acts (a request, the deletion sheet, the way out), n does nothing.
TEST_F(EveryControl, EachScreenAnswersEachInputAndTheWorldUnderItStaysStill) {
    const std::vector<Input> inputs = {
        {"Escape", [](EveryControl& t) { t.tap("Escape"); }},
        {"Enter", [](EveryControl& t) { t.tap("Enter"); }},
        {"Tab", [](EveryControl& t) { t.tap("Tab"); }},
        {"Shift+Tab", [](EveryControl& t) { t.shift_tab(); }},
        {"Delete", [](EveryControl& t) { t.tap("Delete"); }},
        {"ArrowDown", [](EveryControl& t) { t.tap("ArrowDown"); }},
        {"d-pad down", [](EveryControl& t) { t.press_button(gamepads::button::dpad_down); }},
        {"stick down", [](EveryControl& t) { t.push_stick(-32767); }},
        {"pad A", [](EveryControl& t) { t.press_button(gamepads::button::south); }},
        {"pad B", [](EveryControl& t) { t.press_button(gamepads::button::east); }},
        {"wheel", [](EveryControl& t) { t.wheel(-1.0f); }},
    };
    struct Row {
        Screen screen;
        std::string_view effects;  // one letter per input, in the order above
    };
    const Row rows[] = {
        {Screen::bags, "cnffnfffncn"},          {Screen::flights, "ccnnnnnnccn"},
        {Screen::mail, "cnffnfffncf"},          {Screen::characters, "aaffafffaan"},
        {Screen::chat_line, "cnffnffffcn"},     {Screen::town_overview, "cnffnfffncn"},
        {Screen::town_quests, "cnffnfffncn"},   {Screen::town_shop, "cnffnfffncn"},
        {Screen::town_talk, "cfffnffffcn"},
    };
    const auto letter = [](Effect e) {
        switch (e) {
            case Effect::closes: return 'c';
            case Effect::moves_focus: return 'f';
            case Effect::acts: return 'a';
            case Effect::nothing: return 'n';
        }
        return '?';
    };
    for (const Row& row : rows) {
        ASSERT_EQ(row.effects.size(), inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << name_of(row.screen) << " x " << inputs[i].name);
            in_play(play());
            open(row.screen);
            const Seen before = seen();
            inputs[i].send(*this);
            EXPECT_EQ(letter(effect_of(before, seen())), row.effects[i]) << name_of(effect_of(before, seen()));
            expect_world_untouched();
            forget();
        }
    }
}

// Shift+Tab walks the focus back where Tab took it; a stick held for many frames moves the
// focus as one press does.
TEST_F(EveryControl, ShiftTabUndoesTabAndAHeldStickStepsOnce) {
    for (const Screen screen : {Screen::bags, Screen::mail, Screen::chat_line, Screen::town_overview}) {
        SCOPED_TRACE(name_of(screen));
        in_play(play());
        open(screen);
        const Seen start = seen();
        tap("Tab");
        ASSERT_NE(seen(), start);
        shift_tab();
        EXPECT_EQ(seen(), start);

        tap("ArrowDown");
        const Seen once = seen();
        forget();
        in_play(play());
        open(screen);
        pad->axis(gamepads::axis::left_y, 32767);  // the pad's Y grows downwards
        for (int i = 0; i < 20; ++i) pads(0.016);
        pad->axis(gamepads::axis::left_y, 0);
        pads(0.016);
        EXPECT_EQ(seen(), once);
        forget();
    }
}

// The bags' Close row answers a click, quick or held, and a right click on a stack uses it.
TEST_F(EveryControl, TheBagsCloseOnAClickOnClose) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "quick");
        in_play(play());
        open(Screen::bags);
        const auto frame = play().panel_frame(kSize, 1.0f);
        const auto close = std::ranges::find_if(frame, [&](const auto& row) {
            return std::holds_alternative<play::row::Close>(play().rows[row.first].action);
        });
        ASSERT_TRUE(close != frame.end());
        const ui::Rect r = close->second;
        point(r.x + r.width / 2, r.y + r.height / 2);
        send(we::Button{MouseButton::left, true});
        if (held) {
            // Held still for a while: the panels' hold tick runs each frame meanwhile.
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(walk::hand_off_panels(walk, walk::WalkClock::now() + std::chrono::seconds(i)).has_value());
            }
        }
        send(we::Button{MouseButton::left, false});
        EXPECT_EQ(play().panel_open, 0) << "the bags stay open";
        expect_world_untouched();
    }
}

// The bags with a stack of stones and a sword in the backpack, a second stone stack beside
// them: a press picks an item up, a drag past the threshold drops it where it is let go, a
// right click uses it, a touch held on it uses it from the panels' own frame step.
struct BagsDrag : EveryControl {
    static constexpr std::uint32_t kStone = 60;  // stacks
    static constexpr std::uint32_t kSword = 70;  // worn on slot 3

    static Item item(std::int64_t id, std::uint32_t code, std::int16_t container, std::int16_t slot) {
        return Item{id, code, 1, id * 10, Place{container, slot}};
    }

    void open_bags() {
        in_play(play());
        formats::ItemDef stone;
        stone.code = kStone;
        stone.stack_limit = 20;
        formats::ItemDef sword;
        sword.code = kSword;
        sword.item_class = 3;
        sword.slot = 3;
        sword.stack_limit = 1;
        play().item_table.items = {stone, sword};
        play().snapshot.items = {item(1, kStone, 0, 0), item(2, kSword, 0, 1), item(3, kStone, 0, 2)};
        open(Screen::bags);
        play().pending_actions.clear();
    }

    // The centre of the first drawn row whose action matches.
    template <typename Match>
    std::optional<ui::Point> row_centre(Match match) {
        for (const auto& [row, r] : play().panel_frame(kSize, 1.0f)) {
            if (match(play().rows[row].action)) return ui::Point{r.x + r.width / 2, r.y + r.height / 2};
        }
        return std::nullopt;
    }
    std::optional<ui::Point> slot(Place place) {
        return row_centre([&](const play::RowAction& a) {
            const auto* s = std::get_if<play::row::Slot>(&a);
            return s != nullptr && s->place == place;
        });
    }

    std::vector<PlayIntent> sent() const {
        std::vector<PlayIntent> out;
        for (const auto& a : walk.play->pending_actions) out.push_back(a.action);
        return out;
    }
};

TEST_F(BagsDrag, ADragPastTheThresholdDropsThePressedItemWhereItIsLetGo) {
    namespace pi = play_intent;
    struct Case {
        std::string_view name;
        Place from;
        Place to;
        std::function<bool(const PlayIntent&)> expected;
    };
    const Case cases[] = {
        {"onto an empty slot", {0, 0}, {0, 4},
         [](const PlayIntent& a) {
             const auto* m = std::get_if<pi::Move>(&a);
             return m != nullptr && m->item == 1 && m->to == Place{0, 4};
         }},
        {"onto a stack of the same", {0, 0}, {0, 2},
         [](const PlayIntent& a) {
             const auto* m = std::get_if<pi::Merge>(&a);
             return m != nullptr && m->item == 1 && m->target == 3;
         }},
        {"onto another item", {0, 0}, {0, 1},
         [](const PlayIntent& a) {
             const auto* m = std::get_if<pi::Swap>(&a);
             return m != nullptr && m->item == 1 && m->target == 2;
         }},
        {"onto the equipment", {0, 1}, {6, 3},
         [](const PlayIntent& a) {
             const auto* m = std::get_if<pi::Equip>(&a);
             return m != nullptr && m->item == 2 && m->to == Place{6, 3};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_bags();
        const std::optional<ui::Point> from = slot(c.from);
        const std::optional<ui::Point> to = slot(c.to);
        ASSERT_TRUE(from && to);
        point(from->x, from->y);
        send(we::Button{MouseButton::left, true});
        EXPECT_EQ(play().holding, 1) << "the press picks the item up";
        // Within the threshold the press is no drag yet.
        point(from->x + 4, from->y);
        ASSERT_TRUE(play().pressed.has_value());
        EXPECT_EQ(play().pressed->moved, 0);
        point(to->x, to->y);
        send(we::Button{MouseButton::left, false});
        const std::vector<PlayIntent> actions = sent();
        ASSERT_EQ(actions.size(), 1u);
        EXPECT_TRUE(c.expected(actions.front()));
        EXPECT_EQ(play().holding, 0);
        EXPECT_EQ(play().panel_open, 1);
        expect_world_untouched();
        forget();
    }
}

TEST_F(BagsDrag, APressOnlyPicksUpAndAReleaseElsewhereDoesNothing) {
    // A press and release on the same slot, no further than the threshold: the item is held,
    // nothing is sent.
    open_bags();
    const std::optional<ui::Point> stone = slot({0, 0});
    ASSERT_TRUE(stone.has_value());
    point(stone->x, stone->y);
    send(we::Button{MouseButton::left, true});
    point(stone->x + 5, stone->y);
    send(we::Button{MouseButton::left, false});
    EXPECT_EQ(play().holding, 1);
    EXPECT_EQ(play().held_item, 1u);
    EXPECT_TRUE(sent().empty());
    forget();

    // A press on Close let go over a slot closes nothing and moves nothing.
    open_bags();
    const std::optional<ui::Point> close =
        row_centre([](const play::RowAction& a) { return std::holds_alternative<play::row::Close>(a); });
    const std::optional<ui::Point> empty = slot({0, 4});
    ASSERT_TRUE(close && empty);
    point(close->x, close->y);
    send(we::Button{MouseButton::left, true});
    point(empty->x, empty->y);
    send(we::Button{MouseButton::left, false});
    EXPECT_EQ(play().panel_open, 1);
    EXPECT_EQ(play().holding, 0);
    EXPECT_TRUE(sent().empty());
    expect_world_untouched();
    forget();

    // The name field of the character creation waits for a tap: a click does not open its keys.
    in_play(play());
    open(Screen::characters);
    const std::optional<ui::Point> name =
        row_centre([](const play::RowAction& a) { return std::holds_alternative<play::row::NameField>(a); });
    ASSERT_TRUE(name.has_value());
    point(name->x, name->y);
    click();
    EXPECT_EQ(play().keyboard_open, 0);
    expect_world_untouched();
}

TEST_F(BagsDrag, ARightClickOrAHeldTouchUsesTheItem) {
    const auto equips_the_sword = [&] {
        const std::vector<PlayIntent> actions = sent();
        ASSERT_EQ(actions.size(), 1u);
        const auto* e = std::get_if<play_intent::Equip>(&actions.front());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->item, 2);
        EXPECT_EQ(e->to, (Place{6, 3}));
    };
    open_bags();
    const std::optional<ui::Point> sword = slot({0, 1});
    ASSERT_TRUE(sword.has_value());
    point(sword->x, sword->y);
    click(MouseButton::right);
    equips_the_sword();
    expect_world_untouched();
    forget();

    // The touch press as the review tool records it: not yet at half a second, then past it.
    open_bags();
    point(sword->x, sword->y);
    const auto start = walk::WalkClock::now();
    play().touch.pointer = 1;
    play().touch.started = start;
    ASSERT_TRUE(walk::hand_off_panels(walk, start + std::chrono::milliseconds(300)).has_value());
    EXPECT_TRUE(walk.host_link->lock()->play_requests.empty()) << "the hold fired early";
    ASSERT_TRUE(walk::hand_off_panels(walk, start + std::chrono::milliseconds(600)).has_value());
    EXPECT_EQ(play().touch.flags[1], 1) << "the hold did not fire";
    // The frame step hands what the hold registered on to the session.
    const auto link = walk.host_link->lock();
    ASSERT_EQ(link->play_requests.size(), 1u);
    const auto* e = std::get_if<play_intent::Equip>(&link->play_requests.front().action);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->item, 2);
}

// The wheel over the mail sheet walks its list; over the chat box it scrolls the chat, never
// the camera.
TEST_F(EveryControl, TheWheelScrollsTheMailSheetAndTheChatNotTheCamera) {
    open(Screen::mail);
    const std::uint64_t first = play().focus;
    point(640, 360);
    wheel(-1.0f);
    EXPECT_NE(play().focus, first) << "the mail list kept its focus";
    expect_world_untouched();

    in_play(play());
    play().hud.chat.shown = true;
    play().hud.chat.lines.resize(40);
    for (play::ChatLine& line : play().hud.chat.lines) line.text = "hello";
    ASSERT_TRUE(world_hud::compose(play(), kSize, 1.0f).has_value());
    ASSERT_TRUE(play().hud.chat.rect.has_value());
    const ui::Rect box = *play().hud.chat.rect;
    point(box.x + box.width / 2, box.y + box.height / 2);
    const auto scroll = play().hud.chat.scroll_back;
    wheel(-1.0f);
    EXPECT_NE(play().hud.chat.scroll_back, scroll) << "the chat did not scroll";
    expect_world_untouched();
}

// With a screen over the world, the world under the cursor is not picked: the cursor keeps
// its plain shape.
TEST_F(EveryControl, NoScreenOverTheWorldLetsThePointerPickIt) {
    const auto now = walk::WalkClock::now();
    ASSERT_TRUE(pick::pick_gate_open(walk, now));
    walk.menu.is_open = true;
    EXPECT_FALSE(pick::pick_gate_open(walk, now)) << "the walk menu";
    walk.menu.is_open = false;
    walk.calendar.open = true;
    EXPECT_FALSE(pick::pick_gate_open(walk, now)) << "the calendar card";
    walk.calendar.open = false;
    EXPECT_TRUE(pick::pick_gate_open(walk, now));
}

// A reconnect lets go of everything held: keys, auto-run, a click-to-walk and the panels' press.
TEST_F(EveryControl, AReconnectLetsGoOfEverythingHeld) {
    auto [tx, rx] = channel::unbounded<walk::WorldEvent>();
    walk.events_rx.emplace(std::move(rx));
    walk.phase = walk::phase::InWorld{};
    open(Screen::bags);
    key("KeyW", true);
    walk.input.auto_run = true;
    walk.walk_to = pick::WalkingTo{};
    walk.walk_to->x = 10.0;
    play().pressed = play::PressedRow{};
    ASSERT_TRUE(tx.send(walk::WorldEvent{walk::world_event::Phase{walk::phase::Reconnecting{}}}));
    std::FILE* quiet = std::tmpfile();
    ASSERT_TRUE(receive::apply_world_events(walk, quiet, quiet).has_value());
    std::fclose(quiet);
    EXPECT_TRUE(walk.input.pressed.empty());
    EXPECT_FALSE(walk.input.auto_run);
    EXPECT_FALSE(walk.walk_to.has_value());
    EXPECT_FALSE(play().pressed.has_value());
    EXPECT_TRUE(walk.hud_state.down.empty());
    auto link = walk.host_link->lock();
    EXPECT_EQ(link->input.forward, 0);
}

// The jump button beside the action bar jumps; while the bags are open a click-to-walk stops.
TEST_F(EveryControl, TheJumpButtonJumpsAndAnOpenPanelStopsTheWalkTo) {
    const hud_layout::HudFrame& f = *play().hud.kept_frame;
    std::optional<ui::Rect> jump;
    if (f.bar_buttons) jump = f.bar_buttons->jump;
    if (!jump || jump->width <= 0.0f) jump = f.jump_button;
    ASSERT_TRUE(jump.has_value() && jump->width > 0.0f);
    point(jump->x + jump->width / 2, jump->y + jump->height / 2);
    click();
    ASSERT_TRUE(walk::hand_off_panels(walk, walk::WalkClock::now()).has_value());
    EXPECT_TRUE(walk.input.jump_request);

    walk.ground_target = walk::GroundTarget{10.0, 0.0, 10.0, std::nullopt};
    open(Screen::bags);
    ASSERT_TRUE(walk::hand_off_panels(walk, walk::WalkClock::now()).has_value());
    EXPECT_FALSE(walk.ground_target.has_value()) << "the character walks on under the bags";
}

// A click on the minimap opens the world map.
TEST_F(EveryControl, AClickOnTheMinimapOpensTheMap) {
    walk.frame.own.emplace();
    walk.frame.own->state.position = Position{10, 0, 10};
    hud_input::MinimapState& m = walk.hud_state.minimap;
    m.shown = true;
    m.frame = {1100, 40, 160, 160};
    m.picture = {1110, 50, 140, 140};
    point(1180, 120);
    click();
    EXPECT_TRUE(walk.world_map.open());
    expect_world_untouched();
}

// The Talk tab with the pad: the focus reaches the line, A opens the on-screen keyboard, a key
// types, B closes the keyboard and a second B ends the talk.
TEST_F(EveryControl, TheTalkTabTakesThePadKeys) {
    open(Screen::town_talk);
    tf::Townsfolk& t = play().townsfolk;
    t.focus = tf::TownsfolkCommand::of(tf::command_kind::FocusInput);
    press_button(gamepads::button::south);
    EXPECT_TRUE(t.keyboard_open) << "A on the line shows the keys";
    tf::draw_panel(play(), kSize, 1.0f);
    press_button(gamepads::button::south);
    EXPECT_FALSE(t.talk->input.empty()) << "A on a key types it";
    press_button(gamepads::button::east);
    EXPECT_FALSE(t.keyboard_open);
    EXPECT_TRUE(t.panel_open);
    press_button(gamepads::button::east);
    EXPECT_FALSE(t.panel_open);
    expect_world_untouched();
}

// Scrolled back, the chat's "New messages" pill is on the pad's way: the focus reaches it from
// the chat, A on it takes the view back to the newest line, and the focus stays on the lines.
TEST_F(EveryControl, ThePadReachesTheNewestPillAndItShowsTheNewestLine) {
    for (int i = 1; i <= 30; ++i) play().post_chat_notice("line " + std::to_string(i));
    play().hud.chat.shown = true;
    ASSERT_TRUE(world_hud::compose(play(), kSize, 1.0f).has_value());
    ASSERT_TRUE(play().hud.chat.rect.has_value());
    const ui::Rect box = *play().hud.chat.rect;
    point(box.x + box.width / 2, box.y + box.height / 2);
    wheel(-3.0f);
    ASSERT_GT(play().hud.chat.scroll_back, 0u);
    const auto newest_drawn = [&] {
        const std::optional<front::FrontFrame> f = world_hud::compose(play(), kSize, 1.0f);
        return f && std::ranges::any_of(f->texts, [](const front::FrontText& t) { return t.text == "line 30"; });
    };
    ASSERT_FALSE(newest_drawn());

    press_button(gamepads::button::select);  // the HUD focus
    ASSERT_NE(play().hud_focus, world_hud::kNoHudAction);
    // Left off the bar into the chat, then right along the chat to the pill.
    for (int i = 0; i < 12 && !hud_input::in_chat_group(play().hud_focus.kind); ++i) {
        press_button(gamepads::button::dpad_left);
    }
    for (int i = 0; i < 12 && play().hud_focus.kind != hud_input::hud_kind::newest; ++i) {
        press_button(gamepads::button::dpad_right);
    }
    ASSERT_EQ(play().hud_focus.kind, hud_input::hud_kind::newest) << "the focus never reached the pill";
    press_button(gamepads::button::south);
    EXPECT_EQ(play().hud.chat.scroll_back, 0u);
    EXPECT_TRUE(newest_drawn());
    EXPECT_EQ(play().hud_focus.kind, hud_input::hud_kind::chat_area);
    expect_world_untouched();
}

// A pad tap while the arrival still waits for its ground skips it.
TEST_F(EveryControl, APadTapDuringTheArrivalSkipsIt) {
    walk.entry_state = walk::EntryState{walk::WalkClock::now()};
    pad->button(gamepads::button::south, true);
    walk::FrameIo io;
    std::FILE* quiet = std::tmpfile();
    io.out = quiet;
    io.err = quiet;
    // The sample walk has no renderer to draw the backdrop with; the tap is read before it.
    (void)walk::frame(walk, true, io);
    std::fclose(quiet);
    EXPECT_TRUE(walk.entry_state->skipped);
}

}  // namespace qm::desktop
