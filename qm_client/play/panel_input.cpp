// Activation of the play panel's rows, the held item, typing and the keyboard: every input
// path of the panels ends here, and only `register_action` reaches the world.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "qm_client/front/entry_field.hpp"
#include "qm_client/front/vocabulary.hpp"
#include "qm_client/play/deletion.hpp"
#include "qm_client/play/item_panes.hpp"
#include "qm_client/play/market/market.hpp"
#include "qm_client/play/panel_input.hpp"
#include "qm_client/play/play.hpp"
#include "qm_client/play/rows.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::play {

namespace pi = play_intent;

namespace {

// Put into snapshot.error when find_free_slot comes back empty, in place of sending a request.
constexpr std::uint32_t kNoFreeSlot = 61033;
// A limit in bytes, not characters: at 254 bytes a one-byte letter still fits and a two-byte one
// is refused whole.
constexpr std::size_t kMostChatBytes = 255;
// Characters a market form field takes: the recipient and the search text, else a number.
constexpr std::size_t kMostNameFieldCharacters = 48;
constexpr std::size_t kMostNumberFieldCharacters = 19;
// Names hold ASCII letters only, so bytes and characters are the same count here.
constexpr std::size_t kMostNameBytes = 16;
// Counted in characters through character_count, since the deletion sheet accepts more than ASCII.
constexpr std::size_t kMostSheetCharacters = 16;

// Treats the containers from kBank to kBankBagSlots, both included, as one unbroken range. A
// container numbered in between would count as the bank.
bool in_bank(const Place& place) { return place.container >= items::kBank && place.container <= items::kBankBagSlots; }

// The result points into the snapshot's list. Callers that go on to change the state have to copy
// the item first, as apply_row_action does.
const Item* item_with_id(const Play& p, std::int64_t id) {
    for (const Item& i : p.snapshot.items) {
        if (i.id == id) return &i;
    }
    return nullptr;
}

// Only the id is remembered, so each action looks up the item's current place and version again.
// Resetting the mode drops a split, destroy or trade begun with the item held before.
void pick_up(Play& p, const Item& item) {
    p.holding = 1;
    p.held_item = static_cast<std::uint64_t>(item.id);
    p.item_mode = 0;
}

// The auction's sell page leaves the items panel for the auction search.
void leave_selling(Play& p) {
    // Does nothing off the Sell page, so the closing paths can call it without asking first.
    if (p.market.page != market::MarketPage::Sell) return;
    p.market.page = market::MarketPage::Browse;
    p.item_overlay = 0;
}

std::size_t field_limit(const Play& p, std::uint8_t key) {
    namespace mf = market::field;
    if (key == mf::kRecipient || key == mf::kSearch) return kMostNameFieldCharacters;
    // The lengths for subject and body come from the market panel's own state, while the other
    // limits are fixed here.
    if (key == mf::kSubject) return p.market.panel.subject_chars;
    if (key == mf::kBody) return p.market.panel.body_chars;
    return kMostNumberFieldCharacters;
}

template <typename Kind>
void focus_first(Play& p) {
    // Leaves the focus alone when no row of the kind exists. Callers use that by setting a
    // fallback focus first.
    for (std::size_t i = 0; i < p.rows.size(); ++i) {
        if (std::holds_alternative<Kind>(p.rows[i].action)) {
            p.focus = i;
            return;
        }
    }
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // A byte that does not decode is stepped over and counted as one character, so the loop
        // ends on malformed text too.
        if (!text_rules::decode_next(text, pos)) ++pos;
        ++count;
    }
    return count;
}

bool is_name_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// Accepts 2 to 16 ASCII letters and nothing else, so a space anywhere makes a name fail.
bool is_name(std::string_view name) {
    return name.size() >= 2 && name.size() <= kMostNameBytes &&
           std::ranges::all_of(name, [](char c) { return is_name_letter(static_cast<unsigned char>(c)); });
}

// A chat line waits for its answer, and no form field has the typing.
bool chat_line_pending(const Play& p) { return p.form_field == kNoFormField && p.pending_text.has_value(); }

