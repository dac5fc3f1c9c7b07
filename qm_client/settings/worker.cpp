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

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "qm_net/login_client.hpp"

namespace qm::settings {

namespace {

using settings_sync::Operation;
using settings_sync::Reply;
using settings_sync::SyncError;
using sign_in_value::SignInRefusal;

constexpr std::uint32_t kCharacterBit = 0x8000'0000u;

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

// Waits for the turn and holds WORKER_LOCK until the end of the run, then lets the next
// worker go, however the run ended.
class TurnHeld {
public:
    explicit TurnHeld(std::uint64_t turn) {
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

// The answers to reading the account, in the order they came; none stops the run.
asio::awaitable<std::optional<std::vector<std::pair<Operation, Reply>>>> read_account(
    net::LoginConnection& connection, SyncRun& run) {
    std::vector<std::pair<Operation, Reply>> reads;
    const Operation whole{Operation::ReadAccount{}};
    auto answer = co_await sync_request_future(connection, run, whole);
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
        auto reply = usable_reply(co_await sync_request_future(connection, run, part));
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
    auto connection = co_await login_client::connect(run.start->config);
    if (!connection) co_return;

    // Every stop below drops the connection, which closes it without waiting.
    if (run.start->read_first) {
        auto reads = co_await read_account(*connection, run);
        if (!reads) co_return;
        for (const auto& [operation, reply] : *reads) {
            if (!apply_result(&run.copy, run.path, operation, reply)) co_return;
        }
    }
    for (const Operation& operation : run.to_send) {
        auto reply = usable_reply(co_await sync_request_future(*connection, run, operation));
        // Unanswered, refused or told to wait: this one and the rest stay pending.
        if (!reply) co_return;
        if (!apply_result(&run.copy, run.path, operation, *reply)) co_return;
    }
    (void)run.start->replies.send(run.copy);
    connection->connection.close(net::kFinishedCode, net::kFinishedReason);
    co_await connection->endpoint.wait_idle();
}

void worker_main(SettingsWorkerStart start) {
    const TurnHeld turn(start.turn);
    const auto path = file_path(start.account);
    if (!path) return;

    SyncRun run;
    run.start = &start;
    run.path = *path;
    run.copy = AccountCopy::deserialize(run.path);
    // The front has the stored copy at once, whatever the server does.
    (void)start.replies.send(run.copy);
    run.to_send = account_operations(run.copy.pending);
    if (!start.read_first && run.to_send.empty()) return;

    std::optional<asio::io_context> io;
    try {
        io.emplace(1);
    } catch (const std::exception&) {
        return;
    }
    // Nothing of a failed run leaves the thread; what was applied is in the file.
    asio::co_spawn(*io, sync_job(run), [](std::exception_ptr) {});
    try {
        io->run();
    } catch (const std::exception&) {
    }
}

channel::Receiver<AccountCopy> spawn_worker(std::uint64_t account, net::ClientConfig config,
                                            std::string session_token, bool read_first) {
    auto [sender, receiver] = channel::unbounded<AccountCopy>();
    const std::uint64_t turn = take_turn();
    SettingsWorkerStart start{std::move(sender), std::move(config), std::move(session_token), account,
                              read_first, turn};
    try {
        std::thread(worker_main, std::move(start)).detach();
    } catch (const std::system_error&) {
        // No thread: no run, and the workers after it must not wait for this one.
        abandon_turn(turn);
    }
    return std::move(receiver);
}

}  // namespace qm::settings
