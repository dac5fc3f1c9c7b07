// test-labels: settings_worker settings verification
#include "qm_client/settings/worker.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "qm_core/result.hpp"
#include "qm_core/files.hpp"
#include "qm_core/testing/temp_folder.hpp"
#include "qm_net/testing/login_server.hpp"
#include "qm_net/testing/test_pki.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_proto/settings/section_check.hpp"

namespace qm::settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using settings_sync::Copy;
using settings_sync::SectionMap;
using O = settings_sync::Operation;

// Picks the settings file the fixture's path() names, so the worker and the test look at the same
// file.
constexpr std::uint64_t kAccount = 7;
// parse_request looks for this token in each body. A request that carries another one is answered
// with invalid_request and not recorded.
constexpr std::string_view kToken = "session-T";

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

O write_section(std::string section, std::int64_t version, std::string_view value) {
    return O{O::WriteSection{std::move(section), version, bytes(value)}};
}

// One settings request as the login peer saw it.
struct Seen {
    // Numbering starts at 1 again on each connection, so one list can hold the same number twice
    // when two connections were made.
    std::uint64_t request = 0;
    O operation;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// The login peer's answer to one request: the body of a login answer.
using Script = std::function<std::string(const O&, std::uint64_t request)>;

// The reply goes in unquoted, so it must already be JSON: request 3 with the reply {} gives
// {"status":"settings","request":3,"reply":{}}.
std::string settings_answer(std::uint64_t request, std::string_view reply) {
    return R"({"status":"settings","request":)" + std::to_string(request) + R"(,"reply":)" +
           std::string(reply) + "}";
}
// A refusal by the login server itself. It carries no request number and no reply, unlike
// refused() below, which is wrapped in a settings answer.
std::string rejected(std::string_view code) { return R"({"status":"rejected","reason":")" + std::string(code) + "\"}"; }
std::string current(const Copy& copy) { return R"({"current":)" + copy.serialize() + "}"; }
// A refusal inside a settings reply, with the server's copy next to the reason, as the conflict
// cases need it.
std::string refused(std::string_view reason, const Copy& copy) {
    return R"({"reason":")" + std::string(reason) + R"(","current":)" + copy.serialize() + "}";
}

// Accepts every write with version 1 of what was written; reads get an empty reply.
std::string accept_all(const O& op, std::uint64_t n) {
    // The version in the request is not looked at: a write based on version 0 or 7 gets version 1
    // back. Deletions fall through to the empty reply, which the worker takes as accepted.
    if (const auto* w = std::get_if<O::WriteSection>(&op.value)) return settings_answer(n, current(Copy{1, w->value}));
    return settings_answer(n, "{}");
}

// The request number and operation out of a settings request's envelope; none for anything else.
std::optional<Seen> parse_request(std::string_view body) {
    // The closing quote is part of the search, so a longer token that merely begins the same way
    // does not match.
    const std::string token = R"("session_token":")" + std::string(kToken) + "\"";
    constexpr std::string_view number_key = R"("request":{"request":)";
    constexpr std::string_view operation_key = R"(,"operation":)";
    // The match is on text, not on parsed JSON. It holds only while the number is the first member
    // of the inner object and the operation follows it directly.
    const auto at = body.find(number_key);
    if (body.find(token) == std::string_view::npos || at == std::string_view::npos) return std::nullopt;
    const char* first = body.data() + at + number_key.size();
    Seen seen;
    // Parsing stops at the first character that is not a digit. Even on failure the end pointer
    // lies within the body, so the rest can be formed before the error is checked.
    const auto [end, ec] = std::from_chars(first, body.data() + body.size(), seen.request);
    const std::string_view rest(end, body.data() + body.size() - end);
    // The key holds no brace, so the key and the three closing braces cannot overlap, and the
    // length computed below cannot drop under zero.
    if (ec != std::errc{} || !rest.starts_with(operation_key) || !rest.ends_with("}}}")) return std::nullopt;
    // The last three braces close the objects around the operation and are cut off: a rest of
    // ,"operation":X}}} leaves X to deserialize.
    auto op = O::deserialize(rest.substr(operation_key.size(), rest.size() - operation_key.size() - 3));
    if (!op) return std::nullopt;
    seen.operation = std::move(*op);
    return seen;
}

