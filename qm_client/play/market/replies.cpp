// The answers of the market, vendor and shrine requests, taken once a frame without waiting.

#include <array>
#include <expected>
#include <type_traits>
#include <utility>
#include <variant>

#include "qm_client/play/market/market.hpp"

namespace qm::market {

namespace {

// Takes whatever answers have arrived on the vendor, shrine and market channels, trying each once
// per poll_replies call, and writes them into the market state. A channel is either still open,
// answered, or closed with nothing sent; the last two free its pending slot. A market answer
// carries no kind of its own, so the request stored beside its channel decides which fields it
// fills, which page it opens and whether a further request follows. Error codes become message
// numbers through two tables, and only an answer without an error reaches apply_answer.
struct CodeNumber {
    std::string_view code;
    std::uint32_t number;
};

constexpr std::array kShrineErrors{
    CodeNumber{"rate", 61049},        CodeNumber{"busy", 61049},    CodeNumber{"range", 61083},
    CodeNumber{"too_low", 61079},     CodeNumber{"learned", 61080}, CodeNumber{"nothing", 61082},
    CodeNumber{"no_class", 61082},    CodeNumber{"other_faith", 61081}, CodeNumber{"insufficient", 61046},
};

// Searched before the shrine table, so an entry here wins over the same code there. "too_low" is
// absent here and falls through to the shrine's 61079.
constexpr std::array kMarketErrors{
    CodeNumber{"rate", 61049},          CodeNumber{"busy", 61049},         CodeNumber{"gone", 61047},
    CodeNumber{"missing", 61047},       CodeNumber{"conflict", 61047},     CodeNumber{"range", 61048},
    CodeNumber{"bound", 61084},         CodeNumber{"no_room", 61045},      CodeNumber{"insufficient", 61046},
    CodeNumber{"treasury", 61064},      CodeNumber{"not_bought", 61065},   CodeNumber{"not_sold", 61066},
    CodeNumber{"not_a_vendor", 61067},  CodeNumber{"no_such_character", 61054},
};

// The world client's own refusal of a request it could not send, kept for the panel to show.
std::optional<std::string> local_refusal(const std::optional<std::string>& error) {
    // The test is on the error text itself, so a world code such as "gone" yields none and is
    // shown by its number alone.
    if (error && is_too_long_for_frame(*error)) return error;
    return std::nullopt;
}

// What the receiving end of a one-shot channel holds this frame.
template <typename T>
struct Polled {
    // False means the sender may still answer, so the caller must leave its entry in place and try
    // again next frame.
    bool ended = false;       // the pending entry is over
    std::optional<T> answer;  // none when the sender went without one
};

// Any receive error other than `closed` counts as still waiting. A received value is moved out of
// the channel, so the caller has the only chance to use it.
template <typename T>
Polled<T> poll(channel::Receiver<T>& receiver) {
    std::expected<T, channel::ReceiveError> got = receiver.try_receive();
    if (got) return {true, std::move(*got)};
    return {got.error() == channel::ReceiveError::closed, std::nullopt};
}

void poll_vendor(MarketState& m) {
    if (!m.pending_vendor) return;
    Polled<MarketReply> polled = poll(m.pending_vendor->reply);
    if (!polled.ended) return;
    // Moved out before the reset, which destroys the entry holding the name and resident needed
    // below.
    PendingVendor asked = std::move(*m.pending_vendor);
    m.pending_vendor.reset();
    // A closed channel leaves the old stock standing, whereas an answer without a stock clears it.
    if (!polled.answer) return;
    std::optional<VendorList>& stock = polled.answer->vendor;
    // Asked about resident 77 and answered for 78, the panel ends with no stock rather than
    // another resident's.
    if (stock && stock->resident == asked.resident) {
        m.vendor = VendorStock{std::move(stock->goods), std::move(stock->buyback), stock->resident, std::move(asked.name)};
    } else {
        m.vendor.reset();
    }
}

void poll_shrine(play::Play& p) {
    MarketState& m = p.market;
    if (!m.pending_shrine) return;
    Polled<MarketReply> polled = poll(*m.pending_shrine);
    if (!polled.ended) return;
    m.pending_shrine.reset();
    if (!polled.answer) return;
    if (polled.answer->error) p.snapshot.error = error_message_number(*polled.answer->error);
    // Assigned even after an error, so an error answer without a folio empties the shrine.
    m.shrine = std::move(polled.answer->shrine);
}

// `sent` must not refer into `m.pending`, because a follow-up request sent from here takes that
// slot. A kind with no branch changes nothing.
void apply_answer(play::Play& p, const ServiceRequest& sent, MarketReply answer) {
    MarketState& m = p.market;
    using R = ServiceRequest;
    std::visit(
        [&](const auto& request) {
            using Kind = std::decay_t<decltype(request)>;
            (void)request;
            if constexpr (std::is_same_v<Kind, R::Inbox>) {
                m.inbox = std::move(answer.inbox);
            } else if constexpr (std::is_same_v<Kind, R::Read>) {
                m.mail = std::move(answer.mail);
                // The page turns even when the answer holds no mail; the letter is then empty.
                m.page = MarketPage::Letter;
            } else if constexpr (std::is_same_v<Kind, R::Send>) {
                // A failed send never gets here, so the player keeps the text and attachments to
                // try again.
                m.fields.clear();
                m.attached.clear();
                select_page(p, MarketPage::Mailbox);
            } else if constexpr (std::is_same_v<Kind, R::TakeCoin> || std::is_same_v<Kind, R::TakeStack> ||
                                 std::is_same_v<Kind, R::TakeAll>) {
                // The letter shows what is left.
                send_request(p, R{R::Read{request.id}});
            } else if constexpr (std::is_same_v<Kind, R::SendBack> || std::is_same_v<Kind, R::Delete>) {
                select_page(p, MarketPage::Mailbox);
            } else if constexpr (std::is_same_v<Kind, R::List> || std::is_same_v<Kind, R::Cancel>) {
                select_page(p, MarketPage::Listings);
            } else if constexpr (std::is_same_v<Kind, R::Bid> || std::is_same_v<Kind, R::Buyout>) {
                select_page(p, MarketPage::Bids);
            } else if constexpr (std::is_same_v<Kind, R::MyListings> || std::is_same_v<Kind, R::MyBids>) {
                // Own listings and bids share `rows` with the auction search, so each replaces
                // what the other showed.
                m.rows = std::move(answer.listings);
            } else if constexpr (std::is_same_v<Kind, R::VendorList> || std::is_same_v<Kind, R::VendorSell> ||
                                 std::is_same_v<Kind, R::VendorBuy> || std::is_same_v<Kind, R::VendorBuyBack>) {
                // The resident's name stays as the talk set it. With no vendor open the answer is
                // dropped.
                if (answer.vendor && m.vendor) {
                    m.vendor->goods = std::move(answer.vendor->goods);
                    m.vendor->buyback = std::move(answer.vendor->buyback);
                    m.vendor->resident = answer.vendor->resident;
                }
            } else if constexpr (std::is_same_v<Kind, R::ShrineFolio> || std::is_same_v<Kind, R::ShrineLearn>) {
                if (answer.shrine) {
                    // Set from each folio that arrives, so one with nothing learned also lowers a
                    // cue not yet taken.
                    m.learn_cue = answer.shrine->learned.has_value();
                    m.shrine = std::move(answer.shrine);
                }
            }
        },
        sent.value);
}

void poll_market(play::Play& p) {
    MarketState& m = p.market;
    if (auto* search = std::get_if<pending::Search>(&m.pending)) {
        Polled<AuctionPage> polled = poll(search->reply);
        if (!polled.ended) return;
        m.pending = pending::None{};
        m.refusal.reset();
        if (polled.answer) {
            m.refusal = local_refusal(polled.answer->error);
            // Rows are replaced even when the page carries an error.
            m.rows = std::move(polled.answer->rows);
            m.more = polled.answer->more;
            p.snapshot.error = polled.answer->error ? market_error_number(*polled.answer->error) : 0;
        } else {
            // This code is in neither table, so it gives kNotAvailable; the old rows stay.
            p.snapshot.error = market_error_number("disconnected");
        }
        p.rebuild_rows();
    } else if (auto* request = std::get_if<pending::Request>(&m.pending)) {
        Polled<MarketReply> polled = poll(request->reply);
        if (!polled.ended) return;
        // The request leaves `pending` first: applying the answer may send the next one.
        ServiceRequest sent = std::move(request->request);
        m.pending = pending::None{};
        m.refusal.reset();
        if (!polled.answer) {
            p.snapshot.error = market_error_number("disconnected");
        } else if (polled.answer->error) {
            p.snapshot.error = market_error_number(*polled.answer->error);
            m.refusal = local_refusal(polled.answer->error);
        } else {
            apply_answer(p, sent, std::move(*polled.answer));
            p.snapshot.error = 0;
        }
        p.rebuild_rows();
    }
}

}  // namespace

std::uint32_t error_message_number(std::string_view code) {
    // The match is exact and case-sensitive: "Busy" does not find "busy".
    for (const CodeNumber& entry : kShrineErrors) {
        if (entry.code == code) return entry.number;
    }
    return kNotAvailable;
}

std::uint32_t market_error_number(std::string_view code) {
    for (const CodeNumber& entry : kMarketErrors) {
        if (entry.code == code) return entry.number;
    }
    // The shrine's codes read the same here; "range" has its own text above.
    return error_message_number(code);
}

// The market goes last, so when its answer and a shrine error arrive in the same frame, the
// market's message number is the one left.
void poll_replies(play::Play& p) {
    poll_vendor(p.market);
    poll_shrine(p);
    poll_market(p);
}

bool take_learn_cue(play::Play& p) { return std::exchange(p.market.learn_cue, false); }

}  // namespace qm::market