// Gives a reference, so the caller can read or set the look in place. Form and people are clamped
// before indexing and a missing people counts as 1: form 2 with people 6 gives 1 * 6 + 5 = 11, the
// highest index it can reach.
std::uint8_t& look_of(Play& p) {
    const std::size_t form = std::clamp<std::uint8_t>(p.form, 1, 2) - 1;
    const std::size_t people = std::clamp<std::uint8_t>(p.people.value_or(1), 1, 6) - 1;
    return p.looks[form * 6 + people];
}

// Also written as "10" in the characters header of panel_draw.cpp.
constexpr std::size_t kMostCharacters = 10;

// The character creation's rows; false for every other kind.
bool apply_creation(Play& p, const RowAction& action, std::uint32_t after) {
    if (const auto* pick = std::get_if<row::PickPeople>(&action)) {
        p.people = pick->people;
    } else if (const auto* form = std::get_if<row::PickForm>(&action)) {
        // Any other form is ignored, and the earlier choice stands.
        if (form->form == 1 || form->form == 2) p.form = form->form;
    } else if (const auto* option = std::get_if<row::PickOption>(&action)) {
        std::uint8_t& v = option->choice == 0 ? p.class_ : p.faith;
        // Six classes or three faiths, numbered from 1. A stored value outside the range is
        // clamped before stepping.
        const int k = option->choice == 0 ? 6 : 3;
        const int current = std::clamp<int>(v, 1, k);
        // Steps in a circle over 1 to k. Class 6 forward gives 6 % 6 + 1 = 1, and class 1 back
        // gives (1 + 6 - 2) % 6 + 1 = 6. Adding k before the subtraction keeps the remainder from
        // going negative.
        v = static_cast<std::uint8_t>(option->direction == 1 ? current % k + 1 : (current + k - 2) % k + 1);
    } else if (std::holds_alternative<row::LookPrevious>(action) || std::holds_alternative<row::LookNext>(action)) {
        // One look for every people and form: stepping stays on it.
        if (p.people) look_of(p) = 1;
    } else if (std::holds_alternative<row::ClearName>(action)) {
        p.name.clear();
        p.name_invalid = 0;
    } else if (std::holds_alternative<row::CreateCharacter>(action)) {
        const std::string trimmed(text_rules::trim_white_space(p.name));
        // Tests the name as typed, before trimming, so a trailing space is reported as invalid. An
        // empty name is merely incomplete and falls through to the next test without the mark.
        if (!p.name.empty() && !is_name(p.name)) {
            p.name_invalid = 1;
            p.focus = 0;
            // True means that the row was handled, not that a character was created. Returning
            // false would send the action on to the general dispatch.
            return true;
        }
        if (!p.people || trimmed.size() < 2) {
            p.focus = 0;
            return true;
        }
        p.name_invalid = 0;
        // Must come before the resets below, since the request takes its people, form, look, class
        // and faith from the very fields they clear.
        p.register_action(play_intent::Create{trimmed, *p.people, p.form, look_of(p), p.class_, p.faith}, after);
        // The form returns to its starting values as soon as the request is registered, without
        // waiting for an answer.
        p.name.clear();
        p.people.reset();
        p.form = 1;
        p.class_ = 1;
        p.faith = 1;
        p.looks.fill(1);
        p.keyboard_open = 0;
        p.focus = 0;
        p.characters_scroll = 0.0f;
        // Forgets which row the list was scrolled for, so the next layout works out the scroll
        // afresh from the top.
        p.last_focused_row.reset();
    } else {
        return false;
    }
    return true;
}

}  // namespace

void remove_last_character(std::string& text) {
    // The caret is set to the end of the text, so that delete_back works on the last character.
    front::EntryField field{text, text.size(), false};
    field.delete_back();
    text = std::move(field.text);
}

void Play::open_play_panel() {
    panel_open = 1;
    editing = 0;
    // With a character in the world the panel opens on the items and clears the last error.
    // Without one it opens on the character list and the error stays to be seen.
    if (snapshot.character) {
        snapshot.error = 0;
        panel = panel_kind::Items{};
    } else {
        panel = panel_kind::Characters{};
    }
    clear_held(*this);
    focus = 0;
    // Comes last because the rows are built from the panel and the held item set above.
    rebuild_rows();
}

