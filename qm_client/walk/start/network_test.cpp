// test-labels: world_thread
#include "qm_client/walk/start/network.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qm_core/testing/temp_folder.hpp"
#include "qm_formats/sha256.hpp"
#include "qm_net/packs.hpp"
#include "qm_net/testing/child_process.hpp"
#include "qm_net/testing/content_server.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/pack_content.hpp"
#include "qm_net/testing/run.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/testing/world_server.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_net/world_client/testing/client_fixture.hpp"

namespace qm::network {
namespace {

using namespace std::chrono_literals;
using net::testing::read_text;
using net::testing::write_text;
using world_client::WorldClientEvent;
using world_client::WorldCommand;
namespace event = world_client::event;
namespace end_reason = world_client::end_reason;

// Runs the thread body on a real std::thread against the fixture's loopback server. A test writes
// the root files, starts the thread, reads its events inside run() and joins. The server must be
// started before start_thread, which takes its address.
class WorldThreadTest : public world_client::testing::WorldClientFixture {
protected:
    void TearDown() override {
        // The command sender is dropped before the join, so a running client sees its commands
        // close while the join waits. A thread left joinable would end the process when the
        // fixture is destroyed.
        commands_.reset();
        if (thread_.joinable()) thread_.join();
    }

    // Root files of the test's own, so that each test can swap or replace them.
    void write_roots(const std::string& active_text, const std::string& backup_text) {
        active_ = pki().dir / "active.pem";
        backup_ = pki().dir / "backup.pem";
        write_text(active_, active_text);
        write_text(backup_, backup_text);
    }

    // Starts the thread against the loopback server, with the counting test factory unless
    // another is given.
    void start_thread(bool hello_choice = false, std::chrono::milliseconds give_up = 60s,
                      world_client::TicketFactory factory = {}) {
        // The test keeps the receiving end of the events and the sending end of the commands. The
        // other ends move into the thread, so the event stream closes once the thread has dropped
        // its senders.
        auto [event_tx, event_rx] = channel::unbounded<WorldClientEvent>();
        auto [command_tx, command_rx] = channel::unbounded<WorldCommand>();
        events_ = std::move(event_rx);
        commands_ = std::move(command_tx);
        net::ClientConfig config = config_for(server_->address());
        config.active_root = active_;
        config.backup_root = backup_;
        WorldThreadStart start{std::move(event_tx), std::move(config),
                               world_client::TicketSource(std::nullopt, factory ? std::move(factory)
                                                                                : world_client::testing::factory_of(tickets)),
                               std::move(command_rx), hello_choice};
        internal::Options o;
        o.pins = world_client::testing::test_pins(pki());
        // This runs on the world thread. The path is noted before the read, so a file that fails
        // to open is listed too, and the lock is released before the file is touched.
        o.read_certificates = [this](const std::filesystem::path& path) {
            {
                std::lock_guard lock(mutex_);
                reads_.push_back(path);
            }
            return net::read_pem_certificates(path);
        };
        o.client.timings = world_client::testing::fast_timings();
        // Set after the fast timings, which would otherwise overwrite it.
        o.client.timings.give_up = give_up;
        thread_ = std::thread([start = std::move(start), o = std::move(o)]() mutable {
            internal::thread_main(std::move(start), std::move(o));
        });
    }

    // Waits for the thread to end and returns every event it sent, in order.
    asio::awaitable<std::vector<WorldClientEvent>> all_events_until_closed() {
        std::vector<WorldClientEvent> out;
        for (;;) {
            // An empty result ends the loop. thread_main holds a sender until it returns, so the
            // stream cannot close while it may still report.
            auto got = co_await next_event(20s);
            if (!got) break;
            out.push_back(std::move(*got));
        }
        co_return out;
    }

    // Returns a copy made under the lock, as the world thread may still be adding to the list.
    std::vector<std::filesystem::path> reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }

