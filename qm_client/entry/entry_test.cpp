// test-labels: entry_packs
#include "qm_client/entry/entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qm_core/overloaded.hpp"
#include "qm_net/packs.hpp"

namespace qm::entry {

// Has to stay in the namespace of EntryProgress for GoogleTest to find it by argument-dependent
// lookup. Ready can come without a world, so the optional is tested before its server is printed.
void PrintTo(const EntryProgress& message, std::ostream* out) {
    std::visit(Overloaded{
                   [&](const EntryProgress::Progress& p) { *out << "Progress " << p.key << " " << p.fraction; },
                   [&](const EntryProgress::Ready& r) {
                       *out << "Ready with a world " << (r.world ? r.world->server : "none");
                   },
                   [&](const EntryProgress::SignInAgain&) { *out << "SignInAgain"; },
                   [&](const EntryProgress::Failed& f) { *out << "Failed " << f.key; },
               },
               message.value);
}

namespace {

using namespace std::chrono_literals;
using net::TicketFailure;
using net::TicketGrant;
using packs::PackProgress;
using packs::PackSyncRequest;

using Step = std::function<SyncResult(const PackSyncRequest&)>;

// The tests compare these values with what Ready carries; the two worlds differ so that a test can
// tell which report won.
const SignedWorldTicket kTicket{{7, 7, 7}, {9}};
const ContentStamp kStamp{{1, 2, 3, 4}};
const WorldAddress kWorldA{"a.example:4433", "a.example"};
const WorldAddress kWorldB{"b.example:4433", "b.example"};

SyncResult failure(TicketFailure::SessionEnded v) { return std::unexpected(TicketFailure{v}); }
SyncResult failure(TicketFailure::StaleContent v) { return std::unexpected(TicketFailure{v}); }
SyncResult failure(TicketFailure::RateLimited v) { return std::unexpected(TicketFailure{v}); }
SyncResult failure(TicketFailure::Outdated v) { return std::unexpected(TicketFailure{v}); }
// Text becomes a Message failure, the kind that run writes to standard error. The overloads above
// build the kinds that leave no line there.
SyncResult failure(std::string text) { return std::unexpected(TicketFailure{TicketFailure::Message{std::move(text)}}); }

// The result is captured by value and copied out on each call, so one step can serve any number of
// attempts.
Step returns(SyncResult result) {
    return [result](const PackSyncRequest&) { return result; };
}

// Both steps are built when the program starts. They stand below kTicket and kStamp because
// objects of one source file are initialized in the order of their definition.
const Step kGaveUp = returns(failure(TicketFailure::StaleContent{}));
const Step kGranted = returns(TicketGrant{kTicket, kStamp});

// Calls through the request's callback without a check, so it is only for requests that run has
// filled in, not for the copies FakeSync keeps.
void report(const PackSyncRequest& request, PackProgress progress) { (*request.progress)(progress); }

// A sync whose attempts take the script's steps in turn (the last one again and again), with
// the pauses between them recorded instead of slept.
struct FakeSync {
    // Needs at least one step before an attempt is made: with none, size() - 1 wraps round and the
    // index below points past the end.
    std::vector<Step> steps;
    std::vector<std::chrono::milliseconds> pauses;
    // As each attempt saw it, without its progress callback (which holds a sending end).
    std::vector<PackSyncRequest> requests;
    // Noted apart from the requests, whose stored copies have the callback cleared and could no
    // longer show it.
    std::vector<bool> progress_given;
    int attempts = 0;
    // When false, the first seam returns no Attempt at all, as when the runtime cannot be had.
    bool runtime = true;

