// test-labels: world_client verification
#include "qm_net/world_client/session_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm_net/testing/run.hpp"
#include "qm_net/testing/udp_relay.hpp"
#include "qm_net/testing/world_server.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"
#include "qm_proto/wire/testing/event_encoder.hpp"
#include "qm_proto/wire/testing/snapshot_writer.hpp"

namespace qm::world_client {
namespace {

using namespace std::chrono_literals;
using net::testing::WorldServer;
using Bytes = std::vector<std::uint8_t>;

// Copies just the characters, with no terminating zero, so the payload size equals the text
// length. The "in 1 bytes" text expected for the payload "x" depends on that.
Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Counts over the server's whole log, which goes on across reconnects. A frame sent again on a
// resumed connection therefore adds to the count of the first connection, and waits must compare
// with running totals.
std::size_t frames_of_kind(const WorldServer& server, std::uint16_t kind) {
    const auto& frames = server.log().frames;
    return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [&](const auto& f) { return f.kind == kind; }));
}

MarketRequest inbox_request(std::uint32_t number) {
    MarketRequest r;
    r.request = number;
    r.action.value = ServiceRequest::Inbox{};
    return r;
}

// The receiving ends of requests left pending together. The sending ends travel inside the
// commands, so these receivers are how a test sees whether, and with what, the session loop
// answered.
struct Replies {
    std::vector<channel::Receiver<MarketReply>> market;
    channel::Receiver<AuctionPage> auction;
    channel::Receiver<settings_sync::Reply> settings;
};

// Each request helper makes a oneshot channel, sends the request with the sending end as a
// command, and returns the receiving end at once. Nothing here waits for the client, so a test
// must wait on the server log or on queued() before it relies on the request having been handled.
class SessionLoopTest : public testing::WorldClientFixture {
protected:
    channel::Receiver<MarketReply> market(std::uint32_t number) {
        auto [tx, rx] = channel::oneshot<MarketReply>();
        command(command::Service{inbox_request(number), std::move(tx)});
        // The explicit move is needed: rx is a structured binding, which a return statement does
        // not move by itself.
        return std::move(rx);
    }
    channel::Receiver<AuctionPage> auction(std::uint32_t number) {
        auto [tx, rx] = channel::oneshot<AuctionPage>();
        AuctionQuery q;
        q.request = number;
        command(command::AuctionSearch{q, std::move(tx)});
        return std::move(rx);
    }
    channel::Receiver<settings_sync::Reply> settings(std::uint64_t number) {
        auto [tx, rx] = channel::oneshot<settings_sync::Reply>();
        settings_sync::SyncRequest r;
        r.request = number;
        r.operation.value = settings_sync::Operation::ReadAccount{};
        command(command::SettingsSync{r, std::move(tx)});
        return std::move(rx);
    }
    // Three requests, one per map, that the server leaves unanswered.
    Replies pending_requests(WorldServer& server) {
        // Must come before the requests, or the server could answer them and nothing would be
        // pending. It is not switched back here, so later requests to the same server stay
        // unanswered too. The numbers 5, 6 and 7 are the ones a test then waits for as three
        // frames; 5 and 6 are checked again in expect_connection_lost.
        server.set_answer_requests(false);
        Replies r;
        r.market.push_back(market(5));
        r.auction = auction(6);
        r.settings = settings(7);
        return r;
    }
    void expect_connection_lost(Replies& r) {
        // try_receive does not wait, so the answers must already be in the channels when this is
        // called. Tests call it right after seeing Reconnecting or Ended, which makes it a check
        // of order as well as of content. A failed ASSERT leaves only this helper; the calling
        // test carries on.
        auto m = r.market[0].try_receive();
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->request, 5u);
        EXPECT_EQ(m->error, std::optional<std::string>(std::string(kConnectionLost)));
        auto a = r.auction.try_receive();
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->request, 6u);
        EXPECT_EQ(a->error, std::optional<std::string>(std::string(kConnectionLost)));
        EXPECT_FALSE(a->more);
        auto s = r.settings.try_receive();
        ASSERT_TRUE(s.has_value());
        // A settings reply states the loss as a reason value, where the market and auction replies
        // carry the kConnectionLost text.
        EXPECT_EQ(s->reason, settings_sync::SyncError::unavailable);
    }
};

