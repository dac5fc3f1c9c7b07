// test-labels: sign_in_worker
#include "qm_client/front/auth/worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include "qm_core/result.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/tls/tls_config.hpp"

namespace qm::auth {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using R = LoginResponse;

constexpr std::string_view kLoggedOut = R"({"status":"logged_out"})";
constexpr std::string_view kRejected = R"({"status":"rejected","reason":"busy"})";

// What the login peer does with the n-th request (0 first) it is sent.
using Script = std::function<net::testing::LoginReply(std::size_t n)>;

net::testing::LoginReply answer(std::string_view body) { return net::testing::framed(body); }
// Never answers: the client's exchange runs into its deadline.
net::testing::LoginReply silence() { return net::testing::LoginReply{"", false}; }

// Builds a job around the same small request each time; tests vary the number, which the reply
// repeats, and fresh, whose lowest bit asks for a new connection.
AuthJob exchange(std::uint64_t number, std::uint8_t fresh) {
    return AuthJob{AuthJob::Exchange{LoginRequest{LoginRequest::Notice{}}, number, fresh}};
}
AuthJob cancel() { return AuthJob{AuthJob::Cancel{}}; }

// Fixture with a login peer on its own io_context thread and the worker on another, while the test
// body holds the far ends of both channels. Call start_peer before config, which reads the port
// from the running server, and start_worker last. State owned by the peer is read through on_peer
// so that it is touched on the peer's thread.
class SignInWorker : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = net::testing::TestPki::create();
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));
        // Copies of the roots, so that a test can spoil them.
        fs::copy_file(pki_->root_a, roots_.path() / "a.pem");
        fs::copy_file(pki_->root_b, roots_.path() / "b.pem");
    }
    void TearDown() override {
        // The worker goes first, so that it closes its connection while the peer's loop is still
        // running to receive the close.
        stop_worker();
        stop_peer();
    }

    void start_peer(Script script) {
        // Without the guard, run() could return as soon as the peer had nothing to do, and later
        // posts from on_peer would wait forever.
        guard_.emplace(io_.get_executor());
        log_ = std::make_shared<net::testing::LoginServerLog>();
        // Shared, so that copies of the handler advance one count. It runs across connections: the
        // second request gets n = 1 whichever connection carries it.
        auto count = std::make_shared<std::size_t>(0);
        net::testing::ServerOptions options = net::testing::login_server_options(pki_->leaf_a);
        options.handler = net::testing::login_handler(log_, [script, count](std::string_view) { return script((*count)++); });
        auto server = net::testing::LoopbackServer::start(io_.get_executor(), std::move(options));
        qm::check(server.has_value(), "loopback login server");
        server_ = std::move(*server);
        // The loop starts after server_ is set, so this thread's assignment cannot race with work
        // on the peer's thread.
        io_thread_ = std::thread([this] { io_.run(); });
    }
    void stop_peer() {
        // The order matters: stop the loop, join its thread, then destroy the server, when nothing
        // can be running on it any more.
        guard_.reset();
        io_.stop();
        if (io_thread_.joinable()) io_thread_.join();
        server_.reset();
    }
    // Reads what the peer recorded on the peer's own thread.
    template <typename F>
    auto on_peer(F read) {
        // Blocks until the peer's thread has run the function. Calling this from that thread, or
        // after stop_peer, would wait for something that can no longer happen.
        return asio::post(io_, asio::use_future(std::move(read))).get();
    }
    std::size_t accepted() { return on_peer([this] { return server_->accepted(); }); }
    std::size_t streams() { return on_peer([this] { return log_->stream_ids.size(); }); }
    // Waits until the peer has seen its last connection end.
    std::optional<net::ConnectionEnd> connection_end() {
        // The close reaches the peer some time after the worker drops its connection, so the log
        // is polled every 5 ms for at most ten seconds.
        const auto give_up = Clock::now() + 10s;
        while (Clock::now() < give_up) {
            if (auto end = on_peer([this] { return log_->end; })) return end;
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }
    void expect_closed_finished() {
        const auto end = connection_end();
        ASSERT_TRUE(end.has_value()) << "the connection was not closed";
        // Checks that the client closed on purpose: a connection that merely timed out would end
        // with another kind. Code and reason are the ones a destroyed LinkConnection sends.
        EXPECT_EQ(end->kind, net::EndKind::peer_application_close);
        EXPECT_EQ(end->code, 0u);
        EXPECT_EQ(end->reason, "finished");
    }

    net::ClientConfig config() const {
        net::ClientConfig c;
        // The server is reached by its numeric address and the port it was given at start, so the
        // name is passed separately.
        c.server = "127.0.0.1:" + std::to_string(server_->address().port());
        c.server_name = std::string(net::testing::kServerName);
        c.active_root = roots_.path() / "a.pem";
        c.backup_root = roots_.path() / "b.pem";
        return c;
    }

    void start_worker(std::optional<net::ClientConfig> with, login_client::internal::Deadlines deadlines = {}) {
        auto runtime = Runtime::start();
        ASSERT_TRUE(runtime.has_value());
        auto [job_sender, job_receiver] = channel::unbounded<AuthJob>();
        auto [reply_sender, reply_receiver] = channel::unbounded<AuthReply>();
        // The test keeps the sending end of the jobs and the receiving end of the replies.
        // Dropping either one is how a test makes the worker end.
        jobs_ = std::move(job_sender);
        replies_ = std::move(reply_receiver);
        worker_ = std::thread(
            [start = WorkerStart{std::move(*runtime), std::move(job_receiver), std::move(reply_sender), std::move(with)},
             deadlines]() mutable { internal::run_worker(std::move(start), internal::network_link(deadlines)); });
    }
    // Lets the worker end (no more jobs) and waits for it.
    void stop_worker() {
        // With the sender gone the worker finishes what is queued and leaves its loop. The
        // joinable check lets a test join the thread itself and still pass through TearDown.
        jobs_.reset();
        if (worker_.joinable()) worker_.join();
    }

    void send(AuthJob job) { ASSERT_TRUE(jobs_.send(std::move(job))); }
    // The next reply; none when the channel closed or nothing came in time.
    std::optional<AuthReply> reply() {
        const auto give_up = Clock::now() + 60s;
        while (Clock::now() < give_up) {
            auto got = replies_.try_receive();
            if (got) return std::move(*got);
            // A closed channel returns none quietly, since some tests expect it; running out of
            // time below also records a failure.
            if (got.error() == channel::ReceiveError::closed) return std::nullopt;
            std::this_thread::sleep_for(2ms);
        }
        ADD_FAILURE() << "no reply in time";
        return std::nullopt;
    }
    // A reply with this number and an answer (true) or without one (false).
    void expect_reply(std::uint64_t number, bool answered) {
        auto got = reply();
        ASSERT_TRUE(got.has_value()) << "no reply for job " << number;
        EXPECT_EQ(got->number, number);
        EXPECT_EQ(got->response.has_value(), answered) << "job " << number;
    }

    qm::testing::TempFolder roots_;
    std::optional<net::testing::TestPki> pki_;
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    std::thread io_thread_;
    std::unique_ptr<net::testing::LoopbackServer> server_;
    std::shared_ptr<net::testing::LoginServerLog> log_;
    channel::Sender<AuthJob> jobs_;
    channel::Receiver<AuthReply> replies_;
    std::thread worker_;
};

