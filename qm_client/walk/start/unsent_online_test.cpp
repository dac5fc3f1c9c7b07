// test-labels: chat world_client verification
// Requests that never leave for the world, over an online walk against the loopback world: the
// world network thread refuses to write them, and what waits for them is answered at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm_client/play/market/market.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_client/walk/testing/online_walk.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"
#include "qm_proto/wire/frame.hpp"
#include "qm_proto/wire/play_frames.hpp"

namespace qm::walk {
namespace {

using namespace std::chrono_literals;
namespace pi = play_intent;

class UnsentOnlineTest : public walk_testing::OnlineWalkTest {
  protected:
    // Joined and in the world, with a character in play and its panel closed.
    asio::awaitable<bool> enter(net::testing::WorldServer& server) {
        const bool in_world = co_await frames_until(
            [&] { return server.joined() && std::holds_alternative<phase::InWorld>(walk_->phase); });
        Character c;
        c.id = 5;
        c.name = "Ayla";
        c.hp = 100;
        play().snapshot.character = c;
        play().panel_open = 0;
        co_return in_world;
    }
    // Typed into the chat line and sent, as the keys and the send button do.
    void say(std::string_view text) {
        play().open_keyboard(std::nullopt, false);
        for (const char c : text) play().type_char(static_cast<unsigned char>(c));
        play().apply_row_action(play::row::ChatSend{}, 0);
    }
    template <typename T>
    static std::vector<PlayRequest> requests_of(const net::testing::WorldServer& server) {
        std::vector<PlayRequest> out;
        for (const PlayRequest& r : server.log().play_requests) {
            if (std::holds_alternative<T>(r.action)) out.push_back(r);
        }
        return out;
    }
};

// A whisper to a name longer than any character's is never written: the chat line is refused
// at once, says why, takes typing again, and the next line goes out and is answered.
TEST_F(UnsentOnlineTest, AWhisperToANameTooLongIsRefusedAndTheChatGoesOn) {
    auto& server = start_walk();
    const std::string line = "/w " + std::string(49, 'A') + " hello";
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        say(line);
        EXPECT_TRUE(play().pending_text.has_value());
        EXPECT_TRUE(co_await frames_until([&] { return !play().pending_text.has_value(); }, {}, 20s));
        const play::ChatPanel& chat = play().hud.chat;
        EXPECT_EQ(chat.send_state, play::kChatNoticeShown);
        EXPECT_NE(chat.notice.find(strings::game_text(market::kNotAvailable)), std::string::npos) << chat.notice;
        EXPECT_NE(chat.notice.find(wire::kInvalidChatMessage), std::string::npos) << chat.notice;
        EXPECT_EQ(play().edit_text, line) << "the refused line comes back";

        // Typing is taken again; the line is rubbed out and another one sent.
        play().type_char(U'!');
        EXPECT_EQ(play().edit_text, line + "!");
        for (std::size_t i = 0; i <= line.size() && !play().edit_text.empty(); ++i) {
            play().apply_row_action(play::row::KeyboardDelete{}, 0);
        }
        EXPECT_TRUE(play().edit_text.empty());
        // The whisper left the chat on its channel: a line aloud says so.
        say("/s hello");
        EXPECT_TRUE(co_await frames_until([&] { return !requests_of<pi::Say>(server).empty(); }, {}, 20s));
        const auto said = requests_of<pi::Say>(server);
        if (said.empty()) co_return;
        EXPECT_EQ(std::get<pi::Say>(said[0].action).text, "hello");
        server.send(wire::kKindChatEvent,
                    walk_testing::bytes_of(R"({"press":)" + std::to_string(said[0].press) +
                                           R"(,"channel":"Say","character":5,"name":"Ayla","text":"hello","error":0})"));
        EXPECT_TRUE(co_await frames_until([&] { return play().hud.chat.send_state == play::kChatIdle; }, {}, 20s));
        EXPECT_FALSE(play().pending_text.has_value());
        EXPECT_TRUE(requests_of<pi::Whisper>(server).empty());
        EXPECT_FALSE(stopped_.has_value());
    });
}

// A trade offer of more items than a request may carry is never written: the panel's message
// and the world notice say so, and the next request goes out.
TEST_F(UnsentOnlineTest, AnOfferOfTooManyItemsIsRefusedAndTold) {
    auto& server = start_walk();
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await enter(server));
        play().register_action(pi::OfferTrade{40, std::vector<std::int64_t>(wire::kMaxTradeItems + 1, 9)}, 0);
        EXPECT_TRUE(co_await frames_until([&] { return play().snapshot.error == market::kNotAvailable; }, {}, 20s));
        EXPECT_NE(play().hud.notice.value_or("").find(wire::kTooManyTradeItems), std::string::npos)
            << play().hud.notice.value_or("");

        play().register_action(pi::Inventory{}, 0);
        EXPECT_TRUE(co_await frames_until([&] { return !requests_of<pi::Inventory>(server).empty(); }, {}, 20s));
        EXPECT_TRUE(requests_of<pi::OfferTrade>(server).empty());
        EXPECT_FALSE(stopped_.has_value());
    });
}

}  // namespace
}  // namespace qm::walk