// Each case gets its own server and client, because most of these codes end the session for good.
// The close code and the reported reason are separate numberings: close code 2 is reported as
// reason 1, and close code 7 as reason 3. Codes 1 and 8 both lead to a resume, but only 1 is
// announced as a restart.
TEST_F(SessionLoopTest, ServerClosesEndOrReconnectByTheirApplicationCode) {
    struct Case {
        std::uint64_t code;
        std::optional<std::uint32_t> reason;  // none: a reconnect
        bool restarting;
    };
    const Case cases[] = {{0, 0, false}, {1, std::nullopt, true}, {2, 1, false}, {3, 2, false}, {4, 4, false},
                          {5, 5, false}, {6, 6, false},           {7, 3, false}, {8, std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        WorldServer& server = start_server();
        start_client(server.address());
        run([&]() -> asio::awaitable<void> {
            EXPECT_TRUE(co_await until<event::Connected>());
            server.close(c.code, "closing");
            // Tests whether a reason is present, not its value: close code 0 expects reason 0 and
            // must take this branch too.
            if (c.reason) {
                auto ended = co_await until<event::Ended>();
                EXPECT_TRUE(ended);
                // Checks inside the coroutine are EXPECT with an explicit guard, because the
                // ASSERT macros use a plain return, which a coroutine does not allow.
                if (ended) { EXPECT_EQ(code(ended->reason), *c.reason); }
                co_return;
            }
            auto reconnecting = co_await until<event::Reconnecting>();
            EXPECT_TRUE(reconnecting);
            if (reconnecting) { EXPECT_EQ(reconnecting->restarting, c.restarting); }
            auto resumed = co_await until<event::Connected>();
            EXPECT_TRUE(resumed && resumed->resumed);
            // A resumed client is still running, so it has to leave before the next case starts
            // its own. The cases that ended above need no leave.
            EXPECT_TRUE(co_await leave());
        });
    }
}

TEST_F(SessionLoopTest, SilenceClosesWithCodeFiveAndTheSessionResumes) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        // The connection itself stays open and only the snapshots stop, so it is the client that
        // has to notice the silence and close.
        server.set_snapshots(false);
        auto reconnecting = co_await until<event::Reconnecting>();
        EXPECT_TRUE(reconnecting && !reconnecting->restarting);
        // Snapshots must flow again for the resumed connection, or it would fall silent in its
        // turn and be closed as well.
        server.set_snapshots(true);
        auto resumed = co_await until<event::Connected>();
        EXPECT_TRUE(resumed && resumed->resumed);
        EXPECT_TRUE(co_await leave());
    });
    const auto& ends = server.log().ends;
    ASSERT_FALSE(ends.empty());
    // The log is the server's view, so an application close by its peer means that the client
    // closed the connection.
    EXPECT_EQ(ends[0].kind, net::EndKind::peer_application_close);
    EXPECT_EQ(ends[0].code, kSilentCode);
    EXPECT_EQ(ends[0].reason, kSilentReason);
    // Index 1 is the second connection, the one that resumed. It has to prove that it belongs to
    // the session opened on the first.
    EXPECT_TRUE(server.log().resume_proof_valid.at(1));
}

TEST_F(SessionLoopTest, AResyncStartsANewSessionAndTheFourthInTheWindowEndsTheWorld) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        // These are the resyncs the window still allows. Every round uses request numbers 5, 6 and
        // 7 again, which works only because the resync before answered them and so freed their
        // places.
        for (std::size_t i = 0; i < kMostResyncs; ++i) {
            SCOPED_TRACE(i);
            Replies replies = pending_requests(server);
            // The log keeps the frames of earlier connections, so the total to wait for grows by
            // three a round: 3, 6, then 9. Waiting here makes sure that the requests are out
            // before the resync cuts them off.
            EXPECT_TRUE(co_await eventually([&] { return server.log().frames.size() == 3 * (i + 1); }));
            command(command::Resync{});
            auto reconnecting = co_await until<event::Reconnecting>();
            EXPECT_TRUE(reconnecting && !reconnecting->restarting);
            expect_connection_lost(replies);
            auto fresh = co_await until<event::Connected>();
            // Unlike a reconnect after silence or a restart, a resync gives up the old session, so
            // the new connection must not report a resume.
            EXPECT_TRUE(fresh && !fresh->resumed);
        }
        // With kMostResyncs at 3 this is the fourth resync. The earlier three still count because
        // the whole test runs well inside kResyncWindow.
        command(command::Resync{});
        auto ended = co_await until<event::Ended>();
        const auto* failed = ended ? std::get_if<end_reason::Failed>(&ended->reason) : nullptr;
        EXPECT_TRUE(failed != nullptr && failed->text == kResyncFlood);
    });
    const net::testing::WorldServerLog& log = server.log();
    // One hello for the first connection and one for each allowed resync, four in all. The last
    // resync ends the world without connecting again.
    ASSERT_EQ(log.hellos.size(), 1 + kMostResyncs);
    for (std::size_t i = 1; i < log.hellos.size(); ++i) {
        EXPECT_TRUE(std::holds_alternative<wire::NewSessionForm>(log.hellos[i].form)) << i;
    }
    // There are as many ends as hellos: the resync that ends the world still closes its connection
    // with the resync reason, like the ones before it.
    ASSERT_EQ(log.ends.size(), 1 + kMostResyncs);
    for (const net::ConnectionEnd& end : log.ends) {
        EXPECT_EQ(end.kind, net::EndKind::peer_application_close);
        EXPECT_EQ(end.code, kLeaveCode);
        EXPECT_EQ(end.reason, kResyncReason);
    }
}

