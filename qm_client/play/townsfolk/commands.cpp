// The townsfolk panel's commands, its tabs and the focus rule.

#include <algorithm>
#include <utility>

#include "qm_client/play/market/market.hpp"
#include "qm_client/play/townsfolk/talk.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::townsfolk {

namespace k = command_kind;

// Only the arguments that a kind uses are compared, so leftover values in the other fields cannot
// make two equal commands differ. move_focus depends on this to find the focus in the layout's
// order, and pointer_released to match a press with its release.
bool operator==(const TownsfolkCommand& a, const TownsfolkCommand& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case k::ShrineLearn:
        case k::Service:
        case k::Tab:
        case k::QuantityStep:
        case k::ShopMode: return a.byte_arg == b.byte_arg;
        case k::QuickPick:
        case k::Quest:
        case k::Reward: return a.wide_arg == b.wide_arg;
        case k::Talk: return a.wide_arg == b.wide_arg && a.short_arg == b.short_arg;
        case k::Buy:
        case k::BuyBack:
        case k::Key: return a.word_arg == b.word_arg;
        // short_arg chooses how much of word_arg counts. With 0 only the low 16 bits do, so
        // 0x00020005 and 0x00070005 are equal; with 1 the same pair differs; with another value
        // word_arg is ignored.
        case k::SellPicker:
            if (a.short_arg != b.short_arg) return false;
            if (a.short_arg == 0) return (a.word_arg & 0xFFFFu) == (b.word_arg & 0xFFFFu);
            if (a.short_arg == 1) return a.word_arg == b.word_arg;
            return true;
        default: return true;
    }
}

namespace {

bool talking(const play::Play& p) { return p.townsfolk.talk.has_value(); }

// The vendor's goods count only when they belong to the resident being talked to, so a list that
// belongs to another resident opens no Shop tab and allows no purchase.
bool stock_here(const play::Play& p) {
    const auto& v = p.market.vendor;
    return p.townsfolk.talk && v && v->resident == p.townsfolk.talk->resident && !v->goods.empty();
}

bool talking_in_reach_with_stock(const play::Play& p) {
    return talking(p) && p.townsfolk.talk->in_reach && stock_here(p);
}

bool holds(const std::vector<std::uint8_t>& list, std::uint8_t v) { return std::ranges::find(list, v) != list.end(); }

// The error is cleared before the new action goes out, so a message from an earlier attempt does
// not stay beside this one.
void issue_market(play::Play& p, market::MarketAction action) {
    p.snapshot.error = 0;
    market::issue(p, action);
}

void focus_input(play::Play& p) {
    Townsfolk& t = p.townsfolk;
    if (!t.talk || !typing_allowed(*t.talk)) return;
    // Only the kind is changed and the old arguments stay behind. That is harmless because
    // equality ignores arguments for FocusInput.
    t.focus.kind = k::FocusInput;
    // A physical keyboard types in place; a gamepad gets the keys on the panel.
    const bool keyboard_typing = p.hud.input_kind == 0;
    if (keyboard_typing) {
        p.editing = 1;
    } else if (p.hud.input_kind == 1) {
        t.keyboard_open = true;
        t.body_scroll = 0.0f;
        // This replaces the FocusInput focus set above. The next confirm then applies the '1' key
        // and types it, instead of applying the field again.
        t.focus = TownsfolkCommand::with_word(k::Key, U'1');
    }
}

}  // namespace

