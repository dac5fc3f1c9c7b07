#pragma once

// The world's answers to the trading requests and its service notices as a test world writes
// them: the JSON payloads of frames 274 (MarketReply), 273 (AuctionPage) and 275 (ServicePanel).

#include <cstdint>
#include <vector>

#include "qm_proto/services/market_reply.hpp"

namespace qm::net::testing {

std::vector<std::uint8_t> market_reply_payload(const MarketReply& reply);
std::vector<std::uint8_t> auction_page_payload(const AuctionPage& page);
std::vector<std::uint8_t> service_panel_payload(const ServicePanel& panel);

}  // namespace qm::net::testing