// One run on a worker of its own, which ends after it.
channel::Receiver<AccountCopy> spawn_worker(std::uint64_t account, net::ClientConfig config, std::string token,
                                            bool read_first) {
    // This function has to stand above the fixture. The fixture has the same name in this unnamed
    // namespace and hides the real worker class from its declaration on.
    auto worker = SettingsWorker::spawn(account, std::move(config), std::move(token));
    if (!worker) {
        ADD_FAILURE() << "no worker thread";
        // The sending half goes with the temporary pair, so drain finds a closed channel and
        // returns an empty list at once instead of waiting for its deadline.
        return channel::unbounded<AccountCopy>().second;
    }
    return worker->run(read_first);
}

// The settings worker threads of this process, by the name they carry.
std::size_t worker_threads() {
    // Linux lists one folder per thread here, and its comm file holds the thread's name.
    std::size_t count = 0;
    // Threads may end while the folder is being walked. With the error code, a failed step ends
    // the loop with the count so far instead of throwing.
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = files::read_file(it->path() / "comm");
        // The kernel ends the name with a newline, so the start is compared and not the whole
        // text. A thread that is gone before its file is read is not counted.
        if (name && name->starts_with(kWorkerThreadName)) ++count;
    }
    return count;
}

// Waits until `count` worker threads remain (earlier tests' workers may still be closing).
bool worker_threads_become(std::size_t count) {
    // Waits for exactly this count, not for at most this many. A timeout gives false, which the
    // caller's own check reports.
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (worker_threads() != count) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Every copy the front would see, taken until the worker's channel closes.
std::vector<AccountCopy> drain(channel::Receiver<AccountCopy>& receiver) {
    // Polls instead of blocking, so a worker that never closes its channel fails the test after a
    // minute rather than hanging it.
    std::vector<AccountCopy> out;
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < give_up) {
        auto got = receiver.try_receive();
        if (got) {
            out.push_back(std::move(*got));
        } else if (got.error() == channel::ReceiveError::closed) {
            // The closed channel is the normal way out; what was received before it is complete.
            return out;
        } else {
            std::this_thread::sleep_for(2ms);
        }
    }
    // The copies taken so far are still returned, so the caller's checks can show how far the run
    // got.
    ADD_FAILURE() << "the worker did not end";
    return out;
}

