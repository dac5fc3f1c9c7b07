#pragma once
// The characters panel before a character is in play, driven through the desktop's own input:
// window events go through the in-world dispatcher with the desktop's consumers, and each event
// is followed by the frame a derived fixture draws.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm_client/desktop/world_consumers.hpp"
#include "qm_client/play/characters_panel.hpp"
#include "qm_client/walk/desktop/world_input.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::desktop_testing {

class CharactersListTest : public ::testing::Test {
  protected:
    walk::Walk walk = walk_testing::make_walk("/nonexistent/packs");
    desktop::ActiveLoop loop{[] { return walk::WalkClock::now(); }};
    walk::WorldInputConsumers consumers;
    std::array<float, 2> screen{1280.0f, 720.0f};
    float text_scale = 1.0f;

    void SetUp() override {
        desktop::fill_world_consumers(consumers);
        walk.entry_state.reset();
        walk.input_block_latch = 0;
    }

    play::Play& play() { return *walk.play; }

    // What the walk's page frame draws after each event.
    virtual void frame() = 0;

    // A new play state at the screen's size with these characters listed and the panel open;
    // `raise` runs before the first frame.
    void open_list(const std::vector<std::string>& names, const std::function<void(play::Play&)>& raise = {}) {
        play::Play& p = walk.play.emplace(play::Play::create({}, {}));
        play::note_window(p, static_cast<std::uint32_t>(screen[0]), static_cast<std::uint32_t>(screen[1]), 1.0);
        for (std::size_t i = 0; i < names.size(); ++i) {
            Character c;
            c.id = static_cast<std::int64_t>(11 + i);
            c.name = names[i];
            p.snapshot.characters.push_back(c);
        }
        p.open_play_panel();
        ASSERT_TRUE(std::holds_alternative<play::panel_kind::Characters>(p.panel));
        if (raise) raise(p);
        frame();
    }

    void send(const desktop::WindowEvent& e) {
        walk::world_input_event(walk, loop, e, consumers);
        frame();
    }
};

}  // namespace qm::desktop_testing
