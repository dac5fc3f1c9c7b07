// The world's notices that open and close the market, and the end of a form edit.

#include <utility>

#include "qm_client/play/market/market.hpp"
#include "qm_core/text_rules.hpp"

namespace qm::market {

namespace {

// A fresh market session: what a request, a search or a form held goes; the counter, the
// vendor and shrine state and the learn cue stay.
void reset(play::Play& p, const ServicePanel& panel) {
    MarketState& m = p.market;
    m.pending = pending::None{};  // an answer still on its way is never applied
    m.attached.clear();
    m.inbox.clear();
    m.rows.clear();
    m.mail.reset();
    m.fields.clear();
    m.results_page = 0;
    m.class_filter.reset();
    m.editing = false;
    m.more = false;
    m.refusal.reset();
    m.page = MarketPage::Mailbox;
    p.form_field = kNoField;
    m.duration = 0;
    m.panel = panel;
}

void show_market(play::Play& p) {
    p.panel = play::panel_kind::Market{};
    p.panel_open = 1;
}

}  // namespace

void apply_service_event(play::Play& p, const ServicePanel& panel) {
    MarketState& m = p.market;
    if (panel.kind == 0) {
        const bool overlay = p.keyboard_open != 0 || p.item_overlay != 0;
        const bool item_choice_on_sell = p.item_overlay != 0 && p.keyboard_open == 0 && m.page == MarketPage::Sell;
        if (overlay && p.form_field == kNoField && !item_choice_on_sell) return;  // another overlay has the input
        p.panel_open = 0;
        p.editing = 0;
        p.keyboard_open = 0;
        p.item_overlay = 0;
        p.edit_text.clear();
        reset(p, panel);
        return;
    }
    reset(p, panel);
    show_market(p);
    p.snapshot.error = 0;
    p.keyboard_open = 0;
    p.item_overlay = 0;
    p.focus = 0;
    if (panel.kind == 1) {
        m.page = MarketPage::Mailbox;
        send_request(p, ServiceRequest{ServiceRequest::Inbox{}});
    } else {
        m.page = MarketPage::Browse;
        search(p);
    }
    p.rebuild_rows();
}

void commit_field_edit(play::Play& p) {
    MarketState& m = p.market;
    if (p.form_field == kNoField || !m.editing) return;
    const std::uint8_t key = std::exchange(p.form_field, kNoField);
    m.editing = false;
    const std::string text = std::exchange(p.edit_text, std::string{});
    m.fields[key] = std::string(text_rules::trim_white_space(text));
    if (key == field::kSearch) {
        m.results_page = 0;
        search(p);
    }
}

void finish_field_edit(play::Play& p, bool accept) {
    MarketState& m = p.market;
    const std::uint8_t key = std::exchange(p.form_field, kNoField);
    if (key == kNoField) return;
    m.editing = false;
    if (accept) {
        std::string text(text_rules::trim_white_space(p.edit_text));
        // An empty start price keeps the former one.
        if (!(key == field::kStart && text.empty())) m.fields[key] = std::move(text);
    }
    p.edit_text.clear();
    p.keyboard_open = 0;
    p.item_overlay = m.page == MarketPage::Sell ? 1 : 0;
    show_market(p);
    // A price of the sell page goes back to the items it is picked from.
    if (m.page == MarketPage::Sell) p.panel = play::panel_kind::Items{};
    p.editing = 0;
    if (accept && key == field::kSearch) {
        m.results_page = 0;
        search(p);
    }
    p.focus = 0;
    p.rebuild_rows();
}

}  // namespace qm::market
