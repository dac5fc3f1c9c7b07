// test-labels: walk_frame chat walk verification
// The world forgets the session while a chat line, a harvest and a tree work wait for their
// answers: the walk's frames take the fresh session in, and none of them waits for an answer
// that cannot come.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "qm_client/play/panel_row.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/frame/frame.hpp"
#include "qm_client/walk/pick/actions.hpp"
#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk {
namespace {

namespace we = world_event;
using settings::Control;

constexpr std::uint32_t kSubmit = 9;
constexpr std::uint32_t kInsert = 10;
constexpr std::uint64_t kPlant = 812;
constexpr std::uint64_t kTree = 0x8000'0001'0002'0003ull;

Character wrenna() {
    Character c;
    c.id = 7;
    c.name = "Wrenna";
    c.hp = 50;
    return c;
}

struct SessionResetTest : ::testing::Test {
    Walk walk = walk_testing::make_walk(session_testing::shared_sample_pack());
    WorldEventSender tx;
    std::FILE* sink = std::tmpfile();
    FrameIo io;

    void SetUp() override {
        tx = walk_testing::feed_events(walk);
        io = walk_testing::quiet_io(sink, sink);
        walk.phase = phase::InWorld{};
        walk.frame.own = OwnReport{};
        walk.play = play::Play::create({}, {});
        walk.play->panel_open = 0;
        walk.play->snapshot.character = wrenna();
    }
    void TearDown() override { std::fclose(sink); }

    play::Play& play() { return *walk.play; }
    void frame() {
        const FrameResult done = walk::frame(walk, false, io);
        ASSERT_TRUE(done) << done.error().detail;
    }
    void send(WorldEvent event) { ASSERT_TRUE(tx.send(std::move(event))); }
    // The chat box opened, `text` typed and Enter pressed, as the keyboard's commands do it.
    void say(std::optional<std::string> text) {
        play().open_keyboard(std::nullopt, false);
        if (text) play().panel_command(kInsert, *text, Control::keyboard_walk, 0);
        play().panel_command(kSubmit, std::nullopt, Control::keyboard_enter, 0);
    }
    // The plant's harvest registered as the pick step registers it, waiting for its answer.
    void harvest() {
        play().register_action(play_intent::Harvest{kPlant}, walk.action_stamp);
        play().harvest_pending = play().press_counter;
        play().harvest_state = 3;
    }
    std::optional<std::string> last_said() {
        auto link = walk.host_link->lock();
        for (auto it = link->play_requests.rbegin(); it != link->play_requests.rend(); ++it) {
            if (const auto* said = std::get_if<play_intent::Say>(&it->action)) return said->text;
        }
        return std::nullopt;
    }
    std::size_t tree_works() {
        auto link = walk.host_link->lock();
        return static_cast<std::size_t>(std::ranges::count_if(link->play_requests, [](const PlayRequest& r) {
            return std::holds_alternative<play_intent::CutWood>(r.action);
        }));
    }
};

TEST_F(SessionResetTest, AFreshSessionGivesTheLineOnItsWayBackAndEndsTheHarvestAndTreeWaits) {
    say("hello there");
    ASSERT_TRUE(play().pending_text.has_value());
    harvest();
    pick::work_tree(walk, pick::TreeChoice::site, kTree, WalkClock::now());
    frame();
    ASSERT_EQ(last_said(), "hello there");
    ASSERT_EQ(tree_works(), 1u);
    ASSERT_EQ(play().hud.slots[pick::kGatherSlot].state, world_hud::kSlotLoading);

    send(WorldEvent{we::SessionReset{}});
    frame();
    // The line is back in the edit box with a word, as a refused line comes back.
    EXPECT_FALSE(play().pending_text.has_value());
    EXPECT_EQ(play().edit_text, "hello there");
    EXPECT_EQ(play().hud.chat.send_state, play::kChatNoticeShown);
    EXPECT_EQ(play().hud.chat.notice, strings::game_text(61030));
    EXPECT_FALSE(play().harvest_pending.has_value());
    EXPECT_EQ(last_said(), std::nullopt) << "the old session's requests were dropped";
    EXPECT_EQ(tree_works(), 0u);

    // The character comes back in the new session; the line goes out again and the gather
    // slot no longer shows a harvest under way.
    wire::PlayEvent back;
    back.character = wrenna();
    back.characters = {wrenna()};
    send(WorldEvent{we::Play{back}});
    frame();
    ASSERT_TRUE(play().snapshot.character.has_value());
    EXPECT_NE(play().hud.slots[pick::kGatherSlot].state, world_hud::kSlotLoading);
    say(std::nullopt);
    pick::work_tree(walk, pick::TreeChoice::site, kTree, WalkClock::now());
    frame();
    EXPECT_EQ(last_said(), "hello there");
    EXPECT_EQ(tree_works(), 1u) << "the tree work goes out again";
    EXPECT_TRUE(play().pending_text.has_value());
}

}  // namespace
}  // namespace qm::walk
