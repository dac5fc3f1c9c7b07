/*
 * Runs the pack sync on a detached thread until it yields a world ticket, meets a final refusal or
 * uses up its attempts. The thread builds one runtime and one request, and each attempt reuses
 * both under a lock shared by the whole process. Progress reports come from inside the sync and go
 * straight to the channel, except the world address, which waits in a slot until an attempt
 * succeeds. Failures and exceptions alike come back as a result value, which decides between
 * stopping and pausing for another try.
 */
#include "qm_client/entry/entry.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "qm_core/overloaded.hpp"
#include "qm_core/result.hpp"
#include "qm_net/packs.hpp"
#include "qm_core/spawn.hpp"

namespace qm::entry {
namespace {

using net::TicketFailure;
using packs::PackProgress;

// Only the sync's own refusal texts count as a refused download: a login failure such as
// "server certificate refused" holds the word too.
constexpr std::string_view kManifestRefusedPrefix = "pack manifest refused: ";
constexpr std::string_view kChunkRefusedPrefix = "pack chunk refused: ";
constexpr std::string_view kNoLocalContent = "no local content";

constexpr std::string_view kHiddenToken = "[session token]";

// Shared by every entry thread of the process. Never destroyed: detached threads may still
// hold it while the program exits.
std::mutex& attempt_lock() {
    static std::mutex& lock = *new std::mutex;
    return lock;
}

// The refusal prefixes count only at the very start of the text, while the missing content phrase
// counts anywhere in it. So "server certificate refused" matches neither and gets the general
// failure key.
std::string_view failure_key(std::string_view text) {
    if (text.starts_with(kManifestRefusedPrefix) || text.starts_with(kChunkRefusedPrefix)) return kRefusedKey;
    if (text.find(kNoLocalContent) != std::string_view::npos) return kNoContentKey;
    return kPacksFailedKey;
}

// The failure text as it may go to standard error: without the session token and without
// the query (and fragment) of any address in it.
std::string shown_text(std::string_view text, std::string_view session_token) {
    std::string out(text);
    constexpr std::string_view kAddressEnd = " \t\r\n\"'<>";
    for (std::size_t scheme = out.find("://"); scheme != std::string::npos; scheme = out.find("://", scheme + 3)) {
        const std::size_t end = std::min(out.find_first_of(kAddressEnd, scheme), out.size());
        const std::size_t query = out.find_first_of("?#", scheme);
        if (query < end) out.erase(query, end - query);
    }
    // An empty token would match at every position and the loop below would never finish.
    if (!session_token.empty()) {
        // The search resumes behind the inserted placeholder, so a token that happens to occur
        // inside the placeholder is not replaced again and again.
        for (std::size_t at = out.find(session_token); at != std::string::npos;
             at = out.find(session_token, at + kHiddenToken.size())) {
            out.replace(at, session_token.size(), kHiddenToken);
        }
    }
    return out;
}

void write_waiting_line(int attempt, std::string_view text) {
    // The line is built whole and written with one call, so output of other threads does not land
    // in its middle. Attempts are numbered from 0 here.
    std::string line = "quillmoor entry attempt=" + std::to_string(attempt) + " waiting: ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

SyncResult message(std::string text) { return std::unexpected(TicketFailure{TicketFailure::Message{std::move(text)}}); }

// Turns whatever an attempt throws into an ordinary failure, so the loop in `run` can retry. An
// exception that left the detached thread's body would end the program.
SyncResult run_attempt(const Attempt& attempt, const packs::PackSyncRequest& request) {
    try {
        return attempt(request);
    } catch (const std::exception& e) {
        return message(e.what());
    } catch (...) {
        return message(std::string(kAttemptAborted));
    }
}

SyncResult sync_once(asio::io_context& io, const packs::PackSyncRequest& request) {
    // Once a run has used up its work the context counts as stopped, and the next `run` would
    // return at once without this call. Before the first attempt it changes nothing.
    io.restart();
    std::optional<SyncResult> result;
    std::exception_ptr thrown;
    // The handler may write to these locals by reference because `io.run()` below executes it on
    // this thread before the function returns. After an exception the result argument carries
    // nothing useful and is dropped.
    asio::co_spawn(io, packs::start_sync(request), [&](std::exception_ptr e, SyncResult r) {
        thrown = e;
        if (!e) result = std::move(r);
    });
    io.run();
    if (thrown) std::rethrow_exception(thrown);
    // Covers a context that returned without the completion handler having run.
    if (!result) return message(std::string(kAttemptAborted));
    return std::move(*result);
}

std::optional<Attempt> sync_runtime() {
    std::shared_ptr<asio::io_context> io;
    try {
        // Held by shared pointer because the attempt is stored in a `std::function`, which must be
        // copyable, and a context is not. The attempt thereby keeps the context alive for all
        // tries.
        io = std::make_shared<asio::io_context>(1);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return Attempt([io](const packs::PackSyncRequest& request) { return sync_once(*io, request); });
}

void sleep_on_thread(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

}  // namespace

Seams default_seams() { return Seams{sync_runtime, sleep_on_thread}; }

// Send results are ignored here: `run` itself checks between attempts whether the receiver is
// still there.
void report_progress(const channel::Sender<EntryProgress>& sender, WorldSlot& slot, const PackProgress& progress) {
    const auto send = [&](std::string_view key, float fraction) {
        (void)sender.send(EntryProgress{EntryProgress::Progress{key, fraction}});
    };
    std::visit(Overloaded{
                   [&](const PackProgress::Checking&) { send(kCheckKey, 0.0f); },
                   [&](const PackProgress::Downloading& d) {
                       // A download of zero total counts as complete, which avoids dividing by
                       // zero; 3 of 4 gives 0.75.
                       const double fraction =
                           d.total == 0 ? 1.0 : static_cast<double>(d.done) / static_cast<double>(d.total);
                       send(kDownloadKey, static_cast<float>(fraction));
                   },
                   [&](const PackProgress::Downloaded&) { send(kVerifiedKey, 1.0f); },
                   [&](const PackProgress::Refused&) { send(kRefusedKey, 0.0f); },
                   [&](const PackProgress::Verified&) { send(kVerifiedKey, 1.0f); },
                   [&](const PackProgress::World& w) {
                       const std::lock_guard lock(slot.mutex);
                       slot.address = w.address;
                   },
               },
               progress.value);
}

void run(channel::Sender<EntryProgress> sender, EntryInputs inputs) { run(std::move(sender), std::move(inputs), default_seams()); }

void run(channel::Sender<EntryProgress> sender, EntryInputs inputs, const Seams& seams) {
    // An unset runtime function is treated like one that could not build a runtime: one failure
    // message and no attempt.
    std::optional<Attempt> attempt = seams.runtime ? seams.runtime() : std::nullopt;
    if (!attempt) {
        (void)sender.send(EntryProgress{EntryProgress::Failed{kLoadingFailedKey}});
        return;
    }

    // Shared between this function and the progress callback, and not cleared between attempts: an
    // address reported by a failed attempt still reaches `Ready` if the successful one reports
    // none.
    const auto slot = std::make_shared<WorldSlot>();
    packs::PackSyncRequest request{std::move(inputs.config), std::move(inputs.session_token),
                                   std::move(inputs.packs_folder), std::move(inputs.world), nullptr,
                                   inputs.packs_flag};
    request.progress = std::make_shared<const packs::ProgressFn>(
        [callback_sender = sender, slot](const PackProgress& progress) {
            report_progress(callback_sender, *slot, progress);
        });

    std::string_view key = kPacksFailedKey;
    for (int n = 0; n < kAttempts; ++n) {
        SyncResult result;
        {
            // Held for one attempt only and released before the pause, so another entry can take
            // its turn while this one waits.
            const std::lock_guard turn(attempt_lock());
            // An entry abandoned while it waited for its turn leaves the folder to the next.
            if (!sender.receiver_alive()) return;
            result = run_attempt(*attempt, request);
        }
        if (result) {
            const auto ready_at = std::chrono::steady_clock::now();
            std::optional<WorldAddress> world;
            {
                const std::lock_guard lock(slot->mutex);
                world = std::exchange(slot->address, std::nullopt);
            }
            (void)sender.send(EntryProgress{
                EntryProgress::Ready{std::move(result->ticket), std::move(world), result->stamp, ready_at}});
            return;
        }
        // The visitor's lambdas cannot return from `run`, so the final outcomes set this flag
        // after sending their closing message. Stale content and plain messages leave it false and
        // lead to another attempt.
        bool ended = false;
        std::visit(Overloaded{
                       [&](const TicketFailure::SessionEnded&) {
                           (void)sender.send(EntryProgress{EntryProgress::SignInAgain{}});
                           ended = true;
                       },
                       [&](const TicketFailure::RateLimited&) {
                           (void)sender.send(EntryProgress{EntryProgress::Failed{kRateLimitedKey}});
                           ended = true;
                       },
                       [&](const TicketFailure::Outdated&) {
                           (void)sender.send(EntryProgress{EntryProgress::Failed{kOutdatedKey}});
                           ended = true;
                       },
                       [&](const TicketFailure::StaleContent&) { key = kPacksFailedKey; },
                       [&](const TicketFailure::Message& m) {
                           // Only the printed text is masked; the key is chosen from the raw text,
                           // so masking cannot change the match.
                           write_waiting_line(n, shown_text(m.text, request.session_token));
                           key = failure_key(m.text);
                       },
                   },
                   result.error().value);
        // Checked before the pause so that the thread does not sleep on for a front that has gone.
        if (ended || !sender.receiver_alive()) return;
        // The pauses are 600, 1200, 1800 and 2400 ms. The last one also runs before the closing
        // `Failed`, which carries the key of the latest failure.
        seams.pause(kPauseStep * (n + 1));
    }
    (void)sender.send(EntryProgress{EntryProgress::Failed{key}});
}

channel::Receiver<EntryProgress> start(net::ClientConfig config, std::optional<std::string> world,
                                       std::string session_token, std::filesystem::path packs_folder,
                                       std::uint8_t packs_flag) {
    auto [sender, receiver] = channel::unbounded<EntryProgress>();
    EntryInputs inputs{std::move(config), std::move(session_token), std::move(packs_folder), std::move(world),
                       packs_flag};
    // The lambda is mutable because it moves its captures on into `run`, which is possible since
    // the body runs once.
    spawn_detached([sender = std::move(sender), inputs = std::move(inputs)]() mutable {
        run(std::move(sender), std::move(inputs));
    });
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(receiver);
}

}  // namespace qm::entry
