// The conversation with a resident and the requests it queues.

#include "qm_client/play/townsfolk/talk.hpp"

#include <algorithm>
#include <utility>

#include "qm_client/play/townsfolk/panel/element.hpp"
#include "qm_client/strings/strings.hpp"
#include "qm_core/text_rules.hpp"
#include "qm_render/front/text_chars.hpp"

namespace qm::townsfolk {

namespace {

// Keeps the client's side of one conversation: calls from the panel become numbered requests in
// `t.requests`, and the world's events become transcript lines, quick picks and focus.
// `press_counter` ties the two together, because this helper stamps its current value on the
// entry, so callers advance it first. A sent line then waits under `awaited_press` until
// `apply_event` or `refuse_request` names the same press. Opening a talk or the shrine folio
// passes through `end_talk`, which queues a Close for a greeted talk that is still running. Vendor
// and folio requests go through `play.outgoing_commands` instead, each with its own reply channel.
void queue(Townsfolk& t, wire::TownsfolkAction action, std::uint32_t after, std::uint32_t conversation,
           std::uint8_t source) {
    t.requests.push_back(wire::TownsfolkRequestEntry{std::move(action), t.press_counter, after, conversation, source});
}

// The play panels' flags that follow the townsfolk panel.
void text_entry_off(play::Play& play) { play.editing = 0; }

// A market request beside the market's own pending one: its number and reply channel.
channel::Receiver<MarketReply> send_beside_market(play::Play& play, ServiceRequest request) {
    market::MarketState& m = play.market;
    // The number is advanced before the command is built, so the request carries the value now
    // stored: with 41 stored, 42 is sent. `m.pending` is left alone.
    m.last_request = next_request_number(m.last_request);
    auto ends = channel::oneshot<MarketReply>();
    play.outgoing_commands.emplace_back(
        world_client::command::Service{MarketRequest{m.last_request, std::move(request)}, std::move(ends.first)});
    // The sending end went into the command; the caller must keep this receiving end to get the
    // answer.
    return std::move(ends.second);
}

// The talk is over: nothing is awaited, offered or typed any more.
void end_conversation(play::Play& play) {
    // The caller must have checked that a talk exists. The talk object stays in place, so its
    // transcript can still be shown, and `ended` later stops `end_talk` from queuing a Close.
    Townsfolk& t = play.townsfolk;
    TownsfolkTalk& talk = *t.talk;
    talk.ended = true;
    talk.awaiting = false;
    talk.quick_picks.clear();
    talk.input.clear();
    t.keyboard_open = false;
    t.stick_to_bottom = true;
    t.reveal_focus = true;
    t.focus.kind = command_kind::CloseEnded;
    if (t.panel_open) text_entry_off(play);
}

}  // namespace

// Skips UTF-8 continuation bytes, which have the bit form 10xxxxxx and so give 0x80 under the
// mask. The letter é is C3 A9: C3 gives C0 and counts, A9 gives 80 and does not, so the result is
// 1. Malformed text is not detected.
std::size_t character_count(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

// `awaiting` is left out on purpose of the test: the next line may be typed while a reply is due,
// and `send_line` does the refusing.
bool typing_allowed(const TownsfolkTalk& talk) {
    return talk.in_reach && !talk.ended && !talk.short_answers && talk.input_max_characters > 0;
}

std::string resident_plate_line() { return qm::text::upper_case(strings::text("townsfolk_label")); }

void begin_talk(play::Play& play, std::uint64_t resident, std::uint16_t slot, std::uint32_t after) {
    Townsfolk& t = play.townsfolk;
    // Slots count from 1, so slot 1 is `residents[0]`. A bad slot returns before anything changes,
    // which leaves a running talk untouched.
    if (slot == 0 || static_cast<std::size_t>(slot) > t.table.residents.size()) return;
    std::string name = strings::try_text(t.table.residents[slot - 1].name_key).value_or(strings::text("townsfolk_label"));
    // Must come before the overline is set, since ending an open talk clears it. It also puts the
    // old talk's Close ahead of whatever the new talk queues.
    end_talk(play, after);
    // Whichever road the talk came by (the world, a marker, the interact key, the chooser), its
    // panel reads over the title what the resident's plate says under its name.
    play.overline = resident_plate_line();
    market::MarketState& m = play.market;
    // Stock already held for this resident is reused; stock of another one is dropped at once, so
    // it cannot show under the new name.
    if (!m.vendor || m.vendor->resident != resident) {
        m.vendor.reset();
        channel::Receiver<MarketReply> reply = send_beside_market(play, ServiceRequest{ServiceRequest::VendorList{resident}});
        m.pending_vendor = market::PendingVendor{name, resident, std::move(reply)};
    }
    t.tab = tab::Overview;
    t.selected_quest = 0;
    t.chosen_reward.reset();
    TownsfolkTalk talk;
    talk.name = std::move(name);
    talk.resident = resident;
    talk.slot = slot;
    t.talk = std::move(talk);
    // No greeting is queued here. The focus is computed last, when the new talk and tab are in
    // place.
    refresh_focus(play);
}

void end_talk(play::Play& play, std::uint32_t after) {
    Townsfolk& t = play.townsfolk;
    // The talk is taken out of the state but kept locally, because the Close below still needs its
    // conversation number.
    std::optional<TownsfolkTalk> talk = std::exchange(t.talk, std::nullopt);
    // The sheets opened later are not the talk's.
    if (talk) play.overline.clear();
    // At `kLastPress` no further number can be given, so the talk ends without a Close. Otherwise
    // the Close takes a press of its own: after a greeting with press 1 it is press 2, still for
    // conversation 1.
    if (talk && talk->greeted && !talk->ended && t.press_counter != kLastPress) {
        ++t.press_counter;
        queue(t, wire::townsfolk_action::Close{}, after, talk->conversation, 1);
    }
    // The flags in `play` are lowered only if this panel was the open one, so `t.panel_open` has
    // to be read before it is cleared below.
    if (t.panel_open) {
        play.panel_open = 0;
        text_entry_off(play);
    }
    if (t.shrine_shown) {
        t.shrine_shown = false;
        t.tab = tab::Overview;
    }
    t.panel_open = false;
    t.keyboard_open = false;
    t.hovered = {};
    t.pointer_state = 2;
}

void request_service(play::Play& play, std::uint32_t after) {
    // Has to run first: it lowers `shrine_shown` and resets the tab, which would undo the lines
    // that follow.
    end_talk(play, after);
    Townsfolk& t = play.townsfolk;
    t.shrine_shown = true;
    t.tab = tab::Shrine;
    play.snapshot.error = 0;
    play.market.shrine.reset();
    play.market.pending_shrine = send_beside_market(play, ServiceRequest{ServiceRequest::ShrineFolio{}});
    refresh_focus(play);
}

void send_line(play::Play& play, wire::TownsfolkAction action, std::string text, std::uint32_t after,
               std::uint8_t source) {
    Townsfolk& t = play.townsfolk;
    // One request is awaited at a time. A refused call changes nothing, so neither transcript nor
    // counter moves.
    if (!t.talk || t.talk->awaiting || t.talk->ended || !t.talk->in_reach || t.press_counter == kLastPress) return;
    TownsfolkTalk& talk = *t.talk;
    // The counter is advanced before both `awaited_press` and `queue` read it, which gives the
    // entry and the wait the same number.
    ++t.press_counter;
    talk.awaited_press = t.press_counter;
    talk.awaiting = true;
    talk.transcript.push_back(TranscriptLine::player(std::move(text)));
    queue(t, std::move(action), after, talk.conversation, source);
    text_entry_off(play);
    t.keyboard_open = false;
    t.stick_to_bottom = true;
    t.focus = focus_rule(play);
    t.reveal_focus = true;
}

void type_char(play::Play& play, char32_t character) {
    Townsfolk& t = play.townsfolk;
    if (!t.talk || !typing_allowed(*t.talk)) return;
    // Drops the control ranges 0 to 31 and 127 to 159; 32 and 160 are the first values accepted
    // after each.
    if (character < 32 || (character >= 127 && character <= 159)) return;
    if (text_rules::utf8_length(character) == 0) return;
    if (character_count(t.talk->input) >= t.talk->input_max_characters) return;
    std::string grown = t.talk->input;
    grown += utf8_of(character);
    // A line the request could not carry would be dropped on the way and never answered.
    // The after value of the send is not known yet: the widest one is assumed.
    const std::uint32_t press = t.press_counter == kLastPress ? kLastPress : t.press_counter + 1;
    // Tries the whole line as a request under the press it would get. Only the too-long error
    // blocks the character, and since `grown` is a copy, the input then stays as it was.
    const wire::TownsfolkRequestEntry probe{wire::townsfolk_action::Line{grown}, press, 0xFFFF'FFFFu,
                                            std::max<std::uint32_t>(t.talk->conversation, 1), 0};
    if (const auto written = wire::write_townsfolk_request(probe);
        !written && written.error() == wire::kTownsfolkRequestTooLong) {
        return;
    }
    t.talk->input = std::move(grown);
}

// All or nothing, and in the order received, so a position in the result is also the pick's index
// in the world's reply.
std::optional<std::vector<std::string>> collect_quick_picks(const std::vector<TownsfolkLine>& picks) {
    std::vector<std::string> out;
    out.reserve(picks.size());
    for (const TownsfolkLine& pick : picks) {
        std::optional<std::string> text = strings::lookup(pick);
        if (!text) return std::nullopt;
        out.push_back(std::move(*text));
    }
    return out;
}

void apply_event(play::Play& play, wire::TownsfolkEvent event) {
    Townsfolk& t = play.townsfolk;
    if (!t.talk || !t.talk->greeted || event.conversation != t.talk->conversation ||
        event.resident != t.talk->resident) {
        return;
    }
    TownsfolkTalk& talk = *t.talk;
    // Closed is handled before the press is compared, so the world can end the talk at any moment,
    // not just in answer to the awaited request.
    if (std::holds_alternative<townsfolk_state::Closed>(event.state)) {
        if (talk.ended) return;
        if (talk.transcript.empty() && event.error != 0) {
            talk.transcript.push_back(TranscriptLine::notice(strings::game_text(event.error), false));
        }
        end_conversation(play);
        return;
    }
    // Drops a late reply and a repeated one, as `awaiting` falls with the first.
    if (event.press != talk.awaited_press || !talk.awaiting) return;
    // Taken from a Pending event too, so typing can open before the reply arrives.
    talk.input_max_characters = event.input_max_characters;
    auto* reply = std::get_if<townsfolk_state::Reply>(&event.state);
    if (reply == nullptr) return;  // Pending: the talk keeps waiting
    // Reply and picks are both resolved before the transcript is touched. On a missing key
    // `end_talk` destroys the object `talk` refers to, so the function must return at once.
    std::optional<std::string> text = strings::lookup(reply->reply);
    if (!text) {
        end_talk(play, 0);
        return;
    }
    std::optional<std::vector<std::string>> picks = collect_quick_picks(reply->quick_picks);
    if (!picks) {
        end_talk(play, 0);
        return;
    }
    talk.transcript.push_back(TranscriptLine::resident(std::move(*text)));
    // An error outranks the kind of reply: a strings key that comes with an error does not switch
    // typing off.
    if (event.error != 0) {
        talk.transcript.push_back(TranscriptLine::notice(strings::game_text(event.error), false));
        talk.short_answers = false;
    } else if (std::holds_alternative<townsfolk_line::Key>(reply->reply)) {
        talk.transcript.push_back(TranscriptLine::notice(strings::with_name("townsfolk_short", talk.name), true));
        talk.short_answers = true;
    } else {
        talk.short_answers = false;
    }
    talk.quick_picks = std::move(*picks);
    talk.reply = event.press;
    talk.awaiting = false;
    bool keep_focus = false;
    if (talk.short_answers) {
        talk.input.clear();
        t.keyboard_open = false;
        if (t.panel_open) text_entry_off(play);
    } else if (t.keyboard_open) {
        keep_focus = true;
    }
    if (!keep_focus) {
        // A half-typed line keeps the focus if the input field had it; otherwise the first quick
        // pick takes it.
        const bool input_keeps = t.focus.kind == command_kind::FocusInput && typing_allowed(talk) && !talk.input.empty();
        if (!input_keeps && talk.in_reach) {
            t.focus = TownsfolkCommand::with_wide(command_kind::QuickPick, 0);
            t.reveal_focus = true;
        }
    }
    t.stick_to_bottom = true;
}

void refuse_request(play::Play& play, std::uint32_t press, std::uint32_t code,
                    std::string_view reason) {
    Townsfolk& t = play.townsfolk;
    if (!t.talk || !t.talk->awaiting || t.talk->awaited_press != press) return;
    TownsfolkTalk& talk = *t.talk;
    talk.transcript.push_back(
        TranscriptLine::notice(play::unsent_notice(code, reason), false));
    // A greeting that never left opened no conversation to go on with.
    if (talk.conversation == press) {
        end_conversation(play);
        return;
    }
    talk.awaiting = false;
    t.stick_to_bottom = true;
    t.focus = focus_rule(play);
    t.reveal_focus = true;
}

void set_reach(play::Play& play, bool in_reach, bool can_talk_again) {
    Townsfolk& t = play.townsfolk;
    if (!t.talk) return;
    t.talk->can_talk_again = can_talk_again;
    // Repeated calls with the same reach stop here, so they neither move the focus nor close the
    // keyboard.
    if (in_reach == t.talk->in_reach) return;
    t.talk->in_reach = in_reach;
    t.keyboard_open = false;
    t.stick_to_bottom = true;
    t.focus = focus_rule(play);
    t.focus.wide_arg = 0;
    t.reveal_focus = true;
    if (t.panel_open) text_entry_off(play);
}

void refresh_focus(play::Play& play) {
    Townsfolk& t = play.townsfolk;
    play.holding = 0;
    play.held_item = 0;
    play.item_mode = 0;
    play.form_field = play::kNoFormField;
    play.market.editing = false;
    // Raised together with `play.panel_open` below; `end_talk` reads this one to decide whether to
    // lower the other.
    t.panel_open = true;
    t.keyboard_open = false;
    t.transcript_scroll = 0.0f;
    t.body_scroll = 0.0f;
    t.stick_to_bottom = true;
    t.focus = focus_rule(play);
    t.hovered = {};
    text_entry_off(play);
    play.panel_open = 1;
    play.panel = play::panel_kind::Chat{};
}

void reset(play::Play& play) {
    // Needed for the flags and overline held in `play`, which replacing `Townsfolk` would not
    // touch. A Close queued here is discarded with the other requests.
    end_talk(play, 0);
    Townsfolk& t = play.townsfolk;
    TownsfolkTable table = std::move(t.table);
    t = Townsfolk{};
    t.table = std::move(table);
}

}  // namespace qm::townsfolk
