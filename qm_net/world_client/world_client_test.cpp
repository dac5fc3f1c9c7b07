// test-labels: world_client verification
#include "qm_net/world_client/world_client.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/udp.hpp>
#include <asio/redirect_error.hpp>

#include "qm_net/testing/run.hpp"
#include "qm_net/testing/world_server.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"

namespace qm::world_client {
namespace {

using namespace std::chrono_literals;
using asio::ip::udp;
using net::testing::HelloAnswer;
using net::testing::WorldServer;
using testing::ticket_bytes;
namespace answer = net::testing::hello_answer;
namespace refusal = wire::refusal;

// Each test scripts a loopback world server, starts the client against it and follows the client's
// events in a coroutine handed to run(). What reached the server is mostly checked after run()
// returns, from the server's log, where entries stand in the order the hellos came in. Scripted
// answers are used up one per hello; once they run out the server accepts, so a script must be
// long enough for every hello that is meant to fail.
class WorldClientTest : public testing::WorldClientFixture {
protected:
    // The ticket of a new-session hello; empty for a resume.
    static std::vector<std::uint8_t> ticket_of(const wire::ClientHello& hello) {
        const auto* fresh = std::get_if<wire::NewSessionForm>(&hello.form);
        return fresh ? fresh->ticket_payload : std::vector<std::uint8_t>{};
    }
    static bool is_resume(const wire::ClientHello& hello) { return std::holds_alternative<wire::ResumeForm>(hello.form); }
};

TEST_F(WorldClientTest, NewSessionResumesWithItsProofAndAnUnknownResumeStartsANewSession) {
    WorldServer& server = start_server();
    // The stored ticket carries bytes of 100 and stamp 7, while the factory's first carries bytes
    // and a stamp of 1, so the log and the Connected events tell which of the two opened a
    // session.
    const WorldTicket stored{SignedWorldTicket{ticket_bytes(100), {1, 2}}, ContentStamp{{7}},
                             std::chrono::steady_clock::now(), std::nullopt};
    start_client(options(), server.address(), stored);
    run([&]() -> asio::awaitable<void> {
        auto first = co_await until<event::Connected>();
        EXPECT_TRUE(first && !first->resumed);
        // A coroutine cannot contain the plain return that gtest's ASSERT macros expand to, so a
        // failed EXPECT followed by co_return takes their place.
        if (!first) co_return;
        // The stored ticket opens the session; the factory is not asked.
        EXPECT_EQ(first->stamp, (ContentStamp{{7}}));
        EXPECT_EQ(first->hello.character_id, net::testing::default_server_hello().character_id);
        EXPECT_EQ(tickets->calls, 0);

        server.close(1, "restart");
        auto reconnecting = co_await until<event::Reconnecting>();
        EXPECT_TRUE(reconnecting && reconnecting->restarting);
        auto resumed = co_await until<event::Connected>();
        EXPECT_TRUE(resumed && resumed->resumed);

        // A proof the world cannot check: a new ticket, a new session.
        server.forget_sessions();
        // The sessions are forgotten before the close. The other way round, the client could
        // resume while the server still knew its session, and no new ticket would be needed.
        server.close(1, "restart");
        EXPECT_TRUE(co_await until<event::Reconnecting>());
        auto fresh = co_await until<event::Connected>();
        EXPECT_TRUE(fresh && !fresh->resumed);
        if (fresh) { EXPECT_EQ(fresh->stamp.bytes[0], 1); }
        EXPECT_EQ(tickets->calls, 1);
        EXPECT_TRUE(co_await leave());
    });
    const auto& log = server.log();
    // Four hellos: the stored ticket, the resume that works, the resume the server no longer
    // knows, and the new session after it. The count is asserted because the lines below index up
    // to 3.
    ASSERT_EQ(log.hellos.size(), 4u);
    EXPECT_EQ(ticket_of(log.hellos[0]), ticket_bytes(100));
    EXPECT_TRUE(is_resume(log.hellos[1]));
    EXPECT_TRUE(log.resume_proof_valid[1]);
    EXPECT_TRUE(is_resume(log.hellos[2]));
    EXPECT_FALSE(log.resume_proof_valid[2]);
    EXPECT_EQ(ticket_of(log.hellos[3]), ticket_bytes(1));
    // The hello values of the client's start.
    EXPECT_EQ(log.hellos[0].characters, 60);
    // HelloValues defaults to 60, 120 and 1. These checks fix where each lands: first in
    // characters, second in radius_m, flag in reduced.
    EXPECT_EQ(log.hellos[0].radius_m, 120);
    EXPECT_EQ(log.hellos[0].reduced, 1);
    EXPECT_EQ(log.hellos[0].schema, wire::kSchema);
}

TEST_F(WorldClientTest, AStaleStoredTicketIsDroppedForTheFactorysOwn) {
    WorldServer& server = start_server();
    // Dated 20 s back, where the stored ticket of the test above is dated now and gets used.
    const WorldTicket stale{SignedWorldTicket{ticket_bytes(100), {}}, ContentStamp{}, std::chrono::steady_clock::now() - 20s,
                            std::nullopt};
    start_client(options(), server.address(), stale);
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        EXPECT_TRUE(co_await leave());
    });
    ASSERT_EQ(server.log().hellos.size(), 1u);
    // Bytes of 1, not 100, in the only hello: the stale ticket is dropped before anything is sent,
    // not tried and refused first.
    EXPECT_EQ(ticket_of(server.log().hellos[0]), ticket_bytes(1));
    EXPECT_EQ(tickets->calls, 1);
}

