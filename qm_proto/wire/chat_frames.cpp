/*
 * Turns JSON payloads into checked chat and townsfolk events, and townsfolk requests into JSON
 * payloads. The Record and Variant specializations map keys and action names to members, and stand
 * ahead of the functions because the json templates use them when instantiated. Reading parses the
 * whole text first and then checks the values; writing checks the entry first and the finished
 * text last. Each failure comes back as one of the fixed messages in the header, and the parser's
 * own error is dropped.
 */
#include "qm_proto/wire/chat_frames.hpp"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include "qm_core/text_rules.hpp"
#include "qm_proto/json/reader.hpp"
#include "qm_proto/json/record.hpp"
#include "qm_proto/wire/player_text.hpp"

// Both events refuse unknown keys and need all six values, in the array form too.
template <>
struct qm::json::Record<qm::wire::ChatEvent> {
    using T = qm::wire::ChatEvent;
    static constexpr std::string_view name = "ChatEvent";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The order here is also the order of the values in the array form, so moving a field changes
    // which array messages are understood.
    static constexpr auto fields = std::tuple{
        field("press", &T::press), field("channel", &T::channel), field("character", &T::character),
        field("name", &T::name),   field("text", &T::text),       field("error", &T::error)};
};

template <>
struct qm::json::Record<qm::wire::TownsfolkEvent> {
    using T = qm::wire::TownsfolkEvent;
    static constexpr std::string_view name = "TownsfolkEvent";
    static constexpr UnknownKeys unknown_keys = UnknownKeys::refuse;
    // The array form follows this order too: [5,6,7,0,0,"Closed"] is press 5, conversation 6,
    // resident 7, then the input limit, the error and the state.
    static constexpr auto fields = std::tuple{
        field("press", &T::press),       field("conversation", &T::conversation),
        field("resident", &T::resident), field("input_max_characters", &T::input_max_characters),
        field("error", &T::error),       field("state", &T::state)};
};

template <>
struct qm::json::Record<qm::wire::townsfolk_action::Greet> {
    static constexpr std::string_view name = "Greet";
    static constexpr auto fields =
        std::tuple{field("resident", &qm::wire::townsfolk_action::Greet::resident)};
};

template <>
struct qm::json::Record<qm::wire::townsfolk_action::QuickPick> {
    using T = qm::wire::townsfolk_action::QuickPick;
    static constexpr std::string_view name = "QuickPick";
    static constexpr auto fields = std::tuple{field("reply", &T::reply), field("index", &T::index)};
};

template <>
struct qm::json::Record<qm::wire::townsfolk_action::Line> {
    static constexpr std::string_view name = "Line";
    static constexpr auto fields =
        std::tuple{field("text", &qm::wire::townsfolk_action::Line::text)};
};

// With no fields, this action is written as the bare string "Close" and not as an object.
template <>
struct qm::json::Record<qm::wire::townsfolk_action::Close> {
    static constexpr std::string_view name = "Close";
    static constexpr auto fields = std::tuple{};
};

template <>
struct qm::json::Variant<qm::wire::TownsfolkAction> {
    static constexpr std::string_view name = "TownsfolkAction";
    // The name wraps the value as its only key, as in {"Greet":{"resident":99}}.
    static constexpr Tagging tagging = Tagging::external;
    // Names match the alternatives of TownsfolkAction by position, so the two lists must change
    // together or an action goes out under another's name.
    static constexpr std::array<std::string_view, 4> names{"Greet", "QuickPick", "Line", "Close"};
};

// Written in this order, which is not the entry's own.
template <>
struct qm::json::Record<qm::wire::TownsfolkRequestEntry> {
    using T = qm::wire::TownsfolkRequestEntry;
    static constexpr std::string_view name = "TownsfolkRequestEntry";
    static constexpr auto fields = std::tuple{
        field("press", &T::press), field("after", &T::after), field("source", &T::source),
        field("conversation", &T::conversation), field("action", &T::action)};
};

