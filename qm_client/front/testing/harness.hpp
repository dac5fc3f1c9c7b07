#pragma once

// A front on hand-set clocks whose threads are all stand-ins the test holds: the sign-in
// worker's channels, the settings worker, both pack threads and the hand-off listener. The
// harness must outlive the fronts it makes.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm_client/front/front.hpp"

namespace qm::front::testing {

using namespace std::chrono_literals;

struct Harness {
    Instant now{std::chrono::hours(1)};
    std::uint64_t unix_now = 1'900'000'000;

    std::optional<auth::WorkerStart> worker;  // the front's ends of the worker's channels, inverted
    std::vector<net::ClientConfig> notice_starts;
    std::vector<std::uint64_t> settings_starts;  // account numbers
    std::vector<bool> settings_read_first;
    channel::Sender<settings::AccountCopy> settings_replies;
    std::vector<LocalTileSource> local_reads;
    channel::Sender<LoadingProgress> local_messages;
    std::vector<EntryStart> entry_starts;
    channel::Sender<EntryProgress> entry_messages;
    std::vector<std::chrono::seconds> listener_lifetimes;
    std::shared_ptr<std::atomic<bool>> listener_stop;
    channel::Sender<BrowserReturn> listener_results;
    bool listener_starts = true;      // the listener start succeeds
    bool page_opens = false;          // the sign-in page opens (the program's opener never does)
    std::vector<std::string> lines;   // what the front wrote on standard error

    FrontHooks hooks();
    Front make(FrontOptions options);
    // A front with a sign-in configuration and a settings path.
    Front make_online();

    void advance(std::chrono::milliseconds by) { now += by; }

    // Every job sent since the last call, in order.
    std::vector<auth::AuthJob> jobs();
    // Answers the job the front waits for.
    void answer(const Front& front, std::optional<sign_in_value::LoginResponse> response);
};

net::ClientConfig test_config();
std::string token(char c);

std::size_t cancels(const std::vector<auth::AuthJob>& jobs);
std::vector<auth::AuthJob::Exchange> exchanges(const std::vector<auth::AuthJob>& jobs);

}  // namespace qm::front::testing
