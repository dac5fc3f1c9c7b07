// The list sheet's picture: the card and what does not depend on a row first, then one group
// per hit region in hit order.

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm_client/play/list_sheet/list_sheet.hpp"
#include "qm_client/play/list_sheet/sheet_rows.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_render/front/rounded.hpp"

namespace qm::list_sheet {

namespace {

using front::Colour;
using market::MarketAction;
using market::MarketPage;
using text::FontChoice;

// The in-world interface's colours that the sheet uses, day and night.
struct Inks {
    // The two tables below fill these fields by position, so a colour added, removed or moved here
    // has to change in both at the same place. Colours are red, green, blue and alpha from 0 to 1;
    // the edges and the shadow are partly transparent.
    Colour fill_hover, fill_button, ink, ink_soft, ink_muted, edge_disabled, edge, accent, accent_ink, warning,
        fill_pressed, highlight, shadow;
    float shadow_y = 0.0f;
    float shadow_blur = 0.0f;
};

// Pressed fill and highlight are equal by day, but not at night, so they cannot be merged into one
// colour.
constexpr Inks kDayInks{{0.957f, 0.945f, 0.898f, 1.0f}, {0.910f, 0.902f, 0.847f, 1.0f}, {0.141f, 0.200f, 0.165f, 1.0f},
                        {0.341f, 0.400f, 0.349f, 1.0f}, {0.427f, 0.486f, 0.439f, 1.0f}, {0.416f, 0.475f, 0.404f, 0.282f},
                        {0.369f, 0.439f, 0.388f, 0.533f}, {0.157f, 0.365f, 0.318f, 1.0f}, {0.957f, 0.945f, 0.898f, 1.0f},
                        {0.620f, 0.227f, 0.204f, 1.0f}, {0.831f, 0.886f, 0.827f, 1.0f}, {0.831f, 0.886f, 0.827f, 1.0f},
                        {0.078f, 0.133f, 0.110f, 0.180f}, 3.0f, 12.0f};
constexpr Inks kNightInks{{0.137f, 0.180f, 0.157f, 1.0f}, {0.180f, 0.239f, 0.208f, 1.0f}, {0.953f, 0.941f, 0.882f, 1.0f},
                          {0.694f, 0.753f, 0.698f, 1.0f}, {0.533f, 0.600f, 0.545f, 1.0f}, {0.651f, 0.714f, 0.639f, 0.220f},
                          {0.651f, 0.714f, 0.639f, 0.361f}, {0.553f, 0.796f, 0.725f, 1.0f}, {0.094f, 0.137f, 0.118f, 1.0f},
                          {0.878f, 0.478f, 0.447f, 1.0f}, {0.306f, 0.286f, 0.216f, 1.0f}, {0.180f, 0.239f, 0.208f, 1.0f},
                          {0.016f, 0.039f, 0.031f, 0.451f}, 5.0f, 18.0f};
// Fully transparent, passed where a box should have no fill or no border.
constexpr Colour kNone{0.0f, 0.0f, 0.0f, 0.0f};
constexpr std::uint8_t kChevronRight = 22;

front::Rect to_front(const Rect& r) { return {r.x, r.y, r.width, r.height}; }


// Queues one text for the frame. The text is copied, so callers may pass temporaries such as a
// looked-up string. Alignment 0 is for text that starts at the rectangle's left, 1 for centred
// chip labels and 2 for text that ends at the right edge. Without a clip the item's clip is left
// unset, and nothing here cuts it.
void text_at(front::FrontFrame& f, std::string_view text, const Rect& r, float size, FontChoice font,
             const Colour& colour, bool wrap = false, std::uint8_t align = 0, std::optional<Rect> clip = std::nullopt,
             float spacing = 0.0f) {
    front::FrontText item;
    item.text = std::string(text);
    item.rect = to_front(r);
    item.colour = colour;
    if (clip) item.clip = to_front(*clip);
    item.size = size;
    item.letter_spacing = spacing;
    item.wrap = wrap;
    item.align = align;
    item.font = font;
    f.texts.push_back(std::move(item));
}

void box(front::FrontFrame& f, const Rect& r, float radius, const Colour& fill, const Colour& border, float width) {
    f.surfaces.push_back(front::rounded_surface(to_front(r), radius, fill, border, width));
}

// A hairline rule: square, filled, no outline.
void rule(front::FrontFrame& f, const Rect& r, const Inks& k) { box(f, r, 0.0f, k.edge_disabled, kNone, 0.0f); }

// Areas that do not meet give a size of zero, not a negative one: spans 0 to 10 and 20 to 30 give
// x = 20 and width max(10 - 20, 0) = 0.
Rect intersect(const Rect& a, const Rect& b) {
    const float x = std::max(a.x, b.x);
    const float y = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    return {x, y, std::max(right - x, 0.0f), std::max(bottom - y, 0.0f)};
}

// One line of text centred on a y at its size.
Rect centred(float x, float centre, float width, float size) { return {x, centre - 0.7f * size, width, 1.4f * size}; }

// Actions carry unsigned ids and the data signed ones, hence the cast. Null means the mail is not
// in the inbox, and the caller then draws the row without its content. The pointer refers into the
// play's own list.
const MailHeader* header_with(const play::Play& p, std::uint64_t id) {
    for (const MailHeader& h : p.market.inbox) {
        if (static_cast<std::uint64_t>(h.id) == id) return &h;
    }
    return nullptr;
}

const Listing* listing_with(const play::Play& p, std::uint64_t id) {
    for (const Listing& l : p.market.rows) {
        if (static_cast<std::uint64_t>(l.id) == id) return &l;
    }
    return nullptr;
}

// Null when the item is not in the snapshot; the attachment chip then keeps the row's own label.
const Item* item_with(const play::Play& p, std::uint64_t id) {
    for (const Item& i : p.snapshot.items) {
        if (static_cast<std::uint64_t>(i.id) == id) return &i;
    }
    return nullptr;
}

// The lowest bid the auction takes next: one copper over the highest, or the start price.
std::int64_t next_bid(const Listing& l) {
    // With a start of 120 and no bid the result is 120; with a highest bid of 300 it is 301. At
    // the largest value it stays put, since adding one would overflow.
    if (!l.current) return l.start;
    return *l.current == std::numeric_limits<std::int64_t>::max() ? *l.current : *l.current + 1;
}

struct RowState {
    bool focused = false;
    bool pressed = false;
};

// Holds references to locals of draw and to the play, so it must not outlive that call. The scale
// u is the fitted one from the layout, not the scale that the caller asked for.
struct Context {
    const play::Play& play;
    front::FrontFrame& frame;
    const ListSheetLayout& l;
    const Inks& k;
    float u = 1.0f;
    bool day = false;
};

// Placed from the right inwards: coin, then details, then the sender, and the subject takes what
// is left. Each step needs the width of the one before, so the order cannot be changed.
void draw_mail_row(const Context& c, const MailHeader& h, const Rect& r) {
    const float u = c.u;
    const panels::PanelCanvas canvas{c.frame};
    const float centre = r.y + r.height / 2.0f;
    const float right = r.x + r.width - 10.0f * u;
    float reserve = 0.0f;
    // push_coin returns the width it used. Together with a gap of 8 units this pushes the details
    // to the left; a mail without coin reserves nothing.
    if (h.coin >= 1) reserve = canvas.push_coin(h.coin, right, centre, 13.0f * u, c.day) + 8.0f * u;
    // Whole hours, rounded down: 90000 seconds are 25 hours, and anything under an hour shows 0. A
    // negative time is treated as 0.
    std::string details = strings::text_with("mail_hours", {{"hours", std::to_string(std::max<std::int64_t>(h.seconds_left, 0) / 3600)}});
    // One stack has its own wording, two or more are counted, and none adds nothing.
    if (h.stacks == 1) {
        details += " · " + strings::text("mail_stack");
    } else if (h.stacks >= 2) {
        details += " · " + strings::text_with("mail_stacks", {{"stacks", std::to_string(h.stacks)}});
    }
    // Measured with the same size and font as the text drawn below; if the two differed, the
    // details would no longer end at the coin.
    const float dw = width_of(details, 13.0f * u, FontChoice::InterRegular) + 2.0f;
    const float dx = right - reserve - dw;
    text_at(c.frame, details, centred(dx, centre, dw, 13.0f * u),
            13.0f * u, FontChoice::InterRegular, c.k.ink_soft, false, 0, r);
    // A mail without a sender is shown as coming from the auctioneer.
    const std::string sender = h.sender ? *h.sender : strings::text("service_auctioneer");
    // What remains between the left padding and the details, less a gap of 12 units. It stays at
    // least 1, so a very narrow row never gives a negative width.
    const float room = std::max(dx - r.x - 10.0f * u - 12.0f * u, 1.0f);
    const float sw = std::min(width_of(sender, 15.0f * u, FontChoice::InterSemiBold) + 2.0f, room);
    text_at(c.frame, sender, centred(r.x + 10.0f * u, centre, sw, 15.0f * u),
            15.0f * u, FontChoice::InterSemiBold, c.k.ink, false, 0, r);
    // A long subject is cut 8 units before the details instead of running beneath them.
    const Rect subject_clip = intersect(r, {r.x, r.y, std::max(dx - 8.0f * u - r.x, 0.0f), r.height});
    text_at(c.frame, " · " + h.subject, centred(r.x + 10.0f * u + sw, centre, std::max(room - sw, 1.0f), 15.0f * u),
            15.0f * u, FontChoice::InterRegular, c.k.ink, false, 0, subject_clip);
}

// The five column positions are the edges of four columns, so cell i lies between edges i and i +
// 1. They come from the layout and are shared with the header, which keeps the texts under their
// headings.
void draw_listing_row(const Context& c, const Listing& listing, const Rect& r) {
    const float u = c.u;
    const panels::PanelCanvas canvas{c.frame};
    const std::array<float, 5>& col = c.l.column_x;
    const float centre = r.y + r.height / 2.0f;
    const auto name = c.play.item_names.find(listing.code);
    // An item whose name is not known is shown by its code number.
    std::string label = name != c.play.item_names.end() ? name->second : std::to_string(listing.code);
    if (listing.quantity >= 2) label += " × " + std::to_string(listing.quantity);
    const Rect clip{r.x, r.y, c.l.list_box.width, r.height};
    text_at(c.frame, label, centred(col[0] + 6.0f * u, centre, std::max(col[1] - col[0] - 12.0f * u, 1.0f), 15.0f * u),
            15.0f * u, FontChoice::InterMedium, c.k.ink, false, 0, clip);
    constexpr std::array<std::string_view, 4> kTimes{"market_short", "market_medium", "market_long", "market_very_long"};
    // A time class above 3 shows the last text, which also keeps the index inside the array.
    text_at(c.frame, strings::text(kTimes[std::min<std::uint8_t>(listing.time_left, 3)]),
            centred(col[1] + 6.0f * u, centre, std::max(col[2] - col[1] - 12.0f * u, 1.0f), 15.0f * u),
            15.0f * u, FontChoice::InterRegular, c.k.ink, false, 0, clip);
    // Marks a missing amount. The box is 40 units wide and ends where the amount would have ended.
    const auto dash = [&](float right) {
        text_at(c.frame, "—", centred(right - 40.0f * u, centre, 40.0f * u, 15.0f * u),
                15.0f * u, FontChoice::InterRegular, c.k.ink_muted, false, 2, std::nullopt);
    };
    // On this page the bid and buyout amounts belong to the column buttons, which draw them in
    // draw_column_button. Drawing them here as well would put them down twice, so the row adds
    // only the dash for a listing without a buyout.
    if (c.play.market.page == MarketPage::Browse) {
        if (!listing.buyout) dash(c.l.content_right - 10.0f * u);
        return;
    }
    // Shows the highest bid, or the start price while nobody has bid.
    canvas.push_coin(listing.current.value_or(listing.start), col[3] - 10.0f * u, centre, 15.0f * u, c.day);
    if (listing.buyout) {
        canvas.push_coin(*listing.buyout, col[4] - 10.0f * u, centre, 15.0f * u, c.day);
    } else {
        dash(col[4] - 10.0f * u);
    }
}

// The order makes the layers: highlight, rule, content, and the focus outline last so that nothing
// of the row covers it. The action chooses the content, and rows of no special kind get their
// plain label.
void draw_list_row(const Context& c, const play::PanelRow& row, const Rect& region, std::uint8_t style, RowState s) {
    const float u = c.u;
    // The hit region of a listing row need not span the list, as its buttons have regions of their
    // own; the highlight and rule still run the full width.
    const float w = style == style::kListingRow ? c.l.list_box.width : region.width;
    const Rect r{region.x, region.y, w, region.height};
    if (s.focused || s.pressed) box(c.frame, r, 0.0f, c.k.highlight, kNone, 0.0f);
    // Never thinner than one pixel, so the line does not fade away at small scales.
    rule(c.frame, {r.x, r.y + r.height - u, w, std::max(u, 1.0f)}, c.k);
    const MarketAction* a = market_action(row);
    const float centre = r.y + r.height / 2.0f;
    if (a != nullptr && a->kind == MarketAction::ReadMail) {
        if (const MailHeader* h = header_with(c.play, a->id)) draw_mail_row(c, *h, r);
    } else if (a != nullptr && a->kind == MarketAction::ShowListing) {
        if (const Listing* listing = listing_with(c.play, a->id)) draw_listing_row(c, *listing, r);
    } else if (flies(row)) {
        text_at(c.frame, row.label, centred(r.x + 10.0f * u, centre, std::max(w - 40.0f * u, 1.0f), 15.0f * u),
                15.0f * u, FontChoice::InterMedium, c.k.ink, false, 0, r);
        front::FrontMark mark;
        // The mark is 16 units square. Its right edge is 10 units inside the row, and taking 8
        // from the centre puts it in the middle of the height.
        mark.position = {r.x + w - 10.0f * u - 16.0f * u, centre - 8.0f * u};
        mark.size = 16.0f * u;
        mark.colour = c.k.ink_soft;
        mark.kind = kChevronRight;
        c.frame.marks.push_back(mark);
    } else {
        text_at(c.frame, row.label, centred(r.x + 10.0f * u, centre, std::max(w - 20.0f * u, 1.0f), 15.0f * u),
                15.0f * u, FontChoice::InterRegular, c.k.ink, false, 0, r);
    }
    if (s.focused) box(c.frame, r, 0.0f, kNone, c.k.accent, 2.0f * u);
}

// Used for the buttons that stand in a listing's columns. A bid shows the amount it would place
// and a buyout its price; a button left without an amount gets the cancel text.
void draw_column_button(const Context& c, const MarketAction& a, const Rect& r, RowState s) {
    const float u = c.u;
    // At rest there is no box, so the amount reads like part of the row.
    if (s.focused || s.pressed) {
        box(c.frame, r, r.height / 2.0f, c.k.fill_button, s.focused ? c.k.accent : c.k.edge, s.focused ? 2.0f * u : u);
    }
    const Listing* listing = listing_with(c.play, a.id);
    const float centre = r.y + r.height / 2.0f;
    std::optional<std::int64_t> amount;
    if (listing != nullptr && a.kind == MarketAction::BidOnListing) amount = next_bid(*listing);
    if (listing != nullptr && a.kind == MarketAction::BuyoutListing) amount = listing->buyout;
    if (amount) {
        panels::PanelCanvas{c.frame}.push_coin(*amount, r.x + r.width - 6.0f * u, centre, 15.0f * u, c.day);
        return;
    }
    text_at(c.frame, strings::text("auction_cancel_key"), centred(r.x, centre, std::max(r.width - 6.0f * u, 1.0f), 15.0f * u),
            15.0f * u, FontChoice::InterSemiBold, c.k.accent, false, 2, std::nullopt);
}

void draw_chip(const Context& c, const play::PanelRow& row, const MarketAction& a, const Rect& r, RowState s) {
    const float u = c.u;
    const market::MarketState& m = c.play.market;
    bool selected = false;
    if (a.kind == MarketAction::SetClass) {
        // A first byte of 0 marks the chip for no class filter, selected while no filter is set.
        // Otherwise the second byte is the class, and comparing it with an empty filter is false,
        // so at most one meaning applies.
        selected = a.bytes[0] == 0 ? !m.class_filter.has_value() : m.class_filter == a.bytes[1];
    } else if (a.kind == MarketAction::ToggleAttachment) {
        selected = std::ranges::find(m.attached, a.id) != m.attached.end();
    }
    // Selected wins over pressed for the fill. Focus shows only in the border, so a chip that is
    // both selected and focused has fill and border in the same accent colour.
    box(c.frame, r, r.height / 2.0f, selected ? c.k.accent : s.pressed ? c.k.fill_pressed : c.k.fill_button,
        s.focused ? c.k.accent : c.k.edge, s.focused ? 2.0f * u : u);
    // The amount takes the place of the label. It is read from the open letter, and without one
    // the chip falls through to its text.
    if (a.kind == MarketAction::MailTakeCoin && m.mail) {
        panels::PanelCanvas{c.frame}.push_coin(m.mail->header.coin, r.x + r.width - 14.0f * u, r.y + r.height / 2.0f,
                                               13.0f * u, c.day);
        return;
    }
    std::string label = row.label;
    if (a.kind == MarketAction::ToggleAttachment) {
        if (const Item* item = item_with(c.play, a.id)) label = c.play.slot_text(item);
    }
    // A line height of 1.35 times the text size, 17.55 units, is used to centre the label by its
    // height.
    const float lh = 1.35f * 13.0f * u;
    text_at(c.frame, label, {r.x + 8.0f * u, r.y + (r.height - lh) / 2.0f, r.width - 16.0f * u, lh},
            13.0f * u, FontChoice::InterMedium, selected ? c.k.accent_ink : c.k.ink, false, 1, r);
}

// Draws one input in one of three forms: a form field with its label above, a search box with a
// glass, or a bar field with its label to the left. The box b starts as the whole region and may
// shrink, so what follows the choice of form measures from b, not r.
void draw_field(const Context& c, const MarketAction& a, const Rect& r, std::uint8_t style, RowState s) {
    static constexpr std::array<std::string_view, 9> kLabels{"mail_to",       "mail_subject", "mail_body",
                                                             "mail_coin",     "auction_name", "auction_bid",
                                                             "auction_start", "auction_buyout", "vendor_count"};
    const float u = c.u;
    // One number serves three purposes: the index of the label, the key into the stored fields and
    // the value compared with the field being edited. The order of kLabels therefore has to match
    // the field numbers.
    const std::uint8_t key = a.bytes[0];
    const market::MarketState& m = c.play.market;
    const bool editing = m.editing && c.play.form_field == key;
    std::string value;
    // While a field is edited its live text is in edit_text, and the stored value may be behind. A
    // field with nothing stored is shown empty.
    if (editing) {
        value = c.play.edit_text;
    } else if (const auto found = m.fields.find(key); found != m.fields.end()) {
        value = found->second;
    }
    Rect b = r;
    float radius = b.height / 2.0f;
    if (style == style::kFieldBox) {
        if (key < kLabels.size()) {
            // The label lies above the region, from 18 to 2 units over its top, so the layout has
            // to leave that space free.
            text_at(c.frame, strings::text(kLabels[key]), {r.x, r.y - 18.0f * u, r.width, 16.0f * u},
                    12.0f * u, FontChoice::InterSemiBold, c.k.ink_soft, false, 0, std::nullopt, u);
        }
        radius = 7.7f * u;
    } else if (style == style::kBarField) {
        const std::string label = strings::text("auction_bid");
        const float lw = width_of(label, 15.0f * u, FontChoice::InterMedium) + 8.0f * u;
        text_at(c.frame, label, {r.x, r.y + (r.height - 21.0f * u) / 2.0f, lw, 21.0f * u},
                15.0f * u, FontChoice::InterMedium, c.k.ink);
        // The label takes its measured width from the left of the region, and the box keeps the
        // rest, at least 1 wide.
        b.x += lw;
        b.width = std::max(b.width - lw, 1.0f);
    }
    box(c.frame, b, radius, s.pressed ? c.k.fill_button : c.k.fill_hover, s.focused || editing ? c.k.accent : c.k.edge,
        s.focused || editing ? 2.0f * u : u);
    float tx = b.x + 12.0f * u;
    if (style == style::kSearchBox) {
        const float d = std::max(0.32f * b.height, 6.0f * u);
        const float cx = tx + d / 2.0f;
        const float cy = b.y + b.height / 2.0f - 0.12f * d;
        box(c.frame, {cx - d / 2.0f, cy - d / 2.0f, d, d}, d / 2.0f, kNone, c.k.ink_soft, 1.5f * u);
        front::FrontLine handle;
        handle.colour = c.k.ink_soft;
        // The ring has radius 0.5 d. A step of 0.36 d on both axes is about 0.51 d from its
        // centre, so the handle starts just at the ring's edge.
        handle.from = {cx + 0.36f * d, cy + 0.36f * d};
        handle.to = {cx + 0.72f * d, cy + 0.72f * d};
        handle.width = 1.5f * u;
        c.frame.over_lines.push_back(handle);
        // The text and the caret start to the right of the glass.
        tx += d + 10.0f * u;
    }
    // Height alone tells a text area from a single line: over 50 units the text wraps and starts
    // at the top.
    const bool multi_line = b.height > 50.0f * u;
    const float text_w = b.x + b.width - tx - 10.0f * u;
    if (editing && !multi_line) {
        // The caret follows the measured text but stops 8 units before the box's right edge, so it
        // stays visible when the text is longer than the box.
        const float x = std::min(tx + width_of(value, 15.0f * u, FontChoice::InterRegular) + 1.5f * u, b.x + b.width - 8.0f * u);
        front::FrontLine caret;
        caret.colour = c.k.accent;
        caret.from = {x, b.y + 0.24f * b.height};
        caret.to = {x, b.y + 0.76f * b.height};
        caret.width = 1.5f * u;
        c.frame.over_lines.push_back(caret);
    }
    // Measuring the width of one line does not say where wrapped text ends, so here the caret is a
    // character at the end of the text and wraps with it.
    if (editing && multi_line) value += "|";
    const Rect at = multi_line ? Rect{tx, b.y + 9.0f * u, text_w, b.height - 14.0f * u}
                               : Rect{tx, b.y + (b.height - 21.0f * u) / 2.0f, text_w, 21.0f * u};
    if (!value.empty()) {
        text_at(c.frame, value, at, 15.0f * u, FontChoice::InterRegular, c.k.ink, multi_line, 0, b);
    } else if (style == style::kSearchBox && !editing) {
        text_at(c.frame, strings::text("auction_name"), at, 15.0f * u, FontChoice::InterRegular, c.k.ink_muted, false, 0, b);
    }
}

void draw_reading(const Context& c, const play::PanelRow& row, bool first, const Rect& r, RowState s) {
    const float u = c.u;
    // Text, size and font come from the same helper for all reading rows; only the colour is
    // chosen here, with the full ink kept for letters.
    const LetterText t = letter_text(c.play, row, first, u);
    const bool letter = c.play.market.page == MarketPage::Letter;
    text_at(c.frame, t.text, r, t.size, t.font, letter ? c.k.ink : c.k.ink_soft, true, 0, std::nullopt);
    if (s.focused) box(c.frame, r, 4.0f * u, kNone, c.k.accent, 2.0f * u);
}

}  // namespace

// Lays out the sheet afresh from the frame's viewport and the play, then draws the card, the fixed
// parts and the rows. Surfaces are added in the order they should lie, so the card has to come
// before the rest.
void draw(const play::Play& play, const panels::PanelCanvas& canvas, float scale) {
    front::FrontFrame& f = canvas.frame;
    f.world_style = true;  // the sheet's controls take the in-world look
    const ListSheetLayout l = layout_fitted(play, {f.viewport[0], f.viewport[1]}, scale);
    // The layout may settle on another scale than the one passed in, and its rectangles are
    // measured in that one. Using the parameter below would make texts and paddings disagree with
    // their boxes.
    const float u = l.scale;
    const bool day = f.day;
    const Inks& k = day ? kDayInks : kNightInks;
    const Context c{play, f, l, k, u, day};

    // The card and what does not depend on a row.
    front::FrontSurface card;
    card.rect = to_front(l.sheet_box);
    card.radius = 14.0f * u;
    card.fill = k.fill_hover;
    card.border = k.edge_disabled;
    card.border_width = std::max(u, 1.0f);
    card.shadow = front::SurfaceShadow{k.shadow, {0.0f, k.shadow_y}, k.shadow_blur};
    card.shape = 1;
    f.surfaces.push_back(std::move(card));
    if (!l.tabs.empty()) {
        const Rect& first = l.tabs.front().rect;
        // The rule runs the width of the list, not just of the tabs, along the bottom edge of the
        // tab line.
        rule(f, {first.x, first.y + first.height - u, l.list_box.width, u}, k);
        std::vector<panels::TabLabel> tabs;
        for (const SheetTab& t : l.tabs) tabs.push_back(panels::TabLabel{t.label, to_front(t.rect), t.selected != 0});
        canvas.push_tabs(tabs, day, u);
    }
    if (l.overline) {
        text_at(f, *l.overline, l.overline_box,
                12.0f * u, FontChoice::InterSemiBold, k.ink_soft, false, 0, std::nullopt, 1.2f * u);
    }
    text_at(f, l.title, l.title_box, 26.0f * u, FontChoice::SerifSemibold, k.ink, true);
    if (l.message) text_at(f, *l.message, l.message_box, 13.0f * u, FontChoice::InterMedium, k.warning, true);
    if (l.columns) {
        const std::array<float, 5>& col = *l.columns;
        const std::array<std::string_view, 4> keys{"auction_item", "auction_time", "auction_bid", "auction_buyout_column"};
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Item and time are aligned left and the two amounts right, as in the rows. The last
            // heading uses i + 1 = 4, the fifth edge.
            text_at(f, strings::text(keys[i]),
                    {col[i] + 6.0f * u, l.header_box.y + 4.0f * u, col[i + 1] - col[i] - 12.0f * u, 28.0f * u},
                    13.0f * u, FontChoice::InterRegular, k.ink_soft, false, static_cast<std::uint8_t>(i < 2 ? 0 : 2));
        }
        rule(f, {l.header_box.x, l.header_box.y + l.header_box.height - u, l.header_box.width, std::max(u, 1.0f)}, k);
    }
    // The note is drawn without a clip, so it appears only when it lies wholly inside the list,
    // with half a pixel allowed for rounding. Scrolled partly out, it would otherwise run over its
    // neighbours.
    if (l.empty_note && l.empty_box.y >= l.list_box.y - 0.5f &&
        l.empty_box.y + l.empty_box.height <= l.list_box.y + l.list_box.height + 0.5f) {
        text_at(f, *l.empty_note, l.empty_box, 15.0f * u, FontChoice::InterRegular, k.ink_muted, true);
    }
    if (l.bottom_rule) rule(f, {l.list_box.x, l.bottom_rule_y, l.list_box.width, std::max(u, 1.0f)}, k);
    if (l.purse_shown && play.snapshot.coin) {
        // The amount is placed first, ending at the content's right edge, because its width
        // decides where the label to its left must end. An unknown balance draws neither.
        const float cw = canvas.push_coin(*play.snapshot.coin, l.content_right, l.bar_centre_y, 15.0f * u, day);
        const std::string label = strings::text("market_purse");
        const float lw = width_of(label, 13.0f * u, FontChoice::InterMedium);
        text_at(f, label, {l.content_right - cw - 10.0f * u - (lw + 2.0f), l.bar_centre_y - 0.7f * 13.0f * u, lw + 2.0f, 1.4f * 13.0f * u},
                13.0f * u, FontChoice::InterMedium, k.ink_soft);
    }