namespace qm::wire {

namespace {

// Only the starting capacity; a longer request makes the string grow, and the real limit is
// checked on the finished text.
constexpr std::size_t kRequestBufferBytes = 128;

// Views the payload without copying, so the result is valid only as long as the payload's bytes
// are.
std::string_view as_text(std::span<const std::uint8_t> payload) {
    return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

template <typename T>
json::Result<T> read_event(std::string_view text) {
    return json::read<T>(text, json::ParseOptions{});
}

// Checks the entry's meaning only; encoding and length are left to write_townsfolk_request, which
// sees the written text.
bool is_valid_entry(const TownsfolkRequestEntry& e) {
    if (e.press == 0 || e.conversation == 0 || e.source > 1) return false;
    // A greeting opens the conversation numbered by its own press: press 5 with conversation 5
    // passes, with conversation 6 it is refused.
    if (const auto* greet = std::get_if<townsfolk_action::Greet>(&e.action))
        return greet->resident != 0 && e.conversation == e.press;
    if (const auto* pick = std::get_if<townsfolk_action::QuickPick>(&e.action))
        return pick->reply != 0;
    // No length limit is applied here, since the limit that counts is on the encoded request.
    if (const auto* line = std::get_if<townsfolk_action::Line>(&e.action))
        return internal::is_player_text(line->text, std::numeric_limits<std::size_t>::max());
    // Close has nothing to check beyond the numbers above.
    return true;
}

}  // namespace

Result<ChatEvent> read_chat_event(std::span<const std::uint8_t> payload) {
    auto event = read_event<ChatEvent>(as_text(payload));
    // The parse result is tested first because the members may be read only if there is an event.
    // Sizes are in bytes after unescaping, and exactly 48 and 255 still pass.
    if (!event || event->name.size() > kMaxChatNameBytes || event->text.size() > kMaxChatLineBytes)
        return std::unexpected(kInvalidChatEvent);
    return std::move(*event);
}

// The order of the checks decides which message a payload with several faults gets: size, then
// JSON, then identity, then the reply. The size check comes first so that an oversized payload is
// never parsed.
Result<TownsfolkEvent> read_townsfolk_event(std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxTownsfolkEventBytes) return std::unexpected(kTownsfolkEventTooLong);
    auto event = read_event<TownsfolkEvent>(as_text(payload));
    if (!event) return std::unexpected(kInvalidTownsfolkEvent);
    // Holds for every state, so a closed conversation also needs its three numbers.
    if (event->press == 0 || event->conversation == 0 || event->resident == 0)
        return std::unexpected(kInvalidTownsfolkIdentity);
    // Other states carry no lines to check and pass through.
    if (const auto* reply = std::get_if<townsfolk_state::Reply>(&event->state)) {
        // A reply offers at least one answer.
        const bool shown = qm::is_valid(reply->reply) && !reply->quick_picks.empty() &&
                           std::ranges::all_of(reply->quick_picks, [](const TownsfolkLine& l) {
                               return qm::is_valid(l);
                           });
        if (!shown) return std::unexpected(kInvalidTownsfolkReply);
    }
    return std::move(*event);
}

// The entry is checked before anything is written, and the text is returned only after its
// encoding and size have passed too.
Result<std::string> write_townsfolk_request(const TownsfolkRequestEntry& entry) {
    if (!is_valid_entry(entry)) return std::unexpected(kInvalidTownsfolkIntent);
    std::string buffer;
    buffer.reserve(kRequestBufferBytes);
    json::Writer w(std::move(buffer));
    json::write_value(w, entry);
    std::string out = std::move(w).take();
    // The writer copies texts as they stand; bytes that are not UTF-8 make no JSON text.
    if (!text_rules::is_valid_utf8(out)) return std::unexpected(kUnencodableTownsfolkRequest);
    // Counted as written, escapes included.
    if (out.size() > kMaxTownsfolkRequestBytes) return std::unexpected(kTownsfolkRequestTooLong);
    return out;
}

}  // namespace qm::wire