TEST_F(WorldClientTest, StampRefusalsAreRetriedFiveTimesThenEndWithStaleContent) {
    WorldServer& server = start_server();
    // Six refusals are the first hello plus kMaxStampRetries (5) retries. With only five scripted,
    // the sixth hello would be accepted and the client would join instead of ending.
    std::vector<HelloAnswer> six(6, answer::Refuse{refusal::Stamp{}});
    server.script(std::move(six));
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        auto ended = co_await until<event::Ended>();
        EXPECT_TRUE(ended);
        if (ended) { EXPECT_TRUE(std::holds_alternative<end_reason::TicketStaleContent>(ended->reason)); }
    });
    EXPECT_EQ(server.log().hellos.size(), 6u);
    // Every retry starts again from a ticket.
    EXPECT_EQ(tickets->calls, 6);
}

TEST_F(WorldClientTest, AFullWorldQueuesTheClientAndItTriesAgain) {
    WorldServer& server = start_server();
    // Place 12 must be reported as Queued, place 0 must not. Both refusals lead to another try,
    // and the third hello finds the script empty and joins, hence three hellos in the log.
    server.script({answer::Refuse{refusal::Full{12}}, answer::Refuse{refusal::Full{0}}});
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        auto queued = co_await until<event::Queued>();
        EXPECT_TRUE(queued);
        if (queued) { EXPECT_EQ(queued->place, 12u); }
        EXPECT_TRUE(co_await until<event::Connected>());
        EXPECT_TRUE(co_await leave());
    });
    // A full world without a place counts as unavailable: retried, but not queued.
    EXPECT_EQ(count_seen<event::Queued>(), 1u);
    EXPECT_EQ(server.log().hellos.size(), 3u);
}

TEST_F(WorldClientTest, RefusalsEndTheSessionAsTheirKindSays) {
    struct Case {
        const char* name;
        wire::WorldRefusal refusal;
        std::uint32_t reason;
    };
    // Before any session exists, a Ticket or SessionEnded refusal ends with reason 8, and the
    // other kinds listed end with 9. The next test shows the same Ticket refusal turning into
    // Refused once there is a session to resume.
    const Case cases[] = {
        {"malformed", refusal::Malformed{}, 9},
        {"framing", refusal::Framing{}, 9},
        {"schema", refusal::Schema{}, 9},
        {"ticket used", refusal::TicketUsed{}, 9},
        {"other world", refusal::OtherWorld{}, 9},
        {"ticket, no session", refusal::Ticket{}, 8},
        {"session ended, no session", refusal::SessionEnded{}, 8},
        {"resume unknown, no session", refusal::ResumeUnknown{}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldServer& server = start_server();
        // One answer is enough, since these refusals are not retried. A client that did retry
        // would be accepted at its second hello and never send the Ended event awaited here.
        server.script({answer::Refuse{c.refusal}});
        start_client(server.address());
        run([&]() -> asio::awaitable<void> {
            auto ended = co_await until<event::Ended>();
            EXPECT_TRUE(ended);
            if (!ended) co_return;
            EXPECT_EQ(code(ended->reason), c.reason);
            if (const auto* refused = std::get_if<end_reason::Refused>(&ended->reason)) {
                // The index compares only which kind of refusal was passed on. Cases with reason 8
                // skip this check, because get_if returns null for them.
                EXPECT_EQ(refused->refusal.index(), c.refusal.index());
            }
        });
    }
}

TEST_F(WorldClientTest, ATicketRefusalOfAResumedSessionIsARefusal) {
    WorldServer& server = start_server();
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        // Scripted only after the client has joined, so the refusal meets the resume hello and not
        // the first one, and before the close, so it is in place when the client comes back.
        server.script({answer::Refuse{refusal::Ticket{}}});
        server.close(1, "restart");
        auto ended = co_await until<event::Ended>();
        EXPECT_TRUE(ended);
        if (ended) { EXPECT_TRUE(std::holds_alternative<end_reason::Refused>(ended->reason)); }
    });
}

