// test-labels: pointer_scenarios world_client verification
// The world's action keys on an online walk against the loopback world whose peer moves the
// own character (walk/testing/acting_online.hpp).
#include <gtest/gtest.h>

#include <chrono>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/input/action_bar.hpp"
#include "qm_client/walk/testing/acting_online.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_core/sky_state.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;

using walk_testing::kActionUse;
using walk_testing::kDoor;
using walk_testing::other_at;

using WorldActionsOnline = walk_testing::ActingOnlineWalk;

TEST_F(WorldActionsOnline, GByAClosedDoorUsesItAndTheWorldsSwitchChangeOpensIt) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        EXPECT_TRUE(co_await frames_until([&] { return !walk_->doors.empty(); }));
        EXPECT_EQ(walk_->doors.size(), 1u);
        if (walk_->doors.size() != 1) co_return;
        EXPECT_EQ(walk_->doors[0].id, kDoor);
        EXPECT_EQ(walk_->doors[0].near, 1);
        EXPECT_EQ(walk_->doors[0].open, 0);
        EXPECT_EQ(prompt(), "door_use_open");

        key("KeyG");
        EXPECT_TRUE(co_await frames_until([&] { return !presses(server).empty(); }));
        EXPECT_EQ(presses(server), (std::vector<std::uint32_t>{kActionUse}));

        // The world opens the door: its collider switches off from the next tick.
        wire::event::TimedFlagUpdate change;
        change.stamp = peer_->tick();
        change.entry = wire::TimedFlagEntry{peer_->tick() + 1, kDoor, false};
        const wire::ServerEvent event{change};
        server.send(wire::encode::event_kind(event), wire::encode::encode_event(event, 8));
        EXPECT_TRUE(co_await frames_until([&] { return !walk_->doors.empty() && walk_->doors[0].open == 1; }));
        EXPECT_EQ(prompt(), "door_use_close");
        EXPECT_EQ(presses(server).size(), 1u);  // nothing else was used meanwhile
        EXPECT_FALSE(stopped_.has_value());
    });
}

TEST_F(WorldActionsOnline, TheBarKeysAttackUseAbilitiesAndQueueTheBarsMacros) {
    auto& server = start_walk();
    others_[40] = other_at(-5.0);
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        // Three abilities that need no facing, and three Say macros on the bar under E, R and F.
        Combat combat;
        for (int i = 0; i < 3; ++i) combat.abilities.push_back(CombatAbility{});
        walk_->play->hud.combat = world_hud::TimedCombat{combat, WalkClock::now()};
        for (std::uint32_t id : {11u, 12u, 13u}) {
            walk_->account_copy.macros.emplace(id, walk_testing::macro_copy("m" + std::to_string(id)));
        }
        walk_->account_copy.sections["action_bar"] = walk_testing::text_copy(
            R"([{"slot":6,"macro_id":11},{"slot":7,"macro_id":12},{"slot":8,"macro_id":13}])");
        refresh_action_bar(*walk_);
        // The slots' macros as the HUD view lays them out on every drawn frame.
        world_hud::refresh(*walk_->play, 0.0, SkyState{}, false, walk_->macro_book, walk_->action_bar_slots,
                           WalkClock::now());

        key("Digit1");
        EXPECT_TRUE(co_await frames_until([&] { return requests_of<play_intent::Attack>(server).size() == 1; }));
        const auto targets = requests_of<play_intent::Target>(server);
        const auto attacks = requests_of<play_intent::Attack>(server);
        EXPECT_EQ(targets.size(), 1u);
        if (targets.size() != 1 || attacks.size() != 1) co_return;
        EXPECT_EQ(std::get<play_intent::Target>(targets[0].action).entity, 40u);
        EXPECT_TRUE(std::get<play_intent::Attack>(attacks[0].action).on);

        for (std::string_view k : {"Digit2", "Digit3", "Digit4"}) key(k);
        EXPECT_TRUE(co_await frames_until([&] { return requests_of<play_intent::Ability>(server).size() == 3; }));
        std::vector<std::uint8_t> slots;
        for (const PlayRequest& r : requests_of<play_intent::Ability>(server)) {
            slots.push_back(std::get<play_intent::Ability>(r.action).slot);
        }
        EXPECT_EQ(slots, (std::vector<std::uint8_t>{0, 1, 2}));

        for (std::string_view k : {"KeyE", "KeyR", "KeyF"}) key(k);
        EXPECT_TRUE(co_await frames_until([&] { return requests_of<play_intent::Say>(server).size() == 3; }));
        std::vector<std::uint32_t> macros;
        for (const PlayRequest& r : requests_of<play_intent::Say>(server)) {
            EXPECT_EQ(std::get<play_intent::Say>(r.action).text, "hello");
            macros.push_back(r.macro_id.value_or(0));
        }
        EXPECT_EQ(macros, (std::vector<std::uint32_t>{11, 12, 13}));
        // The keys went to the world and nowhere else: the character did not move.
        EXPECT_TRUE(presses(server).empty());
        EXPECT_FALSE(stopped_.has_value());
    });
}

