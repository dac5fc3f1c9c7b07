#pragma once

// A play state for market tests and the requests it queued, with a way to answer them.

#include <optional>
#include <utility>
#include <variant>

#include "qm_client/play/market/market.hpp"
#include "qm_client/play/play.hpp"

namespace qm::market::testing {

// A play state with a character, its start-up requests gone.
inline play::Play market_play(formats::ItemNames names = {}) {
    play::Play p = play::Play::create({}, std::move(names));
    p.pending_actions.clear();
    p.outgoing_commands.clear();
    p.snapshot.character = Character{};
    return p;
}

// An auction listing at version 3 that started at 50 coin.
inline Listing listing(std::int64_t id, std::optional<std::int64_t> current, std::optional<std::int64_t> buyout,
                       std::uint32_t code = 7, std::int64_t quantity = 1) {
    Listing l;
    l.id = id;
    l.version = 3;
    l.code = code;
    l.quantity = quantity;
    l.start = 50;
    l.current = current;
    l.buyout = buyout;
    return l;
}

inline std::size_t sent_count(const play::Play& p) { return p.outgoing_commands.size(); }

// The newest queued market request; null when the newest command is none.
inline world_client::command::Service* last_service(play::Play& p) {
    if (p.outgoing_commands.empty()) return nullptr;
    return std::get_if<world_client::command::Service>(&p.outgoing_commands.back());
}

inline world_client::command::AuctionSearch* last_search(play::Play& p) {
    if (p.outgoing_commands.empty()) return nullptr;
    return std::get_if<world_client::command::AuctionSearch>(&p.outgoing_commands.back());
}

template <typename Kind>
const Kind* last_request_as(play::Play& p) {
    world_client::command::Service* sent = last_service(p);
    return sent ? std::get_if<Kind>(&sent->request.action.value) : nullptr;
}

// Answers the newest market request; false when there is none to answer.
inline bool answer(play::Play& p, MarketReply reply) {
    world_client::command::Service* sent = last_service(p);
    return sent && std::move(sent->reply).send(std::move(reply));
}

inline bool answer_search(play::Play& p, AuctionPage page) {
    world_client::command::AuctionSearch* sent = last_search(p);
    return sent && std::move(sent->reply).send(std::move(page));
}

inline MarketAction act(std::uint8_t kind, std::uint8_t b0 = 0, std::uint8_t b1 = 0, std::uint32_t number = 0,
                        std::uint64_t id = 0, std::uint64_t version = 0) {
    return MarketAction{kind, {b0, b1}, number, id, version};
}

}  // namespace qm::market::testing