TEST_F(WorldClientTest, JoinFailuresAreRetriedUntilTheRunOfFailuresGivesUp) {
    struct Case {
        const char* name;
        HelloAnswer answer;
        std::string text;
        std::chrono::milliseconds hello_deadline = 3s;
    };
    const Case cases[] = {
        {"another schema", answer::Accept{36}, std::string(wire::kWorldAnotherSchema)},
        {"another frame", answer::Frame{263, {}}, std::string(wire::kUnexpectedFrameBeforeHello)},
        {"an unreadable server hello", answer::Frame{2, {1, 2, 3}}, std::string(wire::kTruncated)},
        {"no answer", answer::Silent{}, std::string(wire::kHandshakeTimedOut), 200ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldServer& server = start_server();
        // Forty copies are meant to outlast the run of failures; a hello past the last copy would
        // be accepted and the case would join.
        server.script(std::vector<HelloAnswer>(40, c.answer));
        internal::Options o = options();
        // Only the silent server has to run into this deadline, so its case shortens it to 200 ms.
        // The other answers fail as soon as they are read, and their 3 s is just room for a slow
        // machine.
        o.timings.hello = c.hello_deadline;
        // The limit counts from the first failure of the run, and that failure is 0 ms old, not
        // more than 700 ms. It therefore cannot end the run, and every case sends at least two
        // hellos.
        o.timings.give_up = 700ms;
        start_client(std::move(o), server.address());
        run([&]() -> asio::awaitable<void> {
            auto ended = co_await until<event::Ended>();
            EXPECT_TRUE(ended);
            if (!ended) co_return;
            const auto* failed = std::get_if<end_reason::Failed>(&ended->reason);
            EXPECT_NE(failed, nullptr);
            if (failed) { EXPECT_EQ(failed->text, c.text); }
        });
        // Retried, with a new ticket each time, before it gave up.
        EXPECT_GE(server.log().hellos.size(), 2u);
        EXPECT_EQ(static_cast<std::size_t>(tickets->calls), server.log().hellos.size());
        // The next case compares its call count with a new server's log, so it needs a source
        // whose count starts at zero.
        tickets = std::make_shared<testing::TestTickets>();
    }
}

TEST_F(WorldClientTest, ASchemaOtherThan35IsRetriedAndTheNextHelloJoins) {
    WorldServer& server = start_server();
    server.script({answer::Accept{36}});
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        auto connected = co_await until<event::Connected>();
        EXPECT_TRUE(connected);
        // The hello answered with schema 36 must not show up as Connected. If it did, it would be
        // the event found here, with 36 in it.
        if (connected) { EXPECT_EQ(connected->hello.schema, wire::kSchema); }
        EXPECT_TRUE(co_await leave());
    });
    EXPECT_EQ(server.log().hellos.size(), 2u);
}