TEST_F(SessionLoopTest, PendingRequestsAreAnsweredConnectionLostBeforeReconnecting) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        Replies replies = pending_requests(server);
        // The server closes only after all three requests have arrived, so each is certain to be
        // waiting for an answer when the connection goes.
        EXPECT_TRUE(co_await eventually([&] { return server.log().frames.size() == 3; }));
        server.close(1, "restart");
        EXPECT_TRUE(co_await until<event::Reconnecting>());
        // Answered before the event was sent.
        expect_connection_lost(replies);
        EXPECT_TRUE(co_await until<event::Connected>());
        EXPECT_TRUE(co_await leave());
    });
}

TEST_F(SessionLoopTest, LeaveAnswersPendingRequestsAndClosesWithFinished) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        // Leaving only after a sample has come through ensures that at least one snapshot was
        // applied, which the counter check on the Ended event needs.
        EXPECT_TRUE(co_await until<event::ReplicaSample>());
        Replies replies = pending_requests(server);
        EXPECT_TRUE(co_await eventually([&] { return server.log().frames.size() == 3; }));
        auto ended = co_await leave();
        EXPECT_TRUE(ended && std::holds_alternative<end_reason::Left>(ended->reason));
        if (ended) { EXPECT_GT(ended->counters.applied, 0u); }
        expect_connection_lost(replies);
        // Ended can reach the test before the close reaches the server. The wait is inside the
        // coroutine so that the server goes on running until it has logged the end.
        EXPECT_TRUE(co_await eventually([&] { return !server.log().ends.empty(); }));
    });
    const auto& ends = server.log().ends;
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].kind, net::EndKind::peer_application_close);
    EXPECT_EQ(ends[0].code, kLeaveCode);
    EXPECT_EQ(ends[0].reason, kLeaveReason);
}

