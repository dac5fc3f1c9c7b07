/*
 * Runs one world connection once its hello is known. Two pumps each hand over one received item at
 * a time to a single loop, which also serves commands, link statistics and the silence limit.
 * Requests wait in maps by number until a reply frame completes them; those left at the end are
 * answered locally. The outcome is a final reason, or none, which means reconnect: presses and
 * plays kept in the session are then written again first, and waiting commands stay in the
 * backlog. The drain function fills that same backlog until a Leave arrives or the channel closes.
 */
#include "qm_net/world_client/session_loop.hpp"

#include <algorithm>
#include <charconv>
#include <expected>
#include <map>
#include <string>
#include <utility>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "qm_core/overloaded.hpp"
#include "qm_net/async_channel.hpp"
#include "qm_net/quic/waiters.hpp"

namespace qm::world_client::internal {
namespace {

using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
using net::internal::Waiters;

// The view borrows the payload's bytes, so the payload must outlive it.
std::string_view as_text(const std::vector<std::uint8_t>& payload) {
    return std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size());
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Joins a refusal and a size: "too long" with 12 becomes "too long in 12 bytes".
std::string in_bytes(std::string_view refusal, std::size_t length) {
    return std::string(refusal) + " in " + std::to_string(length) + " bytes";
}

// Lowercase digits without padding: 31 gives "0x1f". A sixteen-bit kind needs at most four digits,
// so the buffer cannot run short and the conversion's error code is not looked at.
std::string hex_kind(std::uint16_t kind) {
    char buf[8];
    const auto end = std::to_chars(buf, buf + sizeof buf, kind, 16).ptr;
    return "0x" + std::string(buf, end);
}

// The local answers of a request that is not sent or not answered.
MarketReply market_answer(std::uint32_t request, std::string_view error) {
    MarketReply reply;
    reply.request = request;
    reply.error = std::string(error);
    return reply;
}

AuctionPage auction_answer(std::uint32_t request, std::string_view error) {
    AuctionPage page;
    page.request = request;
    page.error = std::string(error);
    return page;
}

settings_sync::Reply settings_answer(settings_sync::SyncError reason) {
    settings_sync::Reply reply;
    reply.reason = reason;
    return reply;
}

// The reply channels of requests on their way, by request number. Each map has its own numbers and
// its own limit, so a market and an auction request may share a number. An entry goes in before
// its frame is written and leaves with its answer or in answer_pending.
struct PendingMaps {
    std::map<std::uint32_t, channel::OneshotSender<MarketReply>> market;
    std::map<std::uint32_t, channel::OneshotSender<AuctionPage>> auction;
    std::map<std::uint64_t, channel::OneshotSender<settings_sync::Reply>> settings;
};

template <typename Map, typename Key>
bool admits(const Map& map, const Key& key) {
    // A number that is still pending is refused like a full map. The emplace that follows would
    // not replace the old entry, so the second sender would never be answered.
    return map.size() < kMaxPendingRequests && !map.contains(key);
}

// The answer to a pending request: its reply channel completed, a reply without entry dropped.
template <typename Map, typename Answer>
void complete(Map& map, const decltype(std::declval<Map>().begin()->first)& key, Answer answer) {
    auto it = map.find(key);
    if (it == map.end()) return;
    // The sender is taken out and its entry erased before the answer is sent, so the number is
    // free again by the time the receiver can act on it.
    auto reply = std::move(it->second);
    map.erase(it);
    (void)std::move(reply).send(std::move(answer));
}

// What the pumps hand to the loop: one received datagram and one read frame at a time, so
// the transport's own buffers keep their limits.
struct Inbox {
    // Empty means the slot is free. The pump fills it only when empty and the loop alone empties
    // it, so nothing received is overwritten.
    std::optional<net::Result<std::vector<std::uint8_t>>> datagram;
    // Taken by the pump on receipt, so time spent waiting in the slot does not shift the sample's
    // time or the silence limit.
    Clock::time_point datagram_at;
    // Three outcomes once filled: an error, an empty optional for the end of the stream, or a
    // frame.
    std::optional<net::Result<std::optional<wire::StreamFrame>>> frame;
    Waiters loop_wake;
    // Shared by both pumps: emptying one slot also wakes the pump of the other, which is why each
    // pump checks its own slot again in a loop.
    Waiters pump_wake;
};

// Never returns. A notification only makes it wait again, and it ends when the coroutine is
// cancelled.
asio::awaitable<void> park_forever(Waiters& waiters) {
    for (;;) co_await waiters.wait();
}

asio::awaitable<void> datagram_pump(net::Connection& connection, Inbox& inbox) {
    for (;;) {
        while (inbox.datagram) co_await inbox.pump_wake.wait();
        auto got = co_await connection.receive_datagram();
        // Noted before the move, because got must not be asked afterwards.
        const bool failed = !got;
        inbox.datagram = std::move(got);
        inbox.datagram_at = Clock::now();
        inbox.loop_wake.notify_all();
        // The pump parks instead of returning: session_loop joins it to run with ||, so a pump
        // that finished would end the race and cancel run before it had read the failure from the
        // slot.
        if (failed) co_await park_forever(inbox.pump_wake);
    }
}

asio::awaitable<void> frame_pump(world::FrameReader& reader, Inbox& inbox) {
    for (;;) {
        while (inbox.frame) co_await inbox.pump_wake.wait();
        auto got = co_await world::read_frame(reader);
        // A read error and a regular end of the stream both stop the reading; the loop treats
        // either as a lost connection.
        const bool over = !got || !*got;
        inbox.frame = std::move(got);
        inbox.loop_wake.notify_all();
        if (over) co_await park_forever(inbox.pump_wake);
    }
}

// How run ended. With a reason the world is left for good; without one session_loop reports
// Reconnecting and hands control back for another connection.
struct LoopEnd {
    std::optional<WorldEndReason> reason;
    bool restarting = false;
    bool fresh = false;  // the session is forgotten: the next hello starts a new one
};

LoopEnd failed(std::string text) { return LoopEnd{WorldEndReason{end_reason::Failed{std::move(text)}}, false}; }

// A lost connection: the server's application code decides, when it closed with one.
LoopEnd lost(const Link& link) {
    const auto end = link.connection.end();
    // Without an application close from the server, such as after a broken path, there is no
    // reason to report and the client reconnects.
    if (!end || end->kind != net::EndKind::peer_application_close) return {};
    switch (end->code) {
        case 0: return LoopEnd{WorldEndReason{end_reason::Left{}}};
        // The one code that reconnects with the restarting flag up, which reaches the listener in
        // the Reconnecting event.
        case kRestartCode: return LoopEnd{std::nullopt, true};
        case 2: return LoopEnd{WorldEndReason{end_reason::Banned{}}};
        case 3: return LoopEnd{WorldEndReason{end_reason::Elsewhere{}}};
        case 4: return LoopEnd{WorldEndReason{end_reason::Protocol{}}};
        case 5: return LoopEnd{WorldEndReason{end_reason::Replaced{}}};
        case 6: return LoopEnd{WorldEndReason{end_reason::NotReading{}}};
        case 7: return LoopEnd{WorldEndReason{end_reason::SessionEnded{}}};
        // A code not listed here counts as a plain loss, so the client reconnects.
        default: return {};
    }
}

class Session {
public:
    // state.session must hold a value. The loop keeps a reference into it, so session_loop may
    // reset it only after run has ended.
    Session(ClientState& state, Link& link) : state_(state), link_(link), session_(*state.session) {}

