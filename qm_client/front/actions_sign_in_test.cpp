// test-labels: sign_in_actions
// One e-mail code sign-in from the typed address to the world entry request, through the real
// sign-in worker and a loopback login server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

#include "qm_client/front/auth/worker.hpp"
#include "qm_client/front/front.hpp"
#include "qm_client/front/layout/screen_actions.hpp"
#include "qm_client/front/testing/harness.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/result.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/tls/tls_config.hpp"

namespace qm::front {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using K = ActionKind;

// Joins a real sign-in worker to a login server on the loopback interface. A test calls start_peer
// first and make_front second, because config() reads the port the server was given. The server's
// handlers run on io_thread_ and the worker on worker_.
class FrontSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = net::testing::TestPki::create();
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));
    }
    void TearDown() override {
        // The worker is joined while the server can still answer it. Then the context is stopped
        // and its thread joined, and only after that is the server destroyed, when no handler can
        // be running on it.
        if (worker_.joinable()) worker_.join();
        guard_.reset();
        io_.stop();
        if (io_thread_.joinable()) io_thread_.join();
        server_.reset();
    }

    // The login peer answers the n-th request (0 first) with answers[n].
    void start_peer(std::vector<std::string> answers) {
        // Without the guard, run() would return as soon as the context had no work, and later
        // requests would go unanswered.
        guard_.emplace(io_.get_executor());
        log_ = std::make_shared<net::testing::LoginServerLog>();
        // The count is shared, so copies of the handler go on from the same number.
        auto count = std::make_shared<std::size_t>(0);
        net::testing::ServerOptions options;
        options.chain_pem = pki_->leaf_a.chain;
        options.key_pem = pki_->leaf_a.key;
        options.alpn = std::string(net::kLoginAlpn);
        options.transport = net::testing::permissive_server_transport();
        options.handler = net::testing::login_handler(log_, [answers, count](std::string_view) {
            // Past the end the last answer repeats: with two answers, requests 0, 1 and 2 get
            // answers 0, 1 and 1. The list must not be empty, or size() - 1 would wrap round.
            const std::size_t n = std::min((*count)++, answers.size() - 1);
            return net::testing::framed(answers[n]);
        });
        auto server = net::testing::LoopbackServer::start(io_.get_executor(), std::move(options));
        qm::check(server.has_value(), "loopback login server");
        server_ = std::move(*server);
        // The thread starts last, so server_ and log_ are in place before a handler can run.
        io_thread_ = std::thread([this] { io_.run(); });
    }

    template <typename F>
    auto on_peer(F read) {
        // Runs the read on the server's thread, where the log is written, so the two cannot
        // overlap. The wait for the result would never end if this were called from that same
        // thread.
        return asio::post(io_, asio::use_future(std::move(read))).get();
    }

    net::ClientConfig config() const {
        net::ClientConfig c;
        // The port is whichever one the server was given. The address is numeric, so the name the
        // certificate is checked against is set separately.
        c.server = "127.0.0.1:" + std::to_string(server_->address().port());
        c.server_name = std::string(net::testing::kServerName);
        c.active_root = pki_->root_a;
        c.backup_root = pki_->root_b;
        return c;
    }

    // A front whose sign-in worker is the program's, on its own thread; every other thread is
    // the harness's stand-in.
    Front make_front(testing::Harness& h, const fs::path& settings_path) {
        FrontHooks hooks = h.hooks();
        // The thread is kept in worker_ for TearDown to join. Assigning over a thread that is
        // still joinable ends the program, so a test can start one such worker at a time.
        hooks.threads.sign_in_worker = [this](auth::WorkerStart start) {
            worker_ = std::thread([start = std::move(start)]() mutable { auth::run_worker(std::move(start)); });
        };
        auto made = Front::create(FrontOptions{config(), std::nullopt, settings_path, 1}, std::move(hooks));
        qm::check(made.has_value(), "front");
        return std::move(*made);
    }

    // Ticks the front until its sign-in step leaves `from`.
    static void update_until_past(Front& f, SignInStep from) {
        // The limit keeps a lost answer from hanging the run. Running out of time is not reported
        // here; the caller's check of the step fails instead.
        const auto give_up = std::chrono::steady_clock::now() + 30s;
        while (f.step == from && std::chrono::steady_clock::now() < give_up) {
            f.update(0);
            std::this_thread::sleep_for(2ms);
        }
    }

    std::optional<net::testing::TestPki> pki_;
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    std::thread io_thread_;
    std::unique_ptr<net::testing::LoopbackServer> server_;
    std::shared_ptr<net::testing::LoginServerLog> log_;
    std::thread worker_;
};

