/*
 * Builds the list of rows for the open panel and the links that move the focus between them.
 * Play::rebuild_rows clears the rows and picks one builder by panel kind; the builder pushes rows
 * in display order, and apart from the flight builder the ones here then call link_rows, which
 * joins them in a ring and adds the routes through the on-screen keyboard. Some builders overwrite
 * single links afterwards, so linking has to come first. Links, focus and hover are plain row
 * indices, so focus and hover are checked again once the row count has changed.
 */
#include "qm_client/play/rows.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "qm_client/front/entry_field.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/result.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::play {

namespace pi = play_intent;

namespace keyboard {
namespace {

// Decodes UTF-8 into code points. A byte that does not decode is skipped on its own and decoding
// resumes at the next one, so a bad byte costs no valid characters after it. A successful decode
// has to move pos itself, because the loop steps it only on failure.
std::vector<char32_t> characters_of(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::optional<char32_t> c = text_rules::decode_next(text, pos);
        if (!c) {
            ++pos;
            continue;
        }
        out.push_back(*c);
    }
    return out;
}

bool name_key(char32_t c) {
    if (c == U'-' || c == U'\'') return true;
    const auto code = static_cast<UChar32>(c);
    // The numeric type covers more than the digits 0 to 9: any character to which Unicode gives a
    // numeric type passes, in any script.
    return u_isUAlphabetic(code) || u_getIntPropertyValue(code, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

// Keeps the order of the layout text and drops whatever name_key refuses. Chat bypasses this
// filter and calls characters_of itself, because it needs punctuation as well.
std::vector<char32_t> keys(bool upper) {
    std::vector<char32_t> out = characters_of(strings::text(upper ? "keyboard_upper" : "keyboard_keys"));
    std::erase_if(out, [](char32_t c) { return !name_key(c); });
    return out;
}

}  // namespace keyboard

namespace {

// The vertical links treat the keys as lines of ten, so key e sits in column e % 10. The last line
// may be shorter.
constexpr std::size_t kKeyColumns = 10;
// From this many characters on, the people, form and look choices are no longer offered.
constexpr std::size_t kMostCharacters = 10;

// The navigation links are left at their PanelRow defaults here and mean nothing until a linking
// step has run.
void push(std::vector<PanelRow>& rows, std::string label, RowAction action, std::string icon = {}) {
    PanelRow r;
    r.label = std::move(label);
    r.icon = std::move(icon);
    r.action = std::move(action);
    rows.push_back(std::move(r));
}

// The key rows, then the four commands: case, space, delete (under its label) and done.
void push_keyboard(std::vector<PanelRow>& rows, const std::vector<char32_t>& keys, std::string_view delete_key) {
    // The keys must stay one unbroken run with the four commands right behind it: link_rows counts
    // the run and finds the commands by their offset from its end.
    for (const char32_t c : keys) push(rows, std::string(front::encode_char(c).view()), row::KeyboardKey{c});
    push(rows, strings::text("keyboard_case"), row::KeyboardCase{});
    push(rows, strings::text("keyboard_space"), row::KeyboardSpace{});
    push(rows, strings::text(delete_key), row::KeyboardDelete{});
    push(rows, strings::text("keyboard_done"), row::KeyboardDone{});
}

// Gives the index of the first row whose action holds Kind, or nullopt when there is none. Callers
// use the empty result to tell that an optional part, such as the keyboard, is not shown.
template <typename Kind>
std::optional<std::size_t> first_row(const std::vector<PanelRow>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (std::holds_alternative<Kind>(rows[i].action)) return i;
    }
    return std::nullopt;
}

// The character request is nested two variants deep, as a PlayIntent inside the row action. Null
// means that either level holds something else. The pointer leads into the row, so it is valid
// only while that row stays in place.
const pi::Select* select_of(const PanelRow& r) {
    const auto* request = std::get_if<PlayIntent>(&r.action);
    return request ? std::get_if<pi::Select>(request) : nullptr;
}

bool listed(const std::vector<Character>& characters, std::int64_t id) {
    return std::ranges::any_of(characters, [&](const Character& c) { return c.id == id; });
}

// Ignores case for ASCII letters only and trims nothing: "DeLeTe" matches, while "delete " with a
// trailing space fails on its length. The length test also keeps typed[i] in range.
bool is_delete_word(std::string_view typed) {
    constexpr std::string_view kWord = "delete";
    if (typed.size() != kWord.size()) return false;
    for (std::size_t i = 0; i < kWord.size(); ++i) {
        char c = typed[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kWord[i]) return false;
    }
    return true;
}

void drop_hover_outside(Play& p) {
    // Only hover mode 1 refers to a row index, so other values of hovering are left alone.
    if (p.hovering == 1 && p.hovered_row >= p.rows.size()) {
        p.hovering = 0;
        p.hovered_row = 0;
    }
}

void clamp_focus(Play& p) {
    // The empty case is handled first because size() - 1 would wrap to a huge value. With 4 rows,
    // a focus of 9 becomes 3.
    p.focus = p.rows.empty() ? 0 : std::min<std::uint64_t>(p.focus, p.rows.size() - 1);
}

// Needs pending_deletion to hold a value, which rebuild_rows checks along with a nonzero step.
// Step 1 takes the typed word, 2 shows progress, 3 reports the end, and other steps offer a retry.
void build_deletion_rows(Play& p) {
    const PendingDeletion& d = *p.pending_deletion;
    std::vector<PanelRow>& rows = p.rows;
    switch (d.step) {
        case 1:
            push(rows, strings::text("delete_type"), row::DeleteTyped{});
            // The confirm row exists only while the typed word matches, so the rows after it move
            // by one as the text changes. The links below are therefore computed from the first
            // key and not from fixed numbers.
            if (is_delete_word(d.typed)) push(rows, strings::text("delete"), row::DeleteConfirm{});
            push(rows, strings::text("cancel"), row::DeleteCancel{});
            if (p.keyboard_open != 0) push_keyboard(rows, keyboard::keys(p.keyboard_upper != 0), "keyboard_backspace");
            break;
        case 2: push(rows, strings::text_with("deleting", {{"name", d.name}}), row::DeleteProgress{}); break;
        case 3: push(rows, strings::text("ok"), row::DeleteOk{}); break;
        default:
            push(rows, strings::text("try_again"), row::DeleteRetry{});
            push(rows, strings::text("cancel"), row::DeleteCancel{});
            break;
    }
    // Lays the general links, which the block below then partly replaces. Run in the other order,
    // it would wipe out the special routes.
    p.link_rows();
    if (const std::optional<std::size_t> first_key = first_row<row::KeyboardKey>(rows)) {
        const std::size_t s = *first_key;
        std::size_t k = 0;
        while (s + k < rows.size() && std::holds_alternative<row::KeyboardKey>(rows[s + k].action)) ++k;
        const std::size_t commands = s + k;
        // link_rows sent the top key line up to the confirm or cancel row; here it goes to the
        // typed text in row 0 instead.
        for (std::size_t e = 0; e < std::min(k, kKeyColumns); ++e) rows[s + e].up = 0;
        // Row 1 is the confirm row once the word matches and the cancel row until then, so down
        // from the keyboard commands reaches whichever applies.
        for (std::size_t i = commands; i < std::min(commands + 4, rows.size()); ++i) rows[i].down = 1;
        rows[0].down = s;
        rows[0].up = 0;
        // The rows between the text and the keys go down to the first key and up to the first
        // command. With the word typed and 26 keys, s is 3 and commands is 29, so rows 1 and 2 get
        // down 3 and up 29.
        for (std::size_t i = 1; i < s; ++i) {
            rows[i].down = s;
            rows[i].up = commands;
        }
    }
    drop_hover_outside(p);
}

void build_character_rows(Play& p) {
    std::vector<PanelRow>& rows = p.rows;
    const std::vector<Character>& characters = p.snapshot.characters;
    // While a name is being typed the character list is hidden, and with it the enter and delete
    // rows.
    const bool listing = p.keyboard_open == 0 && p.editing == 0;
    if (listing) {
        // Character rows come first, so row i stands for characters[i] and everything before the
        // EnterWorld row is a character.
        for (const Character& c : characters) push(rows, c.name, pi::Select{c.id}, "character");
        if (!characters.empty()) {
            push(rows, strings::text("action_character_select"), row::EnterWorld{});
            push(rows, strings::text("delete"), row::DeleteCharacter{});
        }
    }
    if (characters.size() < kMostCharacters) {
        for (std::uint8_t people = 1; people <= 6; ++people) {
            push(rows, strings::text("people_" + std::to_string(people)), row::PickPeople{people});
        }
        for (std::uint8_t form = 1; form <= 2; ++form) {
            push(rows, strings::text("form_" + std::to_string(form)), row::PickForm{form});
        }
        for (std::uint8_t choice = 0; choice <= 1; ++choice) {
            // The first value gives the direction, 0 for previous and 1 for next; the second says
            // which of the two look choices it steps.
            push(rows, strings::text("look_previous"), row::PickOption{0, choice});
            push(rows, strings::text("look_next"), row::PickOption{1, choice});
        }
    }
    push(rows, strings::game_text(61003), row::NameField{});
    push(rows, strings::game_text(61001), row::CreateCharacter{});
    push(rows, strings::text("clear_name"), row::ClearName{});
    if (p.editing == 0) push(rows, strings::text("back"), row::Back{});
    if (p.keyboard_open != 0) push_keyboard(rows, keyboard::keys(p.keyboard_upper != 0), "keyboard_delete");

    // This also clamps the focus, so the lookup below already sees an index that fits the new
    // rows.
    p.link_rows();

    // The picked character: the focused one, else the one picked before while it is still
    // listed, else the first.
    const pi::Select* focused = p.focus < rows.size() ? select_of(rows[p.focus]) : nullptr;
    // Moving the focus onto a character is what picks it. Focus on any other row keeps the earlier
    // pick, so going to the enter or delete row does not change the character.
    if (focused != nullptr) {
        p.selected_character = static_cast<std::uint64_t>(focused->character);
    } else if (!(p.selected_character && listed(characters, static_cast<std::int64_t>(*p.selected_character)))) {
        p.selected_character = characters.empty()
                                   ? std::nullopt
                                   : std::optional<std::uint64_t>(static_cast<std::uint64_t>(characters.front().id));
    }

    const std::optional<std::size_t> enter = first_row<row::EnterWorld>(rows);
    // With the list hidden there is no enter row, so the ring links stay. The pick above has been
    // updated all the same.
    if (!enter || !p.selected_character) return;
    std::optional<std::size_t> picked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const pi::Select* s = select_of(rows[i]);
        if (s != nullptr && static_cast<std::uint64_t>(s->character) == *p.selected_character) {
            picked = i;
            break;
        }
    }
    // Right from any character leads to the enter row, and left or up from there returns to the
    // picked one. With three characters and the second picked, rows 0 to 2 get right 3, row 3 gets
    // left and up 1, and the delete row 4 gets up 1.
    for (std::size_t i = 0; i < *enter; ++i) rows[i].right = *enter;
    if (!picked) return;
    rows[*enter].left = *picked;
    rows[*enter].up = *picked;
    if (*enter + 1 < rows.size()) rows[*enter + 1].up = *picked;
}

void build_flight_rows(Play& p, const std::vector<std::uint16_t>& points) {
    std::vector<PanelRow>& rows = p.rows;
    for (const std::uint16_t point : points) {
        const auto name = p.flight_names.find(point);
        // A point with no entry in flight_names is labelled with its number, so it can still be
        // chosen.
        std::string label = name != p.flight_names.end()
                                ? name->second
                                : strings::text_with("flight_point", {{"point", std::to_string(point)}});
        push(rows, std::move(label), pi::TakeFlight{point});
    }
    push(rows, strings::text("flight_close"), row::Close{});
    // One closed cycle; the focus is left as it is.
    const std::size_t n = rows.size();
    // The close row guarantees n is at least 1. Adding n before subtracting keeps the unsigned
    // index from wrapping: with three rows, row 0 has previous 2. Unlike link_rows, this does not
    // clamp the focus.
    for (std::size_t i = 0; i < n; ++i) {
        PanelRow& r = rows[i];
        r.next = r.down = r.right = (i + 1) % n;
        r.previous = r.up = r.left = (i + n - 1) % n;
    }
}

// The rows of the market panel: the page tabs, then the page's own rows; Close is last.
void build_market_rows(Play& p) {
    using market::MarketAction;
    using market::MarketPage;
    namespace mf = market::field;
    std::vector<PanelRow>& rows = p.rows;
    const market::MarketState& m = p.market;
    // The trailing arguments fill the MarketAction fields in order, and those a row does not need
    // stay zero. Rows about a stored letter or listing pass both its id and its version.
    const auto add = [&](std::string label, std::uint8_t kind, std::array<std::uint8_t, 2> bytes = {},
                         std::uint32_t number = 0, std::uint64_t id = 0, std::uint64_t version = 0) {
        push(rows, std::move(label), row::MarketRow{MarketAction{kind, bytes, number, id, version}});
    };
    const auto add_field = [&](std::uint8_t key) { rows.push_back(market::field_row(m.fields, key)); };
    const auto page_tab = [&](std::string_view key, MarketPage page) {
        add(strings::text(key), MarketAction::SelectPage, {static_cast<std::uint8_t>(page), 0});
    };
    const auto id_of = [](std::int64_t id) { return static_cast<std::uint64_t>(id); };
    const MarketPage page = m.page;
    // Relies on the numeric order of MarketPage: the mail pages must come up to and including
    // Writing, and the auction pages after it. A page added in the wrong place would get the wrong
    // tabs.
    const bool mail = static_cast<std::uint8_t>(page) <= static_cast<std::uint8_t>(MarketPage::Writing);
    if (mail) {
        page_tab("mail_inbox", MarketPage::Mailbox);
        page_tab("mail_compose", MarketPage::Writing);
    } else {
        page_tab("auction_browse", MarketPage::Browse);
        page_tab("auction_sell", MarketPage::Sell);
        page_tab("auction_listings", MarketPage::Listings);
        page_tab("auction_bids", MarketPage::Bids);
        if (page == MarketPage::Browse) {
            add_field(mf::kSearch);
            // Default bytes {0, 0} mean no class filter. The rows below set the first byte to 1,
            // which keeps class 0 distinct from no filter; market_herb, for example, sends {1, 1}.
            add(strings::text("auction_all_classes"), MarketAction::SetClass);
            constexpr std::array<std::string_view, 5> kClasses{"market_material", "market_herb", "market_consumable",
                                                               "market_gear", "market_bag"};
            for (std::size_t k = 0; k < kClasses.size(); ++k) {
                add(strings::text(kClasses[k]), MarketAction::SetClass, {1, static_cast<std::uint8_t>(k)});
            }
        }
    }
    switch (page) {
        case MarketPage::Mailbox:
            for (const MailHeader& h : m.inbox) {
                add(strings::text_with("mail_row", {{"sender", h.sender ? *h.sender : strings::text("service_auctioneer")},
                                                    {"subject", h.subject},
                                                    {"hours", std::to_string(std::max<std::int64_t>(h.seconds_left, 0) / 3600)},
                                                    {"stacks", std::to_string(h.stacks)},
                                                    {"coin", strings::coin_text(h.coin)}}),
                    MarketAction::ReadMail, {}, 0, id_of(h.id), id_of(h.version));
            }
            break;
        case MarketPage::Letter:
            // Until a letter is present the page has just its tabs and the close row.
            if (m.mail) {
                const MailView& letter = *m.mail;
                add(strings::text_with("mail_from", {{"sender", letter.header.sender ? *letter.header.sender
                                                                                     : strings::text("service_auctioneer")},
                                                     {"subject", letter.header.subject}}),
                    MarketAction::LetterLine);
                add(letter.body, MarketAction::LetterLine);
                for (const Item& item : letter.items) add(p.slot_text(&item), MarketAction::MailTakeStack, {}, 0, id_of(item.id));
                if (letter.header.coin > 0) {
                    add(strings::text_with("mail_take_coin", {{"coin", strings::coin_text(letter.header.coin)}}),
                        MarketAction::MailTakeCoin);
                }
                // Delete is offered only when neither coin nor items remain in the letter;
                // otherwise its place is taken by the row that takes everything.
                if (letter.header.coin > 0 || !letter.items.empty()) {
                    add(strings::text("mail_take_all"), MarketAction::MailTakeAll);
                } else {
                    add(strings::text("mail_delete"), MarketAction::MailDelete);
                }
                if (letter.header.returnable) add(strings::text("mail_send_back"), MarketAction::MailSendBack);
            }
            break;
        case MarketPage::Writing:
            for (const std::uint8_t key : {mf::kRecipient, mf::kSubject, mf::kBody, mf::kCoin}) add_field(key);
            for (const Item& item : p.snapshot.items) {
                // Only items in containers 0 to 4 can be attached; the rest of the snapshot is
                // passed over.
                if (item.place.container < 0 || item.place.container > 4) continue;
                std::string label = p.slot_text(&item);
                // An attached item keeps its row and its action and only its label changes, so
                // choosing it again toggles it back.
                if (std::ranges::find(m.attached, id_of(item.id)) != m.attached.end()) {
                    label = strings::text_with("market_selected", {{"item", label}});
                }
                add(std::move(label), MarketAction::ToggleAttachment, {}, 0, id_of(item.id));
            }
            add(strings::text("mail_send"), MarketAction::SendMail);
            break;
        // The four auction pages share this listing loop and differ only in the extra rows added
        // per listing and at the end.
        default: {
            constexpr std::array<std::string_view, 4> kTimes{"market_short", "market_medium", "market_long",
                                                             "market_very_long"};
            for (const Listing& l : m.rows) {
                const auto name = p.item_names.find(l.code);
                add(strings::text_with("auction_row",
                                       {{"name", name != p.item_names.end() ? name->second : std::to_string(l.code)},
                                        {"quantity", std::to_string(l.quantity)},
                                        {"price", strings::coin_text(l.current.value_or(l.start))},
                                        {"time", strings::text(kTimes[std::min<std::uint8_t>(l.time_left, 3)])}}),
                    MarketAction::ShowListing, {}, 0, id_of(l.id), id_of(l.version));
                if (page == MarketPage::Browse) {
                    add(strings::text("auction_bid"), MarketAction::BidOnListing, {}, 0, id_of(l.id), id_of(l.version));
                    if (l.buyout) {
                        add(strings::text_with("auction_buy_price", {{"price", strings::coin_text(*l.buyout)}}),
                            MarketAction::BuyoutListing, {}, 0, id_of(l.id), id_of(l.version));
                    }
                } else if (page == MarketPage::Listings && !l.current) {
                    add(strings::text("auction_cancel"), MarketAction::CancelListing, {}, 0, id_of(l.id), id_of(l.version));
                }
            }
            if (page == MarketPage::Browse) {
                add_field(mf::kBid);
                // The number is the page to go to, not a step. The test for a page above 0 keeps
                // the unsigned subtraction from wrapping.
                if (m.results_page > 0) add(strings::text("market_previous"), MarketAction::SetResultsPage, {}, m.results_page - 1);
                if (m.more) add(strings::text("market_next"), MarketAction::SetResultsPage, {}, m.results_page + 1);
            }
            break;
        }
    }
    push(rows, strings::game_text(61008), row::Close{});
    p.link_rows();
}

// Also serves every panel kind that rebuild_rows does not name. Close, text and send always take
// rows 0 to 2, so the keys, when open, start at row 3.
void build_chat_rows(Play& p) {
    std::vector<PanelRow>& rows = p.rows;
    push(rows, strings::game_text(61008), row::Close{});
    push(rows, strings::text("chat_title"), row::ChatField{});
    // While a market field takes the typing this row ends the edit.
    push(rows, strings::text(p.form_field != kNoFormField ? "keyboard_done" : "chat_send"), row::ChatSend{});
    if (p.keyboard_open != 0) {
        std::vector<char32_t> keys = keyboard::characters_of(
            strings::text(p.keyboard_upper != 0 ? "keyboard_upper" : "keyboard_keys"));
        // These four are added after the layout's own characters, so they continue its last key
        // line and are linked like any other key.
        keys.insert(keys.end(), {U'/', U'?', U'!', U','});
        push_keyboard(rows, keys, "keyboard_delete");
    }
    p.link_rows();
    drop_hover_outside(p);
}

// The layout inputs that the items rows depend on: the HUD's text scale and device class,
// and the safe-area margins on a device with a system safe area.
struct ItemsInputs {
    float text_scale = 1.0f;
    std::uint8_t device = 0;
    std::array<float, 4> margins{};
    friend bool operator==(const ItemsInputs&, const ItemsInputs&) = default;
};

ItemsInputs items_inputs(const Play& p) {
    ItemsInputs in;
    in.text_scale = p.hud_metrics.text_scale;
    in.device = p.hud_metrics.device_class;
    // On other device classes the margins stay zero, so a change of safe area there does not count
    // as a changed input.
    if (in.device == hud_layout::kSystemSafeArea) {
        const hud_layout::SafeArea area = hud_layout::safe_area(p.hud_metrics);
        in.margins = {area.top, area.right, area.bottom, area.left};
    }
    return in;
}

void items_rows(Play& p, const std::optional<RowAction>& kept) {
    const ItemsInputs in = items_inputs(p);
    // Records the inputs this build is made for. items_inputs_changed compares against these three
    // fields, so skipping one would make it report a change again and again.
    p.text_scale = in.text_scale;
    p.device_flag = in.device;
    p.layout_values = in.margins;
    p.build_items_rows();
    // Item rows can shift between builds, so the focus follows the action and not the index. If
    // the action is gone, the old index stays and is clamped below.
    if (kept) {
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            if (p.rows[i].action == *kept) {
                p.focus = i;
                break;
            }
        }
    }
    clamp_focus(p);
    drop_hover_outside(p);
}

}  // namespace