    // Both callbacks hold a pointer to this object, so it must neither move nor go away while run
    // uses them.
    Seams seams() {
        return Seams{[this]() -> std::optional<Attempt> {
                         if (!runtime) return std::nullopt;
                         return Attempt([this](const PackSyncRequest& request) {
                             requests.push_back(request);
                             // A kept callback would keep the channel open, and run_fake's check
                             // for a closed channel would then fail.
                             requests.back().progress = nullptr;
                             progress_given.push_back(request.progress && *request.progress);
                             // The index stops at the last step: with two steps, attempts 0, 1, 2
                             // and 3 take steps 0, 1, 1 and 1. The counter still counts every
                             // attempt.
                             const Step& step = steps[std::min<std::size_t>(attempts++, steps.size() - 1)];
                             return step(request);
                         });
                     },
                     [this](std::chrono::milliseconds pause) { pauses.push_back(pause); }};
    }
};

// Takes what is queued without waiting, so the list is complete only once run has returned.
std::vector<EntryProgress> drain(channel::Receiver<EntryProgress>& receiver) {
    std::vector<EntryProgress> out;
    while (auto message = receiver.try_receive()) out.push_back(std::move(*message));
    return out;
}

// No sync in this file touches the address or the folder, so neither has to exist. The token is
// the text that the test of standard error looks for.
EntryInputs inputs() {
    EntryInputs in;
    in.config.server = "127.0.0.1:1";
    in.config.server_name = "login.test";
    in.session_token = "token-1234";
    in.packs_folder = "/nonexistent/packs";
    in.world = "north";
    return in;
}

struct Outcome {
    std::vector<EntryProgress> messages;
    std::string err;
};

// Plays a whole entry on the calling thread and returns its messages with whatever it wrote to
// standard error. As run returns only when the entry is over, nothing can arrive after the drain.
Outcome run_fake(FakeSync& fake, EntryInputs in = inputs()) {
    auto [sender, receiver] = channel::unbounded<EntryProgress>();
    ::testing::internal::CaptureStderr();
    // The sender is moved in, so the test itself holds no sending end that would keep the channel
    // open.
    run(std::move(sender), std::move(in), fake.seams());
    Outcome out;
    out.err = ::testing::internal::GetCapturedStderr();
    out.messages = drain(receiver);
    // Every sending end went with the thread's body.
    const auto last = receiver.try_receive();
    // An empty channel is not enough: the error has to say closed, which shows that run left no
    // sending end behind.
    EXPECT_TRUE(!last && last.error() == channel::ReceiveError::closed);
    return out;
}

EntryProgress progress(std::string_view key, float fraction) {
    return EntryProgress{EntryProgress::Progress{key, fraction}};
}
EntryProgress failed(std::string_view key) { return EntryProgress{EntryProgress::Failed{key}}; }

// Attempt n, counted from 0, is followed by 600 ms times n + 1; the list holds one pause for each
// of the four attempts.
const std::vector<std::chrono::milliseconds> kAllPauses{600ms, 1200ms, 1800ms, 2400ms};

// The standard error of an entry whose every attempt fails with the same text: one line per
// attempt, numbered from 0.
std::string waiting_lines(const std::string& text) {
    std::string out;
    for (int n = 0; n < kAttempts; ++n) out += "quillmoor entry attempt=" + std::to_string(n) + " waiting: " + text + "\n";
    return out;
}

// Ten reports go in. The two worlds give no message of their own, so eight progress messages and
// the final Ready come out.
TEST(EntryPackCheck, EverySyncReportButWorldBecomesOneProgressMessage) {
    FakeSync fake;
    fake.steps = {[](const PackSyncRequest& request) -> SyncResult {
        report(request, {PackProgress::Checking{}});
        // The first number is the total and the second how many are done, so {3, 1} must give 1/3.
        // With {0, 0} there is nothing to divide by, and the fraction has to be 1.
        report(request, {PackProgress::Downloading{0, 0}});
        report(request, {PackProgress::Downloading{3, 0}});
        report(request, {PackProgress::Downloading{3, 1}});
        report(request, {PackProgress::Downloading{3, 3}});
        // Already reported under the verified key at 1.0, the same message that Verified gives at
        // the end.
        report(request, {PackProgress::Downloaded{{5, 1, 3, 0}}});
        report(request, {PackProgress::Refused{"pack chunk refused: a.bin"}});
        report(request, {PackProgress::World{kWorldA}});
        report(request, {PackProgress::World{kWorldB}});
        report(request, {PackProgress::Verified{}});
        return TicketGrant{kTicket, kStamp};
    }};
    // The two clock readings enclose the run, so ready_at is checked without knowing its exact
    // value.
    const auto before = std::chrono::steady_clock::now();
    const Outcome out = run_fake(fake);
    const auto after = std::chrono::steady_clock::now();

    // Has to hold before the next line, which steps back from end() and would be undefined on an
    // empty list.
    ASSERT_EQ(out.messages.size(), 9u);
    const std::vector<EntryProgress> progress_seen(out.messages.begin(), out.messages.end() - 1);
    // The fractions are compared exactly, so the expected third is divided as a double and then
    // narrowed to float.
    EXPECT_EQ(progress_seen, (std::vector<EntryProgress>{
                                 progress(kCheckKey, 0.0f),
                                 progress(kDownloadKey, 1.0f),  // nothing to download is all of it
                                 progress(kDownloadKey, 0.0f),
                                 progress(kDownloadKey, static_cast<float>(1.0 / 3.0)),
                                 progress(kDownloadKey, 1.0f),
                                 progress(kVerifiedKey, 1.0f),
                                 progress(kRefusedKey, 0.0f),
                                 progress(kVerifiedKey, 1.0f),
                             }));
    const auto* ready = std::get_if<EntryProgress::Ready>(&out.messages.back().value);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->ticket, kTicket);
    EXPECT_EQ(ready->stamp, kStamp);
    EXPECT_EQ(ready->world, kWorldB);  // the last address reported
    EXPECT_GE(ready->ready_at, before);
    EXPECT_LE(ready->ready_at, after);
    EXPECT_EQ(fake.attempts, 1);
    EXPECT_TRUE(fake.pauses.empty());
    // A Refused report during an attempt that still succeeds leaves nothing on standard error.
    EXPECT_EQ(out.err, "");
}

// The fake keeps a copy of the request, so each input can be compared after run has moved the
// originals away.
TEST(EntryPackCheck, TheSyncGetsTheEntrysInputs) {
    FakeSync fake;
    fake.steps = {kGranted};
    EntryInputs in = inputs();
    in.packs_flag = 1;
    (void)run_fake(fake, std::move(in));
    ASSERT_EQ(fake.requests.size(), 1u);
    const PackSyncRequest& request = fake.requests[0];
    EXPECT_EQ(request.config.server, "127.0.0.1:1");
    EXPECT_EQ(request.config.server_name, "login.test");
    EXPECT_EQ(request.session_token, "token-1234");
    EXPECT_EQ(request.packs_folder, "/nonexistent/packs");
    EXPECT_EQ(request.world, "north");
    EXPECT_EQ(request.packs_flag, 1);
    EXPECT_TRUE(fake.progress_given[0]);
}

// A session that ended, a rate limit and an outdated client end the entry at the first attempt
// without a pause, since another try would get the same answer. Stale content is tried again until
// the attempts run out.
TEST(EntryPackCheck, FailureKindsEndTheEntryOrTryAgain) {
    struct Case {
        const char* name;
        Step step;
        std::vector<EntryProgress> messages;
        int attempts;
        std::vector<std::chrono::milliseconds> pauses;
    };
    const Case cases[] = {
        {"session expired", returns(failure(TicketFailure::SessionEnded{})), {EntryProgress{EntryProgress::SignInAgain{}}},
         1, {}},
        {"rate limited", returns(failure(TicketFailure::RateLimited{})), {failed(kRateLimitedKey)}, 1, {}},
        {"outdated", returns(failure(TicketFailure::Outdated{})), {failed(kOutdatedKey)}, 1, {}},
        // The pause follows the fourth attempt too: 6 s in all.
        {"gave up", kGaveUp, {failed(kPacksFailedKey)}, 4, kAllPauses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, because its counters and records only ever grow.
        FakeSync fake;
        fake.steps = {c.step};
        const Outcome out = run_fake(fake);
        EXPECT_EQ(out.messages, c.messages);
        EXPECT_EQ(fake.attempts, c.attempts);
        EXPECT_EQ(fake.pauses, c.pauses);
        EXPECT_EQ(out.err, "");  // only message failures are written
    }
}

// A refusal is known by how the text starts, "pack chunk refused: " or "pack manifest refused: ",
// with exact case, colon and space. It is decided before the words "no local content" are looked
// for, and all other text gets the general key.
TEST(EntryPackCheck, AMessageChoosesTheKeyByTheSyncsOwnRefusalTexts) {
    struct Case {
        std::string text;
        std::string_view key;
    };
    // Several rows differ from a real refusal in one detail, such as a capital R or a missing
    // space, so a looser match would fail here.
    const Case cases[] = {
        {"pack chunk refused: tile_0_0.bin", kRefusedKey},
        {"pack manifest refused: its hash is not the one named at login", kRefusedKey},
        {"pack chunk refused: no local content/a.bin", kRefusedKey},  // both words, a refusal
        {"there is no local content", kNoContentKey},
        {"there is no local content, refused", kNoContentKey},  // both words, not a refusal text
        {"pack chunk Refused: a.bin", kPacksFailedKey},
        {"pack chunk refused:a.bin", kPacksFailedKey},
        // A login failure is not a refused download, whatever its words.
        {"login TLS handshake failed: server certificate refused", kPacksFailedKey},
        {"server certificate refused", kPacksFailedKey},
        {"pack download interrupted: a.bin: status 404", kPacksFailedKey},
        {"the local content is damaged", kPacksFailedKey},
        {"", kPacksFailedKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeSync fake;
        fake.steps = {returns(failure(c.text))};
        const Outcome out = run_fake(fake);
        EXPECT_EQ(out.messages, std::vector{failed(c.key)});
        // Every text is tried again up to the limit, even a refusal or missing content; the text
        // decides only the key at the end.
        EXPECT_EQ(fake.attempts, 4);
        EXPECT_EQ(fake.pauses, kAllPauses);
        EXPECT_EQ(out.err, waiting_lines(c.text));
    }
}

// Neither the first failure nor the most frequent one counts. In the second case no content comes
// first and giving up comes twice, yet the refusal in attempt 3 sets the key.
TEST(EntryPackCheck, TheLastAttemptChoosesTheKey) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string_view key;
        std::string err;
    };
    const std::string refused = "pack chunk refused: a.bin";
    // Attempts that gave up write no line but still use up their number, so the second case goes
    // from attempt=0 straight to attempt=3.
    const Case cases[] = {
        {"refused, then gave up", {returns(failure(refused)), returns(failure(refused)), returns(failure(refused)), kGaveUp},
         kPacksFailedKey,
         "quillmoor entry attempt=0 waiting: " + refused + "\nquillmoor entry attempt=1 waiting: " + refused +
             "\nquillmoor entry attempt=2 waiting: " + refused + "\n"},
        {"no content, gave up, then refused",
         {returns(failure("there is no local content")), kGaveUp, kGaveUp, returns(failure(refused))},
         kRefusedKey,
         "quillmoor entry attempt=0 waiting: there is no local content\nquillmoor entry attempt=3 waiting: " + refused +
             "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSync fake;
        fake.steps = c.steps;
        const Outcome out = run_fake(fake);
        EXPECT_EQ(out.messages, std::vector{failed(c.key)});
        EXPECT_EQ(out.err, c.err);
    }
}

// The world belongs to the entry and not to the attempt: attempt 0 reports it and fails, attempt 1
// fails without one, and the Ready of attempt 2 still carries it.
TEST(EntryPackCheck, AWorldReportedByAFailedAttemptReachesALaterReady) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<WorldAddress> world;
    };
    const Step reports_a_and_gives_up = [](const PackSyncRequest& request) {
        report(request, {PackProgress::World{kWorldA}});
        return failure(TicketFailure::StaleContent{});
    };
    const Case cases[] = {
        {"an earlier attempt's world", {reports_a_and_gives_up, kGaveUp, kGranted}, kWorldA},
        {"no world ever", {kGaveUp, kGranted}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSync fake;
        fake.steps = c.steps;
        const Outcome out = run_fake(fake);
        // Failed attempts send nothing by themselves and a world report is no message, so Ready
        // stands alone.
        ASSERT_EQ(out.messages.size(), 1u);
        const auto* ready = std::get_if<EntryProgress::Ready>(&out.messages[0].value);
        ASSERT_NE(ready, nullptr);
        EXPECT_EQ(ready->world, c.world);
        EXPECT_EQ(ready->ticket, kTicket);
        EXPECT_EQ(fake.attempts, static_cast<int>(c.steps.size()));
    }
}

// This failure has its own key and is final: run neither pauses nor asks again, and the granting
// step is never reached.
TEST(EntryPackCheck, WithoutARuntimeNoAttemptIsMade) {
    FakeSync fake;
    fake.steps = {kGranted};
    fake.runtime = false;
    const Outcome out = run_fake(fake);
    EXPECT_EQ(out.messages, std::vector{failed(kLoadingFailedKey)});
    EXPECT_EQ(fake.attempts, 0);
    EXPECT_TRUE(fake.pauses.empty());
}

// The exception must not escape run, which in a thread's body would end the program. It counts as
// a failure with a message: tried again, written out each time and given the general key.
TEST(EntryPackCheck, AnAttemptThatThrowsFailsWithTheExceptionsText) {
    FakeSync fake;
    fake.steps = {[](const PackSyncRequest&) -> SyncResult { throw std::runtime_error("the runtime broke"); }};
    const Outcome out = run_fake(fake);
    EXPECT_EQ(out.messages, std::vector{failed(kPacksFailedKey)});
    EXPECT_EQ(fake.attempts, 4);
    EXPECT_EQ(out.err, waiting_lines("the runtime broke"));
}

// The cleaning applies only to what is written. An address loses everything from its ? or # up to
// the next space, and the token is replaced wherever else it stands.
TEST(EntryPackCheck, StandardErrorShowsNeitherTheSessionTokenNorAnAddressQuery) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // In the first row the token goes with the query while the status after it stays. The last row
    // has a question mark outside any address, which must be left alone.
    const Case cases[] = {
        {"pack download interrupted: https://cdn.example/p/manifest.bin?sig=abc&who=token-1234 status 403",
         "pack download interrupted: https://cdn.example/p/manifest.bin status 403"},
        {"token-1234 was refused twice: token-1234", "[session token] was refused twice: [session token]"},
        {"see http://127.0.0.1:8080/x#token-1234 and https://h/a?b", "see http://127.0.0.1:8080/x and https://h/a"},
        {"nothing to hide: a?b http://h/c", "nothing to hide: a?b http://h/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeSync fake;
        fake.steps = {returns(failure(c.text))};
        const Outcome out = run_fake(fake);
        EXPECT_EQ(out.err, waiting_lines(c.shown));
        // Checked apart from the expected lines, so a mistake in the table cannot let the token
        // through.
        EXPECT_EQ(out.err.find("token-1234"), std::string::npos);
    }
}

// Calls run directly, since run_fake reads from the receiver afterwards and these cases have
// dropped it.
TEST(EntryPackCheck, AnEntryWhoseReceiverIsGoneMakesNoFurtherAttempt) {
    // Dropped while its first attempt runs: that attempt ends, nothing follows.
    {
        auto [sender, receiver] = channel::unbounded<EntryProgress>();
        FakeSync fake;
        fake.steps = {[&receiver](const PackSyncRequest&) {
            // Dropped from inside the attempt, so run can notice only after it returns. Stale
            // content would otherwise be tried again, which makes the count of 1 meaningful.
            receiver.reset();
            return failure(TicketFailure::StaleContent{});
        }};
        run(std::move(sender), inputs(), fake.seams());
        EXPECT_EQ(fake.attempts, 1);
        EXPECT_TRUE(fake.pauses.empty());
    }
    // Dropped before its turn came: no attempt.
    {
        auto [sender, receiver] = channel::unbounded<EntryProgress>();
        receiver.reset();
        FakeSync fake;
        fake.steps = {kGranted};
        run(std::move(sender), inputs(), fake.seams());
        // Even a sync that would succeed at once is not started when nobody is left to receive its
        // result.
        EXPECT_EQ(fake.attempts, 0);
    }
}

// Two entries on two threads share the counters but have their own channels and seams, so only
// something inside run itself can keep their attempts apart.
TEST(EntryPackCheck, AttemptsOfTwoEntriesNeverInterleave) {
    std::atomic<int> inside{0};
    std::atomic<int> most_inside{0};
    std::atomic<int> attempts{0};
    const auto entry = [&] {
        auto [sender, receiver] = channel::unbounded<EntryProgress>();
        const Seams seams{[&]() -> std::optional<Attempt> {
                              return Attempt([&](const PackSyncRequest&) {
                                  const int now = ++inside;
                                  int most = most_inside.load();
                                  // Raises the maximum without a lock. A failed exchange loads the
                                  // current value into most, and the loop ends once that is at
                                  // least now.
                                  while (now > most && !most_inside.compare_exchange_weak(most, now)) {
                                  }
                                  // Long enough for the other entry's attempt to start if it could.
                                  std::this_thread::sleep_for(2ms);
                                  ++attempts;
                                  --inside;
                                  return failure(TicketFailure::StaleContent{});
                              });
                          },
                          [](std::chrono::milliseconds) {}};
        // The seam above does not pause, so attempts follow each other closely and an overlap gets
        // many chances to show.
        run(std::move(sender), inputs(), seams);
        EXPECT_EQ(drain(receiver), std::vector{failed(kPacksFailedKey)});
    };
    std::thread first(entry);
    std::thread second(entry);
    // Both threads use this function's locals by reference, so they are joined before the counters
    // are read and before those locals go.
    first.join();
    second.join();
    // Two entries with four attempts each make 8, so waiting for the other entry costs neither of
    // them an attempt.
    EXPECT_EQ(attempts.load(), 2 * kAttempts);
    EXPECT_EQ(most_inside.load(), 1);
}

}  // namespace
}  // namespace qm::entry
