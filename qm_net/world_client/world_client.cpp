/*
 * Keeps a client joined to a world across lost links. Each turn of outer_loop fetches a ticket if
 * there is no session, connects, joins, and hands the link to session_loop; when that returns
 * without a reason to end, the next turn starts over. A session kept in ClientState turns the next
 * join into a resume, which needs no ticket. Failures are retried with growing waits until the
 * give-up limit, while refusals are sorted by kind into waiting, retrying or ending. When the loop
 * returns, run reports the reason in an Ended event.
 */
#include "qm_net/world_client/world_client.hpp"

#include <utility>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/overloaded.hpp"
#include "qm_net/resolve.hpp"
#include "qm_net/tls/pem.hpp"
#include "qm_net/tls/tls_config.hpp"
#include "qm_net/world_client/session_loop.hpp"

namespace qm::world_client {

// With a cap of 40 ms, 10 becomes 20, 20 becomes 40, and 40 stays 40.
std::chrono::milliseconds next_backoff(std::chrono::milliseconds current, std::chrono::milliseconds cap) {
    return std::min(current * 2, cap);
}

// The comparison is strict: a failure exactly `limit` after the first one is still retried.
bool gives_up(std::chrono::steady_clock::time_point first_failure, std::chrono::steady_clock::time_point now,
              std::chrono::milliseconds limit) {
    return now - first_failure > limit;
}

asio::awaitable<void> run(EventSender events, net::ClientConfig config, HelloValues hello, TicketSource tickets,
                          CommandReceiver commands) {
    co_await internal::run(std::move(events), std::move(config), hello, std::move(tickets), std::move(commands),
                           internal::Options{});
}

namespace internal {
namespace {

using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
using asio::ip::udp;
using net::Failure;
using net::Result;

asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// The operation, or none when a stop came first.
template <typename T>
asio::awaitable<std::optional<T>> or_stop(ClientState& state, asio::awaitable<T> operation) {
    // The operator cancels the side that loses, so a stop also abandons the ticket, connect or
    // join under way. drain finishing first is what counts as the stop.
    auto first = co_await (std::move(operation) || drain(state));
    if (first.index() != 0) co_return std::nullopt;
    co_return std::move(std::get<0>(first));
}

// True when a stop came before the wait was over.
asio::awaitable<bool> wait_or_stop(ClientState& state, std::chrono::milliseconds duration) {
    auto first = co_await (sleep_for(duration) || drain(state));
    co_return first.index() != 0;
}

// The operation, or none when `limit` passed first.
template <typename T>
asio::awaitable<std::optional<T>> within(asio::awaitable<T> operation, std::chrono::milliseconds limit) {
    // The time limit cancels the operation as well, so nothing of it goes on running against the
    // link.
    auto first = co_await (std::move(operation) || sleep_for(limit));
    if (first.index() != 0) co_return std::nullopt;
    co_return std::move(std::get<0>(first));
}

// Roots read afresh for every attempt, so a root replaced on disk counts from the next one.
Result<net::ClientConfigRef> world_roots(const ClientState& state) {
    auto roots = read_pinned_roots(state.config.active_root, state.config.backup_root, state.options.pins);
    if (!roots) return std::unexpected(std::move(roots.error()));
    return net::world_tls_config(std::move(roots->first), std::move(roots->second));
}

// Tries the resolved addresses in order and returns the first link that opens. Errors in the roots
// or in resolving end the attempt before an address is tried.
asio::awaitable<Result<std::unique_ptr<Link>>> connect(ClientState& state) {
    auto tls = world_roots(state);
    if (!tls) co_return std::unexpected(std::move(tls.error()));

    const std::string server = state.config.server;
    // No co_await inside a conditional expression: g++ 12 destroys its result too early.
    Result<std::vector<udp::endpoint>> resolved;
    if (state.options.resolve) {
        resolved = co_await state.options.resolve(server);
    } else {
        resolved = co_await net::resolve_server(server);
    }
    if (!resolved) co_return std::unexpected(Failure::with_cause(kResolveWorldServer, std::move(resolved.error())));
    std::vector<udp::endpoint>& addresses = *resolved;
    if (addresses.size() > kMaxAddressesTried) addresses.resize(kMaxAddressesTried);

    auto executor = co_await asio::this_coro::executor;
    std::optional<Failure> last;
    for (const udp::endpoint& address : addresses) {
        // The deadline is renewed per address, so the limit is not shared: at 3 s each, three
        // silent addresses can take about 9 s.
        const auto deadline = Clock::now() + state.options.timings.connect;
        auto endpoint = net::Endpoint::client(executor, net::bind_address_for(address), *tls);
        if (!endpoint) {
            last = std::move(endpoint.error());
            continue;
        }
        auto connection = co_await endpoint->connect(address, state.config.server_name, deadline);
        if (!connection) {
            // A later address overwrites this, so the cause reported in the end is that of the
            // last address tried.
            last = std::move(connection.error().failure);
            continue;
        }
        auto link = std::make_unique<Link>();
        // The endpoint moves into the link together with its connection, so both live as long as
        // the link.
        link->endpoint = std::move(*endpoint);
        link->connection = std::move(*connection);
        co_return link;
    }
    // Without a recorded failure the loop had no addresses to try.
    if (!last) co_return std::unexpected(Failure::of(kCouldNotConnect));
    co_return std::unexpected(Failure::with_cause(kCouldNotConnect, std::move(*last)));
}

// Opens the world stream, sends the hello and reads the world's one answer to it.
asio::awaitable<Result<wire::JoinAnswer>> join(ClientState& state, Link& link, const std::optional<TicketGrant>& ticket) {
    auto stream = co_await link.connection.open_bidi_stream();
    if (!stream) co_return std::unexpected(std::move(stream.error()));
    link.stream = std::move(*stream);
    // Built from the stream in its final place in the link, so the move above has to come first.
    link.reader = world::stream_reader(link.stream, world::kClientPayloadLimit);

    wire::HelloInputs inputs;
    // With a session the hello asks to resume: it carries the earlier server hello, the count of
    // events received, and a value exported from this connection's TLS keys. If the export fails,
    // the field stays unset and choose_hello decides what can still be sent.
    if (state.session) {
        inputs.kept = wire::KeptJoin{state.session->hello, state.session->replica.events_received};
        auto exported = link.connection.export_keying_material(frame::kResumeExporterLabel, {});
        if (exported) inputs.exported = *exported;
    }
    // outer_loop fetches a ticket just when there is no session, so a hello gets the kept join or
    // a ticket, not both.
    if (ticket) {
        inputs.stamp = ticket->stamp;
        inputs.ticket = wire::SignedTicketBytes{ticket->ticket.payload, ticket->ticket.signature};
    }
    auto hello = wire::choose_hello(inputs);
    if (!hello) co_return std::unexpected(Failure::of(hello.error()));
    hello->reduced = state.hello.flag;
    hello->characters = state.hello.first;
    hello->radius_m = state.hello.second;
    auto frame = wire::write_client_hello(*hello);
    if (!frame) co_return std::unexpected(Failure::of(frame.error()));
    if (auto written = co_await link.stream.write(*frame); !written) co_return std::unexpected(std::move(written.error()));

    auto answer = co_await world::read_frame(link.reader);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // Two layers: an error means the read failed, an empty frame means the stream ended before an
    // answer.
    if (!*answer) co_return std::unexpected(Failure::of(wire::kWorldClosedBeforeHello));
    auto read = wire::read_join_answer((*answer)->kind, (*answer)->payload);
    if (!read) co_return std::unexpected(Failure::of(read.error()));
    // A refusal is also returned as a value here. Errors mean no readable answer came, and
    // outer_loop retries those without looking at their kind.
    co_return std::move(*read);
}

WorldEndReason refused(wire::WorldRefusal refusal) { return end_reason::Refused{std::move(refusal)}; }

// Inside the loop, setting `failure` leads to the backoff at the bottom, while `continue` starts
// the next turn without it. The three counters declared before the loop span attempts and are
// reset by an accepted hello.
asio::awaitable<WorldEndReason> outer_loop(ClientState& state) {
    const WorldTimings& timings = state.options.timings;
    const WorldEndReason left = end_reason::Left{};
    std::chrono::milliseconds backoff = timings.first_backoff;
    std::optional<Clock::time_point> first_failure;
    std::uint32_t stamp_retries = 0;

    for (;;) {
        state.link.reset();
        std::optional<Failure> failure;
        std::optional<TicketGrant> ticket;

        if (!state.session) {
            // An empty result means a stop; otherwise it holds the grant or the factory's failure.
            auto got = co_await or_stop(state, state.tickets());
            if (!got) co_return left;
            if (*got) {
                ticket = std::move(**got);
                state.last_stamp = ticket->stamp;
            } else {
                // An ended session, stale content or an outdated client would not be cured by
                // asking again, so these end the client. A message or a rate limit becomes an
                // ordinary failure and is retried.
                const auto& why = got->error().value;
                if (std::holds_alternative<TicketFailure::SessionEnded>(why)) co_return end_reason::TicketSessionEnded{};
                if (std::holds_alternative<TicketFailure::StaleContent>(why)) co_return end_reason::TicketStaleContent{};
                if (std::holds_alternative<TicketFailure::Outdated>(why)) co_return refused(wire::refusal::Schema{});
                if (const auto* message = std::get_if<TicketFailure::Message>(&why)) {
                    failure = Failure::of(std::string(kNoWorldTicket) + message->text);
                } else {
                    failure = Failure::of(kNoWorldTicketRateLimited);
                }
            }
        }

        if (!failure) {
            auto link = co_await or_stop(state, connect(state));
            if (!link) co_return left;
            if (!*link) {
                failure = std::move(link->error());
            } else {
                state.link = std::move(**link);
                // The limit covers opening the stream, sending the hello and reading the answer.
                // The result is layered, and the branches peel it in order: stopped, timed out,
                // failed, answered.
                auto answer = co_await or_stop(state, within(join(state, *state.link, ticket), timings.hello));
                if (!answer) co_return left;
                if (!*answer) {
                    failure = Failure::of(wire::kHandshakeTimedOut);
                } else if (!**answer) {
                    failure = std::move((*answer)->error());
                } else if (auto* hello = std::get_if<wire::ServerHello>(&***answer)) {
                    // Must be read before the session is created below, after which it would be
                    // true for new joins too.
                    const bool resumed = state.session.has_value();
                    if (resumed) {
                        state.session->hello = *hello;
                        // A resume keeps the session but resets its replica; a new join builds one
                        // sized by the hello's slot_bits.
                        replica::reset(state.session->replica);
                    } else {
                        state.session = WorldSession{*hello, wire::Replica::create(hello->slot_bits), {}, {}};
                    }
                    // The give-up time therefore runs from the first failure since the last
                    // accepted hello, not since the start.
                    first_failure.reset();
                    backoff = timings.first_backoff;
                    stamp_retries = 0;
                    auto ended = co_await session_loop(state, *state.link, resumed);
                    if (ended) co_return std::move(*ended);
                    // The link was lost but the client goes on: the next attempt follows at once,
                    // and backoff begins if that one fails.
                    continue;
                } else {
                    const auto refusal = std::get<wire::WorldRefusal>(***answer);
                    // Full counts as a queue place only for a new join with a place above 0. Place
                    // 3 without a session is queued; place 0, or any place during a resume, is
                    // treated like Unavailable.
                    const bool unavailable =
                        std::holds_alternative<wire::refusal::Unavailable>(refusal) ||
                        (std::holds_alternative<wire::refusal::Full>(refusal) &&
                         (state.session || std::get<wire::refusal::Full>(refusal).place == 0));
                    if (unavailable) {
                        // Tested ahead of the shared give-up check at the bottom, which would
                        // report Failed with an empty text instead of this refusal.
                        if (first_failure && Clock::now() - *first_failure >= timings.give_up) {
                            co_return refused(wire::refusal::Unavailable{});
                        }
                        // A failure without a message: it never reaches the session as text.
                        failure = Failure::of("");
                    } else if (const auto* full = std::get_if<wire::refusal::Full>(&refusal)) {
                        send_event(state.events, event::Queued{full->place});
                        // The link is not held while queueing. This path touches neither backoff
                        // nor first_failure, so waiting in the queue is not bounded by the give-up
                        // limit, and each try fetches a new ticket.
                        state.link.reset();
                        if (co_await wait_or_stop(state, timings.queue_wait)) co_return left;
                        continue;
                    } else if (std::holds_alternative<wire::refusal::Stamp>(refusal)) {
                        // Compared before counting, so exactly kMaxStampRetries retries are made
                        // and the next stamp refusal ends the client.
                        if (stamp_retries == kMaxStampRetries) co_return end_reason::TicketStaleContent{};
                        ++stamp_retries;
                        state.link.reset();
                        if (co_await wait_or_stop(state, timings.stamp_wait)) co_return left;
                        continue;
                    } else if (std::holds_alternative<wire::refusal::ResumeUnknown>(refusal)) {
                        // Without a session no resume was asked for, so there is nothing to
                        // discard and the refusal is final.
                        if (!state.session) co_return refused(refusal);
                        // A new ticket, a new session.
                        state.session.reset();
                        continue;
                    } else if (std::holds_alternative<wire::refusal::Ticket>(refusal) ||
                               std::holds_alternative<wire::refusal::SessionEnded>(refusal)) {
                        // Without a session the refused ticket was just fetched, so the end is
                        // reported as a ticket matter; with one, no ticket was sent and the
                        // refusal is passed on as it is.
                        if (!state.session) co_return end_reason::TicketSessionEnded{};
                        co_return refused(refusal);
                    } else {
                        co_return refused(refusal);
                    }
                }
            }
        }

        // Closes the link before the wait instead of holding it through the backoff.
        state.link.reset();
        const auto now = Clock::now();
        // Taken after the attempt, so the first failure measures zero elapsed time, and slow later
        // attempts count against the limit.
        if (!first_failure) first_failure = now;
        // Checked before the wait, so with a limit of 10 s a failure at 9 s still gets its wait
        // and one more attempt.
        if (gives_up(*first_failure, now, timings.give_up)) co_return end_reason::Failed{failure->full_text()};
        if (co_await wait_or_stop(state, backoff)) co_return left;
        // Doubled after use, so the first wait is first_backoff itself.
        backoff = next_backoff(backoff, timings.backoff_cap);
    }
}

}  // namespace

asio::awaitable<void> run(EventSender events, net::ClientConfig config, HelloValues hello, TicketSource tickets,
                          CommandReceiver commands, Options options) {
    // Lives in this coroutine's frame, and the loop below borrows it by reference until it
    // returns.
    ClientState state;
    state.events = std::move(events);
    state.config = std::move(config);
    state.hello = hello;
    state.tickets = std::move(tickets);
    state.commands = std::move(commands);
    state.options = std::move(options);

    WorldEndReason reason = co_await outer_loop(state);
    // Counters come from the session still held at the end. If none was joined, or the last was
    // discarded by an unknown resume, they are default values.
    const SnapshotCounters counters = state.session ? counters_of(state.session->replica) : SnapshotCounters{};
    // The event is sent before the link is torn down, so the reason does not wait on that.
    send_event(state.events, event::Ended{std::move(reason), counters});
    state.link.reset();
    state.backlog.clear();
}

}  // namespace internal
}  // namespace qm::world_client
