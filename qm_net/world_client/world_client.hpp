#pragma once

// The world client: one task that owns a world session from its first connection to its end.
// It takes a ticket, connects over QUIC to the world server, exchanges the hellos, runs the
// session loop, and resumes the session over a new connection after a loss without a final
// reason. It reports with WorldClientEvent values and takes WorldCommand values.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include "qm_net/client_config.hpp"
#include "qm_net/failure.hpp"
#include "qm_net/world_client/messages.hpp"
#include "qm_net/world_client/pinned_roots.hpp"
#include "qm_net/world_client/ticket_source.hpp"

namespace qm::world_client {

inline constexpr std::string_view kNoWorldTicket = "no world ticket: ";
inline constexpr std::string_view kNoWorldTicketRateLimited = "no world ticket: rate limited";
inline constexpr std::string_view kResolveWorldServer = "resolve the world server";
inline constexpr std::string_view kCouldNotConnect = "could not connect to the world server";

inline constexpr std::size_t kMaxAddressesTried = 8;
inline constexpr std::uint32_t kMaxStampRetries = 5;

struct HelloValues {
    std::uint16_t first = 60;
    std::uint16_t second = 120;
    std::uint8_t flag = 1;
};

// Every time limit of the client; tests shorten them.
struct WorldTimings {
    std::chrono::milliseconds connect{6'000};  // per address tried
    std::chrono::milliseconds hello{6'000};
    std::chrono::milliseconds first_backoff{200};
    std::chrono::milliseconds backoff_cap{3'000};
    std::chrono::milliseconds give_up{120'000};  // since the first of a run of failures
    std::chrono::milliseconds stamp_wait{500};
    std::chrono::milliseconds queue_wait{5'000};
    std::chrono::milliseconds silence{2'500};
    std::chrono::milliseconds stats_period{1'000};
    std::chrono::milliseconds leave_wait{1'000};  // for the endpoint to go idle after Leave
};

// The wait after `current`: twice as long, at most `cap`.
std::chrono::milliseconds next_backoff(std::chrono::milliseconds current, std::chrono::milliseconds cap);

// True when a failure at `now` ends the run: more than `limit` after the first failure.
bool gives_up(std::chrono::steady_clock::time_point first_failure, std::chrono::steady_clock::time_point now,
              std::chrono::milliseconds limit);

// Runs until it has sent its one Ended event, or silently when the task is dropped. Runs on
// one executor (a strand of a multi-threaded runtime will do).
asio::awaitable<void> run(EventSender events, net::ClientConfig config, HelloValues hello, TicketSource tickets,
                          CommandReceiver commands);

namespace internal {

// The server's addresses in the resolver's order.
using Resolver =
    std::function<asio::awaitable<net::Result<std::vector<asio::ip::udp::endpoint>>>(std::string_view server)>;

struct Options {
    WorldTimings timings;
    std::optional<PinnedRoots> pins = built_in_pins();
    Resolver resolve;  // empty: the system resolver
};

asio::awaitable<void> run(EventSender events, net::ClientConfig config, HelloValues hello, TicketSource tickets,
                          CommandReceiver commands, Options options);

}  // namespace internal
}  // namespace qm::world_client
