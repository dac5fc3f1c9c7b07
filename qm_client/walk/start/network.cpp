/*
 * Checks the pinned roots and, if they pass, drives one client coroutine to its end on a small
 * pool of worker threads while the calling thread waits. A failure found here, before the client
 * starts or escaping from it, goes out through the caller's event sender as an Ended event;
 * otherwise the client makes its own last report. The public entry point is the internal one with
 * default options.
 */
#include "qm_client/walk/start/network.hpp"

#include <exception>
#include <optional>
#include <string>
#include <future>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

namespace qm::network {
namespace {

constexpr int kRuntimeThreads = 2;

void report_failure(const EventSender& events, std::string text) {
    world_client::send_event(events, world_client::event::Ended{world_client::end_reason::Failed{std::move(text)},
                                                                world_client::SnapshotCounters{}});
}

// The roots in their roles: Root A in the active file, Root B in the backup file.
net::Result<void> check_roots(const net::ClientConfig& config, const internal::Options& options) {
    auto roots = world_client::read_pinned_roots(config.active_root, config.backup_root, options.pins,
                                                 options.read_certificates);
    if (!roots) return std::unexpected(std::move(roots.error()));
    return {};
}

}  // namespace

world_client::HelloValues hello_values(bool hello_choice) {
    if (hello_choice) return world_client::HelloValues{150, 160, 0};
    return world_client::HelloValues{60, 120, 1};
}

void thread_main(WorldThreadStart start) { internal::thread_main(std::move(start), internal::Options{}); }

namespace internal {

void thread_main(WorldThreadStart start, Options options) {
    if (auto roots = check_roots(start.config, options); !roots) {
        // The display form: the plain message.
        report_failure(start.events, roots.error().text);
        return;
    }
    options.client.pins = options.pins;

    asio::io_context runtime(kRuntimeThreads);
    // Without this guard run() would return at once, as no work is posted until the client is
    // spawned below.
    auto work = asio::make_work_guard(runtime);
    std::vector<std::thread> workers;
    try {
        for (int i = 0; i < kRuntimeThreads; ++i) workers.emplace_back([&runtime] { runtime.run(); });
    } catch (const std::system_error& e) {
        // Workers started before the failure must be joined here, since destroying a joinable
        // std::thread ends the process.
        work.reset();
        runtime.stop();
        for (auto& w : workers) w.join();
        report_failure(start.events, e.what());
        return;
    }

    const world_client::HelloValues hello = hello_values(start.hello_choice);
    // Kept only for a client that fails to make its own last report.
    EventSender last_word = start.events;
    // The strand keeps the client's handlers from running at the same time on the two workers, and
    // get() below rethrows what the client throws.
    std::future<void> done = asio::co_spawn(
        asio::make_strand(runtime),
        world_client::internal::run(std::move(start.events), std::move(start.config), hello,
                                    std::move(start.ticket_source), std::move(start.commands), std::move(options.client)),
        asio::use_future);
    std::optional<std::string> escaped;
    try {
        done.get();
    } catch (const std::exception& e) {
        escaped = e.what();
    }
    // The client has finished by now, so stopping drops only what is left queued. The workers use
    // runtime and must be joined before it is destroyed.
    work.reset();
    runtime.stop();
    for (auto& w : workers) w.join();
    if (escaped) report_failure(last_word, *escaped);
}

}  // namespace internal
}  // namespace qm::network