void Play::focus_row_with_action(const RowAction& action) {
    // Callers have usually just changed the state that decides which rows exist, so the search has
    // to run over fresh rows.
    rebuild_rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Compares the whole action, values included: a Slot matches only for the same place.
        // Without a match the focus keeps its old index.
        if (rows[i].action == action) {
            focus = i;
            return;
        }
    }
}

// Tries the focused character row first, then the remembered selection if that character still
// exists, then the first in the list. It is empty only when the snapshot has no characters and no
// Select row is focused.
std::optional<std::int64_t> Play::character_for_select() const {
    if (focus < rows.size()) {
        if (const auto* request = std::get_if<PlayIntent>(&rows[focus].action)) {
            if (const auto* select = std::get_if<pi::Select>(request)) return select->character;
        }
    }
    const std::vector<Character>& characters = snapshot.characters;
    if (selected_character) {
        const auto id = static_cast<std::int64_t>(*selected_character);
        if (std::ranges::any_of(characters, [&](const Character& c) { return c.id == id; })) return id;
    }
    if (!characters.empty()) return characters.front().id;
    return std::nullopt;
}

std::optional<Place> Play::find_free_slot(bool bank) const {
    const std::uint16_t first = bank ? items::kBank : items::kBackpack;
    // Searches five containers numbered in a row, lowest container and slot first. One with a
    // capacity of 0 is simply passed over. The scheme needs the bags to be numbered directly after
    // kBackpack and kBank.
    for (std::uint16_t c = first; c < first + 5; ++c) {
        const std::uint64_t slots = container_capacity(c);
        for (std::uint64_t s = 0; s < slots; ++s) {
            const Place place{static_cast<std::int16_t>(c), static_cast<std::int16_t>(s)};
            if (item_on(*this, place) == nullptr) return place;
        }
    }
    return std::nullopt;
}

// Turns a drop into at most one request, chosen by where the item comes from and what lies on the
// target. Dropping it back on its own place sends nothing and only lets go of it.
void Play::drop_held_item(const Item& held, Place place, std::uint32_t after) {
    // Selling picks the item to list; nothing moves.
    if (selling()) {
        if (const Item* lying = item_on(*this, place)) pick_up(*this, *lying);
        return;
    }
    if (place != held.place) {
        // Equipment is tested before any item lying on the target, so dropping onto a worn item
        // asks for Equip and not Swap. Taking a worn item off likewise comes before Merge and
        // Swap.
        if (place.container == items::kEquipment) {
            register_action(pi::Equip{held.id, held.version, place}, after);
        } else if (held.place.container == items::kEquipment) {
            register_action(pi::Unequip{held.id, held.version, place}, after);
        } else if (const Item* target = item_on(*this, place)) {
            const formats::ItemDef* def = item_table.find(held.kind);
            // Merging needs the same kind and a stack limit of at least 2. A kind without a
            // definition is treated as not stacking, so the two items are swapped.
            const bool stacks = def != nullptr && def->stack_limit >= 2 && target->kind == held.kind;
            if (stacks) {
                register_action(pi::Merge{held.id, held.version, target->id, target->version}, after);
            } else {
                register_action(pi::Swap{held.id, held.version, target->id, target->version}, after);
            }
        } else {
            register_action(pi::Move{held.id, held.version, place}, after);
        }
    }
    clear_held(*this);
}

// The quick action on an item. With the bank closed, an unworn item is equipped if it has a slot.
// Otherwise a worn or banked item goes to the backpack, and a backpack item goes to the bank.
void Play::use_held_item(const Item& item, std::uint32_t after) {
    if (selling()) {
        pick_up(*this, item);
        return;
    }
    const bool worn = item.place.container == items::kEquipment;
    if (!worn && !snapshot.bank_open) {
        const formats::ItemDef* def = item_table.find(item.kind);
        if (def != nullptr && formats::is_equipment(*def) && def->slot) {
            const Place to{static_cast<std::int16_t>(items::kEquipment), static_cast<std::int16_t>(*def->slot)};
            register_action(pi::Equip{item.id, item.version, to}, after);
        }
        // The item is let go even when it cannot be worn and no request was made.
        clear_held(*this);
        return;
    }
    // Worn items always head for the backpack, also while the bank is open.
    const bool to_bank = !worn && !in_bank(item.place);
    if (const std::optional<Place> to = find_free_slot(to_bank)) {
        if (worn) {
            register_action(pi::Unequip{item.id, item.version, *to}, after);
        } else {
            register_action(pi::Move{item.id, item.version, *to}, after);
        }
    } else {
        snapshot.error = kNoFreeSlot;
    }
    clear_held(*this);
}