// One fresh job followed by two that reuse its connection: the replies come in order 1, 2, 3, and
// the peer counts one connection but three streams.
TEST_F(SignInWorker, FollowUpJobsRideTheOneConnectionOfTheFreshJob) {
    start_peer([](std::size_t) { return answer(kLoggedOut); });
    start_worker(config());
    send(cancel());  // nothing open: nothing happens, nothing is answered
    send(exchange(1, 1));
    send(exchange(2, 0));
    send(exchange(3, 0));
    for (std::uint64_t n = 1; n <= 3; ++n) {
        auto got = reply();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->number, n);
        ASSERT_TRUE(got->response.has_value());
        EXPECT_EQ(*got->response, (R{R::LoggedOut{}}));
    }
    EXPECT_EQ(accepted(), 1u) << "one handshake";
    EXPECT_EQ(streams(), 3u) << "one stream a job";
    // A cancel has no reply to wait for, so its effect is observed at the peer.
    send(cancel());
    expect_closed_finished();
}

// The worker closes the old connection before it tries the new one, so a connect that cannot
// succeed still costs the connection job 1 was using.
TEST_F(SignInWorker, AFreshJobClosesTheOpenConnectionEvenWhenItsConnectFails) {
    start_peer([](std::size_t) { return answer(kLoggedOut); });
    start_worker(config());
    send(exchange(1, 1));
    expect_reply(1, true);
    // The next connect reads the roots afresh and refuses them.
    net::testing::write_text(roots_.path() / "a.pem", "not a certificate");
    send(exchange(2, 1));
    expect_reply(2, false);
    expect_closed_finished();
    // Nothing is open now: a follow-up fails at once.
    send(exchange(3, 0));
    expect_reply(3, false);
    // Still one of each: job 2 was refused before it reached the peer, and job 3 had no connection
    // to use.
    EXPECT_EQ(accepted(), 1u);
    EXPECT_EQ(streams(), 1u);
}