TEST_F(SessionLoopTest, SixtyFourRequestsOfAKindArePendingAtMostAndANumberOnlyOnce) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        // With answers off, no request gives its place back, so the count of pending requests is
        // exactly the number sent.
        server.set_answer_requests(false);
        std::vector<channel::Receiver<MarketReply>> replies;
        for (std::uint32_t n = 1; n <= 64; ++n) replies.push_back(market(n));
        // Numbers 1 to 64 fill every place, so 65 is refused without a frame being sent. The
        // refusal comes back through the request's own channel and carries its number.
        auto refused = market(65);
        auto again = market(7);
        EXPECT_TRUE(co_await eventually([&] { return refused.queued() == 1 && again.queued() == 1; }));
        auto first = refused.try_receive();
        auto second = again.try_receive();
        EXPECT_TRUE(first && first->error == std::string(wire::kTooManyRequests) && first->request == 65);
        EXPECT_TRUE(second && second->error == std::string(wire::kTooManyRequests) && second->request == 7);
        EXPECT_TRUE(co_await eventually([&] { return frames_of_kind(server, wire::kKindMailRequest) == 64; }));

        // An answer nobody waits for is dropped; one that is waited for frees its place.
        server.send(wire::kKindMarketReply, text_bytes(R"({"request":900,"inbox":[],"listings":[]})"));
        // Request n has its receiver at index n - 1, so the answer to number 3 must show up in
        // replies[2].
        server.send(wire::kKindMarketReply, text_bytes(R"({"request":3,"inbox":[],"listings":[]})"));
        EXPECT_TRUE(co_await eventually([&] { return replies[2].queued() == 1; }));
        auto answered = replies[2].try_receive();
        EXPECT_TRUE(answered && answered->request == 3 && !answered->error);
        // The answer to 3 left 63 pending, so 66 takes the 64th place and goes out. That makes 65
        // market frames in all: the first 64 and this one.
        auto later = market(66);
        EXPECT_TRUE(co_await eventually([&] { return frames_of_kind(server, wire::kKindMailRequest) == 65; }));

        // The same rules for the settings map, whose refusal is "rate".
        auto sync = settings(40);
        // Only one settings request is pending here, so this refusal comes from the repeated
        // number and not from the limit. It goes to the second sender, while the first request
        // keeps waiting, as the empty sync channel shows below.
        auto duplicate = settings(40);
        EXPECT_TRUE(co_await eventually([&] { return duplicate.queued() == 1; }));
        auto rate = duplicate.try_receive();
        EXPECT_TRUE(rate && rate->reason == settings_sync::SyncError::rate);
        EXPECT_EQ(sync.queued(), 0u);
        EXPECT_TRUE(co_await leave());
    });
    // 64, then the one sent after an answer: the refused ones never went out.
    EXPECT_EQ(frames_of_kind(server, wire::kKindMailRequest), 65u);
    // Nothing reached the session for the unawaited answer.
    EXPECT_EQ(count_seen<event::Connected>() + count_seen<event::LinkStats>() + count_seen<event::ReplicaSample>() +
                  count_seen<event::Ended>(),
              seen.size());
}

