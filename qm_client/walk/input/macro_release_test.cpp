// test-labels: walk_input world_client faults verification
// A sequence macro whose step the world plays waits for the world's answer; where that answer
// can no longer come, the session lets the walk know and the macro goes on as after a refused
// step: in an offline walk, whose commands go nowhere, and when a session starts afresh with a
// step in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/acting_online.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/macros.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using walk_testing::kActionUse;

constexpr std::uint32_t kMacro = 31;

// The macro `kMacro`, a sequence of `steps` under M.
void bind_sequence(Walk& walk, std::vector<MacroAction> steps) {
    MacroRecord record;
    record.name = "onward";
    MacroRule rule;
    rule.body = MacroRule::Sequence{std::move(steps)};
    record.rules.push_back(rule);
    auto bytes = macros::encode_record(record);
    ASSERT_TRUE(bytes.has_value());
    walk.account_copy.macros.emplace(kMacro, settings_sync::Copy{1, std::move(*bytes)});
    walk.account_copy.sections["bindings.keyboard_mouse"] =
        walk_testing::text_copy(R"([{"control":"keyboard_m","context":"any","macro_id":31}])");
    refresh_action_bar(walk);
}

bool waiting(const Walk& walk) { return walk.macro_book.pending.contains(kMacro); }

// The offline sample's walk: every press of the macro plays its Use step again, since no
// world answers one.
TEST(MacroRelease, AnOfflineSequenceMacroGoesOnPressAfterPress) {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    ASSERT_FALSE(walk.loading_failure.has_value()) << *walk.loading_failure;
    ASSERT_TRUE(walk.play.has_value());
    walk.play->panel_open = 0;  // as once the character is in play
    auto commands_rx = walk_testing::start_offline_at_spawn(walk);
    ASSERT_TRUE(walk.session_thread.joinable());
    bind_sequence(walk, {MacroAction{MacroAction::Use{}}, MacroAction{MacroAction::Mount{}}});

    std::FILE* sink = std::tmpfile();
    FrameIo io;
    io.out = sink;
    io.err = sink;
    std::size_t uses = 0;
    const auto frames_until = [&](auto done) {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up) {
            if (!walk::frame(walk, false, io)) return false;
            // The arrival's intro is over at once: the key is for the world.
            walk.entry_state.reset();
            walk.input_block_latch = 0;
            while (auto command = commands_rx.try_receive()) {
                const auto* press = std::get_if<world_client::command::Press>(&*command);
                if (press != nullptr && press->press.action == kActionUse) ++uses;
            }
            if (done()) return true;
            std::this_thread::sleep_for(16ms);
        }
        return false;
    };
    const auto press_m = [&] {
        route_control(walk, code(settings::Control::keyboard_m), true);
        route_control(walk, code(settings::Control::keyboard_m), false);
    };

    // The key is the world's once the character is in play: in the world, its movement known
    // and no panel open.
    ASSERT_TRUE(frames_until([&] {
        return walk.frame.own.has_value() && std::holds_alternative<phase::InWorld>(walk.phase) &&
               walk.play->panel_open == 0 && walk.macro_book.records.contains(kMacro);
    }));
    for (std::size_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        press_m();
        EXPECT_TRUE(frames_until([&] { return uses == n && !waiting(walk); }))
            << "uses=" << uses << " waiting=" << waiting(walk) << " panel_open=" << int(walk.play->panel_open)
            << " in_world=" << std::holds_alternative<phase::InWorld>(walk.phase)
            << " entry=" << walk.entry_state.has_value() << " queued=" << walk.input.macro_queue.size()
            << " bound=" << walk.macro_book.records.contains(kMacro);
        EXPECT_EQ(uses, n);
    }
    EXPECT_EQ(walk.macro_book.next_step(kMacro, 0).value_or(MacroBook::NextStep{}).index, 0u)
        << "the Use step is offered again";
    std::optional<Walk> held(std::move(walk));
    EXPECT_TRUE(walk_testing::end_walk(held));
    std::fclose(sink);
}

using MacroReleaseOnline = walk_testing::ActingOnlineWalk;

// The world restarts with a Use step unanswered, and the new session cannot resume the old one:
// the step is let go, and the next press plays it again in the new session.
TEST_F(MacroReleaseOnline, AFreshSessionLetsGoOfTheStepInFlight) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        bind_sequence(*walk_, {MacroAction{MacroAction::Use{}}, MacroAction{MacroAction::Say{"two"}}});
        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return press_numbers(server, kActionUse).size() == 1; }));
        EXPECT_TRUE(waiting(*walk_));

        server.forget_sessions();
        server.close(1, "restart");
        // The resume is refused; the new session's hello is the third.
        EXPECT_TRUE(co_await frames_until([&] { return server.log().hellos.size() == 3 && server.joined(); }));
        EXPECT_TRUE(co_await frames_until([&] { return !waiting(*walk_); }));
        EXPECT_GE(walk_->received.applied[43], 2u) << "the walk was told of the fresh session";

        welcome(server);
        EXPECT_TRUE(co_await frames_until([&] {
            return std::holds_alternative<phase::InWorld>(walk_->phase) && walk_->frame.own.has_value();
        }));
        choose_character();
        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return press_numbers(server, kActionUse).size() == 2; }));
        EXPECT_TRUE(requests_of<play_intent::Say>(server).empty());
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