    asio::awaitable<LoopEnd> run(bool resumed);

    // Every request still pending, answered locally.
    void answer_pending() {
        for (auto& [key, reply] : maps_.market) (void)std::move(reply).send(market_answer(key, kConnectionLost));
        for (auto& [key, reply] : maps_.auction) (void)std::move(reply).send(auction_answer(key, kConnectionLost));
        for (auto& [key, reply] : maps_.settings) {
            (void)std::move(reply).send(settings_answer(settings_sync::SyncError::unavailable));
        }
        // The senders above were moved from, so their entries are dropped and a second call would
        // find nothing to answer.
        maps_ = PendingMaps{};
    }

    // Public because session_loop passes it to both pumps, which run beside this object's run.
    Inbox inbox;

private:
    // The whole frame in one write; false when the connection can take it no more.
    asio::awaitable<bool> write_frame(std::uint16_t kind, std::span<const std::uint8_t> payload) {
        // Kept in the coroutine's own frame, so the bytes stay alive while the write is suspended.
        const std::vector<std::uint8_t> frame = wire::stream_frame(kind, payload);
        auto written = co_await link_.stream.write(frame);
        co_return written.has_value();
    }

    // The limit is inclusive: a payload of exactly the largest size still fits.
    static bool fits(std::uint16_t kind, std::size_t payload) { return payload <= wire::max_payload_bytes(kind); }

