#include "qm_client/settings/worker.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <pthread.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "qm_core/spawn.hpp"
#include "qm_net/async_channel.hpp"
#include "qm_net/login_client.hpp"

namespace qm::settings {

namespace {

using settings_sync::Operation;
using settings_sync::Reply;
using settings_sync::SyncError;
using sign_in_value::SignInRefusal;


// Workers wait here for their turn, in the order they were spawned. A plain mutex would let
// a later worker overtake an earlier one, and the front, which listens to the latest worker
// only, would then miss the earlier one's answers.
struct WorkerLine {
    std::mutex mutex;
    std::condition_variable turn_over;
    std::uint64_t next_turn = 0;
    std::uint64_t serving = 0;
    std::set<std::uint64_t> abandoned;  // turns whose thread never started

    // Under the mutex: past the finished turn and any abandoned ones behind it.
    void advance_locked() {
        ++serving;
        while (abandoned.erase(serving) != 0) ++serving;
    }
};

WorkerLine& worker_line() {
    // Never destroyed: detached workers may still wait on it while the program exits.
    static WorkerLine& line = *new WorkerLine;
    return line;
}

std::uint64_t take_turn() {
    WorkerLine& line = worker_line();
    const std::lock_guard lock(line.mutex);
    return line.next_turn++;
}

void abandon_turn(std::uint64_t turn) {
    WorkerLine& line = worker_line();
    {
        const std::lock_guard lock(line.mutex);
        if (line.serving == turn) {
            line.advance_locked();
        } else {
            line.abandoned.insert(turn);
        }
    }
    line.turn_over.notify_all();
}

}  // namespace

namespace internal {

// A place in line, taken when a run is asked for. One that is dropped unserved (its worker
// gone, or its ask never delivered) lets the runs behind it go.
class TurnTicket {
public:
    static TurnTicket take() { return TurnTicket(take_turn()); }
    TurnTicket(TurnTicket&& other) noexcept : turn_(std::exchange(other.turn_, std::nullopt)) {}
    TurnTicket& operator=(TurnTicket&&) = delete;
    ~TurnTicket() {
        if (turn_) abandon_turn(*turn_);
    }
    std::uint64_t redeem() { return *std::exchange(turn_, std::nullopt); }

private:
    explicit TurnTicket(std::uint64_t turn) : turn_(turn) {}
    std::optional<std::uint64_t> turn_;
};

struct RunAsk {
    channel::Sender<AccountCopy> replies;
    bool read_first = false;
    TurnTicket turn;
};

}  // namespace internal

namespace {

// Waits for the turn and holds WORKER_LOCK until the end of the run, then lets the next
// run go, however the run ended.
class TurnHeld {
public:
    explicit TurnHeld(internal::TurnTicket ticket) {
        const std::uint64_t turn = ticket.redeem();
        WorkerLine& line = worker_line();
        std::unique_lock lock(line.mutex);
        line.turn_over.wait(lock, [&] { return line.serving == turn; });
        lock.unlock();
        worker_ = std::unique_lock(WORKER_LOCK);
    }
    ~TurnHeld() {
        worker_.unlock();
        WorkerLine& line = worker_line();
        {
            const std::lock_guard lock(line.mutex);
            line.advance_locked();
        }
        line.turn_over.notify_all();
    }
    TurnHeld(const TurnHeld&) = delete;
    TurnHeld& operator=(const TurnHeld&) = delete;

private:
    std::unique_lock<std::mutex> worker_;
};

bool character_scope(const Operation& operation) {
    if (const auto* read = std::get_if<Operation::ReadMacros>(&operation.value)) return read->character;
    if (const auto* write = std::get_if<Operation::WriteMacro>(&operation.value)) return write->character;
    if (const auto* remove = std::get_if<Operation::DeleteMacro>(&operation.value)) {
        return (remove->id & kCharacterBit) != 0;
    }
    return false;
}

// The reply of a "settings" answer that carries a verdict; none for "unavailable", "rate",
// any other answer or no answer.
std::optional<Reply> usable_reply(const net::Result<net::LoginResponse>& answer) {
    if (!answer) return std::nullopt;
    const auto* settings = std::get_if<net::LoginResponse::Settings>(&answer->value);
    if (settings == nullptr) return std::nullopt;
    const auto reason = settings->reply.reason;
    if (reason == SyncError::unavailable || reason == SyncError::rate) return std::nullopt;
    return settings->reply;
}

bool refused_as_invalid_request(const net::Result<net::LoginResponse>& answer) {
    if (!answer) return false;
    const auto* rejected = std::get_if<net::LoginResponse::Rejected>(&answer->value);
    return rejected != nullptr && rejected->reason == SignInRefusal::invalid_request;
}

// One request of the run, connecting first when the worker holds no connection. A kept
// connection that does not answer its first request of the run is replaced once: the
// server may have let it go while the worker waited for work.
asio::awaitable<net::Result<net::LoginResponse>> request(SyncRun& run, Operation operation) {
    std::optional<net::LoginConnection>& kept = *run.connection;
    if (kept && !kept->connection.is_open()) kept.reset();
    for (;;) {
        if (!kept) {
            run.connection_untried = false;
            auto made = co_await login_client::connect(run.start->config);
            if (!made) co_return std::unexpected(std::move(made.error()));
            kept.emplace(std::move(*made));
        }
        const bool again = std::exchange(run.connection_untried, false);
        auto answer = co_await sync_request_future(*kept, run, operation);
        if (answer) co_return answer;
        // A connection that failed an exchange is not used again.
        kept.reset();
        if (!again) co_return answer;
        --run.request_counter;  // the same request, with its number, on a new connection
    }
}

// The answers to reading the account, in the order they came; none stops the run.
asio::awaitable<std::optional<std::vector<std::pair<Operation, Reply>>>> read_account(SyncRun& run) {
    std::vector<std::pair<Operation, Reply>> reads;
    const Operation whole{Operation::ReadAccount{}};
    auto answer = co_await request(run, whole);
    if (auto reply = usable_reply(answer)) {
        reads.emplace_back(whole, std::move(*reply));
        co_return reads;
    }
    if (!refused_as_invalid_request(answer)) co_return std::nullopt;
    // A server that cannot read the whole account at once is asked part by part.
    std::vector<Operation> parts;
    for (const std::string_view section : kFallbackSections) {
        parts.push_back(Operation{Operation::ReadSection{std::string(section)}});
    }
    parts.push_back(Operation{Operation::ReadMacros{false}});
    for (Operation& part : parts) {
        auto reply = usable_reply(co_await request(run, part));
        if (!reply) co_return std::nullopt;
        reads.emplace_back(std::move(part), std::move(*reply));
    }
    co_return reads;
}

}  // namespace

std::vector<Operation> account_operations(const std::vector<Operation>& pending) {
    std::vector<Operation> out;
    for (const Operation& operation : pending) {
        if (!character_scope(operation)) out.push_back(operation);
    }
    return out;
}

asio::awaitable<net::Result<net::LoginResponse>> sync_request_future(net::LoginConnection& connection,
                                                                    SyncRun& run, Operation operation) {
    ++run.request_counter;
    const net::LoginRequest request{net::LoginRequest::Settings{
        run.start->session_token, settings_sync::SyncRequest{run.request_counter, std::move(operation)}}};
    co_return co_await net::login_exchange(connection, request);
}

asio::awaitable<void> sync_job(SyncRun& run) {
    // Every stop below leaves the connection to the next run, unless it failed an exchange.
    if (run.start->read_first) {
        auto reads = co_await read_account(run);
        if (!reads) co_return;
        for (const auto& [operation, reply] : *reads) {
            if (!apply_result(&run.copy, run.path, operation, reply)) co_return;
        }
    }
    for (const Operation& operation : run.to_send) {
        auto reply = usable_reply(co_await request(run, operation));
        // Unanswered, refused or told to wait: this one and the rest stay pending.
        if (!reply) co_return;
        if (!apply_result(&run.copy, run.path, operation, *reply)) co_return;
    }
    (void)run.start->replies.send(run.copy);
}

namespace {

struct WorkerThread {
    channel::Receiver<internal::RunAsk> asks;
    net::ClientConfig config;
    std::string session_token;
    std::uint64_t account = 0;
};

asio::awaitable<void> one_run(const WorkerThread& worker, internal::RunAsk ask,
                              std::optional<net::LoginConnection>& connection) {
    const TurnHeld turn(std::move(ask.turn));
    const auto path = file_path(worker.account);
    if (!path) co_return;

    const SettingsWorkerStart start{std::move(ask.replies), worker.config, worker.session_token, worker.account,
                                    ask.read_first};
    SyncRun run;
    run.start = &start;
    run.path = *path;
    run.copy = AccountCopy::deserialize(run.path);
    // The front has the stored copy at once, whatever the server does.
    (void)start.replies.send(run.copy);
    run.to_send = account_operations(run.copy.pending);
    if (!start.read_first && run.to_send.empty()) co_return;

    run.connection = &connection;
    run.connection_untried = connection.has_value();
    try {
        co_await sync_job(run);
    } catch (const std::exception&) {
        // Nothing of a failed run leaves it; what was applied is in the file.
        connection.reset();
    }
}

// The runs in the order they were asked for, until the handle is gone and none is left.
asio::awaitable<void> serve(WorkerThread& worker) {
    std::optional<net::LoginConnection> connection;
    for (;;) {
        std::optional<internal::RunAsk> ask = co_await net::receive(worker.asks);
        if (!ask) break;
        co_await one_run(worker, std::move(*ask), connection);
    }
    if (!connection) co_return;
    connection->connection.close(net::kFinishedCode, net::kFinishedReason);
    co_await connection->endpoint.wait_idle();
}

void worker_main(WorkerThread worker) {
    (void)pthread_setname_np(pthread_self(), std::string(kWorkerThreadName).c_str());
    std::optional<asio::io_context> io;
    try {
        io.emplace(1);
    } catch (const std::exception&) {
        return;  // the asks go with the thread, and their turns with them
    }
    asio::co_spawn(*io, serve(worker), [](std::exception_ptr) {});
    try {
        io->run();
    } catch (const std::exception&) {
    }
}

}  // namespace

std::optional<SettingsWorker> SettingsWorker::spawn(std::uint64_t account, net::ClientConfig config,
                                                    std::string session_token) {
    auto [sender, receiver] = channel::unbounded<internal::RunAsk>();
    WorkerThread worker{std::move(receiver), std::move(config), session_token, account};
    auto started = try_spawn_detached([worker = std::move(worker)]() mutable { worker_main(std::move(worker)); });
    if (!started) return std::nullopt;
    return SettingsWorker(std::move(sender), account, std::move(session_token));
}

SettingsWorker::SettingsWorker(channel::Sender<internal::RunAsk> asks, std::uint64_t account,
                               std::string session_token)
    : asks_(std::make_unique<channel::Sender<internal::RunAsk>>(std::move(asks))),
      account_(account),
      session_token_(std::move(session_token)) {}

SettingsWorker::SettingsWorker(SettingsWorker&&) noexcept = default;
SettingsWorker& SettingsWorker::operator=(SettingsWorker&&) noexcept = default;
SettingsWorker::~SettingsWorker() = default;

channel::Receiver<AccountCopy> SettingsWorker::run(bool read_first) {
    auto [sender, receiver] = channel::unbounded<AccountCopy>();
    // A worker whose thread is gone drops the ask: its end closes and its turn is given up.
    if (asks_) (void)asks_->send(internal::RunAsk{std::move(sender), read_first, internal::TurnTicket::take()});
    return std::move(receiver);
}

channel::Receiver<AccountCopy> SessionWorkers::spawn_worker(std::uint64_t account, net::ClientConfig config,
                                                            std::string session_token, bool read_first) {
    if (!current_ || current_->account() != account || current_->session_token() != session_token) {
        current_.reset();
        current_ = SettingsWorker::spawn(account, std::move(config), std::move(session_token));
    }
    if (!current_) return channel::unbounded<AccountCopy>().second;
    return current_->run(read_first);
}

}  // namespace qm::settings