// Gives each test a fresh certificate set, a data folder of its own and a login peer on a second
// thread. The usual order is start_peer, store, spawn a worker, drain, stop_peer, and only then
// compare seen_ and accepted_. start_peer may be called again after stop_peer, as the table of run
// cases does.
class SettingsWorker : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = net::testing::TestPki::create();
        // A fatal failure here makes the test framework skip the test body, so the body can rely
        // on pki_ holding a value.
        ASSERT_TRUE(made.has_value()) << made.error().full_text();
        pki_.emplace(std::move(*made));
    }
    // A failed ASSERT leaves the test body early, with the peer still running. Destroying a
    // joinable thread would end the whole process, so the peer is stopped here too; after an
    // earlier stop_peer this does no harm.
    void TearDown() override { stop_peer(); }

    // Starts the login peer on its own thread; it answers settings requests with `script`
    // and records them.
    void start_peer(Script script, std::optional<std::chrono::milliseconds> idle_timeout = std::nullopt) {
        // Cleared before the new thread exists, so no lock is needed.
        seen_.clear();
        // stop_peer leaves the context stopped, and run() would return at once without this.
        io_.restart();
        // Keeps run() going while the peer has nothing to do, for example before the first worker
        // connects.
        guard_.emplace(io_.get_executor());
        log_ = std::make_shared<net::testing::LoginServerLog>();
        net::testing::ServerOptions options = net::testing::login_server_options(pki_->leaf_a);
        if (idle_timeout) options.transport.max_idle_timeout = *idle_timeout;
        // Runs on the peer's thread. The script is captured by copy because the handler lives on
        // after start_peer has returned.
        options.handler = net::testing::login_handler(log_, [this, script](std::string_view body) {
            auto seen = parse_request(body);
            // Unreadable requests leave no entry, so a missing entry in seen_ can also mean that
            // the peer could not parse the request.
            if (!seen) return net::testing::framed(rejected("invalid_request"));
            // Recorded before the script answers, so requests the script refuses are in the list
            // as well.
            seen_.push_back(*seen);
            return net::testing::framed(script(seen->operation, seen->request));
        });
        // Started before the thread runs the context, so the port is known by the time a test
        // calls config().
        auto server = net::testing::LoopbackServer::start(io_.get_executor(), std::move(options));
        qm::check(server.has_value(), "loopback login server");
        server_ = std::move(*server);
        io_thread_ = std::thread([this] { io_.run(); });
    }

    // Stops the peer; what it recorded may be read after this.
    void stop_peer() {
        // The order matters: the thread has to be joined before the server is asked for its count
        // and destroyed, since its handler runs on that thread.
        guard_.reset();
        io_.stop();
        if (io_thread_.joinable()) io_thread_.join();
        // Kept because the server goes away on the next line. On a second call server_ is empty
        // and the earlier count stays.
        if (server_) accepted_ = server_->accepted();
        server_.reset();
    }

    // Waits until the peer has seen its last connection end; the log is the peer thread's.
    bool peer_connection_ended() {
        // Needs a running peer: on a stopped context the posted question would not be answered,
        // and get() would wait for ever.
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up) {
            std::promise<bool> ended;
            // Capturing the promise by reference works because get() below waits for the answer
            // before the promise goes out of scope.
            asio::post(io_, [&] { ended.set_value(log_->end.has_value()); });
            if (ended.get_future().get()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    net::ClientConfig config() const {
        net::ClientConfig c;
        // Call this after start_peer, since the port is read from the running server. Without a
        // server the fixed port 9 is used.
        c.server = "127.0.0.1:" + std::to_string(server_ ? server_->address().port() : 9);
        c.server_name = std::string(net::testing::kServerName);
        c.active_root = pki_->root_a;
        c.backup_root = pki_->root_b;
        return c;
    }

    // Dereferenced unchecked, so it relies on a user folder being found while the fixture exists.
    fs::path path() const { return *file_path(kAccount); }

    // A failed ASSERT in a helper returns from the helper only; the failure is recorded, but the
    // test body goes on.
    void store(const AccountCopy& copy) const { ASSERT_TRUE(copy.save(path())); }

    // Declared first and so destroyed last, after the peer's members are gone.
    qm::testing::TempFolder folder_{qm::testing::LocalAppData::here};
    std::optional<net::testing::TestPki> pki_;
    // Declared before the guard and the server, which use its executor, so it outlives both.
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    std::thread io_thread_;
    std::unique_ptr<net::testing::LoopbackServer> server_;
    std::shared_ptr<net::testing::LoginServerLog> log_;  // touched by the peer's thread until stop_peer
    std::vector<Seen> seen_;  // touched by the peer's thread until stop_peer
    // Number of connections the peer accepted, filled in by stop_peer and meaningful only after
    // it.
    std::size_t accepted_ = 0;
};

// The two character changes carry ids with the top bit set, 0x80000003 and 0x80000005, and are
// expected to stay in the file. The plain id 5 below is expected to be sent. A deletion has no
// scope field of its own, so only its id can tell the two apart.
const O kCharacterWrite{O::WriteMacro{true, 0x8000'0003u, 1, {1, 2, 3}}};
const O kCharacterDelete{O::DeleteMacro{0x8000'0005u, 2}};
const O kAccountDelete{O::DeleteMacro{5, 2}};

// Gives the operations consecutive numbers: starting from 2, two operations become requests 2 and
// 3.
std::vector<Seen> numbered(std::uint64_t from, std::vector<O> ops) {
    std::vector<Seen> out;
    for (O& op : ops) out.push_back(Seen{from++, std::move(op)});
    return out;
}

// The expected reads after a refused account read: each fallback section in list order, then the
// account's macros. The case below expects them as requests 2 to 8, which is six sections and one
// macro read; a change to the section list shifts the 9 used there.
std::vector<Seen> fallback_reads(std::uint64_t from) {
    std::vector<O> ops;
    for (const std::string_view s : kFallbackSections) ops.push_back(O{O::ReadSection{std::string(s)}});
    ops.push_back(O{O::ReadMacros{false}});
    return numbered(from, std::move(ops));
}

// n must not exceed the length of the list, since resize would otherwise append empty entries.
std::vector<Seen> first_of(std::vector<Seen> list, std::size_t n) {
    list.resize(n);
    return list;
}

// The comma fold inserts the lists from left to right, so the result keeps the order of the
// arguments.
template <typename... Lists>
std::vector<Seen> joined(Lists... lists) {
    std::vector<Seen> out;
    (out.insert(out.end(), lists.begin(), lists.end()), ...);
    return out;
}

// One row of the table. The defaults describe a run without a read in which everything is
// accepted. A row that leaves out pending_after or sections_after expects the file to end with
// none.
struct RunCase {
    const char* name;
    AccountCopy stored;
    bool read_first = false;
    Script script = accept_all;
    std::vector<Seen> sent;  // what reached the peer, in order
    std::size_t copies = 2;  // the stored one, and the final one when the run finished
    std::vector<O> pending_after;
    SectionMap sections_after;
};

// Whatever else the copy holds keeps its default, so comparisons of whole copies see only these
// two parts differ.
AccountCopy with(SectionMap sections, std::vector<O> pending) {
    AccountCopy copy;
    copy.sections = std::move(sections);
    copy.pending = std::move(pending);
    return copy;
}

// Checks for each case which requests leave, which copies the front receives and what the file
// holds afterwards. The file is what counts: a run that stops early sends no final copy, but its
// changes must still be there.
TEST_F(SettingsWorker, RunsSendWhatTheyMayAndKeepTheRestPending) {
    // Some scripts capture this by reference and run on the peer's thread, so it has to outlive
    // the loop below.
    const Copy server_bindings{3, bytes("[]")};
    const std::vector<RunCase> cases{
        {.name = "account changes go, character ones stay in the file",
         .stored = with({}, {kCharacterWrite, write_section("interface", 0, "{}"), kCharacterDelete}),
         .sent = numbered(1, {write_section("interface", 0, "{}")}),
         .pending_after = {kCharacterWrite, kCharacterDelete},
         .sections_after = {{"interface", Copy{1, bytes("{}")}}}},
        {.name = "the account read is request 1 and is merged before the pending changes",
         .stored = with({}, {kAccountDelete}),
         .read_first = true,
         .script = [&](const O& op, std::uint64_t n) {
             if (std::holds_alternative<O::ReadAccount>(op.value)) {
                 return settings_answer(n, R"({"sections":{"bindings.gamepad":)" + server_bindings.serialize() + "}}");
             }
             // The answer to the deletion. The row expects nothing pending afterwards, so an id in
             // the reply counts as accepted.
             return settings_answer(n, R"({"id":5})");
         },
         .sent = numbered(1, {O{O::ReadAccount{}}, kAccountDelete}),
         .sections_after = {{"bindings.gamepad", server_bindings}}},
        {.name = "a refused account read falls back to reads 2 to 8; the first change is 9",
         .stored = with({}, {write_section("interface", 0, "{}")}),
         .read_first = true,
         .script = [](const O& op, std::uint64_t n) {
             // Only this reason leads to the fallback reads. The next case refuses the same read
             // with busy, and the run stops.
             if (std::holds_alternative<O::ReadAccount>(op.value)) return rejected("invalid_request");
             // The fallback reads get empty replies, which add no sections, so only the accepted
             // write shows up in the file.
             return accept_all(op, n);
         },
         .sent = joined(numbered(1, {O{O::ReadAccount{}}}), fallback_reads(2),
                        numbered(9, {write_section("interface", 0, "{}")})),
         .sections_after = {{"interface", Copy{1, bytes("{}")}}}},
        {.name = "another refusal of the account read stops the run before any change",
         .stored = with({}, {write_section("interface", 0, "{}")}),
         .read_first = true,
         .script = [](const O&, std::uint64_t) { return rejected("busy"); },
         .sent = numbered(1, {O{O::ReadAccount{}}}),
         .copies = 1,
         .pending_after = {write_section("interface", 0, "{}")}},
        {.name = "a fallback read told to wait drops the reads already answered",
         .stored = with({}, {write_section("interface", 0, "{}")}),
         .read_first = true,
         .script = [&](const O& op, std::uint64_t n) {
             if (std::holds_alternative<O::ReadAccount>(op.value)) return rejected("invalid_request");
             // Request 4 is the third fallback read. Requests 2 and 3 were answered with a real
             // copy, yet the row expects no sections: the fallback reads count together or not at
             // all.
             if (n == 4) return settings_answer(n, R"({"reason":"rate"})");
             return settings_answer(n, current(server_bindings));
         },
         .sent = joined(numbered(1, {O{O::ReadAccount{}}}), first_of(fallback_reads(2), 3)),
         .copies = 1,
         .pending_after = {write_section("interface", 0, "{}")}},
        {.name = "a conflict drops the change and the section takes the server's copy",
         .stored = with({{"interface", Copy{2, bytes("{}")}}}, {write_section("interface", 2, R"({"a":1})")}),
         .script = [](const O&, std::uint64_t n) { return settings_answer(n, refused("conflict", Copy{5, bytes("{}")})); },
         .sent = numbered(1, {write_section("interface", 2, R"({"a":1})")}),
         .sections_after = {{"interface", Copy{5, bytes("{}")}}}},
        {.name = "a conflict keeps a local copy that is newer than the server's",
         .stored = with({{"interface", Copy{7, bytes("{}")}}}, {write_section("interface", 7, R"({"a":1})")}),
         .script = [](const O&, std::uint64_t n) { return settings_answer(n, refused("conflict", Copy{5, bytes("[]")})); },
         .sent = numbered(1, {write_section("interface", 7, R"({"a":1})")}),
         .sections_after = {{"interface", Copy{7, bytes("{}")}}}},
        {.name = "rate leaves the change and the ones after it pending",
         .stored = with({}, {write_section("interface", 0, "{}"), write_section("action_bar", 0, "[]")}),
         .script = [](const O&, std::uint64_t n) { return settings_answer(n, R"({"reason":"rate"})"); },
         .sent = numbered(1, {write_section("interface", 0, "{}")}),
         .copies = 1,
         .pending_after = {write_section("interface", 0, "{}"), write_section("action_bar", 0, "[]")}},
        {.name = "unavailable after a first accepted change keeps the rest pending",
         .stored = with({}, {write_section("interface", 0, "{}"), write_section("action_bar", 0, "[]")}),
         .script = [](const O& op, std::uint64_t n) {
             // Request 1 is accepted, so interface gets version 1 and leaves the pending list.
             // Request 2 is put off. The file has changed by then, but the front still gets only
             // the stored copy, because the run did not finish.
             return n == 1 ? accept_all(op, n) : settings_answer(n, R"({"reason":"unavailable"})");
         },
         .sent = numbered(1, {write_section("interface", 0, "{}"), write_section("action_bar", 0, "[]")}),
         .copies = 1,
         .pending_after = {write_section("action_bar", 0, "[]")},
         .sections_after = {{"interface", Copy{1, bytes("{}")}}}},
        {.name = "a change refused by the login server stops the run",
         .stored = with({}, {write_section("interface", 0, "{}"), write_section("action_bar", 0, "[]")}),
         .script = [](const O&, std::uint64_t) { return rejected("expired"); },
         .sent = numbered(1, {write_section("interface", 0, "{}")}),
         .copies = 1,
         .pending_after = {write_section("interface", 0, "{}"), write_section("action_bar", 0, "[]")}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the whole folder, so nothing from the case before, not even a file set aside,
        // can affect this one.
        fs::remove_all(path().parent_path());
        // Must come before the worker is spawned, which loads this file at the start of its run.
        store(c.stored);
        start_peer(c.script);

        auto receiver = spawn_worker(kAccount, config(), std::string(kToken), c.read_first);
        // Waits for the channel to close, so the run is over before the peer is stopped; stopping
        // it earlier could cut off requests still on their way.
        const auto copies = drain(receiver);
        stop_peer();

        // Compares the numbers as well as the operations, so a skipped or repeated request number
        // fails too.
        EXPECT_EQ(seen_, c.sent);
        // front() and back() below need at least one copy, hence the fatal check. It leaves the
        // whole test, so the later cases do not run after it.
        ASSERT_EQ(copies.size(), c.copies);
        EXPECT_EQ(copies.front(), c.stored);
        // Read back from disk, since an unfinished run tells the front nothing about what it
        // saved.
        const AccountCopy file = AccountCopy::deserialize(path());
        EXPECT_EQ(file.pending, c.pending_after);
        EXPECT_EQ(file.sections, c.sections_after);
        // A finished run must hand the front exactly what it saved.
        if (c.copies == 2) {
            EXPECT_EQ(copies.back(), file);
        }
    }
}

// With only character changes pending and no read asked for, there is nothing to send. The run
// then gives the front the stored copy alone and leaves the file as it was.
TEST_F(SettingsWorker, NothingAccountScopedAndNoReadOpensNoConnection) {
    start_peer(accept_all);
    const AccountCopy stored = with({{"interface", Copy{4, bytes("{}")}}}, {kCharacterWrite, kCharacterDelete});
    store(stored);
    auto receiver = spawn_worker(kAccount, config(), std::string(kToken), false);
    const auto copies = drain(receiver);
    stop_peer();
    EXPECT_EQ(copies, std::vector<AccountCopy>{stored});
    // Stricter than an empty seen_: a connection that was opened but never used would be counted
    // here.
    EXPECT_EQ(accepted_, 0u);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(AccountCopy::deserialize(path()), stored);
}

// Both runs share one file but have separate workers, so each opens its own connection and its
// requests start at 1.
TEST_F(SettingsWorker, TwoWorkersRunInTheOrderStartedAndTheSecondSeesTheFirstsAnswers) {
    start_peer([](const O& op, std::uint64_t n) {
        if (std::holds_alternative<O::ReadAccount>(op.value)) {
            // The value is a JSON array of byte values, so [] is an empty value and not the two
            // characters of the text "[]".
            return settings_answer(n, R"({"sections":{"interface":{"version":3,"value":[]}}})");
        }
        return accept_all(op, n);
    });
    // One change for the first run to send. If the second run started too early it would find the
    // change still pending and send it again.
    store(with({}, {write_section("action_bar", 0, "[]")}));
    auto first = spawn_worker(kAccount, config(), std::string(kToken), false);
    auto second = spawn_worker(kAccount, config(), std::string(kToken), true);
    const auto from_first = drain(first);
    const auto from_second = drain(second);
    stop_peer();

    // The first sends the change; the second starts from the file the first left.
    EXPECT_EQ(seen_, joined(numbered(1, {write_section("action_bar", 0, "[]")}), numbered(1, {O{O::ReadAccount{}}})));
    // Fatal, since back() and front() are used on both lists below.
    ASSERT_EQ(from_first.size(), 2u);
    ASSERT_EQ(from_second.size(), 2u);
    EXPECT_TRUE(from_first.back().pending.empty());
    // The handover itself: the second run's first copy is the file as the first run left it.
    EXPECT_EQ(from_second.front(), from_first.back());
    // action_bar has version 1 from accept_all in the first run, and interface version 3 from the
    // second run's read. Its empty value matches the [] sent above.
    const SectionMap both{{"action_bar", Copy{1, bytes("[]")}}, {"interface", Copy{3, {}}}};
    EXPECT_EQ(from_second.back().sections, both);
    EXPECT_EQ(AccountCopy::deserialize(path()), from_second.back());
}

// A file that does not parse must neither stop the run nor be lost when the answers are saved over
// it.
TEST_F(SettingsWorker, AnUnreadableFileIsSetAsideBeforeTheAnswersAreSaved) {
    start_peer([](const O&, std::uint64_t n) {
        return settings_answer(n, R"({"sections":{"interface":{"version":2,"value":[]}}})");
    });
    ASSERT_TRUE(files::create_folders(path().parent_path()));
    // The JSON breaks off inside the pending list, so it cannot be parsed.
    ASSERT_TRUE(files::write_file(path(), R"({"sections":{},"macros":{},"pending":[)"));
    auto receiver = spawn_worker(kAccount, config(), std::string(kToken), true);
    const auto copies = drain(receiver);
    stop_peer();

    ASSERT_EQ(copies.size(), 2u);
    // The front starts from an empty copy, not from the parts of the file that were still whole.
    EXPECT_EQ(copies.front(), AccountCopy{});
    // Appends .bad to the full file name, keeping any extension it has. The text must be the same
    // byte for byte.
    EXPECT_EQ(files::read_file(fs::path(path()) += ".bad"),
              std::optional<std::string>(R"({"sections":{},"macros":{},"pending":[)"));
    const AccountCopy file = AccountCopy::deserialize(path());
    EXPECT_EQ(file.sections, (SectionMap{{"interface", Copy{2, {}}}}));
}

// The worker has to save its answers whether or not anyone still receives its copies.
TEST_F(SettingsWorker, AFrontThatStoppedListeningStillGetsTheFileWritten) {
    start_peer(accept_all);
    store(with({}, {write_section("interface", 0, "{}")}));
    auto receiver = spawn_worker(kAccount, config(), std::string(kToken), false);
    // Dropped while the run may still be going, so the worker's later copies have no receiver.
    receiver.reset();
    // The next worker waits for this one, so its first copy shows the first's answer.
    auto next = spawn_worker(kAccount, config(), std::string(kToken), false);
    const auto copies = drain(next);
    stop_peer();
    // One copy only: the first run already sent the change, so this one has nothing to send and
    // ends with the stored copy.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies.front().pending.empty());
    EXPECT_EQ(copies.front().sections, (SectionMap{{"interface", Copy{1, bytes("{}")}}}));
}

// The front starts every run of a session through one SessionWorkers: after the sign-in's
// read, twenty changes in a row, each asked for while the runs before it may still go on.
TEST_F(SettingsWorker, TwentyChangesGoThroughOneThreadAndOneConnectionInOrder) {
    // The thread counts below are exact, so workers left from earlier tests have to be gone first.
    ASSERT_TRUE(worker_threads_become(0));
    start_peer(accept_all);
    store(AccountCopy{});
    std::vector<O> changes;
    {
        // Lives in its own block, because the worker ends only once this is destroyed and the
        // check after the block waits for that.
        SessionWorkers workers;
        auto receiver = workers.spawn_worker(kAccount, config(), std::string(kToken), true);
        for (std::uint32_t i = 1; i <= 20; ++i) {
            // Each change has its own id, 1 to 20, so a lost, doubled or swapped change shows in
            // the final comparison.
            const O change{O::DeleteMacro{i, 1}};
            changes.push_back(change);
            {
                // Held from loading to saving. Without it, a run could save an answer in between,
                // and this save would overwrite it with the older state.
                const std::lock_guard lock(FILE_LOCK);
                AccountCopy copy = AccountCopy::deserialize(path());
                // Despite its name this takes macro deletions as well, and adds them to the
                // pending changes.
                ASSERT_EQ(copy.write_section(change), kAccepted);
                ASSERT_TRUE(copy.save(path()));
            }
            // As the front does, only the latest run's end is listened to.
            receiver = workers.spawn_worker(kAccount, config(), std::string(kToken), false);
        }
        const auto copies = drain(receiver);
        // The number of copies is not fixed: an earlier run may already have sent the last change,
        // and then this run sends one copy instead of two.
        ASSERT_FALSE(copies.empty());
        EXPECT_TRUE(copies.back().pending.empty());
        // The worker is idle but alive, since workers is still in scope: 21 runs, one thread.
        EXPECT_EQ(worker_threads(), 1u);
    }
    // Without its handle the worker closes its connection and ends.
    EXPECT_TRUE(worker_threads_become(0));
    stop_peer();

    EXPECT_EQ(accepted_, 1u);
    std::vector<O> sent;
    for (const Seen& seen : seen_) sent.push_back(seen.operation);
    // Expects 21 operations, the read and then the twenty deletions, so none may be sent again by
    // a later run.
    std::vector<O> expected{O{O::ReadAccount{}}};
    expected.insert(expected.end(), changes.begin(), changes.end());
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(AccountCopy::deserialize(path()).pending.empty());
}

// A connection the server let go while the worker waited for work is replaced by the next run.
TEST_F(SettingsWorker, AConnectionThatWentIdleIsReplacedByTheNextRun) {
    // The short idle timeout makes the peer drop the connection soon after the first run.
    start_peer(accept_all, 300ms);
    store(with({}, {write_section("interface", 0, "{}")}));
    SessionWorkers workers;
    auto first = workers.spawn_worker(kAccount, config(), std::string(kToken), false);
    // The channel closes with the run, while the worker itself stays and keeps its connection.
    ASSERT_EQ(drain(first).size(), 2u);
    // Without this wait the second run could start before the timeout and still use the old
    // connection, and the count of two below would depend on timing.
    ASSERT_TRUE(peer_connection_ended());
    {
        const std::lock_guard lock(FILE_LOCK);
        AccountCopy copy = AccountCopy::deserialize(path());
        ASSERT_EQ(copy.write_section(kAccountDelete), kAccepted);
        ASSERT_TRUE(copy.save(path()));
    }
    auto second = workers.spawn_worker(kAccount, config(), std::string(kToken), false);
    const auto copies = drain(second);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(copies.back().pending.empty());
    stop_peer();
    EXPECT_EQ(accepted_, 2u);
    // Both changes are request 1, because the new connection counts from the start again.
    EXPECT_EQ(seen_, joined(numbered(1, {write_section("interface", 0, "{}")}), numbered(1, {kAccountDelete})));
}

// A new session's runs wait for the earlier session's, on a worker of their own.
TEST_F(SettingsWorker, AnotherSessionGetsItsOwnWorkerAfterTheFirstsRuns) {
    // Clears out earlier workers, as the count near the end expects exactly one.
    ASSERT_TRUE(worker_threads_become(0));
    start_peer(accept_all);
    store(with({}, {write_section("interface", 0, "{}")}));
    // Lives to the end of the test, so the second session's worker is still there when the threads
    // are counted: one remains, not none.
    SessionWorkers workers;
    auto first = workers.spawn_worker(kAccount, config(), std::string(kToken), false);
    // Same account and file, different token. The peer would refuse this token, but by the time
    // this run starts nothing is left to send.
    auto second = workers.spawn_worker(kAccount, config(), "session-U", false);
    const auto from_first = drain(first);
    const auto from_second = drain(second);
    ASSERT_EQ(from_first.size(), 2u);
    // The second loaded the file the first left: nothing was pending any more.
    EXPECT_EQ(from_second, std::vector<AccountCopy>{from_first.back()});
    // The first session's worker ends on its own once it is replaced.
    EXPECT_TRUE(worker_threads_become(1));
    stop_peer();
    EXPECT_EQ(seen_, numbered(1, {write_section("interface", 0, "{}")}));
}

// Without any user folder there is no file: the worker ends without a copy.
TEST(SettingsWorkerPaths, NoUserFolderMeansNothingHappens) {
    // Copies the value at once, since the pointer from getenv may not survive the unsetenv below.
    // No value means unset, which is kept apart from set but empty.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    // All three have to go, as any one left could still lead to a user folder. This is a plain
    // TEST because the fixture would bring a data folder of its own.
    const std::vector<const char*> names{"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"};
    std::vector<std::optional<std::string>> before;
    for (const char* n : names) {
        before.push_back(saved(n));
        ::unsetenv(n);
    }
    // The default configuration names no server; the run is expected to end before it would need
    // one.
    auto receiver = spawn_worker(kAccount, net::ClientConfig{}, std::string(kToken), true);
    // Drained before the variables come back, so the worker looks for its folder while they are
    // still unset.
    const auto copies = drain(receiver);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Variables that were unset before stay unset. The environment belongs to the whole
        // process, so later tests depend on this.
        if (before[i]) ::setenv(names[i], before[i]->c_str(), 1);
    }
    EXPECT_TRUE(copies.empty());
}

}  // namespace
}  // namespace qm::settings
