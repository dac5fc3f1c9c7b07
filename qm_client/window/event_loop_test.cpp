// test-labels: desktop
#include "qm_client/window/event_loop.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "qm_client/desktop/sdl_events.hpp"

namespace qm::desktop {
namespace {

// Plays back scripted turns, one batch per drain, then empty batches. Its wait records the
// deadline and returns at once, so no test sleeps, and a run ends only when the handler calls
// exit.
struct FakeSource final : EventSource {
    std::deque<std::vector<LoopEvent>> turns;
    std::vector<std::optional<Instant>> waits;
    std::vector<LoopEvent> drain() override {
        if (turns.empty()) return {};
        auto out = std::move(turns.front());
        turns.pop_front();
        return out;
    }
    void wait(std::optional<Instant> until, const Clock&) override { waits.push_back(until); }
};

std::string kind(const LoopEvent& e) {
    if (std::holds_alternative<loop_event::Resumed>(e)) return "resumed";
    if (std::holds_alternative<loop_event::AboutToWait>(e)) return "wait";
    if (const auto* w = std::get_if<loop_event::Window>(&e)) {
        if (std::holds_alternative<window_event::RedrawRequested>(w->event)) return "redraw";
        if (std::holds_alternative<window_event::PointerMoved>(w->event)) return "move";
    }
    return "other";
}

// Two scripted turns check the order of delivery. The first brings a move, whose two requests fold
// into one redraw; the second is empty and goes straight to its wait notice.
TEST(EventLoop, ResumesFirstThenEventsRedrawAndWaitEachTurn) {
    FakeSource source;
    source.turns.push_back({loop_event::Window{window_event::PointerMoved{1, 2}}});
    source.turns.push_back({});
    const Instant t0{};
    std::vector<std::string> seen;
    int waits_seen = 0;
    run_loop(
        source,
        [&](ActiveLoop& loop, const LoopEvent& e) {
            seen.push_back(kind(e));
            if (kind(e) == "move") {
                loop.request_redraw();
                loop.request_redraw();  // one redraw however often it was asked
            }
            if (kind(e) == "wait") {
                loop.wake_at(t0 + std::chrono::milliseconds(250));
                // Exit on the second notice returns from run_loop before the source's wait, which
                // is why two notices leave just one recorded wait.
                if (++waits_seen == 2) loop.exit();
            }
        },
        [&] { return t0; });
    EXPECT_EQ(seen, (std::vector<std::string>{"resumed", "move", "redraw", "wait", "wait"}));
    ASSERT_EQ(source.waits.size(), 1u);
    EXPECT_EQ(source.waits[0], t0 + std::chrono::milliseconds(250));
}

TEST(EventLoop, ARedrawAskedForWhileAboutToWaitComesWithoutWaiting) {
    FakeSource source;
    std::vector<std::string> seen;
    run_loop(
        source,
        [&](ActiveLoop& loop, const LoopEvent& e) {
            seen.push_back(kind(e));
            // At the first notice seen holds resumed and wait, so its size of 2 lets the request
            // through; once it has 3, no notice asks again.
            if (kind(e) == "wait" && seen.size() < 3) loop.request_redraw();
            if (kind(e) == "redraw") loop.exit();
        },
        [] { return Instant{}; });
    EXPECT_EQ(seen, (std::vector<std::string>{"resumed", "wait", "redraw"}));
    EXPECT_TRUE(source.waits.empty());
}

SDL_Event key_down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}
SDL_Event text_input(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copying at most one byte less than the buffer leaves the zeroed last byte as terminator,
    // even for text that is too long.
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}
SDL_Event text_editing(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
    return e;
}

// Keeps the window events of type T in order and drops others, device events included. The matches
// are copied, so a caller may pass the temporary list that feed returns.
template <class T>
std::vector<T> events_of(const std::vector<LoopEvent>& events) {
    std::vector<T> out;
    for (const auto& e : events) {
        if (const auto* w = std::get_if<loop_event::Window>(&e)) {
            if (const auto* t = std::get_if<T>(&w->event)) out.push_back(*t);
        }
    }
    return out;
}

// Whether text belongs to a key depends on what comes between them, so events are fed in typing
// order and everything given out is gathered in one list.
TEST(SdlTranslator, AKeyTakesTheTextThatFollowsItAndCompositionTextIsACommit) {
    SdlTranslator t;
    std::vector<LoopEvent> all;
    const auto feed = [&](const SDL_Event& e) {
        for (auto& x : t.feed(e)) all.push_back(std::move(x));
    };
    feed(key_down(SDLK_SPACE));
    feed(text_input(" "));
    feed(key_down(SDLK_a, KMOD_LCTRL));  // no text follows a control chord
    feed(key_down(SDLK_k));
    // Composition starts between k and the next text, so that text must come out as a commit and k
    // must keep none.
    feed(text_editing("\xe3\x81\x8b"));
    feed(text_input("\xe6\xbc\xa2"));
    feed(key_down(SDLK_RETURN));
    // Nothing follows the return key, so flush has to give out a key still held back for its text.
    for (auto& x : t.flush()) all.push_back(std::move(x));

    const auto keys = events_of<window_event::Key>(all);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].text, " ");
    EXPECT_EQ(keys[1].character, "a");
    EXPECT_FALSE(keys[1].text);
    EXPECT_FALSE(keys[2].text);  // the composition began instead
    EXPECT_EQ(keys[3].key, NamedKey::enter);
    const auto commits = events_of<window_event::ImeCommit>(all);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].text, "\xe6\xbc\xa2");
    EXPECT_EQ(events_of<window_event::ImePreedit>(all).size(), 1u);
    const auto mods = events_of<window_event::ModifiersChanged>(all);
    // Four key presses are fed and four modifier events expected; the one at index 1 goes with the
    // control chord.
    ASSERT_EQ(mods.size(), 4u);
    EXPECT_TRUE(mods[1].modifiers.control);
    EXPECT_FALSE(t.composing());
}