// A request its frame cannot carry is answered at once with an error that names its size; the
// connection and the requests already pending go on.
TEST_F(SessionLoopTest, ARequestTooLongForItsFrameIsAnsweredAtOnceWithItsSize) {
    WorldServer& server = start_server();
    start_client(server.address());
    // 1500 characters of four bytes each: 6000 bytes of body.
    std::string body;
    for (int i = 0; i < 1500; ++i) body += "\xF0\x9D\x84\x9E";
    MarketRequest mail;
    mail.request = 8;
    mail.action.value = ServiceRequest::Send{"Ann", "hi", body, 0, {}};
    // Measured with the JSON writer itself, so the size expected in the error text follows the
    // request instead of being a fixed number.
    const std::size_t mail_bytes = json::write(mail).size();
    AuctionQuery search;
    search.request = 9;
    // Each code is written with ten digits, so the thousand of them take at least 10,000 bytes,
    // well over the 4096 the frame allows.
    search.codes = std::vector<std::uint32_t>(1000, 4294967295u);
    const std::size_t search_bytes = json::write(search).size();
    ASSERT_GT(mail_bytes, 4096u);
    ASSERT_GT(search_bytes, 4096u);
    // A section write past the settings frame's own limit: 300000 bytes written as "255,".
    settings_sync::SyncRequest write;
    write.request = 21;
    write.operation.value = settings_sync::Operation::WriteSection{"interface", 3, Bytes(300000, 255)};
    std::string write_payload;
    write.serialize(write_payload);
    ASSERT_GT(write_payload.size(), std::size_t{wire::kMaxSettingsPayloadBytes});
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        server.set_answer_requests(false);
        // Sent ahead of the oversized requests, to show at the end that refusing them leaves an
        // earlier pending request and its connection alone.
        auto waiting = market(5);
        EXPECT_TRUE(co_await eventually([&] { return frames_of_kind(server, wire::kKindMailRequest) == 1; }));

        // Both the service frame's and the mail frame's road.
        auto mail_ends = channel::oneshot<MarketReply>();
        // A reference into the pair: the sending half is moved into the command below, while the
        // receiving half stays in mail_ends, which must live as long as the reference is used.
        auto& mail_rx = mail_ends.second;
        command(command::Service{mail, std::move(mail_ends.first)});
        auto framed_ends = channel::oneshot<MarketReply>();
        auto& framed_rx = framed_ends.second;
        MarketRequest again = mail;
        // A second number keeps the two refusals apart. Since 10 has one digit more than 8, this
        // request is a byte longer, which is why its size is measured again for the expected text.
        again.request = 10;
        command(command::MailFrameService{again, std::move(framed_ends.first)});
        auto search_ends = channel::oneshot<AuctionPage>();
        auto& search_rx = search_ends.second;
        command(command::AuctionSearch{search, std::move(search_ends.first)});
        EXPECT_TRUE(co_await eventually(
            [&] { return mail_rx.queued() == 1 && framed_rx.queued() == 1 && search_rx.queued() == 1; }));
        const std::string mail_error =
            "market request exceeds frame limit: " + std::to_string(mail_bytes) + " bytes, at most 4096";
        auto refused = mail_rx.try_receive();
        EXPECT_TRUE(refused && refused->request == 8 && refused->error == mail_error);
        auto refused_again = framed_rx.try_receive();
        EXPECT_TRUE(refused_again && refused_again->request == 10 &&
                    refused_again->error == "market request exceeds frame limit: " +
                                                std::to_string(json::write(again).size()) + " bytes, at most 4096");
        auto page = search_rx.try_receive();
        // A refused search is still a complete page: no rows, and more is false, so the caller
        // does not go on waiting for another page.
        EXPECT_TRUE(page && page->request == 9 && page->rows.empty() && !page->more &&
                    page->error == "auction query exceeds frame limit: " + std::to_string(search_bytes) +
                                       " bytes, at most 4096");

        // The settings write is refused for its size: whoever waits on it is answered.
        auto write_ends = channel::oneshot<settings_sync::Reply>();
        auto& write_rx = write_ends.second;
        command(command::SettingsSync{write, std::move(write_ends.first)});
        // The request behind it goes out, so the write has been handled by then.
        auto after = settings(22);
        EXPECT_TRUE(co_await eventually([&] { return frames_of_kind(server, wire::kKindSettingsSync) == 1; }));
        auto sized = write_rx.try_receive();
        EXPECT_TRUE(sized.has_value()) << "the reply was dropped unanswered";
        if (sized) { EXPECT_EQ(sized->reason, std::optional(settings_sync::SyncError::size)); }

        // The pending request is still answered on the same connection.
        EXPECT_EQ(waiting.queued(), 0u);
        server.send(wire::kKindMarketReply, text_bytes(R"({"request":5,"inbox":[],"listings":[]})"));
        EXPECT_TRUE(co_await eventually([&] { return waiting.queued() == 1; }));
        auto answered = waiting.try_receive();
        EXPECT_TRUE(answered && answered->request == 5 && !answered->error);
        EXPECT_TRUE(co_await leave());
    });
    // The pending market request and the settings request behind the refused write.
    EXPECT_EQ(server.log().frames.size(), 2u);
    // A single accepted connection shows that none of the refusals made the client drop the link
    // and connect again.
    EXPECT_EQ(server.accepted(), 1u);
    EXPECT_EQ(count_seen<event::Connected>(), 1u);
    EXPECT_EQ(count_seen<event::Reconnecting>(), 0u);
}

// A play or townsfolk request that its writer refuses, or that its frame cannot carry, sends
// nothing and is answered at once by its number with the reason; what follows goes out.
TEST_F(SessionLoopTest, APlayOrTownsfolkRequestThatCannotBeSentIsAnsweredAtOnce) {
    WorldServer& server = start_server();
    start_client(server.address());
    PlayRequest whisper;
    whisper.press = 4;
    // The writer refuses this whisper, with its name of 49 letters, before there is a frame to
    // send.
    whisper.action = play_intent::Whisper{std::string(49, 'A'), "hello"};
    // The line of 5000 characters is too long for its frame. The 6 after the action is the number
    // by which the refusal names this request.
    wire::TownsfolkRequestEntry line{wire::townsfolk_action::Line{std::string(5000, 'a')}, 6, 0, 2, 1};
    PlayRequest say;
    say.press = 7;
    say.action = play_intent::Say{"hello"};
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        command(command::Play{whisper, 4});
        auto refused = co_await until<event::NotSent>();
        // The townsfolk flag tells which kind of request the number belongs to, because play and
        // townsfolk requests both report a refusal through NotSent.
        EXPECT_TRUE(refused && refused->request == 4 && !refused->townsfolk &&
                    refused->reason == wire::kInvalidChatMessage);
        command(command::TownsfolkRequest{line});
        refused = co_await until<event::NotSent>();
        EXPECT_TRUE(refused && refused->request == 6 && refused->townsfolk &&
                    refused->reason == wire::kTownsfolkRequestTooLong);
        command(command::Play{say, 7});
        EXPECT_TRUE(co_await eventually([&] { return frames_of_kind(server, wire::kKindPlayRequest) == 1; }));
        // Only what was sent is sent again on a resume.
        server.close(1, "restart");
        EXPECT_TRUE(co_await until<event::Connected>());
        // One frame from the first connection plus one sent again makes two. Had the refused
        // whisper been kept among the unanswered plays, it would have been tried again here and
        // caused a third NotSent, which the count at the end rules out.
        EXPECT_TRUE(co_await eventually([&] { return frames_of_kind(server, wire::kKindPlayRequest) == 2; }));
        EXPECT_TRUE(co_await leave());
    });
    EXPECT_EQ(frames_of_kind(server, wire::kKindTownsfolkRequest), 0u);
    ASSERT_EQ(server.log().play_requests.size(), 2u);
    EXPECT_EQ(server.log().play_requests[0].press, 7u);
    EXPECT_EQ(server.log().play_requests[1].press, 7u);
    EXPECT_EQ(count_seen<event::NotSent>(), 2u);
}