// Commands come from the layout of an earlier draw, so many cases test the current state again and
// return quietly when it no longer fits. The source is 0 for a keyboard control and 1 for the
// pointer or another control, and it is passed on with a sent line.
void apply_command(play::Play& p, const TownsfolkCommand& c, std::uint32_t after, std::uint8_t source) {
    Townsfolk& t = p.townsfolk;
    switch (c.kind) {
        case k::ShrineLearn:
            if (!t.shrine_shown) return;
            p.snapshot.error = 0;
            market::send_request(p, ServiceRequest{ServiceRequest::ShrineLearn{c.byte_arg}});
            return;
        case k::QuickPick: {
            // The test against 255 protects the cast to one byte below: index 256 would become 0
            // and send the first pick instead.
            if (!t.talk || c.wide_arg >= t.talk->quick_picks.size() || c.wide_arg > 255) return;
            // This is a copy, so moving the text into send_line leaves the stored pick unchanged.
            std::string text = t.talk->quick_picks[c.wide_arg];
            send_line(p, wire::townsfolk_action::QuickPick{t.talk->reply, static_cast<std::uint8_t>(c.wide_arg)},
                      std::move(text), after, source);
            return;
        }
        case k::Goodbye:
        case k::Close:
        case k::CloseEnded: end_talk(p, after); return;
        case k::Service: {
            // Service 4 goes through request_service and returns here, before the code below that
            // hides the panel, and it does not need the talk to be in reach.
            if (c.byte_arg == 4) {
                if (holds(t.services_in_reach, 4)) request_service(p, after);
                return;
            }
            // Without a talk this test passes, so a service chosen from the overview depends only
            // on the list of services in reach.
            if (t.talk && !t.talk->in_reach) return;
            if (!holds(t.services_in_reach, c.byte_arg) || c.byte_arg > 4) return;
            // The service's own panel takes over; the talk stays open behind it.
            t.panel_open = false;
            t.keyboard_open = false;
            // The hover is the stored half of a press. Left in place, it could match a release
            // after the panel is opened again.
            t.hovered = {};
            t.pointer_state = 2;
            p.editing = 0;
            p.panel_open = 0;
            p.register_action(play_intent::OpenService{static_cast<ServiceKind>(c.byte_arg)}, after);
            return;
        }
        case k::Talk: begin_talk(p, c.wide_arg, c.short_arg, after); return;
        case k::Tab: select_tab(p, c.byte_arg, after); return;
        case k::Quest:
            if (c.wide_arg >= t.quests.size()) return;
            // The comparison has to come before the assignment below. Pressing quest 2 again while
            // it is selected keeps the chosen reward, while going from quest 2 to quest 3 drops
            // it.
            if (c.wide_arg != t.selected_quest) t.chosen_reward.reset();
            t.selected_quest = c.wide_arg;
            select_tab(p, tab::Quests, after);
            // select_tab puts the focus on the tab itself, so the quest has to take it back
            // afterwards.
            t.focus = c;
            return;
        case k::Reward: t.chosen_reward = c.wide_arg; return;
        case k::FirstTab: {
            // While a shrine is shown the list holds only the Shrine tab, so this command then
            // does nothing.
            const std::vector<TownsfolkTab> tabs = available_tabs(p);
            if (std::ranges::find(tabs, tab::Overview) != tabs.end()) select_tab(p, tab::Overview, after);
            return;
        }
        case k::Buy:
            if (!talking_in_reach_with_stock(p)) return;
            issue_market(p, market::MarketAction{.kind = market::MarketAction::BuyGood, .number = c.word_arg});
            return;
        case k::QuantityStep:
            market::issue(p, market::MarketAction{.kind = market::MarketAction::StepField,
                                                  .bytes = {market::field::kQuantity, c.byte_arg}});
            return;
        case k::ShopSide: t.bags_shown = !t.bags_shown; return;
        case k::ShopMode: t.shop_mode = c.byte_arg; return;
        case k::BuyBack:
            if (!talking_in_reach_with_stock(p)) return;
            issue_market(p, market::MarketAction{.kind = market::MarketAction::BuyBack, .number = c.word_arg});
            return;
        case k::SellPicker:
            if (!talking_in_reach_with_stock(p)) return;
            // The cursor does not pass through issue_market, so the old error is cleared here by
            // hand.
            p.snapshot.error = 0;
            // One word carries two 16-bit values: 0x00030012 gives 0x0012 first and 0x0003 second.
            market::apply_list_cursor(p, market::ListCursor{c.short_arg, static_cast<std::uint16_t>(c.word_arg & 0xFFFFu),
                                                            static_cast<std::uint16_t>(c.word_arg >> 16)});
            return;
        case k::TalkAgain: {
            if (!t.talk || !t.talk->ended || !t.talk->can_talk_again) return;
            // Both values are copied out before begin_talk, which works on the same state that
            // holds the ended talk.
            const std::uint64_t resident = t.talk->resident;
            const std::uint16_t slot = t.talk->slot;
            begin_talk(p, resident, slot, after);
            // Selecting the Talk tab is what queues the greeting, provided the new talk is in
            // reach and not yet greeted.
            select_tab(p, tab::Talk, after);
            return;
        }
        case k::SendLine: {
            if (!t.talk || t.talk->awaiting || !typing_allowed(*t.talk)) return;
            // Trimming only decides whether there is something to send. A line of spaces is
            // refused and stays in the field, while " hi " is sent with its spaces.
            if (text_rules::trim_white_space(t.talk->input).empty()) return;
            std::string text = std::exchange(t.talk->input, std::string{});
            // The action takes its own copy of the text first. The next line moves the string
            // away, so building the action after that move would lose the words.
            wire::TownsfolkAction line = wire::townsfolk_action::Line{text};
            send_line(p, std::move(line), std::move(text), after, source);
            return;
        }
        case k::FocusInput: focus_input(p); return;
        case k::Key: type_char(p, static_cast<char32_t>(c.word_arg)); return;
        case k::Space:
            if (!t.talk || !typing_allowed(*t.talk)) return;
            if (character_count(t.talk->input) >= t.talk->input_max_characters) return;
            type_char(p, U' ');
            return;
        case k::Backspace: {
            if (!t.talk || !typing_allowed(*t.talk)) return;
            std::string& input = t.talk->input;
            // One press removes a whole UTF-8 character, not one byte. For "hé" (68 C3 A9) the
            // loop drops A9, a continuation byte, then C3, which is a lead byte and ends it,
            // leaving "h".
            while (!input.empty()) {
                const bool lead = (static_cast<unsigned char>(input.back()) & 0xC0) != 0x80;
                input.pop_back();
                if (lead) break;
            }
            return;
        }
        case k::KeyboardCase: t.keyboard_upper = !t.keyboard_upper; return;
        // Closing the keys sends nothing: the typed text stays in the field, which gets the focus
        // back, ready for SendLine.
        case k::KeyboardDone:
            t.keyboard_open = false;
            t.body_scroll = 0.0f;
            t.focus.kind = k::FocusInput;
            t.reveal_focus = true;
            return;
        default: return;  // Inert and Transcript
    }
}

