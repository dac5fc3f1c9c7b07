#pragma once

// What the list sheet's layout and drawing both read off a panel row: its market action, where
// it goes in the list, and the text and look of a letter line.

#include <cstdint>
#include <string>

#include "qm_client/panels/canvas.hpp"
#include "qm_client/play/play.hpp"
#include "qm_render/front/text.hpp"

namespace qm::list_sheet {

// The width of `text` on one line, with no letter spacing.
inline float width_of(std::string_view text, float size, text::FontChoice font) {
    return text::measure_width(text, size, font, 0.0f);
}

// The market action a row carries; null for any other row.
inline const market::MarketAction* market_action(const play::PanelRow& r) {
    const auto* m = std::get_if<play::row::MarketRow>(&r.action);
    return m ? &m->action : nullptr;
}

inline bool flies(const play::PanelRow& r) {
    const auto* request = std::get_if<PlayIntent>(&r.action);
    return request != nullptr && std::holds_alternative<play_intent::TakeFlight>(*request);
}

// Where a row that is neither a tab, a chip before the list nor a bar item goes.
enum class Placement : std::uint8_t { None, Field, Row, Chip, ColumnButton, Listing, LetterLine };

inline Placement placement_of(const play::PanelRow& r) {
    using market::MarketAction;
    if (flies(r)) return Placement::Row;
    const MarketAction* a = market_action(r);
    if (a == nullptr) return Placement::None;
    switch (a->kind) {
        case MarketAction::EditField:
            return a->bytes[0] == market::field::kSearch || a->bytes[0] == market::field::kBid ? Placement::None
                                                                                              : Placement::Field;
        case MarketAction::ReadMail:
        case MarketAction::SetDuration:
        case MarketAction::ListItem:
        case MarketAction::BuyGood:
        case MarketAction::SellItem:
        case MarketAction::BuyBack: return Placement::Row;
        case MarketAction::ToggleAttachment:
        case MarketAction::MailTakeStack:
        case MarketAction::MailTakeCoin:
        case MarketAction::StepField: return Placement::Chip;
        case MarketAction::BidOnListing:
        case MarketAction::BuyoutListing:
        case MarketAction::CancelListing: return Placement::ColumnButton;
        case MarketAction::ShowListing: return Placement::Listing;
        case MarketAction::LetterLine: return Placement::LetterLine;
        default: return a->kind > MarketAction::LetterLine ? Placement::Row : Placement::None;
    }
}

struct LetterText {
    std::string text;
    float size = 15.0f;
    text::FontChoice font = text::FontChoice::InterRegular;
};

std::string mail_from_text(const play::Play& play);

// On the letter page the first letter line is the sender line, set larger; elsewhere a line
// shows its own text, small.
inline LetterText letter_text(const play::Play& play, const play::PanelRow& r, bool first, float u) {
    if (play.market.page != market::MarketPage::Letter) return {r.label, 13.0f * u, text::FontChoice::InterSemiBold};
    if (first) return {mail_from_text(play), 15.75f * u, text::FontChoice::InterSemiBold};
    return {r.label, 15.0f * u, text::FontChoice::InterRegular};
}

// The width a coin amount takes at a size, measured on a scratch frame.
inline float coin_width(std::int64_t amount, float size) {
    front::FrontFrame scratch;
    scratch.viewport = {1280.0f, 720.0f};
    return panels::PanelCanvas{scratch}.push_coin(amount, 0.0f, 0.0f, size, false);
}

}  // namespace qm::list_sheet