    // The request's payload, or the error of its local answer, which names the size, when its
    // frame cannot carry it: the player learns why, and the connection and the other pending
    // requests go on.
    template <typename Request>
    static std::expected<std::string, std::string> framed(const Request& request, std::uint16_t kind,
                                                          std::string_view refusal) {
        auto payload = request.serialize();
        if (!payload) return std::unexpected(payload.error().text());
        return within_frame(std::move(*payload), kind, refusal);
    }

    // The payload, or the refusal naming its size when its frame cannot carry it.
    static std::expected<std::string, std::string> within_frame(std::string payload, std::uint16_t kind,
                                                                std::string_view refusal) {
        if (!fits(kind, payload.size())) {
            return std::unexpected(TooLongForFrame{refusal, payload.size(), wire::max_payload_bytes(kind)}.text());
        }
        return payload;
    }

    // A writer's payload, or why it cannot be sent: the writer's refusal, or the frame's
    // limit passed, with the size.
    static std::expected<std::string, std::string> written(Result<std::string> payload,
                                                           std::uint16_t kind,
                                                           std::string_view too_long) {
        if (!payload) return std::unexpected(std::string(payload.error()));
        return within_frame(std::move(*payload), kind, too_long);
    }

    asio::awaitable<std::optional<LoopEnd>> handle_command(WorldCommand command);
    asio::awaitable<std::optional<LoopEnd>> service(MarketRequest request, channel::OneshotSender<MarketReply> reply,
                                                    std::uint16_t kind);
    asio::awaitable<LoopEnd> leave();
    LoopEnd resync();
    std::optional<LoopEnd> handle_frame(const wire::StreamFrame& frame);
    std::optional<LoopEnd> handle_world_event(const wire::StreamFrame& frame);
    void apply_datagram(const std::vector<std::uint8_t>& datagram, Clock::time_point received);

    // The next command: from the backlog, else the channel; a closed channel reads as Leave.
    std::optional<WorldCommand> next_command() {
        // The backlog holds commands taken from the channel earlier, so it goes first to keep them
        // in order.
        if (!state_.backlog.empty()) {
            WorldCommand command = std::move(state_.backlog.front());
            state_.backlog.pop_front();
            return command;
        }
        // Looked at only once the backlog is empty, so commands accepted before the channel closed
        // are still carried out before the leave.
        if (state_.commands_closed) return WorldCommand{command::Leave{}};
        auto got = state_.commands.try_receive();
        if (got) return std::move(*got);
        if (got.error() == channel::ReceiveError::closed) {
            state_.commands_closed = true;
            return WorldCommand{command::Leave{}};
        }
        return std::nullopt;
    }

