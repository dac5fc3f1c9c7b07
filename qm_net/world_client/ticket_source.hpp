#pragma once

// Where the world client gets its world tickets: a ticket already fetched by the sign-in, used
// at most once while it is fresh, and a factory (the pack sync) for every other one.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <asio/awaitable.hpp>

#include "qm_core/content_stamp.hpp"
#include "qm_net/ticket.hpp"
#include "qm_proto/login/login_records.hpp"

namespace qm::world_client {

using sign_in_value::SignedWorldTicket;
using sign_in_value::WorldAddress;

// A stored ticket is used only while younger than this.
inline constexpr std::chrono::seconds kStoredTicketLifetime{20};

struct WorldTicket {
    SignedWorldTicket ticket;
    ContentStamp stamp;  // the content it was issued for
    std::chrono::steady_clock::time_point obtained;
    std::optional<WorldAddress> address;  // not used by the world client
};

// The factory's result, shared with the pack sync.
using net::TicketFailure;
using net::TicketGrant;

using TicketResult = std::expected<TicketGrant, TicketFailure>;
// Does nothing until awaited; abandoning it (a lost race) cancels whatever it waits for.
using TicketFuture = asio::awaitable<TicketResult>;
using TicketFactory = std::function<TicketFuture()>;

// A shared handle: copies share the slot and the factory.
class TicketSource {
public:
    TicketSource() = default;
    TicketSource(std::optional<WorldTicket> stored, TicketFactory factory);

    // Takes the stored ticket out of its slot: a fresh one (or one dated in the future) is
    // yielded at once, a stale one is dropped and the factory's future returned instead.
    TicketFuture operator()() const;

    bool holds_ticket() const;

private:
    // Two levels: the cache that every taker locks, and beside it the factory, which never
    // changes and needs no lock.
    struct Cache {
        mutable std::mutex mutex;
        std::optional<WorldTicket> stored;
    };
    struct Shared {
        std::shared_ptr<Cache> cache;
        TicketFactory factory;
    };
    std::shared_ptr<const Shared> shared_;
};

}  // namespace qm::world_client
