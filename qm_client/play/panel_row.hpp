#pragma once

// One row of the play panel: what it shows, what activating it does, and where the focus
// goes from it. Input and drawing work from these rows only; activation works from the
// action value, never from a row's index.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "qm_client/play/market/market_state.hpp"
#include "qm_proto/play/items.hpp"
#include "qm_proto/play/play_request.hpp"

namespace qm::play {

// Panel-local row kinds, after the play requests' own numbers.
namespace row {
#define QM_EMPTY_ROW(Name)                                            \
    struct Name {                                                     \
        friend bool operator==(const Name&, const Name&) = default;  \
    }
struct Tab {
    std::uint8_t tab = 0;  // 0 bags, 1 bank
    friend bool operator==(const Tab&, const Tab&) = default;
};
struct Slot {
    Place place;
    friend bool operator==(const Slot&, const Slot&) = default;
};
QM_EMPTY_ROW(UseHeld);
QM_EMPTY_ROW(SplitStart);
QM_EMPTY_ROW(SplitFewer);
QM_EMPTY_ROW(SplitMore);
QM_EMPTY_ROW(SplitConfirm);
QM_EMPTY_ROW(DestroyStart);
QM_EMPTY_ROW(DestroyConfirm);
QM_EMPTY_ROW(TradeStart);
struct TradeOffer {
    std::int64_t peer = 0;
    friend bool operator==(const TradeOffer&, const TradeOffer&) = default;
};
QM_EMPTY_ROW(PutBack);
QM_EMPTY_ROW(NameField);
struct PickPeople {
    std::uint8_t people = 1;  // 1..6
    friend bool operator==(const PickPeople&, const PickPeople&) = default;
};
struct PickForm {
    std::uint8_t form = 1;  // 1..2
    friend bool operator==(const PickForm&, const PickForm&) = default;
};
QM_EMPTY_ROW(LookPrevious);
QM_EMPTY_ROW(LookNext);
struct PickOption {
    std::uint8_t direction = 0;  // 0 previous, 1 next
    std::uint8_t choice = 0;     // 0 class, 1 faith
    friend bool operator==(const PickOption&, const PickOption&) = default;
};
QM_EMPTY_ROW(ClearName);
struct KeyboardKey {
    char32_t character = 0;
    friend bool operator==(const KeyboardKey&, const KeyboardKey&) = default;
};
QM_EMPTY_ROW(KeyboardCase);
QM_EMPTY_ROW(KeyboardSpace);
QM_EMPTY_ROW(KeyboardDelete);
QM_EMPTY_ROW(KeyboardDone);
QM_EMPTY_ROW(CreateCharacter);
QM_EMPTY_ROW(ChatField);
QM_EMPTY_ROW(ChatSend);
QM_EMPTY_ROW(Close);
QM_EMPTY_ROW(BackCommand);
QM_EMPTY_ROW(Back);
QM_EMPTY_ROW(EnterWorld);
QM_EMPTY_ROW(DeleteCharacter);
QM_EMPTY_ROW(DeleteTyped);
QM_EMPTY_ROW(DeleteConfirm);
QM_EMPTY_ROW(DeleteCancel);
QM_EMPTY_ROW(DeleteOk);
QM_EMPTY_ROW(DeleteRetry);
QM_EMPTY_ROW(DeleteProgress);
// Number 30: a market row, whose action goes to the market.
struct MarketRow {
    market::MarketAction action;
    friend bool operator==(const MarketRow&, const MarketRow&) = default;
};
#undef QM_EMPTY_ROW
}  // namespace row

// What activating a row does: a play request (numbers 0 to 28), or a panel-local kind
// (29, 30 for the market, then 32 to 68). Two actions are equal when their kinds and payloads are.
using RowAction =
    std::variant<PlayIntent, row::Tab, row::Slot, row::UseHeld, row::SplitStart, row::SplitFewer,
                 row::SplitMore, row::SplitConfirm, row::DestroyStart, row::DestroyConfirm,
                 row::TradeStart, row::TradeOffer, row::PutBack, row::NameField, row::PickPeople,
                 row::PickForm, row::LookPrevious, row::LookNext, row::PickOption, row::ClearName,
                 row::KeyboardKey, row::KeyboardCase, row::KeyboardSpace, row::KeyboardDelete,
                 row::KeyboardDone, row::CreateCharacter, row::ChatField, row::ChatSend, row::Close,
                 row::BackCommand, row::Back, row::EnterWorld, row::DeleteCharacter, row::DeleteTyped,
                 row::DeleteConfirm, row::DeleteCancel, row::DeleteOk, row::DeleteRetry,
                 row::DeleteProgress, row::MarketRow>;

// The row kind's number: the play request's variant number, 29 for a tab, 30 for a market row
// and 32 to 68 for the kinds from `Slot` on.
constexpr std::uint8_t row_number(const RowAction& action) {
    if (const auto* request = std::get_if<PlayIntent>(&action)) return static_cast<std::uint8_t>(request->index());
    if (action.index() == 1) return 29;
    if (std::holds_alternative<row::MarketRow>(action)) return 30;
    return static_cast<std::uint8_t>(action.index() + 30);
}

struct PanelRow {
    std::string label;
    std::string icon;  // "character" on character rows
    RowAction action;
    // The rows that the six focus actions move to.
    std::uint64_t next = 0;
    std::uint64_t previous = 0;
    std::uint64_t up = 0;
    std::uint64_t down = 0;
    std::uint64_t left = 0;
    std::uint64_t right = 0;
    std::array<float, 4> rect{};  // x, y, w, h in panel layout units; items rows only
};

}  // namespace qm::play