    // One group per hit region.
    std::optional<std::uint64_t> first_letter_line;
    // Searches the rows and not the hit regions: once the letter is scrolled, the first visible
    // line is not the first line of the letter and must not be styled as such.
    for (std::size_t i = 0; i < play.rows.size(); ++i) {
        const MarketAction* a = market_action(play.rows[i]);
        if (a != nullptr && a->kind == MarketAction::LetterLine) {
            first_letter_line = i;
            break;
        }
    }
    // Regions and styles are read by the same index, so the shorter list sets the limit.
    const std::size_t n = std::min(l.hits.size(), l.styles.size());
    for (std::size_t i = 0; i < n; ++i) {
        const SheetHitRegion& hit = l.hits[i];
        if (hit.row >= play.rows.size()) continue;
        const play::PanelRow& row = play.rows[hit.row];
        // Focus is compared by row index, but the press by action, so a press stays with its row
        // even if a rebuild has moved it.
        const RowState s{play.focus == hit.row, play.pressed.has_value() && play.pressed->action == row.action};
        const MarketAction* a = market_action(row);
        const Rect& r = hit.rect;
        // The labels of the tabs are already in the frame from push_tabs. Only the fill for focus
        // or press is added here, and the style switch is skipped.
        if (a != nullptr && a->kind == MarketAction::SelectPage) {
            if (s.focused || s.pressed) {
                box(f, {r.x + 2.0f * u, r.y + 3.0f * u, r.width - 4.0f * u, r.height - 8.0f * u}, 6.0f * u, k.fill_button, kNone, 0.0f);
            }
            continue;
        }
        const std::uint8_t style = l.styles[i].style;
        switch (style) {
            case style::kListRow:
            case style::kListingRow: draw_list_row(c, row, r, style, s); break;
            case style::kColumnButton:
                if (a != nullptr) draw_column_button(c, *a, r, s);
                break;
            case style::kChip:
                if (a != nullptr) draw_chip(c, row, *a, r, s);
                break;
            case style::kFieldBox:
            case style::kSearchBox:
            case style::kBarField:
                if (a != nullptr) draw_field(c, *a, r, style, s);
                break;
            case style::kReadingText: draw_reading(c, row, first_letter_line == hit.row, r, s); break;
            case style::kBarButton:
            case style::kBarButtonStrong: {
                // An extra value of 1 replaces the button's look with kind 2; otherwise the style
                // number itself is passed on as the kind, so the two numberings have to agree.
                const std::uint8_t kind = l.styles[i].extra == 1 ? std::uint8_t{2} : style;
                canvas.push_control(to_front(r), row.label, kind, false, s.focused, 15.0f * u);
                // Relies on push_control having just added its control at the end of the list. A
                // pressed button is shown through the hovered look.
                f.controls.back().hovered = s.pressed;
                break;
            }
            default: break;
        }
    }
}

}  // namespace qm::list_sheet