// Follows one sign-in through each stage, checking what the player sees and also what the server
// received.
TEST_F(FrontSignIn, AnEmailCodeFromTheTypedAddressToTheWorldEntryRequest) {
    testing::Harness h;
    const std::string device_token(64, 'd');
    // The first answer is for the start of the flow and the second for its finish. Both expiries
    // are counted from the harness's clock, the one the front judges them by.
    start_peer({
        R"({"status":"started","flow_id":"flow-e2e","expires_at":)" + std::to_string(h.unix_now + 600) +
            R"(,"challenge":{"kind":"email_code"}})",
        R"({"status":"authenticated","account_id":42,"identity":{"display_name":"Ada","created":false,)"
        R"("methods":["email_code"]},"session_token":"session-E","session_expires":)" +
            std::to_string(h.unix_now + 3600) + R"(,"device_token":")" + device_token + R"(","pack":null})",
    });
    qm::testing::TempFolder folder;
    {
        // The front lives in an inner block so that it is gone before the join after it. The
        // worker ends with its front, and a join inside the block would wait for good.
        Front f = make_front(h, folder.path() / "front-settings.json");
        f.open_sign_in();

        // The address, as typed.
        f.entry_fields[kEmailField].text = " ada@example.org ";
        // The address was set with a blank on each side, and the request checked further down must
        // hold it without them.
        f.activate(FrontAction::plain(K::Continue));
        EXPECT_EQ(f.step, SignInStep::Starting);
        update_until_past(f, SignInStep::Starting);
        ASSERT_EQ(f.step, SignInStep::CodeEntry) << f.sign_in_message;
        EXPECT_EQ(f.sign_in_message, strings::text("code_sent_email"));
        ASSERT_TRUE(f.pending_flow);
        EXPECT_EQ(f.pending_flow->flow_id, "flow-e2e");

        // The code goes out on the same connection.
        f.entry_fields[kCodeField].text = "123456";
        f.activate(FrontAction::plain(K::Continue));
        EXPECT_EQ(f.step, SignInStep::Completing);
        update_until_past(f, SignInStep::Completing);
        ASSERT_EQ(f.step, SignInStep::SignedIn) << f.sign_in_message;
        EXPECT_TRUE(f.signed_in);
        EXPECT_EQ(f.account_name, std::optional<std::string>("Ada"));
        // Signing in leaves one change to the stored token: keep it.
        ASSERT_EQ(f.device_token_changes.size(), 1u);
        const auto* store = std::get_if<DeviceTokenChange::Store>(&f.device_token_changes.front().value);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->token, device_token);
        // The list is taken before the focus is checked, and the second entry is Start, so the
        // next press would enter the world.
        const auto actions = layout::screen_actions(f);
        EXPECT_EQ(f.focus_index, 1u);
        ASSERT_GT(actions.size(), 1u);
        EXPECT_EQ(actions[1], FrontAction::plain(K::Start));

        // The log is copied on the server's thread and examined here.
        const auto requests = on_peer([this] { return log_->requests; });
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NE(requests[0].find(R"("op":"start")"), std::string::npos) << requests[0];
        EXPECT_NE(requests[0].find(R"("method":"email_code")"), std::string::npos) << requests[0];
        EXPECT_NE(requests[0].find(R"("address":"ada@example.org")"), std::string::npos) << requests[0];
        EXPECT_NE(requests[1].find(R"("op":"finish")"), std::string::npos) << requests[1];
        EXPECT_NE(requests[1].find(R"("flow_id":"flow-e2e")"), std::string::npos) << requests[1];
        EXPECT_NE(requests[1].find(R"("code":"123456")"), std::string::npos) << requests[1];
        // The finish names a flow begun by the start, so the worker must not connect again in
        // between.
        EXPECT_EQ(on_peer([this] { return server_->accepted(); }), 1u) << "one connection for both";

        // Start enters: the entry pack check, then its ready record becomes the request.
        f.world_config = net::ClientConfig{"world.test:4433", "world.test", "a.pem", "b.pem", "west"};
        f.activate(actions[f.focus_index]);
        EXPECT_EQ(f.screen, FrontScreen::Loading);
        EXPECT_EQ(f.status_key, "loading_packs_check");
        ASSERT_EQ(h.entry_starts.size(), 1u);
        EXPECT_EQ(h.entry_starts[0].session_token, "session-E");
        EXPECT_EQ(h.entry_starts[0].world, std::optional<std::string>("west"));
        h.entry_messages.send(EntryProgress{EntryProgress::Ready{}});
        // The message waits in the channel until an update reads it, and only then does the entry
        // request appear.
        f.update(0);
        ASSERT_TRUE(f.world_entry_request);
        EXPECT_EQ(f.world_entry_request->session_token, "session-E");
        EXPECT_EQ(f.world_entry_request->world_config.world, std::optional<std::string>("west"));
        // The sign-in server's configuration travels with the request beside the world's own.
        EXPECT_EQ(f.world_entry_request->signin_config.server, config().server);
    }
    // The front is gone: its worker ends.
    worker_.join();
}

}  // namespace
}  // namespace qm::front