TEST_F(WorldClientTest, TicketFailuresEndOrRetryByTheirKind) {
    struct Case {
        const char* name;
        TicketFailure failure;
        std::uint32_t reason;
        std::string failed_text;
    };
    // Reasons 7, 8 and 9 end at the first failure, while 10 is reached by retrying until the
    // limit. A message is appended to kNoWorldTicket, giving "no world ticket: " and then its
    // text; rate limiting has a fixed text of its own.
    const Case cases[] = {
        {"session ended", {TicketFailure::SessionEnded{}}, 8, {}},
        {"stale content", {TicketFailure::StaleContent{}}, 7, {}},
        {"outdated", {TicketFailure::Outdated{}}, 9, {}},
        {"message", {TicketFailure::Message{"pack download interrupted: reset"}}, 10,
         "no world ticket: pack download interrupted: reset"},
        {"rate limited", {TicketFailure::RateLimited{}}, 10, "no world ticket: rate limited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldServer& server = start_server();
        tickets = std::make_shared<testing::TestTickets>();
        for (int i = 0; i < 100; ++i) tickets->script.push_back(std::unexpected(c.failure));
        internal::Options o = options();
        o.timings.give_up = 300ms;
        start_client(std::move(o), server.address());
        run([&]() -> asio::awaitable<void> {
            auto ended = co_await until<event::Ended>();
            EXPECT_TRUE(ended);
            if (!ended) co_return;
            EXPECT_EQ(code(ended->reason), c.reason);
            if (const auto* refused = std::get_if<end_reason::Refused>(&ended->reason)) {
                // An Outdated ticket failure is reported as if the world had refused the schema,
                // although no server was contacted.
                EXPECT_TRUE(std::holds_alternative<refusal::Schema>(refused->refusal));
            }
            if (const auto* failed = std::get_if<end_reason::Failed>(&ended->reason)) {
                EXPECT_EQ(failed->text, c.failed_text);
            }
        });
        // The ticket comes before the connection, so without one the server sees no client at all.
        EXPECT_EQ(server.accepted(), 0u);
        // Both sides are bools: more than one call exactly when the reason is 10. This catches a
        // retry that should not happen as well as one that is missing.
        EXPECT_EQ(tickets->calls > 1, c.reason == 10);
    }
}

TEST_F(WorldClientTest, LeaveWhileWaitingForTheTicketEndsUnconnectedAndDropsTheTicketsFuture) {
    WorldServer& server = start_server();
    tickets->hang = true;
    start_client(server.address());
    run([&]() -> asio::awaitable<void> {
        // Leaving before the factory has been called would test a different moment; the wait makes
        // sure that the ticket is pending.
        EXPECT_TRUE(co_await eventually([&] { return tickets->calls == 1; }));
        auto ended = co_await leave();
        EXPECT_TRUE(ended);
        if (!ended) co_return;
        EXPECT_TRUE(std::holds_alternative<end_reason::Left>(ended->reason));
        EXPECT_EQ(ended->counters, SnapshotCounters{});
        // Ended is sent before the task itself is over, so the test waits for the task to finish
        // before it looks at what was dropped.
        EXPECT_TRUE(co_await eventually([&] { return client_done; }));
    });
    EXPECT_TRUE(tickets->dropped);
    EXPECT_EQ(server.accepted(), 0u);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(WorldClientTest, AClosedCommandChannelIsALeaveWhileWaitingToRetry) {
    WorldServer& server = start_server();
    server.script(std::vector<HelloAnswer>(50, answer::Refuse{refusal::Unavailable{}}));
    internal::Options o = options();
    // With the first wait equal to the cap, doubling has no effect: min(200, 100) is 100 ms again.
    // The fifty refusals thus last for about 5 s of retries, and the client spends most of that
    // time waiting.
    o.timings.first_backoff = 100ms;
    o.timings.backoff_cap = 100ms;
    start_client(std::move(o), server.address());
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await eventually([&] { return server.log().hellos.size() >= 2; }));
        // Destroying the sender closes the channel. No Leave command is sent, yet the client must
        // end with Left.
        commands_.reset();
        auto ended = co_await until<event::Ended>();
        EXPECT_TRUE(ended && std::holds_alternative<end_reason::Left>(ended->reason));
    });
}