// Tells whether the items rows were built for other layout inputs than the current ones. It
// changes nothing itself; the stored values move on when items_rows runs.
bool items_inputs_changed(const Play& p) {
    const ItemsInputs now = items_inputs(p);
    return now != ItemsInputs{p.text_scale, p.device_flag, p.layout_values};
}

void Play::rebuild_rows() {
    // An in-place edit of a market field lasts only while the market panel shows it.
    if (form_field != kNoFormField && market.editing &&
        (panel_open == 0 || !std::holds_alternative<panel_kind::Market>(panel))) {
        // This has to happen before the rows are built, because the chat builder reads form_field
        // to choose between the done and send labels.
        market.editing = false;
        form_field = kNoFormField;
        edit_text.clear();
    }
    // Copied by value before the clear, which destroys the row it comes from. Only the items
    // builder uses it; the other panels keep the focus by index.
    std::optional<RowAction> kept;
    if (focus < rows.size()) kept = rows[focus].action;
    rows.clear();
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, panel_kind::Market>) {
                build_market_rows(*this);
            } else if constexpr (std::is_same_v<Kind, panel_kind::Characters>) {
                // A pending deletion at step 0 has not taken over the panel yet, so the character
                // rows are still shown.
                if (pending_deletion && pending_deletion->step != 0) {
                    build_deletion_rows(*this);
                } else {
                    build_character_rows(*this);
                }
            } else if constexpr (std::is_same_v<Kind, panel_kind::Items>) {
                items_rows(*this, kept);
            } else if constexpr (std::is_same_v<Kind, panel_kind::Flight>) {
                build_flight_rows(*this, kind.points);
            } else {
                build_chat_rows(*this);
            }
        },
        panel);
    // The flight panel is left out so that its focus index survives the rebuild unchanged, even if
    // it lies past the last row.
    if (!std::holds_alternative<panel_kind::Flight>(panel)) clamp_focus(*this);
    drop_hover_outside(*this);
}

