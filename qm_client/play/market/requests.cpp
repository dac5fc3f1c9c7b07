// Market actions and the requests they send.

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "qm_client/hud/layout/safe_area.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::market {

namespace {

using Request = ServiceRequest;

// One variant holds the outstanding request or search, so issue, send_request and search all test
// it before they act. While it holds anything but None, each of them returns without a trace.
bool idle(const MarketState& m) { return std::holds_alternative<pending::None>(m.pending); }

bool overlay_open(const play::Play& p) { return p.keyboard_open != 0 || p.item_overlay != 0; }

// Actions carry ids and versions unsigned while items and requests use signed ones. The cast keeps
// the bit pattern, so an id cast the other way for an action comes back unchanged.
std::int64_t signed_id(std::uint64_t id) { return static_cast<std::int64_t>(id); }

// search uses this to decide whether there is any text at all, and CodeCursor to prepare the text
// it looks for. A field of blanks therefore counts as empty in both places.
std::string lower_trimmed(std::string_view text) {
    return qm::text::lower_case(text_rules::trim_white_space(text));
}

// The largest power of ten not above v, 1 below 10.
std::int64_t leading_place(std::int64_t v) {
    // Dividing v rather than multiplying p keeps the loop from overflowing, because p only grows
    // while ten times p is still within v. For 100 it goes 1, 10, 100 and stops; zero and negative
    // values never enter the loop and give 1.
    std::int64_t p = 1;
    while (v / 10 >= p) p *= 10;
    return p;
}

void store(std::map<std::uint8_t, std::string>& fields, std::uint8_t key, std::int64_t value) {
    fields[key] = std::to_string(value);
}

// Numbers move by the place value of their leading digit, 1 below 10; a step down below 1
// takes the buyout away and leaves any other field at 1.
void step_field(MarketState& m, std::uint8_t key, bool up) {
    // A field that reads as a number is stepped here. One that is absent, blank or no number falls
    // through to the second half, which picks a first value or clears the field.
    if (const std::optional<std::int64_t> v = field_as_integer(m.fields, key)) {
        if (up) {
            const std::int64_t p = leading_place(*v);
            // The sum is tested by subtracting from the limit first, since adding could overflow.
            // From 9000000000000000000 the place is 10^18, which no longer fits, so the field
            // stops at the largest value.
            store(m.fields, key, *v > std::numeric_limits<std::int64_t>::max() - p ? std::numeric_limits<std::int64_t>::max() : *v + p);
        } else if (*v > 1) {
            // The place is taken from v - 1, so that an exact power of ten steps by the smaller
            // unit. 100 looks at 99 and goes to 90, 10 looks at 9 and goes to 9, while 11 looks at
            // 10 and lands on 1. The result is never below 1.
            store(m.fields, key, *v - leading_place(*v - 1));
        } else if (key == field::kBuyout) {
            // Any step down from 1 or less ends below 1.
            m.fields.erase(key);
        } else {
            store(m.fields, key, 1);
        }
        return;
    }
    if (!up) {
        m.fields.erase(key);
    } else if (key == field::kBuyout) {
        // A first buyout is twice the starting price. A start that is missing, unreadable or below
        // 1 counts as 1, so the buyout then begins at 2; a start of 25 gives 50.
        const std::int64_t start = std::max<std::int64_t>(field_as_integer(m.fields, field::kStart).value_or(1), 1);
        // Comparing with half the limit catches a doubling that would overflow before it is
        // computed.
        store(m.fields, key, start > std::numeric_limits<std::int64_t>::max() / 2 ? std::numeric_limits<std::int64_t>::max() : start * 2);
    } else {
        store(m.fields, key, 1);
    }
}

void edit_field(play::Play& p, const MarketAction& action) {
    const std::uint8_t key = action.bytes[0];
    // Prices open blank so that typing replaces the old amount, while the other fields open with
    // the text they hold. The stored price itself is not touched here.
    std::string start = key == field::kStart || key == field::kBuyout ? std::string{} : field_text(p.market.fields, key);
    p.form_field = key;
    if (p.hud_metrics.device_class != hud_layout::kDesktop || p.hud_metrics.input_kind == hud_layout::kGamepad ||
        overlay_open(p)) {
        // The keys over the chat panel let go of a held item; the sell page's choice stays.
        const std::uint64_t holding = p.holding;
        const std::uint64_t held = p.held_item;
        p.open_keyboard(std::move(start), true);
        p.holding = holding;
        p.held_item = held;
        return;
    }
    p.market.editing = true;
    p.edit_text = std::move(start);
    // The row is found by the action it carries, so the focus lands on the row that belongs to the
    // field being edited.
    p.focus_row_with_action(play::row::MarketRow{action});
    p.editing = 1;
}

// The pointer leads into the snapshot's own list, so use it before that list changes. Null means
// the player's snapshot has no such item.
const Item* item_with_id(const play::Play& p, std::int64_t id) {
    for (const Item& item : p.snapshot.items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

// A price the form must hold: a number of at least 1. A price or bid below 1 is refused here
// like text that is no number, so a plainly wrong offer never reaches the world.
std::optional<std::int64_t> price(const MarketState& m, std::uint8_t key) {
    const std::optional<std::int64_t> v = field_as_integer(m.fields, key);
    if (!v || *v < 1) return std::nullopt;
    return v;
}

// False when the action ends without a rebuild of the rows.
bool apply(play::Play& p, const MarketAction& a) {
    MarketState& m = p.market;
    switch (a.kind) {
        case MarketAction::SelectPage:
            // The byte becomes an enum below, so anything past the last page is turned away first.
            // Bids has to stay the last enumerator for this test to hold.
            if (a.bytes[0] > static_cast<std::uint8_t>(MarketPage::Bids)) return false;
            select_page(p, static_cast<MarketPage>(a.bytes[0]));
            return true;
        case MarketAction::EditField: edit_field(p, a); return true;
        case MarketAction::ReadMail: send_request(p, Request{Request::Read{signed_id(a.id)}}); return true;
        case MarketAction::ToggleAttachment: {
            // Removal is tried before the cap is looked at, so a full list can still be shortened.
            // A new id past the cap is ignored and the rows are rebuilt all the same.
            const auto found = std::ranges::find(m.attached, a.id);
            if (found != m.attached.end()) {
                m.attached.erase(found);
            } else if (m.attached.size() < m.panel.attachments) {
                m.attached.push_back(a.id);
            }
            return true;
        }
        case MarketAction::MailTakeStack:
        case MarketAction::MailTakeAll:
        case MarketAction::MailTakeCoin:
        case MarketAction::MailSendBack:
        case MarketAction::MailDelete: {
            if (!m.mail) return true;
            // The letter and its version come from the open mail and not from the action. The
            // action's id matters only for MailTakeStack, where it names the stack to take.
            const std::int64_t id = m.mail->header.id;
            const std::int64_t version = m.mail->header.version;
            switch (a.kind) {
                case MarketAction::MailTakeStack: send_request(p, Request{Request::TakeStack{id, version, signed_id(a.id)}}); break;
                case MarketAction::MailTakeAll: send_request(p, Request{Request::TakeAll{id, version}}); break;
                case MarketAction::MailTakeCoin: send_request(p, Request{Request::TakeCoin{id, version}}); break;
                case MarketAction::MailSendBack: send_request(p, Request{Request::SendBack{id, version}}); break;
                // The outer case labels let only five kinds in, so what is left here is
                // MailDelete. A new mail kind added to those labels needs its own case, or it
                // would delete the letter.
                default: send_request(p, Request{Request::Delete{id, version}}); break;
            }
            return true;
        }
        case MarketAction::SendMail: {
            std::int64_t coin = 0;
            // A blank coin field means no coin and sends 0. Text that is present but unreadable
            // stops the letter instead of quietly sending it without the money.
            if (!field_text(m.fields, field::kCoin).empty()) {
                const std::optional<std::int64_t> v = field_as_integer(m.fields, field::kCoin);
                // A negative coin is no sum to send, as a price below 1 is none to ask.
                if (!v || *v < 0) {
                    p.snapshot.error = kNotAvailable;
                    return false;
                }
                coin = *v;
            }
            Request::Send send{field_text(m.fields, field::kRecipient), field_text(m.fields, field::kSubject),
                               field_text(m.fields, field::kBody), coin, {}};
            // Walking the snapshot rather than the attached ids gives each stack its present
            // version. It also drops ids that are no longer held, and the stacks go out in
            // snapshot order, not in the order they were attached.
            for (const Item& item : p.snapshot.items) {
                if (std::ranges::find(m.attached, static_cast<std::uint64_t>(item.id)) != m.attached.end()) {
                    send.stacks.emplace_back(item.id, item.version);
                }
            }
            send_request(p, Request{std::move(send)});
            return true;
        }
        case MarketAction::SetClass:
            m.class_filter = a.bytes[0] != 0 ? std::optional<std::uint8_t>(a.bytes[1]) : std::nullopt;
            // Results of another class start over at the first page. This must come before search,
            // which copies the page number into its query.
            m.results_page = 0;
            search(p);
            return true;
        case MarketAction::SetResultsPage:
            m.results_page = a.number;
            search(p);
            return true;
        case MarketAction::SetDuration: m.duration = a.bytes[0]; return true;
        case MarketAction::StepField: step_field(m, a.bytes[0], a.bytes[1] != 0); return true;
        case MarketAction::ListItem: {
            // Without a chosen item the action ends quietly and sets no error, unlike a bad price
            // further down.
            if (p.holding != 1) return false;
            const Item* item = item_with_id(p, signed_id(p.held_item));
            if (!item) return false;
            const std::optional<std::int64_t> start = price(m, field::kStart);
            std::optional<std::int64_t> buyout;
            bool refused = !start;
            // An empty buyout is a listing without one. Any other text must be a valid price, so
            // "x" or "0" refuses the whole listing rather than dropping the buyout.
            if (!field_text(m.fields, field::kBuyout).empty()) {
                buyout = price(m, field::kBuyout);
                refused = refused || !buyout;
            }
            if (refused) {
                p.snapshot.error = kNotAvailable;
                return false;
            }
            send_request(p, Request{Request::List{item->id, item->version, *start, buyout, m.duration}});
            return true;
        }
        case MarketAction::BidOnListing: {
            const std::optional<std::int64_t> amount = price(m, field::kBid);
            if (!amount) {
                p.snapshot.error = kNotAvailable;
            } else {
                send_request(p, Request{Request::Bid{signed_id(a.id), signed_id(a.version), *amount}});
            }
            return true;
        }
        case MarketAction::BuyoutListing:
            send_request(p, Request{Request::Buyout{signed_id(a.id), signed_id(a.version)}});
            return true;
        case MarketAction::CancelListing:
            send_request(p, Request{Request::Cancel{signed_id(a.id), signed_id(a.version)}});
            return true;
        case MarketAction::BuyGood: {
            if (!m.vendor) return false;
            const std::optional<std::int64_t> wanted = field_as_integer(m.fields, field::kQuantity);
            // Anything that is not a count of at least 1 buys one. There is no upper bound on this
            // side, so 99 is sent as 99.
            const std::int64_t quantity = wanted && *wanted >= 1 ? *wanted : 1;
            send_request(p, Request{Request::VendorBuy{m.vendor->resident, a.number, quantity}});
            return true;
        }
        case MarketAction::SellItem: {
            if (!m.vendor) return false;
            const Item* item = item_with_id(p, signed_id(a.id));
            // The floor of 1 keeps the bounds of the clamp below in order, which std::clamp
            // requires. With a stack of 7, a field of 99 sells 7 and a field of 0 sells 1; an item
            // not in the snapshot sells 1.
            const std::int64_t stack = item ? std::max<std::int64_t>(item->quantity, 1) : 1;
            const std::int64_t quantity = std::clamp<std::int64_t>(field_as_integer(m.fields, field::kQuantity).value_or(1), 1, stack);
            send_request(p, Request{Request::VendorSell{m.vendor->resident, signed_id(a.id), signed_id(a.version), quantity}});
            return true;
        }
        case MarketAction::BuyBack:
            if (!m.vendor) return false;
            send_request(p, Request{Request::VendorBuyBack{m.vendor->resident, a.number}});
            return true;
        default: return false;  // a listing or a letter line only shows
    }
}

}  // namespace

void send_request(play::Play& p, ServiceRequest request) {
    MarketState& m = p.market;
    if (!idle(m)) return;
    // The number is taken only after the idle check, so a dropped request does not use one up.
    m.last_request = next_request_number(m.last_request);
    auto [sender, receiver] = channel::oneshot<MarketReply>();
    // The command gets a copy of the request, and pending takes the original by move on the next
    // statement. Swapping the two would send an emptied request. The sender travels with the
    // command while pending keeps the receiver for the reply.
    p.outgoing_commands.emplace_back(world_client::command::Service{MarketRequest{m.last_request, request}, std::move(sender)});
    m.pending = pending::Request{std::move(request), std::move(receiver)};
}

void issue(play::Play& p, const MarketAction& action) {
    if (!idle(p.market)) return;
    // The last refusal is cleared once the action is sure to be tried. An action dropped because a
    // request is pending leaves it on show.
    p.market.refusal.reset();
    if (apply(p, action)) p.rebuild_rows();
}

void select_page(play::Play& p, MarketPage page) {
    MarketState& m = p.market;
    m.page = page;
    p.focus = 0;
    if (page == MarketPage::Sell) {
        // The sell page works with the items panel open, and any earlier hold is let go so that
        // ListItem cannot list an item chosen before the page was entered.
        p.item_overlay = 1;
        p.keyboard_open = 0;
        p.holding = 0;
        p.held_item = 0;
        p.item_mode = 0;
        p.split_count = 0;
        // Only a missing start is filled in, so a price typed earlier survives leaving the page
        // and coming back.
        if (!m.fields.contains(field::kStart)) m.fields[field::kStart] = "10";
        m.duration = 1;
        // The item to sell is picked in the items panel.
        p.panel = play::panel_kind::Items{};
    } else {
        p.item_overlay = 0;
        p.keyboard_open = 0;
        // Only the items panel is swapped back for the market; any other panel is left as it is.
        if (std::holds_alternative<play::panel_kind::Items>(p.panel)) p.panel = play::panel_kind::Market{};
    }
    switch (page) {
        case MarketPage::Mailbox: send_request(p, Request{Request::Inbox{}}); break;
        case MarketPage::Browse: search(p); break;
        case MarketPage::Listings: send_request(p, Request{Request::MyListings{}}); break;
        case MarketPage::Bids: send_request(p, Request{Request::MyBids{}}); break;
        default: break;
    }
}

void search(play::Play& p) {
    MarketState& m = p.market;
    if (!idle(m)) return;
    // No list means no filter by name, while an empty list means a filter that matched no item.
    // The query has to keep the two apart, so the list is created only when there is text.
    std::optional<std::vector<std::uint32_t>> codes;
    if (!lower_trimmed(field_text(m.fields, field::kSearch)).empty()) {
        codes.emplace();
        CodeCursor cursor(p.item_names, field_text(m.fields, field::kSearch));
        while (const std::optional<std::uint32_t> code = next_matching_code(cursor)) codes->push_back(*code);
    }
    m.last_request = next_request_number(m.last_request);
    auto [sender, receiver] = channel::oneshot<AuctionPage>();
    p.outgoing_commands.emplace_back(world_client::command::AuctionSearch{
        AuctionQuery{m.last_request, m.class_filter, std::move(codes), m.results_page}, std::move(sender)});
    m.pending = pending::Search{std::move(receiver)};
}

std::optional<std::int64_t> field_as_integer(const std::map<std::uint8_t, std::string>& fields, std::uint8_t key) {
    const auto found = fields.find(key);
    if (found == fields.end()) return std::nullopt;
    std::string_view text = found->second;
    const bool negative = !text.empty() && text.front() == '-';
    // One sign at most is removed, and from_chars takes no plus sign, which is why it goes here.
    // In "+-5" the minus is left over and fails the digit test.
    if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // The digits are read with their sign so that the most negative value fits.
    const std::string signed_digits = negative ? "-" + std::string(text) : std::string(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
    // Digits alone can still be too large for 64 bits, and from_chars reports that as an error.
    // Such text counts as no number and is not cut to the limit.
    if (error != std::errc{} || end != signed_digits.data() + signed_digits.size()) return std::nullopt;
    return value;
}

std::string field_text(const std::map<std::uint8_t, std::string>& fields, std::uint8_t key) {
    const auto found = fields.find(key);
    return found == fields.end() ? std::string{} : found->second;
}

// The cursor keeps iterators into the caller's map, so the map must outlive it. The text is copied
// and lower-cased once, not for every name.
CodeCursor::CodeCursor(const std::map<std::uint32_t, std::string>& names, std::string_view text)
    : at_(names.begin()), end_(names.end()), text_(lower_trimmed(text)) {}

std::optional<std::uint32_t> next_matching_code(CodeCursor& cursor) {
    while (cursor.at_ != cursor.end_) {
        // The cursor moves on before the name is tested, so the next call resumes after a returned
        // code. Codes come in ascending order, as the map is sorted by them.
        const auto& [code, name] = *cursor.at_++;
        if (cursor.text_.empty() || qm::text::lower_case(name).find(cursor.text_) != std::string::npos) return code;
    }
    return std::nullopt;
}

}  // namespace qm::market
