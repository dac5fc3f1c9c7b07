/*
 * Connects a walk to the loopback world and runs its frames from a coroutine, with the walk's
 * output kept in a temporary file. start_online does the connecting for any walk it is given; the
 * fixture's start_walk calls it with a fresh server's address, and frames_until then steps the
 * walk. The resident fixture wraps both, adding a table entry after the start and placing the
 * entity before each frame. The payload helpers turn what the server logged back into values a
 * test can compare.
 */
#include "qm_client/walk/testing/online_walk.hpp"

#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "qm_client/walk/session/testing/world_frames.hpp"
#include "qm_client/walk/start/network.hpp"
#include "qm_client/walk/start/start.hpp"
#include "qm_client/walk/testing/walk_rig.hpp"

namespace qm::walk_testing {

// Reads exactly one layout, without spaces and with the keys in this order. For
// {"request":7,"operation":X} the number is 7, the text after it starts with the operation key,
// and dropping the last brace from X} leaves X for the operation's own reader.
std::optional<SettingsAsk> settings_ask_of(const std::string& payload) {
    constexpr std::string_view number_key = R"({"request":)";
    constexpr std::string_view operation_key = R"(,"operation":)";
    if (!payload.starts_with(number_key) || !payload.ends_with("}")) return std::nullopt;
    SettingsAsk ask;
    const char* end = payload.data() + payload.size();
    const auto [after, error] = std::from_chars(payload.data() + number_key.size(), end, ask.request);
    // Missing digits, a minus sign or a number beyond 64 bits all end in an error code here and
    // give none.
    if (error != std::errc{} || !std::string_view(after, end).starts_with(operation_key)) return std::nullopt;
    const std::string_view rest = std::string_view(after + operation_key.size(), end);
    // `rest` holds at least the closing brace, because the key ends in a colon and the payload in
    // a brace, so the subtraction cannot wrap.
    auto operation = settings_sync::Operation::deserialize(rest.substr(0, rest.size() - 1));
    if (!operation) return std::nullopt;
    ask.operation = std::move(*operation);
    return ask;
}

void start_online(walk::Walk& walk, const net::ClientConfig& config,
                  std::shared_ptr<world_client::testing::TestTickets> tickets, const net::testing::TestPki& pki,
                  const session::QueueBounds& bounds) {
    // The configuration and the ticket source go into the entry before the start at the end of
    // this function.
    walk.entry.client_config = config;
    walk.entry.sign_in_factory =
        world_client::TicketSource(std::nullopt, world_client::testing::factory_of(std::move(tickets)));
    walk::internal::StartSeams seams;
    seams.bounds = bounds;
    network::internal::Options network_options;
    network_options.pins = world_client::testing::test_pins(pki);
    network_options.client.timings = world_client::testing::fast_timings();
    // The options are captured by copy, since the thread's function can run after this call has
    // returned.
    seams.network_thread = [network_options](network::WorldThreadStart start) {
        network::internal::thread_main(std::move(start), network_options);
    };
    walk::internal::start(walk, nullptr, seams);
}

void OnlineWalkTest::TearDown() {
    if (walk_) {
        EXPECT_TRUE(end_walk(walk_));
    }
    // Closed after the walk has ended, as its frames write there; still null when no walk was
    // started.
    if (sink_) std::fclose(sink_);
}

net::testing::WorldServer& OnlineWalkTest::start_walk(const session::QueueBounds& bounds) {
    auto& server = start_server();
    walk_.emplace(make_walk(session_testing::shared_sample_pack()));
    start_online(*walk_, config_for(server.address()), tickets, pki(), bounds);
    sink_ = std::tmpfile();
    io_.out = sink_;
    io_.err = sink_;
    return server;
}

asio::awaitable<bool> OnlineWalkTest::frames_until(std::function<bool()> done, std::function<void()> before_each,
                                                   std::chrono::seconds limit) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (before_each) before_each();
        if (!stopped_) {
            if (walk::FrameResult result = walk::frame(*walk_, false, io_); !result) stopped_ = result.error();
        }
        // Checked after the frame and before the pause, so a condition met by this frame returns
        // at once.
        if (done()) co_return true;
        timer.expires_after(std::chrono::milliseconds(16));
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return false;
}

std::vector<std::string> OnlineWalkTest::sent_of(const net::testing::WorldServer& server, std::uint16_t kind) {
    std::vector<std::string> out;
    for (const auto& f : server.log().frames) {
        if (f.kind == kind) out.emplace_back(f.payload.begin(), f.payload.end());
    }
    return out;
}

// Hides the base's start_walk and runs it with default queue bounds. The table is filled
// afterwards, because the walk's play state exists only from then on.
net::testing::WorldServer& ResidentWalkTest::start_walk() {
    auto& server = OnlineWalkTest::start_walk();
    play::Play& p = *walk_->play;
    if (p.townsfolk.table.residents.empty()) {
        TownsfolkDef resident;
        resident.name_key = "townsfolk_corven_name";
        p.townsfolk.table.residents.push_back(resident);
    }
    return server;
}

// Track positions count in 1/64 metre, so 3.0 m becomes 192. The entity is replaced whole, which
// leaves its track with this single sample and the resident standing still; other entities are
// untouched.
void ResidentWalkTest::place(double distance) {
    walk_->frame.own = walk::OwnReport{};
    walk::WalkEntity e;
    walk::TrackSample s;
    s.movement.x = static_cast<std::int32_t>(std::lround(distance * 64));
    e.track.push_back(s);
    e.primary_code = 1;
    walk_->entities[kResident] = e;
}

asio::awaitable<bool> ResidentWalkTest::frames_until(std::function<bool()> done, double distance) {
    // Placing before each frame puts the resident back even if the previous frame changed or
    // removed it.
    return OnlineWalkTest::frames_until(std::move(done), [this, distance] { place(distance); });
}

}  // namespace qm::walk_testing
