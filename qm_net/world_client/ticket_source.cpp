/*
 * Turns a stored ticket or a factory call into a future. A call first empties the shared slot,
 * then judges what it found, and falls back to the factory when the ticket is missing or too old.
 * The age is judged at the call, not when the future is awaited.
 */
#include "qm_net/world_client/ticket_source.hpp"

#include <utility>

namespace qm::world_client {
namespace {

TicketFuture ready(TicketGrant grant) { co_return grant; }

TicketFuture no_factory() { co_return std::unexpected(TicketFailure{TicketFailure::Message{"no ticket factory"}}); }

// The factory lives in this frame while its future runs: a coroutine lambda's captures belong
// to the lambda object, not to the future it returns.
TicketFuture from_factory(TicketFactory factory) { co_return co_await factory(); }

}  // namespace

TicketSource::TicketSource(std::optional<WorldTicket> stored, TicketFactory factory) {
    auto cache = std::make_shared<Cache>();
    cache->stored = std::move(stored);
    shared_ = std::make_shared<const Shared>(Shared{std::move(cache), std::move(factory)});
}

TicketFuture TicketSource::operator()() const {
    if (!shared_) return no_factory();
    std::optional<WorldTicket> taken;
    {
        std::lock_guard lock(shared_->cache->mutex);
        // Taking and emptying under one lock keeps two copies of the source from handing out the
        // same ticket.
        taken = std::exchange(shared_->cache->stored, std::nullopt);
    }
    const TicketFactory& factory = shared_->factory;
    if (taken) {
        const auto now = std::chrono::steady_clock::now();
        // At 19 s the ticket is used; at exactly 20 s it is not, and it is lost, since the slot is
        // already empty.
        if (taken->obtained > now || now - taken->obtained < kStoredTicketLifetime) {
            return ready(TicketGrant{std::move(taken->ticket), taken->stamp});
        }
    }
    if (!factory) return no_factory();
    return from_factory(factory);
}

bool TicketSource::holds_ticket() const {
    if (!shared_) return false;
    std::lock_guard lock(shared_->cache->mutex);
    return shared_->cache->stored.has_value();
}

}  // namespace qm::world_client
