// test-labels: entry_notice
#include "qm_client/front/notice/fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_future.hpp>

#include "qm_client/front/notice/thread.hpp"
#include "qm_core/result.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/tls/tls_config.hpp"

namespace qm::notice {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kNoticeAnswer =
    R"({"status":"notice","notice":{"severity":"warning","text":"Mind the gap"},)"
    R"("stop":{"reason":"update","seconds_left":300,"text":"v2"}})";
constexpr std::string_view kRejected = R"({"status":"rejected","reason":"unavailable"})";

// Each test gets fresh certificates and starts its own loopback login server. The server's handler
// and the test share the log, through which the test sees what was asked.
class NoticeFetch : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = net::testing::TestPki::create();
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));
    }

    // The server gives the same framed answer to whatever it is asked. Each call replaces log_, so
    // the log always belongs to the server started last.
    std::unique_ptr<net::testing::LoopbackServer> start_server(asio::io_context& io, std::string_view answer) {
        log_ = std::make_shared<net::testing::LoginServerLog>();
        net::testing::ServerOptions options = net::testing::login_server_options(pki_->leaf_a);
        options.handler = net::testing::login_handler(
            log_, [answer = std::string(answer)](std::string_view) { return net::testing::framed(answer); });
        auto server = net::testing::LoopbackServer::start(io.get_executor(), std::move(options));
        qm::check(server.has_value(), "loopback login server");
        return std::move(*server);
    }

    // Points a client at the loopback port while naming the server as kServerName, with both of
    // the test's roots configured.
    net::ClientConfig config(const net::testing::LoopbackServer& server, std::optional<std::string> world) const {
        return net::ClientConfig{"127.0.0.1:" + std::to_string(server.address().port()),
                                 std::string(net::testing::kServerName), pki_->root_a, pki_->root_b, std::move(world)};
    }

    // Optional because creating the certificates can fail; SetUp fills it before a test body runs.
    std::optional<net::testing::TestPki> pki_;
    std::shared_ptr<net::testing::LoginServerLog> log_;
};

TEST_F(NoticeFetch, EachFetchAsksOnAConnectionOfItsOwnAndNamesTheWorldOnlyWhenConfigured) {
    asio::io_context io;
    auto server = start_server(io, kNoticeAnswer);
    net::testing::run_test(io, [&]() -> asio::awaitable<void> {
        // The deadline's start is read somewhere inside the fetch, so instants taken on both sides
        // bracket it without a fake clock.
        const auto before = Clock::now();
        auto north = co_await fetch_entry_notice(config(*server, "north"));
        const auto after = Clock::now();
        auto anywhere = co_await fetch_entry_notice(config(*server, std::nullopt));
        EXPECT_TRUE(anywhere.has_value());

        // With no world configured the key is left out of the request altogether, not sent as null
        // or empty.
        EXPECT_EQ(log_->requests, (std::vector<std::string>{R"({"version":4,"request":{"op":"notice","world":"north"}})",
                                                           R"({"version":4,"request":{"op":"notice"}})"}));
        EXPECT_EQ(server->accepted(), 2u);
        // EXPECT with an explicit co_return stands in for ASSERT in this body: ASSERT expands to a
        // plain return, which a coroutine may not contain.
        EXPECT_TRUE(log_->end.has_value());
        if (log_->end) {
            EXPECT_EQ(log_->end->kind, net::EndKind::peer_application_close);
            EXPECT_EQ(log_->end->reason, "finished");
        }

        EXPECT_TRUE(north.has_value());
        if (!north) co_return;
        EXPECT_EQ(north->notice, (WorldNotice{NoticeSeverity::warning, "Mind the gap"}));
        EXPECT_TRUE(north->stop.has_value());
        if (!north->stop) co_return;
        EXPECT_EQ(north->stop->reason, StopReason::Update);
        EXPECT_EQ(north->stop->text, "v2");
        // The answer's 300 seconds are added to an instant between before and after, so the
        // deadline must lie between the two sums.
        EXPECT_GE(north->stop->deadline, before + 300s);
        EXPECT_LE(north->stop->deadline, after + 300s);
    });
}

TEST_F(NoticeFetch, AnyOtherAnswerOrNoServerIsNoNotice) {
    asio::io_context io;
    auto server = start_server(io, kRejected);
    net::testing::run_test(io, [&]() -> asio::awaitable<void> {
        EXPECT_FALSE((co_await fetch_entry_notice(config(*server, std::nullopt))).has_value());
        EXPECT_EQ(log_->requests.size(), 1u);
        auto nowhere = config(*server, std::nullopt);
        // Both the address and the root file are replaced; the test asks only that the failure
        // comes back as none and not as an exception.
        nowhere.server = "127.0.0.1:1";
        nowhere.active_root = "/nonexistent.pem";
        EXPECT_FALSE((co_await fetch_entry_notice(nowhere)).has_value());
    });
}

TEST_F(NoticeFetch, TheThreadEmptiesTheSlotOnARejectionAndEndsWithTheSlot) {
    asio::io_context io;
    // Keeps io.run() on the peer thread from returning whenever the context has nothing to do,
    // until the guard is reset below.
    auto guard = asio::make_work_guard(io);
    auto server = start_server(io, kRejected);
    // The fetching thread runs a context of its own and this thread blocks in sleeps, so the
    // server needs a third thread to answer.
    std::thread peer([&io] { io.run(); });

    auto slot = std::make_shared<NoticeSlot>();
    // Filled in advance so that emptying can be observed. No lock is taken because the fetching
    // thread does not exist yet.
    slot->notice = WorldNotice{NoticeSeverity::info, "old"};
    // Marks the slot as just read; without a recent read the thread would not fetch.
    read_notice(*slot, Clock::now());
    std::thread thread(fetch_thread, config(*server, std::nullopt), std::weak_ptr<NoticeSlot>(slot));

    bool emptied = false;
    // The loop normally ends as soon as a read finds no notice; the 20 seconds only bound a
    // failing run. Its reads also keep the slot recently read.
    for (const auto give_up = Clock::now() + 20s; Clock::now() < give_up && !emptied;) {
        emptied = !read_notice(*slot, Clock::now()).notice;  // a reader every 50 ms
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(emptied);
    // Must come before the join: the thread returns only when it can no longer lock the slot, so
    // joining first would wait forever.
    slot.reset();
    thread.join();  // ends at its next pass
    // The handler appends to the log on the peer thread, so the size is read there too, and get()
    // waits for it.
    const auto requests = asio::post(io, asio::use_future([this] { return log_->requests.size(); })).get();
    EXPECT_EQ(requests, 1u) << "one fetch in a few seconds of reading";
    guard.reset();
    // Resetting the guard alone may not end run() while the server still has work pending; stop()
    // makes it return so the join can finish.
    io.stop();
    peer.join();
}

}  // namespace
}  // namespace qm::notice
