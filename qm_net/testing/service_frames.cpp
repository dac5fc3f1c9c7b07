/*
 * Turns typed replies into frame payloads by writing each record as JSON and copying the text's
 * bytes, with no length or frame kind in front, which whoever sends the payload must add.
 */
#include "qm_net/testing/service_frames.hpp"

#include <string>

#include "qm_proto/json/record.hpp"

namespace qm::net::testing {

namespace {

template <typename T>
std::vector<std::uint8_t> payload_of(const T& value) {
    const std::string text = json::write(value);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

std::vector<std::uint8_t> market_reply_payload(const MarketReply& reply) { return payload_of(reply); }
std::vector<std::uint8_t> auction_page_payload(const AuctionPage& page) { return payload_of(page); }
std::vector<std::uint8_t> service_panel_payload(const ServicePanel& panel) { return payload_of(panel); }

}  // namespace qm::net::testing
