/*
 * Each reader hands the payload text to the generic reader, which takes its rules from the
 * json::Record of the type.
 */
#include "qm_proto/services/market_reply.hpp"

namespace qm {

json::Result<MarketReply> MarketReply::from_json(std::string_view text) {
    return json::read<MarketReply>(text);
}

json::Result<AuctionPage> AuctionPage::from_json(std::string_view text) {
    return json::read<AuctionPage>(text);
}

json::Result<ServicePanel> ServicePanel::from_json(std::string_view text) {
    return json::read<ServicePanel>(text);
}

}  // namespace qm