// The order matters because the shoulder buttons step through this list and wrap. A talk with
// quests and stock gives Overview, Quests, Shop, Talk; no talk gives Overview alone; a shrine
// replaces everything with its own tab.
std::vector<TownsfolkTab> available_tabs(const play::Play& p) {
    const Townsfolk& t = p.townsfolk;
    if (t.shrine_shown) return {tab::Shrine};
    if (!t.talk) return {tab::Overview};
    std::vector<TownsfolkTab> tabs{tab::Overview};
    if (!t.quests.empty()) tabs.push_back(tab::Quests);
    if (stock_here(p)) tabs.push_back(tab::Shop);
    tabs.push_back(tab::Talk);
    return tabs;
}

// A tab that is not available now is refused before any state changes. Choosing the current tab
// again keeps the body scroll and the open keys, but still resets the focus.
void select_tab(play::Play& p, TownsfolkTab to, std::uint32_t after) {
    Townsfolk& t = p.townsfolk;
    const std::vector<TownsfolkTab> tabs = available_tabs(p);
    if (std::ranges::find(tabs, to) == tabs.end()) return;
    if (to != t.tab) {
        t.body_scroll = 0.0f;
        t.keyboard_open = false;
        p.editing = 0;
    }
    t.tab = to;
    t.stick_to_bottom = true;
    if (to == tab::Shop) {
        // try_emplace leaves an existing quantity alone, so a field holding "5" keeps it and only
        // a missing one starts at "1".
        p.market.fields.try_emplace(market::field::kQuantity, std::string(1, '1'));
        t.focus = TownsfolkCommand::with_byte(k::Tab, tab::Shop);
    } else if (to == tab::Talk) {
        // A talk is greeted once, and only in reach. The test against kLastPress keeps the counter
        // from stepping past its last value.
        if (t.talk && !t.talk->greeted && t.talk->in_reach && t.press_counter != kLastPress) {
            ++t.press_counter;
            TownsfolkTalk& talk = *t.talk;
            talk.greeted = true;
            // The greeting opens the conversation, so its press number also names it: a counter of
            // 4 becomes 5, and press, conversation and awaited press are all 5.
            talk.conversation = talk.awaited_press = t.press_counter;
            talk.awaiting = true;
            wire::TownsfolkRequestEntry greet;
            greet.action = wire::townsfolk_action::Greet{talk.resident};
            greet.press = greet.conversation = t.press_counter;
            greet.after = after;
            greet.source = 1;
            t.requests.push_back(std::move(greet));
            t.stick_to_bottom = true;
        }
        // focus_rule reads the tab and the awaiting flag, so it must run after both are set. Right
        // after a greeting it picks the text field or Close, not a quick pick.
        t.focus = focus_rule(p);
    } else {
        t.focus = TownsfolkCommand::with_byte(k::Tab, to);
    }
    t.reveal_focus = true;
}

TownsfolkCommand focus_rule(const play::Play& p) {
    const Townsfolk& t = p.townsfolk;
    if (t.shrine_shown) return TownsfolkCommand::of(k::Close);
    if (t.talk) {
        const TownsfolkTalk& talk = *t.talk;
        if (t.tab != tab::Talk) return TownsfolkCommand::with_byte(k::Tab, t.tab);
        // The ended test comes before the reach test, so a talk that is both ended and out of
        // reach focuses CloseEnded.
        if (talk.ended) return TownsfolkCommand::of(k::CloseEnded);
        if (!talk.in_reach) return TownsfolkCommand::of(k::Close);
        if (talk.awaiting) {
            // While a reply is awaited the field may hold the focus, so the player can type ahead.
            // A talk with short answers or a zero character limit gets Close instead.
            return talk.input_max_characters > 0 && !talk.short_answers ? TownsfolkCommand::of(k::FocusInput)
                                                                         : TownsfolkCommand::of(k::Close);
        }
        return TownsfolkCommand::with_wide(k::QuickPick, 0);
    }
    // Without a talk, a service in reach comes before the nearest resident, and Close is the last
    // resort.
    if (!t.services_in_reach.empty()) return TownsfolkCommand::with_byte(k::Service, t.services_in_reach.front());
    if (t.nearest_resident) return TownsfolkCommand::talk(t.nearest_resident->resident, t.nearest_resident->slot);
    return TownsfolkCommand::of(k::Close);
}

}  // namespace qm::townsfolk
