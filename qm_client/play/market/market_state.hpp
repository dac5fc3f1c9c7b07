#pragma once

// The market's records: what the mail, auction, vendor and shrine panels show and the one
// request in flight. It lives inside the play state; qm_client/play/market/market.hpp acts on it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm_core/channel.hpp"
#include "qm_proto/play/items.hpp"
#include "qm_proto/services/mail.hpp"
#include "qm_proto/services/market_reply.hpp"
#include "qm_proto/services/market_request.hpp"
#include "qm_proto/services/shrine.hpp"
#include "qm_proto/services/vendor.hpp"

namespace qm::market {

// The market page shown.
enum class MarketPage : std::uint8_t {
    Mailbox = 0,
    Letter = 1,
    Writing = 2,
    Browse = 3,
    Sell = 4,
    Listings = 5,
    Bids = 6,
};

// Keys of the market form.
namespace field {
inline constexpr std::uint8_t kRecipient = 0;
inline constexpr std::uint8_t kSubject = 1;
inline constexpr std::uint8_t kBody = 2;
inline constexpr std::uint8_t kCoin = 3;
inline constexpr std::uint8_t kSearch = 4;
inline constexpr std::uint8_t kBid = 5;
inline constexpr std::uint8_t kStart = 6;
inline constexpr std::uint8_t kBuyout = 7;
inline constexpr std::uint8_t kQuantity = 8;
}  // namespace field
using MarketField = std::uint8_t;

inline constexpr std::uint8_t kNoField = 255;

// What a market row or a townsfolk command asks of the market: a kind, two argument bytes, a
// number and an (id, version) pair. Kinds 21 and 22 only show a listing or a letter line.
struct MarketAction {
    enum Kind : std::uint8_t {
        SelectPage = 0,        // bytes[0] page
        EditField = 1,         // bytes[0] field
        ReadMail = 2,          // id
        ToggleAttachment = 3,  // id: item
        MailTakeStack = 4,     // id: item
        MailTakeAll = 5,
        MailTakeCoin = 6,
        MailSendBack = 7,
        MailDelete = 8,
        SendMail = 9,
        SetClass = 10,       // bytes[0] present, bytes[1] class
        SetResultsPage = 11,  // number
        SetDuration = 12,     // bytes[0]
        StepField = 13,       // bytes[0] field, bytes[1] up
        ListItem = 14,
        BidOnListing = 15,   // id, version
        BuyoutListing = 16,  // id, version
        CancelListing = 17,  // id, version
        BuyGood = 18,        // number: good code
        SellItem = 19,       // id, version: item
        BuyBack = 20,        // number: buy-back entry
        ShowListing = 21,
        LetterLine = 22,
    };
    std::uint8_t kind = SelectPage;
    std::array<std::uint8_t, 2> bytes{};
    std::uint32_t number = 0;
    std::uint64_t id = 0;
    std::uint64_t version = 0;

    friend bool operator==(const MarketAction&, const MarketAction&) = default;
};

// The one market-side request in flight.
namespace pending {
struct None {};
struct Search {
    channel::Receiver<AuctionPage> reply;
};
struct Request {
    ServiceRequest request;  // its kind decides how the answer is applied
    channel::Receiver<MarketReply> reply;
};
}  // namespace pending
using PendingMarket = std::variant<pending::None, pending::Search, pending::Request>;

// The stock of the resident being talked to.
struct VendorStock {
    std::vector<VendorGood> goods;
    std::vector<BuybackEntry> buyback;
    std::uint64_t resident = 0;
    std::string name;  // the resident's display name
};

// The vendor-stock request a talk sends, beside the market request.
struct PendingVendor {
    std::string name;
    std::uint64_t resident = 0;
    channel::Receiver<MarketReply> reply;
};

// The field being edited is the play state's `form_field` (kNoField when none), which the chat
// and panel code already respect.
struct MarketState {
    PendingMarket pending = pending::None{};
    std::uint32_t last_request = 0;  // survives every reset; 0 is never handed out
    std::map<std::uint8_t, std::string> fields;
    std::vector<std::uint64_t> attached;  // item ids, in the order chosen
    std::optional<MailView> mail;
    std::optional<VendorStock> vendor;
    ServicePanel panel;
    std::uint32_t results_page = 0;
    std::optional<std::uint8_t> class_filter;
    std::uint8_t duration = 0;
    MarketPage page = MarketPage::Mailbox;
    bool editing = false;  // an in-place edit is under way
    std::optional<PendingVendor> pending_vendor;
    std::optional<channel::Receiver<MarketReply>> pending_shrine;
    std::optional<ShrineFolio> shrine;
    std::vector<MailHeader> inbox;
    std::vector<Listing> rows;
    bool more = false;
    // Why the world client answered the last request itself without sending it (a request too
    // long for its frame, with its size): the panel shows it beside the numbered message.
    std::optional<std::string> refusal;
    bool learn_cue = false;  // taken by the walk frame, which plays the learn gesture
};

}  // namespace qm::market