    std::filesystem::path active_;
    std::filesystem::path backup_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::filesystem::path> reads_;
};

// Gives null unless the list is exactly one Ended event with a Failed reason, so a single check
// covers count, kind and reason. The pointer leads into the vector, which must outlive it.
const end_reason::Failed* failed_of(const std::vector<WorldClientEvent>& events) {
    if (events.size() != 1) return nullptr;
    const auto* ended = std::get_if<event::Ended>(&events[0]);
    return ended ? std::get_if<end_reason::Failed>(&ended->reason) : nullptr;
}

TEST_F(WorldThreadTest, RootFilesThatAreNotThePinsInTheirRolesAreRefusedWithOneEventAndNoConnection) {
    struct Case {
        const char* name;
        std::string active;
        std::string backup;
        std::string text;
    };
    // In the first case both certificates are pinned and only their roles are wrong. The third
    // joins two PEM texts in one file, so the count is refused although Root A comes first. The
    // last backup is a key file, readable but with no certificate in it.
    const Case cases[] = {
        {"swapped", read_text(pki().root_b), read_text(pki().root_a), std::string(world_client::kPinnedRootsOnly)},
        {"an unpinned backup", read_text(pki().root_a), read_text(pki().root_unpinned),
         std::string(world_client::kPinnedRootsOnly)},
        {"Root A and a second certificate", read_text(pki().root_a) + read_text(pki().root_unpinned),
         read_text(pki().root_b), std::string(world_client::kOneCertificatePerRoot)},
        {"a backup without certificate", read_text(pki().root_a), read_text(pki().root_a_key),
         std::string(net::kNoPemCertificates)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_server();
        write_roots(c.active, c.backup);
        start_thread();
        std::vector<WorldClientEvent> events;
        run([&]() -> asio::awaitable<void> { events = co_await all_events_until_closed(); });
        // Joined in each round because start_thread assigns to thread_ again, and assigning over a
        // joinable std::thread ends the process.
        thread_.join();
        const auto* failed = failed_of(events);
        ASSERT_NE(failed, nullptr) << events.size() << " events";
        EXPECT_EQ(failed->text, c.text);
        EXPECT_EQ(std::get<event::Ended>(events[0]).counters, world_client::SnapshotCounters{});
        // No connection and no ticket request: the roots are checked before the client is spawned.
        EXPECT_EQ(server_->accepted(), 0u);
        EXPECT_EQ(tickets->calls, 0);
    }
}

TEST_F(WorldThreadTest, AMissingActiveRootIsReportedAndTheBackupIsNeverRead) {
    start_server();
    write_roots(read_text(pki().root_a), read_text(pki().root_b));
    // The file is written and then removed so that active_ still names a path, which the reader is
    // given and fails to open.
    std::filesystem::remove(active_);
    start_thread();
    std::vector<WorldClientEvent> events;
    run([&]() -> asio::awaitable<void> { events = co_await all_events_until_closed(); });
    thread_.join();
    const auto* failed = failed_of(events);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->text, net::kReadCertificateFile);
    // A single entry means the active file was tried first and its failure ended the check before
    // the backup.
    EXPECT_EQ(reads(), std::vector<std::filesystem::path>{active_});
    EXPECT_EQ(server_->accepted(), 0u);
}

TEST_F(WorldThreadTest, ThePinnedRootsInTheirPlacesStartTheClientAndNothingFollowsItsLastEvent) {
    start_server();
    write_roots(read_text(pki().root_a), read_text(pki().root_b));
    start_thread(true);
    std::vector<WorldClientEvent> after;
    run([&]() -> asio::awaitable<void> {
        auto connected = co_await until<event::Connected>();
        EXPECT_TRUE(connected && !connected->resumed);
        auto ended = co_await leave();
        EXPECT_TRUE(ended && std::holds_alternative<end_reason::Left>(ended->reason));
        // Reads on past the Ended event that leave() returned; only the closing of the stream may
        // follow.
        after = co_await all_events_until_closed();
    });
    thread_.join();
    EXPECT_TRUE(after.empty());
    // Once the client runs, thread_main reports only what escapes it, so a client that left
    // normally must be the sole source of Ended.
    EXPECT_EQ(count_seen<event::Ended>(), 1u);
    ASSERT_EQ(server_->log().hellos.size(), 1u);
    const wire::ClientHello& hello = server_->log().hellos[0];
    EXPECT_EQ(hello.characters, 150);
    EXPECT_EQ(hello.radius_m, 160);
    EXPECT_EQ(hello.reduced, 0);
}

TEST_F(WorldThreadTest, ARootReplacedMidSessionIsRefusedAtTheNextConnectionAttempt) {
    start_server();
    write_roots(read_text(pki().root_a), read_text(pki().root_b));
    // The check in thread_main has passed by the time the file changes, so the refusal has to come
    // from the client, which was given the same pins.
    start_thread(false, 300ms);
    run([&]() -> asio::awaitable<void> {
        EXPECT_TRUE(co_await until<event::Connected>());
        // The file is replaced before the server closes the session, so that the first new attempt
        // already finds the wrong root.
        write_text(backup_, read_text(pki().root_unpinned));
        server_->close(1, "restart");
        EXPECT_TRUE(co_await until<event::Reconnecting>());
        auto ended = co_await until<event::Ended>();
        const auto* failed = ended ? std::get_if<end_reason::Failed>(&ended->reason) : nullptr;
        EXPECT_NE(failed, nullptr);
        if (failed) {
            // The text tells this end apart from one caused by the short give-up time running out.
            EXPECT_EQ(failed->text, world_client::kPinnedRootsOnly);
        }
    });
    thread_.join();
    // Still one: the refused attempt never reached the server.
    EXPECT_EQ(server_->accepted(), 1u);
}

TEST_F(WorldThreadTest, ARunWhoseFactoryIsThePackSyncJoinsWithTheContentItBroughtUpToDate) {
    // Keeps proxy settings in the environment from diverting the loopback requests.
    net::testing::clear_proxy_variables();
    // The login server grants this ticket and the world server is told to accept its payload, so
    // the test can follow one ticket from the sync to the hello.
    const sign_in_value::SignedWorldTicket ticket{{7, 7, 7, 1}, {9, 2}};
    // The login server offers content the packs folder lacks, then grants the ticket.
    auto script = std::make_shared<net::testing::LoginScript>();
    auto login = net::testing::start_scripted_login_server(io_.get_executor(), pki().leaf_a, script);
    ASSERT_TRUE(login.has_value()) << login.error().full_text();
    qm::testing::TempFolder web;
    qm::testing::TempFolder packs;
    auto nginx = net::testing::Nginx::start(web.path(), pki().leaf_localhost);
    ASSERT_TRUE(nginx.has_value()) << nginx.error().full_text();
    const net::testing::PackContent content = net::testing::make_pack(9, 40'000, 23);
    content.publish((*nginx)->root(), "pack");
    script->answer("pack", {net::testing::pack_answer(content.offer((*nginx)->https_url("/pack/manifest.bin")))});
    script->answer("ticket", {net::testing::ticket_answer(ticket, std::nullopt)});

    net::testing::WorldServerOptions world;
    world.tickets = {ticket.payload};
    start_server(world);
    write_roots(read_text(pki().root_a), read_text(pki().root_b));

    packs::PackSyncRequest request;
    request.config.server = "127.0.0.1:" + std::to_string((*login)->address().port());
    request.config.server_name = std::string(net::testing::kServerName);
    request.config.active_root = pki().root_a;
    request.config.backup_root = pki().root_b;
    request.session_token = "session-7";
    request.packs_folder = packs.path();
    // The list and its mutex are shared, since the callback may run on another thread and may
    // outlive a local variable.
    auto progress = std::make_shared<std::vector<std::size_t>>();
    auto progress_mutex = std::make_shared<std::mutex>();
    request.progress = std::make_shared<const packs::ProgressFn>([progress, progress_mutex](const packs::PackProgress& p) {
        std::lock_guard lock(*progress_mutex);
        progress->push_back(p.value.index());
    });
    packs::internal::SyncOptions sync;
    sync.download.http.ca_file = pki().root_a;
    // The factory holds copies, so it does not depend on this test's locals while the world thread
    // runs it.
    start_thread(false, 60s, [request, sync] { return packs::internal::start_sync(request, sync); });

    run([&]() -> asio::awaitable<void> {
        auto connected = co_await until<event::Connected>(30s);
        EXPECT_TRUE(connected.has_value());
        if (connected) {
            EXPECT_FALSE(connected->resumed);
            EXPECT_EQ(connected->stamp, content.manifest.stamp);
        }
        auto ended = co_await leave();
        EXPECT_TRUE(ended && std::holds_alternative<end_reason::Left>(ended->reason));
    });
    thread_.join();
    // The sync fetched the offer, then asked for the ticket over the manifest it stored.
    EXPECT_EQ(script->ops, (std::vector<std::string>{"pack", "ticket"}));
    ASSERT_EQ(script->manifest_hashes.size(), 1u);
    EXPECT_EQ(script->manifest_hashes[0], formats::sha256(content.manifest_bytes));
    for (const auto& [path, bytes] : content.files) {
        SCOPED_TRACE(path);
        EXPECT_EQ(net::testing::to_bytes(read_text(packs.path() / path)), bytes);
    }
    ASSERT_EQ(server_->log().hellos.size(), 1u);
    const wire::ClientHello& hello = server_->log().hellos[0];
    const auto* fresh = std::get_if<wire::NewSessionForm>(&hello.form);
    ASSERT_NE(fresh, nullptr);
    // The hello carries the stamp of the synced content and the ticket the login server granted,
    // which ties the result of the sync to the new session.
    EXPECT_EQ(fresh->stamp, content.manifest.stamp);
    EXPECT_EQ(fresh->ticket_payload, ticket.payload);
    std::lock_guard lock(*progress_mutex);
    ASSERT_FALSE(progress->empty());
    EXPECT_EQ(progress->front(), 0u);  // Checking
    EXPECT_EQ(progress->back(), 4u);   // Verified
}

TEST(WorldThreadHello, TheChoicePicksTheLargeOrTheReducedHello) {
    const auto large = hello_values(true);
    const auto reduced = hello_values(false);
    EXPECT_EQ(std::tuple(large.first, large.second, large.flag), std::tuple(150, 160, 0));
    EXPECT_EQ(std::tuple(reduced.first, reduced.second, reduced.flag), std::tuple(60, 120, 1));
}

}  // namespace
}  // namespace qm::network