TEST_F(SessionLoopTest, AnswerFramesCompleteTheirRequestsAndEventFramesBecomeEvents) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        auto m = market(11);
        auto a = auction(12);
        auto s = settings(13);
        // A oneshot channel holds at most one reply, so a sum of 3 means that each of the three
        // requests has its answer.
        EXPECT_TRUE(co_await eventually([&] { return m.queued() + a.queued() + s.queued() == 3; }));
        EXPECT_EQ(m.try_receive()->request, 11u);
        EXPECT_EQ(a.try_receive()->request, 12u);
        EXPECT_FALSE(s.try_receive()->reason.has_value());

        // Eight bytes, lowest first: the leading 9 is the lowest byte and the closing 1 the
        // highest, which gives 0x0100000000000009. Reading them in the other order would give a
        // different number.
        const std::uint8_t mail[] = {9, 0, 0, 0, 0, 0, 0, 1};
        server.send(wire::kKindNewMailNotice, mail);
        auto new_mail = co_await until<event::NewMail>();
        EXPECT_TRUE(new_mail && new_mail->value == 0x0100000000000009u);

        const wire::ServerEvent notice = wire::event::StringNotice{42};
        // The second argument is the number of slot bits. It has to match what the client decodes
        // with, which is 8 throughout these tests.
        const auto notice_payload = wire::encode::encode_event(notice, 8);
        server.send(wire::encode::event_kind(notice), notice_payload);
        auto world = co_await until<event::World>();
        EXPECT_TRUE(world && world->event == notice);
        EXPECT_TRUE(co_await leave());
    });
}

// One undecodable frame of each kind ends the session as Failed, with no reconnect. Most expected
// texts are spelled out here instead of taken from the constants, so changing a constant's wording
// fails the test. The 7-byte notice is one byte short of a valid one, and the unknown kind is
// named in hexadecimal, 0x1ff, followed by the payload size.
TEST_F(SessionLoopTest, AFrameThatDoesNotDecodeEndsTheSessionWithItsText) {
    struct Case {
        const char* name;
        std::uint16_t kind;
        Bytes payload;
        std::string text;
    };
    const Case cases[] = {
        {"new mail of 7 bytes", wire::kKindNewMailNotice, Bytes(7), "invalid new mail notice"},
        {"settings answer", wire::kKindSettingsAnswer, text_bytes("{}"), "invalid settings response"},
        {"auction page", wire::kKindAuctionPage, text_bytes("[]"), "invalid auction page"},
        {"market reply", wire::kKindMarketReply, text_bytes("{"), "invalid market response"},
        {"service panel", wire::kKindServicePanel, text_bytes("1"), "invalid market service"},
        {"townsfolk event", wire::kKindTownsfolkEvent, text_bytes("{}"), "the world sent an invalid townsfolk event"},
        {"play event", wire::kKindPlayEvent, text_bytes("x"),
         "the world sent an invalid play event: " + std::string(wire::kInvalidPlayEvent) + " in 1 bytes"},
        {"unknown kind", 0x1ff, Bytes(3), "the world sent an unreadable event: kind 0x1ff, " +
                                               std::string(wire::kUnknownEventKind) + " in 3 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldServer& server = start_server();
        start_client(server.address());
        run([&]() -> asio::awaitable<void> {
            EXPECT_TRUE(co_await until<event::Connected>());
            server.send(c.kind, c.payload);
            auto ended = co_await until<event::Ended>();
            EXPECT_TRUE(ended);
            const auto* failed = ended ? std::get_if<end_reason::Failed>(&ended->reason) : nullptr;
            EXPECT_NE(failed, nullptr);
            if (failed) { EXPECT_EQ(failed->text, c.text); }
        });
    }
}

TEST_F(SessionLoopTest, ASlotChangeNamingASlotOutOfRangeEndsTheSession) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        // 8 slot bits make 255 slots; 255 is none of them.
        const wire::ServerEvent change = wire::event::SlotChanges{1, {255}, {}};
        const auto payload = wire::encode::encode_event(change, 8);
        server.send(wire::encode::event_kind(change), payload);
        auto ended = co_await until<event::Ended>();
        const auto* failed = ended ? std::get_if<end_reason::Failed>(&ended->reason) : nullptr;
        EXPECT_NE(failed, nullptr);
        if (failed) { EXPECT_EQ(failed->text, kSlotOutOfRange); }
    });
}