TEST_F(WorldClientTest, AddressesAreTriedInOrderAndOnlyTheFirstEight) {
    // Sockets that read and never answer.
    std::vector<std::unique_ptr<udp::socket>> silent;
    std::vector<std::shared_ptr<std::size_t>> heard;
    auto silent_address = [&]() {
        auto socket = std::make_unique<udp::socket>(io_, udp::endpoint(asio::ip::address_v4::loopback(), 0));
        auto count = std::make_shared<std::size_t>(0);
        asio::co_spawn(
            io_,
            [s = socket.get(), count]() -> asio::awaitable<void> {
                std::array<std::uint8_t, 2048> buf;
                udp::endpoint from;
                for (;;) {
                    std::error_code ec;
                    co_await s->async_receive_from(asio::buffer(buf), from, asio::redirect_error(asio::use_awaitable, ec));
                    // Destroying the socket completes the pending receive with an error, which
                    // ends this loop. The coroutine holds its own share of the count, since the
                    // vector may already have been cleared by then.
                    if (ec) co_return;
                    ++*count;
                }
            },
            asio::detached);
        const udp::endpoint address = socket->local_endpoint();
        // Moving the unique_ptr does not move the socket it owns, so the raw pointer held by the
        // coroutine stays valid.
        silent.push_back(std::move(socket));
        heard.push_back(count);
        return address;
    };

    struct Case {
        const char* name;
        std::size_t silent_before;
        bool joins;
        // Per address; where one joins, its handshake must fit in it on a loaded machine.
        std::chrono::milliseconds connect;
    };
    // With one silent address the server is second in the list. With eight it is ninth, one past
    // kMaxAddressesTried.
    const Case cases[] = {{"the second address joins", 1, true, 3s}, {"the ninth is never tried", 8, false, 400ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldServer& server = start_server();
        silent.clear();
        heard.clear();
        std::vector<udp::endpoint> addresses;
        for (std::size_t i = 0; i < c.silent_before; ++i) addresses.push_back(silent_address());
        addresses.push_back(server.address());
        // The last address is a silent one too. With one silent address in front the list is
        // silent, server, silent, and the third must stay unheard because the second joins.
        addresses.push_back(silent_address());
        internal::Options o = options();
        o.timings.connect = c.connect;
        // One round over eight silent addresses already takes 8 x 400 ms = 3.2 s, so the limit of
        // zero stops the retries as early as it can.
        o.timings.give_up = 0ms;
        // The resolver ignores the name it is asked for and returns its own copy of the list, so
        // the order of the attempts is the order built above.
        o.resolve = [addresses](std::string_view) -> asio::awaitable<net::Result<std::vector<udp::endpoint>>> {
            co_return addresses;
        };
        start_client(std::move(o), server.address());
        run([&]() -> asio::awaitable<void> {
            if (c.joins) {
                EXPECT_TRUE(co_await until<event::Connected>());
                EXPECT_TRUE(co_await leave());
                co_return;
            }
            auto ended = co_await until<event::Ended>();
            EXPECT_TRUE(ended);
            const auto* failed = ended ? std::get_if<end_reason::Failed>(&ended->reason) : nullptr;
            EXPECT_NE(failed, nullptr);
            if (failed) { EXPECT_EQ(failed->text, std::string(kCouldNotConnect) + ": " + std::string(net::kHandshakeTimedOut)); }
        });
        for (std::size_t i = 0; i < c.silent_before; ++i) EXPECT_GT(*heard[i], 0u) << i;
        // The address after the one that joined, and every address past the eighth, hear nothing.
        EXPECT_EQ(*heard.back(), 0u);
        EXPECT_EQ(server.accepted(), c.joins ? 1u : 0u);
    }
}

TEST_F(WorldClientTest, RootsAreCheckedAtEveryAttemptSoAReplacedRootIsRefusedAtTheNext) {
    WorldServer& server = start_server();
    // The roots the client reads live in files of the test's own.
    const auto active = pki().dir / "active.pem";
    const auto backup = pki().dir / "backup.pem";
    net::testing::write_text(active, net::testing::read_text(pki().root_a));
    net::testing::write_text(backup, net::testing::read_text(pki().root_b));
    internal::Options o = options();
    o.timings.give_up = 300ms;
    // The client is wired up by hand here because its config must name the test's own root files.
    // The event receiver and the command sender go into the fixture's members, where until() finds
    // the events and the command channel stays open; a closed one would count as a leave.
    auto [event_tx, event_rx] = channel::unbounded<WorldClientEvent>();
    auto [command_tx, command_rx] = channel::unbounded<WorldCommand>();
    events_ = std::move(event_rx);
    commands_ = std::move(command_tx);
    net::ClientConfig config = config_for(server.address());
    config.active_root = active;
    config.backup_root = backup;
    asio::co_spawn(io_,
                   internal::run(std::move(event_tx), std::move(config), HelloValues{},
                                 TicketSource(std::nullopt, testing::factory_of(tickets)), std::move(command_rx),
                                 std::move(o)),
                   asio::detached);
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        // An unpinned root in the active file: the connection in place is not touched.
        net::testing::write_text(active, net::testing::read_text(pki().root_unpinned));
        // The file is rewritten before the close, so the reconnect is the first attempt to read
        // the new root.
        server.close(1, "restart");
        auto ended = co_await until<event::Ended>();
        EXPECT_TRUE(ended);
        const auto* failed = ended ? std::get_if<end_reason::Failed>(&ended->reason) : nullptr;
        EXPECT_NE(failed, nullptr);
        if (failed) { EXPECT_EQ(failed->text, kPinnedRootsOnly); }
    });
    // Still one connection and one hello: the root check fails before the client reaches the
    // server again, even though the backup file is unchanged.
    EXPECT_EQ(server.accepted(), 1u);
    EXPECT_EQ(server.log().hellos.size(), 1u);
}

}  // namespace
}  // namespace qm::world_client
