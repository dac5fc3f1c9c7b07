/*
 * Replaces the front's worker threads, clocks and line output with lambdas that record each start
 * in the harness and keep the sending end of the channel they hand back. make() builds a front on
 * these hooks; a test then moves the clock, sends messages through the kept senders and reads what
 * the front asked for with jobs(). The lambdas work on the harness itself, so one harness
 * describes one front at a time and a new start replaces the sender of the one before. The free
 * functions sort and build the values that tests compare.
 */
#include "qm_client/front/testing/harness.hpp"

namespace qm::front::testing {

FrontHooks Harness::hooks() {
    FrontHooks h;
    // Both clocks read the harness fields at the time of the call, so a test that changes now or
    // unix_now moves the front's time without building new hooks.
    h.clocks = Clocks{[this] { return now; }, [this] { return unix_now; }};
    h.threads.sign_in_worker = [this](auth::WorkerStart start) { worker.emplace(std::move(start)); };
    h.threads.notice = [this](net::ClientConfig config, std::weak_ptr<notice::NoticeSlot>) {
        notice_starts.push_back(std::move(config));
    };
    h.threads.settings_worker = [this](std::uint64_t account, net::ClientConfig, std::string, bool read_first) {
        settings_starts.push_back(account);
        settings_read_first.push_back(read_first);
        auto [sender, receiver] = channel::unbounded<settings::AccountCopy>();
        settings_replies = std::move(sender);
        return std::move(receiver);
    };
    h.threads.packs.local_pack_reader = [this](LocalTileSource source) {
        local_reads.push_back(std::move(source));
        auto [sender, receiver] = channel::unbounded<LoadingProgress>();
        local_messages = std::move(sender);
        return std::move(receiver);
    };
    h.threads.packs.entry_check = [this](EntryStart start) {
        entry_starts.push_back(std::move(start));
        auto [sender, receiver] = channel::unbounded<EntryProgress>();
        entry_messages = std::move(sender);
        return std::move(receiver);
    };
    h.threads.browser_sign_in = [this](std::string, std::chrono::seconds lifetime)
        -> std::expected<BrowserSignIn, std::string> {
        // The lifetime is recorded before the start can fail, so a test can check the clamped
        // value even with listener_starts off.
        listener_lifetimes.push_back(lifetime);
        if (!listener_starts) return std::unexpected(std::string("no listener"));
        auto [sender, receiver] = channel::unbounded<BrowserReturn>();
        listener_results = std::move(sender);
        // The flag is shared with the listener the front keeps. When the front drops its
        // BrowserHandOff, the destructor sets it, and the test sees the stop here.
        listener_stop = std::make_shared<std::atomic<bool>>(false);
        return BrowserSignIn{std::move(receiver), listener_stop, 4242};
    };
    // The program's page step while the page does not open, else the listener back.
    const auto program_step = FrontHooks::system().threads.open_sign_in_page;
    h.threads.open_sign_in_page = [this, program_step](const std::string& url, const BrowserOpener& opener,
                                                       BrowserSignIn listener) -> std::optional<BrowserSignIn> {
        if (!page_opens) return program_step(url, opener, std::move(listener));
        return listener;
    };
    h.write_line = [this](std::string_view line) { lines.emplace_back(line); };
    return h;
}

Front Harness::make(FrontOptions options) {
    auto made = Front::create(std::move(options), hooks());
    check(made.has_value(), "test front");
    return std::move(*made);
}

Front Harness::make_online() {
    return make(FrontOptions{test_config(), std::nullopt, std::filesystem::path("/nowhere/front-settings.json"), 1});
}

std::vector<auth::AuthJob> Harness::jobs() {
    // Emptying the queue is what limits the result to jobs sent since the last call. Before any
    // worker was started the list is empty.
    std::vector<auth::AuthJob> out;
    if (!worker) return out;
    while (auto job = worker->jobs.try_receive()) out.push_back(std::move(*job));
    return out;
}

void Harness::answer(const Front& front, std::optional<sign_in_value::LoginResponse> response) {
    check(worker.has_value(), "a front's worker");
    // The reply carries the front's current job number, because update() drops a reply with any
    // other number. A null response stands for a job that got no answer.
    worker->replies.send(auth::AuthReply{std::move(response), front.job_number});
}

net::ClientConfig test_config() {
    return net::ClientConfig{"127.0.0.1:9", "quic.test", "a.pem", "b.pem", std::nullopt};
}

std::string token(char c) { return std::string(64, c); }

std::size_t cancels(const std::vector<auth::AuthJob>& jobs) {
    std::size_t n = 0;
    for (const auto& job : jobs) n += std::holds_alternative<auth::AuthJob::Cancel>(job.value) ? 1 : 0;
    return n;
}

std::vector<auth::AuthJob::Exchange> exchanges(const std::vector<auth::AuthJob>& jobs) {
    std::vector<auth::AuthJob::Exchange> out;
    for (const auto& job : jobs) {
        if (const auto* e = std::get_if<auth::AuthJob::Exchange>(&job.value)) out.push_back(*e);
    }
    return out;
}

}  // namespace qm::front::testing