// A snapshot can name a slot before the spawn that fills it has arrived. The client then holds the
// snapshot and applies it once the spawn says which entity is in the slot.
TEST_F(SessionLoopTest, ASpawnReleasesTheSnapshotHeldForItsSlot) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        EXPECT_TRUE(co_await until<event::ReplicaSample>());
        wire::SnapshotHeader header;
        header.sequence = 1000;
        header.tick = 1'000'000;
        wire::MoveRecord record;
        record.x = 64;
        const auto held = wire::testing::snapshot_datagram(header, wire::own_state::None{},
                                                           {{.slot = 3, .record = record}}, 8);
        server.send_datagram(held);
        // Give the datagram time to be held before the spawn frame arrives.
        co_await net::testing::sleep_for(100ms);
        const wire::ServerEvent spawn = wire::event::SlotChanges{0, {}, {wire::SlotSpawn{3, 42, 0, 0}}};
        const auto payload = wire::encode::encode_event(spawn, 8);
        server.send(wire::encode::event_kind(spawn), payload);
        EXPECT_TRUE(co_await until<event::World>());
        std::optional<event::ReplicaSample> released;
        // The server's own snapshots go on arriving and produce samples too. The released one is
        // recognised by its length of 0, and the loop looks through at most 20 samples for it.
        for (int i = 0; i < 20 && !released; ++i) {
            auto sample = co_await until<event::ReplicaSample>();
            if (sample && sample->length == 0) released = std::move(sample);
        }
        EXPECT_TRUE(released);
        if (released) {
            EXPECT_EQ(released->sample.changed.size(), 1u);
            if (!released->sample.changed.empty()) {
                // The record named only slot 3; the entity id 42 comes from the spawn, so this
                // shows that the two were joined.
                EXPECT_EQ(released->sample.changed[0].entity_id, 42u);
                EXPECT_EQ(released->sample.changed[0].record.x, 64);
            }
        }
        auto ended = co_await leave();
        // Exactly one snapshot was held. More than one was applied: the one behind the first
        // sample, and the held one after its release.
        EXPECT_TRUE(ended && ended->counters.held == 1 && ended->counters.applied > 1);
    });
}

TEST_F(SessionLoopTest, InputsBecomeDatagramsOfTheNewestConsecutiveTicks) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        // The header's report of received snapshots is checked below, so at least one snapshot
        // must have arrived before the first input goes out.
        EXPECT_TRUE(co_await until<event::ReplicaSample>());
        // Tick 13 is left out on purpose to break the run. The heading repeats the tick, so the
        // commands read back from a datagram show which ticks it carried.
        for (std::uint32_t tick : {10u, 11u, 12u, 14u}) {
            InputCommand c;
            c.heading = static_cast<std::uint16_t>(tick);
            command(command::Input{tick, c, false});
        }
        EXPECT_TRUE(co_await eventually([&] { return server.log().datagrams.size() == 4; }));
        EXPECT_TRUE(co_await leave());
    });
    // Each input sends one datagram, newest command first, with the earlier ones as long as their
    // ticks follow on without a gap. Tick 12 therefore carries 12, 11 and 10, while 14 goes alone
    // because 13 is missing.
    const std::vector<std::vector<std::uint16_t>> expected{{10}, {11, 10}, {12, 11, 10}, {14}};
    ASSERT_EQ(server.log().datagrams.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        auto read = net::testing::read_client_datagram(server.log().datagrams[i]);
        ASSERT_TRUE(read.has_value()) << read.error();
        std::vector<std::uint16_t> carried;
        for (const auto& c : read->commands) carried.push_back(c.heading);
        EXPECT_EQ(carried, expected[i]);
        EXPECT_EQ(read->header.tick, expected[i][0]);
        // Snapshots arrived before, so the window is valid.
        EXPECT_TRUE(read->header.report_present);
    }
}