TEST(SdlTranslator, WindowEventsAndTheWheel) {
    SdlTranslator t;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 800;
    e.window.data2 = 0;
    auto out = t.feed(e);
    const auto sizes = events_of<window_event::Resized>(out);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].width, 800u);
    EXPECT_EQ(sizes[0].height, 0u);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    // Flipped means the system reports the opposite sign, so a y of 1 must arrive as -1 notch.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    const auto wheels = events_of<window_event::Wheel>(t.feed(wheel));
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(wheels[0].lines, -1.0f);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(events_of<window_event::CloseRequested>(t.feed(quit)).size(), 1u);
}

// A translated key must keep two identities: the scancode for its place on the keyboard and the
// character from the layout.
TEST(SdlTranslator, PhysicalKeysSideButtonsTouchesAndRawMotion) {
    SdlTranslator t;
    SDL_Event key = key_down(SDLK_z);
    key.key.keysym.scancode = SDL_SCANCODE_W;  // a layout where W types z
    key.key.repeat = 1;
    auto out = t.feed(key);
    for (auto& x : t.flush()) out.push_back(std::move(x));
    const auto keys = events_of<window_event::Key>(out);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].scancode, SDL_SCANCODE_W);
    EXPECT_TRUE(keys[0].repeat);
    EXPECT_EQ(keys[0].character, "z");

    struct Case {
        Uint8 sdl;
        MouseButton button;
    };
    // Button 9 has no name of its own, so it becomes other and only the code still tells it apart;
    // the named buttons keep their code too.
    for (const Case c : {Case{SDL_BUTTON_X1, MouseButton::back}, Case{SDL_BUTTON_X2, MouseButton::forward},
                         Case{9, MouseButton::other}}) {
        SDL_Event b{};
        b.type = SDL_MOUSEBUTTONUP;
        b.button.button = c.sdl;
        const auto buttons = events_of<window_event::Button>(t.feed(b));
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0].button, c.button);
        EXPECT_FALSE(buttons[0].pressed);
        EXPECT_EQ(buttons[0].code, c.sdl);
    }

    SDL_Event finger{};
    finger.type = SDL_FINGERMOTION;
    const auto touches = events_of<window_event::Touch>(t.feed(finger));
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, TouchPhase::moved);

    // A motion is both the cursor's new place and the raw counts, which run on at the edge.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 0;
    motion.motion.y = 20;
    // The pointer sits at x 0 and cannot move further left, yet the raw count of -7 must survive.
    motion.motion.xrel = -7;
    motion.motion.yrel = 3;
    const auto moved = t.feed(motion);
    const auto cursor = events_of<window_event::PointerMoved>(moved);
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0].y, 20.0);
    std::vector<device_event::MouseMotion> raw;
    for (const auto& e : moved) {
        // std::get throws if the device event is a sound change, which would fail the test instead
        // of passing unnoticed.
        if (const auto* d = std::get_if<loop_event::Device>(&e)) raw.push_back(std::get<device_event::MouseMotion>(d->event));
    }
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].dx, -7.0);
    EXPECT_EQ(raw[0].dy, 3.0);
}

}  // namespace
}  // namespace qm::desktop