void Play::type_sheet_char(char32_t character) {
    // Only step 1 of a deletion has the field to type in. At the other steps the character is
    // dropped, not passed on to the name or the chat.
    if (!pending_deletion || pending_deletion->step != 1) return;
    if (text_rules::is_control(character)) return;
    std::string& typed = pending_deletion->typed;
    if (character_count(typed) >= kMostSheetCharacters) return;
    typed.append(front::encode_char(character).view());
}

// Sends each character to one place, in this order: the deletion sheet, the market field being
// edited, the chat line, the character name. The order matters because a market field shares
// edit_text with the chat.
void Play::type_char(char32_t character) {
    if (pending_deletion) {
        type_sheet_char(character);
        return;
    }
    if (form_field != kNoFormField) {
        // A market form field takes characters up to its own limit.
        if (character_count(edit_text) >= field_limit(*this, form_field)) return;
        edit_text.append(front::encode_char(character).view());
        return;
    }
    if (std::holds_alternative<panel_kind::Chat>(panel)) {
        // The line stays as it was sent until its answer is known.
        if (chat_line_pending(*this)) return;
        touch_chat_activity();
        const front::EncodedChar bytes = front::encode_char(character);
        // The limit is checked with the encoded length, so a character is added whole or not at
        // all and the text is never cut inside one.
        if (edit_text.size() + bytes.length <= kMostChatBytes) edit_text.append(bytes.view());
        return;
    }
    if (!is_name_letter(character) || name.size() >= kMostNameBytes) {
        // Set both for a character that is not a letter and for a letter beyond the limit. The
        // name itself stays unchanged, and the next accepted letter clears the mark.
        name_invalid = 1;
        return;
    }
    // The narrowing loses nothing, since is_name_letter lets only ASCII letters through.
    name.push_back(static_cast<char>(character));
    name_invalid = 0;
}

void Play::sync_chat_box() {
    // During a field edit edit_text holds the field's text, which must not appear in the HUD's
    // chat box.
    if (form_field != kNoFormField) return;
    hud.chat.open = panel_open != 0 && std::holds_alternative<panel_kind::Chat>(panel);
    hud.chat.box_text = edit_text;
}

void Play::touch_chat_activity() {
    if (form_field == kNoFormField && std::holds_alternative<panel_kind::Chat>(panel)) hud.chat.touch_activity();
}

// Gives 255 while the world can be entered, else the kind of the coming stop. The gate closes 60
// seconds before the deadline and opens again 120 seconds after it.
std::uint8_t Play::entry_gate(PlayClock::time_point now) const {
    if (!world_stop) return 255;
    const auto at = world_stop->deadline;
    // Rounds up, so 60.5 seconds left count as 61 and entry is still open, while 60 seconds
    // exactly close it. Past the deadline the number is zero or negative and stays under the
    // limit.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(at - now).count();
    const bool soon = seconds <= 60;
    // Reopens at exactly 120 seconds after the deadline, because the comparison is strict.
    const bool recent = now < at || now - at < std::chrono::seconds(120);
    return soon && recent ? world_stop->kind : 255;
}

void Play::open_keyboard(std::optional<std::string> text, bool show_keys) {
    // Chat needs a character in the world, so without one the call changes nothing.
    if (!snapshot.character) return;
    panel_open = 1;
    panel = panel_kind::Chat{};
    keyboard_open = show_keys ? 1 : 0;
    editing = 0;
    // A form field starts from its own text; the chat line is kept for later.
    if (text) {
        edit_text = std::move(*text);
    } else if (form_field != kNoFormField) {
        edit_text.clear();
    }
    if (form_field == kNoFormField) {
        // The chat line: the HUD's box opens with the text and marks the activity.
        touch_chat_activity();
        sync_chat_box();
        clear_held(*this);
    }
    // First rebuilds the rows and lands on the text field, which is where the focus stays if the
    // keys are not shown. focus_first then needs those new rows to find the first key.
    focus_row_with_action(row::ChatField{});
    focus_first<row::KeyboardKey>(*this);
}