TEST_F(SessionLoopTest, PressesAndUnansweredPlayRequestsAreSentAgainOnAResume) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        command(command::Press{wire::ActionPress{33, 1, wire::press_target::None{}, 5}});
        PlayRequest inventory;
        inventory.press = 2;
        inventory.action = play_intent::Inventory{};
        command(command::Play{inventory, 2});
        PlayRequest list = inventory;
        list.press = 3;
        list.action = play_intent::List{};
        command(command::Play{list, 3});
        EXPECT_TRUE(co_await eventually([&] { return server.log().frames.size() == 3; }));
        // The world answers play request 2.
        server.send(wire::kKindPlayEvent, text_bytes(R"({"press":2,"characters":[],"items":[],"bank_open":false,"error":0})"));
        // The close must wait until the client has handled this answer. Otherwise request 2 would
        // still count as unanswered and be sent again after the resume.
        auto play = co_await until<event::Play>();
        EXPECT_TRUE(play && play->event.press == 2);
        server.close(1, "restart");
        EXPECT_TRUE(co_await until<event::Reconnecting>());
        EXPECT_TRUE(co_await until<event::Connected>());
        // Three frames from the first connection and two after the resume: the press, and the one
        // play request still unanswered.
        EXPECT_TRUE(co_await eventually([&] { return server.log().frames.size() == 5; }));
        EXPECT_TRUE(co_await leave());
    });
    const auto& frames = server.log().frames;
    ASSERT_GE(frames.size(), 5u);
    // The order matters as well as the kinds: on a resume the press goes out before the play
    // request.
    const std::vector<std::uint16_t> kinds{frames[0].kind, frames[1].kind, frames[2].kind, frames[3].kind, frames[4].kind};
    const std::vector<std::uint16_t> expected{wire::kKindActionPress, wire::kKindPlayRequest, wire::kKindPlayRequest,
                                              wire::kKindActionPress, wire::kKindPlayRequest};
    EXPECT_EQ(kinds, expected);
    // The press is sent again byte for byte, so it keeps its original number and contents.
    EXPECT_EQ(frames[3].payload, frames[0].payload);
    // Only the unanswered request, number 3, is sent again.
    EXPECT_EQ(frames[4].payload, frames[2].payload);
}

TEST_F(SessionLoopTest, ARelayThatRebindsItsPortCostsNoReconnect) {
    WorldServer& server = start_server();
    auto relay = net::testing::UdpRelay::start(io_.get_executor(), server.address());
    ASSERT_TRUE(relay.has_value());
    // The client knows only the relay's address. When the relay rebinds, the server sees the same
    // connection continue from another port.
    start_client((*relay)->address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        EXPECT_TRUE((*relay)->rebind().has_value());
        // Longer than the silence limit, with traffic both ways over the new port.
        const auto until_time = std::chrono::steady_clock::now() + testing::fast_timings().silence + 500ms;
        std::uint32_t tick = 1;
        while (std::chrono::steady_clock::now() < until_time) {
            command(command::Input{tick++, InputCommand{}, false});
            // Waits at most 50 ms for an event, which paces the inputs and also collects the
            // samples and any reconnect counted below.
            co_await next_event(50ms);
        }
        EXPECT_EQ(count_seen<event::Reconnecting>(), 0u);
        EXPECT_GT(count_seen<event::ReplicaSample>(), 5u);
        EXPECT_TRUE(co_await leave());
    });
    // One accepted connection means that the client carried on with the one it had. The datagram
    // count then shows that its inputs kept getting through.
    EXPECT_EQ(server.accepted(), 1u);
    EXPECT_GT(server.log().datagrams.size(), 10u);
}

}  // namespace
}  // namespace qm::world_client