TEST_F(WorldActionsOnline, TabTargetsTheNearerOfTwoOthers) {
    auto& server = start_walk();
    others_[41] = other_at(12.0);
    others_[42] = other_at(-5.0);
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        key("Tab");
        EXPECT_TRUE(co_await frames_until([&] { return !requests_of<play_intent::Target>(server).empty(); }));
        const auto targets = requests_of<play_intent::Target>(server);
        EXPECT_EQ(targets.size(), 1u);
        if (targets.size() != 1) co_return;
        EXPECT_EQ(std::get<play_intent::Target>(targets[0].action).entity, 42u);
        EXPECT_FALSE(stopped_.has_value());
    });
}

// H has no walk control (it only takes the HUD's route), so a macro bound to it never fires;
// M has one. The Say leaves the walk in the frame that reads the key: the world hears it with
// no later frame run, from the session's own pass.
TEST_F(WorldActionsOnline, ASayMacroBoundToAKeyLeavesTheWalkInTheFrameThatReadsTheKey) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        walk_->account_copy.macros.emplace(21u, walk_testing::macro_copy("greeting"));
        walk_->account_copy.sections["bindings.keyboard_mouse"] =
            walk_testing::text_copy(R"([{"control":"keyboard_m","context":"any","macro_id":21}])");
        refresh_action_bar(*walk_);

        key("KeyM");
        EXPECT_EQ(walk_->input.macro_queue.size(), 1u);
        EXPECT_FALSE(walk_->macro_book.last_press.contains(21u));
        EXPECT_TRUE(co_await frames_until([] { return true; }));  // the one frame
        EXPECT_TRUE(walk_->input.macro_queue.empty());
        EXPECT_TRUE(walk_->macro_book.last_press.contains(21u));
        EXPECT_TRUE(co_await eventually([&] { return !requests_of<play_intent::Say>(server).empty(); },
                                        std::chrono::seconds(60)));
        const auto said = requests_of<play_intent::Say>(server);
        EXPECT_EQ(said.size(), 1u);
        if (said.size() != 1) co_return;
        EXPECT_EQ(std::get<play_intent::Say>(said[0].action).text, "hello");
        EXPECT_EQ(said[0].macro_id, 21u);
        EXPECT_EQ(said[0].source, 3);
        EXPECT_FALSE(stopped_.has_value());
    });
}

// A sequence whose steps the session plays goes on only once the world has answered each one:
// a refused step is offered again, a Say step is answered by its chat line.
TEST_F(WorldActionsOnline, ASequenceMacroGoesOnAsTheWorldAnswersItsSteps) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        constexpr std::uint32_t kMacro = 31;
        MacroRecord record;
        record.name = "onward";
        MacroRule rule;
        rule.body = MacroRule::Sequence{
            {MacroAction{MacroAction::Use{}}, MacroAction{MacroAction::Say{"two"}}, MacroAction{MacroAction::Mount{}}}};
        record.rules.push_back(rule);
        auto bytes = macros::encode_record(record);
        EXPECT_TRUE(bytes.has_value());
        if (!bytes) co_return;
        walk_->account_copy.macros.emplace(kMacro, settings_sync::Copy{1, std::move(*bytes)});
        walk_->account_copy.sections["bindings.keyboard_mouse"] =
            walk_testing::text_copy(R"([{"control":"keyboard_m","context":"any","macro_id":31}])");
        refresh_action_bar(*walk_);
        const auto answered = [&] { return !walk_->macro_book.pending.contains(kMacro); };

        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return press_numbers(server, kActionUse).size() == 1; }));
        // Unanswered, the step holds the macro.
        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return walk_->input.macro_queue.empty(); }));
        EXPECT_FALSE(answered());
        const auto first = press_numbers(server, kActionUse);
        if (first.size() != 1) co_return;
        answer_play(server, first[0], 61001);
        EXPECT_TRUE(co_await frames_until(answered));

        // Refused, the same step comes again; taken, the next one follows.
        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return press_numbers(server, kActionUse).size() == 2; }));
        const auto again = press_numbers(server, kActionUse);
        if (again.size() != 2) co_return;
        EXPECT_NE(again[1], again[0]);
        answer_play(server, again[1], 0);
        EXPECT_TRUE(co_await frames_until(answered));

        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return !requests_of<play_intent::Say>(server).empty(); }));
        const auto said = requests_of<play_intent::Say>(server);
        EXPECT_EQ(said.size(), 1u);
        if (said.empty()) co_return;
        EXPECT_EQ(std::get<play_intent::Say>(said[0].action).text, "two");
        EXPECT_EQ(said[0].macro_id, kMacro);
        server.send(wire::kKindChatEvent,
                    walk_testing::bytes_of(R"({"press":)" + std::to_string(said[0].press) +
                                           R"(,"channel":"Say","character":5,"name":"Ayla","text":"two","error":0})"));
        EXPECT_TRUE(co_await frames_until(answered));

        key("KeyM");
        EXPECT_TRUE(co_await frames_until([&] { return press_numbers(server, 54).size() == 1; }));
        EXPECT_EQ(press_numbers(server, kActionUse).size(), 2u);
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
