/*
 * Keeps the slot fresh while somebody reads it. The thread body builds a private runtime and wraps
 * the asynchronous fetch, the steady clock and the sleep as plain calls; the loop works only
 * through those three, so it can also run on a fake clock. Each pass locks the weak slot, checks
 * the last read and the due time, fetches if both allow it, and lets go of the slot before
 * sleeping.
 */
#include "qm_client/front/notice/thread.hpp"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "qm_client/front/notice/fetch.hpp"

namespace qm::notice {

namespace {

// The due fetch's interval: shorter while a stop is near or past.
std::chrono::seconds interval_after(const std::optional<EntryNotice>& fetched, front::Instant after) {
    // A past deadline gives a negative difference and so also picks the short interval. Exactly
    // 120 seconds ahead is not near: it gets 45, while 119.9 gets 10.
    if (fetched && fetched->stop && fetched->stop->deadline - after < kNearAStop) return kFetchEveryNearAStop;
    return kFetchEvery;
}

}  // namespace

void fetch_thread(net::ClientConfig config, std::weak_ptr<NoticeSlot> slot) {
    std::optional<asio::io_context> io;
    try {
        io.emplace(1);
    } catch (const std::exception&) {
        return;  // no runtime: the slot stays empty
    }
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    internal::Pacing pacing{
        [&io, clock](const net::ClientConfig& c) {
            std::optional<EntryNotice> result;
            // Only queues the coroutine; it and the completion handler run inside run() below, on
            // this thread, so `result` is still alive and needs no lock. An exception leaves it
            // empty, like any other failed fetch.
            asio::co_spawn(*io, internal::fetch_entry_notice(c, clock),
                           [&result](std::exception_ptr error, std::optional<EntryNotice> got) {
                               if (!error) result = std::move(got);
                           });
            // A context that ran out of work stays stopped, and run() would then return at once,
            // so each later fetch needs the restart.
            io->restart();
            io->run();
            return result;
        },
        clock,
        [] { std::this_thread::sleep_for(kPass); },
    };
    internal::fetch_loop(config, slot, pacing);
}

namespace internal {

void fetch_loop(const net::ClientConfig& config, const std::weak_ptr<NoticeSlot>& slot, const Pacing& pacing) {
    // Due from the start, so the first recent read leads to a fetch at the next pass.
    front::Instant due = pacing.clock();
    for (;;) {
        {
            // Owned only within these braces. Held across the sleep, it would keep the slot alive
            // after the front dropped it; held through the fetch, it leaves the result somewhere
            // to go.
            const std::shared_ptr<NoticeSlot> held = slot.lock();
            if (!held) return;
            const front::Instant now = pacing.clock();
            std::optional<front::Instant> last_read;
            {
                // Released before the fetch, so readers never wait for the network.
                const std::lock_guard lock(held->mutex);
                last_read = held->last_read;
            }
            // A reader may stamp the slot after `now` was taken, so a later stamp counts as
            // recent. A read exactly 3 seconds old does not.
            const bool read_recently = last_read && (*last_read > now || now - *last_read < kReadRecently);
            if (read_recently && now >= due) {
                std::optional<EntryNotice> fetched = pacing.fetch(config);
                const front::Instant after = pacing.clock();
                // The interval counts from the end of the fetch, not its start, and is chosen
                // before the next line moves the result out.
                due = saturating_add(after, interval_after(fetched, after));
                store_notice(*held, fetched ? std::move(*fetched) : EntryNotice{});
            }
        }
        pacing.sleep();
    }
}

}  // namespace internal
}  // namespace qm::notice