void Play::relayout_if_resized(std::array<float, 2> size, float ui_scale) {
    // The floats are compared exactly, so any change of size or scale counts. The new values are
    // stored for every panel, but only an open items panel has its rows rebuilt.
    if (size == layout_size && ui_scale == layout_ui_scale && !items_inputs_changed(*this)) return;
    layout_size = size;
    layout_ui_scale = ui_scale;
    if (panel_open != 0 && std::holds_alternative<panel_kind::Items>(panel)) rebuild_rows();
}

void Play::apply_row_action(const RowAction& action, std::uint32_t after, PlayClock::time_point now) {
    // A copy and not a pointer, so the item's old place is still known after clear_held. It stays
    // empty when the held id has left the snapshot, and the rows that need a held item then do
    // nothing.
    std::optional<Item> held;
    if (holding == 1) {
        if (const Item* found = item_with_id(*this, static_cast<std::int64_t>(held_item))) held = *found;
    }
    // The deletion in progress takes every action while it lasts.
    if (pending_deletion) {
        // Comes before everything else, so no row can start another request behind the sheet.
        deletion::apply_action(*this, action, after, now);
        return;
    }
    // A market form field being edited: Back drops the edit, the field's own row keeps it going
    // and anything else keeps the text first.
    if (form_field != kNoFormField) {
        if (std::holds_alternative<row::BackCommand>(action)) {
            market::finish_field_edit(*this, false);
            editing = 0;
            return;
        }
        if (const auto* market_row = std::get_if<row::MarketRow>(&action)) {
            // Leaves before the commit below, which would otherwise end the edit when its own row
            // is activated again.
            if (market_row->action.kind == market::MarketAction::EditField && market_row->action.bytes[0] == form_field) return;
        }
        // Runs before the action itself, so whatever the row does next already sees the entered
        // text.
        market::commit_field_edit(*this);
    }
    // With a full list Create does nothing at all: the focus, the picked character and the
    // name being typed stay as they were.
    if (std::holds_alternative<row::CreateCharacter>(action) && snapshot.characters.size() >= kMostCharacters) return;
    characters_message.reset();
    editing = 0;
    if (apply_creation(*this, action, after)) {
        if (std::holds_alternative<row::CreateCharacter>(action) && !std::holds_alternative<panel_kind::Items>(panel)) focus = 0;
        return;
    }

    // Taken before the dispatch, because the final focus rule depends on the panel the action was
    // made in.
    const bool items_open = std::holds_alternative<panel_kind::Items>(panel);
    // Puts the focus back on the slot the item was taken from. The rows are rebuilt on the way, so
    // it has to run after clear_held.
    const auto focus_slot_row = [&] {
        if (held) focus_row_with_action(row::Slot{held->place});
    };
    bool focus_first_row = false;

    std::visit(
        [&](const auto& a) {
            using Kind = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<Kind, PlayIntent>) {
                // A flight closes the panel before the request is registered. Other requests leave
                // it open.
                if (std::holds_alternative<pi::TakeFlight>(a)) panel_open = 0;
                register_action(a, after);
            } else if constexpr (std::is_same_v<Kind, row::Tab>) {
                bank_tab = a.tab;
                focus_first_row = true;
            } else if constexpr (std::is_same_v<Kind, row::Slot>) {
                if (items_open && selling()) {
                    // The item to list; the focus goes to its List row.
                    if (const Item* lying = item_on(*this, a.place)) {
                        pick_up(*this, *lying);
                        // Needs the item to be held already, since the rows are rebuilt here and
                        // the List row is looked for among them.
                        focus_row_with_action(row::MarketRow{market::MarketAction{market::MarketAction::ListItem}});
                    }
                } else if (held) {
                    // Activating the held item's own slot a second time uses it. Another slot
                    // receives it instead.
                    if (a.place == held->place) {
                        use_held_item(*held, after);
                    } else {
                        drop_held_item(*held, a.place, after);
                    }
                } else if (const Item* lying = item_on(*this, a.place)) {
                    pick_up(*this, *lying);
                }
            } else if constexpr (std::is_same_v<Kind, row::UseHeld>) {
                if (held) {
                    use_held_item(*held, after);
                    focus_slot_row();
                }
            } else if constexpr (std::is_same_v<Kind, row::SplitStart>) {
                // A single item cannot be split, so at least 2 are needed.
                if (held && held->quantity >= 2) {
                    item_mode = 1;
                    // Starts at half, rounded down: a stack of 7 begins with 3.
                    split_count = static_cast<std::uint64_t>(held->quantity / 2);
                    focus_row_with_action(row::SplitConfirm{});
                }
            } else if constexpr (std::is_same_v<Kind, row::SplitFewer> || std::is_same_v<Kind, row::SplitMore>) {
                if (item_mode == 1 && held) {
                    const auto quantity = static_cast<std::uint64_t>(std::max<std::int64_t>(held->quantity, 0));
                    if (quantity < 2) {
                        split_count = 1;
                    } else {
                        // At 0 the count is not lowered further, since the unsigned value would
                        // wrap round to a huge number and be clamped to the upper limit.
                        const std::uint64_t wanted =
                            std::is_same_v<Kind, row::SplitMore> ? split_count + 1 : (split_count == 0 ? 0 : split_count - 1);
                        // At least one item has to move and one has to stay, so a stack of 7
                        // allows 1 to 6.
                        split_count = std::clamp<std::uint64_t>(wanted, 1, quantity - 1);
                    }
                }
            } else if constexpr (std::is_same_v<Kind, row::SplitConfirm>) {
                if (item_mode == 1 && held) {
                    // The new stack stays on the same side, in the bank for a banked item and in
                    // the backpack otherwise.
                    if (const std::optional<Place> to = find_free_slot(in_bank(held->place))) {
                        register_action(
                            pi::Split{held->id, held->version, static_cast<std::int64_t>(split_count), *to}, after);
                    } else {
                        snapshot.error = kNoFreeSlot;
                    }
                    clear_held(*this);
                    focus_slot_row();
                }
            } else if constexpr (std::is_same_v<Kind, row::DestroyStart>) {
                if (held) {
                    item_mode = 2;
                    // Destroying takes two steps, and the focus lands on PutBack. Pressing the
                    // same button twice therefore puts the item back and does not destroy it.
                    focus_row_with_action(row::PutBack{});
                }
            } else if constexpr (std::is_same_v<Kind, row::DestroyConfirm>) {
                // Asks for mode 2 again, so a confirm that arrives after the mode has changed does
                // nothing.
                if (item_mode == 2 && held) {
                    register_action(pi::Destroy{held->id, held->version}, after);
                    clear_held(*this);
                    focus_slot_row();
                }
            } else if constexpr (std::is_same_v<Kind, row::TradeStart>) {
                if (held) {
                    item_mode = 3;
                    // Asks for the inventory as the trade choice opens. The offer itself is only
                    // sent by a TradeOffer row, which names the peer.
                    register_action(pi::Inventory{}, after);
                    focus_row_with_action(row::PutBack{});
                }
            } else if constexpr (std::is_same_v<Kind, row::TradeOffer>) {
                if (held) {
                    register_action(pi::OfferTrade{a.peer, {held->id}}, after);
                    clear_held(*this);
                    focus_slot_row();
                }
            } else if constexpr (std::is_same_v<Kind, row::PutBack>) {
                clear_held(*this);
                focus_slot_row();
            } else if constexpr (std::is_same_v<Kind, row::NameField> || std::is_same_v<Kind, row::ChatField>) {
                // Toggles the keyboard. When it closes there are no keys to find, and the focus
                // keeps its index.
                keyboard_open = keyboard_open != 0 ? 0 : 1;
                rebuild_rows();
                focus_first<row::KeyboardKey>(*this);
            } else if constexpr (std::is_same_v<Kind, row::MarketRow>) {
                market::issue(*this, a.action);
            } else if constexpr (std::is_same_v<Kind, row::ChatSend>) {
                // While a market field is edited this row is its Done.
                if (form_field == kNoFormField) {
                    send_chat_line(after);
                } else {
                    market::finish_field_edit(*this, true);
                }
            } else if constexpr (std::is_same_v<Kind, row::KeyboardKey>) {
                type_char(a.character);
            } else if constexpr (std::is_same_v<Kind, row::KeyboardCase>) {
                keyboard_upper = keyboard_upper != 0 ? 0 : 1;
            } else if constexpr (std::is_same_v<Kind, row::KeyboardSpace>) {
                const bool chat = std::holds_alternative<panel_kind::Chat>(panel);
                const bool characters = std::holds_alternative<panel_kind::Characters>(panel);
                // A chat line cannot begin with a space. For a name the space still reaches
                // type_char, which refuses it and marks the name as invalid.
                if (chat ? !edit_text.empty() : (!name.empty() || (characters && form_field == kNoFormField))) {
                    type_char(U' ');
                }
            } else if constexpr (std::is_same_v<Kind, row::KeyboardDelete>) {
                // Deleting is blocked like typing while a sent line waits, so the text cannot
                // change under its answer.
                if (!chat_line_pending(*this)) {
                    if (std::holds_alternative<panel_kind::Chat>(panel)) {
                        remove_last_character(edit_text);
                    } else {
                        remove_last_character(name);
                    }
                    touch_chat_activity();
                }
            } else if constexpr (std::is_same_v<Kind, row::KeyboardDone>) {
                keyboard_open = 0;
                rebuild_rows();
                // The first row is the fallback. focus_first then moves on to Send or Create if
                // the rebuilt rows have one.
                focus = 0;
                if (std::holds_alternative<panel_kind::Chat>(panel)) {
                    focus_first<row::ChatSend>(*this);
                } else {
                    focus_first<row::CreateCharacter>(*this);
                }
            } else if constexpr (std::is_same_v<Kind, row::Close>) {
                if (form_field != kNoFormField) {
                    // An open field edit is ended on its own, and the panel stays open.
                    market::finish_field_edit(*this, false);
                } else if (snapshot.character) {
                    leave_selling(*this);
                    panel_open = 0;
                    editing = 0;
                    sync_chat_box();
                }
                focus_first_row = true;
            } else if constexpr (std::is_same_v<Kind, row::BackCommand>) {
                std::visit(
                    [&](const auto& kind) {
                        using Panel = std::decay_t<decltype(kind)>;
                        if constexpr (std::is_same_v<Panel, panel_kind::Market> ||
                                      std::is_same_v<Panel, panel_kind::Flight>) {
                            panel_open = 0;
                            focus_first_row = true;
                        } else if constexpr (std::is_same_v<Panel, panel_kind::Characters>) {
                            // Back undoes one layer at a time: the first closes the keyboard, and
                            // only the next asks to leave.
                            if (keyboard_open != 0) {
                                keyboard_open = 0;
                            } else {
                                leave_request = 1;
                            }
                            focus_first_row = true;
                        } else if constexpr (std::is_same_v<Panel, panel_kind::Items>) {
                            // The items panel goes back in three steps: it drops the split,
                            // destroy or trade mode, then puts the held item down, then closes.
                            // The item is still held after the first step.
                            if (item_mode != 0) {
                                item_mode = 0;
                            } else if (held) {
                                clear_held(*this);
                                focus_slot_row();
                            } else {
                                leave_selling(*this);
                                panel_open = 0;
                            }
                        } else {
                            if (keyboard_open != 0) {
                                keyboard_open = 0;
                            } else {
                                panel_open = 0;
                                editing = 0;
                            }
                            sync_chat_box();
                        }
                    },
                    panel);
            } else if constexpr (std::is_same_v<Kind, row::Back>) {
                leave_request = 1;
                focus_first_row = true;
            } else if constexpr (std::is_same_v<Kind, row::EnterWorld>) {
                // Checked again on activation, because the deadline may have come closer since the
                // row was drawn.
                if (entry_gate(now) == 255) {
                    if (const std::optional<std::int64_t> character = character_for_select()) {
                        register_action(pi::Select{*character}, after);
                    }
                }
                focus_first_row = true;
            } else if constexpr (std::is_same_v<Kind, row::DeleteCharacter>) {
                deletion::start(*this, after, now);
            }
        },
        action);
    // The items panel keeps its focus on the slot being worked with. Elsewhere the request to
    // start again from the first row is carried out only now, after the action has finished.
    if (focus_first_row && !items_open) focus = 0;
}

}  // namespace qm::play
