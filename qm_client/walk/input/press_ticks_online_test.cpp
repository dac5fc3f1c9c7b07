// test-labels: walk_input world_client townsfolk faults verification
// Each press tells the world how far the own movement had got: the play requests and the
// townsfolk requests of an online walk whose own character the loopback world moves carry the
// session's movement tick as the walk last took it in.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm_client/play/world_hud.hpp"
#include "qm_client/walk/input/control_routing.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/acting_online.hpp"
#include "qm_proto/wire/frame.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
using settings::Control;

constexpr std::uint64_t kResident = 78;

// The "after" of each townsfolk request the world has read, in order.
std::vector<std::uint32_t> townsfolk_afters(const net::testing::WorldServer& server) {
    std::vector<std::uint32_t> out;
    constexpr std::string_view kKey = R"("after":)";
    for (const auto& f : server.log().frames) {
        if (f.kind != wire::kKindTownsfolkRequest) continue;
        const std::string text(f.payload.begin(), f.payload.end());
        const std::size_t at = text.find(kKey);
        out.push_back(at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(text.substr(at + kKey.size()))));
    }
    return out;
}

class PressTicksOnline : public walk_testing::ActingOnlineWalk {
  protected:
    // The walk's movement tick and the acknowledged one just before a press.
    struct Before {
        std::uint32_t stamp = 0;
        std::uint32_t acknowledged = 0;
    };
    Before before() const { return {walk_->action_stamp, walk_->frame.own ? walk_->frame.own->acknowledged_tick : 0}; }

    // A press's "after": a tick the walk had taken in between the press and now, and no older
    // than the movement the world had acknowledged at the press.
    void expect_taken_in(std::uint32_t after, const Before& at) const {
        EXPECT_NE(after, 0u);
        EXPECT_GE(after, at.acknowledged);
        EXPECT_GE(after, at.stamp);
        EXPECT_LE(after, walk_->action_stamp);
    }

    void press(Control c) {
        route_control(*walk_, code(c), true);
        route_control(*walk_, code(c), false);
    }
};

TEST_F(PressTicksOnline, AnAttackAGreetingAndACloseCarryTheTickTheWalkTookIn) {
    // No door by the spawn: the use key talks to the resident beside it.
    auto& server = start_walk(session_testing::shared_sample_pack());
    others_[40] = walk_testing::other_at(-5.0);
    WalkEntity resident = walk_testing::other_at(2.0);
    resident.secondary_code = 0;
    resident.primary_code = 1;
    others_[kResident] = resident;
    townsfolk::Townsfolk& t = walk_->play->townsfolk;
    if (t.table.residents.empty()) {
        TownsfolkDef def;
        def.name_key = "townsfolk_corven_name";
        t.table.residents.push_back(def);
    }
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        EXPECT_TRUE(co_await frames_until([&] {
            return walk_->frame.own && walk_->frame.own->acknowledged_tick > walk_testing::kActingFirstTick;
        }));

        walk_->play->hud.combat = world_hud::TimedCombat{Combat{}, WalkClock::now()};
        const Before attack = before();
        key("Digit1");
        EXPECT_TRUE(co_await frames_until([&] { return requests_of<play_intent::Attack>(server).size() == 1; }));
        for (const PlayRequest& r : requests(server)) {
            if (std::holds_alternative<play_intent::List>(r.action)) continue;  // asked by the fresh play state
            SCOPED_TRACE(r.press);
            expect_taken_in(r.after, attack);
        }

        key("KeyG");
        EXPECT_TRUE(co_await frames_until([&] { return t.panel_open && t.talk.has_value(); }));
        const Before greeting = before();
        press(Control::gamepad_right_shoulder);  // to the talk
        EXPECT_TRUE(co_await frames_until([&] { return townsfolk_afters(server).size() == 1; }));
        const Before close = before();
        press(Control::gamepad_back);
        EXPECT_TRUE(co_await frames_until([&] { return townsfolk_afters(server).size() == 2; }));
        const std::vector<std::uint32_t> afters = townsfolk_afters(server);
        if (afters.size() != 2) co_return;
        {
            SCOPED_TRACE("the greeting");
            expect_taken_in(afters[0], greeting);
        }
        {
            SCOPED_TRACE("the close");
            expect_taken_in(afters[1], close);
        }
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