    ClientState& state_;
    Link& link_;
    WorldSession& session_;
    PendingMaps maps_;
    std::uint32_t drain_window_ = 0;
    // Set when the loop starts and moved on by each received datagram; stream frames do not touch
    // it.
    Clock::time_point last_heard_;
    Clock::time_point next_stats_;
};

asio::awaitable<LoopEnd> Session::run(bool resumed) {
    const WorldTimings& timings = state_.options.timings;
    // What the session still holds from an earlier connection is written before any new command,
    // so the server meets the older presses and plays first. A failed write ends the run with the
    // lists untouched, ready for the next connection.
    for (const wire::ActionPress& press : session_.presses) {
        const auto payload = wire::write_action_press(press);
        if (!co_await write_frame(wire::kKindActionPress, payload)) co_return lost(link_);
    }
    for (const command::Play& play : session_.plays) {
        auto payload = wire::write_play_request(play.request);
        // Skipped rather than treated as a failure, so one play that cannot be written does not
        // stop the others.
        if (!payload || !fits(wire::kKindPlayRequest, payload->size())) continue;
        if (!co_await write_frame(wire::kKindPlayRequest, as_bytes(*payload))) co_return lost(link_);
    }
    send_event(state_.events, event::Connected{session_.hello, state_.last_stamp, resumed});
    // Half a second of world ticks.
    drain_window_ = session_.hello.tick_hz / 2u + session_.hello.tick_hz % 2u;
    last_heard_ = Clock::now();
    // Due at once, so the first statistics do not wait for a whole period.
    next_stats_ = last_heard_;

    for (;;) {
        const std::uint32_t r = static_cast<std::uint32_t>(state_.random());
        // Scales 32 random bits to 0 to 4 without a modulo: 0x80000000 times 5 shifted down by 32
        // gives 2, and the largest value gives 4. The product needs 64 bits.
        const std::uint32_t start = static_cast<std::uint32_t>((std::uint64_t{r} * 5) >> 32);
        bool served = false;
        // Tries the five sources in a circle from the random start, for example 3, 4, 0, 1, 2, and
        // stops at the first that has work. The start is drawn again for each item, so a source
        // that is always ready cannot shut out the others.
        for (std::uint32_t k = 0; k < 5 && !served; ++k) {
            switch ((start + k) % 5) {
                case 0: {
                    auto command = next_command();
                    // Leaves only the switch; the circle goes on with the next source.
                    if (!command) break;
                    served = true;
                    if (auto end = co_await handle_command(std::move(*command))) co_return std::move(*end);
                    break;
                }
                case 1: {
                    if (!inbox.datagram) break;
                    served = true;
                    // Taken out and the pump woken before the datagram is applied, which frees the
                    // slot for the next one.
                    auto got = std::move(*inbox.datagram);
                    inbox.datagram.reset();
                    inbox.pump_wake.notify_all();
                    if (!got) co_return lost(link_);
                    last_heard_ = inbox.datagram_at;
                    apply_datagram(*got, inbox.datagram_at);
                    break;
                }
                case 2: {
                    if (!inbox.frame) break;
                    served = true;
                    auto got = std::move(*inbox.frame);
                    inbox.frame.reset();
                    inbox.pump_wake.notify_all();
                    if (!got || !*got) co_return lost(link_);
                    if (auto end = handle_frame(**got)) co_return std::move(*end);
                    break;
                }
                case 3: {
                    const auto now = Clock::now();
                    if (now < next_stats_) break;
                    served = true;
                    send_event(state_.events, event::LinkStats{write_link_stats(link_.connection.stats())});
                    next_stats_ += timings.stats_period;
                    // Normally the next time stays on its grid, but after a long delay it starts
                    // again from now instead of catching up. With a period of 1000 ms and 5000
                    // due, running at 5200 leaves 6000, while running at 7300 gives 8300.
                    if (next_stats_ <= now) next_stats_ = now + timings.stats_period;
                    break;
                }
                case 4: {
                    if (Clock::now() < last_heard_ + timings.silence) break;
                    // The client closes the connection itself here, then returns no reason, so
                    // silence leads to a reconnect and not to a final end.
                    link_.connection.close(kSilentCode, kSilentReason);
                    co_return LoopEnd{};
                }
            }
        }
        if (served) continue;
        // Nothing is ready: wait for a command, a pump or the next deadline.
        const auto deadline = std::min(next_stats_, last_heard_ + timings.silence);
        // Reached only with an empty backlog and an open channel, since either a waiting command
        // or a closed channel would have been served above. The deadline is the earlier of the two
        // timed cases, so neither is slept through.
        auto woken = co_await (net::receive(state_.commands) || inbox.loop_wake.wait(deadline));
        if (woken.index() == 0) {
            auto& got = std::get<0>(woken);
            if (got) {
                // Queued instead of handled on the spot, so the command takes its turn in the
                // circle like everything else.
                state_.backlog.push_back(std::move(*got));
            } else {
                state_.commands_closed = true;
            }
        }
    }
}

asio::awaitable<std::optional<LoopEnd>> Session::service(MarketRequest request,
                                                         channel::OneshotSender<MarketReply> reply,
                                                         std::uint16_t kind) {
    const std::uint32_t number = request.request;
    if (!admits(maps_.market, number)) {
        (void)std::move(reply).send(market_answer(number, wire::kTooManyRequests));
        co_return std::nullopt;
    }
    auto payload = framed(request, kind, kMarketRequestTooLong);
    if (!payload) {
        (void)std::move(reply).send(market_answer(number, payload.error()));
        co_return std::nullopt;
    }
    // Entered before the write: if the connection is lost during it, answer_pending still finds
    // the request and answers it.
    maps_.market.emplace(number, std::move(reply));
    if (!co_await write_frame(kind, as_bytes(*payload))) co_return lost(link_);
    co_return std::nullopt;
}

asio::awaitable<std::optional<LoopEnd>> Session::handle_command(WorldCommand command) {
    if (auto* s = std::get_if<command::Service>(&command)) {
        // Read in its own statement because the call below moves the request away, and the order
        // in which arguments are evaluated is not fixed.
        const std::uint16_t kind = frame_kind(s->request);
        co_return co_await service(std::move(s->request), std::move(s->reply), kind);
    }
    if (auto* s = std::get_if<command::MailFrameService>(&command)) {
        // Shares the market map and its limit with the other services; only the frame kind
        // differs.
        co_return co_await service(std::move(s->request), std::move(s->reply), wire::kKindMailRequest);
    }
    if (auto* a = std::get_if<command::AuctionSearch>(&command)) {
        const std::uint32_t number = a->query.request;
        if (!admits(maps_.auction, number)) {
            (void)std::move(a->reply).send(auction_answer(number, wire::kTooManyRequests));
            co_return std::nullopt;
        }
        auto payload = framed(a->query, wire::kKindAuctionSearch, kAuctionQueryTooLong);
        if (!payload) {
            (void)std::move(a->reply).send(auction_answer(number, payload.error()));
            co_return std::nullopt;
        }
        maps_.auction.emplace(number, std::move(a->reply));
        if (!co_await write_frame(wire::kKindAuctionSearch, as_bytes(*payload))) co_return lost(link_);
        co_return std::nullopt;
    }
    if (auto* s = std::get_if<command::SettingsSync>(&command)) {
        const std::uint64_t number = s->request.request;
        if (!admits(maps_.settings, number)) {
            (void)std::move(s->reply).send(settings_answer(settings_sync::SyncError::rate));
            co_return std::nullopt;
        }
        std::string payload;
        s->request.serialize(payload);
        // Refused for its size, as the world would: the waiting account copy drops it for good
        // instead of sending it again every pass.
        if (!fits(wire::kKindSettingsSync, payload.size())) {
            (void)std::move(s->reply).send(settings_answer(settings_sync::SyncError::size));
            co_return std::nullopt;
        }
        maps_.settings.emplace(number, std::move(s->reply));
        if (!co_await write_frame(wire::kKindSettingsSync, as_bytes(payload))) co_return lost(link_);
        co_return std::nullopt;
    }
    if (auto* input = std::get_if<command::Input>(&command)) {
        // Also records the command in the ring, so a datagram that is dropped costs little: the
        // following ones repeat the latest consecutive inputs.
        const auto datagram = input_datagram(state_.inputs, session_.replica, *input);
        // A datagram the transport refuses is simply not sent.
        (void)link_.connection.send_datagram(datagram);
        co_return std::nullopt;
    }
    if (auto* press = std::get_if<command::Press>(&command)) {
        // Remembered before the write, so a press whose write fails is sent again on the next
        // connection.
        session_.presses.push_back(press->press);
        const auto payload = wire::write_action_press(press->press);
        if (!co_await write_frame(wire::kKindActionPress, payload)) co_return lost(link_);
        co_return std::nullopt;
    }
    if (auto* play = std::get_if<command::Play>(&command)) {
        auto payload = written(wire::write_play_request(play->request), wire::kKindPlayRequest,
                               wire::kPlayRequestTooLong);
        if (!payload) {
            send_event(state_.events,
                       event::NotSent{play->number, false, std::move(payload.error())});
            co_return std::nullopt;
        }
        // Moved only after the payload has been built from it. It stays in the session until a
        // play event or a chat line names its number, and until then each new connection sends it
        // again.
        session_.plays.push_back(std::move(*play));
        if (!co_await write_frame(wire::kKindPlayRequest, as_bytes(*payload))) co_return lost(link_);
        co_return std::nullopt;
    }
    // Nothing is stored in the session for this request, so unlike a play it is not repeated after
    // a reconnect.
    if (auto* talk = std::get_if<command::TownsfolkRequest>(&command)) {
        auto payload = written(wire::write_townsfolk_request(talk->entry),
                               wire::kKindTownsfolkRequest, wire::kTownsfolkRequestTooLong);
        if (!payload) {
            send_event(state_.events,
                       event::NotSent{talk->entry.press, true, std::move(payload.error())});
            co_return std::nullopt;
        }
        if (!co_await write_frame(wire::kKindTownsfolkRequest, as_bytes(*payload))) co_return lost(link_);
        co_return std::nullopt;
    }
    if (std::holds_alternative<command::Resync>(command)) co_return resync();
    // Every command not matched above ends up here and leaves the world, so a new kind of command
    // needs its own branch before this line.
    co_return co_await leave();
}

LoopEnd Session::resync() {
    const auto now = Clock::now();
    // Oldest first, which lets the loop below drop expired times from the front and stop at the
    // first one still inside the window. It lives in the client state because the count must
    // outlast each session.
    std::deque<Clock::time_point>& recent = state_.resyncs;
    while (!recent.empty() && recent.front() + kResyncWindow <= now) recent.pop_front();
    link_.connection.close(kLeaveCode, kResyncReason);
    // A world that floods every fresh session too is not caught up with by another one.
    if (recent.size() >= kMostResyncs) return failed(std::string(kResyncFlood));
    // Only resyncs that go ahead are counted. If the limit were 3, three within the window would
    // pass and the fourth would end with the flood text.
    recent.push_back(now);
    // The fresh flag makes session_loop forget the session, so its presses and plays are not
    // repeated either.
    return LoopEnd{std::nullopt, false, true};
}

asio::awaitable<LoopEnd> Session::leave() {
    link_.connection.close(kLeaveCode, kLeaveReason);
    // Bounds the wait for the endpoint to go idle after the close. Whichever finishes first
    // cancels the other, and the result is Left in both cases.
    asio::steady_timer limit(co_await asio::this_coro::executor, state_.options.timings.leave_wait);
    co_await (link_.endpoint.wait_idle() || limit.async_wait(asio::use_awaitable));
    co_return LoopEnd{WorldEndReason{end_reason::Left{}}};
}

void Session::apply_datagram(const std::vector<std::uint8_t>& datagram, Clock::time_point received) {
    wire::Replica& replica = session_.replica;
    auto outcome = replica::apply_snapshot(replica, datagram, false);
    if (!outcome) {
        // An unreadable snapshot is only counted and the connection goes on, unlike an unreadable
        // stream frame, which ends it.
        ++replica.rejected;
        return;
    }
    std::visit(Overloaded{
                   [&](wire::snapshot_outcome::Applied& applied) {
                       // Only an applied snapshot reaches the listener at once. Queued ones can
                       // come out later, when handle_world_event drains them after a slot change;
                       // stale and duplicate ones are just counted.
                       ++replica.applied;
                       send_event(state_.events, event::ReplicaSample{std::move(applied.update), received,
                                                                      datagram.size()});
                   },
                   [&](wire::snapshot_outcome::Queued&) { ++replica.queued; },
                   [&](wire::snapshot_outcome::Stale&) { ++replica.stale; },
                   [&](wire::snapshot_outcome::Duplicate&) { ++replica.duplicate; },
               },
               *outcome);
}

// Turns each frame into an event or into the answer of a pending request. A payload that cannot be
// read gives a Failed reason, which is final: the client does not reconnect after it.
std::optional<LoopEnd> Session::handle_frame(const wire::StreamFrame& frame) {
    const auto& payload = frame.payload;
    switch (frame.kind) {
        case wire::kKindPlayEvent: {
            auto play = wire::read_play_event(payload);
            if (!play) return failed(std::string(kInvalidPlayEventPrefix) + in_bytes(play.error(), payload.size()));
            // The event's press is the number of the play it answers. Dropping that play keeps it
            // from being sent again on the next connection.
            std::erase_if(session_.plays, [&](const command::Play& p) { return p.number == play->press; });
            send_event(state_.events, event::Play{std::move(*play)});
            return std::nullopt;
        }
        case wire::kKindChatEvent: {
            auto chat = wire::read_chat_event(payload);
            if (!chat) return failed(std::string(kInvalidChatLinePrefix) + in_bytes(chat.error(), payload.size()));
            // Read before the chat line is moved into the event.
            const std::uint32_t request = chat->press;
            // Zero stands for a line that answers no play, so nothing is removed for it.
            if (request != 0) {
                std::erase_if(session_.plays, [&](const command::Play& p) { return p.number == request; });
            }
            send_event(state_.events, event::Chat{std::move(*chat), request});
            return std::nullopt;
        }
        case wire::kKindSettingsAnswer: {
            auto answer = settings_sync::Response::from_json(as_text(payload));
            if (!answer) return failed(std::string(kInvalidSettingsResponse));
            complete(maps_.settings, answer->request, std::move(answer->reply));
            return std::nullopt;
        }
        case wire::kKindNewMailNotice: {
            auto value = wire::read_new_mail_notice(payload);
            if (!value) return failed(std::string(wire::kInvalidNewMailNotice));
            send_event(state_.events, event::NewMail{*value});
            return std::nullopt;
        }
        case wire::kKindAuctionPage: {
            auto page = AuctionPage::from_json(as_text(payload));
            if (!page) return failed(std::string(kInvalidAuctionPage));
            // Copied out first because the page itself is moved into the same call.
            const std::uint32_t key = page->request;
            complete(maps_.auction, key, std::move(*page));
            return std::nullopt;
        }
        case wire::kKindMarketReply: {
            auto reply = MarketReply::from_json(as_text(payload));
            if (!reply) return failed(std::string(kInvalidMarketResponse));
            const std::uint32_t key = reply->request;
            complete(maps_.market, key, std::move(*reply));
            return std::nullopt;
        }
        case wire::kKindServicePanel: {
            auto panel = ServicePanel::from_json(as_text(payload));
            if (!panel) return failed(std::string(kInvalidMarketService));
            send_event(state_.events, event::ServicePanel{std::move(*panel)});
            return std::nullopt;
        }
        case wire::kKindTownsfolkEvent: {
            auto talk = wire::read_townsfolk_event(payload);
            if (!talk) return failed(std::string(kInvalidTownsfolkEvent));
            send_event(state_.events, event::Townsfolk{std::move(*talk)});
            return std::nullopt;
        }
        default: return handle_world_event(frame);
    }
}

std::optional<LoopEnd> Session::handle_world_event(const wire::StreamFrame& frame) {
    wire::Replica& replica = session_.replica;
    auto decoded = wire::read_world_event(frame.kind, frame.payload, replica.slot_bits);
    if (!decoded) {
        return failed(std::string(kUnreadableEventPrefix) + hex_kind(frame.kind) + ", " +
                      in_bytes(decoded.error(), frame.payload.size()));
    }
    // Counted only once the event has been decoded. The count goes back to the server in the
    // header of each input datagram.
    ++replica.events_received;
    const auto* changes = std::get_if<wire::event::SlotChanges>(&*decoded);
    if (changes) {
        std::vector<replica::Spawn> spawned;
        spawned.reserve(changes->spawned.size());
        for (const auto& s : changes->spawned) spawned.push_back(replica::Spawn{s.entity_id, s.slot});
        // The slots must change before the pending snapshots are drained below, which are read
        // against the new slots. A refusal here is final.
        if (!replica::apply_slot_changes(replica, changes->tick, changes->despawned, spawned)) {
            return failed(std::string(kSlotOutOfRange));
        }
    }
    // Kept as a flag because changes points into the decoded event, which the next line moves
    // away.
    const bool drain = changes != nullptr;
    send_event(state_.events, event::World{std::move(*decoded)});
    if (drain) {
        // After the World event, so the listener learns of the slot changes before it gets the
        // samples that waited for them.
        for (auto& sample : replica::drain_pending(replica, drain_window_)) {
            // These samples carry the time of draining and a size of 0, since no datagram arrived
            // with them now.
            send_event(state_.events, event::ReplicaSample{std::move(sample), Clock::now(), 0});
        }
    }
    return std::nullopt;
}

}  // namespace

asio::awaitable<void> drain(ClientState& state) {
    for (;;) {
        if (state.commands_closed) co_return;
        // A Leave already in the backlog must be noticed before waiting, or the wait could last
        // until some further command came.
        const bool leave_queued = std::any_of(state.backlog.begin(), state.backlog.end(), [](const WorldCommand& c) {
            return std::holds_alternative<command::Leave>(c);
        });
        if (leave_queued) co_return;
        auto got = co_await net::receive(state.commands);
        if (!got) {
            state.commands_closed = true;
            co_return;
        }
        // This Leave is consumed and not queued, so returning is itself the sign that the player
        // wants to leave.
        if (std::holds_alternative<command::Leave>(*got)) co_return;
        state.backlog.push_back(std::move(*got));
    }
}

asio::awaitable<std::optional<WorldEndReason>> session_loop(ClientState& state, Link& link, bool resumed) {
    Session session(state, link);
    // The pumps never finish by themselves: the loop's end cancels them.
    auto ran = co_await (session.run(resumed) || datagram_pump(link.connection, session.inbox) ||
                         frame_pump(link.reader, session.inbox));
    // Index 0 is the one alternative that can be set, because the pumps park and never complete.
    LoopEnd end = std::get<0>(std::move(ran));
    // Done for every kind of end, before the session can be reset, so no caller is left waiting
    // for a reply of a connection that is gone.
    session.answer_pending();
    if (end.reason) co_return std::move(end.reason);
    // Commands already waiting go to the backlog for the next connection, in order.
    for (;;) {
        auto got = state.commands.try_receive();
        if (!got) {
            // Remembered in the client state, so the next run reads it as a Leave once the backlog
            // is used up.
            if (got.error() == channel::ReceiveError::closed) state.commands_closed = true;
            break;
        }
        state.backlog.push_back(std::move(*got));
    }
    // Presses and plays go with the session, while the backlog belongs to the client state and is
    // kept for the new one.
    if (end.fresh) state.session.reset();
    send_event(state.events, event::Reconnecting{end.restarting});
    co_return std::nullopt;
}

}  // namespace qm::world_client::internal