void Play::link_rows() {
    const std::size_t n = rows.size();
    // Every direction first follows one closed ring, and the keyboard block then replaces some of
    // the links. With no rows the loop does not run, so there is no modulo by zero.
    for (std::size_t i = 0; i < n; ++i) {
        PanelRow& r = rows[i];
        r.next = r.down = r.right = (i + 1) % n;
        r.previous = r.up = r.left = (i + n - 1) % n;
    }
    if (const std::optional<std::size_t> first_key = first_row<row::KeyboardKey>(rows)) {
        const std::size_t s = *first_key;
        std::size_t k = 0;
        while (s + k < n && std::holds_alternative<row::KeyboardKey>(rows[s + k].action)) ++k;
        const std::size_t d = s + k;  // the first of the four commands
        // The links below write to rows[d] through rows[d + 3], so a key run without its four
        // commands must stop here and not index past the end.
        check(d + 4 <= n, "the keyboard's four commands follow its keys");

        std::optional<std::size_t> t;  // the text row
        std::optional<std::size_t> c;  // the confirm row
        for (std::size_t i = 0; i < n; ++i) {
            const RowAction& a = rows[i].action;
            // The first match wins. Name and typed-text rows stand ahead of the keyboard, so the
            // space command is chosen only when a panel has neither, as in chat.
            if (!t && (std::holds_alternative<row::NameField>(a) || std::holds_alternative<row::KeyboardSpace>(a) ||
                       std::holds_alternative<row::DeleteTyped>(a))) {
                t = i;
            }
            if (!c && (std::holds_alternative<row::CreateCharacter>(a) || std::holds_alternative<row::ChatSend>(a) ||
                       std::holds_alternative<row::DeleteConfirm>(a))) {
                c = i;
            }
        }
        // During a deletion the confirm row is missing until the word is typed, and the cancel row
        // stands in for it.
        if (!c) c = first_row<row::DeleteCancel>(rows);
        const std::size_t text_row = t.value_or(0);

        for (std::size_t e = 0; e < k; ++e) {
            PanelRow& key = rows[s + e];
            // A key with no key ten places on goes to a command instead, by column: 0 to 2 reach
            // the first, 3 and 4 the second, 5 to 7 the third, 8 and 9 the fourth. With 26 keys,
            // key 23 is in column 3 and goes to d + 1, and key 17 goes to d + 2.
            key.down = e + kKeyColumns < k ? s + e + kKeyColumns : d + (e % kKeyColumns) * 2 / 5;
            if (e >= kKeyColumns) {
                key.up = s + e - kKeyColumns;
            } else if (c) {
                // Only the top key line gets here. Without a confirm or cancel row it keeps its
                // ring link.
                key.up = *c;
            }
        }
        // Index of the first key on the last line: 26 keys give 25 / 10 * 10 = 20. At least one
        // key was found, so k - 1 cannot wrap.
        const std::size_t last_line = (k - 1) / kKeyColumns * kKeyColumns;
        constexpr std::array<std::size_t, 4> kColumns{0, 2, 5, 7};
        for (std::size_t j = 0; j < kColumns.size(); ++j) {
            // The last line may be too short for the wanted column, hence the cap at the final
            // key. With 26 keys the four commands go up to keys 20, 22, 25 and 25.
            rows[d + j].up = s + std::min(last_line + kColumns[j], k - 1);
            rows[d + j].down = text_row;
        }
        // Comes after the command loop on purpose: when the space command is the text row, its
        // down link must end at the first key and not at itself.
        rows[text_row].down = s;
        if (c) rows[*c].down = s;
    }
    clamp_focus(*this);
}

}  // namespace qm::play

namespace qm::market {

// Builds one editable form line from the key alone. A key past the label table shows its number,
// and a key missing from the form shows an empty value, so an untouched field still gets a row.
play::PanelRow field_row(const std::map<std::uint8_t, std::string>& form, std::uint8_t key) {
    static constexpr std::array<std::string_view, 9> kLabels{"mail_to",       "mail_subject",   "mail_body",
                                                             "mail_coin",     "auction_name",   "auction_bid",
                                                             "auction_start", "auction_buyout", "vendor_count"};
    const auto found = form.find(key);
    play::PanelRow r;
    r.label = strings::text_with(
        "market_field", {{"label", key < kLabels.size() ? strings::text(kLabels[key]) : std::to_string(key)},
                         {"value", found == form.end() ? std::string{} : found->second}});
    // The field key travels in the first byte of the action, which tells the edit which field was
    // chosen.
    r.action = play::row::MarketRow{MarketAction{MarketAction::EditField, {key, 0}}};
    return r;
}

}  // namespace qm::market
