// test-labels: townsfolk world_client
// A talk with a resident over an online walk: the walk's frame run every 16 ms as the desktop
// runs it, the townsfolk requests written by the world client and the world's townsfolk events
// read back into the conversation.
#include <gtest/gtest.h>

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <cmath>

#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace k = townsfolk::command_kind;

using walk_testing::bytes_of;
using walk_testing::kResident;

using TownsfolkOnlineTest = walk_testing::ResidentWalkTest;

// Takes one conversation through its requests in order: the goods are asked for when the talk
// begins, Greet goes out as press 1, the typed line as press 2 and Close as press 3. Each step
// waits until the server has logged the request before the next one starts, because the later
// checks read the requests by position.
TEST_F(TownsfolkOnlineTest, GreetRepliesALineAndTheClose) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] {
            return server.joined() && std::holds_alternative<phase::InWorld>(walk_->phase);
        }));
        townsfolk::begin_talk(play(), kResident, 1, walk_->action_stamp);
        EXPECT_TRUE(co_await frames_until([&] { return !sent_of(server, wire::kKindVendorRequest).empty(); }));
        const auto vendor = sent_of(server, wire::kKindVendorRequest);
        // A failed EXPECT does not end the coroutine, and ASSERT cannot be used here because its
        // plain return is not allowed in one. The guard keeps vendor[0] from indexing an empty
        // vector after a wait that ran out.
        if (!vendor.empty()) {
            EXPECT_NE(vendor[0].find(R"("VendorList":{"resident":77})"), std::string::npos) << vendor[0];
        }

        townsfolk::apply_command(play(), townsfolk::TownsfolkCommand::with_byte(k::Tab, townsfolk::tab::Talk),
                                 walk_->action_stamp, 1);
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 1; }));
        const auto greet = sent_of(server, wire::kKindTownsfolkRequest);
        if (!greet.empty()) {
            // The comma in the pattern pins the whole number: without it, press 10 or 12 would
            // match as well.
            EXPECT_NE(greet[0].find(R"("press":1,)"), std::string::npos) << greet[0];
            EXPECT_NE(greet[0].find(R"("conversation":1,"action":{"Greet":{"resident":77}})"), std::string::npos)
                << greet[0];
        }

        // The event repeats press 1 and conversation 1 from the greeting. Its one Text reply
        // becomes the single transcript line checked below, and its two quick picks are what the
        // wait looks for.
        server.send(wire::kKindTownsfolkEvent,
                    bytes_of(R"({"press":1,"conversation":1,"resident":77,"input_max_characters":40,"error":0,)"
                             R"("state":{"Reply":{"reply":{"Text":"Well met."},"quick_picks":[{"Text":"Who are you?"},)"
                             R"({"Text":"Farewell"}]}}})"));
        EXPECT_TRUE(co_await frames_until([&] {
            return play().townsfolk.talk && play().townsfolk.talk->quick_picks.size() == 2;
        }));
        // The talk is dereferenced from here on, so a test whose wait failed ends here.
        if (!play().townsfolk.talk) co_return;
        EXPECT_EQ(play().townsfolk.talk->transcript.size(), 1u);

        play().hud.input_kind = 0;
        townsfolk::apply_command(play(), townsfolk::TownsfolkCommand::of(k::FocusInput), walk_->action_stamp, 1);
        play().townsfolk_input({settings::Control::keyboard_text, std::nullopt, "hello"}, walk_->action_stamp);
        play().townsfolk_input({settings::Control::keyboard_enter, std::nullopt, std::nullopt}, walk_->action_stamp);
        // The line has to be logged before escape is pressed, so that sent[1] is the Line and
        // sent[2] is the Close.
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 2; }));
        play().townsfolk_input({settings::Control::keyboard_escape, std::nullopt, std::nullopt}, walk_->action_stamp);
        EXPECT_TRUE(co_await frames_until([&] { return sent_of(server, wire::kKindTownsfolkRequest).size() == 3; }));
        const auto sent = sent_of(server, wire::kKindTownsfolkRequest);
        if (sent.size() == 3) {
            EXPECT_NE(sent[1].find(R"("press":2,)"), std::string::npos) << sent[1];
            EXPECT_NE(sent[1].find(R"({"Line":{"text":"hello"}})"), std::string::npos) << sent[1];
            EXPECT_NE(sent[2].find(R"("press":3,)"), std::string::npos) << sent[2];
            EXPECT_NE(sent[2].find(R"("Close")"), std::string::npos) << sent[2];
        }
        EXPECT_FALSE(play().townsfolk.panel_open);
        EXPECT_FALSE(stopped_.has_value());
    });
}

// The 4.01 given to frames_until holds the resident one centimetre past the four metre limit. It
// is repeated in each wait of the talk, so the resident does not come back into reach between
// steps.
TEST_F(TownsfolkOnlineTest, AResidentPastFourMetresTakesNoGreeting) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await frames_until([&] {
            return server.joined() && std::holds_alternative<phase::InWorld>(walk_->phase);
        }));
        townsfolk::begin_talk(play(), kResident, 1, walk_->action_stamp);
        // Reach is worked out as the frames run, so the Talk tab is chosen only once in_reach has
        // turned false. Chosen earlier, the talk could still count as in reach and greet.
        EXPECT_TRUE(co_await frames_until([&] { return !play().townsfolk.talk->in_reach; }, 4.01));
        townsfolk::select_tab(play(), townsfolk::tab::Talk, walk_->action_stamp);
        // The goods request proves that this talk does reach the server, which gives the empty
        // list of townsfolk requests its meaning.
        EXPECT_TRUE(co_await frames_until([&] { return !sent_of(server, wire::kKindVendorRequest).empty(); }, 4.01));
        EXPECT_TRUE(sent_of(server, wire::kKindTownsfolkRequest).empty());
        // The client's own state must agree: no greeting is marked as made, so a later return into
        // reach does not start from a false record.
        EXPECT_FALSE(play().townsfolk.talk->greeted);
    });
}

}  // namespace
}  // namespace qm::walk
