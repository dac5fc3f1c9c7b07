#pragma once

// The client side of the world's mail, auction, vendor and shrine services. Panels hand a
// `MarketAction` to `issue`; a request leaves through `send_request` as a numbered world
// command with a one-shot reply channel, and `poll_replies` applies its answer a later frame.
// At most one market-side request is in flight: while one is pending every action is ignored.
// Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "qm_client/play/market/market_state.hpp"
#include "qm_client/play/play.hpp"

namespace qm::market {

// Game messages the market shows.
inline constexpr std::uint32_t kNotAvailable = 61030;

// Requests (requests.cpp).
void issue(play::Play& play, const MarketAction& action);
// Numbers the request and queues it with its reply channel; dropped while one is pending.
void send_request(play::Play& play, ServiceRequest request);
void select_page(play::Play& play, MarketPage page);
// The auction search of the form's search text, class filter and results page.
void search(play::Play& play);
// A decimal integer with an optional sign that fits in 64 bits; none otherwise.
std::optional<std::int64_t> field_as_integer(const std::map<std::uint8_t, std::string>& fields, std::uint8_t key);
std::string field_text(const std::map<std::uint8_t, std::string>& fields, std::uint8_t key);

// Walks the item names in code order, yielding the codes whose lower-cased name holds the
// lower-cased search text (every code for an empty text).
class CodeCursor {
  public:
    CodeCursor(const std::map<std::uint32_t, std::string>& names, std::string_view text);

  private:
    friend std::optional<std::uint32_t> next_matching_code(CodeCursor& cursor);
    std::map<std::uint32_t, std::string>::const_iterator at_;
    std::map<std::uint32_t, std::string>::const_iterator end_;
    std::string text_;
};
std::optional<std::uint32_t> next_matching_code(CodeCursor& cursor);

// Replies (replies.cpp). Once a frame: the vendor stock, the shrine folio and the market
// request's answer, each when it has arrived.
void poll_replies(play::Play& play);
// The shrine's message for an error code; the market's own table falls back on it.
std::uint32_t error_message_number(std::string_view code);
std::uint32_t market_error_number(std::string_view code);
// Reads and clears the shrine learn cue.
bool take_learn_cue(play::Play& play);

// The vendor's sell picker (sell_picker.cpp), for the sell grid's commands: 0 shows the
// container `first` and drops the pick, 1 picks or unpicks the stack at (`first`, `second`),
// 2 and 3 sell one fewer or one more, 4 sells the picked count.
struct ListCursor {
    std::uint16_t kind = 0;
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};
void apply_list_cursor(play::Play& play, const ListCursor& command);

// Service notices and form edits (service.cpp).
void apply_service_event(play::Play& play, const ServicePanel& panel);
void commit_field_edit(play::Play& play);
void finish_field_edit(play::Play& play, bool accept);

}  // namespace qm::market