// Job 7 asks for a connection but there is no configuration to make one from, and job 8 finds
// nothing open. Both are still answered, with no response, and the peer sees no connection at all.
TEST_F(SignInWorker, WithoutAConfigurationEveryJobFailsAtOnce) {
    start_peer([](std::size_t) { return answer(kLoggedOut); });
    start_worker(std::nullopt);
    send(exchange(7, 1));
    send(exchange(8, 0));
    expect_reply(7, false);
    expect_reply(8, false);
    EXPECT_EQ(accepted(), 0u);
}

// A rejection is a delivered response, so the connection stays open; silence is a failed exchange,
// so it is dropped. The script rejects request 0 and ignores request 1; its logged-out answer is
// not reached, because job 3 is not sent to the peer.
TEST_F(SignInWorker, ARejectionKeepsTheConnectionATimeOutDropsIt) {
    start_peer([](std::size_t n) { return n == 1 ? silence() : n == 0 ? answer(kRejected) : answer(kLoggedOut); });
    // The short exchange limit keeps the wait for the silent request to about 300 ms.
    start_worker(config(), login_client::internal::Deadlines{.exchange = 300ms});
    send(exchange(1, 1));
    auto rejected = reply();
    ASSERT_TRUE(rejected && rejected->response);
    EXPECT_TRUE(std::holds_alternative<R::Rejected>(rejected->response->value));
    send(exchange(2, 0));  // on the kept connection; the peer stays silent
    expect_reply(2, false);
    expect_closed_finished();
    send(exchange(3, 0));  // after a failed exchange: no attempt
    expect_reply(3, false);
    EXPECT_EQ(accepted(), 1u);
    // Jobs 1 and 2 took a stream each on the single connection, and job 3 took none.
    EXPECT_EQ(streams(), 2u);
}

// The queue holds a fresh job, a follow-up, a cancel and another follow-up when the sender goes.
// The worker works through all four before it ends, which gives two answers and one empty reply.
TEST_F(SignInWorker, DroppingTheJobSenderStillAnswersTheQueuedJobs) {
    start_peer([](std::size_t) { return answer(kLoggedOut); });
    start_worker(config());
    send(exchange(4, 1));
    send(exchange(5, 0));
    send(cancel());
    send(exchange(6, 0));  // the cancel closed the connection
    jobs_.reset();
    expect_reply(4, true);
    expect_reply(5, true);
    expect_reply(6, false);
    EXPECT_FALSE(reply().has_value()) << "the worker ended and closed its channel";
    // The thread is joined here, so that the close checked next has already been carried out by
    // the worker.
    worker_.join();
    expect_closed_finished();
}

TEST_F(SignInWorker, AReplyNobodyTakesEndsTheWorkerAndItsConnection) {
    start_peer([](std::size_t) { return answer(kLoggedOut); });
    start_worker(config());
    // Dropped before the job is sent, so that delivering the reply is certain to fail.
    replies_.reset();
    send(exchange(1, 1));
    // The worker ends on its own, with its job sender still held here.
    worker_.join();
    // The exchange did take place: the worker finds out that nobody listens when it sends the
    // reply, after the peer has answered.
    EXPECT_EQ(streams(), 1u);
    expect_closed_finished();
}

}  // namespace
}  // namespace qm::auth
